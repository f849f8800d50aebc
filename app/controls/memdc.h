// A bitmap seen through a moved origin: logical point (x, y) of the context is pixel (x - ox, y - oy) of the
// bitmap, so a context made with origin (-x0, 0) reads the bitmap from column x0 at logical 0. Drawing from it
// copies bitmap pixels 1:1 (or stretched) without blending; a context over a null bitmap draws nothing.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

class CMemDC {
public:
    // Reads (and, through Painter, draws into) the bitmap; the bitmap must outlive the context.
    CMemDC(QImage* bitmap, int x, int y);
    CMemDC(const QImage& bitmap, int x, int y);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // False when there is no bitmap to draw from: callers then draw nothing.
    bool IsValid() const { return m_pBitmap != nullptr && !m_pBitmap->isNull(); }

    // Copies w x h logical pixels from (sx, sy) to (dx, dy) of the target.
    void BitBlt(QPainter& target, int dx, int dy, int w, int h, int sx, int sy) const;
    // Stretches the logical source rectangle over the target rectangle, pixel for pixel (no smoothing), or
    // smoothed (for pictures shown smaller than they are).
    void StretchBlt(QPainter& target, const QRect& dst, const QRect& src, bool bSmooth = false) const;
    // A painter on the bitmap, in logical coordinates; only for a context made over a writable bitmap.
    QPainter* Painter();

private:
    QRect ToBitmap(const QRect& logical) const { return logical.translated(-m_origin); }

    const QImage* m_pBitmap;
    QImage* m_pWritable = nullptr;
    QPoint m_origin;
    std::unique_ptr<QPainter> m_painter;
};
