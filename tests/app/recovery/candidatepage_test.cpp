// The candidate page: the rows of every reader's candidates, ranked, with their percentages against the best one,
// the signature scan's row in blue, and Show Files and Save.
#include "recoverytestsupport.h"

#include "app/recovery/filesystemscoredlg.h"
#include "app/recovery/savescanresultdlg.h"
#include "testpaths.h"
#include "treedump.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QTreeWidget>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <fstream>

using namespace recoverytest;

namespace {

// Puts one volume with 4096-byte sectors in the list and selects it before a test adds readers.
// The frame is built in the constructor's body, after that volume exists, and is declared after
// the data folder, volumes and reader kinds, so it is destroyed before them.
class CandidatePage : public ::testing::Test {
protected:
    CandidatePage()
    {
        volume = volumes.Add(Basic(0, 63, 64), 64, 4096);
        frame.emplace();
        frame->Params().SetSelectedVolume(volume);
    }

    // The downcast is unchecked, so the manager has to be making CFakeReader objects for the kind.
    // A reader left without a volume has its sizes worked out in 512-byte sectors.
    CFakeReader* AddReader(uint32_t kind, std::vector<tagFsInfo> candidates, bool withVolume = true)
    {
        auto* reader = static_cast<CFakeReader*>(frame->Params().GetFileSystemMgr()->CreateFileSystem(int32_t(kind)));
        reader->candidates = std::move(candidates);
        if (withVolume)
            reader->SetVolume(frame->Params().GetSelectedVolumeIO());
        return reader;
    }
    void Show() { (*frame)->GetRecoveryPage()->ShowViewAt(2); }
    // View 2 of the recovery page is the candidate page and view 3 the file list. The static_cast
    // depends on that numbering.
    CFileSystemScoreDlg& Page() { return *static_cast<CFileSystemScoreDlg*>((*frame)->GetRecoveryPage()->GetViewAt(2)); }
    QTreeWidget& List() { return *Page().GetCandidateList(); }
    std::vector<std::string> Column(int column) { return ColumnTexts(List(), column); }
    // Gives null when the id is missing or is not a button. The tests use 1037 for Show Files and
    // 1028 for Save.
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(Page().GetDlgItem(id)); }

    CDataFolder data;
    CListedVolumes volumes;
    CFakeReaderKinds kinds;
    std::optional<CFrame> frame;
    int volume = -1;
};

TEST_F(CandidatePage, RowsAreRankedWithTheirShareOfTheBestScore)
{
    frame->Params().SetRecoveryModule(kModuleAdvanced);
    // The scores 1000, 3000 and 1500 come from two readers and are ranked together, so the order
    // is FAT, WIN, SMALL. The partition names are numbered by that rank and not by start sector,
    // as 5000, 2048, 63 in the column below shows.
    AddReader(kKindFat32, {Candidate(kFsFat32, 63, 1000, 1000, "SMALL"), Candidate(kFsFat32, 5000, 8, 3000, "FAT")});
    AddReader(kKindNtfs, {Candidate(kFsNtfs, 2048, 2, 1500, "WIN")}, false);
    Show();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Partition1", "Partition2", "Partition3"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"FAT32", "NTFS", "FAT32"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"FAT", "WIN", "SMALL"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"5000", "2048", "63"}));
    // Sizes in the reader's volume's sectors (4096 bytes), or in 512-byte sectors without a volume.
    EXPECT_EQ(Column(4), (std::vector<std::string>{"32.00KB", "1.00KB", "3.91MB"}));
    // The best row would be 100 percent but is capped at 99, and 1000 of 3000 is cut down to 33.
    // The next column is the score divided by ten.
    EXPECT_EQ(Column(5), (std::vector<std::string>{"99%", "50%", "33%"}));
    EXPECT_EQ(Column(6), (std::vector<std::string>{"300", "150", "100"}));
    // The index counts within the row's own reader: WIN is second in the list but the first
    // candidate of the NTFS reader.
    EXPECT_EQ(Page().GetRows()[1].u32Index, 0u);
    // Listing candidates activates no reader; that waits for Show Files.
    EXPECT_EQ(frame->Params().GetActiveFileSystem(), nullptr);
    // The page saved the result as it was shown.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(AutoSavedResult(frame->Params()))));
}

