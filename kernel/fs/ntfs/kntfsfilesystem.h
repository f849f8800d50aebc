// The NTFS reader: lists a volume's own NTFS (or a candidate of a full scan) from its MFT, live and deleted records
// alike, links the list into a tree, and gets a file's data out: plain, resident, sparse, fragmented, through an
// attribute list, compressed (LZNT1) or encrypted (the raw export layout). It reads through its volume-reading core
// (KNtfsVolume); the full scan is a class of its own (KNtfsScan) over a core of its own.
//
// Everything read from the disk is untrusted: values are used only when they hold the fields read from them, and
// every count is bounded by what the volume can hold.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/fs/kfilesystembase.h"
#include "kernel/base/kbuffer.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/base/lereader.h"
#include "kernel/base/ntfsrecord.h"
#include "kernel/fs/streamvector.h"
#include "kernel/fs/ntfs/kntfsscan.h"
#include "kernel/fs/ntfs/kntfsvolume.h"
#include "kernel/fs/ntfs/tagntfsfilerecord.h"
#include "kernel/fs/ntfs/tagntfsfsinfo.h"

namespace plat {
class OutFile;
}

// One entry of an $ATTRIBUTE_LIST: where one attribute (or one extent of a non-resident one) of a file lies.
struct tagNtfsListEntry {
    uint32_t u32Type = 0;
    uint16_t u16NameLength = 0;   // in UTF-16 units
    uint64_t u64LowestVcn = 0;    // the first cluster of the attribute that this extent holds
    uint32_t u32Record = 0;       // the MFT record that holds it (low 32 bits of the reference)
    uint16_t u16AttributeId = 0;  // its instance number in that record
};

// The unnamed $DATA of a file, gathered from its base record and, through its attribute list, its extension
// records: either a resident value, or runs (in volume sectors) with each extent at its own VCN and zeros where
// no extent maps a cluster.
struct tagNtfsDataStream {
    bool bFound = false;
    bool bResident = false;
    std::vector<uint8_t> Value;       // resident value
    StreamVector Runs;                // non-resident runs
    uint64_t u64DataSize = 0;         // non-resident: the data size of the first extent, cut to its allocated size
    uint16_t u16Flags = 0;            // attribute flags of the first extent (compressed 0x0001, encrypted 0x4000)
    uint16_t u16CompressionUnit = 0;  // compression-unit exponent of the first extent
    uint64_t u64EfsRecord = ~0ULL;    // the record that holds the $EFS attribute, when the list names one
    // The zeros of Runs that stand for clusters no extent maps (a lost or misplaced extent): first sector of
    // the stream and count. A save counts them as unreadable.
    std::vector<std::pair<uint64_t, uint64_t>> Unmapped;

    // The unmapped sectors among the stream's first u64Sectors.
    uint64_t UnmappedSectorsBefore(uint64_t u64Sectors) const;
};

class KNtfsFileSystem : public KFileSystemBase, public KNtfsVolume {
public:
    // An attribute list longer than this is not read (a real one holds an entry per extent and is far shorter).
    static constexpr uint64_t kMaxAttributeListBytes = 1 << 20;
    // The longest $EFS value that an encrypted file's export takes.
    static constexpr uint32_t kMaxEfsValueBytes = 65536 - 66;

    KNtfsFileSystem();
    ~KNtfsFileSystem() override;
    KNtfsFileSystem(const KNtfsFileSystem&) = delete;
    KNtfsFileSystem& operator=(const KNtfsFileSystem&) = delete;

    // Saved state: the geometry, the $MFT's runs, the candidates, then the node table. Load resets the reader
    // first (detaching the volume) and returns the node table's result; values that make no sound geometry are
    // kept but make every later read refuse.
    uint32_t Load(IStorageManager* pStorage) override;
    uint32_t Save(IStorageManager* pStorage) override;

