// The device page over the kernel's own volume list of attached image files: the rows of each module, the lost
// partitions in red under their disk, the refusals of Recover and Open, and the start of a recovery.
#include "recoverytestsupport.h"

#include "app/recovery/deepscansettingdlg.h"
#include "app/recovery/devicelistctrl.h"
#include "app/recovery/filesystemscoredlg.h"
#include "kernel/volume/kvolumemanager.h"
#include "platform/devicetable.h"
#include "app/wizard/recoverywizarddlg.h"
#include "testpaths.h"
#include "treedump.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>

#include <fstream>
#include <functional>
#include <optional>

using namespace recoverytest;
using testsupport::TestData;

namespace {

void Click(QWidget* dialog, int id)
{
    qobject_cast<QAbstractButton*>(static_cast<CDialogBase*>(dialog)->GetDlgItem(id))->click();
}

class DevicePage : public ::testing::Test {
protected:
    DevicePage()
    {
        // A floppy, a partitioned disk, and a disk whose partition table was wiped.
        plat::InjectDeviceTable({{plat::kDeviceFloppy, 0, TestData("fat12-floppy.img"), 0},
                                 {plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0},
                                 {plat::kDeviceHardDisk, 1, TestData("lost-partitions.img"), 0}});
        frame.emplace();
    }
    ~DevicePage() override
    {
        frame.reset();
        KVolumeManager().ClearVolumes();
        plat::ResetDeviceTable();
    }

    // The start-page button of the module: a volume scan, then the device page.
    void Choose(uint32_t module)
    {
        (*frame)->OnStartModule(CStartPageDlg::kFirstButtonId + module);
        ASSERT_EQ(frame->ShownRecoveryPage(), 0);
    }
    CDeviceSelectDlg& Page() { return *(*frame)->GetDevicePage(); }
    CDeviceListCtrl& List() { return *Page().GetDeviceList(); }
    std::vector<std::string> Column(int column) { return ColumnTexts(List(), column); }
    int RowOf(const std::string& text)
    {
        const std::vector<std::string> names = Column(0);
        auto it = std::find(names.begin(), names.end(), text);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }
    void Select(const std::string& text)
    {
        const int row = RowOf(text);
        ASSERT_GE(row, 0) << text;
        List().setCurrentItem(List().topLevelItem(row));
    }
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(Page().GetDlgItem(id)); }

    // Shown result pages save their result here.
    CDataFolder data;
    CFakeReaderKinds kinds;
    std::optional<CFrame> frame;
};

TEST_F(DevicePage, UndeleteListsTheLetteredVolumesInLetterOrder)
{
    Choose(kModuleUndelete);
    EXPECT_EQ(List().columnCount(), 3);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"FLOPPY(A:,FAT12)", "PRIMARY1(C:,FAT16)", "PRIMNTFS(D:,NTFS)",
                                                   "LOGICAL5(E:,FAT12)", "LOGICAL7(F:,FAT16)", "LOGNTFS(G:,NTFS)"}));
    EXPECT_EQ(Column(1)[1], "16.00MB");
    EXPECT_EQ(Column(2)[1], "mbr-mixed.img");
    EXPECT_TRUE(Button(1009)->isHidden());
    EXPECT_EQ(Button(1007)->text(), "&Recover");
}

