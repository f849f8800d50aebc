#include "app/progressdlg.h"

CProgressDlg::CProgressDlg(QWidget* parent) : CColorfulDialog(146, parent)
{
}

bool CProgressDlg::Run(ProgressJob job, void* parameter, const std::string& caption, bool)
{
    // The dialog's window (bar, marquee, queue draining) comes with its own work; until then the job runs
    // directly, reporting to this client.
    setWindowTitle(QString::fromStdString(caption));
    if (job != nullptr)
        job(this, parameter);
    return true;
}
