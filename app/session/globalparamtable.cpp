/*
 * Holds the state one recovery works on and moves it between memory, the devices and a saved
 * result file. A volume index selects what is read, readers are made for it, BuildTree turns one
 * reader's records into the full tree, and the filter calls choose which of the two trees is
 * current. SaveScanResult writes the fields in the order LoadScanResult reads them back, so
 * neither can change alone. LoadScanResult restores the readers but builds no tree; its caller
 * does that. Device scans run as jobs of the application view, while CBusyScope counts work in
 * progress.
 */
#include "app/session/globalparamtable.h"

#include "app/controls/apppaths.h"
#include "app/session/filefilter.h"
#include "app/session/volumefingerprint.h"
#include "kernel/base/debugtrace.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/base/iprogress.h"
#include "kernel/fs/kscanresultfile.h"
#include "kernel/base/kstoragestream.h"
#include "kernel/base/namehelpers.h"
#include "kernel/device/ideviceio.h"
#include "platform/files.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Not owned. SetGlobalParams sets it, and the destructor of the table it names clears it.
CGlobalParamTable* g_pGlobalParams = nullptr;

// The view of a state that no window shows: nothing is shown, and a job runs at once without a progress client.
IApplicationView& NoApplicationView()
{
    // One shared object serves every caller; the class has no data members, so no caller can see
    // another's use of it.
    static IApplicationView view;
    return view;
}

// Returned by reference so that SetReaderKindsForTests can assign through it. The span owns no
// entries: the array behind it must stay alive while it is set here.
std::span<const tagFileSystemKind>& ReaderKinds()
{
    static std::span<const tagFileSystemKind> kinds;
    return kinds;
}

std::span<const tagFileSystemKind> ReaderKindsInUse()
{
    // An empty span means that no other kinds were set, so the built-in table applies.
    return ReaderKinds().empty() ? GetFileSystemKindTable() : ReaderKinds();
}

struct tagKindName {
    uint32_t u32Kind;
    uint32_t u32StringId;
};
constexpr tagKindName kKindNames[] = {
    {kVolumeWholeDisk, kTextPhysicalDevice}, {kVolumeBasic, kTextBasicVolume},
    {kVolumeSimple, kTextSimpleVolume},      {kVolumeStriped, kTextStripedVolume},
    {kVolumeSpanned, kTextSpannedVolume},    {kVolumeMirrored, kTextMirroredVolume},
    {kVolumeRaid5, kTextRaid5Volume},        {kVolumeFoundPartition, kTextFoundPartition},
};

}  // namespace

// Members are made in declaration order, so the volume manager exists before the readers. The
// lookup below captures this, which holds because a table can be neither copied nor moved.
CGlobalParamTable::CGlobalParamTable()
    : m_volumeManager(CreateAppVolumeManager()), m_fileSystems(ReaderKindsInUse())
{
    // Readers for a volume are chosen by the entry of the volume list this table reads.
    m_fileSystems.SetVolumeEntryLookup([this](uint32_t index, tagVolumeInfo& entry) {
        // The range is tested while the index is still unsigned; only then is the cast to int32_t
        // sound.
        if (index >= static_cast<uint32_t>(m_volumeManager->GetVolumeCount()))
            return false;
        const tagVolumeInfo* info = m_volumeManager->GetVolumeInfo(static_cast<int32_t>(index));
        if (info == nullptr)
            return false;
        entry = *info;
        return true;
    });
}

CGlobalParamTable::~CGlobalParamTable()
{
    // Cleared only if it still names this table, so destroying an older table does not unregister
    // a newer one.
    if (g_pGlobalParams == this)
        g_pGlobalParams = nullptr;
}

CGlobalParamTable* GetGlobalParams()
{
    return g_pGlobalParams;
}

void SetGlobalParams(CGlobalParamTable* params)
{
    g_pGlobalParams = params;
}

