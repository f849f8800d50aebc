// The full-scan and deep-scan dialogs: the pass hands every reader the same chunks in ascending order, counts and
// skips what cannot be read, and ends in one of three ways by the answer to "Continue recovery using collected
// data?".
#include "recoverytestsupport.h"

#include "app/recovery/deepscanningdlg.h"
#include "app/recovery/scanningdevicedlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include <chrono>
#include <thread>

using namespace recoverytest;

namespace {

class ScanDialogs : public ::testing::Test {
protected:
    // A volume of `sectors` sectors, selected, and two readers on it.
    void Prepare(uint64_t sectors)
    {
        volume = volumes.Add(Basic(0, 63, sectors), sectors);
        frame.emplace();
        frame->Params().SetSelectedVolume(volume);
        KFileSystemMgr* mgr = frame->Params().GetFileSystemMgr();
        first = static_cast<CFakeReader*>(mgr->CreateFileSystem(kKindFat32));
        second = static_cast<CFakeReader*>(mgr->CreateFileSystem(kKindNtfs));
    }
    std::vector<IFileSystem*> Readers() { return {first, second}; }
    testsupport::FakeVolumeIO& Volume() { return *volumes.volumes[0]; }

    CListedVolumes volumes;
    CFakeReaderKinds kinds;
    std::optional<CFrame> frame;
    int volume = -1;
    CFakeReader* first = nullptr;
    CFakeReader* second = nullptr;
};

std::vector<std::pair<uint64_t, uint32_t>> Chunks(std::initializer_list<std::pair<uint64_t, uint32_t>> list)
{
    return list;
}

TEST_F(ScanDialogs, EveryReaderSeesTheSameAscendingChunksAndThePassIsCompleted)
{
    Prepare(1200);
    CScanningDeviceDlg dialog(Readers(), nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const auto expected = Chunks({{0, 512}, {512, 512}, {1024, 176}});
    EXPECT_EQ(first->chunks, expected);
    EXPECT_EQ(second->chunks, expected);
    for (CFakeReader* reader : {first, second}) {
        EXPECT_EQ(reader->begins, 1);
        EXPECT_EQ(reader->ends, 1);
        EXPECT_EQ(reader->volume, static_cast<IVolumeIO*>(&Volume()));
    }
    // Both readers added to the one counter record: 3 chunks each.
    EXPECT_EQ(dialog.GetCounters().u32RawFilesFound, 6u);
    EXPECT_EQ(dialog.GetPercentText(), "100.00%");
    EXPECT_EQ(dialog.GetPositionText(), "1200/1200");
    EXPECT_TRUE(dialog.isHidden());
}

TEST_F(ScanDialogs, ASmallVolumeIsOneChunkAndUnreadableChunksAreCountedAndSkipped)
{
    Prepare(300);
    {
        CDeepScanningDlg dialog({first}, nullptr);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(first->chunks, Chunks({{0, 300}}));
        EXPECT_EQ(dialog.GetFilesFound(), 1u);
        EXPECT_EQ(dialog.GetReadErrorSectors(), 0u);
    }
    Volume().FailSector(5);
    CDeepScanningDlg dialog({first}, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("CDeepScanningDlg::pVolumeIO->ReadSectors failed!\n"), std::string::npos);
    EXPECT_NE(trace.find("CDeepScanningDlg::Function_EndScan: End_ScanFS\n"), std::string::npos);
    EXPECT_TRUE(first->chunks.empty());
    EXPECT_EQ(dialog.GetReadErrorSectors(), 300u);
    EXPECT_EQ(dialog.GetFilesFound(), 0u);
    EXPECT_EQ(first->ends, 2);
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.GetDlgItem(1008))->text(), "300");
}

// Cancel during the pass asks the question; Yes keeps what was collected, No discards it, Cancel goes on.
TEST_F(ScanDialogs, TheThreeAnswersToTheQuestion)
{
    struct {
        const char* name;
        int answer;
        int result;
        size_t chunks;  // each reader holds (a restarted reader holds none)
        int begins;
        int ends;
    } cases[] = {
        {"Yes", IDYES, IDOK, 1, 1, 1},
        {"No", IDNO, IDCANCEL, 0, 2, 0},
        {"Cancel", IDCANCEL, IDOK, 3, 1, 1},
    };
    Prepare(1200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first->begins = first->ends = 0;
        second->begins = second->ends = 0;
        std::unique_ptr<CScanningDeviceDlg> dialog = std::make_unique<CScanningDeviceDlg>(Readers(), nullptr);
        // Cancel is clicked while the first chunk is scanned; the dialog sees it at its next round of events.
        first->onScan = [&](uint64_t sector) {
            if (sector != 0)
                return;
            auto* cancel = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(2));
            QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(CScanDialogBase::kPumpIntervalMs + 50));
        };
        apptest::CScriptedBoxes boxes;
        boxes.answers = {c.answer};
        EXPECT_EQ(dialog->DoModal(), c.result);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Continue the recovery with the data collected so far?");
        EXPECT_EQ(boxes.shown[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
        for (CFakeReader* reader : {first, second}) {
            EXPECT_EQ(reader->chunks.size(), c.chunks);
            EXPECT_EQ(reader->begins, c.begins);
            EXPECT_EQ(reader->ends, c.ends);
        }
        first->onScan = nullptr;
    }
}

TEST(ScanDialogTexts, PercentAndRemainingTime)
{
    EXPECT_EQ(CScanDialogBase::PercentText(1, 3), "33.33%");
    EXPECT_EQ(CScanDialogBase::PercentText(0, 0), "0.00%");
    struct {
        uint64_t elapsed, position, total;
        const char* text;
    } cases[] = {
        {0, 0, 1000000, ""},                       // nothing measured yet
        {10, 500000, 1000000, "less than a minute."},
        {60, 100000, 1000000, "about 8 minutes"},
        {600, 100000, 1000000, "1 hours 29 minutes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScanDialogBase::RemainingText(c.elapsed, c.position, c.total), c.text) << c.elapsed;
}

}  // namespace
