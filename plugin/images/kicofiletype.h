// "Icon file" (.ico): the plug-in's file type that reads its length from the icon directory.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"

class KICOFileType final : public KLengthFieldFileType {
public:
    // The fewest bytes of an image of today's icons: a bitmap's info header (a PNG file is longer still).
    static constexpr int64_t kSmallestImage = 40;

    KICOFileType();

    // A directory entry's width or height byte of an icon of old: 1 to 127 pixels. Today's icons also write 128
    // and up, and 0 for 256.
    static bool IsSmallSide(uint8_t u8Side) { return u8Side >= 1 && u8Side <= 127; }
    // The 8 bytes at which an icon's or a cursor's image begins: a bitmap's 40-byte info header, or a PNG file.
    static bool IsImageStart(const uint8_t* p);
    // Whether the image of a file that starts at the sector begins at byte offset u64Offset: read from the buffer,
    // or through the volume (a sector that cannot be read holds no image).
    static bool HasImageAt(const tagRawSector& sector, uint64_t u64Offset);

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
