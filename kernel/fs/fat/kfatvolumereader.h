// The volume-reading core of the FAT12, FAT16 and FAT32 reader: the boot sector, the FAT, directory entries and
// the node table they fill, the listing of a volume's own file system from its boot sector (live and deleted
// entries alike), and the streams and saving of its files.
//
// Every sector number it keeps is a sector of the attached volume. A boot sector whose own sector size is a
// multiple of the volume's (a 4096-byte-sector file system in an image read by 512-byte sectors) has its fields
// scaled to volume sectors when it is parsed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/base/volumeinfo.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/kfilesystembase.h"

class KBitmap;

class KFatVolumeReader : public KFileSystemBase {
public:
    // Long-name entries kept for one short entry, and the UTF-16 units each holds.
    static constexpr uint32_t kLfnSlots = 20;
    static constexpr uint32_t kLfnUnits = 13;
    // The bytes of the decoded-name buffer that a saved state holds.
    static constexpr uint32_t kSavedNameBytes = 520;
    // A directory is read for at most this many clusters, or for as many as 65,536 entries need when that is more.
    static constexpr uint32_t kMinDirClusters = 1000;

    // Links the node table into the tree; 87 for a null tree, else the tree builder's result.
    uint32_t BuildFileTree(KNodeTree* pTree) override;
    // Copies a file's data into a new file at the path with its modification time: 87 without a volume, 1627 when
    // the record has no data this reader can stream, else the common copy's result (80 when the file exists).
    uint32_t SaveFile(const tagFileNode* pRecord, const std::string& strPath) override;
    // A stream over a file's clusters: its FAT chain, or, once the chain ends early (a deleted file's free
    // entries), the clusters that follow its last one, up to the data area's end (the stream then ends short).
    // Null for folders, compressed or encrypted attributes, a size of 0, records without size or attributes, a
    // first cluster outside the volume's clusters, and without a volume or a listing.
    IOutStream* OpenStream(const tagFileNode* pRecord) override;

    // Forgets the file-system fields, the FAT and the long-name state.
    void ResetBootInfo();

    // The fields of the volume's own boot sector (bytes of sector 0, at least 512). m_u32FsCode must hold the file
    // system's code. 0, or 87 for a code that is not FAT, no sectors per cluster, no total sectors, or a boot
    // sector whose sector size cannot be expressed in the volume's sectors.
    uint32_t ParseBootSector(const uint8_t* pSector);
    // Cluster numbers from 2 up to below this value are valid: as many as a FAT of this many bytes has entries
    // (FAT12 at most 4095, FAT16 65535, FAT32 below the first mark), and no more than the clusters between the data
    // start and the last sector. Needs the file-system code, sectors per cluster, data start and last sector.
    uint32_t ClusterLimitOf(uint64_t u64FatBytes) const;
    // Loads the first FAT copy that lies inside the volume, can be read and passes IsValidFat and CheckFatChains,
    // else the second; nothing when neither does.
    void ReadFat();
    bool IsValidFat() const;
    // False for a cross-linked, looping or nearly volume-long chain.
    bool CheckFatChains() const;
    // The FAT entry of cluster c; 0 outside the cluster limit or the loaded FAT. FAT32 entries keep their top bits.
    // Inline: the FAT checks and the listing ask for every cluster's entry several times.
    uint32_t GetFatEntry(uint32_t c) const
    {
        if (c >= m_u32ClusterLimit)
            return 0;
        const uint8_t* fat = m_Fat.data();
        const uint64_t size = m_Fat.size();
        switch (m_u32FsCode) {
        case kFsFat12: {
            const uint64_t at = uint64_t{c} * 3 / 2;
            if (size < 2 || at > size - 2)
                return 0;
            const uint32_t v = fat[at] | (uint32_t{fat[at + 1]} << 8);
            return (c & 1) != 0 ? v >> 4 : v & 0xFFFu;
        }
        case kFsFat16: {
            const uint64_t at = uint64_t{c} * 2;
            return size >= 2 && at <= size - 2 ? fat[at] | (uint32_t{fat[at + 1]} << 8) : 0;
        }
        case kFsFat32: {
            const uint64_t at = uint64_t{c} * 4;
            return size >= 4 && at <= size - 4 ? fat[at] | (uint32_t{fat[at + 1]} << 8) |
                                                     (uint32_t{fat[at + 2]} << 16) | (uint32_t{fat[at + 3]} << 24)
                                               : 0;
        }
        default:
            return 0;
        }
    }
    // The cluster after c in its chain, or 0 at the chain's end (below 2, not below the cluster limit, or an end
    // or bad-cluster mark).
    uint32_t NextCluster(uint32_t c) const;
    // Clusters whose entry is neither free nor marked bad.
    uint32_t CountUsedClusters() const;
    // The volume sector where cluster c (2 or more) starts.
    uint64_t ClusterToSector(uint32_t c) const
    {
        return m_s64DataStart + static_cast<uint64_t>(c - 2) * m_u32SectorsPerCluster;
    }

