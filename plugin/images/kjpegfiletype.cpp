#include "plugin/images/kjpegfiletype.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plugin/core/kendmarkersearch.h"
#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"
#include "plugin/core/rawtrace.h"

namespace {

// FF D8 FF at 0 and the segment identifier at 6 to 9.
constexpr int32_t kHeaderBytes = 10;

}  // namespace

KJPEGFileType::KJPEGFileType() : KJPEGFileType({"JPEG Graphics file", "jpg", 0x8000000})
{
}

KJPEGFileType::KJPEGFileType(const tagRawTypeFacts& facts) : KWalkFileType(facts, kHeaderBytes, 512)
{
    SetQuickPrefix(0, "\xFF\xD8\xFF");
}

bool KJPEGFileType::StartsWith(const uint8_t* pData, int32_t nLength, const char* pszIdentifier)
{
    return pData != nullptr && nLength >= kHeaderBytes && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF &&
           rawbytes::EqualNoCase(pData + 6, pszIdentifier, 4);
}

int32_t KJPEGFileType::IsMyFormat(const uint8_t* pData, int32_t nLength, int32_t /*nIgnored*/)
{
    return StartsWith(pData, nLength, "JFIF") ? 1 : 0;
}

bool KJPEGFileType::IsHeader(const tagRawSector& sector)
{
    return IsMyFormat(sector.pData, sector.nBytes, 0) != 0;
}

bool KJPEGFileType::Walk(KRawStreamReader& reader, const tagRawSector& /*sector*/, int64_t& s64Size)
{
    reader.Seek(2);
    if (!WalkMarkers(reader)) {
        RawTrace("Neither SOF nor SOS have been found<%u>!\r\n", static_cast<unsigned>(reader.Tell()));
        return false;
    }
    return FindEndOfImage(reader, s64Size);
}

bool KJPEGFileType::WalkMarkers(KRawStreamReader& reader) const
{
    // Every segment moves the position on by at least 4 bytes, so the walk ends at the type's maximum.
    while (reader.Tell() < static_cast<uint64_t>(m_s64MaxSize)) {
        uint8_t marker[2];
        uint8_t length[2];
        if (!reader.Read(marker, 2) || marker[0] != 0xFF || !reader.Read(length, 2) || reader.HadReadError())
            return false;
        const uint16_t segment = rawbytes::U16BE(length);
        if (segment < 2)
            return false;
        reader.Skip(segment - 2);
        if (marker[1] == 0xC0 || marker[1] == 0xDA)
            return true;
    }
    return false;
}

bool KJPEGFileType::FindEndOfImage(KRawStreamReader& reader, int64_t& s64Size)
{
    if (!m_pChunk) {
        m_pChunk.reset(new (std::nothrow) uint8_t[kChunk + 1]);
        if (!m_pChunk)
            return false;
    }
    static const uint8_t kEnd[2] = {0xFF, 0xD9};
    uint8_t* const chunk = m_pChunk.get();
    chunk[0] = 0;  // no byte before the first chunk
    // A read that met an unreadable sector (or the volume's end) ends the search: the bytes read before it are
    // searched, what follows cannot be trusted, and a failing disk is not to be read on for tens of megabytes.
    while (reader.Tell() < static_cast<uint64_t>(m_s64MaxSize)) {
        const int64_t start = static_cast<int64_t>(reader.Tell());
        if (!reader.Read(chunk + 1, kChunk))
            return false;
        const int64_t valid = std::clamp<int64_t>(reader.ReadErrorAt() - start, 0, kChunk);
        // Offsets in chunk are one ahead of the file's: chunk[0] is the byte at start - 1.
        const int64_t k = valid > 0 ? rawbytes::FindMarker(chunk, valid - 1, kEnd, 2) : -1;
        if (k >= 0) {
            s64Size = start - 1 + k + 2;
            return true;
        }
        if (valid < kChunk)
            return false;
        chunk[0] = chunk[kChunk];
    }
    return false;
}
