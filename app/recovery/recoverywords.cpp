/*
 * Turns the result of a recovery step into at most one message box. SayRecoveryOutcome first
 * traces a failed read, then handles the outcomes whose text needs a path or a volume name, and
 * leaves the rest to WordsFor, which picks a fixed text and icon from the outcome and the step. A
 * text id of 0 from WordsFor means that the user is told nothing.
 */
#include "app/recovery/recoverywords.h"

#include "app/controls/messageboxids.h"
#include "app/controls/resultwords.h"
#include "app/controls/stringformat.h"
#include "kernel/base/debugtrace.h"
#include "resources/stringids.h"

namespace {

struct tagWords {
    uint32_t u32TextId;  // 0: nothing to say
    uint32_t u32Icon;
};

tagWords WordsFor(const tagRecoveryResult& result)
{
    // With kShown or kReadFailed, a failed read gets words only when the step was kOpenVolume. The
    // same failure in a deep scan yields id 0, so no box appears and only the trace tells of it.
    const bool volumeRead = result.step == RecoveryStep::kOpenVolume;
    switch (result.outcome) {
    case RecoveryOutcome::kShown:
    case RecoveryOutcome::kReadFailed:
        // Only the volume's own file system has words for a failed read; what it listed is shown all the same.
        return {volumeRead && result.ReadFailed() ? kMsgReadFailed : 0, MB_ICONINFORMATION};
    case RecoveryOutcome::kNoVolume:
        return {kMsgInternalError, MB_ICONEXCLAMATION};
    case RecoveryOutcome::kUnknownFileSystem:
        return {kMsgOpenUseFullScan, MB_ICONINFORMATION};
    case RecoveryOutcome::kNoReader:
        return {kMsgOpenUseAdvanced, MB_ICONINFORMATION};
    case RecoveryOutcome::kNothingFound:
        // An empty result is worded by the step that produced it; a step without a text of its own
        // stays silent.
        switch (result.step) {
        case RecoveryStep::kDeepScan: return {kMsgNoFilesFound, MB_ICONINFORMATION};
        case RecoveryStep::kFullScan: return {kMsgNoPartitionsFound, MB_ICONINFORMATION};
        case RecoveryStep::kOpenCandidate: return {kMsgNoFilesInPartition, MB_ICONINFORMATION};
        case RecoveryStep::kOpenVolume: return {kMsgNothingOnVolume, MB_ICONINFORMATION};
        default: return {0, 0};
        }
    case RecoveryOutcome::kResultUnreadable:
    case RecoveryOutcome::kResultDamaged:
    case RecoveryOutcome::kDiskNotAttached:
    case RecoveryOutcome::kSeveralDisks:
        // Said with the file's and the volume's names.
        break;
    case RecoveryOutcome::kNoScanReader:
    case RecoveryOutcome::kDiscarded:
        break;
    }
    return {0, 0};
}

}  // namespace

void SayRecoveryOutcome(QWidget* owner, const tagRecoveryResult& result)
{
    if (result.ReadFailed())
        DebugTrace("The read failed: %s (error %u).\n", DescribeResult(result.readResult).c_str(),
                   CodeNumber(result.readResult));
    switch (result.outcome) {
    case RecoveryOutcome::kResultUnreadable:
        ShowMessageBox(owner, FormatStringId(kMsgResumeUnreadable, result.strPath.c_str()), "", MB_ICONEXCLAMATION);
        return;
    case RecoveryOutcome::kResultDamaged:
        ShowMessageBox(owner, FormatStringId(kMsgResumeDamaged, result.strPath.c_str()), "", MB_ICONEXCLAMATION);
        return;
    case RecoveryOutcome::kDiskNotAttached:
        // The text takes the volume name first and the file path second; swapped arguments would
        // still compile.
        ShowMessageBox(owner,
                       FormatStringId(kMsgResumeNotAttached, result.strVolumeName.c_str(), result.strPath.c_str()), "",
                       MB_ICONEXCLAMATION);
        return;
    case RecoveryOutcome::kSeveralDisks:
        ShowMessageBox(owner, FormatStringId(kMsgResumeSeveral, result.strVolumeName.c_str()), "",
                       MB_ICONEXCLAMATION);
        return;
    default:
        break;
    }
    // The outcomes handled above have returned by now, so the {0, 0} that WordsFor holds for them
    // is not used here.
    const tagWords words = WordsFor(result);
    if (words.u32TextId != 0)
        MessageBoxIds(owner, words.u32TextId, 0, words.u32Icon);
}
