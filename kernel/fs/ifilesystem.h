// The reader interface through which the workflow drives the NTFS, FAT and signature-scan readers.
#pragma once

#include <cstdint>
#include <string>

#include "contract/rawcontract.h"
#include "kernel/base/idatastorage.h"
#include "kernel/fs/ioutstream.h"
#include "kernel/fs/krawsupport.h"
#include "kernel/fs/tagfilenode.h"
#include "kernel/fs/tagfsinfo.h"

class KNodeTree;

// Node records are passed as the reader's own record type (a tagNtfsFileNode, tagFatFileNode or tagRawFileNode),
// which starts with a tagFileNode. Progress and cancellation go through the KRawSupport base's IProgress_Server.
class IFileSystem : public IDataStorage, public KRawSupport {
public:
    ~IFileSystem() override = default;

    // Load returns the reader to its reset state (the volume detached), reads its saved state and ends with its
    // node table's stream; Save writes the same. Both return the node table's result (1 or 0).

    // Attaches the volume (not owned).
    virtual void SetVolume(IVolumeIO* pVolume) = 0;
    virtual IVolumeIO* GetVolume() = 0;
    virtual void SetScanParams(uint32_t a, uint32_t b) = 0;
    virtual uint32_t GetScanParams(uint32_t* pB) = 0;
    // A scan pass: Begin, then every buffer of consecutive volume sectors in ascending order, then End.
    virtual uint32_t Begin_ScanFS() = 0;
    virtual uint32_t ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                            uint32_t u32SectorCount) = 0;
    virtual uint32_t End_ScanFS() = 0;
    // Candidates of the pass; false when there is nothing to ask for.
    virtual bool GetFsInfoCount(uint32_t* pCount) = 0;
    virtual bool GetFsInfo(int32_t nIndex, tagFsInfo* pOut) = 0;
    // Fills the node table: -1 from the volume's own boot sector, else from that candidate. 0, 8, 87 or 1627.
    virtual uint32_t LoadFileSystem(int32_t nCandidate) = 0;
    // Links the node table into the tree (KBuildFileTree).
    virtual uint32_t BuildFileTree(KNodeTree* pTree) = 0;
    // Copies a file's data into a new file at the path, never overwriting (80 when it exists).
    virtual uint32_t SaveFile(const tagFileNode* pRecord, const std::string& strPath) = 0;
    // A new stream over a file's data, or null; the caller deletes it.
    virtual IOutStream* OpenStream(const tagFileNode* pRecord) = 0;
};
