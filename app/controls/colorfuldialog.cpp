/*
 * Paints a dialog in one pale blue: the constructor puts the colour in the palette for the child
 * controls to inherit, and the paint handler fills the client area with the same
 * BackgroundColor().
 */
#include "app/controls/colorfuldialog.h"

#include "app/controls/messageboxids.h"

#include <QPainter>

CColorfulDialog::CColorfulDialog(uint32_t templateId, QWidget* parent) : CDialogBase(templateId, parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, BackgroundColor());
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    setPalette(pal);
}

int CColorfulDialog::MessageBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    return ShowMessageBox(this, text, caption, flags);
}

void CColorfulDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColor());
}
