/*
 * Lays files one after another in an in-memory volume and describes each with a raw record whose
 * u64Created holds its first sector. SaveFile and OpenStream hand such a record and the volume to
 * the kernel functions, after raising a counter whatever the outcome. Records and names sit in
 * deques because appending there leaves earlier elements in place, so returned pointers and pName
 * stay valid while the reader lives. MakePicture works apart from this.
 */
#include "previewreader.h"

#include <QBuffer>
#include <QImage>

namespace apptest {

CPreviewReader::CPreviewReader() : m_pVolume(std::make_unique<testsupport::FakeVolumeIO>(std::vector<uint8_t>{}))
{
}

CPreviewReader::~CPreviewReader() = default;

tagFileNode* CPreviewReader::AddFile(const std::string& name, const QByteArray& data, int64_t size)
{
    std::vector<uint8_t>& bytes = m_pVolume->Bytes();
    const uint64_t first = bytes.size() / 512;
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Rounds up to a full sector and adds a zeroed one: 600 bytes in an empty volume take 1024 +
    // 512 = 1536, so the next file starts at sector 3.
    bytes.resize((bytes.size() + 511) / 512 * 512 + 512, 0);
    m_pVolume->SetTotalSectors(bytes.size() / 512);
    m_names.push_back(name);
    tagFileNode record{};
    record.pName = m_names.back().data();
    record.u64Size = size < 0 ? static_cast<uint64_t>(data.size()) : static_cast<uint64_t>(size);
    record.u64Created = first;
    record.u16FieldMask = kFieldName | kFieldSize | kFieldAttributes | kFieldState;
    record.u8State = kStateRaw;
    record.u32Id = static_cast<uint32_t>(m_records.size() + 2);
    m_records.push_back(record);
    return &m_records.back();
}

uint32_t CPreviewReader::SaveFile(const tagFileNode* pRecord, const std::string& strPath)
{
    ++saves;
    return SaveRawFile(m_pVolume.get(), pRecord, strPath);
}

IOutStream* CPreviewReader::OpenStream(const tagFileNode* pRecord)
{
    ++streams;
    return OpenRawStream(pRecord, m_pVolume.get());
}

QByteArray MakePicture(const char* format, int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The bottom row is tested first, so green wins over both halves; an odd width gives its extra
    // column to blue.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, y == height - 1 ? qRgb(0, 255, 0) : x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
    if (alpha)
        image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace apptest
