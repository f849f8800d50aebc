/*
 * Runs a sector scan from inside the dialog's own opening: OnInitDialog shows the window and calls
 * RunPass, which makes this object the pass's progress client and blocks in Scan. The pass reports
 * to SetValue, which builds the texts and, at intervals, refreshes the controls and pumps events.
 * A Cancel or close handled in that pump ends the dialog, and IsCanceled then tells the pass to
 * stop. The dialog's result code is what decides afterwards whether Function_EndScan completes or
 * discards what the readers gathered.
 */
#include "app/recovery/scandialogbase.h"

#include "app/session/globalparamtable.h"
#include "app/controls/messageboxids.h"
#include "app/recovery/progressdlg.h"
#include "kernel/base/debugtrace.h"
#include "kernel/fs/ifilesystem.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

#include <cinttypes>
#include <cstdio>

namespace {

std::string Format(uint32_t id, int a, int b = 0)
{
    const std::string format = plat::LoadString(id);
    // Each %d grows by at most 9 characters (11 for "-2147483648" less its own 2), so 48 spare
    // bytes hold both fields and the terminator.
    std::string out(format.size() + 48, '\0');
    // The formats come from our own string table, with %d fields only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(out.data(), out.size(), format.c_str(), a, b);
#pragma GCC diagnostic pop
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - then).count();
}

}  // namespace

CScanDialogBase::CScanDialogBase(uint32_t templateId, const std::vector<IFileSystem*>& readers, QWidget* parent)
    : CColorfulDialog(templateId, parent), m_readers(readers)
{
    // A caption and a frame, but no system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

std::string CScanDialogBase::PercentText(uint64_t position, uint64_t total)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%",
                  total == 0 ? 0.0 : static_cast<double>(position) / static_cast<double>(total) * 100.0);
    return text;
}

std::string CScanDialogBase::RemainingText(uint64_t elapsedSeconds, uint64_t position, uint64_t total)
{
    // Time spent per unit done times units left, with 1 added to both so that position 0 does not
    // divide by zero. 60 s at position 99 of 1000 gives 60 / 100 * 902 = 541.2 s, shown as 9
    // minutes.
    const double rest = total >= position ? static_cast<double>(total - position + 1) : 1.0;
    const double seconds = static_cast<double>(elapsedSeconds) / static_cast<double>(position + 1) * rest;
    // The range is tested before the cast to integers; longer estimates are capped at 2147483647 /
    // 3600 = 596523 hours.
    if (seconds < 1.0 || seconds > static_cast<double>(INT32_MAX))
        return seconds < 1.0 ? std::string() : Format(kTextHoursMinutes, INT32_MAX / 3600, 0);
    const auto s = static_cast<int64_t>(seconds);
    const int hours = static_cast<int>(s / 3600);
    const int minutes = static_cast<int>((s % 3600) / 60);
    if (hours > 0)
        return Format(kTextHoursMinutes, hours, minutes);
    if (minutes > 0)
        return Format(kTextAboutMinutes, minutes);
    return plat::LoadString(kTextLessThanMinute);
}

void CScanDialogBase::SetMaxValue(uint64_t maximum)
{
    m_u64Total = maximum;
    SetProgressRange(GetBar(), maximum);
}

void CScanDialogBase::BeginProgress()
{
    BeginProgressBar(GetBar());
}

void CScanDialogBase::EndProgress()
{
    EndProgressBar(GetBar());
}

bool CScanDialogBase::IsCanceled()
{
    return CProgressDlg::IsDialogCanceled(*this);
}

void CScanDialogBase::SetValue(uint64_t position)
{
    CopyCounters(m_pass.GetCounters());
    // The trace is written only when the error count has changed since the last report, not once
    // per chunk.
    if (m_pass.GetReadErrorSectors() != m_u64ReadErrorsShown) {
        m_u64ReadErrorsShown = m_pass.GetReadErrorSectors();
        DebugTrace("%spVolumeIO->ReadSectors failed!\n", TracePrefix());
    }
    m_percentText = PercentText(position, m_u64Total);
    m_positionText = std::to_string(position) + "/" + std::to_string(m_u64Total);
    const int64_t elapsed = MillisecondsSince(m_start);
    m_remainingText = RemainingText(static_cast<uint64_t>(elapsed / 1000), position, m_u64Total);
    if (MillisecondsSince(m_lastShow) >= kShowIntervalMs) {
        m_lastShow = std::chrono::steady_clock::now();
        SetProgressPosition(GetBar(), position);
        UpdateData(false);
    }
    // Events handled here run OnCancel or closeEvent in the middle of Scan, so the dialog may
    // already be ended when this returns.
    if (MillisecondsSince(m_lastPump) > kPumpIntervalMs) {
        m_lastPump = std::chrono::steady_clock::now();
        CProgressDlg::PumpMessages();
    }
}

