/*
 * Gives a label the looks and behaviour of a link. PreSubclassWindow has to run before
 * FitWindowToText and SetUnderline act on the control, as it builds both fonts and sets
 * m_bSubclassed. A mouse move inside starts the hover look and a timer; leaving only clears
 * m_bMouseInside, and the next timer tick restores the normal look. CurrentColor chooses the
 * colour from the state and ApplyColor writes it to the palette, so ApplyColor must follow a
 * change of m_bOverControl or m_bVisited.
 */
#include "app/controls/hyperlink.h"

#include "app/controls/colorfuldialog.h"
#include "app/controls/urlopener.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QTimerEvent>

namespace {
constexpr int kHoverPollMs = 100;
}  // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and hovering would not be
    // noticed.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CColorfulDialog::BackgroundColor());
    setPalette(pal);
    ApplyColor();
}

void CHyperLink::PreSubclassWindow()
{
    if (m_url.empty())
        m_url = text().toStdString();
    if (text().isEmpty())
        setText(QString::fromStdString(m_url));
    m_standardFont = font();
    m_underlineFont = m_standardFont;
    m_underlineFont.setUnderline(true);
    // Set before FitWindowToText, which returns at once while the flag is false.
    m_bSubclassed = true;
    FitWindowToText();
    // The desktop's hand: the link cursor.
    setCursor(Qt::PointingHandCursor);
    SetUnderline(kUnderlineHover);
    setToolTip(QString::fromStdString(m_url));
}

void CHyperLink::SetURL(const std::string& url)
{
    m_url = url;
    if (m_bSubclassed) {
        FitWindowToText();
        setToolTip(QString::fromStdString(m_url));
    }
}

void CHyperLink::SetVisited(bool visited)
{
    m_bVisited = visited;
    ApplyColor();
}

void CHyperLink::SetUnderline(int mode)
{
    if (mode != m_underline && m_bSubclassed) {
        SetLinkFont(mode == kUnderlineAlways ? m_underlineFont : m_standardFont);
        update();
    }
    m_underline = mode;
}

bool CHyperLink::OpenURL(QWidget* owner, const std::string& target)
{
    return OpenOrReport(owner, target, kIdsLinkNotOpened);
}

QColor CHyperLink::CurrentColor() const
{
    if (m_bOverControl)
        return m_hoverColor;
    return m_bVisited ? m_visitedColor : m_linkColor;
}

void CHyperLink::ApplyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, CurrentColor());
    setPalette(pal);
    update();
}

void CHyperLink::SetLinkFont(const QFont& font)
{
    setFont(font);
}

void CHyperLink::FitWindowToText()
{
    if (!m_bAdjustToFit || !m_bSubclassed)
        return;
    // Measured in the underlined font, so hovering never needs another size. A text 60 px wide in
    // a control 100 px wide at x 10 ends up at x 30 when centred and at x 50 when right-aligned.
    QSize textSize = QFontMetrics(m_underlineFont).size(Qt::TextSingleLine, text());
    QRect old = geometry();
    QRect fitted(old.topLeft(), textSize);
    Qt::Alignment align = alignment();
    if (align & Qt::AlignVCenter)
        fitted.moveTop(old.top() + (old.height() - textSize.height()) / 2);
    if (align & Qt::AlignHCenter)
        fitted.moveLeft(old.left() + (old.width() - textSize.width()) / 2);
    else if (align & Qt::AlignRight)
        fitted.moveRight(old.right());
    setGeometry(fitted);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held, Qt keeps sending moves from outside the control, so the position is
    // tested.
    m_bMouseInside = rect().contains(event->position().toPoint());
    if (!m_bOverControl && m_bMouseInside) {
        m_bOverControl = true;
        if (m_underline == kUnderlineHover)
            SetLinkFont(m_underlineFont);
        ApplyColor();
        m_hoverTimer.start(kHoverPollMs, this);
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    m_bMouseInside = false;
    QLabel::leaveEvent(event);
}

void CHyperLink::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_hoverTimer.timerId()) {
        if (!m_bMouseInside) {
            m_bOverControl = false;
            m_hoverTimer.stop();
            if (m_underline != kUnderlineAlways)
                SetLinkFont(m_standardFont);
            ApplyColor();
        }
        return;
    }
    QLabel::timerEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing the button outside the control cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
}

void CHyperLink::OnClicked()
{
    // Cleared first because CurrentColor prefers the hover colour, which would hide the visited
    // one; the next move inside brings it back.
    m_bOverControl = false;
    if (OpenURL(window(), m_url))
        SetVisited(true);
    else
        ApplyColor();
}
