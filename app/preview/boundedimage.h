// Pictures from found files, decoded within limits: a header that claims a huge picture is refused before anything
// is allocated, and whatever the decoder allocates stays under Qt's allocation limit.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

class QIODevice;

class CBoundedImage {
public:
    // At most this many pixels (a 32-bit canvas of them is 256 MiB), and at most this long a side.
    static constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;
    static constexpr int kMaxSide = 32768;
    // The decoders' own allocation limit, in MiB, made no larger than this.
    static constexpr int kAllocationLimitMiB = 256;

    // The first picture of the data, or a null image when it is no picture the program reads, too large, or broken.
    static QImage Read(QIODevice* device);
    static QImage Read(const QString& path);
    // True for a size inside the limits.
    static bool Fits(const QSize& size);
};
