// Saving the checked files: where each lands and under which name, what is never written over or through, what a
// cancel leaves, and how failures (an unwritable folder, a full disk, a failing read) are reported instead of
// being counted. Also the path dialog's checks and where a folder lies relative to the volume being recovered.
#include "apptestsupport.h"
#include "foundfilestest.h"

#include "app/browser/filelistdlg.h"
#include "app/browser/savesettingdlg.h"
#include "app/browser/savingfiledlg.h"
#include "app/browser/targetvolume.h"
#include "kernel/base/volumeinfo.h"
#include "platform/devicetable.h"
#include "platform/files.h"
#include "platform/timeconv.h"
#include "testpaths.h"

#include "kernel/base/namehelpers.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <QProgressBar>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using foundtest::CMemoryFiles;
using foundtest::Time;

bool Exists(const std::string& path)
{
    return plat::PathExists(path);
}

// The result of stat is not checked. The struct starts zeroed, so a missing file yields time 0 and
// a comparison with a real time fails instead of reading garbage.
int64_t MTime(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// Creates the file or empties an existing one. The default text "old" is what tests read back to
// show that a save left the file alone.
void Touch(const std::string& path, const std::string& text = "old")
{
    std::ofstream(path) << text;
}

// Runs the saving dialog over the tree below the target folder; returns what it recovered.
uint32_t Save(CMemoryFiles& files, const std::string& target, CSavingFileDlg** running = nullptr)
{
    CSavingFileDlg dialog(nullptr, &files.Tree(), &files);
    // DoModal returns when the dialog has finished, so a caller that wants to press buttons during
    // the save needs the pointer beforehand. It is valid only while DoModal runs: the dialog lives
    // in this function, and the pointer is set back to null before it is destroyed.
    if (running != nullptr)
        *running = &dialog;
    dialog.SetTargetFolder(target);
    dialog.DoModal();
    if (running != nullptr)
        *running = nullptr;
    return dialog.GetRecoveredFiles();
}

TEST(SavingFiles, CheckedFilesLandBelowTheTargetWithTheirBytesTimesAndFreeNames)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    files.File(root, "root.txt", "at the root", Time(2006, 5, 1, 13, 4, 5));
    tagTreeNode* a = files.Folder(root, "A");
    // Two files of the same name in one folder, as the tree allows but a file system does not. The
    // second must get a number of its own, with and without an extension.
    files.File(a, "x.txt", "first x");
    files.File(a, "x.txt", "second x");
    files.File(a, "x", "no extension");
    files.File(a, "x", "no extension again");
    tagTreeNode* b = files.Folder(root, "B");
    tagTreeNode* b1 = files.File(b, "b1", "checked");
    files.File(b, "b2", "not checked");
    files.Folder(root, "Empty");
    // Names from a damaged disk that would leave the folder or name nothing.
    files.File(root, "../escape.txt", "up");
    files.File(root, "..", "dots");
    files.File(root, "a/b", "slash");
    files.Finish();
    // The order matters: checking the root reaches everything below it, so b2 has to be unchecked
    // afterwards. That leaves B with one checked and one unchecked file, hence the mixed state.
    files.Tree().SetCheck(root, true);
    files.Tree().SetCheck(files.Find("B/b2"), false);
    EXPECT_EQ(b->GetCheckState(), kCheckMixed);
    (void)b1;

    const std::string target = testsupport::ScratchFolder("saving-names");
    fs::create_directory(target + "/A");      // an existing folder A: the files go into A(1)
    Touch(target + "/root.txt");              // an existing file: never written over

    apptest::CScriptedBoxes boxes;
    // Nine files: root.txt, the four in A, b1 and the three with odd names. The unchecked b2 and
    // the folder Empty add nothing to the count.
    EXPECT_EQ(Save(files, target), 9u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "OK! The selected files are saved to '" + target + "'.");

    EXPECT_EQ(testsupport::ReadWholeFile(target + "/root.txt"), "old");
    // The number goes before the extension, so root.txt becomes root(1).txt, while a name without
    // an extension such as x gets it at the end: x(1).
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/root(1).txt"), "at the root");
    // MTime gives whole seconds, so only the seconds of the converted time are compared.
    EXPECT_EQ(MTime(target + "/root(1).txt"), plat::FileTimeToTimespec(Time(2006, 5, 1, 13, 4, 5)).tv_sec);
    EXPECT_TRUE(fs::is_empty(target + "/A"));
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/A(1)/x.txt"), "first x");
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/A(1)/x(1).txt"), "second x");
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/A(1)/x"), "no extension");
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/A(1)/x(1)"), "no extension again");
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/B/b1"), "checked");
    EXPECT_FALSE(Exists(target + "/B/b2"));
    // A checked folder without files leaves no trace in the target.
    EXPECT_FALSE(Exists(target + "/Empty"));
    // A slash inside a name becomes an underscore, so the name stays a single path component:
    // "../escape.txt" turns into ".._escape.txt". The name ".." has no slash, so its dots are
    // replaced instead, giving "__".
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/.._escape.txt"), "up");
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/__"), "dots");
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/a_b"), "slash");
    EXPECT_FALSE(Exists(fs::path(target).parent_path().string() + "/escape.txt"));
}

