/*
 * Builds the main window and moves the user between its pages. There are two levels of pages:
 * m_wndPageManager holds the main pages, and one of these, m_wndRecoveryPage, holds the recovery
 * pages, so showing a recovery page may need a switch at both levels. Tab and module clicks arrive
 * as messages in customEvent, which handles them under a busy scope or queues them until
 * OnStateIdle posts them again. OnStartModule then opens the chosen module's page or runs the
 * wizard. An update check runs beside all this and may end the program in favour of the updater.
 */
#include "app/shell/mainframe.h"

#include "app/browser/filelistdlg.h"
#include "app/controls/appresources.h"
#include "app/controls/coolbutton.h"
#include "app/controls/messageboxids.h"
#include "app/controls/stringformat.h"
#include "app/controls/urlopener.h"
#include "app/controls/wndmessage.h"
#include "app/recovery/deviceaccessnotice.h"
#include "app/recovery/deepscanningdlg.h"
#include "app/recovery/deviceselectdlg.h"
#include "app/recovery/filesystemscoredlg.h"
#include "app/recovery/lostpartitiondlg.h"
#include "app/recovery/progressdlg.h"
#include "app/recovery/resumerecoverydlg.h"
#include "app/recovery/scanningdevicedlg.h"
#include "app/shell/helpviewpage.h"
#include "app/shell/startpagedlg.h"
#include "app/shell/updatecheck.h"
#include "app/shell/vieweulapagedlg.h"
#include "app/wizard/recoverywizarddlg.h"
#include "kernel/base/debugtrace.h"
#include "kernel/base/volumeinfo.h"
#include "platform/files.h"
#include "resources/stringids.h"

#include <QApplication>
#include <QShortcut>

#include <sys/vfs.h>

namespace {

// Not owned. Null until SetMainFrame is called, and null again once the registered frame is
// destroyed.
CMainFrame* g_pMainFrame = nullptr;

constexpr int kTopBarHeight = CTopBarWnd::kHeight;
constexpr int kStateBarHeight = CStateBarWnd::kHeight;

constexpr int kFirstModuleButton = CStartPageDlg::kFirstButtonId;

// Magic numbers of the CD and DVD file systems.
constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

}  // namespace

CMainFrame* GetMainFrame()
{
    return g_pMainFrame;
}

// The global parameters and the hint target belong to the frame, so they are switched together
// with the pointer; null clears all three.
void SetMainFrame(CMainFrame* frame)
{
    g_pMainFrame = frame;
    SetGlobalParams(frame != nullptr ? frame->GetGlobalParams() : nullptr);
    SetHintTarget(frame != nullptr ? frame->GetStateBar() : nullptr);
}

CMainFrame::CMainFrame()
    : m_pStartPage(std::make_unique<CStartPageDlg>()), m_pCaseStudyPage(CHelpViewPage::CreateObject()),
      m_pEulaPage(std::make_unique<CViewEULAPageDlg>()), m_pDevicePage(std::make_unique<CDeviceSelectDlg>()),
      m_pLostPartitionPage(std::make_unique<CLostPartitionDlg>()),
      m_pCandidatePage(std::make_unique<CFileSystemScoreDlg>()), m_pFileListPage(std::make_unique<CFileListDlg>()),
      m_pResumePage(std::make_unique<CResumeRecoveryDlg>())
{
    m_globalParams.SetView(this);
}

CMainFrame::~CMainFrame()
{
    // Only the registered frame clears the globals, so destroying another one leaves them alone.
    // It happens here because the state bar and parameters they point to are members and still
    // exist.
    if (g_pMainFrame == this)
        SetMainFrame(nullptr);
    m_globalParams.SetView(nullptr);
    // A page that never got a parent window is not deleted by one.
    if (m_pCaseStudyPage != nullptr && m_pCaseStudyPage->parentWidget() == nullptr)
        delete m_pCaseStudyPage;
}

bool CMainFrame::Create(const QString& title, const QRect& rect)
{
    // The window class: the program's icon, no background of its own (the bars and pages cover it all).
    setWindowIcon(LoadIconSet(165));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(title);
    setMinimumSize(kMinWidth, kMinHeight);
    // The size must be set before OnCreate, which lays out the bars and pages from width() and
    // height().
    setGeometry(rect);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { OnHelpInfo(); });
    return OnCreate() != -1;
}

