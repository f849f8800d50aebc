/*
 * Serves a hard disk through control requests to a Windows 9x driver whose handle is static and
 * shared by the objects of the class. Constructors and destructors count the objects, and that
 * count decides when the handle is opened and closed. Open turns the index into a BIOS drive
 * number and has QueryGeometry collect the size, the name and the removable flag, which the
 * getters then return from the members. ReadSectors sends its requests to the driver in pieces and
 * does not consult the stored geometry.
 */
#include "kernel/device/kdiskio9x.h"

#include <algorithm>
#include <cstring>

#include "kernel/base/debugtrace.h"
#include "kernel/base/namehelpers.h"
#include "platform/win32error.h"

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kFirstHardDisk = 0x80;
constexpr uint32_t kReadRequestMagic = 0x40000000;
// A read is sent in requests of at most this many sectors, so the byte count of each fits the driver's 32 bits.
constexpr uint32_t kSectorsPerRequest = 0x10000;
constexpr uint64_t kSmallDiskLimit = 0x200000;
constexpr int kExtendedParameterTries = 3;
constexpr size_t kExtendedParametersBytes = 26;
// The register block of a driver BIOS call.
enum DriverRegister { kInterrupt, kEax, kEbx, kEcx, kEdx, kReserved1, kReserved2, kFlags, kBuffer, kBufferSize };

// Copying the bytes works at odd addresses too, where a cast pointer might not; the byte order is
// the processor's own.
uint16_t Get16(const uint8_t* p)
{
    uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t Get32(const uint8_t* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// A fixed-width text field: up to its first zero byte, blanks and tabs at both ends removed.
std::string TextField(const uint8_t* p, size_t n)
{
    // The scan is bounded by the field width, so a field without a zero byte is taken whole and
    // the next field is not read.
    std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
    TrimBlanks(text);
    return text;
}

}  // namespace

plat::VxdHandle KDiskIO9x::s_hDriver = plat::kInvalidVxdHandle;
uint32_t KDiskIO9x::s_u32Objects = 0;

KDiskIO9x::KDiskIO9x()
{
    // Only the step from 0 to 1 opens the driver. If that gives no valid handle, objects made
    // later share the invalid one until the count has returned to 0 and a new first object tries
    // again.
    if (s_u32Objects++ == 0)
        s_hDriver = plat::CreateVxdFile(plat::kQuarnelPath, 0, 0, plat::kCreateNew, plat::kFileFlagDeleteOnClose);
}

KDiskIO9x::~KDiskIO9x()
{
    // The decrement stands first in the test so that the count falls even when no driver was
    // loaded.
    if (--s_u32Objects == 0 && s_hDriver != plat::kInvalidVxdHandle) {
        plat::CloseVxdHandle(s_hDriver);
        s_hDriver = plat::kInvalidVxdHandle;
    }
}

uint32_t KDiskIO9x::GetObjectCount()
{
    return s_u32Objects;
}

bool KDiskIO9x::IsDriverLoaded()
{
    return s_hDriver != plat::kInvalidVxdHandle;
}

uint32_t KDiskIO9x::Open(uint32_t u32Type, int32_t nIndex)
{
    if (u32Type != kDeviceTypeHardDisk)
        return win32::kInvalidParameter;
    m_nIndex = nIndex;
    m_u32Type = u32Type;
    m_u32BiosDrive = kFirstHardDisk + static_cast<uint32_t>(nIndex);
    return QueryGeometry();
}

uint32_t KDiskIO9x::Close()
{
    // The index alone marks the object closed. The shared driver handle is left alone, as other
    // objects may be using it.
    m_nIndex = -1;
    return win32::kSuccess;
}

bool KDiskIO9x::IsOpen()
{
    return m_nIndex != -1;
}

int32_t KDiskIO9x::GetIndex()
{
    // Worked back from the drive number, so 0x82 gives 2; m_nIndex plays no part.
    return m_u32Type == kDeviceTypeHardDisk ? static_cast<int32_t>(m_u32BiosDrive - kFirstHardDisk) : 0;
}

uint32_t KDiskIO9x::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    if (!IsOpen())
        return win32::kFunctionFailed;
    auto* pOut = static_cast<uint8_t*>(pBuffer);
    while (u32Count > 0) {
        // A full piece is 0x10000 x 512 bytes, or 32 MiB. A read of 0x18000 sectors goes out as
        // 0x10000 and then 0x8000.
        uint32_t n = std::min(u32Count, kSectorsPerRequest);
        // The driver is given a linear address, so each piece wraps its own part of the caller's
        // buffer; address 0 counts as failure.
        plat::LinearBuffer linear(pOut, static_cast<size_t>(n) * kSectorBytes);
        if (linear.Address() == 0)
            return win32::kFunctionFailed;
        // Sector numbers below 2^32 go in the 16-byte request; others carry their high half after it.
        uint32_t in[5] = {kReadRequestMagic, m_u32BiosDrive, static_cast<uint32_t>(u64FirstSector), n,
                          static_cast<uint32_t>(u64FirstSector >> 32)};
        // For sector 0x100000005 the low half is 5 and the high half 1, so all 20 bytes are sent.
        uint32_t inSize = in[4] == 0 ? 16 : 20;
        // The output block also carries values in: the byte count and the buffer address. Its
        // first two words are the status, and both must be 0 after the call.
        uint32_t out[4] = {0, 0, n * kSectorBytes, linear.Address()};
        uint32_t returned = 0;
        if (!plat::VxdIoControl(s_hDriver, plat::kQuarnelReadSectors, in, inSize, out, sizeof out, returned) ||
            out[0] != 0 || out[1] != 0)
            return win32::kFunctionFailed;
        // The position moves on only after a piece succeeds. When a later piece fails, the data of
        // the earlier ones is already in the caller's buffer.
        pOut += static_cast<size_t>(n) * kSectorBytes;
        u64FirstSector += n;
        u32Count -= n;
    }
    return win32::kSuccess;
}

