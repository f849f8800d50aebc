// The common part of the full-scan and the deep-scan dialog: the pass over every sector of the selected volume runs
// inside the dialog's own opening, with the readers it was given; the dialog shows the counters, the position, the
// percentage, the remaining time and the read errors, and handles its events from inside the pass's reports (at
// most every 400 ms, the display at most once a second). Closing it or Cancel asks "Continue recovery using
// collected data?": Yes keeps what was collected (the dialog ends with OK), No discards it (Cancel), Cancel goes
// on scanning. At the end every reader completes (or, discarded, restarts) its pass under a marquee progress dialog.
#pragma once

#include "app/controls/colorfuldialog.h"
#include "kernel/base/iprogress.h"
#include "kernel/fs/kscanpass.h"
#include "kernel/fs/tagfsinfo.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class IFileSystem;
class QProgressBar;

class CScanDialogBase : public CColorfulDialog, public IProgress_Client {
    Q_OBJECT
public:
    static constexpr int kPumpIntervalMs = 400;
    static constexpr int kShowIntervalMs = 1000;

    CScanDialogBase(uint32_t templateId, const std::vector<IFileSystem*>& readers, QWidget* parent);

    void SetMaxValue(uint64_t maximum) override;
    // After every chunk: the counters and the texts; the events are handled and the display refreshed at their
    // intervals.
    void SetValue(uint64_t position) override;
    void BeginProgress() override;
    void EndProgress() override;
    // True once the window is hidden or gone: the pass then stops before its next chunk.
    bool IsCanceled() override;

    // The question of Cancel and closing.
    void AskToStop();

    // Progress job of the marquee dialog (parameter: this dialog): completes the readers' passes when the dialog
    // ended with OK, else restarts them.
    static uint32_t Function_EndScan(IProgress_Client* client, void* dialog);

    const tagScanCounters& GetCounters() const { return m_pass.GetCounters(); }
    uint64_t GetReadErrorSectors() const { return m_pass.GetReadErrorSectors(); }
    const std::string& GetPercentText() const { return m_percentText; }
    const std::string& GetPositionText() const { return m_positionText; }
    const std::string& GetRemainingText() const { return m_remainingText; }
    bool IsStopped() const { return m_bStop; }

    // "%.2f%%" of position / total.
    static std::string PercentText(uint64_t position, uint64_t total);
    // The remaining time after `elapsed` whole seconds at the position: empty, "less than 1 minute.", "about %d
    // minutes" or "%d hours %d minutes".
    static std::string RemainingText(uint64_t elapsedSeconds, uint64_t position, uint64_t total);

protected:
    bool OnInitDialog() override;
    // Puts the texts and the read errors into their controls.
    void DoDataExchange(bool saveAndValidate) override;
    void OnCancel() override;
    void closeEvent(QCloseEvent* event) override;

    // The dialog's own counters from the counter record.
    virtual void CopyCounters(const tagScanCounters& counters) = 0;
    virtual QProgressBar* GetBar() const = 0;
    // Trace lines start with this.
    virtual const char* TracePrefix() const = 0;

private:
    void RunPass();

    std::vector<IFileSystem*> m_readers;
    KScanPass m_pass;
    uint64_t m_u64Total = 0;
    uint64_t m_u64ReadErrorsShown = 0;
    bool m_bStop = false;
    std::string m_percentText;
    std::string m_positionText;
    std::string m_remainingText;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastPump;
    std::chrono::steady_clock::time_point m_lastShow;
};