TEST_F(DevicePage, OtherModulesListEveryDiskWithItsPartitionsBelowAndLostOnesInRed)
{
    Choose(kModuleAdvanced);
    EXPECT_EQ(List().columnCount(), 5);
    const std::vector<std::string> names = Column(0);
    EXPECT_EQ(names, (std::vector<std::string>{"mbr-mixed.img", "PRIMARY1(C:,FAT16)", "PRIMNTFS(D:,NTFS)",
                                               "LOGICAL5(E:,FAT12)", "(Unidentified)", "LOGICAL7(F:,FAT16)",
                                               "LOGNTFS(G:,NTFS)", "lost-partitions.img", "LOSTNTFS(NTFS)",
                                               "LOSTFAT32(FAT32)", "FLOPPY(A:,FAT12)"}));
    const std::vector<bool> children = {false, true, true, true, true, true, true, false, true, true, false};
    for (int row = 0; row < static_cast<int>(children.size()); ++row)
        EXPECT_EQ(List().IsChildRow(row), children[static_cast<size_t>(row)]) << names[static_cast<size_t>(row)];
    EXPECT_EQ(Column(1)[0], "Physical Device");
    EXPECT_EQ(Column(1)[1], "Basic Volume");
    EXPECT_EQ(Column(1)[8], "Deleted Partition");
    EXPECT_EQ(Column(2)[1], "2048");
    EXPECT_EQ(Column(2)[8], "63");
    EXPECT_EQ(Column(2)[0], "");
    EXPECT_EQ(Column(3)[0], "64.00MB");
    EXPECT_FALSE(Button(1009)->isHidden());
    EXPECT_EQ(Button(1007)->text(), "&Full Scan");

    // A lost partition's text is red; other rows are black on white.
    (*frame)->show();
    (*frame)->GetPageManager()->ShowViewAt(1);
    apptest::PumpEvents();
    const auto redPixels = [&](int row) {
        const QImage image = apptest::Grab(*List().viewport());
        const QRect rect = List().visualItemRect(List().topLevelItem(row));
        int red = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                const QColor c = apptest::Pixel(image, x, y);
                red += c.red() > 160 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        return red;
    };
    List().scrollToItem(List().topLevelItem(8));
    EXPECT_GT(redPixels(8), 20);
    EXPECT_EQ(redPixels(7), 0);
    (*frame)->hide();

    // A physical device cannot be opened, a volume can.
    Select("lost-partitions.img");
    EXPECT_FALSE(Button(1009)->isEnabled());
    Select("LOSTNTFS(NTFS)");
    EXPECT_TRUE(Button(1009)->isEnabled());
}

TEST_F(DevicePage, RecoverAndOpenRefuseWhatTheModuleCannotRead)
{
    Choose(kModuleAdvanced);
    {
        apptest::CScriptedBoxes boxes;
        Button(1007)->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Please select a device to recover.");
    }
    // Open on a volume of no known file system names the full scan; read as deleted files only (the wizard's
    // way), it names Advanced Recovery.
    Select("(Unidentified)");
    {
        apptest::CScriptedBoxes boxes;
        Button(1009)->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Failed to open the volume. Please click 'Full Scan' to scan the volume.");
    }
    {
        apptest::CScriptedBoxes boxes;
        EXPECT_FALSE(CDeviceSelectDlg::OpenSelectedDevice(true, false, false, false));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Failed to open the volume. Please use 'Advanced Recovery' instead.");
    }
    EXPECT_EQ(frame->ShownRecoveryPage(), 0);
}

TEST_F(DevicePage, LargeSectorsAreForTheDeepScanOnly)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("fat16.img"), 2048}});
    Choose(kModuleAdvanced);
    ASSERT_GE(RowOf("fat16.img"), 0);
    Select("fat16.img");
    {
        apptest::CScriptedBoxes boxes;
        Button(1007)->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  "The current recovery module does not support the selected device.\n\nPlease try the Deep "
                  "Scan Recovery module.");
    }
    Choose(kModuleDeepScan);
    Select("fat16.img");
    bool asked = false;
    WhenDialogShows<CDeepScanSettingDlg>([&](CDeepScanSettingDlg* dialog) {
        asked = true;
        Click(dialog, 2);
    });
    Button(1007)->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(frame->Params().GetSelectedVolumeIO(), frame->Params().GetVolumeManager()->GetVolumeIO(0));
    EXPECT_EQ(frame->ShownRecoveryPage(), 0);
}

