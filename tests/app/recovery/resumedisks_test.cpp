// Saved results follow the disk they were taken from: two FAT32 images of the same size (made by mkfs.fat and
// mtools, with other labels, serial numbers and files) each keep their own automatic result; a result whose disk is
// not attached says so; a result is resumed on its disk whichever device it is attached as; a cut result file says
// that it is damaged.
#include "recoverytestsupport.h"

#include "app/controls/filedialogs.h"
#include "app/recovery/devicelistctrl.h"
#include "kernel/volume/kvolumemanager.h"
#include "platform/devicetable.h"
#include "testpaths.h"
#include "treedump.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>

#include <algorithm>
#include <fstream>

using namespace recoverytest;

namespace {

class ResumeDisks : public ::testing::Test {
protected:
    ResumeDisks() : folder(TestScratch("disks"))
    {
        diskA = MakeDisk("DISKA", "0a0a0a0a", "alpha.txt");
        diskB = MakeDisk("DISKB", "0b0b0b0b", "bravo.txt");
    }
    ~ResumeDisks() override
    {
        frame.reset();
        KVolumeManager().ClearVolumes();
        plat::ResetDeviceTable();
    }

    // A 64 MB FAT32 image with the label and serial number, holding one deleted file of that name.
    std::string MakeDisk(const std::string& label, const std::string& serial, const std::string& file)
    {
        const std::string image = folder + "/" + label + ".img";
        const std::string content = folder + "/" + file;
        std::ofstream(content) << "the file " << file << " of " << label << "\n";
        int code = -1;
        testsupport::RunCommand("rm -f '" + image + "' && mkfs.fat -C -F 32 -n " + label + " -i " + serial + " '" +
                                    image + "' 65536 >/dev/null 2>&1 && mcopy -i '" + image + "' '" + content +
                                    "' ::/" + file + " && mdel -i '" + image + "' ::/" + file,
                                &code);
        EXPECT_EQ(code, 0) << "mkfs.fat and mcopy (scripts/setup installs them)";
        return image;
    }
    // Attaches the images as hard disks 0, 1, ... in this order; the main frame is made on the first call.
    void Attach(const std::vector<std::string>& images)
    {
        std::vector<plat::DeviceEntry> entries;
        for (const std::string& image : images)
            entries.push_back({plat::kDeviceHardDisk, static_cast<int32_t>(entries.size()), image, 0});
        plat::InjectDeviceTable(entries);
        if (!frame)
            frame.emplace();
        // Leave any result page, so that a module choice rescans the devices.
        (*frame)->GetRecoveryPage()->ShowViewAt(0);
    }
    void Choose(uint32_t module) { (*frame)->OnStartModule(CStartPageDlg::kFirstButtonId + module); }
    // The module's Recover on that row of the device page, which then shows the page: Undelete Recovery on a volume
    // shows its found files, Advanced Recovery on a whole disk the full scan's candidates (each saved by itself).
    void Recover(uint32_t module, const std::string& row, int page)
    {
        Choose(module);
        CDeviceListCtrl& devices = *(*frame)->GetDevicePage()->GetDeviceList();
        const std::vector<std::string> rows = ColumnTexts(devices, 0);
        const auto it = std::find(rows.begin(), rows.end(), row);
        ASSERT_NE(it, rows.end()) << row;
        devices.setCurrentItem(devices.topLevelItem(static_cast<int>(it - rows.begin())));
        qobject_cast<QAbstractButton*>((*frame)->GetDevicePage()->GetDlgItem(1007))->click();
        ASSERT_EQ(frame->ShownRecoveryPage(), page);
    }
    void Undelete(const std::string& row) { Recover(kModuleUndelete, row, 3); }
    CResumeRecoveryDlg& ResumePage()
    {
        return *static_cast<CResumeRecoveryDlg*>((*frame)->GetRecoveryPage()->GetViewAt(4));
    }
    // Resume Recovery chosen, then Continue on the row of that volume: the boxes it showed.
    std::vector<tagMessageBoxRequest> ResumeRow(const std::string& volume)
    {
        Choose(kModuleResume);
        EXPECT_EQ(frame->ShownRecoveryPage(), 4);
        QTreeWidget& list = *ResumePage().GetHistoryList();
        const std::vector<std::string> rows = ColumnTexts(list, 0);
        const auto it = std::find(rows.begin(), rows.end(), volume);
        EXPECT_NE(it, rows.end()) << volume;
        if (it == rows.end())
            return {};
        list.setCurrentItem(list.topLevelItem(static_cast<int>(it - rows.begin())));
        apptest::CScriptedBoxes boxes;
        qobject_cast<QAbstractButton*>(ResumePage().GetDlgItem(1009))->click();
        return boxes.shown;
    }
    std::string Files() { return testsupport::DumpTree(*frame->Params().GetCurrentTree()); }

