// The reader of FAT12, FAT16 and FAT32 volumes: its volume-reading core and its full scan, with the choice of what
// a listing reads and the state it keeps in saved scan results.
#pragma once

#include <cstdint>

#include "kernel/fs/fat/kfatfullscan.h"

class KFatFileSystem : public KFatFullScan {
public:
    KFatFileSystem();
    ~KFatFileSystem() override;
    KFatFileSystem(const KFatFileSystem&) = delete;
    KFatFileSystem& operator=(const KFatFileSystem&) = delete;

    // The saved state: candidates, directory hits, the file-system fields, the FAT in use, the long-name state and
    // the node table. Load starts from a reset reader (the volume detached) and returns 0, reset again, when the
    // stream ends early or a block cannot be allocated; otherwise the node table's result. Save returns 0 when a
    // write was refused, else the node table's result.
    uint32_t Load(IStorageManager* pStorage) override;
    uint32_t Save(IStorageManager* pStorage) override;

    // -1 lists the volume's own file system; 0 on success (also after a cancel), 8 out of memory, 87 without a
    // volume or bytes per sector, when sector 0 cannot be read, the boot sector is not one this reader can use,
    // or no FAT copy passes the checks. Another index lists that candidate of the full scan from the directory
    // sectors the scan recorded: 87 for an index that is not a candidate (or a saved candidate whose fields no
    // scan gives), 1627 when the reader holds no hits at all, 8 out of memory, else 0 (also when no hit belongs
    // to the candidate, and after a cancel).
    uint32_t LoadFileSystem(int32_t nCandidate) override;
    // Back to the state after construction: volume detached, candidates, hits and nodes gone.
    void Reset();
};
