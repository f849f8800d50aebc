/*
 * Lays out skinned buttons over a painted picture and turns a click into a message for the
 * top-level window. The constructor prepares the skins, SetupTemplate attaches them to the
 * template's buttons, and OnInitDialog creates the about panel and places everything. Positions
 * depend on Gap, which needs the panel's height, so resizing and painting stop after the base
 * class's part until the panel has a window.
 */
#include "app/shell/startpagedlg.h"

#include "app/controls/appresources.h"
#include "app/controls/coolbutton.h"
#include "app/controls/memdc.h"
#include "app/controls/wndmessage.h"

#include "ui_101.h"
#include "resources/stringids.h"

#include <QPainter>

namespace {

constexpr int kModuleWidth = 107;
constexpr int kModuleHeight = 95;
constexpr int kWizardSize = 100;
// The module buttons stand this far below the picture's top edge.
constexpr int kButtonsBelowPicture = 58;

struct tagButton {
    uint32_t skinId;
    uint32_t hintId;
};
// The position in the table ties an entry to its button: entry 0 is id 1003, entry 4 the wizard,
// 1007. The skins in m_skins follow the same order.
constexpr tagButton kButtons[CStartPageDlg::kButtonCount] = {
    {136, kHintUndeleteModule}, {137, kHintAdvancedModule}, {135, kHintDeepScanModule}, {132, kHintResumeModule},
    {149, CCoolButton::kNone}};

}  // namespace

CStartPageDlg::CStartPageDlg(QWidget* parent)
    : CColorfulPage(101, parent), m_picture(LoadBitmapResource(138)), m_corner(LoadBitmapResource(140)),
      m_pictureSize(m_picture.size())
{
    for (int i = 0; i < kButtonCount; ++i) {
        const int cell = i < 4 ? kModuleWidth : kWizardSize;
        const int cellHeight = i < 4 ? kModuleHeight : kWizardSize;
        m_skins[static_cast<size_t>(i)].SetSkin(kButtons[i].skinId, cell, cellHeight, 0, 0);
    }
}

CStartPageDlg::~CStartPageDlg() = default;

CCoolButton* CStartPageDlg::GetButton(int id) const
{
    // The cast also gives null for a widget of another class, which is why the layout and repaint
    // methods test the result.
    return qobject_cast<CCoolButton*>(GetDlgItem(id));
}

void CStartPageDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template101>();
    // Creates the buttons that the loop looks up by id, so it has to come first.
    m_ui->setupUi(this);
    for (int i = 0; i < kButtonCount; ++i) {
        const int id = kFirstButtonId + i;
        CCoolButton* button = GetButton(id);
        button->SetBackground(&m_skins[static_cast<size_t>(i)]);
        button->SetHideFocus(true);
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnModuleButton(id); });
    }
}

bool CStartPageDlg::OnInitDialog()
{
    CColorfulPage::OnInitDialog();
    m_aboutPanel.Create(this);
    PlaceAboutPanel();
    // Must be set before show, or showing the panel could take the activation from the window in
    // use.
    m_aboutPanel.setAttribute(Qt::WA_ShowWithoutActivating);
    m_aboutPanel.show();
    for (int i = 0; i < 4; ++i) {
        CCoolButton* button = GetButton(kFirstButtonId + i);
        button->SetNotifyId(kButtons[i].hintId);
        button->SetNotifyWnd(GetHintTarget());
        button->SetSounds(true, true);
    }
    LayoutButtons();
    return true;
}

int CStartPageDlg::Gap() const
{
    // With a height of 400, a picture of 200 and a panel of 80, the gap is 120 / 3 = 40: the
    // picture spans 40 to 240 and the panel 280 to 360. The result is negative when the page is
    // lower than both together.
    return (height() - m_pictureSize.height() - m_aboutPanel.height()) / 3;
}

void CStartPageDlg::PlaceAboutPanel()
{
    const int g = Gap();
    m_aboutPanel.move((width() - m_aboutPanel.width()) / 2, height() - m_aboutPanel.height() - g);
}

void CStartPageDlg::LayoutButtons()
{
    const int g = Gap();
    const int pw = m_pictureSize.width();
    // Four buttons leave five equal spaces. For a picture 528 wide this is (528 - 428) / 5 = 20,
    // so the buttons start 20, 147, 274 and 401 from its left edge.
    const int spacing = (pw - 4 * kModuleWidth) / 5;
    for (int i = 0; i < 4; ++i) {
        if (CCoolButton* button = GetButton(kFirstButtonId + i)) {
            button->setGeometry((width() - pw) / 2 + spacing + i * (kModuleWidth + spacing),
                                g + kButtonsBelowPicture, kModuleWidth, kModuleHeight);
            button->update();
        }
    }
    if (CCoolButton* wizard = GetButton(kFirstButtonId + 4)) {
        wizard->setGeometry(10, height() - 90, kWizardSize, kWizardSize);
        wizard->update();
    }
}

void CStartPageDlg::RepaintButtons()
{
    for (int i = 0; i < kButtonCount; ++i) {
        if (CCoolButton* button = GetButton(kFirstButtonId + i))
            button->update();
    }
}

void CStartPageDlg::RepaintWizardButton()
{
    if (CCoolButton* wizard = GetButton(kFirstButtonId + 4))
        wizard->update();
}

void CStartPageDlg::OnModuleButton(int id)
{
    // Posting lets the click handler return before the window acts on the choice.
    PostWndMessage(window(), WM_STARTPAGE_MODULE, static_cast<uintptr_t>(id), 0);
}

void CStartPageDlg::resizeEvent(QResizeEvent* event)
{
    CColorfulPage::resizeEvent(event);
    if (!m_aboutPanel.HasWindow())
        return;
    PlaceAboutPanel();
    LayoutButtons();
}

void CStartPageDlg::paintEvent(QPaintEvent* event)
{
    CColorfulPage::paintEvent(event);
    if (!m_aboutPanel.HasWindow())
        return;
    QPainter painter(this);
    // The corner goes first, so the main picture covers it where a small page makes them overlap.
    CMemDC corner(m_corner, 0, 0);
    if (corner.IsValid())
        corner.BitBlt(painter, width() - m_corner.width(), height() - m_corner.height(), m_corner.width(),
                      m_corner.height(), 0, 0);
    CMemDC picture(m_picture, 0, 0);
    // The same Gap and centring as in LayoutButtons keep the buttons at their places on the
    // picture; change both together.
    if (picture.IsValid())
        picture.BitBlt(painter, (width() - m_picture.width()) / 2, Gap(), m_picture.width(), m_picture.height(), 0,
                       0);
}
