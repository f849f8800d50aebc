// A button skin: one bitmap holding four looks side by side, each a cell of the cell size: 0 normal, 1 hover,
// 2 pressed or selected, 3 disabled. The border of each edge is never stretched when the button is larger than a
// cell; a usable skin has cell width > 2 x border width and cell height > 2 x border height.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

class CCoolButtonBackground {
public:
    CCoolButtonBackground() = default;
    virtual ~CCoolButtonBackground() = default;

    // Loads the bitmap resource and stores the sizes; false when the program has no such bitmap.
    bool SetSkin(uint32_t bitmapId, int cellWidth, int cellHeight, int borderWidth, int borderHeight);
    // The same with a bitmap at hand.
    void SetSkinImage(const QImage& bitmap, int cellWidth, int cellHeight, int borderWidth, int borderHeight);

    const QImage& GetBitmap() const { return m_bitmap; }
    QSize GetCellSize() const { return m_cell; }
    QSize GetBorderSize() const { return m_border; }

private:
    QImage m_bitmap;
    QSize m_cell{0, 0};
    QSize m_border{0, 0};
};
