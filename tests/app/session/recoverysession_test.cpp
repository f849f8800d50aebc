// The recovery session without a widget: over a view that records what it is asked, each step comes to its outcome,
// shows its page only when there is something to show, and reads and builds under one progress dialog.
#include "recoverytestsupport.h"

#include "app/session/recoverysession.h"
#include "treedump.h"

#include <gtest/gtest.h>

using namespace recoverytest;

namespace {

// A view that runs every job at once and records the pages, the dialogs and their captions.
struct CRecordingView : IApplicationView {
    // One entry goes in per scan, progress run or page, in the order they happen. Tests compare
    // the whole list, so an extra page or a swapped order fails just as a missing call does.
    std::vector<std::string> calls;
    // RunScan returns this unchanged, and its bKept also decides whether the readers get to finish
    // their scan.
    tagScanRun scan;  // what every scan comes to
    RecoveryPage shown = kDevicePage;

    void ShowMainPage(MainPage) override {}
    MainPage GetShownMainPage() override { return kRecoveryMainPage; }
    void ShowRecoveryPage(RecoveryPage page) override
    {
        shown = page;
        calls.push_back("page " + std::to_string(page));
    }
    RecoveryPage GetShownRecoveryPage() override { return shown; }
    void ResetResultViews() override {}
    void RefreshTopBar() override {}
    // Runs the jobs one after another on the calling thread, so their results are ready on return.
    // Each dialog leaves a single entry with its captions joined by " | ", which is how a test
    // tells one dialog with two steps from two dialogs. Jobs get a null first argument here and
    // must cope with it.
    void RunProgressSteps(std::span<const tagProgressStep> steps, bool) override
    {
        std::string run = "progress";
        for (const tagProgressStep& step : steps) {
            run += " | " + step.strCaption;
            step.job(nullptr, step.parameter);
        }
        calls.push_back(run);
    }
    tagScanRun RunScan(ScanKind kind, const std::vector<IFileSystem*>& readers) override
    {
        calls.push_back(kind == ScanKind::kDeep ? "deep scan" : "full scan");
        for (IFileSystem* reader : readers) {
            // Every reader begins, but only a kept scan is ended. A discarded scan therefore
            // leaves its readers begun and never ended.
            reader->Begin_ScanFS();
            if (scan.bKept)
                reader->End_ScanFS();
        }
        return scan;
    }
    void OnStateIdle() override {}
};

// Two captions in one entry: reading and building have to share a dialog to match this.
const std::string kReadAndBuild = "progress | Reading files into memory... | Building virtual file system in memory...";

class RecoverySession : public ::testing::Test {
protected:
    // The result path is filled in beforehand so that a test can see whether a step keeps,
    // replaces or clears it.
    RecoverySession()
    {
        known = volumes.Add(Basic(0, 2048, 64, kFsFat16, "C", "DATA"));
        unknown = volumes.Add(Basic(0, 4096, 64, kFsUnknown));
        state.SetView(&view);
        state.SetResultPath("/somewhere/old.rrs");
    }
    // Members are destroyed in reverse order, so view goes before state. Detaching it here keeps
    // state from holding a pointer to a destroyed view.
    ~RecoverySession() override { state.SetView(nullptr); }

