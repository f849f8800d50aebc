// The workflow from the start page to the found files with the real readers over image files: Undelete Recovery on
// FAT and NTFS volumes (their deleted files compared with what fls lists), Advanced Recovery on a disk whose
// partition table is gone (the candidates against the volumes that were there, the listing against fls), and a deep
// scan with the raw reader (its files compared with what icat reads from the same image); each saved and resumed.
#include "recoverytestsupport.h"

#include "app/controls/coolbutton.h"
#include "app/recovery/deepscansettingdlg.h"
#include "app/recovery/devicelistctrl.h"
#include "app/recovery/filesystemscoredlg.h"
#include "kernel/volume/kvolumemanager.h"
#include "platform/devicetable.h"
#include "testpaths.h"
#include "treedump.h"
#include "tsklisting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>

#include <map>
#include <sstream>
#include <tuple>

using namespace recoverytest;
using testsupport::TestData;

namespace {

// The program makes readers of this kind.
bool HasReader(uint32_t kind)
{
    for (const tagFileSystemKind& row : GetFileSystemKindTable())
        if (row.u32Kind == kind)
            return row.pfnCreate != nullptr;
    return false;
}

class EndToEnd : public ::testing::Test {
protected:
    explicit EndToEnd(const std::string& image = TestData("recovery-fat16.img"))
    {
        plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, image, 0}});
        frame.emplace();
    }
    ~EndToEnd() override
    {
        frame.reset();
        KVolumeManager().ClearVolumes();
        plat::ResetDeviceTable();
    }

    void Choose(uint32_t module) { (*frame)->OnStartModule(CStartPageDlg::kFirstButtonId + module); }
    CDeviceListCtrl& Devices() { return *(*frame)->GetDevicePage()->GetDeviceList(); }
    void SelectDevice(const std::string& text)
    {
        const std::vector<std::string> rows = ColumnTexts(Devices(), 0);
        const auto it = std::find(rows.begin(), rows.end(), text);
        ASSERT_NE(it, rows.end()) << text;
        Devices().setCurrentItem(Devices().topLevelItem(static_cast<int>(it - rows.begin())));
    }
    void ClickDevicePage(int id)
    {
        qobject_cast<QAbstractButton*>((*frame)->GetDevicePage()->GetDlgItem(id))->click();
    }
    CFileSystemScoreDlg& Candidates()
    {
        return *static_cast<CFileSystemScoreDlg*>((*frame)->GetRecoveryPage()->GetViewAt(2));
    }
    void ShowFiles(int row)
    {
        QTreeWidget* list = Candidates().GetCandidateList();
        list->setCurrentItem(list->topLevelItem(row));
        qobject_cast<QAbstractButton*>(Candidates().GetDlgItem(1037))->click();
    }
    // Every node below the root as "folder/name", with its record.
    std::vector<std::pair<std::string, const tagFileNode*>> Paths()
    {
        std::vector<std::pair<std::string, const tagFileNode*>> out;
        KNodeTree* tree = frame->Params().GetCurrentTree();
        std::vector<std::pair<tagTreeNode*, std::string>> stack;
        for (tagTreeNode* child = tree->GetFirstChild(tree->GetRoot()); child != nullptr;
             child = tree->GetNextSibling(child))
            stack.emplace_back(child, "");
        while (!stack.empty()) {
            auto [node, folder] = stack.back();
            stack.pop_back();
            const std::string path = folder + node->pRecord->pName;
            out.emplace_back(path, node->pRecord);
            for (tagTreeNode* child = tree->GetFirstChild(node); child != nullptr; child = tree->GetNextSibling(child))
                stack.emplace_back(child, path + "/");
        }
        return out;
    }
    // Every regular file that `fls -r -p FLSARGS` lists (outside $OrphanFiles) stands at its path among the paths,
    // in fls's state, with the size that `icat ICATARGS ADDRESS` reads; a deleted FAT name may differ from fls's in
    // its first character. Returns how many fls listed.
    int ExpectFilesAsFls(const std::string& flsArgs, const std::string& icatArgs, bool firstCharacterLost,
                         const std::vector<std::pair<std::string, const tagFileNode*>>& paths)
    {
        int code = -1;
        const std::string listing = testsupport::RunCommand("fls -r -p " + flsArgs, &code);
        EXPECT_EQ(code, 0) << flsArgs;
        int listed = 0;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            // "r/r * 517:<TAB>DOCS/_LD.TXT", "-/r * 100-128-2:<TAB>keep/deleted.txt", "r/r 26:<TAB>Documents/a.txt"
            const size_t tab = line.find('\t');
            const size_t colon = line.find(':');
            if (tab == std::string::npos || colon == std::string::npos || line.compare(1, 2, "/r") != 0)
                continue;
            const std::string path = line.substr(tab + 1);
            if (path.rfind("$OrphanFiles/", 0) == 0 || path.find("(Volume Label Entry)") != std::string::npos)
                continue;
            const bool deleted = line.compare(3, 3, " * ") == 0;
            const size_t number = line.rfind(' ', colon) + 1;
            const std::string address = line.substr(number, colon - number);
            const uint64_t size =
                std::stoull(testsupport::RunCommand("icat " + icatArgs + " " + address + " | wc -c"));
            const size_t slash = path.rfind('/');
            const size_t first = slash == std::string::npos ? 0 : slash + 1;
            const bool wild = firstCharacterLost && deleted;
            SCOPED_TRACE(path);
            bool found = false;
            for (const auto& [ours, record] : paths) {
                const bool same = wild ? ours.size() == path.size() && ours.compare(0, first, path, 0, first) == 0 &&
                                             ours.compare(first + 1, std::string::npos, path, first + 1,
                                                          std::string::npos) == 0
                                       : ours == path;
                if (!same)
                    continue;
                found = true;
                EXPECT_EQ((record->u8State & kStateDeleted) != 0, deleted);
                EXPECT_EQ(record->u64Size, size);
            }
            EXPECT_TRUE(found);
            ++listed;
        }
        return listed;
    }
    // The first node below the root whose name ends with the suffix.
    tagTreeNode* FindNode(const std::string& suffix)
    {
        KNodeTree* tree = frame->Params().GetCurrentTree();
        std::vector<tagTreeNode*> stack{tree->GetRoot()};
        while (!stack.empty()) {
            tagTreeNode* node = stack.back();
            stack.pop_back();
            const std::string name = node->pRecord->pName;
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return node;
            for (tagTreeNode* child = tree->GetFirstChild(node); child != nullptr; child = tree->GetNextSibling(child))
                stack.push_back(child);
        }
        return nullptr;
    }

    CDataFolder data;
    std::optional<CFrame> frame;
};

