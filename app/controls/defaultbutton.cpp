#include "app/controls/defaultbutton.h"

#include "app/controls/coolbuttonbackground.h"

namespace {
// Constructed during static construction without a bitmap; lives until the process ends.
CCoolButtonBackground g_DefaultSkin;
}  // namespace

CCoolButtonBackground* CDefaultButton::SharedSkin()
{
    return &g_DefaultSkin;
}

CDefaultButton::CDefaultButton(QWidget* parent) : CCoolButton(parent)
{
    const QColor grey(128, 128, 128);
    UseSharedSkin(&g_DefaultSkin, 131, QSize(22, 22), QSize(5, 5), {Qt::black, Qt::white, Qt::white, grey});
}