TEST(CandidateRanking, SuggestedPercentages)
{
    // The share is cut and not rounded: 1499 * 100 / 3000 is 49.97 and gives 49. A best score of
    // zero or below gives 0, which also keeps the division from being reached with a zero divisor.
    struct {
        int32_t score, best;
        int percent;
    } cases[] = {{3000, 3000, 99}, {1500, 3000, 50}, {1000, 3000, 33}, {1499, 3000, 49}, {5, 0, 0}, {5, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CFileSystemScoreDlg::SuggestedPercent(c.score, c.best), c.percent) << c.score << "/" << c.best;
}

// In Advanced Recovery the signature scan's row comes after the first six rows when there are more than five.
TEST(CandidateRanking, TheRawRowFollowsTheSixthInAdvancedRecovery)
{
    // A score of 0 marks the signature scan's row in these lists; the others become NTFS rows.
    const auto rows = [](std::vector<uint32_t> scores) {
        std::vector<tagPartitionCandidate> out;
        for (uint32_t score : scores) {
            tagPartitionCandidate row;
            row.info = Candidate(score == 0 ? kFsRaw : kFsNtfs, 0, 1, score);
            out.push_back(row);
        }
        return out;
    };
    const auto rawPlace = [](const std::vector<tagPartitionCandidate>& ranked) {
        for (size_t i = 0; i < ranked.size(); ++i)
            if (ranked[i].info.nFsCode == kFsRaw)
                return std::make_pair(static_cast<int>(i), ranked[i].Score());
        return std::make_pair(-1, 0);
    };
    // The raw row moves up by taking the sixth row's score less one. With eight rows the sixth has
    // 1200, so raw gets 1199 and lands at index 6, ahead of 900. When the sixth scores 1, one less
    // is still 0 and the row stays last at index 7. Five rows are too few, and a deep scan leaves
    // the score alone.
    struct {
        const char* name;
        std::vector<uint32_t> scores;
        uint32_t module;
        int place;
        int32_t score;
    } cases[] = {
        {"eight rows", {0, 5000, 4000, 3000, 2000, 1500, 1200, 900}, kModuleAdvanced, 6, 1199},
        {"five rows", {0, 5000, 4000, 3000, 2000}, kModuleAdvanced, 4, 0},
        {"sixth scores 1", {0, 9, 8, 7, 6, 5, 1, 1}, kModuleAdvanced, 7, 0},
        {"deep scan", {0, 5000, 4000, 3000, 2000, 1500, 1200, 900}, kModuleDeepScan, 7, 0},
    };
    for (const auto& c : cases) {
        std::vector<tagPartitionCandidate> ranked = rows(c.scores);
        CFileSystemScoreDlg::RankCandidates(ranked, c.module);
        EXPECT_EQ(rawPlace(ranked), std::make_pair(c.place, c.score)) << c.name;
        // The raw row's place comes from its changed score, so the list still satisfies
        // CompareScore. Moving the row without the score would break this.
        EXPECT_TRUE(std::is_sorted(ranked.begin(), ranked.end(), CFileSystemScoreDlg::CompareScore)) << c.name;
    }
}

TEST_F(CandidatePage, TheDeepScanRowIsBlueAndBoldWithoutPercentage)
{
    frame->Params().SetRecoveryModule(kModuleDeepScan);
    AddReader(kKindRaw, {Candidate(kFsRaw, 0, 64, 0)});
    Show();
    ASSERT_EQ(List().topLevelItemCount(), 1);
    QTreeWidgetItem* row = List().topLevelItem(0);
    EXPECT_EQ(row->text(0), "Partition1");
    EXPECT_EQ(row->text(1), "RAW");
    // The percentage stays blank for this row, where an ordinary zero score would give a number.
    EXPECT_EQ(row->text(5), "");
    // The colour value is kept as item data on column 0, apart from the brush and font that the
    // next checks read from column 1.
    EXPECT_EQ(row->data(0, Qt::UserRole).toUInt(), CFileSystemScoreDlg::kRawRowColor);
    EXPECT_EQ(row->foreground(1).color(), QColor(0, 0, 255));
    EXPECT_TRUE(row->font(1).bold());
}

TEST_F(CandidatePage, ShowFilesListsTheChosenCandidate)
{
    frame->Params().SetRecoveryModule(kModuleAdvanced);
    AddReader(kKindFat32, {Candidate(kFsFat32, 63, 10, 100)});
    CFakeReader* ntfs = AddReader(kKindNtfs, {Candidate(kFsNtfs, 2048, 2, 900), Candidate(kFsNtfs, 99, 2, 50)});
    Show();
    {
        apptest::CScriptedBoxes boxes;
        // No row is chosen yet, so the click must end in the message, with the page unchanged and
        // no reader asked to load.
        Button(1037)->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Please select a partition to recover.");
        EXPECT_EQ(frame->ShownRecoveryPage(), 2);
        EXPECT_EQ(ntfs->loads, 0);
    }
    // Ranked, the rows are NTFS 900, FAT32 100 and NTFS 50. Row 2 must therefore load index 1 of
    // the NTFS reader; passing the row number on would ask for a candidate that reader does not
    // have.
    List().setCurrentItem(List().topLevelItem(2));  // NTFS, its second candidate
    Button(1037)->click();
    EXPECT_EQ(frame->ShownRecoveryPage(), 3);
    EXPECT_EQ(frame->Params().GetActiveFileSystem(), ntfs);
    EXPECT_EQ(ntfs->lastLoaded, 1);
    EXPECT_EQ(testsupport::DumpTree(*frame->Params().GetCurrentTree()), "R(cand1.txt)");
    // Back on this page, the same scan's candidates are there to open another.
    Show();
    EXPECT_EQ(List().topLevelItemCount(), 3);
}

TEST_F(CandidatePage, SaveAsksForAPathAndReportsAFailure)
{
    frame->Params().SetRecoveryModule(kModuleAdvanced);
    AddReader(kKindNtfs, {Candidate(kFsNtfs, 2048, 2, 900)});
    Show();
    const std::string folder = TestScratch("candidatepage-save");
    // A bare name lands in the folder of saved results, while a full path is taken as typed. The
    // extension test ignores case, so UPPER.RRS is left alone, and it looks for .rrs itself, so
    // the ".2024" in disk.2024 does not count as one.
    struct {
        std::string typed;
        std::string saved;  // where the result lands, empty: nowhere
        std::vector<std::string> messages;
    } cases[] = {
        {folder + "/mine.rrs", folder + "/mine.rrs", {}},
        {"bare.rrs", data.ResumeFolder() + "/bare.rrs", {}},
        // A name typed without the extension gets it, as one chosen in the file dialog does.
        {"mydisk", data.ResumeFolder() + "/mydisk.rrs", {}},
        {folder + "/disk.2024", folder + "/disk.2024.rrs", {}},
        {"UPPER.RRS", data.ResumeFolder() + "/UPPER.RRS", {}},
        {"../outside.rrs", "", {"The file name may not lead out of the folder of saved scan results."}},
        {"", "", {"The path name cannot be empty."}},
        {folder + "/missing/x.rrs", "", {"Failed to save the scan result to '" + folder + "/missing/x.rrs'."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        bool asked = false;
        // The hook is set before the click on Save, because the click returns after the dialog has
        // closed. Without something to press its buttons the test would hang there.
        WhenDialogShows<CSaveScanResultDlg>([&](CSaveScanResultDlg* dialog) {
            asked = true;
            qobject_cast<QLineEdit*>(dialog->GetDlgItem(1032))->setText(QString::fromStdString(c.typed));
            qobject_cast<QAbstractButton*>(dialog->GetDlgItem(1))->click();
            // A refused path leaves the dialog open; Cancel ends it then.
            if (!dialog->isHidden())
                qobject_cast<QAbstractButton*>(dialog->GetDlgItem(2))->click();
        });
        // A new recorder for each case keeps the messages of one from being counted in the next.
        apptest::CScriptedBoxes boxes;
        Button(1028)->click();
        EXPECT_TRUE(asked);
        std::vector<std::string> messages;
        for (const auto& box : boxes.shown)
            messages.push_back(box.text);
        EXPECT_EQ(messages, c.messages);
        if (!c.saved.empty()) {
            // The null arguments leave the header's fields unread; the check is that a valid
            // header can be read at that path.
            EXPECT_TRUE(CGlobalParamTable::ReadScanResultHeader(c.saved, nullptr, nullptr, nullptr, nullptr));
        }
    }
    // The message does not prove that nothing was written, so the disk is checked too.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(data.path + "/vardamo/outside.rrs")));

    // A name that is taken: the user is asked. No keeps the file and the dialog open for another name; Yes
    // replaces it.
    const std::string taken = folder + "/mine.rrs";
    // Read while the file still holds the result saved by the first case above; its size is
    // compared with the replacement at the end.
    const std::string before = testsupport::ReadWholeFile(taken);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the dialog looks for the file.
    std::ofstream(taken, std::ios::trunc) << "an earlier file";
    // No has to come first: it leaves "an earlier file" in place for the Yes pass, whereas Yes
    // replaces it and a later No would find other contents.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        bool stayed = false;
        WhenDialogShows<CSaveScanResultDlg>([&](CSaveScanResultDlg* dialog) {
            qobject_cast<QLineEdit*>(dialog->GetDlgItem(1032))->setText(QString::fromStdString(taken));
            qobject_cast<QAbstractButton*>(dialog->GetDlgItem(1))->click();
            stayed = !dialog->isHidden();
            if (stayed)
                qobject_cast<QAbstractButton*>(dialog->GetDlgItem(2))->click();
        });
        apptest::CScriptedBoxes boxes;
        // The answer is queued before the click, since the question appears during it.
        boxes.answers.push_back(answer);
        Button(1028)->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "'" + taken + "' already exists.\nDo you want to replace it with this scan result?");
        EXPECT_EQ(boxes.shown[0].flags, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(stayed, answer == IDNO);
        EXPECT_EQ(testsupport::ReadWholeFile(taken) == "an earlier file", answer == IDNO);
    }
    // The sizes are compared, not the bytes. A match shows that a full result took the place of
    // the short text.
    EXPECT_EQ(testsupport::ReadWholeFile(taken).size(), before.size());
}

}  // namespace
