/*
 * Keeps a disk as a sparse map from sector number to sector bytes, fills it through small writers
 * and then either saves it as a sparse file or serves it to code under test as a read-only device.
 * The writers end in Writable, which creates a zeroed sector on first touch; readers go through
 * Sector, which creates nothing. MakeGptDisk stands apart from the map: it builds one shell script
 * that partitions, formats and fills an image file with system tools.
 */
#include "diskimage.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "testpaths.h"

namespace testsupport {

// The reference stays valid while other sectors are added, since a std::map never moves its
// elements. SetEntry relies on this when it calls PutLe between its own writes to the same sector.
std::string& DiskImage::Writable(uint64_t u64Sector)
{
    auto it = m_Sectors.find(u64Sector);
    if (it == m_Sectors.end())
        it = m_Sectors.emplace(u64Sector, std::string(m_u32SectorSize, '\0')).first;
    return it->second;
}

void DiskImage::SetEntry(uint64_t u64TableSector, int nSlot, uint8_t u8Boot, uint8_t u8Type, uint32_t u32First,
                         uint32_t u32Count)
{
    // Entries follow each other from byte 446, so slot 3 starts at 494 and ends at 509, just
    // before the signature. A slot above 3 would run over it.
    size_t at = 446 + 16 * static_cast<size_t>(nSlot);
    std::string& s = Writable(u64TableSector);
    s[at] = static_cast<char>(u8Boot);
    s[at + 4] = static_cast<char>(u8Type);
    // Bytes 1 to 3 and 5 to 7 of the entry, the cylinder, head and sector addresses, are left
    // untouched; only the linear start and count are set.
    PutLe(u64TableSector, at + 8, u32First, 4);
    PutLe(u64TableSector, at + 12, u32Count, 4);
    s[510] = '\x55';
    s[511] = '\xAA';
}

// The sector is worked out anew for each byte. With 512-byte sectors, four bytes at offset 510
// fill 510 and 511 of this sector, then 0 and 1 of the next. Nothing is checked against the disk's
// length here.
void DiskImage::Put(uint64_t u64Sector, size_t nOffset, const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        size_t at = nOffset + i;
        Writable(u64Sector + at / m_u32SectorSize)[at % m_u32SectorSize] = bytes[i];
    }
}

void DiskImage::PutLe(uint64_t u64Sector, size_t nOffset, uint64_t u64Value, int nBytes)
{
    std::string bytes;
    // Lowest byte first: 0x12345678 in four bytes becomes 78 56 34 12. Higher bytes that do not
    // fit are dropped, and nBytes must not exceed 8, the width of the value.
    for (int i = 0; i < nBytes; ++i)
        bytes += static_cast<char>((u64Value >> (8 * i)) & 0xFF);
    Put(u64Sector, nOffset, bytes);
}

void DiskImage::PutFile(uint64_t u64Sector, const std::string& path)
{
    std::string content = ReadWholeFile(path);
    // Whole zero sectors are left out, so the image stays sparse.
    for (size_t at = 0; at < content.size(); at += m_u32SectorSize) {
        std::string piece = content.substr(at, m_u32SectorSize);
        // A skipped piece leaves its sector as it was, so bytes put there earlier stay. A short
        // last piece likewise changes only the bytes it has.
        if (piece.find_first_not_of('\0') != std::string::npos)
            Put(u64Sector + at / m_u32SectorSize, 0, piece);
    }
}

std::string DiskImage::Sector(uint64_t u64Sector) const
{
    auto it = m_Sectors.find(u64Sector);
    return it != m_Sectors.end() ? it->second : std::string(m_u32SectorSize, '\0');
}

