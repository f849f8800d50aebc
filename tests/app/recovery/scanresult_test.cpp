// Saved scan results: the file's fields at their places, a save -> resume round trip of readers, candidates, the
// found-files tree and the page, which attached volume a result belongs to, damaged files, failed writes, and the
// automatic save into the per-user data folder.
#include "recoverytestsupport.h"

#include "app/controls/apppaths.h"
#include "app/recovery/resumerecoverydlg.h"
#include "platform/files.h"
#include "kernel/fs/kscanresultfile.h"
#include "testpaths.h"
#include "treedump.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <sys/resource.h>

using namespace recoverytest;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = testsupport::ReadWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint64_t U64At(const std::vector<uint8_t>& b, size_t at)
{
    return uint64_t(U32At(b, at)) | uint64_t(U32At(b, at + 4)) << 32;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class ScanResult : public ::testing::Test {
protected:
    ScanResult() : folder(TestScratch("scanresult"))
    {
        disk0 = volumes.Add(Basic(0, 2048, 64, kFsFat16, "C:", "DATA"));
        disk1 = volumes.Add(Basic(0, 4096, 64, kFsNtfs, "D:", "OTHER"));
        frame.emplace();
    }

    // Two readers of a full scan on volume 0, the second one listed and active, with the recovery page on `page`
    // (the candidate page, shown again once the result is there, saves it).
    void MakeResult(int page)
    {
        // The page's own activation runs first, before the result is there.
        (*frame)->GetRecoveryPage()->ShowViewAt(page);
        CGlobalParamTable& params = frame->Params();
        params.SetRecoveryModule(kModuleAdvanced);
        params.SetSelectedVolume(disk0);
        KFileSystemMgr* mgr = params.GetFileSystemMgr();
        auto* fat = static_cast<CFakeReader*>(mgr->CreateFileSystem(kKindFat32));
        auto* ntfs = static_cast<CFakeReader*>(mgr->CreateFileSystem(kKindNtfs));
        fat->candidates = {Candidate(kFsFat32, 63, 1000, 500, "FATLABEL")};
        ntfs->candidates = {Candidate(kFsNtfs, 2048, 4000, 900, "A"), Candidate(kFsNtfs, 9000, 10, 300, "B")};
        ntfs->LoadFileSystem(1);
        params.SetActiveFileSystem(ntfs);
        params.ResetFileTrees();
        ntfs->BuildFileTree(params.GetFullTree());
        if (page == 2)
            (*frame)->GetRecoveryPage()->ShowViewAt(page);
    }

    // Forgets the result, as the device page does.
    void Forget()
    {
        CGlobalParamTable& params = frame->Params();
        params.ReleaseFileSystems();
        params.ResetFileTrees();
        params.SetRecoveryModule(kModuleResume);
        params.SetSelectedVolume(-1);
        (*frame)->GetRecoveryPage()->ShowViewAt(4);
    }

    CDataFolder data;
    std::string folder;
    CListedVolumes volumes;
    CFakeReaderKinds kinds;
    int disk0 = 0;
    int disk1 = 0;
    std::optional<CFrame> frame;
};

TEST_F(ScanResult, FieldsStandInTheirOrderAndARoundTripRestoresTheResult)
{
    MakeResult(3);
    const std::string path = folder + "/result.rrs";
    ASSERT_TRUE(frame->Params().SaveScanResult(path));

    const std::vector<uint8_t> b = ReadBytes(path);
    ASSERT_GT(b.size(), 100u);
    EXPECT_TRUE(std::equal(scanresult::kSignature.begin(), scanresult::kSignature.end(), b.begin()));
    const std::string name = "DATA(C:,FAT16)";
    ASSERT_EQ(U32At(b, 16), name.size());
    EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 20 + name.size()), name);
    size_t at = 20 + name.size();
    const uint32_t year = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
    EXPECT_GE(year, 2024u);
    at += 16;
    EXPECT_EQ(U32At(b, at), kModuleAdvanced);
    EXPECT_EQ(U32At(b, at + 4), 0u);        // stripe size
    EXPECT_EQ(U32At(b, at + 8), 6u);        // FAT16
    EXPECT_EQ(U32At(b, at + 12), 1u);       // basic volume
    EXPECT_EQ(U64At(b, at + 16), 64u);      // total sectors
    EXPECT_EQ(U32At(b, at + 24), 1u);       // one extent
    at += 28;
    EXPECT_EQ(U32At(b, at), 3u);            // device type
    EXPECT_EQ(U32At(b, at + 4), 0u);        // device index
    EXPECT_EQ(U64At(b, at + 8), 64u);       // length
    EXPECT_EQ(U64At(b, at + 16), 0u);       // start in the volume
    EXPECT_EQ(U64At(b, at + 24), 2048u);    // start on the device
    at += 32;
    EXPECT_EQ(U32At(b, at), 3u);            // the found-files page
    EXPECT_EQ(U32At(b, at + 4), 2u);        // two readers
    EXPECT_EQ(U32At(b, at + 8), 0u);        // the first is not active
    EXPECT_EQ(U32At(b, at + 12), kKindFat32);

    Forget();
    ASSERT_TRUE(LiveReaders().empty());
    CGlobalParamTable& params = frame->Params();
    ASSERT_TRUE(CRecoverySession(params).Resume(path).IsShown());
    EXPECT_FALSE(params.IsLoadingResult());
    EXPECT_EQ(params.GetResultPath(), path);
    EXPECT_EQ(params.GetRecoveryModule(), kModuleAdvanced);
    EXPECT_EQ(params.GetSelectedVolume(), disk0);
    KFileSystemMgr* mgr = params.GetFileSystemMgr();
    ASSERT_EQ(mgr->GetCount(), 2);
    EXPECT_EQ(mgr->GetKind(0), kKindFat32);
    EXPECT_EQ(mgr->GetKind(1), kKindNtfs);
    auto* ntfs = static_cast<CFakeReader*>(mgr->GetAt(1));
    EXPECT_EQ(params.GetActiveFileSystem(), ntfs);
    EXPECT_EQ(ntfs->volume, params.GetSelectedVolumeIO());
    ASSERT_EQ(ntfs->candidates.size(), 2u);
    EXPECT_EQ(ntfs->candidates[1].u64FirstSector, 9000u);
    EXPECT_STREQ(static_cast<CFakeReader*>(mgr->GetAt(0))->candidates[0].szLabel, "FATLABEL");
    // The found-files page's tree is built again from the restored node table.
    EXPECT_EQ(ntfs->builds, 1);
    EXPECT_EQ(testsupport::DumpTree(*params.GetCurrentTree()), "R(cand1.txt)");
    EXPECT_EQ(frame->ShownRecoveryPage(), 3);
}

