/*
 * Answers Windows 9x driver requests in-process, serving VWIN32 floppy calls and Quarnel hard disk
 * calls from the devices in the device table. A caller opens a driver by path, wraps its data
 * buffers in LinearBuffer to get 32-bit addresses for them, and sends request blocks through
 * VxdIoControl, which picks the handler by handle kind and code. Handlers turn addresses back into
 * pointers and read through RawDevice. Handles, buffers, switches and counters live in one
 * process-wide state without a lock, and the switches force failures or replace reported values.
 */
#include "platform/win9xdrivers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>
#include <vector>

#include "platform/devicetable.h"
#include "platform/rawdevice.h"

namespace plat {
namespace {

constexpr uint32_t kBiosSector = 512;
constexpr uint32_t kFirstHardDisk = 0x80;
// The geometry a BIOS reports for a hard disk of any size, and the most cylinders INT 13h can carry.
constexpr uint32_t kBiosHeads = 255;
constexpr uint32_t kBiosSectorsPerTrack = 63;
constexpr uint32_t kBiosMaxCylinders = 1024;
// Addresses start above 0, because the LinearBuffer destructor takes 0 to mean that nothing was
// registered.
constexpr uint32_t kFirstLinearAddress = 0x00400000;
constexpr uint32_t kPage = 4096;
constexpr size_t kExtendedParametersBytes = 26;
constexpr size_t kIdentifyBytes = 74;
constexpr uint32_t kReadRequestMagic = 0x40000000;

enum class DeviceKind { Vwin32, Quarnel };

// The bytes are borrowed: they must stay valid until the LinearBuffer that registered them is
// destroyed.
struct LinearRegion {
    uint8_t* pBytes;
    size_t nBytes;
};

// Handle numbers count upward and are not returned to a pool on close, so a closed handle does not
// come to name a later one.
struct State {
    std::map<VxdHandle, DeviceKind> handles;
    VxdHandle nextHandle = 1;
    std::map<uint32_t, LinearRegion> regions;   // by start address
    uint32_t nextAddress = kFirstLinearAddress;
    Win9xSwitches switches;
    Win9xCounters counters;
};

// Like the system it stands in for, the state outlives every object of the process: disk objects still alive at
// exit (the volume list's) close their handles during static destruction.
State& GetState()
{
    static State* state = new State;
    return *state;
}

// index counts 32-bit words, not bytes. Copying with memcpy lets request blocks have any
// alignment.
uint32_t Get32(const void* pBlock, size_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(pBlock) + 4 * index, 4);
    return value;
}

void Put32(void* pBlock, size_t index, uint32_t value)
{
    std::memcpy(static_cast<uint8_t*>(pBlock) + 4 * index, &value, 4);
}

// The bytes behind a linear address, when the whole range lies inside one buffer given to the drivers.
uint8_t* Resolve(uint32_t address, size_t nBytes)
{
    auto& regions = GetState().regions;
    // upper_bound finds the first region that starts after the address, so the one before it is
    // the only candidate. With 512 bytes at 0x00400000, address 0x00400100 resolves for 256 bytes
    // but not for 257.
    auto it = regions.upper_bound(address);
    if (it == regions.begin())
        return nullptr;
    --it;
    uint64_t offset = address - it->first;
    // Comparing with the space left, rather than adding offset and length, keeps a huge length
    // from wrapping past the check.
    if (offset > it->second.nBytes || nBytes > it->second.nBytes - offset)
        return nullptr;
    return it->second.pBytes + offset;
}

// Reads whole 512-byte BIOS sectors of a device; false for anything short or past its end.
bool ReadBiosSectors(const DeviceEntry& entry, uint64_t first, uint32_t count, uint8_t* pOut)
{
    RawDevice device;
    if (device.Open(entry) != 0)
        return false;
    uint64_t total = device.Facts().byteLength / kBiosSector;
    // Testing count first keeps total - count from going below zero.
    if (count > total || first > total - count)
        return false;
    size_t bytes = static_cast<size_t>(count) * kBiosSector;
    size_t done = 0;
    return device.ReadAt(first * kBiosSector, pOut, bytes, done) == 0 && done == bytes;
}

struct Chs {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectorsPerTrack = 0;
};

// The INT 13h 08h answer: CH the low 8 bits of the last cylinder, CL the sectors per track with the last
// cylinder's bits 8 and 9 in its top bits, DH the last head.
void PackDriveParameters(const Chs& chs, uint32_t drives, uint32_t& ecx, uint32_t& edx)
{
    uint32_t lastCylinder = chs.cylinders != 0 ? chs.cylinders - 1 : 0;
    ecx = (lastCylinder & 0xFF) << 8 | ((lastCylinder >> 2) & 0xC0) | (chs.sectorsPerTrack & 0x3F);
    uint32_t lastHead = chs.heads != 0 ? chs.heads - 1 : 0;
    edx = (lastHead & 0xFF) << 8 | (drives & 0xFF);
}

bool FloppyChs(const DeviceEntry& entry, Chs& chs)
{
    const Win9xSwitches& sw = GetState().switches;
    if (sw.overrideFloppyChs) {
        chs = {sw.floppyCylinders, sw.floppyHeads, sw.floppySectorsPerTrack};
        return true;
    }
    RawDevice device;
    if (device.Open(entry) != 0 || !device.Facts().hasGeometry)
        return false;
    const DeviceFacts& facts = device.Facts();
    uint64_t perCylinder = static_cast<uint64_t>(facts.heads) * facts.sectorsPerTrack;
    // Only whole cylinders count: 2880 sectors with 2 heads and 18 sectors per track make 80.
    chs = {static_cast<uint32_t>(facts.byteLength / kBiosSector / perCylinder), facts.heads, facts.sectorsPerTrack};
    return true;
}

// A device that cannot be opened counts as 0 sectors, the same as an empty one.
uint64_t DiskSectors(const DeviceEntry& entry)
{
    RawDevice device;
    return device.Open(entry) == 0 ? device.Facts().byteLength / kBiosSector : 0;
}

// The geometry a BIOS translates a disk to: 63 sectors per track, the fewest heads (16, 32, 64, 128 or 255) that
// keep the cylinders within 1024, and as many whole cylinders as the disk holds, up to 1024.
Chs DiskChs(const DeviceEntry& entry)
{
    const Win9xSwitches& sw = GetState().switches;
    if (sw.overrideDiskChs)
        return {sw.diskCylinders, sw.diskHeads, sw.diskSectorsPerTrack};
    uint64_t sectors = DiskSectors(entry);
    uint32_t heads = kBiosHeads;
    for (uint32_t candidate : {16u, 32u, 64u, 128u}) {
        // 16 heads reach 1024 * 16 * 63 = 1032192 sectors. A disk of 2000000 sectors needs 32
        // heads, which gives 2000000 / 2016 = 992 cylinders.
        if (sectors <= static_cast<uint64_t>(kBiosMaxCylinders) * candidate * kBiosSectorsPerTrack) {
            heads = candidate;
            break;
        }
    }
    uint64_t cylinders = sectors / (heads * kBiosSectorsPerTrack);
    // The lower bound gives a disk of no sectors one cylinder; the upper one cuts off what lies
    // past cylinder 1023.
    return {static_cast<uint32_t>(std::clamp<uint64_t>(cylinders, 1, kBiosMaxCylinders)), heads,
            kBiosSectorsPerTrack};
}

uint32_t HardDiskCount()
{
    uint32_t n = 0;
    for (const DeviceEntry& entry : DeviceTable())
        n += entry.type == kDeviceHardDisk ? 1 : 0;
    return n;
}

// Maps BIOS drive 0x80 to hard disk 0, 0x81 to 1 and so on. Callers must expect null.
const DeviceEntry* BiosDisk(uint32_t drive)
{
    if (drive < kFirstHardDisk || drive >= kFirstHardDisk + kMaxHardDisks)
        return nullptr;
    return FindDevice(kDeviceHardDisk, static_cast<int32_t>(drive - kFirstHardDisk));
}

// VWIN32 INT 13h on a floppy drive. Register block: EBX 0, EDX 1, ECX 2, EAX 3, EDI 4, ESI 5, flags 6.
void FloppyInt13(uint8_t* regs)
{
    uint32_t eax = Get32(regs, 3);
    uint32_t ecx = Get32(regs, 2);
    uint32_t edx = Get32(regs, 1);
    uint32_t drive = edx & 0xFF;
    const DeviceEntry* pEntry = drive < 2 ? FindDevice(kDeviceFloppy, static_cast<int32_t>(drive)) : nullptr;
    Chs chs;
    bool ok = pEntry != nullptr && FloppyChs(*pEntry, chs);
    uint32_t ah = (eax >> 8) & 0xFF;
    if (ok && ah == 0x08) {
        PackDriveParameters(chs, 2, ecx, edx);
        Put32(regs, 2, ecx);
        Put32(regs, 1, edx);
        // Clears AH and AL, AH 0 being the BIOS status for success.
        Put32(regs, 3, eax & 0xFFFF0000u);
    } else if (ok && ah == 0x02) {
        uint32_t count = eax & 0xFF;
        // Undoes the packing of PackDriveParameters: ECX 0x4F12 is cylinder 79, sector 18.
        uint32_t cylinder = ((ecx >> 8) & 0xFF) | ((ecx & 0xC0) << 2);
        uint32_t sector = ecx & 0x3F;
        uint32_t head = (edx >> 8) & 0xFF;
        uint8_t* pOut = Resolve(Get32(regs, 0), static_cast<size_t>(count) * kBiosSector);
        // BIOS sectors are numbered from 1, cylinders and heads from 0. Only the starting position
        // is held to the geometry; the end of the range is checked against the device's size in
        // ReadBiosSectors.
        ok = count != 0 && sector != 0 && sector <= chs.sectorsPerTrack && head < chs.heads &&
             cylinder < chs.cylinders && pOut != nullptr;
        if (ok) {
            // On an 80/2/18 floppy, cylinder 79, head 1, sector 18 gives (79 * 2 + 1) * 18 + 17 =
            // 2879, the last of 2880 sectors.
            uint64_t lba = (static_cast<uint64_t>(cylinder) * chs.heads + head) * chs.sectorsPerTrack + sector - 1;
            // One listed sector anywhere in the range fails the whole request before any byte is
            // read.
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = GetState().switches.badFloppySectors.count(lba + i) == 0;
            ok = ok && ReadBiosSectors(*pEntry, lba, count, pOut);
        }
        if (ok)
            Put32(regs, 3, (eax & 0xFFFF0000u) | count);
    } else {
        ok = false;
    }
    uint32_t flags = Get32(regs, 6) & ~kCarryFlag;
    if (!ok) {
        flags |= kCarryFlag;
        Put32(regs, 3, (eax & 0xFFFF00FFu) | 0x0400);   // AH 04h: sector not found
    }
    Put32(regs, 6, flags);
}

// Quarnel INT 13h on a hard disk. Register block: interrupt 0, EAX 1, EBX 2, ECX 3, EDX 4, reserved 5 and 6,
// flags 7, buffer address 8, buffer size 9.
void DiskInt13(uint8_t* regs, bool withBuffer)
{
    Win9xSwitches& sw = GetState().switches;
    uint32_t eax = Get32(regs, 1);
    uint32_t edx = Get32(regs, 4);
    const DeviceEntry* pEntry = BiosDisk(edx & 0xFF);
    uint32_t ah = (eax >> 8) & 0xFF;
    bool ok = pEntry != nullptr;
    if (ok && !withBuffer && ah == 0x08 && Get32(regs, 0) == 0x13) {
        // With this switch on, the registers are still filled in and only the carry flag and AH
        // report a failure.
        ok = !sw.carryDriveParameters;
        uint32_t ecx = 0;
        PackDriveParameters(DiskChs(*pEntry), HardDiskCount(), ecx, edx);
        Put32(regs, 3, ecx);
        Put32(regs, 4, edx);
        Put32(regs, 1, eax & 0xFFFF0000u);
    } else if (ok && !withBuffer && ah == 0x41 && Get32(regs, 0) == 0x13) {
        // The driver's callers put the check word in as the answer is to come back (0xAA55); the BIOS's own order
        // (0x55AA) is taken as well.
        uint32_t word = Get32(regs, 2) & 0xFFFF;
        ok = !sw.noExtensions && (word == 0xAA55 || word == 0x55AA);
        if (ok) {
            // Only BX is replaced; the upper half of EBX stays as the caller sent it.
            Put32(regs, 2, (Get32(regs, 2) & 0xFFFF0000u) | 0xAA55);
            Put32(regs, 3, 0x0001);                          // extended disk access
            Put32(regs, 1, (eax & 0xFFFF00FFu) | 0x2100);     // version 2.1
        }
    } else if (ok && withBuffer && ah == 0x48) {
        uint32_t size = Get32(regs, 9);
        // A larger buffer is accepted, but just the first 26 bytes have to resolve and are
        // written.
        uint8_t* pParams = size >= kExtendedParametersBytes ? Resolve(Get32(regs, 8), kExtendedParametersBytes)
                                                            : nullptr;
        ok = pParams != nullptr;
        // The switch counts down: set to 2, it fails the next two otherwise valid requests and
        // lets the third through.
        if (ok && sw.failExtendedParameters > 0) {
            --sw.failExtendedParameters;
            ok = false;
        }
        if (ok) {
            Chs chs = DiskChs(*pEntry);
            uint64_t total = sw.overrideExtendedTotal ? sw.extendedTotal : DiskSectors(*pEntry);
            uint16_t flags = sw.removableDisk ? 0x0004 : 0x0000;
            uint16_t blockSize = kExtendedParametersBytes;
            uint16_t bytesPerSector = kBiosSector;
            // The fields are copied to fixed byte offsets, so the layout depends on neither struct
            // padding nor the buffer's alignment: size 0, flags 2, cylinders 4, heads 8, sectors
            // per track 12, total sectors 16, bytes per sector 24.
            std::memcpy(pParams, &blockSize, 2);
            std::memcpy(pParams + 2, &flags, 2);
            std::memcpy(pParams + 4, &chs.cylinders, 4);
            std::memcpy(pParams + 8, &chs.heads, 4);
            std::memcpy(pParams + 12, &chs.sectorsPerTrack, 4);
            std::memcpy(pParams + 16, &total, 8);
            std::memcpy(pParams + 24, &bytesPerSector, 2);
        }
    } else {
        ok = false;
    }
    uint32_t flags = Get32(regs, 7) & ~kCarryFlag;
    if (!ok) {
        flags |= kCarryFlag;
        // EAX is read again rather than taken from the local copy, since a branch above may
        // already have changed it.
        Put32(regs, 1, (Get32(regs, 1) & 0xFFFF00FFu) | 0x0100);   // AH 01h: bad command
    }
    Put32(regs, 7, flags);
}

// Request words: magic 0, drive 1, first sector 2, count 3, and in the 20-byte form the sector's
// high half 4. In pOut, words 2 and 3 are input as well, the buffer's size and address; words 0
// and 1 receive the outcome. A failed read still returns true, so callers must look at those
// words.
bool DiskRead(const uint8_t* pIn, uint32_t inSize, uint8_t* pOut)
{
    Win9xCounters& counters = GetState().counters;
    uint64_t first = Get32(pIn, 2);
    if (inSize >= 20)
        first |= static_cast<uint64_t>(Get32(pIn, 4)) << 32;
    uint32_t count = Get32(pIn, 3);
    // Recorded before any check, so the counters show refused requests too.
    counters.lastReadSector = first;
    counters.lastReadCount = count;
    const DeviceEntry* pEntry = BiosDisk(Get32(pIn, 1));
    uint64_t bytes = static_cast<uint64_t>(count) * kBiosSector;
    // The stated size must equal count * 512 exactly; a larger buffer is refused as well.
    uint8_t* pBuffer = bytes == Get32(pOut, 2) ? Resolve(Get32(pOut, 3), static_cast<size_t>(bytes)) : nullptr;
    bool ok = Get32(pIn, 0) == kReadRequestMagic && pEntry != nullptr && pBuffer != nullptr &&
              ReadBiosSectors(*pEntry, first, count, pBuffer);
    Put32(pOut, 0, ok ? 0 : 1);
    Put32(pOut, 1, ok ? 0 : 0x04);
    return true;
}

// Block layout: drive number at byte 0, vendor at 3 (8 bytes), product at 11 (16 bytes), status at
// 70. A device that cannot be opened is reported through the status, while false comes only from
// the failIdentify switch.
bool DiskIdentify(uint8_t* pBlock)
{
    const Win9xSwitches& sw = GetState().switches;
    if (sw.failIdentify)
        return false;
    const DeviceEntry* pEntry = BiosDisk(pBlock[0]);
    uint32_t status = sw.identifyStatus;
    RawDevice device;
    // A status set by the switch is kept; otherwise a missing or unopenable disk becomes 1.
    if (pEntry == nullptr || device.Open(*pEntry) != 0)
        status = status != 0 ? status : 1;
    // Blanks both names first, so shorter ones end up padded with spaces and, on failure, no old
    // bytes remain. No terminating zero is written.
    std::memset(pBlock + 3, ' ', 24);
    if (status == 0) {
        const DeviceFacts& facts = device.Facts();
        std::memcpy(pBlock + 3, facts.vendor.data(), std::min<size_t>(facts.vendor.size(), 8));
        std::memcpy(pBlock + 11, facts.product.data(), std::min<size_t>(facts.product.size(), 16));
    }
    std::memcpy(pBlock + 70, &status, 4);
    return true;
}

}  // namespace