// Undelete Recovery on a FAT and on an NTFS volume: the found files hold every file that fls lists as deleted (in a
// folder it can name), marked deleted, with the size icat reads; a deleted FAT name differs from fls's in its first
// character only. Saved and resumed, the result shows the same files again.
struct tagUndeleteCase {
    const char* name;
    uint32_t kind;
    std::string (*image)();
    const char* volume;       // the device page's row
    bool firstCharacterLost;  // a deleted FAT entry's first character is gone
    int deleted;              // files fls lists as deleted outside $OrphanFiles
};

class Undelete : public EndToEnd, public ::testing::WithParamInterface<tagUndeleteCase> {
protected:
    Undelete() : EndToEnd(GetParam().image()) {}
};

TEST_P(Undelete, ListsWhatFlsListsAndResumesIt)
{
    const tagUndeleteCase& c = GetParam();
    ASSERT_TRUE(HasReader(c.kind)) << "the program has no reader of kind " << c.kind;
    Choose(kModuleUndelete);
    SelectDevice(c.volume);
    ClickDevicePage(1007);
    ASSERT_EQ(frame->ShownRecoveryPage(), 3);
    ASSERT_NE(frame->Params().GetActiveFileSystem(), nullptr);
    const auto paths = Paths();

    EXPECT_EQ(ExpectFilesAsFls("-d " + c.image(), c.image(), c.firstCharacterLost, paths), c.deleted);


    // Saved, forgotten and resumed: the same files.
    const std::string saved = TestScratch("result") + "/undelete.rrs";
    ASSERT_TRUE(frame->Params().SaveScanResult(saved));
    const std::string before = testsupport::DumpTree(*frame->Params().GetCurrentTree());
    (*frame)->GetRecoveryPage()->ShowViewAt(0);
    ASSERT_EQ(frame->Params().GetFileSystemMgr()->GetCount(), 0);
    ASSERT_TRUE(CRecoverySession(frame->Params()).Resume(saved).IsShown());
    EXPECT_EQ(frame->ShownRecoveryPage(), 3);
    EXPECT_EQ(frame->Params().GetFileSystemMgr()->GetKind(0), c.kind);
    EXPECT_EQ(testsupport::DumpTree(*frame->Params().GetCurrentTree()), before);
    EXPECT_EQ(Paths().size(), paths.size());
}

std::string FatImage()
{
    return TestData("recovery-fat16.img");
}

std::string NtfsImage()
{
    return testsupport::CommittedFixture("ntfs/ntfs-features.img.xz");
}