TEST_F(ScanResult, TheCandidatePageIsShownAgainWithoutATreeAndWithoutSavingAgain)
{
    MakeResult(2);
    const std::string autoSaved = AutoSavedResult(frame->Params());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(autoSaved)));
    const std::string path = folder + "/candidates.rrs";
    ASSERT_TRUE(QFile::rename(QString::fromStdString(autoSaved), QString::fromStdString(path)));
    Forget();

    CGlobalParamTable& params = frame->Params();
    ASSERT_TRUE(CRecoverySession(params).Resume(path).IsShown());
    EXPECT_EQ(frame->ShownRecoveryPage(), 2);
    for (CFakeReader* reader : LiveReaders())
        EXPECT_EQ(reader->builds, 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(autoSaved))) << "the load itself saves nothing";

    // Shown again later, the resumed result goes back into its own file, not into the module's.
    std::vector<uint8_t> before = ReadBytes(path);
    std::vector<uint8_t> padded = before;
    padded.resize(padded.size() + 7, 0xEE);
    WriteBytes(path, padded);
    (*frame)->GetRecoveryPage()->ShowViewAt(2);
    EXPECT_EQ(ReadBytes(path).size(), before.size());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(autoSaved)));
}

TEST_F(ScanResult, AutomaticSavesGoToTheDataFolderOnlyFromTheResultPages)
{
    const QString autoSaved = QString::fromStdString(
        CGlobalParamTable::AutoSavePath(kModuleAdvanced, volumes.entries[static_cast<size_t>(disk0)]));
    for (int page : {0, 4}) {
        MakeResult(page);
        frame->Params().AutoSaveScanResult();
        EXPECT_FALSE(QFile::exists(autoSaved)) << page;
        frame->Params().ReleaseFileSystems();
    }
    MakeResult(2);  // the candidate page saves when it is shown
    EXPECT_TRUE(QFile::exists(autoSaved));
    EXPECT_EQ(ResumeFolder().rfind(data.path, 0), 0u);
    EXPECT_FALSE(QDir(QString::fromStdString(plat::ProgramFolder() + "/ResumeRecovery")).exists());

    // A fresh scan of the same module replaces that module's file.
    const auto before = ReadBytes(autoSaved.toStdString());
    frame->Params().ReleaseFileSystems();
    static_cast<CFakeReader*>(frame->Params().GetFileSystemMgr()->CreateFileSystem(kKindRaw))->candidates = {
        Candidate(kFsRaw, 0, 64, 0)};
    (*frame)->GetRecoveryPage()->ShowViewAt(2);
    EXPECT_NE(ReadBytes(autoSaved.toStdString()), before);
    EXPECT_EQ(QDir(QString::fromStdString(data.ResumeFolder())).entryList(QDir::Files).size(), 1);
}

