#include "app/controls/darkbutton.h"

#include "app/controls/coolbuttonbackground.h"

namespace {
// Constructed during static construction without a bitmap; lives until the process ends.
CCoolButtonBackground g_DarkSkin;
}  // namespace

CCoolButtonBackground* CDarkButton::SharedSkin()
{
    return &g_DarkSkin;
}

CDarkButton::CDarkButton(QWidget* parent) : CCoolButton(parent)
{
    const QColor grey(128, 128, 128);
    UseSharedSkin(&g_DarkSkin, 130, QSize(28, 28), QSize(5, 7), {Qt::white, Qt::white, Qt::white, grey});
}
