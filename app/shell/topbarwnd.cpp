/*
 * Draws the banner with the module caption and keeps one of its tabs marked as chosen. The
 * constructor makes the tabs without a parent, Create adopts them and connects their clicks, and
 * resizeEvent centres them in a row. A click marks the tab and then posts its index to the parent.
 * SelectTab alone changes only the looks, so the marking can follow a page change without posting
 * another one.
 */
#include "app/shell/topbarwnd.h"

#include "app/controls/appresources.h"
#include "app/controls/coolbutton.h"
#include "app/session/globalparamtable.h"
#include "app/controls/memdc.h"
#include "app/shell/statebarwnd.h"
#include "app/controls/wndmessage.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include <QPainter>

namespace {

struct tagTab {
    uint32_t textId;
    uint32_t hintId;
};
// The index in this table is also the tab's index in m_tabs and the value posted with
// WM_TOPBAR_SELECT, so the order matters.
constexpr tagTab kTabs[CTopBarWnd::kTabCount] = {
    {kTextHomeTab, kHintHomeTab}, {kTextRecoverTab, kHintRecoverTab}, {kTextCaseStudyTab, kTextCaseStudyTab}};

// The banner's fixed left part, and the strip after it that is repeated to the right.
constexpr int kBannerLeft = 353;
constexpr int kBannerStrip = 166;

}  // namespace

CTopBarWnd::CTopBarWnd(QWidget* parent)
    : QWidget(parent), m_banner(LoadBitmapResource(134)), m_bannerEnd(LoadBitmapResource(155))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tabSkin.SetSkin(142, kTabWidth, kTabHeight, 0, 0);
    for (int i = 0; i < kTabCount; ++i) {
        // Without a parent until Create, the tab belongs to this class, and the destructor deletes
        // it.
        auto* tab = new CCoolButton(&m_tabSkin, nullptr);
        tab->SetStateCell(CCoolButton::kNormal, i == 0 ? 2 : 0);
        tab->SetHideFocus(true);
        tab->SetSounds(false, true);
        m_tabs[static_cast<size_t>(i)] = tab;
    }
}

CTopBarWnd::~CTopBarWnd()
{
    // Runs before the members and the QWidget base are destroyed: the tabs go while the skin they
    // were given still exists, and each leaves its parent's child list, so Qt does not delete it
    // again.
    for (CCoolButton*& tab : m_tabs) {
        delete tab;
        tab = nullptr;
    }
}

bool CTopBarWnd::Create(QWidget* parent, const QRect& rect)
{
    setParent(parent);
    setGeometry(rect);
    for (int i = 0; i < kTabCount; ++i) {
        CCoolButton* tab = m_tabs[static_cast<size_t>(i)];
        if (tab == nullptr)
            return true;
        tab->SetCursorId(143);
        tab->setParent(this);
        tab->setText(QString::fromStdString(plat::LoadString(kTabs[i].textId)));
        // A provisional place; resizeEvent moves the tab into the row once it is a child of the
        // bar.
        tab->setGeometry(0, 0, kTabWidth, kTabHeight);
        QFont font = tab->font();
        font.setBold(true);
        tab->setFont(font);
        tab->SetNotifyId(kTabs[i].hintId);
        tab->SetNotifyWnd(GetHintTarget());
        connect(tab, &QAbstractButton::clicked, this, [this, i] { OnTabCommand(kFirstTabId + i); });
        tab->show();
    }
    // SelectTab rather than OnTabCommand, so the start tab is marked without posting a page
    // change.
    SelectTab(kStartMainPage);
    show();
    return true;
}

CCoolButton* CTopBarWnd::GetTab(int index) const
{
    return index >= 0 && index < kTabCount ? m_tabs[static_cast<size_t>(index)] : nullptr;
}

void CTopBarWnd::SetFont(const QFont* font)
{
    m_pFont = font;
    update();
}

void CTopBarWnd::OnTabCommand(int id)
{
    int index = id - kFirstTabId;
    SelectTab(index);
    PostWndMessage(parentWidget(), WM_TOPBAR_SELECT, static_cast<uintptr_t>(index), 0);
}

void CTopBarWnd::SelectTab(int index)
{
    for (int t = 0; t < kTabCount; ++t) {
        CCoolButton* tab = m_tabs[static_cast<size_t>(t)];
        if (tab == nullptr)
            continue;
        // An index outside the tabs, such as -1, matches none and leaves all unmarked.
        const bool selected = t == index;
        tab->SetStateCell(CCoolButton::kNormal, selected ? 2 : 0);
        // The chosen tab uses cell 2 in both states, so it does not change under the mouse; the
        // others go from cell 0 to 1.
        tab->SetStateCell(CCoolButton::kHover, selected ? 2 : 1);
        for (int state = 0; state < 4; ++state)
            tab->SetStateTextColor(state, selected ? Qt::white : Qt::black);
        tab->update();
    }
    update();
}

void CTopBarWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int x = (width() - kTabWidth * kTabCount) / 2;
    // Leaves 21 px under the tabs; the caption is drawn in the lowest 22 px of the bar.
    const int y = height() - kTabHeight - 21;
    for (CCoolButton* tab : m_tabs) {
        if (tab != nullptr && tab->parentWidget() == this) {
            tab->setGeometry(x, y, kTabWidth, kTabHeight);
            tab->update();
        }
        // Advances for a skipped tab too, so the others keep their slots.
        x += kTabWidth;
    }
}

QString CTopBarWnd::GetCaption() const
{
    CGlobalParamTable* params = GetGlobalParams();
    // The null test comes first because there is no state before a main window is named. The
    // caption is worked out at each paint, so a change of page or module shows only after a
    // repaint.
    if (params == nullptr || params->AppView().GetShownMainPage() != kRecoveryMainPage)
        return QString();
    return QString::fromStdString("You are using: " + params->GetModuleName(params->GetRecoveryModule()));
}

void CTopBarWnd::paintEvent(QPaintEvent*)
{
    CMemDC banner(m_banner, 0, 0);
    if (!banner.IsValid())
        return;
    QPainter painter(this);
    banner.BitBlt(painter, 0, 0, kBannerLeft, kHeight, 0, 0);
    // The source stays at 353 while the target moves: a bar 750 wide gets strips at 353, 519 and
    // 685, the last one cut off.
    for (int x = kBannerLeft; x < width(); x += kBannerStrip)
        banner.BitBlt(painter, x, 0, kBannerStrip, kHeight, kBannerLeft, 0);
    CMemDC end(m_bannerEnd, 0, 0);
    // Drawn after the strips, so it covers their right end whatever the width.
    if (end.IsValid())
        end.BitBlt(painter, width() - m_bannerEnd.width(), 0, m_bannerEnd.width(), m_bannerEnd.height(), 0, 0);
    QString caption = GetCaption();
    if (!caption.isEmpty()) {
        if (m_pFont != nullptr)
            painter.setFont(*m_pFont);
        painter.setPen(Qt::white);
        painter.drawText(QRect(10, height() - 22, width() - 10, 22),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }
}
