// The found-files page over a real FAT16 volume made by mkfs.fat and mtools (tests/fixtures/fat-trees.sh), read by
// the FAT reader, with The Sleuth Kit as the oracle: what the browser lists in each module, the figures, what is
// saved (bytes from icat, the modification time), and the export of a folder with a non-ASCII name.
#include "apptestsupport.h"
#include "fakevolumeio.h"
#include "foundfilestest.h"
#include "testpaths.h"

#include "app/browser/filelistdlg.h"
#include "app/browser/savingfiledlg.h"
#include "app/session/filelistexport.h"
#include "kernel/fs/fat/kfatfilesystem.h"
#include "platform/files.h"
#include "kernel/base/namehelpers.h"
#include "platform/timeconv.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace {

// Both sides of the comparisons read this one image: the fixture hands it to the reader, and fls
// and icat get the same path. A changed image moves both sides together, except for the counts,
// sizes, names and dates written out in the tests.
const std::string kImage = "fat16-tree.img";

// Regular files of `fls -r -p -l` with a size above 0 ("path<TAB>size"), and their inodes; deleted ones only, or
// all. Files of size 0 are not listed by the program, and the volume label is no file.
std::map<std::string, std::string> SleuthKitFiles(const std::string& image, bool deletedOnly)
{
    // Keyed by path and size in the form BrowserFiles builds, so the two can be compared directly.
    // The inode is kept as the value because icat needs it to read the content.
    std::map<std::string, std::string> files;
    std::istringstream in(testsupport::RunCommand("fls -r -p -l '" + image + "'"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string f; std::getline(split, f, '\t');)
            fields.push_back(f);
        // The count is tested first because the size is read from fields[6] below. The rfind from
        // position 0 is a prefix test: a line passes only if it begins with "r/r", which drops
        // directories.
        if (fields.size() < 7 || fields[0].rfind("r/r", 0) != 0 || fields[1].find("(Volume Label Entry)") != std::string::npos)
            continue;
        // fls puts a star between the type and the inode of a deleted entry, as in "r/r * 12:".
        const bool deleted = fields[0].find('*') != std::string::npos;
        if ((deletedOnly && !deleted) || fields[6] == "0")
            continue;
        // The inode follows the last space whether or not the star is there: "r/r 12:" and "r/r *
        // 12:" both give "12:".
        std::string inode = fields[0].substr(fields[0].rfind(' ') + 1);
        inode.pop_back();  // the ':'
        files[fields[1] + "\t" + fields[6]] = inode;
    }
    return files;
}

// Every file the browser shows, as "path<TAB>size", walking the folder tree and listing each folder.
std::set<std::string> BrowserFiles(CFileBrowseWnd* browser)
{
    std::set<std::string> shown;
    CFileTreeCtrl* tree = browser->GetFileTreeCtrl();
    KNodeTree* nodes = tree->GetNodeTree();
    for (tagTreeNode* folder : tree->FoldersInPreOrder()) {
        std::string path;
        // Names are put in front while climbing, and the root's own name is left out. A folder
        // 2015 in Reports in Documents gives "Documents/Reports/2015/", and the root itself gives
        // an empty path, which matches the paths fls prints.
        for (tagTreeNode* up = folder; up != nodes->GetRoot(); up = nodes->GetParent(up))
            path = std::string(up->pRecord->pName) + "/" + path;
        // The list holds the files of the selected folder only, so the selection has to come
        // before the rows are read. The last folder stays selected afterwards.
        tree->SelectNode(folder);
        CFileListCtrl* list = browser->GetFileListCtrl();
        for (int row = 0; row < list->GetRowCount(); ++row) {
            const tagFileNode* r = list->GetRowNode(row)->pRecord;
            shown.insert(path + r->pName + "\t" + std::to_string(r->u64Size));
        }
    }
    return shown;
}

// Drops the inodes, which the browser side has no counterpart for, so that the tools' result
// compares as a plain set.
std::set<std::string> Keys(const std::map<std::string, std::string>& files)
{
    std::set<std::string> keys;
    for (const auto& [key, inode] : files)
        keys.insert(key);
    return keys;
}

class FatVolumePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = testsupport::TestData(kImage);
        volume = testsupport::FakeVolumeIO::FromFile(image);
        // A fatal failure here leaves SetUp before the null volume reaches the reader, and the
        // test body is then not run.
        ASSERT_NE(volume, nullptr) << image;
        reader.SetVolume(volume.get());
        ASSERT_EQ(reader.LoadFileSystem(-1), 0u);
        reader.BuildFileTree(&tree);
    }
    // Needs the tree from SetUp. Module 1 lists live and deleted files, module 0 the deleted ones
    // only. The state is made before the page is activated.
    void Show(uint32_t module)
    {
        state = std::make_unique<foundtest::CTestState>(&tree, &reader, module);
        page.Create(&host);
        host.resize(800, 452);
        page.setGeometry(host.rect());
        page.OnViewActivate(true);
    }

    // Members are destroyed in reverse order, so the page goes first, and the state goes before
    // the tree, reader and volume whose addresses were handed out. Keep that order when adding
    // members.
    std::string image;
    std::unique_ptr<testsupport::FakeVolumeIO> volume;
    KFatFileSystem reader;
    KNodeTree tree;
    std::unique_ptr<foundtest::CTestState> state;
    QWidget host;
    CFileListDlg page;
};