TEST_F(DevicePage, UndeleteReadsTheVolumeAndShowsItsFiles)
{
    Choose(kModuleUndelete);
    frame->Params().SetResultPath("/somewhere/old.rrs");
    Select("PRIMNTFS(D:,NTFS)");
    Button(1007)->click();
    EXPECT_EQ(frame->ShownRecoveryPage(), 3);
    CGlobalParamTable& params = frame->Params();
    ASSERT_EQ(params.GetFileSystemMgr()->GetCount(), 1);
    EXPECT_EQ(params.GetFileSystemMgr()->GetKind(0), kKindNtfs);
    auto* reader = static_cast<CFakeReader*>(params.GetActiveFileSystem());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lastLoaded, -1);
    EXPECT_EQ(reader->volume, params.GetSelectedVolumeIO());
    EXPECT_EQ(testsupport::DumpTree(*params.GetCurrentTree()), "R(cand-1.txt)");
    EXPECT_EQ(params.GetResultPath(), "");

    // Back on the device page, the readers of that recovery are gone, and with them the tree of their records.
    (*frame)->GetRecoveryPage()->ShowViewAt(0);
    EXPECT_EQ(params.GetFileSystemMgr()->GetCount(), 0);
    EXPECT_EQ(params.GetActiveFileSystem(), nullptr);
    EXPECT_EQ(params.GetCurrentTree()->GetRoot(), nullptr);
}

// A read that fails part way says so and still shows what it listed.
TEST_F(DevicePage, UndeleteShowsWhatAFailedReadListed)
{
    Choose(kModuleUndelete);
    CFakeReader::OnCreate() = [](CFakeReader& reader) { reader.loadResult = 8; };
    Select("PRIMNTFS(D:,NTFS)");
    apptest::CScriptedBoxes boxes;
    Button(1007)->click();
    CFakeReader::OnCreate() = nullptr;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("Failed to open the volume"), std::string::npos);
    EXPECT_EQ(frame->ShownRecoveryPage(), 3);
    EXPECT_EQ(testsupport::DumpTree(*frame->Params().GetCurrentTree()), "R(cand-1.txt)");
}

TEST_F(DevicePage, ADeepScanWithoutFilesStaysWithFilesShowsTheCandidates)
{
    Choose(kModuleDeepScan);
    for (uint32_t files : {0u, 1u}) {
        SCOPED_TRACE(files);
        CFakeReader::OnCreate() = [files](CFakeReader& reader) {
            reader.filesPerChunk = files;
            reader.pending = {Candidate(kFsRaw, 0, 2880, 0)};
        };
        Select("FLOPPY(A:,FAT12)");
        WhenDialogShows<CDeepScanSettingDlg>([](CDeepScanSettingDlg* dialog) { Click(dialog, 1); });
        apptest::CScriptedBoxes boxes;
        Button(1007)->click();
        CFakeReader::OnCreate() = nullptr;
        if (files == 0) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "Sorry, no files could be found by Deep Scan Recovery.");
            EXPECT_EQ(frame->ShownRecoveryPage(), 0);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(frame->ShownRecoveryPage(), 2);
            ASSERT_EQ(frame->Params().GetFileSystemMgr()->GetKind(0), kKindRaw);
            EXPECT_EQ(static_cast<CFakeReader*>(frame->Params().GetFileSystemMgr()->GetAt(0))->lastLoaded, 0);
            (*frame)->GetRecoveryPage()->ShowViewAt(0);
        }
    }
}

}  // namespace

TEST_F(DevicePage, DisksThisAccountCannotReadAreNamedWithHowToGetAccess)
{
    // Without a notice, the hint stays the page's own (and is hidden for Undelete).
    Choose(kModuleAdvanced);
    auto* hint = qobject_cast<QLabel*>(Page().GetDlgItem(1030));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text().toStdString().find("cannot read"), std::string::npos);

    // Two paths this account is said not to read: one its group may read (-rw-r----- root shadow), one only its
    // owner may (drwx------ root root). Each gets the advice that works for it.
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0}}, {"/etc/shadow", "/root"});
    const int listTop = List().geometry().top();
    for (uint32_t module : {kModuleUndelete, kModuleAdvanced, kModuleDeepScan}) {
        Choose(module);
        const std::string text = hint->text().toStdString();
        EXPECT_FALSE(hint->isHidden()) << module;
        EXPECT_EQ(text.rfind("This account cannot read these disks, so they are not listed:\n", 0), 0u) << text;
        EXPECT_NE(text.find("\n/etc/shadow (-rw-r-----, owner root, group shadow): add the account to group "
                            "\"shadow\" (\"sudo adduser "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(" shadow\"), then log in again and start Vardamo again; or run Vardamo as root (\"sudo "
                            "vardamo\")."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\n/root (drwx------, owner root, group root): only root may read it. Run Vardamo as "
                            "root (\"sudo vardamo\")."),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("group \"disk\""), std::string::npos) << text;
        // The whole notice has room: the list moved down below it.
        EXPECT_LE(hint->heightForWidth(hint->width()), hint->height());
        EXPECT_GE(List().geometry().top(), hint->geometry().bottom());
    }
    EXPECT_GT(List().geometry().top(), listTop);
}

