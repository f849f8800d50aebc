#include "platform/rawdevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <system_error>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/win32error.h"

namespace plat {
namespace {

std::string ReadLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Vendor, model, removable flag and bus of a block device, from sysfs.
void ReadSysfsFacts(dev_t rdev, DeviceFacts& facts)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dev = fs::path("/sys/dev/block") / (std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev)));
    fs::path real = fs::canonical(dev, ec);
    if (ec)
        return;
    facts.removable = ReadLine(real / "removable") == "1";
    facts.vendor = ReadLine(real / "device" / "vendor");
    facts.product = ReadLine(real / "device" / "model");
    std::string chain = real.string();
    if (chain.find("/usb") != std::string::npos)
        facts.bus = kBusUsb;
    else if (chain.find("/host") != std::string::npos && chain.find("/target") != std::string::npos)
        facts.bus = kBusScsi;
}

}  // namespace

bool StandardFloppyGeometry(uint64_t byteLength, uint32_t& heads, uint32_t& sectorsPerTrack)
{
    struct Shape {
        uint64_t bytes;
        uint32_t heads;
        uint32_t sectors;
    };
    static const Shape shapes[] = {
        {163840, 1, 8},   {184320, 1, 9},   {327680, 2, 8},   {368640, 2, 9},
        {737280, 2, 9},   {1228800, 2, 15}, {1474560, 2, 18}, {1720320, 2, 21},
        {2949120, 2, 36},
    };
    for (const Shape& s : shapes) {
        if (s.bytes == byteLength) {
            heads = s.heads;
            sectorsPerTrack = s.sectors;
            return true;
        }
    }
    return false;
}

std::string NotADiskReason(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return {};
    const char* kind = S_ISFIFO(st.st_mode)  ? "a FIFO"
                       : S_ISCHR(st.st_mode) ? "a character device"
                       : S_ISDIR(st.st_mode) ? "a folder"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a special file";
    return path + " is " + kind + ", neither a regular file nor a block device";
}

std::string UnreadableReason(const std::string& path)
{
    // Without blocking, as Open: a FIFO named as a disk must not wait here for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return path + " cannot be opened for reading: " + std::error_code(errno, std::generic_category()).message();
}

RawDevice::~RawDevice()
{
    Close();
}

uint32_t RawDevice::Open(const DeviceEntry& entry)
{
    Close();
    m_facts = DeviceFacts{};
    // Read-only, always: the program never writes a sector of a device. Opened without blocking, so that a FIFO
    // or a terminal named as a disk is refused at once instead of waiting for a writer; the handle's own type
    // decides, and blocking reads come back once it is known to be a file or a block device.
    int fd = ::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Win32FromLastErrno();

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        uint32_t code = Win32FromLastErrno();
        ::close(fd);
        return code;
    }
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return win32::kInvalidParameter;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        uint32_t code = Win32FromLastErrno();
        ::close(fd);
        return code;
    }
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        int logical = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
            m_facts.byteLength = bytes;
        if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512)
            m_facts.sectorSize = static_cast<uint32_t>(logical);
        struct hd_geometry geo {};
        if (::ioctl(fd, HDIO_GETGEO, &geo) == 0 && geo.heads != 0 && geo.sectors != 0) {
            m_facts.hasGeometry = true;
            m_facts.heads = geo.heads;
            m_facts.sectorsPerTrack = geo.sectors;
        }
        ReadSysfsFacts(st.st_rdev, m_facts);
    } else {
        m_facts.byteLength = static_cast<uint64_t>(st.st_size);
        m_facts.product = std::filesystem::path(entry.path).filename().string();
    }
    if (entry.sectorSize != 0)
        m_facts.sectorSize = entry.sectorSize;
    if (entry.type == kDeviceFloppy) {
        m_facts.removable = true;
        if (!m_facts.hasGeometry && m_facts.sectorSize == 512 &&
            StandardFloppyGeometry(m_facts.byteLength, m_facts.heads, m_facts.sectorsPerTrack))
            m_facts.hasGeometry = true;
    }
    m_windowStart = 0;
    m_windowed = entry.windowLength != 0;
    if (m_windowed) {
        // A window has no geometry of its own; it ends where the device ends at the latest.
        uint64_t start = std::min(entry.windowStart, m_facts.byteLength);
        m_windowStart = start;
        m_facts.byteLength = std::min(entry.windowLength, m_facts.byteLength - start);
        m_facts.hasGeometry = false;
        m_facts.heads = 0;
        m_facts.sectorsPerTrack = 0;
    }
    m_fd = fd;
    return win32::kSuccess;
}

uint32_t RawDevice::Close()
{
    if (m_fd < 0)
        return win32::kSuccess;
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return Win32FromLastErrno();
    return win32::kSuccess;
}

uint32_t RawDevice::ReadAt(uint64_t offset, void* buffer, size_t len, size_t& done)
{
    done = 0;
    if (m_fd < 0)
        return win32::kInvalidHandle;
    if (offset > static_cast<uint64_t>(LLONG_MAX) || len > static_cast<uint64_t>(LLONG_MAX) - offset)
        return win32::kEndOfMedia;
    if (m_windowed) {
        // Nothing past the end of a window is shown: as at the end of a file, the read comes back short.
        if (offset >= m_facts.byteLength)
            return win32::kSuccess;
        len = std::min<uint64_t>(len, m_facts.byteLength - offset);
        offset += m_windowStart;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < len) {
        ssize_t got = ::pread(m_fd, out + done, len - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Win32FromLastErrno();
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return win32::kSuccess;
}

}  // namespace plat