uint32_t KDiskIO9x::GetType(uint32_t& u32Type)
{
    u32Type = m_u32Type;
    return win32::kSuccess;
}

uint32_t KDiskIO9x::GetGeometry(tagDeviceGeometry& geometry)
{
    geometry.u32Cylinders = m_u32Cylinders;
    geometry.u32TracksPerCylinder = m_u32Heads;
    geometry.u32SectorsPerTrack = m_u32SectorsPerTrack;
    geometry.u32BytesPerSector = m_u32BytesPerSector;
    geometry.u64TotalSectors = m_u64TotalSectors;
    // Sectors here are 512 bytes, so both totals are the same number.
    geometry.u64TotalSectors512 = m_u64TotalSectors;
    return win32::kSuccess;
}

uint32_t KDiskIO9x::GetName(std::string& strName)
{
    strName = m_strName;
    return win32::kSuccess;
}

bool KDiskIO9x::IsRemovable()
{
    return m_bRemovable;
}

bool KDiskIO9x::BiosCall(uint32_t u32Request, uint32_t (&regs)[10])
{
    uint32_t returned = 0;
    // The same array is sent and received, so the caller finds the answer in the registers it
    // passed.
    return plat::VxdIoControl(s_hDriver, u32Request, regs, sizeof regs, regs, sizeof regs, returned) &&
           (regs[kFlags] & plat::kCarryFlag) == 0;
}

