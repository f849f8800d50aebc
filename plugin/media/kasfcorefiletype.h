// The shared scanner of the ASF media files: it reads each file's header objects and keeps one hit per file with
// the code of its kind (audio, video or plain ASF).
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"
#include "plugin/core/krawsharedscanner.h"

// GUIDs of the ASF objects that the scanner reads, as they stand on disk (the first three fields little-endian).
namespace asfguid {
inline constexpr uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr uint8_t kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                      0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr uint8_t kStreamPropertiesObject[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                        0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr uint8_t kAudioMedia[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                            0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
inline constexpr uint8_t kVideoMedia[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                            0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
}  // namespace asfguid

class KASFCoreFileType final : public KRawSharedScannerType<KWalkFileType> {
public:
    // The subtype codes.
    static constexpr int32_t kCodeAudio = 1;
    static constexpr int32_t kCodeVideo = 2;
    static constexpr int32_t kCodePlain = 3;

    // The scanner, built at its first use and kept until the library is unloaded.
    static KASFCoreFileType& Instance();

    // True when the data holds at least 16 bytes and begins with the Header Object's GUID.
    static bool IsHeaderObject(const uint8_t* pData, int64_t s64Length);

protected:
    bool IsHeader(const tagRawSector& sector) override;
    // Reads the header objects: the file's size from its File Properties Object, its kind from the stream types of
    // its Stream Properties Objects.
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;

private:
    KASFCoreFileType();
};
