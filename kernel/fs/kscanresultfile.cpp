/*
 * Reads and writes the framing of a saved scan result, around states that the readers load
 * themselves. A load goes strictly in stream order: Open sets the byte limit and takes the digest
 * from the file's end, then ReadHeadStart, ReadIdentityRest and ReadReaders continue where the one
 * before stopped. WriteHead writes in one go what the first two of these read back, so their field
 * orders must stay alike. Counts and lengths from the stream are checked against the input's
 * remaining bytes before memory is set aside for them. SameLayout and IdentityKey then tell
 * whether a saved volume matches another.
 */
#include "kernel/fs/kscanresultfile.h"

#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/base/kstoragestream.h"
#include "kernel/base/lebytes.h"
#include "platform/timeconv.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

tagSystemTime LocalSystemTime()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    tagSystemTime out;
    if (::localtime_r(&now.tv_sec, &local) == nullptr)
        return out;
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.wDay = static_cast<uint16_t>(local.tm_mday);
    out.wHour = static_cast<uint16_t>(local.tm_hour);
    out.wMinute = static_cast<uint16_t>(local.tm_min);
    // A leap second counts as the last second of its minute.
    out.wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    out.wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return out;
}

// Gives 0 for a time that cannot be converted, so callers must treat 0 as no time. The day of the
// week is not looked at, and no time zone is applied here.
uint64_t SystemTimeToFileTime(const tagSystemTime& time)
{
    plat::CalendarTime calendar{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, 0};
    uint64_t fileTime = 0;
    if (time.wMilliseconds > 999 || !plat::CalendarToFileTime(calendar, fileTime))
        return 0;
    // A file time counts 100-nanosecond units, 10000 to the millisecond: 250 ms add 2500000.
    return fileTime + uint64_t(time.wMilliseconds) * 10000;
}

namespace scanresult {

bool KScanResultInput::Open(const std::string& path)
{
    m_u64Read = 0;
    m_u64Size = 0;
    m_pSource = &m_File;
    if (!m_File.Open(path, false))
        return false;
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link is refused even when it leads to a
    // regular file, as are directories and devices.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    m_u64Size = static_cast<uint64_t>(st.st_size);
    m_bHasDigest = false;
    m_u64Digest = 0;
    // The tail is read apart from the stream, from the end of the file.
    if (m_u64Size >= kContentTailSize) {
        uint8_t tail[kContentTailSize] = {};
        // A descriptor of its own leaves the stream's read position at the start of the file.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        const ssize_t got = ::pread(fd, tail, sizeof tail, static_cast<off_t>(m_u64Size - kContentTailSize));
        ::close(fd);
        // The digest takes bytes 0 to 7, the number 1 bytes 8 to 11, and the mark follows from 12.
        // A file without this ending still opens: it has no digest, and its last bytes count as
        // content.
        if (got == static_cast<ssize_t>(sizeof tail) && GetLE32(tail + 8) == 1 &&
            std::equal(kContentMark.begin(), kContentMark.end(), tail + 12)) {
            m_bHasDigest = true;
            m_u64Digest = GetLE64(tail);
            // Taking the tail off the size makes Read stop before it.
            m_u64Size -= kContentTailSize;
        }
    }
    return true;
}

void KScanResultInput::Attach(IStorageManager* source, uint64_t size)
{
    m_pSource = source;
    m_u64Size = size;
    m_u64Read = 0;
}

bool KScanResultInput::Read(void* pDest, int32_t nLength, uint32_t& u32Done)
{
    u32Done = 0;
    if (m_pSource == nullptr)
        return false;
    // Nothing past the readers' states: the tail is not theirs.
    const uint64_t remaining = Remaining();
    // With 40 bytes left, a request for 100 is cut to 40 and can still return true, so callers
    // must compare u32Done with what they asked for. The cast cannot overflow, as the remainder is
    // below nLength here.
    if (nLength > 0 && static_cast<uint64_t>(nLength) > remaining)
        nLength = static_cast<int32_t>(remaining);
    const bool ok = m_pSource->Read(pDest, nLength, u32Done);
    m_u64Read += u32Done;
    return ok;
}

// Stops after the volume's kind; ReadIdentityRest must go on with the same reader. The reader has
// to draw from this input, or the check on the name's length means nothing.
bool ReadHeadStart(KStorageReader& reader, const KScanResultInput& input, tagHead& head)
{
    std::array<uint8_t, 16> signature{};
    if (!reader.Bytes(signature.data(), signature.size()) || signature != kSignature)
        return false;
    uint32_t nameLength = 0;
    if (!reader.U32(nameLength) || nameLength > input.Remaining())
        return false;
    head.strVolumeName.assign(nameLength, '\0');
    if (nameLength > 0 && !reader.Bytes(head.strVolumeName.data(), nameLength))
        return false;
    tagSystemTime& t = head.saveTime;
    // The day of the week stands between month and day, as in WriteHead. Single results are
    // ignored here because Ok is asked at the end.
    for (uint16_t* field : {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond,
                            &t.wMilliseconds})
        reader.U16(*field);
    uint32_t fsType = 0;
    reader.U32(head.u32Module);
    reader.U32(head.volume.u32StripeSize);
    reader.U32(fsType);
    reader.U32(head.volume.u32Kind);
    head.volume.nFsType = static_cast<int32_t>(fsType);
    return reader.Ok();
}

bool ReadIdentityRest(KStorageReader& reader, const KScanResultInput& input, tagHead& head)
{
    uint32_t extentCount = 0;
    // Dividing the remaining bytes, rather than multiplying the count, cannot overflow. An extent
    // takes 4 + 4 + 8 + 8 + 8 = 32 bytes in the stream.
    if (!reader.U64(head.volume.u64VolumeSectors) || !reader.U32(extentCount) ||
        extentCount > input.Remaining() / kExtentSize)
        return false;
    head.volume.Extents.assign(extentCount, tagVolumeExtent());
    for (tagVolumeExtent& extent : head.volume.Extents) {
        reader.U32(extent.u32DeviceType);
        reader.U32(extent.u32DeviceIndex);
        reader.U64(extent.u64Length);
        reader.U64(extent.u64VolumeStart);
        reader.U64(extent.u64DeviceStart);
    }
    return reader.Ok();
}

// The outputs count only on true: a failure midway can leave active set, and the readers created
// so far are not removed here.
bool ReadReaders(KStorageReader& reader, KScanResultInput& input, KFileSystemMgr& readers, uint32_t& page,
                 IFileSystem*& active)
{
    active = nullptr;
    page = 0;
    uint32_t count = 0;
    if (!reader.U32(page) || (page != kCandidatePage && page != kFileListPage))
        return false;
    if (!reader.U32(count) || count == 0 || count > input.Remaining() / kReaderRecordMin)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t flag = 0;
        uint32_t kind = 0;
        // The kind is passed on as a signed number, so values that would turn negative are
        // refused.
        if (!reader.U32(flag) || !reader.U32(kind) || kind > INT32_MAX)
            return false;
        IFileSystem* fileSystem = readers.CreateFileSystem(static_cast<int32_t>(kind));
        // A state that cannot be read leaves the rest of the file out of step: nothing after it can be trusted.
        if (fileSystem == nullptr || fileSystem->Load(&input) == 0)
            return false;
        // If several records carry the flag, the last one wins; if none does, active stays null
        // and the load still succeeds.
        if (flag != 0)
            active = fileSystem;
    }
    return true;
}

