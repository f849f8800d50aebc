/*
 * Asks for the file that a scan result is to be saved in and leaves the resolved path in m_path.
 * UpdateData moves the text between the edit field and m_path through DoDataExchange, and OnBrowse
 * fills the field from a file dialog. OnOK resolves the text, adds the extension and asks before
 * an existing file is replaced; it ends the dialog only when all of this succeeds. The result
 * itself is not written here.
 */
#include "app/recovery/savescanresultdlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/defaultbutton.h"
#include "app/controls/filedialogs.h"
#include "app/controls/messageboxids.h"
#include "app/controls/reportlist.h"
#include "app/controls/stringformat.h"
#include "kernel/base/namehelpers.h"
#include "platform/stringtable.h"
#include "app/controls/apppaths.h"
#include "platform/files.h"
#include "resources/stringids.h"

#include "ui_175.h"

#include <QDir>

namespace {

// Saved results carry ".rrs": the resume page and the load dialog list only those. A name typed or chosen without
// it gets it.
std::string WithResultExtension(std::string path)
{
    // The case of the ending does not matter: "scan.RRS" stays as it is, while "scan" becomes
    // "scan.rrs" and "scan.txt" becomes "scan.txt.rrs".
    if (!QString::fromStdString(path).endsWith(".rrs", Qt::CaseInsensitive))
        path += ".rrs";
    return path;
}

}  // namespace

CSaveScanResultDlg::CSaveScanResultDlg(QWidget* parent) : CColorfulDialog(175, parent)
{
}

CSaveScanResultDlg::~CSaveScanResultDlg() = default;

void CSaveScanResultDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template175>();
    m_ui->setupUi(this);
    SetTextColor(m_ui->c1036, QColor(255, 0, 0));
    m_ui->c1->setDefault(true);
    connect(m_ui->c1, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_ui->c1033, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
}

bool CSaveScanResultDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    CenterWindow();
    return true;
}

void CSaveScanResultDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_path = m_ui->c1032->text().toStdString();
    else
        m_ui->c1032->setText(QString::fromStdString(m_path));
}

void CSaveScanResultDlg::OnBrowse()
{
    // Reads the field first, so that the file dialog starts from what was typed last.
    UpdateData(true);
    const std::string start = m_path.empty() ? ResumeFolder() : m_path;
    std::string chosen = FileDialogs().ChooseSaveFile(this, plat::LoadString(kCaptionSaveResult), start,
                                                      "*.rrs (*.rrs)");
    if (chosen.empty())
        return;
    m_path = WithResultExtension(chosen);
    UpdateData(false);
}

std::string CSaveScanResultDlg::ResolvePath(const std::string& typed)
{
    std::string text = typed;
    TrimBlanks(text);
    if (text.empty())
        return std::string();
    const QString path = QString::fromStdString(text);
    // An absolute path may lie anywhere; only relative ones are tied to the resume folder.
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path).toStdString();
    const std::string folder = ResumeFolder();
    if (folder.empty())
        return std::string();
    const QString base = QDir::cleanPath(QString::fromStdString(folder));
    const QString joined = QDir::cleanPath(base + "/" + path);
    // cleanPath has folded the ".." parts: with the base "/u/results", the text "a/../b" gives
    // "/u/results/b" and passes, while "../b" gives "/u/b" and is refused. The slash in the test
    // also keeps out "/u/results2/b".
    if (!joined.startsWith(base + "/"))
        return std::string();
    // The folder of saved results is made when missing; folders below it are the user's to make.
    if (!EnsureUserDataFolder().empty())
        plat::CreateFolder(base.toStdString());
    return joined.toStdString();
}

void CSaveScanResultDlg::OnOK()
{
    UpdateData(true);
    std::string text = m_path;
    TrimBlanks(text);
    // Tested apart from ResolvePath, so that an empty answer from it means a path that leaves the
    // folder, or no resume folder at all.
    if (text.empty()) {
        MessageBoxIds(this, kMsgEmptyPath, 0, MB_ICONERROR);
        return;
    }
    const std::string resolved = ResolvePath(text);
    if (resolved.empty()) {
        MessageBoxIds(this, kMsgPathLeavesFolder, 0, MB_ICONERROR);
        return;
    }
    // The extension is added before the existence test, so the test looks at the very name that
    // ends up in m_path.
    const std::string path = WithResultExtension(resolved);
    // A result already there is replaced only when the user says so; otherwise the dialog stays for another name.
    if (plat::PathExists(path) &&
        ShowMessageBox(this, FormatStringId(kMsgReplaceResult, path.c_str()), std::string(),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_path = path;
    EndDialog(IDOK);
}