void CMainFrame::CreateQuickHelpPage(int width, int height)
{
    DebugTrace("Creating eula page...\n");
    m_pEulaPage->Create(&m_wndPageManager);
    m_pEulaPage->setGeometry(0, 0, width, height);
}

// Builds from the outside in: the bars, then the page manager in the space between them, then the
// pages, which take their size from the manager. Pages are added to their managers only after they
// have been created and sized.
int CMainFrame::OnCreate()
{
    // The update check runs beside the window: the pages are built and used while it asks.
    StartUpdateCheck();

    const int l = 0;
    const int t = 0;
    const int r = width();
    const int b = height();
    DebugTrace("Creating statebar...\n");
    m_wndStateBar.setParent(this);
    m_wndStateBar.setGeometry(l, b - kStateBarHeight, r - l, kStateBarHeight);
    m_wndStateBar.show();

    DebugTrace("Creating topbar...\n");
    m_wndTopBar.Create(this, QRect(l, t, r - l, kTopBarHeight));

    DebugTrace("Creating main page manager...\n");
    m_wndPageManager.setParent(this);
    // The manager gets what the bars leave: in a frame 600 high with a top bar of 60 and a state
    // bar of 20 it starts at 60 and is 520 high. resizeEvent repeats this sum, so change both
    // together.
    m_wndPageManager.setGeometry(l, t + kTopBarHeight, r - l, b - kStateBarHeight - (t + kTopBarHeight));
    m_wndPageManager.show();
    const int w = m_wndPageManager.width();
    const int h = m_wndPageManager.height();

    DebugTrace("Creating start page...\n");
    m_pStartPage->Create(&m_wndPageManager);
    m_pStartPage->setGeometry(0, 0, w, h);

    DebugTrace("Creating recovery page...\n");
    m_wndRecoveryPage.setParent(&m_wndPageManager);
    m_wndRecoveryPage.hide();
    m_wndRecoveryPage.setGeometry(0, 0, w, h);

    if (IsSystemOnCdRom()) {
        CreateQuickHelpPage(w, h);
    } else {
        if (m_pCaseStudyPage->Create(&m_wndPageManager, QRect(0, 0, w, h))) {
            m_pCaseStudyPage->OnInitialUpdate();
            m_pCaseStudyPage->setGeometry(0, 0, w, h);
        }
        // Tests HasWindow, as GetHelpPage and the AddView choice below do, so all three agree on
        // which page is in use.
        if (!m_pCaseStudyPage->HasWindow())
            CreateQuickHelpPage(w, h);
    }

    // The bars borrow the start page's font, so this has to follow its creation. They are given a
    // pointer to the member, not to a temporary.
    m_frameFont = m_pStartPage->font();
    m_wndTopBar.SetFont(&m_frameFont);
    m_wndStateBar.SetFont(&m_frameFont);

    DebugTrace("Creating child pages of recovery page...\n");
    // In the order of their page numbers; their templates are 136, 137, 138, 140 and 139.
    CColorfulPage* recoveryPages[] = {m_pDevicePage.get(), m_pLostPartitionPage.get(), m_pCandidatePage.get(),
                                      m_pFileListPage.get(), m_pResumePage.get()};
    for (CColorfulPage* page : recoveryPages) {
        page->Create(&m_wndRecoveryPage);
        page->setGeometry(0, 0, w, h);
        // The position in this list becomes the page number: GetShownRecoveryPage casts the active
        // index straight to RecoveryPage. A new page must keep the list and the enum in step.
        m_wndRecoveryPage.AddView(page);
    }

    DebugTrace("Activating the device page...\n");
    m_wndRecoveryPage.ShowViewAt(kDevicePage);

    DebugTrace("Appending the start page...\n");
    // The order of the AddView calls matters here too, since GetShownMainPage casts the index to
    // MainPage: start page first, recovery second, help or EULA third.
    m_wndPageManager.AddView(m_pStartPage.get());
    DebugTrace("Appending the recovery page...\n");
    m_wndPageManager.AddView(&m_wndRecoveryPage);
    // On a CD system the case study page's Create was never called, so HasWindow is false and the
    // EULA page takes the third place.
    if (m_pCaseStudyPage->HasWindow()) {
        DebugTrace("Appending the case study page...\n");
        m_wndPageManager.AddView(m_pCaseStudyPage);
    } else {
        DebugTrace("Appending the eula page...\n");
        m_wndPageManager.AddView(m_pEulaPage.get());
    }

    DebugTrace("Activating the start page...\n");
    m_wndPageManager.ShowViewAt(kStartMainPage);
    return 0;
}

