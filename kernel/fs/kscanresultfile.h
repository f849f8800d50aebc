// The saved scan result (".rrs"): its head (signature, volume name, save time, module, volume identity, page and
// reader count), written and read field by field, little-endian; the readers' own states follow it, and after them
// a tail that records what the volume held (a digest of its serial number, label and geometry), so that a result is
// resumed on the disk it was taken from and on no other of the same size. Files written before the tail existed
// end with the last reader's state. Reading goes through an input that knows how many bytes of the file remain, so
// that no count read from the file can make anything larger than the file itself.
#pragma once

#include "kernel/base/kstoragemanager.h"
#include "kernel/base/volumeinfo.h"

#include <array>
#include <cstdint>
#include <string>

class IFileSystem;
class KFileSystemMgr;
class KStorageReader;
class KStorageWriter;

// The calendar time as the file holds it: eight u16 (year, month, day of week, day, hour, minute, second,
// milliseconds), local time.
struct tagSystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// The local time now.
tagSystemTime LocalSystemTime();
// The time as 100-ns ticks since 1601 in the same (local) reckoning; 0 for fields that are no date.
uint64_t SystemTimeToFileTime(const tagSystemTime& time);

namespace scanresult {

constexpr std::array<uint8_t, 16> kSignature = {0x15, 0x54, 0x7F, 0x1F, 0x9F, 0xAD, 0x4F, 0xBC,
                                                0xA3, 0xA1, 0xBD, 0x72, 0x2F, 0x41, 0x45, 0x28};
// The recovery pages a saved result shows again.
constexpr uint32_t kCandidatePage = 2;
constexpr uint32_t kFileListPage = 3;
// The tail: the volume's content digest (u64), the tail's version (u32, 1), then this mark.
constexpr std::array<uint8_t, 8> kContentMark = {'V', 'R', 'D', 'C', 'N', 'T', 'N', 'T'};
constexpr uint64_t kContentTailSize = 8 + 4 + kContentMark.size();
// Bytes of one extent in the file.
constexpr uint64_t kExtentSize = 32;
// The fewest bytes of one reader record: its active flag and its kind.
constexpr uint64_t kReaderRecordMin = 8;

// The fields that come before the page: signature, name, save time, module and the volume identity (in `volume`:
// stripe size, file-system code, kind, total sectors and the extents; the rest of it stays as it was).
struct tagHead {
    std::string strVolumeName;
    tagSystemTime saveTime;
    uint32_t u32Module = 0;
    tagVolumeInfo volume;
};

// A saved result opened for reading: every read is counted against the file's size.
class KScanResultInput : public IStorageManager {
public:
    // The file at the path (a regular file, not a link). A content tail is read at once and is not part of what
    // the reads deliver.
    bool Open(const std::string& path);
    // The file ends with a content tail; its digest.
    bool HasContentDigest() const { return m_bHasDigest; }
    uint64_t ContentDigest() const { return m_u64Digest; }
    // Bytes of another source, of the size given (tests).
    void Attach(IStorageManager* source, uint64_t size);
    bool Read(void* pDest, int32_t nLength, uint32_t& u32Done) override;
    bool Write(const void*, int32_t, uint32_t& u32Done) override
    {
        u32Done = 0;
        return false;
    }
    // Bytes of the file not read yet.
    uint64_t Remaining() const { return m_u64Size > m_u64Read ? m_u64Size - m_u64Read : 0; }

private:
    KStorageManager m_File;
    IStorageManager* m_pSource = nullptr;
    uint64_t m_u64Size = 0;
    uint64_t m_u64Read = 0;
    bool m_bHasDigest = false;
    uint64_t m_u64Digest = 0;
};

// Fields 1 to 8: signature, name, save time, module, stripe size, file-system code and kind. False for a wrong
// signature, a name longer than what remains of the file, or a short file.
bool ReadHeadStart(KStorageReader& reader, const KScanResultInput& input, tagHead& head);
// Fields 9 to 11: total sectors and the extents. False when the extents cannot all be in what remains, or for a
// short file.
bool ReadIdentityRest(KStorageReader& reader, const KScanResultInput& input, tagHead& head);
// Fields 12 and 13 and the reader records: the page (2, the candidates, or 3, the found files), the reader count
// (at least 1), then each reader's active flag, kind and state, the reader made by `readers`. False at the first
// thing that is wrong (a page or count that cannot be, a short file, a kind without a reader, a state that cannot
// be read); the readers made so far stay. `active` is the last reader whose flag is set, or null.
bool ReadReaders(KStorageReader& reader, KScanResultInput& input, KFileSystemMgr& readers, uint32_t& page,
                 IFileSystem*& active);
// Fields 1 to 11.
bool WriteHead(KStorageWriter& writer, const tagHead& head);
// The tail, after the last reader's state.
bool WriteContentTail(KStorageWriter& writer, uint64_t contentDigest);

// The saved layout is this volume's: kind, stripe size, total sectors, file-system code and, for every extent in
// order, device type, length, start in the volume and start on the device. Which device the volume lies on (its
// index, which follows the order the disks were attached in), drive letter, label and the extents' column index
// do not count: what a volume holds tells it apart, not where it is attached.
bool SameLayout(const tagVolumeInfo& saved, const tagVolumeInfo& attached);
// A 64-bit digest of the fields SameLayout compares and of the volume's content digest: the same volume has the
// same key wherever it is attached, and two volumes of the same size and place that hold other file systems have
// other keys.
uint64_t IdentityKey(const tagVolumeInfo& volume, uint64_t contentDigest);

}  // namespace scanresult