TEST_F(FatVolumePage, AdvancedRecoveryListsEveryFileAndUndeleteTheDeletedOnes)
{
    const auto all = SleuthKitFiles(image, false);
    const auto deleted = SleuthKitFiles(image, true);
    // Also stops the test when fls yields nothing, since two empty sets would otherwise compare
    // equal below.
    ASSERT_EQ(deleted.size(), 5u);
    Show(1);
    EXPECT_EQ(BrowserFiles(page.GetBrowser()), Keys(all));
    uint64_t bytes = 0;
    for (const auto& [key, inode] : all)
        bytes += std::stoull(key.substr(key.find('\t') + 1));
    EXPECT_EQ(page.GetTotalText(), "Total " + FormatSize(static_cast<int64_t>(bytes)) + " in " +
                                       std::to_string(all.size()) + " file(s).");

    // The module is switched while the page is inactive; activating it again must bring the list
    // and the figures in line with the new module.
    page.OnViewActivate(false);
    state->module = 0;
    page.OnViewActivate(true);
    EXPECT_EQ(BrowserFiles(page.GetBrowser()), Keys(deleted));
    // Cuts at the last " in ", so only the file count is compared here, not the size in front of
    // it.
    EXPECT_EQ(page.GetTotalText().substr(page.GetTotalText().rfind(" in ")), " in 5 file(s).");
}

TEST_F(FatVolumePage, CheckedFilesAreSavedWithTheBytesTheSleuthKitReads)
{
    Show(1);
    CFileTreeCtrl* browserTree = page.GetBrowser()->GetFileTreeCtrl();
    tagTreeNode* documents = nullptr;
    tagTreeNode* trash = nullptr;
    for (tagTreeNode* folder : browserTree->FoldersInPreOrder()) {
        if (std::string(folder->pRecord->pName) == "Documents")
            documents = folder;
        if (std::string(folder->pRecord->pName) == "Trash")
            trash = folder;
    }
    ASSERT_NE(documents, nullptr);
    ASSERT_NE(trash, nullptr);
    tree.SetCheck(documents, true);
    // Trash itself stays unchecked: one child is picked by its long name, so its other entries
    // must not be saved.
    for (tagTreeNode* c = tree.GetFirstChild(trash); c != nullptr; c = tree.GetNextSibling(c)) {
        if (std::string(c->pRecord->pName) == "deleted with a long name.txt")
            tree.SetCheck(c, true);
    }
    // The checks were set on the tree directly and not by a click in a view, so the page is told
    // to work out its figures again.
    page.UpdateSelectionInfo();
    // Four files under Documents and one from Trash, 4236 bytes together. 511, 512 and 513 lie
    // just below, on and just above one 512-byte sector, where a wrong cut at the end of a file
    // would show.
    EXPECT_EQ(page.GetSelectedText(), "Selected " + FormatSize(511 + 512 + 513 + 1200 + 1500) + " in 5 file(s).");

    const std::string target = testsupport::ScratchFolder("fat-save");
    apptest::CScriptedBoxes boxes;
    CSavingFileDlg saving(&page, &tree, &reader);
    saving.SetTargetFolder(target);
    saving.DoModal();
    EXPECT_EQ(saving.GetRecoveredFiles(), 5u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "OK! The selected files are saved to '" + target + "'.");

    const auto all = SleuthKitFiles(image, false);
    int compared = 0;
    for (const auto& [key, inode] : all) {
        const std::string path = key.substr(0, key.find('\t'));
        if (path.rfind("Documents/", 0) != 0 && path != "Trash/deleted with a long name.txt")
            continue;
        // The saved file is looked up under its full volume path, so this also checks that the
        // folders were made again below the target.
        EXPECT_EQ(testsupport::ReadWholeFile(target + "/" + path),
                  testsupport::RunCommand("icat '" + image + "' " + inode))
            << path;
        ++compared;
    }
    // Without this count the loop would pass even if its filter had skipped everything.
    EXPECT_EQ(compared, 5);
    // FAT keeps local times: the saved file carries the moment they name in this machine's zone.
    struct stat st {};
    ASSERT_EQ(::stat((target + "/Documents/Reports/2015/Grüße aus Köln.txt").c_str(), &st), 0);
    // FAT stores the write time in steps of two seconds, so an even second such as 6 can come back
    // exactly.
    uint64_t local = foundtest::Time(2001, 2, 3, 4, 5, 6);
    EXPECT_EQ(st.st_mtim.tv_sec, plat::FileTimeToTimespec(plat::LocalFileTimeToFileTime(local)).tv_sec);
}

TEST_F(FatVolumePage, ExportListsAFolderAsTheFileSystemHoldsIt)
{
    Show(1);
    plat::OutFile file;
    const std::string path = testsupport::ScratchFolder("fat-export") + "/list.txt";
    ASSERT_EQ(file.CreateNew(path), 0u);
    ASSERT_EQ(ExportFileList(tree, tree.GetRoot(), std::string(), file), ResultCode::kSuccess);
    file.Close();
    const std::string text = testsupport::ReadWholeFile(path);
    const std::string header = "\\Documents\\Reports\\2015\r\n\r\n";
    const size_t at = text.find(header);
    ASSERT_NE(at, std::string::npos) << text;
    // Takes the text between this folder's header and the next blank line. If no blank line
    // follows, the length runs past the end and substr stops at the end of the text.
    const std::string listing = text.substr(at + header.size(), text.find("\r\n\r\n", at + header.size()) - at - header.size());
    std::set<std::string> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    // Lines are split at "\n" and so keep their "\r", except the last, whose line end belongs to
    // the blank line that was cut off. A set is compared, so the order of the files is not
    // checked. The sum is 513 + 1200 = 1713.
    EXPECT_EQ(lines, (std::set<std::string>{"06/15/2015  13:45           513  one sector and a byte.bin\r",
                                            "02/03/2001  04:05          1200  Grüße aus Köln.txt\r",
                                            "\t\t2 File(s) \t1713 bytes"}));
}

}  // namespace
