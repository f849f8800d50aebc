// The dialog that runs a long job inside its own opening: it shows itself, runs the job synchronously, and ends
// itself when the job returns. The job reports through the dialog's progress client; the dialog keeps the program
// responsive by handling the waiting events from inside those reports. It has no Cancel button and no close box:
// Escape and closing are ignored, so a job only sees IsCanceled when something else hides the dialog.
#pragma once

#include "app/controls/colorfuldialog.h"
#include "app/session/progressjob.h"
#include "kernel/base/iprogress.h"

#include <QBasicTimer>

#include <memory>
#include <string>

namespace Ui {
class Template146;
}
class QProgressBar;
class QPushButton;

// A 64-bit range on a progress bar, whose range and position are int: the range and every position are divided
// by the same power of two, so that the maximum fits.
void SetProgressRange(QProgressBar* bar, uint64_t maximum);
void SetProgressPosition(QProgressBar* bar, uint64_t position);
// The bar's upper end, in the caller's units (as given to SetProgressRange).
uint64_t GetProgressMaximum(const QProgressBar* bar);
// BeginProgress and EndProgress of a client with a bar: the bar at 0, and the bar at its end.
void BeginProgressBar(QProgressBar* bar);
void EndProgressBar(QProgressBar* bar);

class CProgressDlg : public CColorfulDialog, public IProgress_Client {
    Q_OBJECT
public:
    static constexpr int kMarqueeTimer = 123;
    static constexpr int kMarqueePeriodMs = 100;
    static constexpr int kCellWidth = 25;
    static constexpr int kBandHeight = 40;

    explicit CProgressDlg(QWidget* parent);
    ~CProgressDlg() override;

    // Runs the job with the parameter under the caption, in bar mode or in marquee mode (a moving cell, for work
    // that cannot tell how far it is); true whatever the dialog returned.
    bool Run(ProgressJob job, void* parameter, const std::string& caption, bool marquee);
    // Gives the next Run a Cancel button, for a job that stops at IsCanceled without losing anything.
    void SetCancellable(bool cancellable) { m_bCancellable = cancellable; }
    // The Cancel button of a cancellable run (null otherwise).
    QPushButton* GetCancelButton() const { return m_pCancel; }

    void SetMaxValue(uint64_t maximum) override;
    // Bar mode: moves the bar and handles the waiting events only when the shown percent changes. Marquee mode:
    // handles the waiting events at every call.
    void SetValue(uint64_t position) override;
    void BeginProgress() override;
    void EndProgress() override;
    // True once the dialog's window is hidden or gone, or its Cancel button was clicked.
    bool IsCanceled() override;

    QProgressBar* GetBar() const;
    int GetMarqueeCell() const { return m_marqueeCell; }
    int GetLastPercent() const { return m_lastPercent; }
    // The band the marquee is drawn in, for a client area of the size.
    static QRect MarqueeBand(const QSize& client);

    // The progress client's IsCanceled for a dialog that runs a job: its window is hidden or gone.
    static bool IsDialogCanceled(const CDialogBase& dialog) { return !dialog.HasWindow() || dialog.isHidden(); }
    // Handles every waiting event of every window.
    static void PumpMessages();

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<Ui::Template146> m_ui;
    uint64_t m_maximum = 0;
    int32_t m_lastPercent = 0;
    ProgressJob m_job = nullptr;
    std::string m_caption;
    void* m_parameter = nullptr;
    bool m_bMarquee = false;
    bool m_bCancellable = false;
    bool m_bCancelRequested = false;
    QPushButton* m_pCancel = nullptr;
    int m_marqueeCell = 0;
    QBasicTimer m_timer;
};
