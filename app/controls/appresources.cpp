/*
 * Loads bitmaps, icons and cursors from the Qt resource system by number. Each loader passes a
 * path without extension, a size, a pixel format and a background to LoadImageFile, which prefers
 * an SVG and otherwise reads a PNG. A null image marks failure: LoadIconSet skips that size, and
 * LoadCursorResource falls back to the arrow.
 */
#include "app/controls/appresources.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// Draws an SVG into an image of the given size, over the fill colour.
QImage RenderSvg(const QString& path, QSize size, QImage::Format format, QColor fill)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QImage();
    // A default-constructed QSize is invalid and stands for the drawing's own size.
    if (!size.isValid())
        size = renderer.defaultSize();
    // Checked before the image is allocated; a drawing of 4096 x 4096 still passes.
    if (size.isEmpty() || size.width() > 4096 || size.height() > 4096)
        return QImage();
    QImage image(size, format);
    if (image.isNull())
        return QImage();
    // A new QImage holds uninitialised pixels, so it must be filled before anything is drawn over
    // it.
    image.fill(fill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    return image;
}

QImage LoadImageFile(const QString& stem, QSize size, QImage::Format format, QColor fill)
{
    // Once an SVG exists its result is final: the PNG is not tried even if the SVG fails to
    // render.
    if (QFile::exists(stem + ".svg"))
        return RenderSvg(stem + ".svg", size, format, fill);
    QImage image(stem + ".png");
    if (image.isNull())
        return image;
    // Stretches to the exact size, without keeping the proportions.
    if (size.isValid() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(format);
}

struct tagCursorSpot {
    uint32_t id;
    int x;
    int y;
};
// Where each cursor points, in its 32 x 32 picture.
constexpr tagCursorSpot kCursorSpots[] = {{143, 11, 3}};

}  // namespace

QImage LoadBitmapResource(uint32_t id)
{
    return LoadImageFile(QString(":/bitmap/%1").arg(id), QSize(), QImage::Format_RGB32, Qt::white);
}

QImage LoadIconResource(uint32_t id, int size)
{
    return LoadImageFile(QString(":/icon/%1").arg(id), QSize(size, size), QImage::Format_ARGB32_Premultiplied,
                         Qt::transparent);
}

QIcon LoadIconSet(uint32_t id)
{
    QIcon icon;
    // Each size is loaded on its own, so an SVG is drawn sharply at each one instead of being
    // scaled from another.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QImage image = LoadIconResource(id, size);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QCursor LoadCursorResource(uint32_t id)
{
    QImage image = LoadImageFile(QString(":/cursor/%1").arg(id), QSize(32, 32), QImage::Format_ARGB32_Premultiplied,
                                 Qt::transparent);
    if (image.isNull())
        return QCursor(Qt::ArrowCursor);
    // A cursor without an entry in the table points with its top left corner.
    int x = 0;
    int y = 0;
    for (const tagCursorSpot& spot : kCursorSpots) {
        if (spot.id == id) {
            x = spot.x;
            y = spot.y;
        }
    }
    return QCursor(QPixmap::fromImage(image), x, y);
}

std::string WaveResourceUrl(uint32_t id)
{
    return "qrc:/wave/" + std::to_string(id) + ".wav";
}