// Behind the message that says every file was saved, both bars stand full: the files' count and the last file's
// bytes, whatever reports the drain interval let through.
TEST(SavingFiles, TheBarsStandFullBehindTheSavedMessage)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    files.File(root, "small.txt", "small");
    // A size of 6 MiB plus 123 bytes takes many reads and ends on an uneven remainder, so a bar
    // moved only by whole blocks would stop short of its maximum.
    files.File(root, "large.bin", std::string(6 * 1024 * 1024 + 123, 'x'));
    files.Finish();
    files.Tree().SetCheck(root, true);
    const std::string target = testsupport::ScratchFolder("saving-bars");

    std::vector<std::pair<int, int>> bars;
    std::string text;
    // The handler runs at the moment the message would appear, while the saving dialog that owns
    // it still exists. The bars must be read here, because Save destroys the dialog before it
    // returns.
    SetMessageBoxHandler([&](const tagMessageBoxRequest& request) {
        text = request.text;
        for (const QProgressBar* bar : request.owner->findChildren<QProgressBar*>())
            bars.emplace_back(bar->value(), bar->maximum());
        return IDOK;
    });
    EXPECT_EQ(Save(files, target), 2u);
    // The handler refers to local variables of this test, so it is removed before they go out of
    // scope, and the usual test handler is installed again for the tests that follow.
    SetMessageBoxHandler(nullptr);
    apptest::InstallTestDefaults();
    EXPECT_EQ(text, "OK! The selected files are saved to '" + target + "'.");
    // Without this check the loop below would pass over an empty list and prove nothing.
    ASSERT_EQ(bars.size(), 2u);
    for (const auto& [value, maximum] : bars)
        EXPECT_EQ(value, maximum);
}

TEST(SavingFiles, WhenEveryNameIsTakenNothingIsWrittenThroughALinkOrOverAFile)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    tagTreeNode* a = files.Folder(root, "A");
    files.File(a, "in-a.txt", "into the existing A");
    tagTreeNode* l = files.Folder(root, "L");
    files.File(l, "in-l.txt", "never through the link");
    files.File(root, "x.txt", "one name too many");
    files.Finish();
    files.Tree().SetCheck(root, true);

    const std::string target = testsupport::ScratchFolder("saving-taken");
    const std::string elsewhere = testsupport::ScratchFolder("saving-elsewhere");
    fs::create_directory(target + "/A");
    fs::create_directory_symlink(elsewhere, target + "/L");
    Touch(target + "/x.txt");
    // Takes every numbered name from (1) to (99) as well as the plain one, which uses up the names
    // a save tries. The three cases then differ: a real folder A is used as it is, the link L is
    // refused because its files would land elsewhere, and x.txt is refused because it would be
    // overwritten.
    for (int i = 1; i <= 99; ++i) {
        const std::string n = "(" + std::to_string(i) + ")";
        fs::create_directory(target + "/A" + n);
        fs::create_directory(target + "/L" + n);
        Touch(target + "/x" + n + ".txt");
    }
    apptest::CScriptedBoxes boxes;
    EXPECT_EQ(Save(files, target), 1u);
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/A/in-a.txt"), "into the existing A");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/x.txt"), "old");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The mask 0xF0 keeps the icon bits of the flags, so the buttons and other options do not
    // affect the comparison.
    EXPECT_EQ(boxes.shown[0].flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(boxes.shown[0].text, "1 of 3 selected files were saved to '" + target + "'.\n2 file(s) could not be saved. "
                                   "The first was '" + target + "/L': the name is taken (error 80).");
}

