// A reader for tests that does nothing: every slot of IFileSystem answers with nothing found. Tests derive from it
// and override what they watch.
#pragma once

#include <string>

#include "kernel/fs/ifilesystem.h"

namespace testsupport {

class NullFileSystem : public IFileSystem {
public:
    uint32_t Load(IStorageManager*) override { return 0; }
    uint32_t Save(IStorageManager*) override { return 0; }
    void SetVolume(IVolumeIO*) override {}
    IVolumeIO* GetVolume() override { return nullptr; }
    void SetScanParams(uint32_t, uint32_t) override {}
    uint32_t GetScanParams(uint32_t*) override { return 0; }
    uint32_t Begin_ScanFS() override { return 0; }
    uint32_t ScanFS(tagScanCounters*, uint64_t, const uint8_t*, uint32_t) override { return 0; }
    uint32_t End_ScanFS() override { return 0; }
    bool GetFsInfoCount(uint32_t*) override { return false; }
    bool GetFsInfo(int32_t, tagFsInfo*) override { return false; }
    uint32_t LoadFileSystem(int32_t) override { return 0; }
    uint32_t BuildFileTree(KNodeTree*) override { return 0; }
    uint32_t SaveFile(const tagFileNode*, const std::string&) override { return 0; }
    IOutStream* OpenStream(const tagFileNode*) override { return nullptr; }
};

}  // namespace testsupport
