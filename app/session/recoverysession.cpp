/*
 * Runs the steps a user takes through a recovery: opening a volume, scanning it, opening a
 * candidate, resuming a saved result. Start drops the earlier readers and branches to OpenVolume
 * or Scan; reading and tree building go through ReadAndBuild, which a full scan leaves for
 * OpenCandidate. A page is shown only when the step has left something to show on it, otherwise
 * the outcome says why not. Each public step holds a busy scope, because the dialogs deliver
 * events while it runs.
 */
#include "app/session/recoverysession.h"

#include "app/session/globalparamtable.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/volumeinfo.h"
#include "kernel/fs/ifilesystem.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"


namespace {

// A read and a tree build of one reader under one progress dialog.
struct tagReadAndBuild {
    // Lives on the stack of ReadAndBuild; the steps carry its address.
    CGlobalParamTable* pState;
    IFileSystem* pReader;
    int32_t nCandidate;
    // Starts as success, which is what a run without a read step returns.
    ResultCode read;
};

// The reader reports to the running dialog while a job works with it.
class CReporting {
public:
    CReporting(IFileSystem* reader, IProgress_Client* client) : m_pReader(reader)
    {
        m_pReader->SetClient(client);
        m_pReader->SetStage(kStageParseFileSystem);
    }
    // Clears the client on every way out of the job, since the reader outlives the dialog.
    ~CReporting() { m_pReader->SetClient(nullptr); }
    CReporting(const CReporting&) = delete;
    CReporting& operator=(const CReporting&) = delete;

private:
    IFileSystem* m_pReader;
};

uint32_t ReadStep(IProgress_Client* client, void* parameter)
{
    auto* job = static_cast<tagReadAndBuild*>(parameter);
    CReporting reporting(job->pReader, client);
    // The runner ignores a job's return value, so the code travels back through the job record.
    job->read = AsResultCode(job->pReader->LoadFileSystem(job->nCandidate));
    return CodeNumber(job->read);
}

uint32_t BuildStep(IProgress_Client* client, void* parameter)
{
    auto* job = static_cast<tagReadAndBuild*>(parameter);
    CReporting reporting(job->pReader, client);
    // Runs after a failed read too: whatever was read before the failure may still give files, and
    // KeepsFailedRead decides on that.
    return CodeNumber(job->pState->BuildTree(job->pReader));
}

}  // namespace

tagRecoveryResult CRecoverySession::Start(bool openVolume, bool deep, bool deepOnly, bool openButton)
{
    // Scans and reads deliver waiting events on their way.
    CGlobalParamTable::CBusyScope busy(&m_state);
    // Done before the volume is tested, so even a start without a volume leaves no earlier readers
    // or trees.
    m_state.ReleaseFileSystems();
    // Reading wins over scanning: with either flag set, deep and deepOnly have no effect.
    const bool read = openVolume || openButton;
    tagRecoveryResult result{read ? RecoveryStep::kOpenVolume
                                  : deepOnly ? RecoveryStep::kDeepScan : RecoveryStep::kFullScan};
    IVolumeIO* volume = m_state.GetSelectedVolumeIO();
    if (volume == nullptr) {
        result.outcome = RecoveryOutcome::kNoVolume;
        return result;
    }
    return read ? OpenVolume(result, volume, openButton) : Scan(result, volume, deep, deepOnly);
}