TEST(SavingFiles, CancelAsksFirstAndLeavesThePartlyWrittenFile)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    files.File(root, "small.txt", "done before the cancel");
    files.File(root, "big.bin", std::string(1 << 20, 'b'));
    files.File(root, "later.txt", "never reached");
    files.Finish();
    files.Tree().SetCheck(root, true);
    const std::string target = testsupport::ScratchFolder("saving-cancel");

    apptest::CScriptedBoxes boxes;
    // The answers are used up in order: the first question gets No and the save continues, the
    // second gets Yes and it stops.
    boxes.answers = {IDNO, IDYES};
    CSavingFileDlg* running = nullptr;
    int asked = 0;
    files.onRead = [&](uint64_t offset) {
        // The Cancel button, pressed twice while the big file is copied: No goes on, Yes stops.
        const uint64_t at[] = {64 * 1024, 256 * 1024};
        // The test asked < 2 comes before at[asked] to keep the index in range. The counter is
        // raised before the click, because the click opens the question at once and a read during
        // it must not press the button for the same threshold again.
        if (running != nullptr && asked < 2 && offset >= at[asked]) {
            ++asked;
            static_cast<QAbstractButton*>(running->GetDlgItem(2))->click();
        }
    };
    // Only small.txt counts. The partly copied big.bin stays on disk but is not reported as
    // recovered.
    EXPECT_EQ(Save(files, target, &running), 1u);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);  // the two questions; no final message
    EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to cancel saving?");
    const auto partial = fs::file_size(target + "/big.bin");
    // The second press comes with a read at 256 KiB or beyond, when the bytes before it are
    // already written. The stop must also come before the full 1 MiB.
    EXPECT_GE(partial, 256u * 1024);
    EXPECT_LT(partial, 1u << 20);
    EXPECT_TRUE(Exists(target + "/small.txt"));
    EXPECT_FALSE(Exists(target + "/later.txt"));
}