IApplicationView& ApplicationView()
{
    // Both a missing table and a table without a view end at the do-nothing view, so callers can
    // use the result without a null test.
    return g_pGlobalParams != nullptr ? g_pGlobalParams->AppView() : NoApplicationView();
}

IApplicationView& CGlobalParamTable::AppView()
{
    return m_pView != nullptr ? *m_pView : NoApplicationView();
}

void CGlobalParamTable::SetReaderKindsForTests(std::span<const tagFileSystemKind> kinds)
{
    ReaderKinds() = kinds;
}

CGlobalParamTable::CBusyScope::CBusyScope(CGlobalParamTable* table) : m_pTable(table)
{
    if (m_pTable != nullptr)
        ++m_pTable->m_busyDepth;
}

CGlobalParamTable::CBusyScope::~CBusyScope()
{
    // The decrement comes before the view test, so the depth stays right without a view. Only the
    // outermost scope reports: with two nested scopes the depth goes 1, 2, 1, 0 and OnStateIdle is
    // called once, at 0.
    if (m_pTable != nullptr && --m_pTable->m_busyDepth == 0 && m_pTable->m_pView != nullptr)
        m_pTable->m_pView->OnStateIdle();
}

void CGlobalParamTable::RefreshVolumes()
{
    // Lives until the run has returned. The step below can be a local for the same reason: no job
    // outlasts RunProgressSteps.
    CBusyScope busy(this);
    const tagProgressStep scan{&CGlobalParamTable::ScanVolumesProc, this, plat::LoadString(kCaptionScanningDevices)};
    AppView().RunProgressSteps({&scan, 1}, false);
}

uint32_t CGlobalParamTable::ScanVolumesProc(IProgress_Client* client, void* parameter)
{
    // The parameter must be the table pointer that RefreshVolumes put into the step; the client is
    // null when the jobs run without a dialog.
    IAppVolumeManager* volumes = static_cast<CGlobalParamTable*>(parameter)->GetVolumeManager();
    volumes->SetClient(client);
    volumes->SetStage(kStageVolumeScan);
    volumes->ScanVolumes();
    // The dialog's client is of no use after the run, so the manager must not keep reporting to
    // it.
    volumes->SetClient(nullptr);
    return 0;
}

std::string CGlobalParamTable::GetModuleName(uint32_t module)
{
    // Module numbers and their string ids run in parallel from 0 to kModuleResume, so module 2 is
    // the text kTextFirstModuleName + 2. A new module needs its string in the same place.
    if (module > kModuleResume)
        return std::string();
    return plat::LoadString(kTextFirstModuleName + module);
}

IVolumeIO* CGlobalParamTable::GetSelectedVolumeIO()
{
    // SetSelectedVolume takes any index and a rescan can change the count, so the range is tested
    // at each use. The initial -1 gives null.
    if (m_selectedVolume < 0 || m_selectedVolume >= m_volumeManager->GetVolumeCount())
        return nullptr;
    return m_volumeManager->GetVolumeIO(m_selectedVolume);
}

void CGlobalParamTable::ReleaseFileSystems()
{
    // Cleared with the rest so that GetActiveFileSystem cannot return a released reader.
    m_pActiveFileSystem = nullptr;
    // The trees point into the readers' node tables: they go first, so that nothing is left pointing at them.
    ResetFileTrees();
    m_fileSystems.ReleaseAll();
}

void CGlobalParamTable::ResetFileTrees()
{
    m_fullTree.Clear();
    m_filteredTree.Clear();
    // The current pointer may still name the filtered tree, while BuildTree fills only the full
    // one.
    m_pCurrentTree = &m_fullTree;
}