tagRecoveryResult CRecoverySession::OpenVolume(tagRecoveryResult result, IVolumeIO* volume, bool openButton)
{
    IFileSystem* reader = m_state.GetFileSystemMgr()->CreateFileSystemForVolume(volume);
    IAppVolumeManager* volumes = m_state.GetVolumeManager();
    const uint32_t index = volume->GetVolumeIndex();
    // A volume that the list does not hold has no known type; the reader found for it is then used
    // as it is.
    const tagVolumeInfo* info = index < static_cast<uint32_t>(volumes->GetVolumeCount())
                                    ? volumes->GetVolumeInfo(static_cast<int32_t>(index))
                                    : nullptr;
    // The open button has its own answer for an unknown file system; the other way in reports that
    // there is no reader.
    if (info != nullptr && info->nFsType == kFsUnknown) {
        if (openButton) {
            result.outcome = RecoveryOutcome::kUnknownFileSystem;
            return result;
        }
        reader = nullptr;
    }
    if (reader == nullptr) {
        result.outcome = RecoveryOutcome::kNoReader;
        return result;
    }
    result.readResult = ReadAndBuild(reader, -1);
    // A failed read that still listed files goes on, with its code kept in readResult for the
    // caller.
    if (!KeepsFailedRead(result.readResult, kFileListPage)) {
        result.outcome = RecoveryOutcome::kReadFailed;
        return result;
    }
    if (!m_state.HasFoundAnything(kFileListPage)) {
        // A volume whose file system lists nothing would show an empty page: the device page stays.
        m_state.ReleaseFileSystems();
        result.outcome = RecoveryOutcome::kNothingFound;
        return result;
    }
    // This is a new result, so an automatic save must not write it into a file resumed earlier.
    // The path is cleared before the page appears.
    m_state.SetResultPath(std::string());
    m_state.AppView().ShowRecoveryPage(kFileListPage);
    return result;
}

tagRecoveryResult CRecoverySession::Scan(tagRecoveryResult result, IVolumeIO* volume, bool deep, bool deepOnly)
{
    std::vector<uint32_t> kinds;
    // For example, deep without deepOnly makes three readers, with the raw one last; deepOnly
    // makes the raw one alone.
    if (!deep)
        kinds = {kKindFat32, kKindNtfs};
    else if (deepOnly)
        kinds = {kKindRaw};
    else
        kinds = {kKindFat32, kKindNtfs, kKindRaw};
    KFileSystemMgr* manager = m_state.GetFileSystemMgr();
    std::vector<IFileSystem*> readers;
    for (uint32_t kind : kinds) {
        // The manager was emptied by Start, so a deep-only scan's single reader is at index 0,
        // where GetAt(0) below finds it.
        IFileSystem* reader = manager->CreateFileSystem(static_cast<int32_t>(kind));
        if (reader == nullptr) {
            result.outcome = RecoveryOutcome::kNoScanReader;
            return result;
        }
        reader->SetVolume(volume);
        readers.push_back(reader);
    }

    const tagScanRun run = m_state.AppView().RunScan(deepOnly ? ScanKind::kDeep : ScanKind::kFull, readers);
    // A discarded scan ends before the result path is cleared and shows no page.
    if (!run.bKept) {
        result.outcome = RecoveryOutcome::kDiscarded;
        return result;
    }
    m_state.SetResultPath(std::string());
    if (deepOnly) {
        if (run.u32FilesFound == 0) {
            result.outcome = RecoveryOutcome::kNothingFound;
            return result;
        }
        // The files found stand as the raw reader's one candidate, already listed.
        result.readResult = ReadAndBuild(manager->GetAt(0), 0);
        // Asks about candidates, not the tree, because the candidate page is the one shown next.
        if (!KeepsFailedRead(result.readResult, kCandidatePage)) {
            result.outcome = RecoveryOutcome::kReadFailed;
            return result;
        }
    } else if (!m_state.HasFoundAnything(kCandidatePage)) {
        result.outcome = RecoveryOutcome::kNothingFound;
        return result;
    }
    m_state.AppView().ShowRecoveryPage(kCandidatePage);
    return result;
}