// No disk this account may read: the device page's notice says which were left out and why, and no box says that
// no device is attached (the resume page, which has no notice, gets it in a box).
TEST_F(DevicePage, ANoticeThatExplainsLeavesOutTheNoDeviceBox)
{
    plat::InjectDeviceTable({}, {"/root"});
    for (uint32_t module : {kModuleUndelete, kModuleAdvanced, kModuleDeepScan, kModuleResume}) {
        SCOPED_TRACE(module);
        (*frame)->GetRecoveryPage()->ShowViewAt(0);
        apptest::CScriptedBoxes boxes;
        (*frame)->OnStartModule(CStartPageDlg::kFirstButtonId + module);
        if (module == kModuleResume) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text.rfind("This account cannot read these disks", 0), 0u) << boxes.shown[0].text;
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
            EXPECT_NE(qobject_cast<QLabel*>(Page().GetDlgItem(1030))->text().toStdString().find("/root ("),
                      std::string::npos);
            // Refresh list says no more.
            Button(1008)->click();
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
    // The wizard, which does not show the device page, gets the notice in a box before it shows.
    (*frame)->GetRecoveryPage()->ShowViewAt(0);
    apptest::CScriptedBoxes boxes;
    apptest::WhenModalShows<CRecoveryWizardDlg>([](CRecoveryWizardDlg* wizard) { wizard->reject(); });
    (*frame)->OnStartModule(1007);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind("This account cannot read these disks", 0), 0u) << boxes.shown[0].text;
}

// VARDAMO_DISKS naming paths that are no disk: each is named with what is wrong with it, on the device page, and no
// box speaks of administrator privileges. A list joined with ':' is one path that does not exist.
TEST_F(DevicePage, ItemsOfTheDiskVariableThatAreNoDiskAreNamed)
{
    const std::string folder = TestScratch("disk-variable");
    const std::string a = folder + "/a.img";
    const std::string b = folder + "/b.img";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    const char* before = std::getenv("VARDAMO_DISKS");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("VARDAMO_DISKS", (a + ":" + b + ";" + folder + "/gone.img").c_str(), 1);
    plat::ResetDeviceTable();
    apptest::CScriptedBoxes boxes;
    (*frame)->OnStartModule(CStartPageDlg::kFirstButtonId + kModuleAdvanced);
    if (before != nullptr)
        ::setenv("VARDAMO_DISKS", saved.c_str(), 1);
    else
        ::unsetenv("VARDAMO_DISKS");
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    const std::string text = qobject_cast<QLabel*>(Page().GetDlgItem(1030))->text().toStdString();
    EXPECT_EQ(text, "These items of VARDAMO_DISKS cannot be used as disks:\n" + a + ":" + b +
                        " cannot be opened for reading: No such file or directory (items of VARDAMO_DISKS are "
                        "separated by \";\", not \":\")\n" +
                        folder + "/gone.img cannot be opened for reading: No such file or directory");
}