void CGlobalParamTable::GetVolumeDisplayName(IVolumeIO* volume, std::string& out)
{
    if (volume == nullptr)
        return;
    const uint32_t index = volume->GetVolumeIndex();
    // The volume's own index is looked up, not the selected one, so a name can be asked for any
    // listed volume.
    if (index >= static_cast<uint32_t>(m_volumeManager->GetVolumeCount()))
        return;
    const tagVolumeInfo* info = m_volumeManager->GetVolumeInfo(static_cast<int32_t>(index));
    if (info == nullptr)
        return;
    std::string device;
    volume->GetDeviceName(device);
    if (info->u32Kind == kVolumeWholeDisk) {
        out = device;
        return;
    }
    const std::string fs = GetFsTypeName(info->nFsType);
    // An empty label leaves just the brackets: with drive letter C: and NTFS the name is
    // "(C:,NTFS)".
    if (info->strDriveLetter.empty())
        out = info->strLabel + "(" + fs + ")";
    else
        out = info->strLabel + "(" + info->strDriveLetter + "," + fs + ")";
}

uint32_t CGlobalParamTable::GetBytesPerSector(IVolumeIO* volume)
{
    tagDeviceGeometry geometry;
    // The order counts: the geometry is read only for a non-null volume, and its sector size is
    // looked at only after a successful read. A size of 0 also gives 512, so callers may divide by
    // the result.
    if (volume == nullptr || AsResultCode(volume->GetGeometry(geometry)) != ResultCode::kSuccess ||
        geometry.u32BytesPerSector == 0)
        return 512;
    return geometry.u32BytesPerSector;
}

std::string CGlobalParamTable::FormatCapacity(uint64_t sectors, uint32_t bytesPerSector)
{
    const uint64_t largest = static_cast<uint64_t>(INT64_MAX);
    // Dividing first finds the overflow before it can happen. With 512-byte sectors the limit is
    // 18014398509481983 sectors; one more is shown as INT64_MAX bytes. The zero test guards the
    // division, and a size of 0 gives 0 bytes.
    const uint64_t bytes = bytesPerSector != 0 && sectors > largest / bytesPerSector ? largest : sectors * bytesPerSector;
    return FormatSize(static_cast<int64_t>(bytes));
}

std::string CGlobalParamTable::GetVolumeKindName(uint32_t kind)
{
    for (const tagKindName& name : kKindNames) {
        if (name.u32Kind == kind)
            return plat::LoadString(name.u32StringId);
    }
    return std::string();
}

