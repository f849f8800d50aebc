/*
 * Decodes a picture only while its size stays within fixed limits, checked once on the header's
 * claim and again on the decoded image.
 */
#include "app/preview/boundedimage.h"

#include <QFile>
#include <QImageReader>

bool CBoundedImage::Fits(const QSize& size)
{
    // Both limits count: 32768 x 2048 is exactly 64 Mi pixels and fits, 32768 x 2049 does not,
    // though each side is allowed.
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide &&
           static_cast<int64_t>(size.width()) * size.height() <= kMaxPixels;
}

QImage CBoundedImage::Read(QIODevice* device)
{
    if (device == nullptr)
        return QImage();
    const int limit = QImageReader::allocationLimit();
    // Qt takes 0 as no limit, so it is replaced too. The setting holds for the whole process, and
    // a stricter one is kept.
    if (limit == 0 || limit > kAllocationLimitMiB)
        QImageReader::setAllocationLimit(kAllocationLimitMiB);
    QImageReader reader(device);
    // The data decides the format, so a wrong file extension does not matter.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();
    // The size the header claims, when the format tells it before decoding.
    const QSize claimed = reader.size();
    // A format that cannot tell its size in advance gives an invalid one and goes on to the check
    // after decoding.
    if (claimed.isValid() && !Fits(claimed))
        return QImage();
    QImage image;
    if (!reader.read(&image) || !Fits(image.size()))
        return QImage();
    return image;
}

QImage CBoundedImage::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return Read(&file);
}