tagRecoveryResult CRecoverySession::OpenCandidate(IFileSystem* reader, int32_t candidate)
{
    CGlobalParamTable::CBusyScope busy(&m_state);
    tagRecoveryResult result{RecoveryStep::kOpenCandidate};
    // KeepsFailedRead is not used here: it would release the readers, and the other candidates
    // still need them.
    result.readResult = ReadAndBuild(reader, candidate);
    if (!m_state.HasFoundAnything(kFileListPage)) {
        // An empty found-files page would be a dead end: the candidates stay on show.
        m_state.ResetFileTrees();
        // Without files on show no reader is active, and a save of the candidate page marks none
        // as such.
        m_state.SetActiveFileSystem(nullptr);
        result.outcome = RecoveryOutcome::kNothingFound;
        return result;
    }
    m_state.AppView().ShowRecoveryPage(kFileListPage);
    return result;
}

tagRecoveryResult CRecoverySession::Resume(const std::string& path)
{
    CGlobalParamTable::CBusyScope busy(&m_state);
    tagRecoveryResult result{RecoveryStep::kResume};
    result.strPath = path;
    // Set before the load and kept only if it succeeds; the end of this method clears it for every
    // other result.
    m_state.SetResultPath(path);
    m_state.SetLoadingResult(true);
    RecoveryPage page = kNoRecoveryPage;
    ResultLoad load = m_state.LoadScanResult(path, page, &result.strVolumeName);
    // Only the found-files page needs a tree. The other pages can show the readers' restored
    // state.
    if (load == ResultLoad::kLoaded && page == kFileListPage) {
        IFileSystem* active = m_state.GetActiveFileSystem();
        // A file saved on the found-files page has to name the reader whose files were shown;
        // without one there is nothing to build.
        if (active == nullptr)
            load = ResultLoad::kDamaged;
        else
            ReadAndBuild(active, kBuildOnly);
    }
    if (load == ResultLoad::kLoaded)
        m_state.AppView().ShowRecoveryPage(page);
    // Cleared only after the page has been shown, so that showing it does not save the result
    // again.
    m_state.SetLoadingResult(false);
    switch (load) {
    case ResultLoad::kLoaded: return result;
    case ResultLoad::kUnreadable: result.outcome = RecoveryOutcome::kResultUnreadable; break;
    case ResultLoad::kDamaged: result.outcome = RecoveryOutcome::kResultDamaged; break;
    case ResultLoad::kNotAttached: result.outcome = RecoveryOutcome::kDiskNotAttached; break;
    case ResultLoad::kSeveralAttached: result.outcome = RecoveryOutcome::kSeveralDisks; break;
    }
    m_state.SetResultPath(std::string());
    return result;
}

ResultCode CRecoverySession::ReadAndBuild(IFileSystem* reader, int32_t candidate)
{
    // Replaces the reader of the tree before; the caller resets it if nothing comes of the read.
    m_state.SetActiveFileSystem(reader);
    tagReadAndBuild job{&m_state, reader, candidate, ResultCode::kSuccess};
    std::vector<tagProgressStep> steps;
    // A resumed reader already has its records and its volume from LoadScanResult, so only the
    // tree is built.
    if (candidate != kBuildOnly) {
        // The reader reads the volume selected now, whatever it was given before.
        reader->SetVolume(m_state.GetSelectedVolumeIO());
        steps.push_back({&ReadStep, &job, plat::LoadString(kCaptionReading)});
    }
    steps.push_back({&BuildStep, &job, plat::LoadString(kCaptionBuilding)});
    m_state.AppView().RunProgressSteps(steps, false);
    // BuildTree has made the full tree current, so this prunes the tree that HasFoundAnything
    // looks at next.
    KNodeTree* tree = m_state.GetCurrentTree();
    tree->RemoveEmptyFolders(tree->GetRoot());
    // The code of the read alone; a build that fails shows as an empty tree.
    return job.read;
}

bool CRecoverySession::KeepsFailedRead(ResultCode read, int page)
{
    // A failed read with one file or candidate to show is kept; one with nothing releases all
    // readers, and the caller must not use its reader pointer again.
    if (!tagRecoveryResult::IsFailure(read) || m_state.HasFoundAnything(page))
        return true;
    m_state.ReleaseFileSystems();
    return false;
}