    void OnVolumeAttached() override;
    void SetScanParams(uint32_t a, uint32_t b) override;
    // The full scan: KNtfsScan's Begin, Scan and End over this reader's volume; the candidates it finds are this
    // reader's, and its listing is left as it was.
    uint32_t Begin_ScanFS() override;
    uint32_t ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                    uint32_t u32SectorCount) override;
    uint32_t End_ScanFS() override;
    bool GetFsInfoCount(uint32_t* pCount) override;
    bool FsInfoAt(size_t index, tagFsInfo& out) const override;
    // -1: the volume's own NTFS from its boot sector; else candidate nIndex. 0 (also when cancelled), 8, 87 (no
    // volume, not a usable NTFS, no such candidate) or 1627 (the boot sector cannot be read).
    uint32_t LoadFileSystem(int32_t nIndex) override;
    uint32_t BuildFileTree(KNodeTree* pTree) override;
    // 0; 80 when the target exists (it is left untouched); 87 without a volume; 1627 for a record that is not a
    // file of this reader or whose FILE record cannot be read; 1223 when a plain copy is cancelled; 8 out of
    // memory; else the system's code of the failed step.
    uint32_t SaveFile(const tagFileNode* pRecord, const std::string& strPath) override;
    // A stream over a plain or resident file's data; null without a volume, for folders, and for compressed or
    // encrypted non-resident data.
    IOutStream* OpenStream(const tagFileNode* pRecord) override;

    // Restores every member to its state after construction (the volume detached).
    void Reset();

    // The volume sector of a listed node's FILE record (0 for the root and "Lost Files", all ones when the runs
    // do not reach it).
    uint64_t NodeRecordSector(const tagNtfsFileNode& node) const;
    // A FILE record that CheckFileRecord has accepted (fixups applied), of one record's size, into a node and
    // its name; the sequence number of the chosen name's parent reference goes to pParentSequence when given.
    // False: the record is not listed (no usable $FILE_NAME).
    bool ParseFileRecord(const uint8_t* pRecord, uint32_t u32Record, std::string& strName, tagNtfsFileNode* pNode,
                         uint16_t* pParentSequence = nullptr);
    // Node 0 (the root, named after the volume) and node 1 ("Lost Files").
    bool CreateRootNodes(bool bFromVolume, uint64_t u64Sectors);

    // The gathered unnamed $DATA of a checked base record (0, or 1627 when an extension record is damaged).
    uint32_t GatherData(const uint8_t* pBase, uint32_t u32BaseRecord, tagNtfsDataStream& out);
    // The entries of a record's $ATTRIBUTE_LIST (resident, or read through its runs); false when it has none or
    // it cannot be read.
    bool ReadAttributeList(const uint8_t* pRecord, std::vector<tagNtfsListEntry>& entries);
    bool ReadAttributeList(LeReader attribute, std::vector<tagNtfsListEntry>& entries);

    // The 512-byte header of block index (65,536 bytes of data each) of an encrypted file's import layout, for
    // length bytes of data; returns the bytes stored after it (the length rounded up to 512).
    static uint32_t EncodeEfsBlockHeader(uint8_t* pOut, uint64_t u64Index, uint32_t u32Length);


    KNtfsFileNode& GetNodeTable() { return m_NodeTable; }
    std::vector<tagNtfsFsInfo>& GetCandidates() { return m_NtfsFsInfoArray; }
    KNtfsScan& Scan() { return m_Scan; }

