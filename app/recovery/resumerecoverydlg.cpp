/*
 * Lists the saved scan results of the resume folder and hands the chosen one to a recovery
 * session. Each activation reads the file headers afresh into m_rows, sorts them by save time and
 * makes one list item per row in the same order; OnContinue depends on this match of item and row
 * number. Continue and Load from file both end in Resume, which runs the session and reports its
 * outcome. m_ui is null until SetupTemplate has run, so several methods test it first.
 */
#include "app/recovery/resumerecoverydlg.h"

#include "app/controls/appresources.h"
#include "app/controls/apppaths.h"
#include "app/controls/darkbutton.h"
#include "app/controls/filedialogs.h"
#include "app/controls/messageboxids.h"
#include "app/controls/reportlist.h"
#include "app/recovery/recoverywords.h"
#include "app/session/globalparamtable.h"
#include "app/session/recoverysession.h"
#include "kernel/base/volumeinfo.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include "ui_139.h"

#include <QDir>
#include <QPainter>

#include <algorithm>

CResumeRecoveryDlg::CResumeRecoveryDlg(QWidget* parent)
    : CColorfulPage(139, parent), m_volumeImage(QPixmap::fromImage(LoadIconResource(168, 48))),
      m_deviceImage(QPixmap::fromImage(LoadIconResource(169, 48)))
{
}

CResumeRecoveryDlg::~CResumeRecoveryDlg() = default;

void CResumeRecoveryDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template139>();
    m_ui->setupUi(this);
    connect(m_ui->c1009, &QAbstractButton::clicked, this, [this] { OnContinue(); });
    connect(m_ui->c1010, &QAbstractButton::clicked, this, [this] { OnLoadFromFile(); });
    connect(m_ui->c1021, &QAbstractButton::clicked, this, [] { OnBackToStart(); });
}

bool CResumeRecoveryDlg::OnInitDialog()
{
    CColorfulPage::OnInitDialog();
    m_ui->c1005->setFont(BoldFont(this));
    m_ui->c1006->setFont(BoldFont(this));
    SetupReportList(m_ui->c1004);
    m_ui->c1004->setIconSize(QSize(48, 48));
    // The order matters: ListFolder fills the columns by number, 0 for the volume, 1 for the
    // module and 2 for the date.
    SetReportColumns(m_ui->c1004, {{kColumnVolume, Qt::AlignLeft, 200},
                                   {kColumnModule, Qt::AlignRight, 150},
                                   {kColumnDate, Qt::AlignLeft, 120}});
    m_ui->c1021->SetSounds(true, true);
    m_ui->c1009->SetSounds(true, true);
    return true;
}

QTreeWidget* CResumeRecoveryDlg::GetHistoryList() const
{
    return m_ui ? m_ui->c1004 : nullptr;
}

void CResumeRecoveryDlg::OnViewActivate(bool activate)
{
    if (!m_ui)
        return;
    // Rows and items are emptied together, also when the page is left, so no item number can point
    // to a row that is gone.
    m_rows.clear();
    m_ui->c1004->clear();
    if (activate)
        ListFolder();
}

bool CResumeRecoveryDlg::CompareSaveTime(const tagResumeHistoryItem& a, const tagResumeHistoryItem& b)
{
    return SystemTimeToFileTime(a.saveTime) < SystemTimeToFileTime(b.saveTime);
}

std::string CResumeRecoveryDlg::FormatSaveTime(const tagSystemTime& t)
{
    // The numbers are not padded, so these texts do not sort by time: "2026-10-1" would come
    // before "2026-2-3". The order comes from CompareSaveTime, which compares the times
    // themselves.
    return std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" + std::to_string(t.wDay) + " " +
           std::to_string(t.wHour) + ":" + std::to_string(t.wMinute) + ":" + std::to_string(t.wSecond);
}

void CResumeRecoveryDlg::ListFolder()
{
    const std::string folder = ResumeFolder();
    if (folder.empty())
        return;
    const QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList({"*.rrs"}, QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        tagResumeHistoryItem row;
        row.strPath = folder + "/" + name.toStdString();
        // A file whose header cannot be read is left out of the list without a message.
        if (CGlobalParamTable::ReadScanResultHeader(row.strPath, &row.saveTime, &row.strVolumeName, &row.u32Module,
                                                    &row.u32VolumeKind))
            m_rows.push_back(std::move(row));
    }
    // Sorted before the items are made, so that item n shows m_rows[n]. Results with equal save
    // times keep the order in which the folder listed them.
    std::stable_sort(m_rows.begin(), m_rows.end(), CompareSaveTime);
    for (const tagResumeHistoryItem& row : m_rows) {
        auto* item = new QTreeWidgetItem(m_ui->c1004);
        item->setText(0, QString::fromStdString(row.strVolumeName));
        item->setIcon(0, QIcon(row.u32VolumeKind == kVolumeWholeDisk ? m_deviceImage : m_volumeImage));
        item->setText(1, QString::fromStdString(CGlobalParamTable::GetModuleName(row.u32Module)));
        item->setText(2, QString::fromStdString(FormatSaveTime(row.saveTime)));
        for (int column = 0; column < 3; ++column)
            item->setTextAlignment(column, ReportColumnAlignment(m_ui->c1004, column));
    }
}

void CResumeRecoveryDlg::Resume(const std::string& path)
{
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    // Lives until the method returns, so it also covers the message box of SayRecoveryOutcome.
    CGlobalParamTable::CBusyScope busy(params);
    SayRecoveryOutcome(this, CRecoverySession(*params).Resume(path));
}

void CResumeRecoveryDlg::OnContinue()
{
    const QList<QTreeWidgetItem*> selected = m_ui->c1004->selectedItems();
    // No selection gives -1, which the test below answers with the request to select a result.
    const int row = selected.isEmpty() ? -1 : m_ui->c1004->indexOfTopLevelItem(selected.front());
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        MessageBoxIds(this, kMsgSelectHistory, 0, MB_ICONINFORMATION);
        return;
    }
    // The rows go when a resume shows its page; the path must outlive that.
    const std::string path = m_rows[static_cast<size_t>(row)].strPath;
    Resume(path);
}

void CResumeRecoveryDlg::OnLoadFromFile()
{
    // The resume folder is only where the file dialog starts; the result may be picked elsewhere.
    // An empty path means that nothing was chosen.
    const std::string path = FileDialogs().ChooseOpenFile(this, plat::LoadString(kCaptionOpenResult),
                                                          ResumeFolder(), "*.rrs (*.rrs)");
    if (!path.empty())
        Resume(path);
}

void CResumeRecoveryDlg::OnBackToStart()
{
    ApplicationView().ShowMainPage(kStartMainPage);
}

void CResumeRecoveryDlg::resizeEvent(QResizeEvent* event)
{
    CColorfulPage::resizeEvent(event);
    if (!m_ui)
        return;
    LayoutRightColumn(this, {m_ui->c1006, m_ui->c1009, m_ui->c1021, m_ui->c1030, m_ui->c1010},
                      {m_ui->c1005, m_ui->c1004}, m_ui->c1004, 10);
}

void CResumeRecoveryDlg::paintEvent(QPaintEvent* event)
{
    // The base class paints the page first, so that the list's frame ends up on top of it.
    CColorfulPage::paintEvent(event);
    if (!m_ui)
        return;
    QPainter painter(this);
    DrawListFrame(painter, m_ui->c1004);
}