void CMainFrame::StartUpdateCheck()
{
    m_pUpdateCheck = std::make_unique<CUpdateCheck>(UpdaterFolder(), CUpdateCheck::kTimeoutMs);
    // Connected before Start, so that a check that finishes quickly is not missed.
    connect(m_pUpdateCheck.get(), &CUpdateCheck::Finished, this, [this] { OnUpdateCheckDone(); });
    m_pUpdateCheck->Start();
}

// The program ends only if three things hold in turn: the check found a newer version, the user is
// idle on the start page, and the updater really started. If one fails, the program carries on.
void CMainFrame::OnUpdateCheckDone()
{
    if (m_pUpdateCheck->GetOutcome() != CUpdateCheck::kNewer)
        return;
    // The program ends for the updater only before any work began: on the start page, with no modal dialog (a
    // scan, a save) open. Otherwise the next start asks again.
    if (m_wndPageManager.GetActiveIndex() != 0 || QApplication::activeModalWidget() != nullptr) {
        DebugTrace("A newer version is available; the updater is left for the next start.\n");
        return;
    }
    // The program ends only for an updater that started; a reply alone never ends it.
    if (CUpdateCheck::StartUpdater(UpdaterFolder()))
        EndProcess(0);
}

std::string CMainFrame::UpdaterFolder() const
{
    return plat::ProgramFolder();
}

void CMainFrame::EndProcess(int code)
{
    CUpdateCheck::EndProcess(code);
}

CSingleView* CMainFrame::GetHelpPage()
{
    if (m_pCaseStudyPage->HasWindow())
        return m_pCaseStudyPage;
    return m_pEulaPage.get();
}

// Judges by the file system type of the root folder. A failed statfs counts as "not on a CD",
// which leads to the normal help page.
bool CMainFrame::IsSystemOnCdRom()
{
    struct statfs info;
    if (::statfs("/", &info) != 0)
        return false;
    // The type of f_type differs between architectures, so both sides are compared as long.
    return static_cast<long>(info.f_type) == kIso9660Magic || static_cast<long>(info.f_type) == kUdfMagic;
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int r = width();
    const int b = height();
    m_wndTopBar.setGeometry(0, 0, r, kTopBarHeight);
    m_wndStateBar.setGeometry(0, b - kStateBarHeight, r, kStateBarHeight);
    m_wndPageManager.setGeometry(0, kTopBarHeight, r, b - kStateBarHeight - kTopBarHeight);
}

void CMainFrame::customEvent(QEvent* event)
{
    const CWndMessage* message = CWndMessage::From(event);
    // Null means the event is not one of the program's own messages; Qt's default handling gets
    // it.
    if (message == nullptr) {
        QWidget::customEvent(event);
        return;
    }
    switch (message->Message()) {
    case WM_TOPBAR_SELECT:
    case WM_STARTPAGE_MODULE: {
        // Both rescan the devices and switch pages: never inside other work that delivers waiting events, nor
        // inside one another. They wait, in their order, until the state is idle.
        if (m_globalParams.IsBusy()) {
            // The queue is bounded, so repeated clicks during long work cannot pile up; those
            // beyond kMaxDeferredMessages are lost.
            if (m_deferred.size() < kMaxDeferredMessages)
                m_deferred.push_back({message->Message(), message->WParam(), message->LParam()});
            else
                DebugTrace("A page change arrived while busy and was dropped.\n");
            break;
        }
        // Keeps the state busy until the handler returns. The handlers open message boxes and the
        // wizard, whose event loops can deliver another such message; it then finds IsBusy true
        // and is queued instead of running inside this one.
        CGlobalParamTable::CBusyScope busy(&m_globalParams);
        if (message->Message() == WM_TOPBAR_SELECT)
            OnSwitchView(message->WParam());
        else
            OnStartModule(message->WParam());
        break;
    }
    default:
        QWidget::customEvent(event);
        break;
    }
}

