// What the application state and the recovery session ask of the windows that show them: pages shown, progress and
// scan dialogs run. The main frame implements it; neither the state nor the session knows anything else of a
// window.
#pragma once

#include "app/session/progressjob.h"
#include "app/session/recoverypage.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class IFileSystem;

// One job of a run under a progress dialog, with the dialog's caption while it runs.
struct tagProgressStep {
    ProgressJob job;
    void* parameter;
    std::string strCaption;
};

enum class ScanKind {
    kFull,  // the full scan: the file-system readers' counters on show
    kDeep,  // the deep scan: the count of files found on show
};

// How the pass of a scan ended.
struct tagScanRun {
    bool bKept = false;           // it reached the end, or the user kept what it had collected
    uint32_t u32FilesFound = 0;   // files found by their signatures
};

// Every operation has a do-nothing default, which is also the view of a state that no window shows: pages stay
// unshown, a run's jobs run one after the other without a dialog, and a scan has no pass to run.
class IApplicationView {
public:
    virtual ~IApplicationView() = default;

    // Shows the main page and marks its tab in the top bar.
    virtual void ShowMainPage(MainPage) {}
    // The main page shown now.
    virtual MainPage GetShownMainPage() { return kStartMainPage; }
    // Shows the recovery page inside the recovery main page.
    virtual void ShowRecoveryPage(RecoveryPage) {}
    // The recovery page shown now.
    virtual RecoveryPage GetShownRecoveryPage() { return kNoRecoveryPage; }
    // Empties the found-files page's browser, so that it points at no node of the trees.
    virtual void ResetResultViews() {}
    // Draws the top bar again (its caption names the module in use).
    virtual void RefreshTopBar() {}
    // Runs the jobs one after the other under one progress dialog, which is each job's progress client, and returns
    // when the last has returned. The dialog delivers waiting events while a job reports.
    virtual void RunProgressSteps(std::span<const tagProgressStep> steps, bool /*marquee*/)
    {
        for (const tagProgressStep& step : steps)
            step.job(nullptr, step.parameter);
    }
    // Runs the pass of a scan over the selected volume with the readers (each given the volume already) under the
    // scan's dialog, which asks the user whether to keep what was collected when it is closed early; the readers'
    // passes are completed (kept) or restarted (discarded) before it returns.
    virtual tagScanRun RunScan(ScanKind, const std::vector<IFileSystem*>&) { return tagScanRun{}; }
    // The state is no longer busy: work that waited for it may run now.
    virtual void OnStateIdle() {}
};