// Drops the rights that let root write into any folder, for this thread, while it lives.
class CNoDacOverride {
public:
    CNoDacOverride()
    {
        // Another user than root has no such rights to give up, so nothing is changed and Works
        // still returns true.
        if (::geteuid() != 0)
            return;
        // Version 3 of the interface passes the 64 capability bits as two structs of 32 bits each,
        // which is why the arrays have two elements. The process id in the zeroed header is 0,
        // meaning the calling thread.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Clears the bits in the effective set alone. The permitted set keeps them, and that is
        // what allows the destructor to raise them again. All three capabilities have numbers
        // below 32, so they lie in the first struct.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_bDropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    // Restores the saved sets only if the constructor changed them. Otherwise m_saved may hold
    // nothing but zeros, and writing it back would take away every right.
    ~CNoDacOverride()
    {
        if (m_bDropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool Works() const { return ::geteuid() != 0 || m_bDropped; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_bDropped = false;
};

TEST(SavingFiles, FailuresAreReportedWithTheirCodesAndNotCounted)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    tagTreeNode* unreadable = files.File(root, "bad-sectors.doc", "never read");
    files.File(root, "fine.txt", "fine");
    files.Finish();
    files.Tree().SetCheck(root, true);

    // A read that fails inside the reader.
    files.failWith[unreadable->pRecord] = 1117;
    const std::string target = testsupport::ScratchFolder("saving-failures");
    {
        apptest::CScriptedBoxes boxes;
        EXPECT_EQ(Save(files, target), 1u);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "1 of 2 selected files were saved to '" + target +
                                           "'.\n1 file(s) could not be saved. The first was '" + target +
                                           "/bad-sectors.doc': an input/output error (error 1117).");
    }
    // With the read failure removed, both files could be saved again, so the zero count below
    // comes from the locked folder alone.
    files.failWith.clear();

    // A folder that may not be written into.
    const std::string locked = testsupport::ScratchFolder("saving-locked");
    // Mode 0555 allows listing and entering the folder but not creating files in it. Root would
    // pass this check regardless, hence the guard below.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    {
        CNoDacOverride noOverride;
        // GTEST_SKIP returns from the test, so the mode is put back first. Otherwise the folder
        // would stay locked for a later run.
        if (!noOverride.Works()) {
            ::chmod(locked.c_str(), 0755);
            GTEST_SKIP() << "cannot drop the right to write anywhere";
        }
        apptest::CScriptedBoxes boxes;
        EXPECT_EQ(Save(files, locked), 0u);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find("0 of 2 selected files were saved"), std::string::npos);
        EXPECT_NE(boxes.shown[0].text.find("access denied (error 5)"), std::string::npos) << boxes.shown[0].text;
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST(SavingFiles, AFullDiskStopsTheSaveAndSaysSo)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    files.File(root, "fits.txt", "small");
    files.File(root, "too-big.bin", std::string(256 * 1024, 'x'));
    files.File(root, "after.txt", "not tried");
    files.Finish();
    files.Tree().SetCheck(root, true);
    const std::string target = testsupport::ScratchFolder("saving-full");

    // No file of this process may grow past 64 KiB: writes beyond fail as on a full disk.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write crosses the limit. While it is ignored, the
    // write fails with an error that the save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit and leaves the hard one, so the old value can be set again without
    // special rights. The 256 KiB file crosses the 64 KiB limit, the small one does not.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    apptest::CScriptedBoxes boxes;
    // The result is kept and the checks wait until limit and signal handler are restored, so that
    // a failing check cannot leave them in place for other tests.
    const uint32_t recovered = Save(files, target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(recovered, 1u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Saving stopped: the disk is full ('" + target +
                                       "/too-big.bin').\n1 of 3 selected files were saved.");
    EXPECT_FALSE(Exists(target + "/after.txt"));
    // One call for fits.txt and one for too-big.bin. Unlike a failed read or a taken name, a full
    // disk ends the whole save, so after.txt is not even attempted.
    EXPECT_EQ(files.saveCalls, 2);
}

TEST(SaveSettingDlg, RefusesAnEmptyOrMissingFolderAndTooLittleRoom)
{
    const std::string target = testsupport::ScratchFolder("save-setting");
    CSaveSettingDlg dialog(nullptr);
    // The first total is in bytes, the second is the number of files; each file adds 4,096 bytes
    // to the room required.
    dialog.SetCheckedTotals(1000, 3);
    dialog.SetFolder(target);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(dialog.GetRequiredBytes(), 13288u);  // 1,000 + 3 x 4,096
    EXPECT_GT(dialog.GetFreeBytes(), 0u);
    EXPECT_FALSE(dialog.GetFreeSpaceText().empty());
    auto* edit = static_cast<QLineEdit*>(dialog.GetDlgItem(1032));
    auto* ok = static_cast<QAbstractButton*>(dialog.GetDlgItem(1));

    struct {
        std::string folder;
        const char* message;
    } refused[] = {
        {"", "Please select a folder to store the selected files."},
        {target + "/missing", "The path does not exist.\nPlease choose an existing folder."},
        {"relative/path", "The path does not exist.\nPlease choose an existing folder."},
    };
    for (const auto& r : refused) {
        apptest::CScriptedBoxes boxes;
        edit->setText(QString::fromStdString(r.folder));
        ok->click();
        ASSERT_EQ(boxes.shown.size(), 1u) << r.folder;
        EXPECT_EQ(boxes.shown[0].text, r.message);
        // A refusal leaves the dialog open, which also lets the next row use the same window.
        EXPECT_TRUE(dialog.HasWindow());
    }
    // A folder that cannot be read, or none yet, has no free space; what the files need is shown all the same.
    for (const std::string& folder : {target + "/missing", std::string()}) {
        edit->setText(QString::fromStdString(folder));
        dialog.UpdateSpace();
        EXPECT_EQ(dialog.GetFreeBytes(), 0u);
        EXPECT_TRUE(dialog.GetFreeSpaceText().empty());
        EXPECT_EQ(dialog.GetRequiredSpaceText(), FormatSize(13288));
        EXPECT_EQ(static_cast<QLabel*>(dialog.GetDlgItem(1035))->text().toStdString(), FormatSize(13288));
    }

    {
        apptest::CScriptedBoxes boxes;
        // 2^62 bytes are more than any real disk has free, and adding 4,096 for the one file still
        // fits into 64 bits.
        dialog.SetCheckedTotals(uint64_t{1} << 62, 1);
        edit->setText(QString::fromStdString(target));
        ok->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find("does not have enough space"), std::string::npos);
    }
    {
        apptest::CScriptedBoxes boxes;
        // Same folder, smaller totals: the dialog now accepts, so the refusal before came from the
        // space needed and not from the path.
        dialog.SetCheckedTotals(1000, 3);
        ok->click();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(dialog.result(), IDOK);
        EXPECT_EQ(dialog.GetFolder(), target);
    }
}

// A sysfs tree of our own: a disk with one partition, and a loop device over an image.
struct CFakeSysfs {
    std::string root = testsupport::ScratchFolder("fake-sysfs");
    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(root + "/" + path).parent_path());
        std::ofstream(root + "/" + path) << text << "\n";
    }
    // The link lies in dev/block below the root, so a relative target starts there:
    // "../../devices/..." climbs back to the root of this tree, as in the real sysfs.
    void Link(const std::string& dev, const std::string& target)
    {
        fs::create_directories(root + "/dev/block");
        fs::create_symlink(target, root + "/dev/block/" + dev);
    }
};

