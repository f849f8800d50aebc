/*
 * Recognises an ASF file by its header GUID and walks the header objects to learn its length and
 * kind. IsHeader accepts a sector, then Walk reads objects in sequence, each relative skip landing
 * on the next one. The result leaves by two routes: the size through s64Size and the kind through
 * m_nCode, which the subtype file types match by code.
 */
#include "plugin/media/kasfcorefiletype.h"

#include <cstring>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"
#include "plugin/core/rawtrace.h"

namespace {

// Bounds the walk when the count field is garbage: a header claiming 1000 objects has 32 read.
constexpr uint32_t kMostObjects = 32;

bool SameGuid(const uint8_t* p, const uint8_t (&guid)[16])
{
    return std::memcmp(p, guid, sizeof guid) == 0;
}

}  // namespace

KASFCoreFileType& KASFCoreFileType::Instance()
{
    static KASFCoreFileType s_Scanner;
    return s_Scanner;
}

KASFCoreFileType::KASFCoreFileType() : KRawSharedScannerType({"ASF(wma/wmv)", "asf", 0x7FFFFFFF}, 16, 256)
{
    // Half of the 16-byte GUID serves as the prefix; IsHeader compares all of it.
    SetQuickPrefix(0, asfguid::kHeaderObject, 8);
}

bool KASFCoreFileType::IsHeaderObject(const uint8_t* pData, int64_t s64Length)
{
    return pData != nullptr && s64Length >= 16 && SameGuid(pData, asfguid::kHeaderObject);
}

bool KASFCoreFileType::IsHeader(const tagRawSector& sector)
{
    return IsHeaderObject(sector.pData, sector.nBytes);
}

bool KASFCoreFileType::Walk(KRawStreamReader& reader, const tagRawSector& /*sector*/, int64_t& s64Size)
{
    // Header Object: GUID, u64 size, u32 number of header objects, 2 reserved bytes.
    uint8_t header[30];
    reader.Read(header, sizeof header);
    uint32_t objects = rawbytes::U32LE(header + 24);
    if (objects > kMostObjects)
        objects = kMostObjects;
    // Stays 0 unless a File Properties Object turns up.
    int64_t fileSize = 0;
    bool audio = false;
    bool video = false;
    for (uint32_t i = 0; i < objects; ++i) {
        uint8_t object[24];
        reader.Read(object, sizeof object);
        // The object's size, as the low 32 bits taken signed; the skips below are relative and may go back.
        const int64_t size = static_cast<int32_t>(rawbytes::U32LE(object + 16));
        if (SameGuid(object, asfguid::kFilePropertiesObject)) {
            uint8_t properties[24];   // file ID GUID, u64 file size
            reader.Read(properties, sizeof properties);
            fileSize = static_cast<int32_t>(rawbytes::U32LE(properties + 16));
            // 48 bytes are already consumed, 24 of object header and 24 of properties, so an
            // object of 104 bytes leaves 56 to skip.
            reader.Skip(size - 48);
        } else if (SameGuid(object, asfguid::kStreamPropertiesObject)) {
            uint8_t streamType[16];
            reader.Read(streamType, sizeof streamType);
            audio = audio || SameGuid(streamType, asfguid::kAudioMedia);
            video = video || SameGuid(streamType, asfguid::kVideoMedia);
            // Here 24 + 16 = 40 bytes are consumed. A wrong constant would misalign every later
            // object.
            reader.Skip(size - 40);
        } else {
            reader.Skip(size - 24);
        }
    }
    // Video is tested first because a file with both stream kinds counts as video.
    if (video) {
        m_nCode = kCodeVideo;
        RawTrace("It may be a WMV file!\r\n");
    } else if (audio) {
        m_nCode = kCodeAudio;
        RawTrace("It may be a WMA file!\r\n");
    } else {
        m_nCode = kCodePlain;
        RawTrace("It may be an ASF file!\r\n");
    }
    s64Size = fileSize;
    return true;
}