namespace {

// The program's own readers over a floppy image: by default one cut after its boot sector, which the volume list
// still names a FAT12 volume but whose file system cannot be read.
class UnreadableFloppy : public ::testing::Test {
protected:
    UnreadableFloppy() : image(TestScratch("floppy") + "/floppy.img")
    {
        const std::string whole = testsupport::ReadWholeFile(TestData("fat12-floppy.img"));
        std::ofstream(Image(), std::ios::binary) << whole.substr(0, 512);
        Attach();
    }
    ~UnreadableFloppy() override
    {
        frame.reset();
        KVolumeManager().ClearVolumes();
        plat::ResetDeviceTable();
    }
    const std::string& Image() const { return image; }
    void Attach()
    {
        frame.reset();
        KVolumeManager().ClearVolumes();
        plat::InjectDeviceTable({{plat::kDeviceFloppy, 0, Image(), 0}});
        frame.emplace();
    }
    void Choose(uint32_t module) { (*frame)->OnStartModule(CStartPageDlg::kFirstButtonId + module); }
    CDeviceListCtrl& List() { return *(*frame)->GetDevicePage()->GetDeviceList(); }
    void ClickRecover()
    {
        ASSERT_EQ(List().topLevelItemCount(), 1);
        List().setCurrentItem(List().topLevelItem(0));
        qobject_cast<QAbstractButton*>((*frame)->GetDevicePage()->GetDlgItem(1007))->click();
    }
    std::vector<std::string> Boxes(const std::function<void()>& step)
    {
        apptest::CScriptedBoxes boxes;
        step();
        std::vector<std::string> texts;
        for (const auto& box : boxes.shown)
            texts.push_back(box.text);
        return texts;
    }
    QStringList Saved() { return QDir(QString::fromStdString(data.ResumeFolder())).entryList(QDir::Files); }

    std::string image;
    CDataFolder data;
    std::optional<CFrame> frame;
};

TEST_F(UnreadableFloppy, UndeleteStaysOnTheDevicePageAndSaysWhy)
{
    Choose(kModuleUndelete);
    EXPECT_EQ(ColumnTexts(List(), 0), std::vector<std::string>{"(A:,FAT12)"});
    EXPECT_TRUE(List().GetEmptyText().isEmpty());
    EXPECT_EQ(Boxes([&] { ClickRecover(); }),
              std::vector<std::string>{
                  "Failed to open the volume. Please run 'Advanced Recovery' and then use \"Full Scan\" instead."});
    EXPECT_EQ(frame->ShownRecoveryPage(), 0);
    EXPECT_EQ(frame->Params().GetFileSystemMgr()->GetCount(), 0);
    EXPECT_EQ(frame->Params().GetActiveFileSystem(), nullptr);
    EXPECT_TRUE(Saved().isEmpty());
}

TEST_F(UnreadableFloppy, AFullScanThatFindsNothingSaysSo)
{
    Choose(kModuleAdvanced);
    EXPECT_EQ(Boxes([&] { ClickRecover(); }),
              std::vector<std::string>{"Sorry, no partitions could be found by the full scan."});
    EXPECT_EQ(frame->ShownRecoveryPage(), 0);
    EXPECT_TRUE(Saved().isEmpty());
}

TEST_F(UnreadableFloppy, ACandidateThatListsNothingSaysSo)
{
    // A freshly formatted floppy: the full scan finds its boot sector, and the file system holds no file.
    int code = -1;
    testsupport::RunCommand("rm -f '" + Image() + "' && mkfs.fat -C -n EMPTY '" + Image() + "' 1440", &code);
    ASSERT_EQ(code, 0);
    Attach();
    Choose(kModuleAdvanced);
    EXPECT_TRUE(Boxes([&] { ClickRecover(); }).empty());
    ASSERT_EQ(frame->ShownRecoveryPage(), 2);
    auto* page = static_cast<CFileSystemScoreDlg*>((*frame)->GetRecoveryPage()->GetViewAt(2));
    QTreeWidget* list = page->GetCandidateList();
    ASSERT_GE(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), "EMPTY");
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(Boxes([&] { qobject_cast<QAbstractButton*>(page->GetDlgItem(1037))->click(); }),
              std::vector<std::string>{"Sorry, no files could be found in the selected partition."});
    EXPECT_EQ(frame->ShownRecoveryPage(), 2);
    EXPECT_EQ(frame->Params().GetActiveFileSystem(), nullptr);
}