bool CGlobalParamTable::SaveScanResult(const std::string& path)
{
    // All conditions are tested before a file is made, so a refused save leaves nothing on disk.
    IVolumeIO* volume = GetSelectedVolumeIO();
    if (volume == nullptr || m_selectedVolume < 0 || m_fileSystems.GetCount() == 0 || path.empty())
        return false;
    const tagVolumeInfo* info = m_volumeManager->GetVolumeInfo(m_selectedVolume);
    if (info == nullptr)
        return false;

    // The volume entry stored here is what LoadScanResult later compares with the attached volumes
    // to find this one again.
    scanresult::tagHead head;
    GetVolumeDisplayName(volume, head.strVolumeName);
    head.saveTime = LocalSystemTime();
    head.u32Module = m_module;
    head.volume = *info;

    // The new result goes into a file of its own beside the target and replaces the target only once it is
    // complete, so a failed save never destroys an earlier result.
    std::string temporary = path + ".XXXXXX";
    // mkstemp writes the final name over the X's in the string itself and creates the file. Being
    // in the target's folder keeps the later rename within one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    ::close(fd);

    KStorageManager file;
    bool ok = file.Open(temporary, true);
    if (ok) {
        KStorageWriter writer(&file);
        scanresult::WriteHead(writer, head);
        const uint64_t contentDigest = VolumeContentDigest(volume);
        // From here the order is the format: page, reader count, then for each reader the active
        // flag, its kind and its own state.
        writer.U32(static_cast<uint32_t>(AppView().GetShownRecoveryPage()));
        writer.U32(static_cast<uint32_t>(m_fileSystems.GetCount()));
        for (int32_t i = 0; i < m_fileSystems.GetCount() && writer.Ok(); ++i) {
            IFileSystem* reader = m_fileSystems.GetAt(i);
            writer.U32(reader == m_pActiveFileSystem ? 1 : 0);
            writer.U32(m_fileSystems.GetKind(i));
            // A reader writes to the file directly, past the writer, so its failure is kept in ok
            // and joined with the writer's below.
            if (writer.Ok() && AsBoolResult(reader->Save(&file)) == BoolResult::kFalse)
                ok = false;
        }
        scanresult::WriteContentTail(writer, contentDigest);
        ok = ok && writer.Ok() && !file.HasFailed();
        // Close stands first so that it runs even after a failure, and a failing close counts as a
        // failed save.
        ok = file.Close() && ok;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    DebugTrace("Failed to save the scan result to %s\n", path.c_str());
    // Reached from a failed open, write, close or rename alike, so no temporary file stays behind.
    plat::DeleteFileAt(temporary);
    return false;
}

bool CGlobalParamTable::HasFoundAnything(int page)
{
    if (page == kFileListPage) {
        // Any child of the root counts, folders too; ReadAndBuild therefore removes empty folders
        // before it asks.
        const tagTreeNode* root = m_fullTree.GetRoot();
        return root != nullptr && root->HasChildren();
    }
    for (int32_t i = 0; i < m_fileSystems.GetCount(); ++i) {
        uint32_t count = 0;
        IFileSystem* reader = m_fileSystems.GetAt(i);
        if (reader != nullptr && reader->GetFsInfoCount(&count) && count > 0)
            return true;
    }
    return false;
}

std::string CGlobalParamTable::AutoSavePath(uint32_t module, const tagVolumeInfo& volume)
{
    const std::string folder = ResumeFolder();
    const std::string name = GetModuleName(module);
    if (folder.empty() || name.empty())
        return std::string();
    // Sixteen hex digits and the terminator. The key is padded, so 0x2a becomes 000000000000002a
    // and all names of a module have the same length.
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(scanresult::IdentityKey(volume, VolumeContentDigest(volume.pVolumeIO))));
    return folder + "/" + name + " " + key + ".rrs";
}

void CGlobalParamTable::AutoSaveScanResult()
{
    const RecoveryPage page = AppView().GetShownRecoveryPage();
    if (GetSelectedVolumeIO() == nullptr || m_selectedVolume < 0 || m_fileSystems.GetCount() == 0 ||
        (page != kCandidatePage && page != kFileListPage))
        return;
    // Set by a resume, so further work on a resumed result goes back into its own file.
    std::string target = m_resultPath;
    if (target.empty()) {
        // One automatic result per module and volume: a scan of one disk never replaces that of another.
        const tagVolumeInfo* info = m_volumeManager->GetVolumeInfo(m_selectedVolume);
        if (info == nullptr)
            return;
        target = AutoSavePath(m_module, *info);
        if (target.empty() || EnsureUserDataFolder().empty())
            return;
        plat::CreateFolder(ResumeFolder());
    }
    // A result that found nothing is kept only where there is no earlier one to lose.
    if (!HasFoundAnything(page) && plat::PathExists(target))
        return;
    // The return value is not needed: a failed save leaves the earlier file in place and writes a
    // trace.
    SaveScanResult(target);
}

bool CGlobalParamTable::ReadScanResultHeader(const std::string& path, tagSystemTime* time, std::string* name,
                                             uint32_t* module, uint32_t* kind)
{
    // Only the start of the file is parsed, no reader state. The outputs are written after that
    // has succeeded, so on false they keep their values.
    scanresult::KScanResultInput input;
    if (!input.Open(path))
        return false;
    KStorageReader reader(&input);
    scanresult::tagHead head;
    if (!scanresult::ReadHeadStart(reader, input, head))
        return false;
    if (time != nullptr)
        *time = head.saveTime;
    if (name != nullptr)
        *name = head.strVolumeName;
    if (module != nullptr)
        *module = head.u32Module;
    if (kind != nullptr)
        *kind = head.volume.u32Kind;
    return true;
}