INSTANTIATE_TEST_SUITE_P(
    FatAndNtfs, Undelete,
    ::testing::Values(tagUndeleteCase{"Fat16", kKindFat16, &FatImage, "RECOVERY(C:,FAT16)", true, 2},
                      tagUndeleteCase{"Ntfs", kKindNtfs, &NtfsImage, "FEATURES(C:,NTFS)", false, 5}),
    [](const ::testing::TestParamInfo<tagUndeleteCase>& param) { return std::string(param.param.name); });

// Advanced Recovery on the whole disk whose partition table was wiped: a volume that was there ranks first, with its
// exact start and size, and each one that a reader lists stands among the first rows; the NTFS volume's files are
// what fls lists on the volume itself. The automatic save brings the same candidates back.
class FullScan : public EndToEnd {
protected:
    FullScan() : EndToEnd(TestData("fullscan-a-no-table.img")) {}

    // The rows as (file system, first sector, sectors).
    std::vector<std::tuple<int32_t, uint64_t, uint64_t>> Rows()
    {
        std::vector<std::tuple<int32_t, uint64_t, uint64_t>> rows;
        for (const tagPartitionCandidate& row : Candidates().GetRows())
            rows.emplace_back(row.info.nFsCode, row.info.u64FirstSector, row.info.u64SectorCount);
        return rows;
    }
};

TEST_F(FullScan, TheVolumesThatWereThereComeFirst)
{
    ASSERT_TRUE(HasReader(kKindNtfs) && HasReader(kKindFat32)) << "the program has no FAT or NTFS reader";
    Choose(kModuleAdvanced);
    SelectDevice("fullscan-a-no-table.img");
    ClickDevicePage(1007);
    ASSERT_EQ(frame->ShownRecoveryPage(), 2);
    const auto rows = Rows();
    ASSERT_FALSE(rows.empty());

    // The boot sector of the NTFS volume counts one sector less than its partition (the backup boot sector).
    const std::tuple<int32_t, uint64_t, uint64_t> ntfs{kFsNtfs, 63, 32767};
    const std::tuple<int32_t, uint64_t, uint64_t> fat{kFsFat32, 34816, 81920};
    EXPECT_TRUE(rows[0] == ntfs || rows[0] == fat);
    // Both readers are in the kind table, so each must have listed its volume.
    for (int32_t code : {kFsNtfs, kFsFat32}) {
        const auto& expected = code == kFsNtfs ? ntfs : fat;
        const auto it = std::find(rows.begin(), rows.end(), expected);
        ASSERT_NE(it, rows.end()) << code;
        EXPECT_LT(static_cast<size_t>(it - rows.begin()), 2u) << code;
    }

    // Saved as the page was shown; resumed, the same rows.
    const std::string saved = AutoSavedResult(frame->Params());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(saved)));
    (*frame)->GetRecoveryPage()->ShowViewAt(0);
    ASSERT_TRUE(CRecoverySession(frame->Params()).Resume(saved).IsShown());
    ASSERT_EQ(frame->ShownRecoveryPage(), 2);
    EXPECT_EQ(Rows(), rows);

    // The NTFS volume's files, as fls lists them on the volume itself.
    ShowFiles(static_cast<int>(std::find(rows.begin(), rows.end(), ntfs) - rows.begin()));
    ASSERT_EQ(frame->ShownRecoveryPage(), 3);
    std::map<uint32_t, testsupport::TskEntry> ours;
    for (const auto& [path, record] : Paths()) {
        if (record->u8State & kStateVirtual)
            continue;  // "Lost Files" and the folders made up in it
        // The system's own folders ($Extend) are not listed by fls.
        if (record->u32ParentId > kLostFilesNodeId && record->u32ParentId < 12)
            continue;
        testsupport::TskEntry e;
        e.name = record->pName;
        e.parent = record->u32ParentId == kRootNodeId        ? testsupport::kTskRootRecord
                   : record->u32ParentId == kLostFilesNodeId ? testsupport::kTskOrphan
                                                             : record->u32ParentId;
        e.deleted = (record->u8State & kStateDeleted) != 0;
        e.folder = (record->u16Attributes & kAttrDirectory) != 0;
        e.size = record->u64Size;
        ours[record->u32Id] = e;
    }
    testsupport::TskVolume volume;
    volume.what = "the found files of the NTFS candidate";
    volume.image = testsupport::CommittedFixture("ntfs/fullscan-ntfs.img.xz");
    testsupport::CompareListings(volume, ours);

    // The FAT32 volume's live files, as fls lists them on the disk as it was made.
    const auto fatRow = std::find(rows.begin(), rows.end(), fat);
    if (fatRow == rows.end())
        return;
    (*frame)->GetRecoveryPage()->ShowViewAt(2);
    ShowFiles(static_cast<int>(fatRow - rows.begin()));
    ASSERT_EQ(frame->ShownRecoveryPage(), 3);
    const std::string disk = "-o 34816 " + TestData("fullscan-disk.img");
    EXPECT_GT(ExpectFilesAsFls("-u " + disk, disk, true, Paths()), 60);
}