bool MakeGptDisk(const std::string& path, uint32_t sectorSize, uint64_t diskSectors,
                 const std::vector<GptPartition>& parts, std::string& output)
{
    const std::string part = path + ".part";
    const std::string ss = std::to_string(sectorSize);
    // With set -e the first command that fails ends the script, and its exit code becomes the
    // result. The doubled backslashes reach the shell as \n, which printf turns into line breaks.
    std::string script = "set -e; rm -f '" + path + "'; truncate -s " + std::to_string(diskSectors * sectorSize) +
                         " '" + path + "'; ";
    std::string keys = "g\\n";
    std::string layout = "label: gpt\\n";
    for (size_t i = 0; i < parts.size(); ++i) {
        const GptPartition& p = parts[i];
        layout += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.sectors) + ", type=" + p.type +
                  "\\n";
        // fdisk asks for the partition whose type changes once there is more than one.
        const std::string n = std::to_string(i + 1);
        // The answers follow fdisk's prompts in order: new partition, number, start, end, then its
        // type. The end is an offset from the start, so 1000 sectors are asked for as +999.
        keys += "n\\n" + n + "\\n" + std::to_string(p.start) + "\\n+" + std::to_string(p.sectors - 1) + "\\nt\\n" +
                (i > 0 ? n + "\\n" : "") + p.type + "\\n";
    }
    if (sectorSize == 512)
        script += "printf '" + layout + "' | sfdisk -q '" + path + "'; ";
    else
        script += "printf '" + keys + "w\\n' | fdisk -b " + ss + " '" + path + "' >/dev/null; ";
    for (size_t i = 0; i < parts.size(); ++i) {
        const GptPartition& p = parts[i];
        const std::string format = p.format;
        if (format.empty())
            continue;
        // Each file system is made in a fresh scratch file of exactly the partition's size, so the
        // formatting tool cannot touch the table or a neighbour.
        script += "rm -f '" + part + "'; truncate -s " + std::to_string(p.sectors * sectorSize) + " '" + part + "'; ";
        // mkntfs takes its serial from the clock: the partition's number in its first byte keeps them apart.
        if (format == "ntfs")
            script += "mkntfs -F -Q -q -s " + ss + " -L " + p.label + " '" + part + "' >/dev/null; printf '\\" +
                      std::to_string(i + 1) + "' | dd of='" + part + "' bs=1 seek=72 conv=notrunc status=none; ";
        else
            script += "mkfs.fat -F " + format.substr(3) + " -s 1 -S " + ss +
                      " -i 5EED000" + std::to_string(i) + " -n " + p.label + " '" + part + "' >/dev/null; ";
        // notrunc keeps the disk beyond the partition, and sparse seeks over zero blocks instead
        // of writing them, which is correct because the target area still reads as zeros.
        script += "dd if='" + part + "' of='" + path + "' bs=" + ss + " seek=" + std::to_string(p.start) +
                  " conv=notrunc,sparse status=none; ";
    }
    script += "rm -f '" + part + "'";
    int code = -1;
    output = RunCommand("(" + script + ") 2>&1", &code);
    return code == 0;
}

bool DiskImage::Write(const std::string& path) const
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Setting the length first makes each sector that is not written below read as zeros without
    // taking room.
    bool ok = ::ftruncate(fd, static_cast<off_t>(m_u64Sectors * m_u32SectorSize)) == 0;
    for (const auto& [sector, bytes] : m_Sectors) {
        // The map is in ascending order, so the first sector past the end means the rest are past
        // it too. They are left out without making the result false.
        if (!ok || sector >= m_u64Sectors)
            break;
        ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * m_u32SectorSize)) ==
             static_cast<ssize_t>(bytes.size());
    }
    // The file is closed even after a failed write, and an error reported only at closing still
    // gives false.
    return ::close(fd) == 0 && ok;
}

uint32_t DiskImageDevice::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    ++m_u64Reads;
    const uint64_t total = m_Image.Sectors();
    // Testing the count first keeps total - u32Count from wrapping below zero. On 100 sectors, a
    // read of 8 may start at 92 but not at 93.
    if (u32Count > total || u64FirstSector > total - u32Count)
        return 1100;
    auto* out = static_cast<char*>(pBuffer);
    for (uint32_t i = 0; i < u32Count; ++i) {
        // Sectors before the failing one have already been copied, so the buffer is partly filled
        // when 1117 comes back.
        if (m_Failing.count(u64FirstSector + i) != 0)
            return 1117;
        std::string sector = m_Image.Sector(u64FirstSector + i);
        std::copy(sector.begin(), sector.end(), out + static_cast<size_t>(i) * m_Image.SectorSize());
    }
    return 0;
}

uint32_t DiskImageDevice::GetType(uint32_t& u32Type)
{
    u32Type = m_u32Type;
    return 0;
}

uint32_t DiskImageDevice::GetGeometry(tagDeviceGeometry& geometry)
{
    if (m_u32GeometryCode != 0)
        return m_u32GeometryCode;
    geometry.u32BytesPerSector = m_Image.SectorSize();
    geometry.u32SectorsPerTrack = 63;
    geometry.u32TracksPerCylinder = 255;
    geometry.u64TotalSectors = m_Image.Sectors();
    // A cylinder is 63 * 255 = 16065 sectors and a partial one is dropped: 1000000 sectors give
    // 62.
    geometry.u32Cylinders = static_cast<uint32_t>(m_Image.Sectors() / (63 * 255));
    geometry.u64TotalSectors512 = m_Image.Sectors() * (m_Image.SectorSize() / 512);
    return 0;
}

uint32_t DiskImageDevice::GetName(std::string& strName)
{
    strName = "disk image";
    return 0;
}

}  // namespace testsupport