ResultLoad CGlobalParamTable::LoadScanResult(const std::string& path, RecoveryPage& page, std::string* volumeName)
{
    // Every early return leaves the caller with no page to show.
    page = kNoRecoveryPage;
    scanresult::KScanResultInput input;
    if (!input.Open(path))
        return ResultLoad::kUnreadable;
    KStorageReader reader(&input);
    scanresult::tagHead head;
    if (!scanresult::ReadHeadStart(reader, input, head) || head.u32Module > kModuleResume)
        return ResultLoad::kDamaged;
    // Given out before the volume is searched for, so a message about a missing disk can name it.
    if (volumeName != nullptr)
        *volumeName = head.strVolumeName;
    // The saved module is the current one from here on, whatever follows.
    m_module = head.u32Module;
    if (!scanresult::ReadIdentityRest(reader, input, head))
        return ResultLoad::kDamaged;

    // Exactly one attached volume must be the one the result was taken from, on whichever device it is now.
    int32_t match = -1;
    int matches = 0;
    for (int32_t i = 0; i < m_volumeManager->GetVolumeCount(); ++i) {
        const tagVolumeInfo* info = m_volumeManager->GetVolumeInfo(i);
        // The layout is compared first because the digest has to read the volume.
        if (info == nullptr || !scanresult::SameLayout(head.volume, *info))
            continue;
        // With two volumes of one layout, a digest that fits only one leaves matches at 1 and
        // match at that index; a file without a digest counts both and ends in kSeveralAttached.
        if (input.HasContentDigest() && VolumeContentDigest(m_volumeManager->GetVolumeIO(i)) != input.ContentDigest())
            continue;
        match = i;
        ++matches;
    }
    // The count is tested first, so GetVolumeIO is not asked for index -1.
    if (matches == 0 || m_volumeManager->GetVolumeIO(match) == nullptr)
        return ResultLoad::kNotAttached;
    if (matches > 1)
        return ResultLoad::kSeveralAttached;
    // Up to this point the earlier selection, readers and trees are untouched; from here on they
    // are replaced, even if the rest proves damaged.
    m_selectedVolume = match;

    ReleaseFileSystems();
    uint32_t savedPage = 0;
    IFileSystem* active = nullptr;
    const bool read = scanresult::ReadReaders(reader, input, m_fileSystems, savedPage, active);
    for (int32_t i = 0; i < m_fileSystems.GetCount(); ++i)
        m_fileSystems.GetAt(i)->SetVolume(GetSelectedVolumeIO());
    // A saved result ends with the last reader's state (and the tail, which the input keeps apart).
    if (!read || input.Remaining() != 0)
        return ResultLoad::kDamaged;
    // Set only after a complete read; a damaged file leaves no active reader.
    m_pActiveFileSystem = active;
    page = static_cast<RecoveryPage>(savedPage);
    return ResultLoad::kLoaded;
}

ResultCode CGlobalParamTable::BuildTree(IFileSystem* reader)
{
    // The reader must not be null, and making it the active one is left to the caller.
    ResetFileTrees();
    return static_cast<ResultCode>(reader->BuildFileTree(&m_fullTree));
}

BoolResult CGlobalParamTable::FilterByState(bool bShowNormal, bool bShowDeleted)
{
    // The source is the full tree each time, so a new choice never narrows the result of the last
    // one.
    m_pCurrentTree = CFileFilterOps::FilterByState(m_fullTree, m_filteredTree, bShowNormal, bShowDeleted);
    return BoolResult::kTrue;
}

BoolResult CGlobalParamTable::ApplyFilter(const tagFileFilter* pFilter, IProgress_Client* client)
{
    // Without a filter the current tree stays as it is.
    if (pFilter == nullptr)
        return BoolResult::kFalse;
    return CFileFilterOps::ApplyFilter(m_fullTree, m_filteredTree, *pFilter, m_pCurrentTree, client);
}
