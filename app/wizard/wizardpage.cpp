/*
 * Gives the wizard's pages their common look and default answers. OnInitDialog derives the title
 * font and hides the title control; paintEvent then draws that control's text in the header band.
 * Pages that override OnInitDialog must call this one first, or the title font and the hiding are
 * missing.
 */
#include "app/wizard/wizardpage.h"

#include "app/controls/appresources.h"
#include "kernel/base/debugtrace.h"

#include <QLabel>
#include <QAbstractButton>
#include <QFontInfo>
#include <QPainter>

namespace {

// The text of a title control, whatever kind of control it is.
QString ControlText(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    return control->windowTitle();
}

}  // namespace

CWizardPage::CWizardPage(uint32_t templateId, QWidget* parent) : CDialogBase(templateId, parent)
{
    // Child widgets inherit this palette, so their text stays dark on white under a dark desktop
    // theme too.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

bool CWizardPage::OnWizardBack()
{
    return true;
}

bool CWizardPage::OnWizardNext()
{
    return true;
}

// May be called before the window exists: the id is kept and OnInitDialog calls again to hide the
// control. A control hidden earlier is not shown again.
void CWizardPage::SetTitleCtrl(int id)
{
    m_titleId = id;
    if (HasWindow()) {
        if (QWidget* control = GetDlgItem(id))
            control->hide();
    }
}

bool CWizardPage::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    DisableDefaultButtons(this);
    // One and a half times the page's font (truncated toward zero), bold.
    QFont font = this->font();
    // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() returns
    // -1. A size of 13 becomes 39 / 2 = 19.
    int pixels = QFontInfo(font).pixelSize();
    font.setPixelSize(pixels * 3 / 2);
    font.setWeight(QFont::Bold);
    m_titleFont = font;
    SetTitleCtrl(m_titleId);
    return true;
}

// Empty on purpose of the override: the base class's OK handling does not run for a page.
void CWizardPage::OnOK()
{
}

void CWizardPage::OnCancel()
{
    DebugTrace("CSingleView::OnCancel();\n");
}

void CWizardPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The text is fetched at each paint, so a changed title shows at the next repaint. Without the
    // control the page stays plain white, with no band.
    QWidget* title = GetDlgItem(m_titleId);
    if (title == nullptr)
        return;
    QRect band(0, 0, width(), kHeaderHeight);
    painter.fillRect(band, Qt::black);
    painter.save();
    painter.setPen(Qt::white);
    painter.setFont(m_titleFont);
    painter.drawText(band.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ControlText(title));
    // The 48-pixel icon sits 6 pixels below the top of the 60-pixel band. On a page 500 wide it
    // covers x 440 to 487, leaving 12 pixels at the right.
    QImage icon = LoadIconResource(164, 48);
    if (!icon.isNull())
        painter.drawImage(QPoint(band.right() + 1 - 60, (kHeaderHeight - 48) / 2), icon);
    painter.restore();
}
