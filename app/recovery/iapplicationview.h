// What the application state asks of the windows that show it. The main frame implements it; the state knows
// nothing else of them.
#pragma once

#include "app/recovery/progressjob.h"
#include "app/recovery/recoverypage.h"

#include <string>

class IApplicationView {
public:
    virtual ~IApplicationView() = default;

    // Shows the recovery page inside the recovery main page.
    virtual void ShowRecoveryPage(RecoveryPage page) = 0;
    // The recovery page shown now.
    virtual RecoveryPage GetShownRecoveryPage() = 0;
    // Runs the job under a progress dialog, which is the job's progress client, and returns when the job has
    // returned. The dialog delivers waiting events while the job reports.
    virtual void RunProgressJob(ProgressJob job, void* parameter, const std::string& caption, bool marquee) = 0;
    // The state is no longer busy: work that waited for it may run now.
    virtual void OnStateIdle() = 0;
};
