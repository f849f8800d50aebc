// The main window: the top bar (123 px), the main page manager and the status bar (25 px), the pages, and the
// application state. It switches pages when a tab (WM_TOPBAR_SELECT) or a start-page module button
// (WM_STARTPAGE_MODULE) is chosen. It is the application state's view: it shows the pages and runs the progress
// and scan dialogs the state and the recovery session ask for. Nothing outside the shell knows it: the pages reach
// the state through GetGlobalParams, and the state reaches the frame only as its view.
#pragma once

#include "app/controls/multiviewmanager.h"
#include "app/recovery/bothviewandmanager.h"
#include "app/session/globalparamtable.h"
#include "app/session/iapplicationview.h"
#include "app/shell/statebarwnd.h"
#include "app/shell/topbarwnd.h"

#include <QFont>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CDeviceSelectDlg;
class CFileListDlg;
class CFileSystemScoreDlg;
class CHelpViewPage;
class CLostPartitionDlg;
class CResumeRecoveryDlg;
class CStartPageDlg;
class CUpdateCheck;
class CViewEULAPageDlg;
class IVolumeIO;

class CMainFrame : public QWidget, public IApplicationView {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 750;
    static constexpr int kMinHeight = 570;

    CMainFrame();
    ~CMainFrame() override;

    // Creates the window with its bars and pages (without showing it); false when the creation failed.
    bool Create(const QString& title, const QRect& rect);

    CTopBarWnd* GetTopBar() { return &m_wndTopBar; }
    CStateBarWnd* GetStateBar() { return &m_wndStateBar; }
    CMultiViewManager* GetPageManager() { return &m_wndPageManager; }
    CBothViewAndManager* GetRecoveryPage() { return &m_wndRecoveryPage; }
    CGlobalParamTable* GetGlobalParams() { return &m_globalParams; }
    CStartPageDlg* GetStartPage() { return m_pStartPage.get(); }
    CDeviceSelectDlg* GetDevicePage() { return m_pDevicePage.get(); }
    // Main page 2: the case-study page, or the quick-help page when that has no window.
    CSingleView* GetHelpPage();

    // Empties the found-files page's browser.
    void ResetResultViews() override;

    // The tab's main page; the device page is refilled when it is shown with an empty list.
    int OnSwitchView(uintptr_t tab);
    // A start-page button: chooses the module (1003-1006) or runs the wizard (any other id).
    int OnStartModule(uintptr_t buttonId);
    // The help key: opens help.chm beside the program.
    bool OnHelpInfo();
    // After a volume scan that listed nothing: the box that says so, unless the device page's notice says which
    // disks were left out and why (a page other than the device page gets the notice in a box).
    void SayWhenNoDevice(RecoveryPage next);
    // The update check started with the window; null before Create.
    CUpdateCheck* GetUpdateCheck() { return m_pUpdateCheck.get(); }

    // The module a wizard run sets for the volume it chose: Deep Scan Recovery for a whole physical device, else
    // Undelete or Advanced Recovery by the wizard's "only deleted files" answer. A volume whose kind cannot be read
    // is not a whole disk.
    static uint32_t WizardModuleFor(IVolumeIO* volume, bool onlyDeleted);

    // The application view.
    void ShowMainPage(MainPage page) override;
    MainPage GetShownMainPage() override;
    void ShowRecoveryPage(RecoveryPage page) override;
    RecoveryPage GetShownRecoveryPage() override;
    void RefreshTopBar() override;
    void RunProgressSteps(std::span<const tagProgressStep> steps, bool marquee) override;
    // The full scan under CScanningDeviceDlg, the deep scan under CDeepScanningDlg, owned by the frame.
    tagScanRun RunScan(ScanKind kind, const std::vector<IFileSystem*>& readers) override;
    // Posts again the module choices and tab changes that arrived while the state was busy, in their order.
    void OnStateIdle() override;

protected:
    // True when the system lies on a CD-ROM: main page 2 is then the quick-help page.
    virtual bool IsSystemOnCdRom();
    int OnCreate();
    void resizeEvent(QResizeEvent* event) override;
    void customEvent(QEvent* event) override;
    // The folder of the updater and of the old "lastversion.ini".
    virtual std::string UpdaterFolder() const;
    // Ends the process at once with the code, after the updater started.
    virtual void EndProcess(int code);

private:
    // A module choice or tab change kept while the state is busy.
    struct tagDeferredMessage {
        uint32_t u32Message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    // More than this many are not kept: nobody clicks that fast, and the queue stays bounded.
    static constexpr size_t kMaxDeferredMessages = 16;

    void CreateQuickHelpPage(int width, int height);
    void StartUpdateCheck();
    // A newer version starts the updater and ends the program, unless the user has left the start page or work is
    // under way in a modal dialog.
    void OnUpdateCheckDone();

    CTopBarWnd m_wndTopBar;
    CStateBarWnd m_wndStateBar;
    CMultiViewManager m_wndPageManager;
    std::unique_ptr<CStartPageDlg> m_pStartPage;
    CBothViewAndManager m_wndRecoveryPage;
    CHelpViewPage* m_pCaseStudyPage;
    std::unique_ptr<CViewEULAPageDlg> m_pEulaPage;
    std::unique_ptr<CDeviceSelectDlg> m_pDevicePage;
    std::unique_ptr<CLostPartitionDlg> m_pLostPartitionPage;
    std::unique_ptr<CFileSystemScoreDlg> m_pCandidatePage;
    std::unique_ptr<CFileListDlg> m_pFileListPage;
    std::unique_ptr<CResumeRecoveryDlg> m_pResumePage;
    CGlobalParamTable m_globalParams;
    QFont m_frameFont;
    std::vector<tagDeferredMessage> m_deferred;
    std::unique_ptr<CUpdateCheck> m_pUpdateCheck;
};

// The application's main window; null before the application names one and after it is gone.
CMainFrame* GetMainFrame();
// Names the main window (null: none), and with it the program's application state (GetGlobalParams) and the
// pages' hint target (GetHintTarget, its status bar).
void SetMainFrame(CMainFrame* frame);