bool WriteHead(KStorageWriter& writer, const tagHead& head)
{
    writer.Bytes(kSignature.data(), kSignature.size());
    writer.U32(static_cast<uint32_t>(head.strVolumeName.size()));
    writer.Bytes(head.strVolumeName.data(), head.strVolumeName.size());
    const tagSystemTime& t = head.saveTime;
    for (uint16_t field : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
        writer.U16(field);
    writer.U32(head.u32Module);
    writer.U32(head.volume.u32StripeSize);
    writer.U32(static_cast<uint32_t>(head.volume.nFsType));
    writer.U32(head.volume.u32Kind);
    writer.U64(head.volume.u64VolumeSectors);
    writer.U32(static_cast<uint32_t>(head.volume.Extents.size()));
    for (const tagVolumeExtent& extent : head.volume.Extents) {
        writer.U32(extent.u32DeviceType);
        writer.U32(extent.u32DeviceIndex);
        writer.U64(extent.u64Length);
        writer.U64(extent.u64VolumeStart);
        writer.U64(extent.u64DeviceStart);
    }
    return writer.Ok();
}

// Must be the last thing written, since Open looks for it at the very end of the file.
bool WriteContentTail(KStorageWriter& writer, uint64_t contentDigest)
{
    writer.U64(contentDigest);
    writer.U32(1);
    writer.Bytes(kContentMark.data(), kContentMark.size());
    return writer.Ok();
}

// Extents must agree in order too. The device index is not compared, so a disk that is now
// numbered differently still matches.
bool SameLayout(const tagVolumeInfo& saved, const tagVolumeInfo& attached)
{
    if (saved.u32StripeSize != attached.u32StripeSize || saved.nFsType != attached.nFsType ||
        saved.u32Kind != attached.u32Kind || saved.u64VolumeSectors != attached.u64VolumeSectors ||
        saved.Extents.size() != attached.Extents.size())
        return false;
    for (size_t i = 0; i < saved.Extents.size(); ++i) {
        const tagVolumeExtent& a = saved.Extents[i];
        const tagVolumeExtent& b = attached.Extents[i];
        if (a.u32DeviceType != b.u32DeviceType || a.u64Length != b.u64Length || a.u64VolumeStart != b.u64VolumeStart ||
            a.u64DeviceStart != b.u64DeviceStart)
            return false;
    }
    return true;
}

// Mixes the fields that SameLayout compares, then the digest, so equal layouts with equal digests
// get equal keys. Keep the two in step; changing the order or a width changes the keys.
uint64_t IdentityKey(const tagVolumeInfo& volume, uint64_t contentDigest)
{
    // FNV-1a over each field's little-endian bytes.
    uint64_t hash = 0xCBF29CE484222325ull;
    const auto mix = [&hash](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Low byte first: 512 mixed as 4 bytes goes in as 0, 2, 0, 0, whatever the machine's
            // byte order.
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    };
    mix(volume.u32StripeSize, 4);
    mix(static_cast<uint32_t>(volume.nFsType), 4);
    mix(volume.u32Kind, 4);
    mix(volume.u64VolumeSectors, 8);
    mix(volume.Extents.size(), 8);
    for (const tagVolumeExtent& extent : volume.Extents) {
        mix(extent.u32DeviceType, 4);
        mix(extent.u64Length, 8);
        mix(extent.u64VolumeStart, 8);
        mix(extent.u64DeviceStart, 8);
    }
    mix(contentDigest, 8);
    return hash;
}

}  // namespace scanresult
