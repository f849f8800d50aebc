// The signature-scan reader (kind 4): during a scan pass it hands every buffer to every selected file type of the
// plug-ins, turns each hit into a file node under a folder of its type, sizes the hits whose end the type could
// not tell, and keeps the pass's result as one candidate (shown as "RAW").
//
// Node table: node 0 the root (named after the volume), node 1 "Lost Files", node 2 + i the folder of type i (id:
// the type's id), then one node per hit, named "Recovered_<ext>_file(<n>).<ext>" (n counts the type's hits of the
// pass from 1), with id 16,777,216 + its place in the table, the type's id as parent, the hit's size and, in the
// first-sector field, the hit's first sector.
//
// Sizes: every hit is cut at the volume's end, so that a recovered file never carries sectors that follow the
// volume; a hit beyond the volume's end is dropped. A hit of size 0 (its type cannot tell where the file ends) is
// sized when the pass ends: up to the first hit of the pass that starts after it on the disk, raised to its type's
// minimum and lowered to its maximum; with no hit after it, up to the volume's end, lowered to its maximum. When
// the type gives no limits (QueryInfo not 0) it keeps size 0 and stays out of the tree.
//
// Text inside other files: a hit of a type that finds text (QueryInfo id 1) that lies wholly inside a file that a
// type of another kind reported with its size is text that file holds (the padding of an MP3 file, a stream of a
// PDF file) and is left out, counted nowhere. Only a file whose end its type confirmed (QueryInfo id 2) and that
// ends inside the volume counts: a size cut at a maximum or guessed must not hide other files. A hit of a type that
// finds any text (plain text) at the sector where a hit of another type begins, whose end that type confirmed, is
// that file, told once by the more specific type, and is left out too (where the other type only guessed the end,
// the plain text's own end stays at hand). Since a type may report a file only where it ends, a text hit is held
// until the pass has read 64 MiB past its end (or ends) and only then becomes a node, or is left out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/base/kspanunion.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/kfilesystembase.h"
#include "kernel/fs/raw/krawfilearray.h"
#include "kernel/fs/raw/krawscanmgr.h"

class KRawFileSystem : public KFileSystemBase {
public:
    // Ids of the hit nodes start here.
    static constexpr uint32_t kFirstFileId = 16777216;
    // The string-table id of the result's label, "files found via Deep Scan".
    static constexpr uint32_t kIdsDeepScanLabel = 2103;
    // Names are formed in buffers of this many bytes, the terminating zero included.
    static constexpr size_t kNameBufferSize = 260;

    KRawFileSystem();
    ~KRawFileSystem() override;
    KRawFileSystem(const KRawFileSystem&) = delete;
    KRawFileSystem& operator=(const KRawFileSystem&) = delete;

    // The saved state: u32 sector size, the 165-byte result, u32 scan done, u32 bytes per sector, the node table.
    // Load starts from the reset state (the volume detached) and stops at the first field that is not there in
    // full; 1 when the whole state was read, else 0 (with what was read kept).
    uint32_t Load(IStorageManager* pStorage) override;
    uint32_t Save(IStorageManager* pStorage) override;

    // 16 without a volume (nothing else happens); 1 when a folder node cannot be made; else 0.
    uint32_t Begin_ScanFS() override;
    // 17 without a volume or a usable sector size, or for a buffer that is not one; else 0.
    uint32_t ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                    uint32_t u32SectorCount) override;
    uint32_t End_ScanFS() override;
    bool GetFsInfoCount(uint32_t* pCount) override;
    // The pass itself filled the node table: nothing to do.
    uint32_t LoadFileSystem(int32_t) override { return 0; }
    uint32_t BuildFileTree(KNodeTree* pTree) override;
    // 87 without a volume, for a record that is not a raw node, or for one that starts beyond the volume's end;
    // the volume's code when its geometry cannot be read; a record that runs past the volume's end is saved up to
    // it. Otherwise as KRawSupport::SaveRawFile.
    uint32_t SaveFile(const tagFileNode* pRecord, const std::string& strPath) override;
    // The same bounds; null when the record cannot be streamed.
    IOutStream* OpenStream(const tagFileNode* pRecord) override;

    KRawFileNode& GetNodeTable() { return m_Nodes; }
    // The root's name comes from the volume list's entry of the volume's index (SetVolumeEntryLookup).

    // "Recovered_<ext>_file(<number>).<ext>", and the folder name "<name>(<count>)", both within kNameBufferSize.
    static std::string HitName(const std::string& strExtension, uint32_t u32Number);
    static std::string FolderName(const std::string& strName, uint32_t u32Count);