// A freshly formatted floppy: its file system lists nothing. Undelete's Recover and Advanced Recovery's Open say
// so and stay on the device page, rather than showing an empty page.
TEST_F(UnreadableFloppy, AVolumeWithNothingToListSaysSo)
{
    int code = -1;
    testsupport::RunCommand("rm -f '" + Image() + "' && mkfs.fat -C -n EMPTY '" + Image() + "' 1440", &code);
    ASSERT_EQ(code, 0);
    Attach();
    const std::string nothing =
        "Sorry, no files could be found on the selected volume: its file system lists no file or folder, and no "
        "deleted one.\n\nTo search the whole volume for lost files, use Advanced Recovery and click \"Full Scan\", "
        "or use Deep Scan Recovery.";
    for (uint32_t module : {kModuleUndelete, kModuleAdvanced}) {
        SCOPED_TRACE(module);
        Choose(module);
        const int button = module == kModuleUndelete ? 1007 : 1009;
        EXPECT_EQ(Boxes([&] {
                      ASSERT_EQ(List().topLevelItemCount(), 1);
                      List().setCurrentItem(List().topLevelItem(0));
                      qobject_cast<QAbstractButton*>((*frame)->GetDevicePage()->GetDlgItem(button))->click();
                  }),
                  std::vector<std::string>{nothing});
        EXPECT_EQ(frame->ShownRecoveryPage(), 0);
        EXPECT_EQ(frame->Params().GetFileSystemMgr()->GetCount(), 0);
        EXPECT_TRUE(Saved().isEmpty());
    }
}

// Open is greyed while a whole disk is selected, and the page says why where it says what to click.
TEST(AdvancedDeviceList, AGreyedOpenSaysWhy)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("lost-partitions.img"), 0}});
    {
        CFrame frame;
        frame->OnStartModule(CStartPageDlg::kFirstButtonId + kModuleAdvanced);
        CDeviceSelectDlg& page = *frame->GetDevicePage();
        CDeviceListCtrl& list = *page.GetDeviceList();
        auto* open = qobject_cast<QAbstractButton*>(page.GetDlgItem(1009));
        auto* instruction = qobject_cast<QLabel*>(page.GetDlgItem(1006));
        ASSERT_GE(list.topLevelItemCount(), 1);
        list.setCurrentItem(list.topLevelItem(0));
        EXPECT_FALSE(open->isEnabled());
        const std::string why = "A whole disk cannot be opened: choose one of its volumes, or click \"Full Scan\".";
        EXPECT_EQ(instruction->text().toStdString(), why);
        EXPECT_EQ(open->toolTip().toStdString(), why);
        // All of it is on show, above the first button.
        EXPECT_LE(instruction->heightForWidth(instruction->width()), instruction->height());
        EXPECT_LE(instruction->geometry().bottom(), page.GetDlgItem(1007)->geometry().top());
        list.clearSelection();
        EXPECT_TRUE(open->isEnabled());
        EXPECT_EQ(instruction->text().toStdString(),
                  "Click \"Open\" or \"Full Scan\" when you have selected the device.");
    }
    KVolumeManager().ClearVolumes();
    plat::ResetDeviceTable();
}

TEST(UndeleteDeviceList, AListWithoutAnyReadableVolumeSaysSo)
{
    // A disk whose partition table was wiped: no volume that Undelete can read.
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("lost-partitions.img"), 0}});
    {
        CFrame frame;
        frame->OnStartModule(CStartPageDlg::kFirstButtonId + kModuleUndelete);
        CDeviceListCtrl& list = *frame->GetDevicePage()->GetDeviceList();
        EXPECT_EQ(list.topLevelItemCount(), 0);
        EXPECT_EQ(list.GetEmptyText().toStdString(), "Undelete Recovery found no volume with a file system it can "
                                                     "read. Please use Advanced Recovery to scan the whole disk.");
        // The other modules list the disk itself.
        frame->OnStartModule(CStartPageDlg::kFirstButtonId + kModuleAdvanced);
        EXPECT_GE(list.topLevelItemCount(), 1);
        EXPECT_TRUE(list.GetEmptyText().isEmpty());
    }
    KVolumeManager().ClearVolumes();
    plat::ResetDeviceTable();
}

}  // namespace