// Only the two driver paths can be opened, compared without regard to ASCII case. Each successful
// open gets its own handle and is counted until CloseVxdHandle.
VxdHandle CreateVxdFile(const std::string& path, uint32_t access, uint32_t share, uint32_t disposition,
                        uint32_t flags)
{
    (void)access;
    (void)share;
    (void)disposition;
    (void)flags;
    State& state = GetState();
    DeviceKind kind;
    if (strcasecmp(path.c_str(), kVwin32Path) == 0) {
        if (state.switches.failVwin32)
            return kInvalidVxdHandle;
        kind = DeviceKind::Vwin32;
        ++state.counters.vwin32Handles;
    } else if (strcasecmp(path.c_str(), kQuarnelPath) == 0) {
        if (state.switches.failDriverLoad)
            return kInvalidVxdHandle;
        kind = DeviceKind::Quarnel;
        ++state.counters.driverLoads;
        ++state.counters.driverHandles;
    } else {
        return kInvalidVxdHandle;
    }
    VxdHandle handle = state.nextHandle++;
    state.handles[handle] = kind;
    return handle;
}

// False for an unknown or already closed handle, and the counters then stay as they are.
bool CloseVxdHandle(VxdHandle handle)
{
    State& state = GetState();
    auto it = state.handles.find(handle);
    if (it == state.handles.end())
        return false;
    if (it->second == DeviceKind::Quarnel)
        --state.counters.driverHandles;
    else
        --state.counters.vwin32Handles;
    state.handles.erase(it);
    return true;
}

