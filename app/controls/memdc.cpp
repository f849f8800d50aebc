/*
 * Copies parts of a bitmap to a painter, or draws into the bitmap, with both directions sharing
 * one origin. ToBitmap subtracts the origin for reading and Painter translates by the same amount
 * for drawing.
 */
#include "app/controls/memdc.h"

CMemDC::CMemDC(QImage* bitmap, int x, int y) : m_pBitmap(bitmap), m_pWritable(bitmap), m_origin(x, y)
{
}

CMemDC::CMemDC(const QImage& bitmap, int x, int y) : m_pBitmap(&bitmap), m_origin(x, y)
{
}

CMemDC::~CMemDC()
{
    if (m_painter)
        m_painter->end();
}

void CMemDC::BitBlt(QPainter& target, int dx, int dy, int w, int h, int sx, int sy) const
{
    if (!IsValid() || w <= 0 || h <= 0)
        return;
    QPainter::CompositionMode mode = target.compositionMode();
    // Source mode replaces the target's pixels, alpha included; the caller's mode is put back
    // afterwards.
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(QPoint(dx, dy), *m_pBitmap, ToBitmap(QRect(sx, sy, w, h)));
    target.setCompositionMode(mode);
}

void CMemDC::StretchBlt(QPainter& target, const QRect& dst, const QRect& src, bool bSmooth) const
{
    if (!IsValid() || dst.isEmpty() || src.isEmpty())
        return;
    QPainter::CompositionMode mode = target.compositionMode();
    bool smooth = target.testRenderHint(QPainter::SmoothPixmapTransform);
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.setRenderHint(QPainter::SmoothPixmapTransform, bSmooth);
    target.drawImage(QRectF(dst), *m_pBitmap, QRectF(ToBitmap(src)));
    target.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    target.setCompositionMode(mode);
}

QPainter* CMemDC::Painter()
{
    // The constructor for a const bitmap leaves m_pWritable null, so such a context has no
    // painter.
    if (m_pWritable == nullptr || m_pWritable->isNull())
        return nullptr;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(m_pWritable);
        // With origin (-10, 0) this shifts by +10, so logical x 0 lands on pixel column 10.
        m_painter->translate(-m_origin);
    }
    return m_painter.get();
}