void CMainFrame::ResetResultViews()
{
    m_pFileListPage->ResetBrowser();
}

int CMainFrame::OnSwitchView(uintptr_t tab)
{
    m_wndPageManager.ShowViewAt(static_cast<int>(tab));
    // Rescans only when the device page is the one shown and has no rows. A filled list, or a
    // candidate or file list page with results, is left as it is.
    if (tab == kRecoveryMainPage && GetShownRecoveryPage() == kDevicePage && m_pDevicePage->GetDeviceRowCount() == 0) {
        m_globalParams.RefreshVolumes();
        SayWhenNoDevice(kDevicePage);
        m_wndRecoveryPage.ShowViewAt(kDevicePage);
    }
    return 0;
}

// Does nothing while there is at least one volume. Otherwise, without a notice the error box
// appears; with one, it appears as a box only if the next page is not the device page, which shows
// it itself.
void CMainFrame::SayWhenNoDevice(RecoveryPage next)
{
    if (m_globalParams.GetVolumeManager()->GetVolumeCount() != 0)
        return;
    // The device page's notice names the disks that were left out and says why; the box only when nothing does.
    const std::string notice = DeviceAccessNotice();
    if (notice.empty())
        MessageBoxIds(this, kMsgNoDevice, 0, MB_ICONERROR);
    else if (next != kDevicePage)
        ShowMessageBox(this, notice, std::string(), MB_ICONEXCLAMATION);
}

// The volume's kind outranks the flag: a whole disk gives the deep scan even when onlyDeleted is
// set. A null volume or a failed query is treated as kind 0, so a value left by a failed call is
// not used.
uint32_t CMainFrame::WizardModuleFor(IVolumeIO* volume, bool onlyDeleted)
{
    uint32_t kind = 0;
    if (volume == nullptr || AsResultCode(volume->GetVolumeKind(kind)) != ResultCode::kSuccess)
        kind = 0;
    if (kind == kVolumeWholeDisk)
        return kModuleDeepScan;
    return onlyDeleted ? kModuleUndelete : kModuleAdvanced;
}

// Handles both the module buttons and the wizard. Results on show are either returned to or, after
// a question, given up; then the devices are read again and the chosen page or the wizard opens.
int CMainFrame::OnStartModule(uintptr_t buttonId)
{
    // The four ids from kFirstModuleButton on map to modules 0 to 3: the first id plus 2 is module
    // 2. Plus 4 is outside the range, and such an id starts the wizard.
    const bool moduleChosen = buttonId >= kFirstModuleButton && buttonId < kFirstModuleButton + 4;
    const uint32_t module = moduleChosen ? static_cast<uint32_t>(buttonId - kFirstModuleButton) : 0;

    const RecoveryPage shown = GetShownRecoveryPage();
    if (shown == kCandidatePage || shown == kFileListPage) {
        // Choosing the module whose results are already shown only brings them back into view,
        // without a question or a rescan.
        if (moduleChosen && module == m_globalParams.GetRecoveryModule()) {
            m_wndTopBar.SelectTab(kRecoveryMainPage);
            m_wndPageManager.ShowViewAt(kRecoveryMainPage);
            return 0;
        }
        const std::string question =
            "Close " + CGlobalParamTable::GetModuleName(m_globalParams.GetRecoveryModule()) + "?";
        if (ShowMessageBox(this, question, std::string(), MB_YESNO | MB_ICONQUESTION) == IDNO) {
            m_pStartPage->RepaintButtons();
            return 0;
        }
    }

    // From here on the earlier results are given up. The file list is reset before the volumes are
    // refreshed, so it does not go on showing files from the old set.
    ResetResultViews();
    m_globalParams.RefreshVolumes();
    // The wizard and the resume page do not show the device page's notice.
    SayWhenNoDevice(!moduleChosen ? kNoRecoveryPage : module == kModuleResume ? kResumePage : kDevicePage);

    if (moduleChosen) {
        m_globalParams.SetRecoveryModule(module);
        m_wndTopBar.SelectTab(kRecoveryMainPage);
        m_wndPageManager.ShowViewAt(kRecoveryMainPage);
        m_wndRecoveryPage.ShowViewAt(module == kModuleResume ? kResumePage : kDevicePage);
        return 0;
    }

    CRecoveryWizardDlg wizard(this);
    IVolumeIO* volume = nullptr;
    // The selected volume is asked for only after the wizard was not cancelled. No selection is
    // treated like a cancel.
    if (wizard.DoModal() != IDCANCEL && (volume = m_globalParams.GetSelectedVolumeIO()) != nullptr) {
        // The module is set before the device is opened, so code reached from OpenSelectedDevice
        // already sees the new one.
        m_globalParams.SetRecoveryModule(WizardModuleFor(volume, wizard.GetOnlyDeleted()));
        m_wndTopBar.update();
        if (CDeviceSelectDlg::OpenSelectedDevice(wizard.GetOnlyDeleted(), wizard.GetUseDeepScan(),
                                                 wizard.GetDeepScanOnly(), false, this)) {
            m_wndTopBar.SelectTab(kRecoveryMainPage);
            m_wndPageManager.ShowViewAt(kRecoveryMainPage);
        } else {
            m_wndRecoveryPage.ShowViewAt(kDevicePage);
        }
    } else {
        // The old results are gone, so the inner page returns to the device page. Left on the
        // candidate or file list page, it would make the next start ask whether to close them.
        m_wndRecoveryPage.ShowViewAt(kDevicePage);
    }
    m_pStartPage->RepaintWizardButton();
    return 0;
}

