/*
 * Opens an entry of the platform's device table and serves whole-sector reads from it. Open maps
 * type and index to an entry, opens the handle and ends by computing the geometry, which
 * ReadSectors then uses for its range check and its byte offsets. Close marks the stored geometry
 * unknown through u64TotalSectors512, and GetGeometry queries again when it finds that mark. The
 * geometry and name are worked out by free functions from plain facts, so they need no open
 * handle.
 */
#include "kernel/device/kdeviceiont.h"

#include "kernel/base/debugtrace.h"
#include "kernel/base/namehelpers.h"
#include "platform/devicetable.h"
#include "platform/mountmanager.h"
#include "platform/stringtable.h"
#include "platform/win32error.h"

namespace {

constexpr uint32_t kStringScsiDisk = 199;
constexpr uint32_t kStringUsbDevice = 200;
constexpr uint32_t kStringFibreDevice = 201;
constexpr uint32_t kStringRaidDevice = 202;
constexpr uint32_t kStringFloppyDisk = 2075;

// Heads and sectors per track of a disk whose system gives no geometry.
constexpr uint32_t kSynthHeads = 255;
constexpr uint32_t kSynthSectorsPerTrack = 63;

// On overflow the maximum stands in for the product, so an upper bound built from it does not wrap
// to a small number.
uint64_t MulSaturated(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Drive letters C: to Z: (index 0 to 23) belong to the mount manager, which tells which device entry shows the
// volume of a letter.
uint32_t FindDriveLetter(int32_t nIndex, const plat::DeviceEntry*& pEntry)
{
    pEntry = plat::FindMountedVolume(nIndex);
    return pEntry != nullptr ? win32::kSuccess : win32::kFileNotFound;
}

}  // namespace

// With 100 cylinders of 255 x 63 the product is 1606500 and the upper bound 1622565. A capacity of
// 1610000 lies between them and replaces the product; a length worth 1615000 sectors then replaces
// the capacity.
uint64_t ChooseTotalSectors(uint64_t u64Cylinders, uint32_t u32Heads, uint32_t u32SectorsPerTrack,
                            uint32_t u32BytesPerSector, uint64_t u64Capacity, uint64_t u64LengthBytes)
{
    uint64_t perCylinder = static_cast<uint64_t>(u32Heads) * u32SectorsPerTrack;
    uint64_t total = MulSaturated(u64Cylinders, perCylinder);
    // The largest cylinder count is not increased, since adding one would wrap it to 0 and the
    // bound with it.
    uint64_t upper = MulSaturated(u64Cylinders == UINT64_MAX ? u64Cylinders : u64Cylinders + 1, perCylinder);
    if (u64Capacity != 0 && total <= u64Capacity && u64Capacity <= upper)
        total = u64Capacity;
    // The length counts bytes: it is compared in the device's own sectors, so a small disk of 4096-byte sectors
    // is not taken for eight times its size.
    uint64_t length = u32BytesPerSector != 0 ? u64LengthBytes / u32BytesPerSector : 0;
    // The total may already be the capacity here, so a length shorter than the capacity is
    // ignored.
    if (total <= length && length <= upper)
        total = length;
    return total;
}

tagDeviceGeometry ComputeDeviceGeometry(const plat::DeviceFacts& facts, uint32_t u32Type)
{
    tagDeviceGeometry geometry;
    // A sector size below 512, zero included, counts as 512. This keeps the next division from
    // dividing by zero and the 512-byte factor at the end at 1 or more.
    uint32_t bytesPerSector = facts.sectorSize >= 512 ? facts.sectorSize : 512;
    uint64_t sectors = facts.byteLength / bytesPerSector;
    // Zero heads or sectors per track count as no geometry, because their product is a divisor
    // below.
    bool known = facts.hasGeometry && facts.heads != 0 && facts.sectorsPerTrack != 0;
    uint32_t heads = known ? facts.heads : kSynthHeads;
    uint32_t perTrack = known ? facts.sectorsPerTrack : kSynthSectorsPerTrack;
    uint64_t perCylinder = static_cast<uint64_t>(heads) * perTrack;
    // The division drops a partial last cylinder: 20000 sectors at 255 x 63 give 1 cylinder with
    // 3935 sectors over. ChooseTotalSectors brings these back, as 20000 lies between 16065 and
    // 32130.
    uint64_t cylinders = sectors / perCylinder;

    // Only this field is cut to 32 bits; the totals below are worked out from the 64-bit count.
    geometry.u32Cylinders = static_cast<uint32_t>(cylinders);
    geometry.u32TracksPerCylinder = heads;
    geometry.u32SectorsPerTrack = perTrack;
    geometry.u32BytesPerSector = bytesPerSector;
    // A floppy's own geometry is exact; a made-up one would cut an odd-sized image to whole cylinders (to nothing
    // below 8 MB), so such a floppy is sized like a disk.
    if (u32Type == kDeviceTypeFloppy && known)
        geometry.u64TotalSectors = cylinders * perCylinder;
    else
        geometry.u64TotalSectors = ChooseTotalSectors(cylinders, heads, perTrack, bytesPerSector, sectors,
                                                      facts.byteLength);
    // For example, 1000 sectors of 4096 bytes count as 8000 sectors of 512.
    geometry.u64TotalSectors512 = MulSaturated(geometry.u64TotalSectors, bytesPerSector / 512);
    return geometry;
}

std::string ComposeDeviceName(const std::string& vendor, const std::string& product, uint32_t u32Bus)
{
    std::string name = vendor;
    KDeviceIONT::TrimBlanks(name);
    if (!name.empty())
        name += ' ';
    std::string trimmedProduct = product;
    KDeviceIONT::TrimBlanks(trimmedProduct);
    name += trimmedProduct;

    // Zero means no bus text: a bus outside the four cases adds nothing to the name.
    uint32_t busText = 0;
    switch (u32Bus) {
    case plat::kBusScsi: busText = kStringScsiDisk; break;
    case plat::kBusUsb: busText = kStringUsbDevice; break;
    case plat::kBusFibre: busText = kStringFibreDevice; break;
    case plat::kBusRaid: busText = kStringRaidDevice; break;
    default: break;
    }
    if (busText != 0)
        name += ' ' + plat::LoadString(busText);
    return name;
}

KDeviceIONT::KDeviceIONT()
{
    // The mark makes GetGeometry run a query instead of passing off the zeroed record as a result.
    m_Geometry.u64TotalSectors512 = kGeometryUnknown;
}

KDeviceIONT::~KDeviceIONT()
{
    KDeviceIONT::Close();
}

uint32_t KDeviceIONT::Open(uint32_t u32Type, int32_t nIndex)
{
    // The old device is given up before the new type and index are checked, so a refused request
    // does not keep it open.
    if (IsOpen())
        Close();

    const plat::DeviceEntry* pEntry = nullptr;
    switch (u32Type) {
    case kDeviceTypeFloppy:
        if (nIndex != 0 && nIndex != 1)
            return win32::kInvalidParameter;
        pEntry = plat::FindDevice(plat::kDeviceFloppy, nIndex);
        if (pEntry == nullptr)
            return win32::kInvalidParameter;   // no such drive
        break;
    case kDeviceTypeHardDisk:
        pEntry = plat::FindDevice(plat::kDeviceHardDisk, nIndex);
        if (pEntry == nullptr)
            return win32::kFileNotFound;       // as an absent physical drive
        break;
    case kDeviceTypeCdRom:
        return win32::kFileNotFound;           // CD-ROM drives are never listed
    case kDeviceTypeDriveLetter: {
        if (nIndex < 0 || nIndex > 23)
            return win32::kInvalidParameter;
        uint32_t code = FindDriveLetter(nIndex, pEntry);
        if (code != win32::kSuccess)
            return code;
        break;
    }
    default:
        return win32::kInvalidParameter;
    }

    // The type has to be set before QueryGeometry runs, because it decides how a floppy is sized.
    // A failed open puts both fields back to their closed values.
    m_u32Type = u32Type;
    m_nIndex = nIndex;
    uint32_t code = m_hDevice.Open(*pEntry);
    // This check reads the facts of the opened handle, so it has to follow the open. A floppy
    // entry that is not removable is closed again and answered like a missing drive.
    if (code == win32::kSuccess && u32Type == kDeviceTypeFloppy && !m_hDevice.Facts().removable) {
        m_hDevice.Close();
        code = win32::kInvalidParameter;
    }
    if (code != win32::kSuccess) {
        m_u32Type = ~0u;
        m_nIndex = -1;
        return code;
    }
    return QueryGeometry();
}

uint32_t KDeviceIONT::Close()
{
    // Without an open handle only the fields are reset, so closing twice succeeds.
    if (m_hDevice.IsOpen()) {
        uint32_t code = m_hDevice.Close();   // the handle is invalid afterwards, whatever the result
        if (code != win32::kSuccess)
            return code;
    }
    m_u32Type = ~0u;
    m_nIndex = -1;
    m_Geometry.u64TotalSectors512 = kGeometryUnknown;
    return win32::kSuccess;
}

bool KDeviceIONT::IsOpen()
{
    return m_hDevice.IsOpen();
}

int32_t KDeviceIONT::GetIndex()
{
    return m_nIndex;
}

uint32_t KDeviceIONT::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    // Checked without a sum, so neither a huge first sector nor a huge count can wrap past the end.
    uint64_t total = m_Geometry.u64TotalSectors;
    uint64_t offset = 0;
    // The count is tested first, so the subtraction cannot go below zero. With a total of 100, a
    // read of 8 sectors may start at sector 92 at the latest. The last test refuses a start whose
    // byte offset would not fit 64 bits.
    if (u32Count > total || u64FirstSector > total - u32Count ||
        __builtin_mul_overflow(u64FirstSector, static_cast<uint64_t>(m_Geometry.u32BytesPerSector), &offset)) {
        DebugTrace("KDeviceIONT::ReadSectors()==ERROR_END_OF_MEDIA\n");
        return win32::kEndOfMedia;
    }
    // At most 2^32 sectors of at most 64 KiB: the byte count fits 64 bits.
    uint64_t bytes = static_cast<uint64_t>(u32Count) * m_Geometry.u32BytesPerSector;
    size_t done = 0;
    uint32_t code = m_hDevice.ReadAt(offset, pBuffer, bytes, done);
    if (code != win32::kSuccess) {
        DebugTrace("KDeviceIONT::ReadSectors()==GetLastError()\n");
        return code;
    }
    // A read that succeeds but stops short is still an error, so success means that all the
    // requested sectors are in the buffer.
    if (done < bytes) {
        DebugTrace("KDeviceIONT::ReadSectors()==ERROR_READ_FAULT\n");
        return win32::kReadFault;
    }
    return win32::kSuccess;
}

