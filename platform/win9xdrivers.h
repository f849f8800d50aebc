// The two system devices the Windows 9x device classes talk to, stood in for over the device table: VWIN32, which
// runs BIOS disk calls for floppy drives, and the disk-access driver Quarnel ("\\.\Quarnel.VXD") for hard disks.
// They answer exactly the requests those classes make; anything else fails. Switches let tests inject the
// failures a real BIOS or driver can show.
//
// Buffers reach a driver by 32-bit linear address, as on that platform: a LinearBuffer gives a caller's buffer an
// address for as long as it lives, and the drivers touch nothing outside the buffers so given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace plat {

using VxdHandle = int32_t;
constexpr VxdHandle kInvalidVxdHandle = -1;

// Creation arguments of the device paths.
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kFileFlagDeleteOnClose = 0x04000000;

constexpr const char* kVwin32Path = "\\\\.\\VWIN32";
constexpr const char* kQuarnelPath = "\\\\.\\Quarnel.VXD";

// Requests. VWIN32: 4 runs an INT 13h call on a 28-byte register block {EBX, EDX, ECX, EAX, EDI, ESI, flags}.
// Quarnel: 1 reads sectors (16-byte input {0x40000000, BIOS drive, low 32 bits of the first sector, count}, or 20
// bytes with the high 32 bits after them; 16-byte output {status, status, bytes, buffer address}); 4 runs an
// INT 13h call and 5 one that fills a buffer, both on a 40-byte register block {interrupt, EAX, EBX, ECX, EDX,
// reserved, reserved, flags, buffer address, buffer size}; 6 identifies a disk in a 74-byte block (BIOS drive at
// 0 in; vendor at 3, product at 11, status u32 at 70 out).
constexpr uint32_t kVwin32DiocInt13 = 4;
constexpr uint32_t kQuarnelReadSectors = 1;
constexpr uint32_t kQuarnelInt13 = 4;
constexpr uint32_t kQuarnelInt13Buffer = 5;
constexpr uint32_t kQuarnelIdentify = 6;
constexpr uint32_t kCarryFlag = 1;

// Opens one of the two device paths; an invalid handle for any other path or a switched-off device.
VxdHandle CreateVxdFile(const std::string& path, uint32_t access, uint32_t share, uint32_t disposition,
                        uint32_t flags);
bool CloseVxdHandle(VxdHandle handle);
// False when the request itself fails (unknown handle or request, malformed blocks); a BIOS call that fails
// succeeds as a request and reports the failure in its block (carry flag, status words).
bool VxdIoControl(VxdHandle handle, uint32_t code, void* pIn, uint32_t inSize, void* pOut, uint32_t outSize,
                  uint32_t& returned);

// A caller's buffer seen by the drivers at a 32-bit linear address (0 when no address could be given).
class LinearBuffer {
public:
    LinearBuffer(void* pBuffer, size_t nBytes);
    ~LinearBuffer();
    LinearBuffer(const LinearBuffer&) = delete;
    LinearBuffer& operator=(const LinearBuffer&) = delete;
    uint32_t Address() const { return m_u32Address; }

private:
    uint32_t m_u32Address = 0;
};

// What the stand-ins answer besides the attached devices' contents.
struct Win9xSwitches {
    bool failDriverLoad = false;         // Quarnel cannot be loaded
    bool failVwin32 = false;             // VWIN32 cannot be opened
    bool failRequests = false;           // every request of an open handle fails
    // INT 13h 08h of a hard disk: report this geometry (cylinders as a count) instead of the one from its size.
    bool overrideDiskChs = false;
    uint32_t diskCylinders = 0, diskHeads = 0, diskSectorsPerTrack = 0;
    bool carryDriveParameters = false;   // INT 13h 08h of a hard disk sets the carry flag
    bool noExtensions = false;           // INT 13h 41h says the extensions are missing
    uint32_t failExtendedParameters = 0; // so many INT 13h 48h calls set the carry flag first
    bool overrideExtendedTotal = false;  // INT 13h 48h reports this total
    uint64_t extendedTotal = 0;
    bool removableDisk = false;          // INT 13h 48h sets the removable flag
    bool failIdentify = false;           // request 6 fails
    uint32_t identifyStatus = 0;         // request 6 reports this status
    // INT 13h 08h of a floppy drive: report this geometry instead of the one from the image.
    bool overrideFloppyChs = false;
    uint32_t floppyCylinders = 0, floppyHeads = 0, floppySectorsPerTrack = 0;
    std::set<uint64_t> badFloppySectors; // floppy sectors (LBA) whose INT 13h 02h sets the carry flag
};

struct Win9xCounters {
    uint32_t driverLoads = 0;        // successful opens of Quarnel
    uint32_t driverHandles = 0;      // Quarnel handles open now
    uint32_t vwin32Handles = 0;      // VWIN32 handles open now
    uint64_t lastReadSector = 0;     // first sector of the last Quarnel read request
    uint32_t lastReadCount = 0;
};

Win9xSwitches& GetWin9xSwitches();
const Win9xCounters& GetWin9xCounters();
// Switches back to their defaults and counters to zero (open handles stay counted).
void ResetWin9xSwitches();

}  // namespace plat
