/*
 * Holds a skin's bitmap with its cell and border sizes. Loading by id also ends in SetSkinImage,
 * which replaces all three together, so after a failed load the sizes are set but the bitmap is
 * null.
 */
#include "app/controls/coolbuttonbackground.h"

#include "app/controls/appresources.h"

bool CCoolButtonBackground::SetSkin(uint32_t bitmapId, int cellWidth, int cellHeight, int borderWidth,
                                    int borderHeight)
{
    SetSkinImage(LoadBitmapResource(bitmapId), cellWidth, cellHeight, borderWidth, borderHeight);
    return !m_bitmap.isNull();
}

void CCoolButtonBackground::SetSkinImage(const QImage& bitmap, int cellWidth, int cellHeight, int borderWidth,
                                         int borderHeight)
{
    m_bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    m_cell = QSize(cellWidth, cellHeight);
    m_border = QSize(borderWidth, borderHeight);
}