// Two module choices posted at once (a double click on a start-page button): the second one waits until the first
// has rescanned the devices, so each volume is listed once and a saved result still finds its one volume.
TEST_F(EndToEnd, TwoPostedModuleChoicesListEachVolumeOnceAndTheResultStillResumes)
{
    Choose(kModuleUndelete);
    SelectDevice("RECOVERY(C:,FAT16)");
    ClickDevicePage(1007);
    ASSERT_EQ(frame->ShownRecoveryPage(), 3);
    const std::string saved = TestScratch("result") + "/undelete.rrs";
    ASSERT_TRUE(frame->Params().SaveScanResult(saved));
    (*frame)->GetRecoveryPage()->ShowViewAt(0);

    for (uint32_t module : {kModuleUndelete, kModuleResume}) {
        SCOPED_TRACE(module);
        const int before = frame->Params().GetVolumeManager()->GetVolumeCount();
        CCoolButton* button = (*frame)->GetStartPage()->GetButton(CStartPageDlg::kFirstButtonId + int(module));
        button->click();
        button->click();
        for (int i = 0; i < 4; ++i)
            apptest::PumpEvents();
        EXPECT_EQ(frame->Params().GetVolumeManager()->GetVolumeCount(), before);
        EXPECT_EQ(frame->Params().GetRecoveryModule(), module);
        EXPECT_EQ(frame->ShownRecoveryPage(), module == kModuleResume ? 4 : 0);
        if (module == kModuleUndelete) {
            EXPECT_EQ(ColumnTexts(Devices(), 0), std::vector<std::string>{"RECOVERY(C:,FAT16)"});
        }
    }
    ASSERT_TRUE(CRecoverySession(frame->Params()).Resume(saved).IsShown());
    EXPECT_EQ(frame->ShownRecoveryPage(), 3);
}

TEST_F(EndToEnd, ADeepScanIsSavedAndResumedWithTheSameFiles)
{
    Choose(kModuleDeepScan);
    SelectDevice("RECOVERY(C:,FAT16)");
    WhenDialogShows<CDeepScanSettingDlg>([](CDeepScanSettingDlg* dialog) {
        qobject_cast<QAbstractButton*>(dialog->GetDlgItem(1))->click();
    });
    ClickDevicePage(1007);
    ASSERT_EQ(frame->ShownRecoveryPage(), 2);
    EXPECT_EQ(ColumnTexts(*Candidates().GetCandidateList(), 1), std::vector<std::string>{"RAW"});
    const std::string found = testsupport::DumpTree(*frame->Params().GetCurrentTree());
    ASSERT_NE(FindNode(".png"), nullptr) << found;
    const std::string saved = AutoSavedResult(frame->Params());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(saved)));

    // Another recovery starts on the device page, which lets go of this one.
    (*frame)->GetRecoveryPage()->ShowViewAt(0);
    ASSERT_EQ(frame->Params().GetFileSystemMgr()->GetCount(), 0);
    frame->Params().ResetFileTrees();

    ASSERT_TRUE(CRecoverySession(frame->Params()).Resume(saved).IsShown());
    ASSERT_EQ(frame->ShownRecoveryPage(), 2);
    EXPECT_EQ(frame->Params().GetRecoveryModule(), kModuleDeepScan);
    ASSERT_EQ(frame->Params().GetFileSystemMgr()->GetCount(), 1);
    EXPECT_EQ(frame->Params().GetFileSystemMgr()->GetKind(0), kKindRaw);
    ShowFiles(0);
    ASSERT_EQ(frame->ShownRecoveryPage(), 3);
    EXPECT_EQ(testsupport::DumpTree(*frame->Params().GetCurrentTree()), found);

    // The picture the resumed result names is the picture on the volume.
    tagTreeNode* png = FindNode(".png");
    ASSERT_NE(png, nullptr);
    const std::string out = TestScratch("endtoend-png") + "/photo.png";
    ASSERT_EQ(frame->Params().GetActiveFileSystem()->SaveFile(png->pRecord, out), 0u);
    int code = -1;
    const std::string expected =
        testsupport::RunCommand("icat " + TestData("recovery-fat16.img") + " 5", &code);
    ASSERT_EQ(code, 0);
    const std::string recovered = testsupport::ReadWholeFile(out);
    ASSERT_GE(recovered.size(), expected.size());
    EXPECT_EQ(recovered.substr(0, expected.size()), expected);
}

}  // namespace