bool VxdIoControl(VxdHandle handle, uint32_t code, void* pIn, uint32_t inSize, void* pOut, uint32_t outSize,
                  uint32_t& returned)
{
    // Set first, so that each failing path reports 0 bytes.
    returned = 0;
    State& state = GetState();
    auto it = state.handles.find(handle);
    if (it == state.handles.end() || state.switches.failRequests || pIn == nullptr || pOut == nullptr)
        return false;
    auto* in = static_cast<uint8_t*>(pIn);
    auto* out = static_cast<uint8_t*>(pOut);
    if (it->second == DeviceKind::Vwin32) {
        // The register block is 7 words of 4 bytes, hence 28; the Quarnel block below has 10,
        // hence 40.
        if (code != kVwin32DiocInt13 || inSize < 28 || outSize < 28)
            return false;
        // The handler edits the output copy, leaving the input intact unless both are one block;
        // memmove allows that overlap.
        std::memmove(out, in, 28);
        FloppyInt13(out);
        returned = 28;
        return true;
    }
    switch (code) {
    case kQuarnelReadSectors:
        // Unlike the other requests, the input is not copied over the output here, because the
        // output block already carries the buffer's size and address.
        if ((inSize != 16 && inSize != 20) || outSize < 16 || !DiskRead(in, inSize, out))
            return false;
        returned = 16;
        return true;
    case kQuarnelInt13:
    case kQuarnelInt13Buffer:
        if (inSize < 40 || outSize < 40)
            return false;
        std::memmove(out, in, 40);
        DiskInt13(out, code == kQuarnelInt13Buffer);
        returned = 40;
        return true;
    case kQuarnelIdentify:
        if (inSize < kIdentifyBytes || outSize < kIdentifyBytes)
            return false;
        std::memmove(out, in, kIdentifyBytes);
        if (!DiskIdentify(out))
            return false;
        returned = kIdentifyBytes;
        return true;
    default:
        return false;
    }
}