private:
    // The reader works with its core's volume and sector size; the base keeps copies for what it answers itself
    // (GetVolume, GetScanParams), set together with the core's.
    using KNtfsVolume::m_pVolumeIO;
    using KNtfsVolume::m_u32BytesPerSector;

    uint32_t LoadVolumeFileSystem();
    uint32_t LoadCandidateFileSystem(uint32_t u32Index);
    uint32_t ParseBootSector(const uint8_t* pSector);
    // The record loop over the $MFT that the geometry and runs describe: on several threads for a large $MFT,
    // with the records taken in record order all the same.
    void ListRecords();
    // What the record loop gathers besides the nodes.
    struct ListingState;
    // Record r, checked (a base record of a file), into the node table and the parent check (seen: its entry
    // there, as SeenEntry gives it): listed says whether it gave a node (node, its name and its parent reference's
    // sequence number).
    void KeepRecord(ListingState& state, uint32_t u32Seen, uint32_t u32Record, bool bListed,
                    const tagNtfsFileNode& node, std::string_view name, uint16_t u16ParentSequence);
    // The records from first to count, batch by batch, each batch read and parsed on one of threads threads and
    // taken in record order on this one; the reads take turns unless concurrentReads. False, with nothing done,
    // when the batches' memory or every thread cannot be had.
    bool ListRecordsInBatches(ListingState& state, uint32_t u32First, uint32_t u32Count, uint32_t u32Threads,
                              bool bConcurrentReads);
    // One batch of the threaded record loop: its bytes read into bytes (the calling thread's own; the reads
    // taking turns under readMutex unless the plan says they may run at once), its records checked, and those
    // without an attribute list parsed.
    struct BatchPlan;
    struct ListingBatch;
    void ParseBatch(const BatchPlan& plan, ListingBatch& batch, uint32_t u32Batch, uint8_t* pBytes,
                    std::mutex& readMutex);
    // The nodes and names of a batch copied into the places the taking thread made for them in the table.
    // Those whose parent lies before the batch's end get the parent check there, when the plan allows it.
    void FillPlacedNodes(const BatchPlan& plan, ListingBatch& batch);
    // The parent check given up, and its memory given back, when memory runs short.
    static void DropParentCheck(ListingState& state);
    // Threads for the record loop over count records: 1 (the serial loop) for a small $MFT; more when the
    // volume's reads may run at once.
    static uint32_t ListingThreads(uint32_t u32Records, uint32_t u32RecordBytes, bool bConcurrentReads);
    // Records whose parent reference names an earlier use of the parent's record (its sequence number differs)
    // lost their folder: they go to "Lost Files". seen: per record number, 0 when it was not read, else
    // kSeenRecord, kSeenInUse and its sequence number; parents: per node, its parent reference's sequence number.
    void OrphanStaleParents(const std::vector<uint32_t>& seen, const std::vector<uint16_t>& parents);
    // Whether a parent reference (record, sequence number) names an earlier use of a record that seen (count
    // entries) knows.
    static bool ParentIsStale(uint32_t u32Parent, uint16_t u16ParentSequence, const uint32_t* pSeen,
                              size_t seenCount);
    static constexpr uint32_t kSeenRecord = 0x10000;
    static constexpr uint32_t kSeenInUse = 0x20000;
    // A checked record's entry in seen.
    static uint32_t SeenEntry(const uint8_t* pRecord, uint32_t u32Size);
    // Record parsing's steps (the state of one record's parse, the list read once, the name chosen, the size of
    // the unnamed data added).
    struct RecordParse;
    const std::vector<tagNtfsListEntry>& ParsedList(RecordParse& p);
    // ParseFileRecord with the zone's offset (seconds east of UTC) already read and the record's listing
    // attributes already found by its check.
    bool ParseRecord(const uint8_t* pRecord, uint32_t u32Record, const ntfs::ListingAttributes& found,
                     std::string& strName, tagNtfsFileNode* pNode, uint16_t* pParentSequence,
                     int64_t zoneOffsetSeconds);
    LeReader ChooseListedName(RecordParse& p);
    void AddDataSize(RecordParse& p, tagNtfsFileNode* pNode);

    // A record of the file whose base record is given: the base itself, or the checked extension record that
    // names it as its base. Null when it cannot be read or is not that file's.
    const uint8_t* LoadListedRecord(uint32_t u32Record, const uint8_t* pBase, uint32_t u32BaseRecord,
                                    KBuffer& buffer, uint32_t& u32Loaded);
    // The FILE record of a node: by its id through the $MFT's runs when they place it at the node's sector, else
    // the sectors at the node's record sector; checked with its fixups applied. 0, 1627 or a read code.
    uint32_t ReadNodeRecord(const tagNtfsFileNode* pNode, KBuffer& buffer);
    // The bytes of a non-resident attribute's value (at most max bytes); false when they cannot be read.
    bool ReadNonResidentValue(LeReader attribute, uint64_t u64Max, std::vector<uint8_t>& out);

    // Extraction (kntfsextract.cpp).
    // OpenStream, with the gathered data for the caller.
    IOutStream* OpenNodeStream(const tagFileNode* pRecord, tagNtfsDataStream& data);
    // Adds the unmapped sectors of the data's first bytes to the save's unreadable sectors.
    void CountUnmapped(const tagNtfsDataStream& data, uint64_t u64Bytes);
    // A file whose data is compressed or encrypted (or marked so).
    uint32_t SaveSpecialFile(const tagNtfsFileNode* pNode, const std::string& strPath);
    // size bytes of compressed data, unit by unit: a unit's real sectors are gathered across its fragments and
    // decompressed; a unit with no sparse part is stored as it is; every unit gives exactly its size. 0, 1223
    // when cancelled, 8, or the code of a failed write.
    uint32_t CopyCompressed(plat::OutFile& file, const tagNtfsDataStream& data, uint64_t u64Size);
    // The export header and the $EFS value of an encrypted file; the value's length goes to u32EfsLength.
    uint32_t WriteEfsHeader(plat::OutFile& file, const tagNtfsFileNode* pNode, const uint8_t* pBase,
                            const tagNtfsDataStream& data, uint32_t& u32EfsLength);
    // From the export written at the target path, the import layout in a new file beside it ("%s.$EFS", or a
    // numbered name when that one exists). False when it cannot be written.
    bool SaveEncryptedFile(const tagNtfsFileNode* pNode, const std::string& strPath, plat::OutFile& intermediate,
                           uint32_t u32EfsLength);

    KNtfsFileNode m_NodeTable;
    std::vector<tagNtfsFsInfo> m_NtfsFsInfoArray;
    // The full scan, with a geometry of its own for the candidates it reads.
    KNtfsScan m_Scan{m_NtfsFsInfoArray, *this};
};