    CDataFolder data;
    std::string folder;
    std::string diskA;
    std::string diskB;
    std::optional<CFrame> frame;
};

// Undelete Recovery of the volumes, and Advanced Recovery's full scan of the whole disks: the second disk's result
// does not replace the first's; with only the first disk attached, the second's result says that its disk is not
// attached, and the first's resumes.
TEST_F(ResumeDisks, EachDiskKeepsItsResultAndAResultResumesOnlyOnItsOwnDisk)
{
    struct {
        uint32_t module;
        const char* rowA;
        const char* rowB;
        int page;
    } cases[] = {
        {kModuleUndelete, "DISKA(C:,FAT32)", "DISKB(C:,FAT32)", 3},
        {kModuleAdvanced, "DISKA.img", "DISKB.img", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowA);
        Attach({diskA});
        Recover(c.module, c.rowA, c.page);
        const std::string resultA = AutoSavedResult(frame->Params());
        const std::string filesA = Files();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(resultA)));
        const std::string bytesA = testsupport::ReadWholeFile(resultA);

        // The other disk of the same size, attached in the same place: its result goes into a file of its own.
        Attach({diskB});
        Recover(c.module, c.rowB, c.page);
        const std::string resultB = AutoSavedResult(frame->Params());
        EXPECT_NE(resultB, resultA);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(resultB)));
        EXPECT_EQ(testsupport::ReadWholeFile(resultA), bytesA);
        if (c.page == 3) {
            EXPECT_NE(filesA.find("lpha.txt"), std::string::npos) << filesA;
            EXPECT_NE(Files().find("ravo.txt"), std::string::npos) << Files();
        }

        Attach({diskA});
        std::vector<tagMessageBoxRequest> shown = ResumeRow(c.rowB);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "This scan result cannot be resumed: the disk it was taken from is not attached."
                                 "\n\nVolume: " +
                                     std::string(c.rowB) + "\nResult: " + resultB +
                                     "\n\nAttach that disk, then choose Resume Recovery again.");
        EXPECT_EQ(frame->ShownRecoveryPage(), 4);
        EXPECT_TRUE(ResumeRow(c.rowA).empty());
        EXPECT_EQ(frame->ShownRecoveryPage(), c.page);
        EXPECT_EQ(Files(), filesA);
    }
}

TEST_F(ResumeDisks, AResultFindsItsDiskWhereverItIsAttached)
{
    Attach({diskB});
    Undelete("DISKB(C:,FAT32)");
    const std::string filesB = Files();
    const std::string resultB = AutoSavedResult(frame->Params());

    // Attached as the second disk now, after the other one.
    Attach({diskA, diskB});
    const std::vector<tagMessageBoxRequest> shown = ResumeRow("DISKB(C:,FAT32)");
    EXPECT_TRUE(shown.empty()) << shown.front().text;
    EXPECT_EQ(frame->ShownRecoveryPage(), 3);
    EXPECT_EQ(Files(), filesB);
    EXPECT_EQ(frame->Params().GetSelectedVolumeIO()->GetVolumeIndex(),
              static_cast<uint32_t>(frame->Params().GetSelectedVolume()));

    // A result file cut short says that it is damaged, not that the disk is missing.
    const std::string cut = folder + "/cut.rrs";
    const std::string whole = testsupport::ReadWholeFile(resultB);
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    Attach({diskB});
    Choose(kModuleResume);
    ASSERT_EQ(frame->ShownRecoveryPage(), 4);
    struct CScriptedOpen : IFileDialogs {
        std::string answer;
        CScriptedOpen() { SetFileDialogs(this); }
        ~CScriptedOpen() override { SetFileDialogs(nullptr); }
        std::string ChooseFolder(QWidget*, const std::string&, const std::string&) override { return ""; }
        std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&, const std::string&) override
        {
            return answer;
        }
        std::string ChooseSaveFile(QWidget*, const std::string&, const std::string&, const std::string&) override
        {
            return "";
        }
    } open;
    open.answer = cut;
    apptest::CScriptedBoxes boxes;
    qobject_cast<QAbstractButton*>(ResumePage().GetDlgItem(1010))->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "This scan result cannot be resumed: the file is damaged or cut short.\n\n" + cut);
    EXPECT_EQ(frame->ShownRecoveryPage(), 4);
}

}  // namespace