protected:
    // The pass's one result, once the pass has ended.
    bool FsInfoAt(size_t index, tagFsInfo& out) const override;

private:
    // One registered type as the pass sees it, taken from the registry at Begin_ScanFS (the registry changes only
    // between passes).
    struct TypeSlot {
        IRawFileType* pType = nullptr;   // null when its record could not be read
        bool bSelected = false;
        uint32_t u32Id = 0;
        std::string strName;
        std::string strExtension;        // safe as part of a file name
        uint32_t u32Hits = 0;            // the running hit number of the pass
        tagRawFileNode* pFolder = nullptr;
        bool bText = false;              // the type finds text
        bool bAnyText = false;           // the type finds any run of text
    };
    // A hit of one buffer, with the type that reported it.
    struct BufferHit {
        size_t typeIndex;
        tagRawFileHit hit;
        bool bEndConfirmed = false;   // the type confirmed the hit's end
    };
    // A file reported with its size by a type that does not find text.
    struct SizedFile {
        uint64_t u64FirstSector;
        uint64_t u64Size;
    };
    struct Pending {
        tagRawFileNode* pNode;
        uint32_t u32Type;
    };

    void Reset();
    bool CreateRootNodes();
    std::string RootName() const;
    void AddHit(size_t typeIndex, const tagRawFileHit& hit, tagScanCounters* pCounters);
    // Keeps the sized files of this buffer's hits, and forgets those that end too far before the buffer to hold
    // a text hit still to come. False when they cannot be kept (nothing is then left out).
    bool KeepSizedFiles(uint64_t u64BufferFirst);
    // The type's answer to QueryInfo id 2 for its nCount hits of the buffer, into m_HitEnds (preset to 0: not
    // confirmed); false when no room for it can be had.
    bool ReadHitEnds(IRawFileType* pType, int32_t nCount);
    // The hit ends inside the volume: it was not cut at the volume's end.
    bool InsideVolume(const tagRawFileHit& hit) const;
    // A held text hit that is no file of its own: inside a sized file, or plain text where another type's file
    // begins.
    bool HeldTextIsNoFile(const BufferHit& h) const;
    // The hit lies wholly inside one of the sized files kept.
    bool InsideSizedFile(const tagRawFileHit& hit) const;
    // The held text hits whose end lies far enough before the sector (all of them at UINT64_MAX) become nodes,
    // or are left out when they lie inside a sized file.
    void ReleaseHeldText(uint64_t u64Sector, tagScanCounters* pCounters);
    void SizePendingFiles(uint64_t u64TotalSectors);
    // The raw record cut at the volume's end, into out. 87 without a volume, for a record that is not raw or one
    // that starts beyond the volume's end; the volume's code when its geometry cannot be read.
    uint32_t BoundToVolume(const tagFileNode* pRecord, tagRawFileNode& out);

    tagFsInfo m_Result;
    uint32_t m_u32ScanDone = 0;
    KRawFileNode m_Nodes;
    uint32_t m_u32VolumeBytesPerSector = 0;
    KRawScanMgr m_Registry;
    std::vector<Pending> m_Pending;
    std::vector<TypeSlot> m_Types;
    KRawFileArray m_Hits;
    std::vector<BufferHit> m_BufferHits;
    std::vector<uint8_t> m_HitEnds;     // the answer to QueryInfo id 2 for one type's hits of a buffer
    std::vector<SizedFile> m_SizedFiles;
    uint64_t m_u64LastSizedPrune = 0;   // the buffer at which the sized files were last looked over
    uint64_t m_u64NextSizedPrune = 0;   // and the one from which on they are looked over again
    std::deque<BufferHit> m_HeldText;   // in the order the types reported them
    // The bytes the sized files cover: a text hit outside them lies in none of the files, which is known without
    // looking at each.
    KSpanUnion m_SizedSpans;
    // Where the hits of this pass whose ends were confirmed begin, but those of plain text, as far back as a held
    // text hit may reach.
    std::set<uint64_t> m_RecentStarts;
};
