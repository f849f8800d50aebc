// A reader for the preview tests: found files as raw records over an in-memory volume, saved and streamed by the
// kernel's own copy-out (SaveRawFile, OpenRawStream). Each file starts on a sector boundary.
#pragma once

#include "fakevolumeio.h"
#include "nullfilesystem.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <string>

namespace apptest {

class CPreviewReader : public testsupport::NullFileSystem {
public:
    CPreviewReader();
    ~CPreviewReader() override;

    // Appends the file's bytes to the volume; the record says the size given (the data's size by default).
    tagFileNode* AddFile(const std::string& name, const QByteArray& data, int64_t size = -1);
    testsupport::FakeVolumeIO& Volume() { return *m_pVolume; }

    int saves = 0;
    int streams = 0;

    IVolumeIO* GetVolume() override { return m_pVolume.get(); }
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