    // The checks of one 32-byte directory entry against the file system being read.
    bool IsValidDirEntry(const uint8_t* pEntry) const;
    // The same against the cluster limit given (0 tests the cluster against the volume's sectors): the full scan
    // tests entries before it knows a file system. The file size is not tested: DecodeEntry cuts it.
    bool IsValidDirEntryFor(const uint8_t* pEntry, uint32_t u32ClusterLimit) const;
    static bool IsValidShortName(const uint8_t* pName);
    // False for an empty name, one holding ? * | \ / : " < >, and "." and "..".
    static bool IsValidLongName(std::string_view name);
    // The short name of an entry as UTF-8 (code page 437 bytes): base, "." and extension without blanks, "_" for a
    // deleted entry's first byte, the letters of the base and of the extension in lower case as byte 12 asks.
    static std::string DecodeShortName(const uint8_t* pEntry);
    // The same written at pOut (room for kMaxShortNameBytes); its length.
    static constexpr size_t kMaxShortNameBytes = 12 * 3;
    static size_t DecodeShortNameTo(const uint8_t* pEntry, char* pOut);

    // Decodes one entry of a directory being listed, with the long-name state carried from the entries before it.
    // A file size beyond the data area is cut to the data area's size.
    // pAdded receives the node made for it, or null. False when a node cannot be allocated.
    bool DecodeEntry(const uint8_t* pEntry, uint32_t u32ParentId, tagFatFileNode*& pAdded);
    // Node 0, the root, named from the volume (fromVolume) or by the FAT type and size of u64Sectors sectors;
    // node 1, "Lost Files". False when either cannot be added.
    bool CreateRootNodes(bool bFromVolume, uint64_t u64Sectors);

    // The volume list's entry of the volume gives the file-system code and the label (SetVolumeEntryLookup); a
    // volume that has no entry there is taken by its boot sector's type text.

    // Read access for the harness and the tests.
    KFatFileNode& GetNodeTable() { return m_NodeTable; }
    uint32_t GetFsCode() const { return m_u32FsCode; }
    uint32_t GetSectorsPerCluster() const { return m_u32SectorsPerCluster; }
    uint32_t GetFatSectors() const { return m_u32FatSectors; }
    uint64_t GetFirstFatSector() const { return m_s64FirstFatSector; }
    uint64_t GetSecondFatSector() const { return m_s64SecondFatSector; }
    uint64_t GetRootDirSector() const { return m_s64RootDirSector; }
    uint32_t GetRootDirSectors() const { return m_u32RootDirSectors; }
    uint64_t GetDataStart() const { return m_s64DataStart; }
    uint64_t GetLastSector() const { return m_s64LastSector; }
    uint32_t GetClusterLimit() const { return m_u32ClusterLimit; }
    // The FAT copy the last listing loaded: 0 none (also after Load), 1 the first, 2 the second.
    uint32_t GetFatCopyInUse() const { return m_u32FatCopy; }
    const std::vector<uint8_t>& GetFat() const { return m_Fat; }

protected:
    // Takes the bytes per sector and total sectors from the volume's geometry (both 0 without a volume or when the
    // geometry fails).
    void OnVolumeAttached() override;
    // Detaches the volume and forgets the parameters, the node table and the file-system fields.
    void ResetReader();