    CListedVolumes volumes;
    CFakeReaderKinds kinds;
    CGlobalParamTable state;
    CRecordingView view;
    int known = -1;
    int unknown = -1;
};

// All cases run on the same state one after another, so each must leave it fit for the next start.
TEST_F(RecoverySession, EachStartComesToItsOutcomeAndShowsOnlyWhatItFound)
{
    struct tagCase {
        const char* what;
        bool openVolume, deep, deepOnly, openButton;
        int volume;
        tagScanRun scan;
        std::vector<tagFsInfo> pending;  // what a scan's readers find
        RecoveryStep step;
        RecoveryOutcome outcome;
        std::vector<std::string> calls;
    };
    const std::vector<tagFsInfo> one = {Candidate(kFsFat16, 2048, 64, 100)};
    // With openVolume set the volume is read directly, with deep set it is deep scanned, and with
    // neither a full scan runs, unless openButton meets an unknown file system. A read ends on
    // page 3, a scan on page 2. "deep empty" and "deep found" have the same pending candidate and
    // differ only in the scan's second number, 0 against 3, so that number decides a deep-only
    // outcome.
    const tagCase cases[] = {
        {"read", true, false, false, false, known, {}, {}, RecoveryStep::kOpenVolume, RecoveryOutcome::kShown,
         {kReadAndBuild, "page 3"}},
        {"no volume", true, false, false, false, -1, {}, {}, RecoveryStep::kOpenVolume, RecoveryOutcome::kNoVolume, {}},
        {"open unknown", false, false, false, true, unknown, {}, {}, RecoveryStep::kOpenVolume,
         RecoveryOutcome::kUnknownFileSystem, {}},
        {"read unknown", true, false, false, false, unknown, {}, {}, RecoveryStep::kOpenVolume,
         RecoveryOutcome::kNoReader, {}},
        {"full discarded", false, false, false, false, known, {false, 0}, one, RecoveryStep::kFullScan,
         RecoveryOutcome::kDiscarded, {"full scan"}},
        {"full empty", false, false, false, false, known, {true, 0}, {}, RecoveryStep::kFullScan,
         RecoveryOutcome::kNothingFound, {"full scan"}},
        {"full found", false, false, false, false, known, {true, 0}, one, RecoveryStep::kFullScan,
         RecoveryOutcome::kShown, {"full scan", "page 2"}},
        {"deep empty", false, true, true, false, known, {true, 0}, one, RecoveryStep::kDeepScan,
         RecoveryOutcome::kNothingFound, {"deep scan"}},
        {"deep found", false, true, true, false, known, {true, 3}, one, RecoveryStep::kDeepScan,
         RecoveryOutcome::kShown, {"deep scan", kReadAndBuild, "page 2"}},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        view.calls.clear();
        view.scan = c.scan;
        state.SetSelectedVolume(c.volume);
        // The hook has to be set before Start for the readers made during it to get their
        // candidates. It refers to the loop's case, so it is cleared straight after the call.
        CFakeReader::OnCreate() = [&](CFakeReader& reader) { reader.pending = c.pending; };
        const tagRecoveryResult result = CRecoverySession(state).Start(c.openVolume, c.deep, c.deepOnly, c.openButton);
        CFakeReader::OnCreate() = nullptr;
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(view.calls, c.calls);
        // Checked for early refusals too, such as a missing volume, not just for scans that ran.
        EXPECT_FALSE(state.IsBusy());
    }
}

// The read's failure travels with the outcome: a read that failed part way shows what it listed.
TEST_F(RecoverySession, AFailedReadThatListedSomethingIsShownWithItsCode)
{
    state.SetSelectedVolume(known);
    // Code 8 from the reader has to come back as kNotEnoughMemory.
    CFakeReader::OnCreate() = [](CFakeReader& reader) { reader.loadResult = 8; };
    const tagRecoveryResult result = CRecoverySession(state).Start(true, false, false, false);
    CFakeReader::OnCreate() = nullptr;
    EXPECT_TRUE(result.IsShown());
    EXPECT_EQ(result.readResult, ResultCode::kNotEnoughMemory);
    EXPECT_TRUE(result.ReadFailed());
    // The file name carries the index that was loaded: -1 for this direct read, 1 for the
    // candidate opened in the next test.
    EXPECT_EQ(testsupport::DumpTree(*state.GetCurrentTree()), "R(cand-1.txt)");
}

// Listing a candidate and resuming a result read and build through the same steps: a candidate reads and builds
// under one dialog; a resumed found-files result only builds, from the node table it brought back.
TEST_F(RecoverySession, ACandidateAndAResumedResultBuildTheirTreeTheSameWay)
{
    state.SetSelectedVolume(known);
    // The cast is unchecked and relies on the manager making CFakeReader objects. The candidates
    // are put in by hand, so no scan is needed first.
    auto* reader = static_cast<CFakeReader*>(state.GetFileSystemMgr()->CreateFileSystem(kKindNtfs));
    reader->candidates = {Candidate(kFsNtfs, 0, 64, 10), Candidate(kFsNtfs, 8, 32, 5)};
    // Index 1 is the second candidate, the one starting at 8.
    tagRecoveryResult result = CRecoverySession(state).OpenCandidate(reader, 1);
    EXPECT_TRUE(result.IsShown());
    EXPECT_EQ(view.calls, (std::vector<std::string>{kReadAndBuild, "page 3"}));
    EXPECT_EQ(reader->lastLoaded, 1);
    EXPECT_EQ(reader->volume, state.GetSelectedVolumeIO());
    EXPECT_EQ(state.GetResultPath(), "/somewhere/old.rrs") << "a listed candidate keeps the result it belongs to";

    CDataFolder data;
    const std::string path = TestScratch("session") + "/result.rrs";
    ASSERT_TRUE(state.SaveScanResult(path));
    // Releasing the readers after saving makes Resume rely on the file alone. The reader pointer
    // above is not used past this point.
    state.ReleaseFileSystems();
    view.calls.clear();
    result = CRecoverySession(state).Resume(path);
    EXPECT_EQ(result.step, RecoveryStep::kResume);
    EXPECT_TRUE(result.IsShown());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"progress | Building virtual file system in memory...", "page 3"}));
    auto* resumed = static_cast<CFakeReader*>(state.GetActiveFileSystem());
    ASSERT_NE(resumed, nullptr);
    // No load and one build show that the tree came from the saved node table, yet it has the same
    // cand1.txt as the tree read from the volume.
    EXPECT_EQ(resumed->loads, 0);
    EXPECT_EQ(resumed->builds, 1);
    EXPECT_EQ(testsupport::DumpTree(*state.GetCurrentTree()), "R(cand1.txt)");
    EXPECT_EQ(state.GetResultPath(), path);

    // A result that cannot be read resumes nothing and names no file.
    view.calls.clear();
    EXPECT_EQ(CRecoverySession(state).Resume(path + ".missing").outcome, RecoveryOutcome::kResultUnreadable);
    // The resume before this one had set the path, so an empty path here shows that a failed
    // resume clears it.
    EXPECT_TRUE(state.GetResultPath().empty());
    EXPECT_TRUE(view.calls.empty());
}

}  // namespace
