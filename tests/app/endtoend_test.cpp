// The workflow from the start page to the found files with the real readers over image files: a deep scan saved
// and resumed with the raw reader (its files compared with what icat reads from the same image).
#include "recoverytestsupport.h"

#include "app/deepscansettingdlg.h"
#include "app/devicelistctrl.h"
#include "app/filesystemscoredlg.h"
#include "kernel/kvolumemanager.h"
#include "platform/devicetable.h"
#include "testpaths.h"
#include "treedump.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>

using namespace recoverytest;
using testsupport::TestData;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    explicit EndToEnd(const std::string& image = "recovery-fat16.img")
    {
        plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData(image), 0}});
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
    const std::string saved = data.ResumeFolder() + "/Deep Scan Recovery.rrs";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(saved)));

    // Another recovery starts on the device page, which lets go of this one.
    (*frame)->GetRecoveryPage()->ShowViewAt(0);
    ASSERT_EQ(frame->Params().GetFileSystemMgr()->GetCount(), 0);
    frame->Params().ResetFileTrees();

    ASSERT_TRUE(frame->Params().ResumeRecovery(saved));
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