    struct DirItem {
        bool bDeleted;
        uint32_t u32ParentId;
        uint64_t u64Sector;
        uint32_t u32SectorCount;
    };

    // The volume's own file system from its boot sector (LoadFileSystem(-1)).
    uint32_t LoadVolumeFileSystem();
    // The directory tree from the root, level by level, after the FAT is loaded.
    uint32_t ListVolume();
    // Reads FAT copy (sectors from u64First) into m_Fat and checks it; false, with m_Fat empty, when it fails.
    bool LoadFatCopy(uint64_t u64First);
    // Lists one directory item; queues the folders it holds into next. False when a node cannot be allocated.
    bool ListDirItem(const DirItem& item, bool bRoot, std::vector<uint8_t>& buffer, KBitmap& visited,
                     std::vector<DirItem>& next, uint64_t& u64Progress);
    uint32_t MaxDirClusters() const;
    // Calls visit(c, entry) for every cluster c from 2 below the cluster limit, with the entry GetFatEntry(c) gives,
    // the FAT type decided once for the whole walk.
    template <class Visit>
    void ForEachFatEntry(Visit visit) const;
    // The tests of IsValidFat on the entries of clusters 0 and 1 (the media byte). u32RangeEnd receives the end
    // of the values from the cluster limit on that no entry may hold (0 for a code that is not FAT: no test).
    bool FatStartIsValid(uint32_t& u32RangeEnd) const;
    // IsValidFat's test of the entry e of cluster c.
    bool IsSoundEntry(uint32_t c, uint32_t e, uint32_t u32RangeEnd) const
    {
        return !((e >= m_u32ClusterLimit && e < u32RangeEnd) || e == 1 || e == c);
    }
    // CheckFatChains, calling extra(c, entry) for every entry in its pass over the table.
    template <class Extra>
    bool CheckFatChainsWith(Extra extra) const;
    // The bad-cluster mark of the FAT type.
    uint32_t BadClusterMark() const;
    // The long name collected for the next short entry, as UTF-8 at pOut (room for kMaxNodeNameLength bytes); its
    // length.
    size_t DecodeLongNameTo(char* pOut) const;
    // The file time of a DOS date and time (0 when they are no time); the last few are kept, as the entries of a
    // folder mostly share their stamps.
    uint64_t StampOf(uint16_t u16Date, uint16_t u16Time);
    // The bytes from the data start to the last sector: the most a file can hold. All ones before a file system
    // is read.
    uint64_t DataAreaBytes() const;
    // The root cluster of a FAT32 volume, 0 when the root directory lies outside the clusters.
    uint32_t RootCluster() const;

    KFatFileNode m_NodeTable;
    uint32_t m_u32SectorsPerCluster = 0;
    uint32_t m_u32FatSectors = 0;
    uint64_t m_s64FirstFatSector = 0;
    uint64_t m_s64SecondFatSector = 0;
    uint64_t m_s64RootDirSector = 0;
    uint32_t m_u32RootDirSectors = 0;
    uint64_t m_s64DataStart = 0;
    uint64_t m_s64LastSector = 0;
    uint32_t m_u32ClusterLimit = 0;
    uint32_t m_u32FsCode = 0xFFFFFFFFu;
    std::vector<uint8_t> m_Fat;
    uint8_t m_u8LastLfnFirstByte = 0;
    char16_t m_LfnParts[kLfnSlots][kLfnUnits] = {};
    uint32_t m_u32LfnCount = 0;
    char m_szName[kMaxNodeNameLength + 1] = {};
    // Bytes of m_szName that may be other than 0 after the name's end.
    uint32_t m_u32NameLength = 0;
    uint64_t m_s64VolumeTotalSector = 0;
    struct StampCache {
        uint64_t u64Key = ~0ULL;   // date << 16 | time; never all ones
        uint64_t u64FileTime = 0;
    };
    static constexpr uint32_t kStampCacheSlots = 4;
    StampCache m_StampCache[kStampCacheSlots];
    uint32_t m_u32StampNext = 0;
    uint32_t m_u32FatCopy = 0;
    // The clusters in use in the FAT copy loaded (CountUsedClusters, counted while it was checked).
    uint32_t m_u32UsedClusters = 0;
};