// Each module keeps one automatic result per volume: a scan of another disk does not replace it, nor does a later
// result of the same disk that found nothing.
TEST_F(ScanResult, AutomaticResultsAreKeptPerVolumeAndNotReplacedByAnEmptyOne)
{
    CGlobalParamTable& params = frame->Params();
    MakeResult(2);
    const std::string first = AutoSavedResult(params);
    const std::vector<uint8_t> firstBytes = ReadBytes(first);
    ASSERT_FALSE(firstBytes.empty());

    // A scan of the other disk, with one candidate.
    params.ReleaseFileSystems();
    params.SetSelectedVolume(disk1);
    static_cast<CFakeReader*>(params.GetFileSystemMgr()->CreateFileSystem(kKindNtfs))->candidates = {
        Candidate(kFsNtfs, 0, 4096, 10)};
    (*frame)->GetRecoveryPage()->ShowViewAt(2);
    const std::string second = AutoSavedResult(params);
    ASSERT_NE(second, first);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(second)));
    EXPECT_EQ(ReadBytes(first), firstBytes);

    // The resume page lists both, each under its own volume's name.
    (*frame)->GetRecoveryPage()->ShowViewAt(4);
    auto* resume = static_cast<CResumeRecoveryDlg*>((*frame)->GetRecoveryPage()->GetViewAt(4));
    std::vector<std::string> names = ColumnTexts(*resume->GetHistoryList(), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DATA(C:,FAT16)", "OTHER(D:,NTFS)"}));

    // Results of the first disk that found nothing, on either page, leave its saved result as it was.
    for (int page : {2, 3}) {
        SCOPED_TRACE(page);
        Forget();
        params.SetRecoveryModule(kModuleAdvanced);
        params.SetSelectedVolume(disk0);
        params.GetFileSystemMgr()->CreateFileSystem(kKindFat32);
        (*frame)->GetRecoveryPage()->ShowViewAt(page);
        EXPECT_EQ(ReadBytes(first), firstBytes);
    }
    EXPECT_EQ(QDir(QString::fromStdString(data.ResumeFolder())).entryList(QDir::Files).size(), 2);

    // With no earlier result, an empty one is still kept.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(first)));
    (*frame)->GetRecoveryPage()->ShowViewAt(2);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(first)));
}

TEST_F(ScanResult, TheHeaderGivesTheVolumeKind)
{
    tagVolumeInfo mirror = Basic(1, 0, 64, kFsNtfs, "", "M");
    mirror.u32Kind = kVolumeMirrored;
    mirror.u32StripeSize = 128;
    const int index = volumes.Add(mirror);
    MakeResult(2);
    frame->Params().SetSelectedVolume(index);
    const std::string path = folder + "/mirror.rrs";
    ASSERT_TRUE(frame->Params().SaveScanResult(path));
    tagSystemTime time;
    std::string name;
    uint32_t module = 99;
    uint32_t kind = 0;
    ASSERT_TRUE(CGlobalParamTable::ReadScanResultHeader(path, &time, &name, &module, &kind));
    EXPECT_EQ(kind, kVolumeMirrored);
    EXPECT_EQ(name, "M(NTFS)");
    EXPECT_EQ(module, kModuleAdvanced);
    const tagSystemTime now = LocalSystemTime();
    EXPECT_EQ(time.wYear, now.wYear);
}