uint32_t KDiskIO9x::QueryGeometry()
{
    if (s_hDriver == plat::kInvalidVxdHandle)
        return win32::kFunctionFailed;
    // Clearing first keeps the size of an earlier disk from outliving a query that fails further
    // down.
    m_u32Cylinders = m_u32Heads = m_u32SectorsPerTrack = m_u32BytesPerSector = 0;
    m_u64TotalSectors = 0;

    // The BIOS's drive parameters: the cylinders, heads and sectors per track it addresses by CHS.
    uint32_t regs[10] = {0x13, 0x0800, 0, 0, m_u32BiosDrive};
    if (!BiosCall(plat::kQuarnelInt13, regs))
        return win32::kFunctionFailed;
    // CL holds the sectors per track in its low six bits and cylinder bits 8 and 9 in its top two;
    // CH holds the low eight cylinder bits. Cylinder and head are highest numbers counted from 0,
    // hence the added ones. CL 0xFF, CH 0xFF and DH 0xFE give 1024 cylinders, 255 heads and 63
    // sectors, 16450560 sectors in all.
    uint32_t cl = regs[kEcx] & 0xFF;
    uint32_t ch = (regs[kEcx] >> 8) & 0xFF;
    uint32_t sectorsPerTrack = cl & 0x3F;
    uint32_t heads = ((regs[kEdx] >> 8) & 0xFF) + 1;
    uint64_t cylinders = (((cl & 0xC0) << 2) | ch) + 1;
    uint64_t chsTotal = cylinders * heads * sectorsPerTrack;

    // The disk's name, from the driver's identify block.
    std::memset(m_Identify, 0, sizeof m_Identify);
    // The first byte tells the driver which drive is meant; the answer then arrives in the same
    // array.
    m_Identify[0] = static_cast<uint8_t>(m_u32BiosDrive);
    uint32_t returned = 0;
    // Besides the call succeeding, the last four bytes of the 74-byte block must be zero.
    if (!plat::VxdIoControl(s_hDriver, plat::kQuarnelIdentify, m_Identify, sizeof m_Identify, m_Identify,
                            sizeof m_Identify, returned) ||
        Get32(m_Identify + 70) != 0) {
        std::memset(m_Identify, 0, sizeof m_Identify);
        return win32::kFunctionFailed;
    }
    m_strName = TextField(m_Identify + 3, 8) + " " + TextField(m_Identify + 11, 16);
    DebugTrace("%s\n", m_strName.c_str());

    // The extended drive parameters, when the BIOS has them: the disk's real size in sectors.
    uint32_t check[10] = {0x13, 0x4100, 0xAA55, 0, m_u32BiosDrive};
    // Bit 0 of CX is the BIOS's flag for the extended disk access functions, 48h included. Without
    // it the loop below does not run and the CHS size is used.
    bool available = BiosCall(plat::kQuarnelInt13, check) && (check[kEbx] & 0xFFFF) == 0xAA55 &&
                     (check[kEcx] & 1) != 0;
    bool extended = false;
    uint64_t extendedTotal = 0;
    // A failed call and a size of 0 each use up one try. After the third, extended is still false.
    for (int attempt = 0; available && attempt < kExtendedParameterTries; ++attempt) {
        uint8_t block[kExtendedParametersBytes] = {};
        block[0] = kExtendedParametersBytes;
        plat::LinearBuffer linear(block, sizeof block);
        uint32_t call[10] = {0, 0x4800, 0, 0, m_u32BiosDrive, 0, 0, 0, linear.Address(), sizeof block};
        if (linear.Address() == 0 || !BiosCall(plat::kQuarnelInt13Buffer, call))
            continue;
        // Bit 2 of the information flags marks a removable drive. The value lasts only if a size
        // is found as well; otherwise the flag is reset below.
        m_bRemovable = (Get16(block + 2) & 0x0004) != 0;
        std::memcpy(&extendedTotal, block + 16, 8);
        if (extendedTotal != 0) {
            extended = true;
            break;
        }
    }

    // The heads are at least 1 after the increment above, so it is a sector count of 0 that ends
    // here, before it can divide the total.
    if (heads == 0 || sectorsPerTrack == 0)
        return win32::kFunctionFailed;
    // An old BIOS may report a bogus extended size for a small disk: below 0x200000 sectors the CHS size is
    // trusted when the extended one claims more. The total keeps all 64 bits.
    uint64_t total = extendedTotal;
    // A CHS size of 1000000 with an extended size of 5000000 gives 1000000. At the CHS limit of
    // 16450560 the extended size is kept, because CHS cannot express a larger disk.
    if (!extended) {
        m_bRemovable = false;
        total = chsTotal;
    } else if (chsTotal < kSmallDiskLimit && extendedTotal > chsTotal) {
        total = chsTotal;
    }
    // The geometry members are filled only after the last failing exit, so they hold either a
    // complete set or the zeros from the start.
    m_u32Heads = heads;
    m_u32SectorsPerTrack = sectorsPerTrack;
    m_u64TotalSectors = total;
    m_u32BytesPerSector = kSectorBytes;
    // Derived from the chosen total, so it can exceed the BIOS's 1024: 40000000 sectors at 255 x
    // 63 give 2489 cylinders, the remainder dropped.
    m_u32Cylinders = static_cast<uint32_t>(total / heads / sectorsPerTrack);
    return win32::kSuccess;
}