uint32_t KDeviceIONT::GetType(uint32_t& u32Type)
{
    u32Type = m_u32Type;
    return win32::kSuccess;
}

uint32_t KDeviceIONT::GetGeometry(tagDeviceGeometry& geometry)
{
    uint32_t code = win32::kSuccess;
    // When the query fails because the device is closed, the record is still copied out, with
    // u64TotalSectors512 at all ones, and the code tells the caller not to use it.
    if (m_Geometry.u64TotalSectors512 == kGeometryUnknown)
        code = QueryGeometry();
    geometry = m_Geometry;
    return code;
}

uint32_t KDeviceIONT::GetName(std::string& strName)
{
    if (!IsOpen())
        return win32::kDeviceNotOpen;
    // A floppy takes its name from the string table; its vendor and product facts are not used.
    if (m_u32Type == kDeviceTypeFloppy) {
        strName = plat::LoadString(kStringFloppyDisk);
        return win32::kSuccess;
    }
    const plat::DeviceFacts& facts = m_hDevice.Facts();
    strName = ComposeDeviceName(facts.vendor, facts.product, facts.bus);
    return win32::kSuccess;
}

bool KDeviceIONT::IsRemovable()
{
    // The facts are asked for only while the handle is open; a closed device answers false.
    return m_hDevice.IsOpen() && m_hDevice.Facts().removable;
}

// The leading :: in the body selects the shared helper. Without it the name would resolve to this
// member, which would call itself without end.
void KDeviceIONT::TrimBlanks(std::string& str)
{
    ::TrimBlanks(str);
}

uint32_t KDeviceIONT::QueryGeometry()
{
    if (!IsOpen())
        return win32::kDeviceNotOpen;
    m_Geometry = ComputeDeviceGeometry(m_hDevice.Facts(), m_u32Type);
    return win32::kSuccess;
}