LinearBuffer::LinearBuffer(void* pBuffer, size_t nBytes)
{
    State& state = GetState();
    // With no buffer registered, no address is in use, so numbering starts over and the address
    // space is not used up by a long run.
    if (state.regions.empty())
        state.nextAddress = kFirstLinearAddress;
    // One free page between buffers, so that a range running past one never lands in the next.
    uint64_t span = (static_cast<uint64_t>(nBytes) + 2 * kPage - 1) / kPage * kPage;
    if (pBuffer == nullptr || nBytes == 0 || span > UINT32_MAX - state.nextAddress)
        return;
    m_u32Address = state.nextAddress;
    state.regions[m_u32Address] = {static_cast<uint8_t*>(pBuffer), nBytes};
    state.nextAddress = static_cast<uint32_t>(state.nextAddress + span);
}

LinearBuffer::~LinearBuffer()
{
    // After this the address no longer resolves, so requests that still carry it fail instead of
    // touching the old memory.
    if (m_u32Address != 0)
        GetState().regions.erase(m_u32Address);
}

// A reference to the live switches: a change takes effect from the next request on.
Win9xSwitches& GetWin9xSwitches()
{
    return GetState().switches;
}

const Win9xCounters& GetWin9xCounters()
{
    return GetState().counters;
}

void ResetWin9xSwitches()
{
    State& state = GetState();
    state.switches = Win9xSwitches{};
    // The open-handle counts survive the reset, because handles still open will lower them when
    // closed; starting from 0 would take them below zero.
    uint32_t driverHandles = state.counters.driverHandles;
    uint32_t vwin32Handles = state.counters.vwin32Handles;
    state.counters = Win9xCounters{};
    state.counters.driverHandles = driverHandles;
    state.counters.vwin32Handles = vwin32Handles;
}

}  // namespace plat