// Which attached volume a saved result belongs to: exactly one with the same kind, stripe size, size, file system
// and extents, holding what the volume held (its first sector's identifying fields); the disk it is attached as,
// drive letter, label and column index do not count.
TEST_F(ScanResult, ExactlyOneAttachedVolumeMustHaveTheSavedIdentity)
{
    MakeResult(2);
    const std::string path = folder + "/identity.rrs";
    ASSERT_TRUE(frame->Params().SaveScanResult(path));
    const tagVolumeInfo saved = volumes.entries[static_cast<size_t>(disk0)];
    // A volume of the same bytes but for its first sector's.
    testsupport::FakeVolumeIO otherContent(volumes.volumes[0]->Bytes());
    otherContent.Bytes()[0] ^= 0xFF;

    const auto changed = [&](const std::function<void(tagVolumeInfo&)>& change) {
        tagVolumeInfo info = saved;
        change(info);
        return info;
    };
    struct {
        const char* name;
        std::vector<tagVolumeInfo> attached;
        // The index selected; -1 refused; -2 refused, as its only entry has no volume; -3 refused, as its only
        // entry's first sector differs; -4 the second, whose entry's first sector is the saved one's.
        int expected;
    } cases[] = {
        {"the same volume after another", {volumes.entries[1], saved}, 1},
        {"two identical volumes", {saved, saved}, -1},
        {"a new letter and label", {changed([](tagVolumeInfo& v) { v.strDriveLetter = "Q:"; v.strLabel = "NEW"; })}, 0},
        {"no letter any more", {changed([](tagVolumeInfo& v) { v.strDriveLetter.clear(); })}, 0},
        {"another column index", {changed([](tagVolumeInfo& v) { v.Extents[0].u32ColumnIndex = 2; })}, 0},
        {"an extent moved by one sector", {changed([](tagVolumeInfo& v) { ++v.Extents[0].u64DeviceStart; })}, -1},
        {"an extent one sector longer", {changed([](tagVolumeInfo& v) { ++v.Extents[0].u64Length; })}, -1},
        {"one extent more", {changed([](tagVolumeInfo& v) { v.Extents.push_back(v.Extents[0]); })}, -1},
        {"attached as another disk", {changed([](tagVolumeInfo& v) { v.Extents[0].u32DeviceIndex = 1; })}, 0},
        {"the same layout holding something else", {saved}, -3},
        {"the one holding it beside one holding something else", {saved, saved}, -4},
        {"another file system", {changed([](tagVolumeInfo& v) { v.nFsType = kFsFat32; })}, -1},
        {"another stripe size", {changed([](tagVolumeInfo& v) { v.u32StripeSize = 64; })}, -1},
        {"another kind", {changed([](tagVolumeInfo& v) { v.u32Kind = kVolumeSimple; })}, -1},
        {"nothing attached", {}, -1},
        {"the volume cannot be read", {saved}, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        volumes.entries.clear();
        for (size_t i = 0; i < c.attached.size(); ++i) {
            volumes.entries.push_back(c.attached[i]);
            const bool other = (c.expected == -3 || c.expected == -4) && i == 0;
            volumes.entries.back().pVolumeIO = c.expected == -2 ? nullptr : other ? &otherContent : volumes.volumes[0].get();
        }
        CGlobalParamTable& params = frame->Params();
        const tagRecoveryResult result = CRecoverySession(params).Resume(path);
        const int expected = c.expected == -4 ? 1 : c.expected;
        EXPECT_EQ(result.IsShown(), expected >= 0);
        if (c.expected == -1 && c.attached.size() == 2) {
            EXPECT_EQ(result.outcome, RecoveryOutcome::kSeveralDisks);
        } else if (expected < 0) {
            EXPECT_EQ(result.outcome, RecoveryOutcome::kDiskNotAttached);
        }
        if (expected >= 0) {
            EXPECT_EQ(params.GetSelectedVolume(), expected);
            EXPECT_EQ(params.GetResultPath(), path);
        } else {
            EXPECT_EQ(params.GetResultPath(), "");
        }
    }
}

// A damaged file is refused, whatever its counts say: no allocation beyond what the file holds, no crash.
TEST_F(ScanResult, DamagedFilesAreRefused)
{
    MakeResult(3);
    const std::string good = folder + "/good.rrs";
    ASSERT_TRUE(frame->Params().SaveScanResult(good));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    const size_t nameEnd = 20 + U32At(bytes, 16);
    const size_t moduleAt = nameEnd + 16;
    const size_t extentCountAt = moduleAt + 24;
    const size_t pageAt = extentCountAt + 4 + 32;
    const size_t readerKindAt = pageAt + 12;

    const std::string bad = folder + "/bad.rrs";
    const auto refused = [&](std::vector<uint8_t> file, bool headerReadable) {
        WriteBytes(bad, file);
        Forget();
        std::string name;
        EXPECT_EQ(CGlobalParamTable::ReadScanResultHeader(bad, nullptr, &name, nullptr, nullptr), headerReadable);
        EXPECT_EQ(CRecoverySession(frame->Params()).Resume(bad).outcome, RecoveryOutcome::kResultDamaged);
        EXPECT_EQ(frame->Params().GetResultPath(), "");
    };
    const auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> file = bytes;
        PutU32(file, at, value);
        return file;
    };
    {
        SCOPED_TRACE("wrong signature");
        std::vector<uint8_t> file = bytes;
        file[3] ^= 1;
        refused(file, false);
    }
    for (uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<uint32_t>(bytes.size())}) {
        SCOPED_TRACE("name length " + std::to_string(length));
        refused(with(16, length), false);
    }
    for (uint32_t count : {0xFFFFFFFFu, 0x08000000u, static_cast<uint32_t>(bytes.size() / 32)}) {
        SCOPED_TRACE("extent count " + std::to_string(count));
        refused(with(extentCountAt, count), true);
    }
    for (uint32_t value : {0xFFFFFFFFu, 0u, static_cast<uint32_t>(bytes.size())}) {
        SCOPED_TRACE("reader count " + std::to_string(value));
        refused(with(pageAt + 4, value), true);
    }
    for (uint32_t page : {0u, 1u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("page " + std::to_string(page));
        refused(with(pageAt, page), true);
    }
    {
        SCOPED_TRACE("unknown reader kind");
        refused(with(readerKindAt, 9), true);
    }
    {
        SCOPED_TRACE("unknown module");
        refused(with(moduleAt, 7), true);
    }
    {
        SCOPED_TRACE("the found-files page without an active reader");
        // The second reader's flag stands after the first reader's state: 1 candidate and an empty node table.
        refused(with(readerKindAt + 4 + 4 + tagFsInfo::kSize + 4, 0), true);
    }
    // Every shorter file: each field and each reader state cut anywhere, and the tail after them cut anywhere but
    // before its first byte: a file that ends with the last reader's state is one written before the tail existed.
    const size_t tailAt = bytes.size() - scanresult::kContentTailSize;
    for (size_t length = 0; length < bytes.size(); ++length) {
        if (length == tailAt)
            continue;
        SCOPED_TRACE("cut at " + std::to_string(length));
        refused(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)),
                length >= moduleAt + 16);
    }
    // The good file is still good, and so is one written before the tail existed (its only volume of the layout
    // is taken as its own).
    Forget();
    EXPECT_TRUE(CRecoverySession(frame->Params()).Resume(good).IsShown());
    WriteBytes(bad, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(tailAt)));
    Forget();
    EXPECT_TRUE(CRecoverySession(frame->Params()).Resume(bad).IsShown());
}

