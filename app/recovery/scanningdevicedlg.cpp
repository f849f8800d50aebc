/*
 * Supplies the scan dialog's hooks from template 147. The base's SetValue calls CopyCounters on
 * each report and UpdateData less often, so the counter fields are a snapshot between the pass's
 * record and the labels that DoDataExchange fills. The controls exist only once SetupTemplate has
 * run, which is why the other methods test m_ui first.
 */
#include "app/recovery/scanningdevicedlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/reportlist.h"

#include "ui_147.h"

CScanningDeviceDlg::CScanningDeviceDlg(const std::vector<IFileSystem*>& readers, QWidget* parent)
    : CScanDialogBase(147, readers, parent)
{
}

// Defined here because unique_ptr needs the complete Ui::Template147 to delete it, and the header
// only declares that class.
CScanningDeviceDlg::~CScanningDeviceDlg() = default;

void CScanningDeviceDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template147>();
    m_ui->setupUi(this);
    SetTextColor(m_ui->c1008, QColor(255, 0, 0));
    SetTextColor(m_ui->c1029, QColor(255, 0, 0));
    SetTextColor(m_ui->c1015, QColor(0, 0, 255));
    // The button goes through the virtual OnCancel, so it asks the same question as closing the
    // window.
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

QProgressBar* CScanningDeviceDlg::GetBar() const
{
    return m_ui ? m_ui->c1000 : nullptr;
}

void CScanningDeviceDlg::CopyCounters(const tagScanCounters& counters)
{
    m_u32FatBootSectors = counters.u32FatBootSectors;
    m_u32FatFolders = counters.u32FatDirectoryStarts;
    m_u32FatFolderParts = counters.u32FatDirectorySectors;
    m_u32FatFiles = counters.u32FatFileEntries;
    m_u32NtfsBootSectors = counters.u32NtfsBootSectors;
    m_u32NtfsFiles = counters.u32NtfsFileRecords;
    m_u32TotalFiles = m_u32FatFiles + m_u32NtfsFiles;
}

void CScanningDeviceDlg::DoDataExchange(bool saveAndValidate)
{
    CScanDialogBase::DoDataExchange(saveAndValidate);
    if (saveAndValidate || !m_ui)
        return;
    m_ui->c1004->setNum(static_cast<double>(m_u32FatFiles));
    m_ui->c1005->setNum(static_cast<double>(m_u32FatFolders));
    m_ui->c1006->setNum(static_cast<double>(m_u32FatFolderParts));
    m_ui->c1007->setNum(static_cast<double>(m_u32FatBootSectors));
    m_ui->c1012->setNum(static_cast<double>(m_u32NtfsFiles));
    m_ui->c1013->setNum(static_cast<double>(m_u32NtfsBootSectors));
    m_ui->c1014->setNum(static_cast<double>(m_u32TotalFiles));
}
