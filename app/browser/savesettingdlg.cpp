/*
 * Takes a target folder from the user and lets the dialog close with OK only once the folder
 * passes the checks in OnOK. Opening, typing and browsing all end in UpdateSpace, which rereads
 * the edit and works out the free and required space. The edit is the master and m_strFolder a
 * copy refreshed from it, so a new path has to reach the edit first. The checked totals and the
 * recovered volume must be set before the dialog opens.
 */
#include "app/browser/savesettingdlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/defaultbutton.h"
#include "app/controls/filedialogs.h"
#include "app/controls/messageboxids.h"
#include "app/controls/stringformat.h"
#include "app/browser/targetvolume.h"
#include "kernel/base/namehelpers.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include "ui_167.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Relative paths are refused, since they would depend on the working directory. stat follows
// links, so a link to a folder passes.
bool IsExistingFolder(const std::string& folder)
{
    struct stat st {};
    return !folder.empty() && folder[0] == '/' && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CSaveSettingDlg::CSaveSettingDlg(QWidget* parent) : CColorfulDialog(167, parent)
{
}

CSaveSettingDlg::~CSaveSettingDlg() = default;

void CSaveSettingDlg::SetRecoveredVolume(const tagVolumeInfo& info, uint32_t bytesPerSector)
{
    m_bHasVolume = true;
    m_Volume = info;
    m_u32BytesPerSector = bytesPerSector;
}

void CSaveSettingDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template167>();
    m_ui->setupUi(this);
    QPalette warning = m_ui->c1036->palette();
    warning.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_ui->c1036->setPalette(warning);
    m_ui->c1->setDefault(true);
    connect(m_ui->c1, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_ui->c1033, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
    // textEdited fires for typing but not for setText, which is why OnBrowse calls UpdateSpace
    // itself.
    connect(m_ui->c1032, &QLineEdit::textEdited, this, [this] { UpdateSpace(); });
}

void CSaveSettingDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_strFolder = m_ui->c1032->text().toStdString();
    } else {
        m_ui->c1032->setText(QString::fromStdString(m_strFolder));
        m_ui->c1034->setText(QString::fromStdString(m_strFreeSpace));
        m_ui->c1035->setText(QString::fromStdString(m_strRequiredSpace));
    }
}

bool CSaveSettingDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    // UpdateSpace overwrites m_strFolder from the edit, so the edit must already hold the
    // SetFolder text here or that folder is lost.
    UpdateSpace();
    CenterWindow();
    return true;
}

// Example: 10 checked files of 1,000,000 bytes in total need 1,000,000 + 10 * 4096 = 1,040,960
// bytes. If statvfs fails only the free figure drops to 0; the required one stays.
void CSaveSettingDlg::UpdateSpace()
{
    // What the checked files need does not depend on the folder: it is shown before a folder is chosen.
    m_u64RequiredBytes = m_u64CheckedBytes + kSlackPerFile * m_u32CheckedFiles;
    m_strRequiredSpace = FormatSize(static_cast<int64_t>(m_u64RequiredBytes));
    m_strFolder = m_ui->c1032->text().toStdString();
    struct statvfs info {};
    if (!m_strFolder.empty() && ::statvfs(m_strFolder.c_str(), &info) == 0) {
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
        m_u64FreeBytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
        m_strFreeSpace = FormatSize(static_cast<int64_t>(m_u64FreeBytes));
    } else {
        m_u64FreeBytes = 0;
        m_strFreeSpace.clear();
    }
    m_ui->c1034->setText(QString::fromStdString(m_strFreeSpace));
    m_ui->c1035->setText(QString::fromStdString(m_strRequiredSpace));
}

void CSaveSettingDlg::OnBrowse()
{
    std::string folder = FileDialogs().ChooseFolder(this, plat::LoadString(kIdsBrowseTitle), m_strFolder);
    if (!folder.empty())
        m_ui->c1032->setText(QString::fromStdString(folder));
    UpdateSpace();
}

void CSaveSettingDlg::OnOK()
{
    m_strFolder = m_ui->c1032->text().toStdString();
    if (m_strFolder.empty()) {
        MessageBoxIds(this, kIdsSelectFolder, 0, MB_ICONINFORMATION);
        return;
    }
    if (!IsExistingFolder(m_strFolder)) {
        MessageBoxIds(this, kIdsPathMissing, 0, MB_ICONINFORMATION);
        return;
    }
    // The space may have changed since the last edit, so it is measured again before the
    // comparison. Free space equal to the need is enough.
    UpdateSpace();
    if (static_cast<int64_t>(m_u64FreeBytes) < static_cast<int64_t>(m_u64RequiredBytes)) {
        MessageBoxIds(this, kIdsNoSpace, 0, MB_ICONINFORMATION);
        return;
    }
    if (m_bHasVolume && IsFolderOnVolume(m_strFolder, m_Volume, m_u32BytesPerSector)) {
        std::string text = FormatStringId(kIdsOnRecoveredVolume, m_strFolder.c_str(),
                                          DescribeFolderStorage(m_strFolder).strName.c_str());
        if (ShowMessageBox(this, text, std::string(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    EndDialog(IDOK);
}
