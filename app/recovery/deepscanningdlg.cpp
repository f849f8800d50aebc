/*
 * Shows the progress of a scan on template 184. CopyCounters keeps the raw-file count and
 * DoDataExchange writes it to the label, so the copy must come first for the label to be current.
 */
#include "app/recovery/deepscanningdlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/reportlist.h"

#include "ui_184.h"

CDeepScanningDlg::CDeepScanningDlg(const std::vector<IFileSystem*>& readers, QWidget* parent)
    : CScanDialogBase(184, readers, parent)
{
}

// Defaulted here, where Ui::Template184 is complete, because unique_ptr needs the full type to
// delete it.
CDeepScanningDlg::~CDeepScanningDlg() = default;

void CDeepScanningDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template184>();
    m_ui->setupUi(this);
    SetTextColor(m_ui->c1008, QColor(255, 0, 0));
    SetTextColor(m_ui->c1029, QColor(255, 0, 0));
    SetTextColor(m_ui->c1015, QColor(0, 0, 255));
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

QProgressBar* CDeepScanningDlg::GetBar() const
{
    // Null until SetupTemplate has built the controls.
    return m_ui ? m_ui->c1000 : nullptr;
}

void CDeepScanningDlg::CopyCounters(const tagScanCounters& counters)
{
    m_u32FilesFound = counters.u32RawFilesFound;
}

void CDeepScanningDlg::DoDataExchange(bool saveAndValidate)
{
    CScanDialogBase::DoDataExchange(saveAndValidate);
    if (saveAndValidate || !m_ui)
        return;
    m_ui->c1014->setNum(static_cast<double>(m_u32FilesFound));
}
