/*
 * Runs the choice of file types for a deep scan. OnOK asks CountSelectedTypes, which reads the
 * registry and not the tree, so a choice counts once the registry holds it.
 */
#include "app/recovery/deepscansettingdlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/appsettings.h"
#include "app/controls/hyperlink.h"
#include "app/controls/messageboxids.h"
#include "app/recovery/rawfiletypetreectrl.h"
#include "kernel/fs/raw/krawscanmgr.h"
#include "resources/stringids.h"

#include "ui_174.h"

CDeepScanSettingDlg::CDeepScanSettingDlg(QWidget* parent) : CColorfulDialog(174, parent)
{
}

CDeepScanSettingDlg::~CDeepScanSettingDlg() = default;

void CDeepScanSettingDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template174>();
    m_ui->setupUi(this);
    m_ui->c1->setDefault(true);
    connect(m_ui->c1, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

bool CDeepScanSettingDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    m_ui->c1027->SetURL(CAppSettings::WebUrl(kPageDeepScan));
    CenterWindow();
    return true;
}

CRawFileTypeTreeCtrl* CDeepScanSettingDlg::GetTypeTree() const
{
    return m_ui ? m_ui->c1025 : nullptr;
}

int CDeepScanSettingDlg::CountSelectedTypes()
{
    KRawScanMgr registry;
    int selected = 0;
    for (int32_t i = 0; i < registry.GetTypeCount(); ++i) {
        tagRawFileType info;
        // A type whose information cannot be read is left out, so its u32Selected is not looked
        // at.
        if (registry.GetTypeInfo(i, &info) && info.u32Selected != 0)
            ++selected;
    }
    return selected;
}

void CDeepScanSettingDlg::OnOK()
{
    if (CountSelectedTypes() > 0) {
        // IDOK is what the device page waits for before it starts the scan.
        EndDialog(IDOK);
        return;
    }
    // Without EndDialog the dialog stays open, and the user can select a type and press OK again.
    MessageBoxIds(this, kMsgChooseTypes, 0, MB_ICONINFORMATION);
}
