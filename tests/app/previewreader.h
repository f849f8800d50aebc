// A reader for the preview tests: found files as raw records over an in-memory volume, saved and streamed by the
// kernel's own copy-out (SaveRawFile, OpenRawStream). Each file starts on a sector boundary.
#pragma once

#include "fakevolumeio.h"
#include "kernel/ifilesystem.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <string>

namespace apptest {

class CPreviewReader : public IFileSystem {
public:
    CPreviewReader();
    ~CPreviewReader() override;

    // Appends the file's bytes to the volume; the record says the size given (the data's size by default).
    tagFileNode* AddFile(const std::string& name, const QByteArray& data, int64_t size = -1);
    testsupport::FakeVolumeIO& Volume() { return *m_pVolume; }

    int saves = 0;
    int streams = 0;

    uint32_t Load(IStorageManager*) override { return 0; }
    uint32_t Save(IStorageManager*) override { return 0; }
    void SetVolume(IVolumeIO*) override {}
    IVolumeIO* GetVolume() override { return m_pVolume.get(); }
    void SetScanParams(uint32_t, uint32_t) override {}
    uint32_t GetScanParams(uint32_t*) override { return 0; }
    uint32_t Begin_ScanFS() override { return 0; }
    uint32_t ScanFS(tagScanCounters*, uint64_t, const uint8_t*, uint32_t) override { return 0; }
    uint32_t End_ScanFS() override { return 0; }
    bool GetFsInfoCount(uint32_t*) override { return false; }
    bool GetFsInfo(int32_t, tagFsInfo*) override { return false; }
    uint32_t LoadFileSystem(int32_t) override { return 0; }
    uint32_t BuildFileTree(KNodeTree*) override { return 0; }
    uint32_t SaveFile(const tagFileNode* pRecord, const std::string& strPath) override;
    IOutStream* OpenStream(const tagFileNode* pRecord) override;

private:
    std::unique_ptr<testsupport::FakeVolumeIO> m_pVolume;
    std::deque<tagFileNode> m_records;
    std::deque<std::string> m_names;
};

// A picture made by Qt, encoded in the format ("PNG", "BMP", ...): w x h, the left half red, the right half
// blue, the bottom row green; with alpha, the top-left pixel fully transparent.
QByteArray MakePicture(const char* format, int width, int height, bool alpha = false);

}  // namespace apptest