void CMainFrame::ShowMainPage(MainPage page)
{
    m_wndPageManager.ShowViewAt(page);
    m_wndTopBar.SelectTab(page);
}

MainPage CMainFrame::GetShownMainPage()
{
    return static_cast<MainPage>(m_wndPageManager.GetActiveIndex());
}

void CMainFrame::ShowRecoveryPage(RecoveryPage page)
{
    m_wndRecoveryPage.ShowViewAt(page);
}

void CMainFrame::RefreshTopBar()
{
    m_wndTopBar.update();
}

RecoveryPage CMainFrame::GetShownRecoveryPage()
{
    return static_cast<RecoveryPage>(m_wndRecoveryPage.GetActiveIndex());
}

void CMainFrame::OnStateIdle()
{
    std::vector<tagDeferredMessage> deferred;
    // The queue is emptied before anything is posted, so messages deferred later go into a fresh
    // one. Posting rather than calling the handlers sends each message through the busy test in
    // customEvent again, in the original order.
    deferred.swap(m_deferred);
    for (const tagDeferredMessage& message : deferred)
        PostWndMessage(this, message.u32Message, message.wParam, message.lParam);
}

// One dialog serves all steps in turn, and the loop has no early exit: a later step must not rely
// on an earlier one having succeeded.
void CMainFrame::RunProgressSteps(std::span<const tagProgressStep> steps, bool marquee)
{
    CProgressDlg dialog(this);
    for (const tagProgressStep& step : steps)
        dialog.Run(step.job, step.parameter, step.strCaption, marquee);
}

// The user's answer and the count are separate: bKept is true only for IDOK, while the number of
// files found is filled in even when the scan is not kept.
tagScanRun CMainFrame::RunScan(ScanKind kind, const std::vector<IFileSystem*>& readers)
{
    tagScanRun run;
    if (kind == ScanKind::kDeep) {
        CDeepScanningDlg scan(readers, this);
        run.bKept = scan.DoModal() == IDOK;
        run.u32FilesFound = scan.GetFilesFound();
    } else {
        CScanningDeviceDlg scan(readers, this);
        run.bKept = scan.DoModal() == IDOK;
        // The count must be copied here, because the dialog that holds it is destroyed at the end
        // of the branch.
        run.u32FilesFound = scan.GetCounters().u32RawFilesFound;
    }
    return run;
}

// Returns true on each path, even when the file is missing or does not open, because the user has
// been told and the request counts as handled.
bool CMainFrame::OnHelpInfo()
{
    const std::string path = plat::ProgramFolder() + "/help.chm";
    if (!plat::PathExists(path)) {
        // No program could open a file that is not there: say what is wrong.
        ShowMessageBox(this, FormatStringId(kMsgHelpMissing, path.c_str()), std::string(), MB_ICONEXCLAMATION);
        return true;
    }
    if (!OpenOrReport(this, path, kMsgHelpNotOpened))
        DebugTrace("The help file %s cannot be opened.\n", path.c_str());
    return true;
}
