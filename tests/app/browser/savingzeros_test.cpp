// A save from an image that ends inside its files, through the found-files page's Save Files, the path dialog and
// the saving dialog, with the FAT reader: the end message names the files that hold zeros in a list that scrolls,
// instead of saying that everything was saved. Also draws that message for the documentation into
// build/testdata/scratch/saving-zeros-screenshot; docs/saving-zeros.png is a copy of it.
#include "apptestsupport.h"
#include "fakevolumeio.h"
#include "foundfilestest.h"
#include "testpaths.h"

#include "app/browser/filelistdlg.h"
#include "app/browser/savesettingdlg.h"
#include "app/browser/savingfiledlg.h"
#include "kernel/fs/fat/kfatfilesystem.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

#include <filesystem>

namespace {

// The list of a box with a list, or null.
QListWidget* ItemsOf(QWidget* box)
{
    return box != nullptr ? box->findChild<QListWidget*>("items") : nullptr;
}

std::vector<std::string> Texts(QListWidget* list)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list->count(); ++row)
        texts.push_back(list->item(row)->text().toStdString());
    return texts;
}

// The FAT16 volume whose image ends inside CUT.BIN and before GONE.BIN, read and built into a tree.
struct CTruncatedVolume {
    std::unique_ptr<testsupport::FakeVolumeIO> volume =
        testsupport::FakeVolumeIO::FromFile(testsupport::TestData("fat16-truncated.img"));
    KFatFileSystem reader;
    KNodeTree tree;
    bool Load()
    {
        if (volume == nullptr)
            return false;
        reader.SetVolume(volume.get());
        if (reader.LoadFileSystem(-1) != 0)
            return false;
        reader.BuildFileTree(&tree);
        return true;
    }
};

TEST(SavingZeroFilledFiles, TheEndMessageCountsAndListsTheFilesThatHoldZeros)
{
    CTruncatedVolume opened;
    ASSERT_TRUE(opened.Load());
    KFatFileSystem& reader = opened.reader;
    KNodeTree& tree = opened.tree;
    foundtest::CTestState state(&tree, &reader, 1);
    QWidget host;
    host.resize(800, 452);
    CFileListDlg page;
    page.Create(&host);
    page.setGeometry(host.rect());
    page.OnViewActivate(true);
    tree.SetCheck(tree.GetRoot(), true);

    // Every box is recorded; the one with a list is shown on screen as the user sees it, looked at and drawn,
    // then closed with its OK button.
    const std::string target = testsupport::ScratchFolder("saving-zeros");
    const QString shots = QString::fromStdString(testsupport::ScratchFolder("saving-zeros-screenshot"));
    std::vector<tagMessageBoxRequest> shown;
    std::vector<std::string> listed;
    QImage shot;
    SetMessageBoxHandler([&](const tagMessageBoxRequest& request) {
        shown.push_back(request);
        if (request.items.empty())
            return IDOK;
        std::unique_ptr<QDialog> box = CreateListMessageBox(request);
        apptest::WhenModalShows<QDialog>([&](QDialog* dialog) {
            apptest::PumpEvents();
            if (ItemsOf(dialog) == nullptr) {
                ADD_FAILURE() << "the box on screen has no list";
                dialog->reject();
                return;
            }
            listed = Texts(ItemsOf(dialog));
            shot = apptest::Grab(*dialog);
            dialog->findChild<QAbstractButton*>()->click();
        });
        EXPECT_EQ(box->exec(), QDialog::Accepted);
        return IDOK;
    });
    apptest::WhenModalShows<CSaveSettingDlg>([&](CSaveSettingDlg* dialog) {
        static_cast<QLineEdit*>(dialog->GetDlgItem(1032))->setText(QString::fromStdString(target));
        static_cast<QAbstractButton*>(dialog->GetDlgItem(1))->click();
    });
    page.OnSaveFiles();
    apptest::InstallTestDefaults();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].flags & 0xF0, MB_ICONEXCLAMATION);
    EXPECT_EQ(shown[0].text, "2 of the 3 files saved to '" + target +
                                 "' hold zeros where their sectors could not be read (bad sectors, or an image "
                                 "that ends too early):");
    const std::vector<std::string> expected = {"CUT.BIN (59 unreadable sector(s))",
                                               "GONE.BIN (20 unreadable sector(s))"};
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    // Every file is there at its full size, the zero-filled ones too.
    EXPECT_EQ(std::filesystem::file_size(target + "/WHOLE.TXT"), 3000u);
    EXPECT_EQ(std::filesystem::file_size(target + "/CUT.BIN"), 40000u);
    EXPECT_EQ(std::filesystem::file_size(target + "/GONE.BIN"), 10000u);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(shots + "/saving-zeros.png"));

    // A long list scrolls inside the box, which keeps its size.
    tagMessageBoxRequest many = shown[0];
    many.owner = nullptr;  // the saving dialog is gone
    many.items.clear();
    for (int i = 0; i < 200; ++i)
        many.items.push_back("file" + std::to_string(i) + ".bin (1 unreadable sector(s))");
    std::unique_ptr<QDialog> box = CreateListMessageBox(many);
    box->show();
    apptest::PumpEvents();
    EXPECT_LE(box->height(), 400);
    EXPECT_EQ(ItemsOf(box.get())->count(), 200);
    EXPECT_GT(ItemsOf(box.get())->verticalScrollBar()->maximum(), 0);
    box->hide();
}

// A save that also fails for some files adds the zero-filled ones to its error; one that cancels says nothing.
TEST(SavingZeroFilledFiles, FailuresKeepTheirMessageAndAddTheZeroFilledFiles)
{
    CTruncatedVolume opened;
    ASSERT_TRUE(opened.Load());
    KFatFileSystem& reader = opened.reader;
    KNodeTree& tree = opened.tree;
    tree.SetCheck(tree.GetRoot(), true);
    const std::string target = testsupport::ScratchFolder("saving-zeros-taken");
    // WHOLE.TXT cannot be written: a folder of each name it could take stands there.
    std::filesystem::create_directory(target + "/WHOLE.TXT");
    for (int i = 1; i <= 99; ++i)
        std::filesystem::create_directory(target + "/WHOLE(" + std::to_string(i) + ").TXT");

    apptest::CScriptedBoxes boxes;
    CSavingFileDlg saving(nullptr, &tree, &reader);
    saving.SetTargetFolder(target);
    saving.DoModal();
    EXPECT_EQ(saving.GetRecoveredFiles(), 2u);
    EXPECT_EQ(saving.GetZeroFilledCount(), 2u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].flags & 0xF0, MB_ICONERROR);
    const std::string& text = boxes.shown[0].text;
    EXPECT_EQ(text.rfind("2 of 3 selected files were saved to '" + target + "'.\n1 file(s) could not be saved.", 0), 0u)
        << text;
    EXPECT_NE(text.find("\n2 of the saved files hold zeros where their sectors could not be read:"),
              std::string::npos)
        << text;
    EXPECT_EQ(boxes.shown[0].items.size(), 2u);
}

}  // namespace