bool CScanDialogBase::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    CenterWindow();
    // The window must be visible before the pass starts, because a hidden one counts as cancelled.
    show();
    CGlobalParamTable::CBusyScope busy(GetGlobalParams());
    RunPass();
    return true;
}

void CScanDialogBase::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        return;
    const auto put = [this](int id, const std::string& text) {
        if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id)))
            label->setText(QString::fromStdString(text));
    };
    put(1008, std::to_string(m_pass.GetReadErrorSectors()));
    put(1011, m_percentText);
    put(1010, m_positionText);
    put(1015, m_remainingText);
}

void CScanDialogBase::RunPass()
{
    CGlobalParamTable* params = GetGlobalParams();
    IVolumeIO* volume = params != nullptr ? params->GetSelectedVolumeIO() : nullptr;
    // Without a pass (no volume, no geometry, no buffer) the dialog stays open until the user closes it.
    if (m_pass.Begin(volume, m_readers) != 0)
        return;
    m_bStop = false;
    m_u64ReadErrorsShown = 0;
    // All three clocks start together, so the first event handling comes after 400 ms and the
    // first display after one second.
    m_start = m_lastPump = m_lastShow = std::chrono::steady_clock::now();
    // The pass reports to this dialog; its readers keep the do-nothing client meanwhile.
    m_pass.SetClient(this);
    m_pass.Scan();
    m_pass.SetClient(nullptr);
    if (IsCanceled())
        DebugTrace("%sIsWindowVisible==%d,IsWindow=%d\n", TracePrefix(), isHidden() ? 0 : 1, HasWindow() ? 1 : 0);
    // The final counts stay on show while the readers complete their passes.
    UpdateData(false);

    DebugTrace(IsCanceled() && m_bStop ? "%sIsCanceled()==TRUE\n" : "%sIsCanceled()==FALSE\n", TracePrefix());
    // Only the answer No leaves the dialog ended with Cancel. A pass that ran to its end is closed
    // with OK here, and this has to precede the progress job below, which reads the result.
    if (!(IsCanceled() && m_bStop))
        EndDialog(IDOK);
    DebugTrace("%sprogressDlg.CreatedDialog\n", TracePrefix());
    CProgressDlg progress(nullptr);
    progress.Run(&CScanDialogBase::Function_EndScan, this, plat::LoadString(kCaptionCalculating), true);
}

uint32_t CScanDialogBase::Function_EndScan(IProgress_Client* client, void* dialog)
{
    auto* self = static_cast<CScanDialogBase*>(dialog);
    // The result is read from the dialog, not from m_bStop, so Yes and a completed pass take the
    // same path.
    const bool keep = self->result() == IDOK;
    DebugTrace("%sFunction_EndScan: %s\n", self->TracePrefix(), keep ? "End_ScanFS" : "Begin_ScanFS");
    if (keep)
        self->m_pass.End(client);
    else
        self->m_pass.Discard(client);
    return 0;
}

void CScanDialogBase::AskToStop()
{
    switch (MessageBoxIds(this, kMsgContinue, 0, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        EndDialog(IDOK);
        break;
    case IDNO:
        // Set before the dialog ends, so that RunPass can tell No from Yes, which hides the window
        // as well.
        m_bStop = true;
        EndDialog(IDCANCEL);
        break;
    default:
        break;
    }
}

void CScanDialogBase::OnCancel()
{
    AskToStop();
}

void CScanDialogBase::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps Qt from closing the window by itself; an answer of Cancel then
    // leaves it open.
    event->ignore();
    AskToStop();
}
