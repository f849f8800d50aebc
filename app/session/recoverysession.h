// The work of a recovery on the application state, without a widget: reading a volume's own file system, the full
// and the deep scan, listing a candidate, resuming a saved result. Each step returns what it came to; the page that
// started it says that in words. The session keeps nothing of its own (everything lives in the state), and asks
// the state's view for what needs a window: the progress and scan dialogs, and the page that shows a result.
#pragma once

#include "platform/win32error.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class CGlobalParamTable;
class IFileSystem;
class IVolumeIO;

// Which work a step did.
enum class RecoveryStep {
    kOpenVolume,     // read the selected volume's own file system
    kFullScan,       // the full scan (and the deep scan beside it, when both were asked for)
    kDeepScan,       // the deep scan alone
    kOpenCandidate,  // list a candidate of the scan
    kResume,         // load a saved result
};

// What a step came to.
enum class RecoveryOutcome {
    kShown,              // the result's page is shown
    kNoVolume,           // no volume is selected (the volume list changed under the page)
    kUnknownFileSystem,  // Open on a volume whose file system is not known
    kNoReader,           // no reader reads the volume's file system
    kReadFailed,         // the read failed and listed nothing: the readers are released, nothing is shown
    kNoScanReader,       // a reader of the scan could not be made
    kDiscarded,          // the user discarded what the scan had collected
    kNothingFound,       // the scan found nothing, or the candidate lists no file
    kResultUnreadable,   // the saved result cannot be opened
    kResultDamaged,      // the saved result is cut short or damaged
    kDiskNotAttached,    // the volume the saved result was taken from is not attached
    kSeveralDisks,       // several attached volumes could be the one the saved result was taken from
};

struct tagRecoveryResult {
    RecoveryStep step = RecoveryStep::kOpenVolume;
    RecoveryOutcome outcome = RecoveryOutcome::kShown;
    // The read step's result. A shown result whose read failed part way shows what the read listed.
    ResultCode readResult = ResultCode::kSuccess;
    // A resumed result: its file, and the name of the volume it was taken from.
    std::string strPath;
    std::string strVolumeName;

    bool IsShown() const { return outcome == RecoveryOutcome::kShown; }
    // The read failed, other than by the user stopping it.
    bool ReadFailed() const { return IsFailure(readResult); }
    // A result code that is neither success nor the user stopping the work.
    static bool IsFailure(ResultCode code) { return code != ResultCode::kSuccess && code != ResultCode::kCancelled; }
};

class CRecoverySession {
public:
    explicit CRecoverySession(CGlobalParamTable& state) : m_state(state) {}

    // The start of every recovery on the selected volume (the device page's and the recovery wizard's): the
    // readers of the previous recovery are released, then the volume's own file system is read (openVolume, or
    // openButton: Open, which refuses a volume whose file system is not known), or the volume is scanned: by the FAT
    // and NTFS readers, by the raw reader alone (deep and deepOnly), or by all three (deep alone); deepOnly runs the
    // deep scan's dialog. A read shows the found-files page, a scan the candidate page.
    tagRecoveryResult Start(bool openVolume, bool deep, bool deepOnly, bool openButton);
    // Lists the reader's candidate (its index among the reader's candidates) into the tree and shows the found-files
    // page; the scan's readers and candidates stay.
    tagRecoveryResult OpenCandidate(IFileSystem* reader, int32_t candidate);
    // Loads a saved result (the state finds its volume and recreates its readers), builds its tree when it was saved
    // on the found-files page, and shows the page it was saved on. The result path names the file from then on; the
    // pages shown meanwhile do not save the result again.
    tagRecoveryResult Resume(const std::string& path);

private:
    tagRecoveryResult OpenVolume(tagRecoveryResult result, IVolumeIO* volume, bool openButton);
    tagRecoveryResult Scan(tagRecoveryResult result, IVolumeIO* volume, bool deep, bool deepOnly);
    // Reads the reader's node table (from its candidate; -1 the volume's own file system; kBuildOnly: no read,
    // the table is there) and builds the tree under one progress dialog, which the reader reports to; then takes the
    // empty folders out of the tree. The read's result.
    ResultCode ReadAndBuild(IFileSystem* reader, int32_t candidate);
    // A read of the scan's reader that failed and listed nothing ends the step: the readers go.
    bool KeepsFailedRead(ResultCode read, int page);

    static constexpr int32_t kBuildOnly = std::numeric_limits<int32_t>::min();

    CGlobalParamTable& m_state;
};