TEST_F(ScanResult, AFailedWriteIsNoSuccessAndKeepsTheEarlierFile)
{
    MakeResult(2);
    CGlobalParamTable& params = frame->Params();
    const std::string path = folder + "/kept.rrs";
    ASSERT_TRUE(params.SaveScanResult(path));
    const std::vector<uint8_t> earlier = ReadBytes(path);

    // A reader whose state cannot be written.
    static_cast<CFakeReader*>(params.GetFileSystemMgr()->GetAt(0))->saveResult = 0;
    EXPECT_FALSE(params.SaveScanResult(path));
    EXPECT_EQ(ReadBytes(path), earlier);
    static_cast<CFakeReader*>(params.GetFileSystemMgr()->GetAt(0))->saveResult = 1;

    // The file system refuses the bytes (the file-size limit stands in for a full disk).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = params.SaveScanResult(path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), earlier);

    EXPECT_FALSE(params.SaveScanResult(folder + "/no/such/folder/x.rrs"));
    EXPECT_FALSE(params.SaveScanResult(folder));
    // Nothing half-written is left beside the target.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList{"kept.rrs"});

    params.SetSelectedVolume(-1);
    EXPECT_FALSE(params.SaveScanResult(folder + "/none.rrs"));
    params.SetSelectedVolume(disk0);
    params.ReleaseFileSystems();
    EXPECT_FALSE(params.SaveScanResult(folder + "/none.rrs"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/none.rrs")));
}

}  // namespace