TEST(TargetVolume, AFolderOverlapsTheVolumeOnTheSameDiskOrTheImageBehindALoopDevice)
{
    CFakeSysfs sys;
    sys.Write("devices/pci/block/sdb/dev", "8:16");
    sys.Write("devices/pci/block/sdb/size", "2097152");
    sys.Write("devices/pci/block/sdb/sdb1/partition", "1");
    // Start and size count sectors of 512 bytes. The partition covers sectors 2048 to 1002047,
    // since 2048 + 1000000 = 1002048 is the first one after it.
    sys.Write("devices/pci/block/sdb/sdb1/start", "2048");
    sys.Write("devices/pci/block/sdb/sdb1/size", "1000000");
    sys.Link("8:17", "../../devices/pci/block/sdb/sdb1");
    std::vector<tagStorageSpan> fsOnPartition = StorageSpansOfDevice(makedev(8, 17), sys.root);
    ASSERT_EQ(fsOnPartition.size(), 2u);

    // Builds a span on the whole disk 8:16 in bytes. The file system is on 8:17, so an overlap can
    // be found only if the partition is also described by its place on that disk.
    auto diskSpan = [](uint64_t startSector, uint64_t sectors) {
        return std::vector<tagStorageSpan>{{false, makedev(8, 16), 0, startSector * 512, sectors * 512}};
    };
    EXPECT_TRUE(SpansOverlap(fsOnPartition, diskSpan(2048, 1000000)));   // the same partition
    EXPECT_TRUE(SpansOverlap(fsOnPartition, diskSpan(0, 4096)));         // a volume over its start
    // Ends are exclusive: this span stops at sector 2048, where the partition begins, and the next
    // one starts at 1002048, where it has ended. Touching is not overlapping.
    EXPECT_FALSE(SpansOverlap(fsOnPartition, diskSpan(0, 2048)));        // the sectors before it
    EXPECT_FALSE(SpansOverlap(fsOnPartition, diskSpan(1002048, 1000)));  // the sectors after it
    // The same byte position as the partition's start, but on device 8:0, so equal offsets alone
    // do not count.
    EXPECT_FALSE(SpansOverlap(fsOnPartition, {{false, makedev(8, 0), 0, 2048 * 512, 512}}));  // another disk
    EXPECT_TRUE(StorageSpansOfDevice(makedev(0, 44), sys.root).empty());  // no block device: nothing known

    // A volume on an image file of the device table, and a file system on a loop device over that image.
    const std::string image = testsupport::ScratchFolder("target-image") + "/disk.img";
    std::ofstream(image) << std::string(4096, '\0');
    sys.Write("devices/virtual/block/loop7/dev", "7:7");
    sys.Write("devices/virtual/block/loop7/size", "8");
    sys.Write("devices/virtual/block/loop7/loop/backing_file", image);
    // The loop device starts 1024 bytes into the image, so its data must be compared with the
    // volume by position in the image file, not by position on the device.
    sys.Write("devices/virtual/block/loop7/loop/offset", "1024");
    sys.Link("7:7", "../../devices/virtual/block/loop7");
    std::vector<tagStorageSpan> fsOnLoop = StorageSpansOfDevice(makedev(7, 7), sys.root);
    // Makes the image hard disk 0 of the process-wide device table, so the volume's extent on that
    // disk leads to the same file that backs loop7. The reset below keeps this table from reaching
    // other tests.
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, image, 0, 0, 0}});
    tagVolumeInfo volume;
    volume.Extents.push_back({0, plat::kDeviceHardDisk, 0, 2, 0, 2});  // sectors 2 and 3: bytes 1024 to 2047
    EXPECT_TRUE(SpansOverlap(fsOnLoop, VolumeSpans(volume, 512)));
    // With two sectors from sector 0 the volume ends at byte 1024, exactly where the loop device
    // begins, so both use the same image without sharing a byte.
    volume.Extents[0].u64DeviceStart = 0;  // bytes 0 to 1023, before the loop device's offset
    EXPECT_FALSE(SpansOverlap(fsOnLoop, VolumeSpans(volume, 512)));
    plat::ResetDeviceTable();

    // The real folder of these tests is described by its mount.
    EXPECT_FALSE(DescribeFolderStorage(testsupport::ScratchFolder("target-real")).strName.empty());
}

}  // namespace
