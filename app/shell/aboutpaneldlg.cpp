/*
 * Runs a panel of links and two buttons that lives inside a page. SetupTemplate builds the
 * controls and wires the buttons; OnInitDialog then fills the links from the application settings,
 * so it needs the controls to exist. One button runs the modal update check and turns its result
 * into a message, the other edits two switches held by the volume manager. Confirming or
 * cancelling the panel itself does not close it.
 */
#include "app/shell/aboutpaneldlg.h"

#include "app/controls/appsettings.h"
#include "app/shell/checkupdatedlg.h"
#include "app/controls/coolbutton.h"
#include "app/controls/defaultbutton.h"
#include "app/session/globalparamtable.h"
#include "app/controls/hyperlink.h"
#include "app/controls/messageboxids.h"
#include "app/shell/settingdlg.h"
#include "kernel/base/debugtrace.h"

#include "ui_134.h"
#include "resources/stringids.h"

#include <QPainter>

namespace {
}  // namespace

CAboutPanelDlg::CAboutPanelDlg(QWidget* parent) : CColorfulDialog(134, parent)
{
    m_updateSkin.SetSkin(162, 70, 71, 0, 0);
}

// Defaulted here rather than in the header, because unique_ptr can delete Ui::Template134 only
// where its full definition is visible.
CAboutPanelDlg::~CAboutPanelDlg() = default;

void CAboutPanelDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template134>();
    m_ui->setupUi(this);
    m_ui->c1008->SetBackground(&m_updateSkin);
    m_ui->c1008->SetHideFocus(true);
    connect(m_ui->c1008, &QAbstractButton::clicked, this, &CAboutPanelDlg::OnCheckUpdate);
    connect(m_ui->c1010, &QAbstractButton::clicked, this, &CAboutPanelDlg::OnSetting);
}

CHyperLink* CAboutPanelDlg::GetLink(int id) const
{
    // Null when the control with this id is not a CHyperLink, so callers must test the result.
    return qobject_cast<CHyperLink*>(GetDlgItem(id));
}

CCoolButton* CAboutPanelDlg::GetUpdateButton() const
{
    // Null until SetupTemplate has created the controls.
    return m_ui ? m_ui->c1008 : nullptr;
}

bool CAboutPanelDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    // The panel lives inside a page: Enter presses no button there.
    DisableDefaultButtons(this);

    m_ui->c1045->setText(QString::fromStdString(CAppSettings::SalesEmail()));
    // The address is read back from the label, so the link always opens what the user sees.
    m_ui->c1045->SetURL("mailto:" + m_ui->c1045->text().toStdString());
    m_ui->c1044->setText(QString::fromStdString(CAppSettings::SupportEmail()));
    m_ui->c1044->SetURL("mailto:" + m_ui->c1044->text().toStdString());
    m_ui->c1043->setText(QString::fromStdString(CAppSettings::SalesWebSite()));
    m_ui->c1043->SetURL(m_ui->c1043->text().toStdString());
    m_ui->c1046->setText(QString::fromStdString(CAppSettings::WebUrl(-1)));
    m_ui->c1046->SetURL(m_ui->c1046->text().toStdString());
    m_ui->c1009->SetURL(CAppSettings::WebUrl(kPageFeedback));
    m_ui->c1007->SetURL(CAppSettings::WebUrl(kPageHelp));

    m_ui->c1008->SetStateTextColor(CCoolButton::kNormal, QColor(0, 0, 255));
    m_ui->c1010->SetStateTextColor(CCoolButton::kNormal, QColor(0, 0, 255));
    // The width and height repeat the 70 and 71 given to SetSkin in the constructor.
    m_ui->c1008->setGeometry(15, 10, 70, 71);
    return true;
}

void CAboutPanelDlg::OnCheckUpdate()
{
    DebugTrace("Checking for a new version...\n");
    int result = IDCANCEL;
    try {
        CCheckUpdateDlg dialog(nullptr);
        result = dialog.DoModal();
    } catch (...) {
        DebugTrace("UNKNOWN EXCEPTION.(%s,%d)\n", "aboutpaneldlg", 153);
    }
    // IDOK stays silent because the updater has started. IDCANCEL is how the dialog reports an
    // answer without a newer version, so it reaches the last branch.
    if (result == CCheckUpdateDlg::kResultNoUpdater)
        MessageBoxIds(this, kIdsNoUpdater, -1, MB_ICONEXCLAMATION);
    else if (result == CCheckUpdateDlg::kResultFailed)
        MessageBoxIds(this, kMsgUpdateCheckFailed, -1, MB_ICONEXCLAMATION);
    else if (result == CCheckUpdateDlg::kResultCancelled)
        return;
    else if (result != IDOK)
        MessageBoxIds(this, kMsgNoNewVersion, -1, MB_ICONINFORMATION);
}

void CAboutPanelDlg::OnSetting()
{
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    IAppVolumeManager* volumes = params->GetVolumeManager();
    CSettingDlg dialog(this);
    dialog.m_bDynamicVolume = volumes->GetInitDynamicVolume();
    dialog.m_bBasicVolume = volumes->GetInitBasicVolume();
    // The dialog edits its own copies; any result but IDOK leaves the volume manager's switches as
    // they were.
    if (dialog.DoModal() == IDOK) {
        volumes->SetInitBasicVolume(dialog.m_bBasicVolume);
        volumes->SetInitDynamicVolume(dialog.m_bDynamicVolume);
    }
}

void CAboutPanelDlg::OnOK()
{
    // Enter never hides the panel.
}

void CAboutPanelDlg::OnCancel()
{
    // The base handler is not called, so the panel stays open.
    DebugTrace("CAboutPanelDlg::OnCancel();\n");
}

void CAboutPanelDlg::paintEvent(QPaintEvent* event)
{
    CColorfulDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(FrameColor());
    // A one-pixel outline is drawn one pixel past the rectangle's width and height: a panel 100
    // wide needs 99 to keep its right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
