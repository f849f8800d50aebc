// The dialog that runs a long job inside its own opening and shows its progress.
#pragma once

#include "app/colorfuldialog.h"
#include "kernel/iprogress.h"

#include <string>

// A job: (the running dialog's progress client, the caller's parameter); the result is not read.
using ProgressJob = uint32_t (*)(IProgress_Client* client, void* parameter);

class CProgressDlg : public CColorfulDialog, public IProgress_Client {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent);

    // Runs the job with the parameter under the caption; true whatever the dialog returned.
    bool Run(ProgressJob job, void* parameter, const std::string& caption, bool marquee);
};
