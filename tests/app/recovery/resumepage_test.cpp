// The resume page: the saved results of the resume folder, oldest first, with their volume, module and time; files
// that are no saved result are left out; Continue and Load from file resume.
#include "recoverytestsupport.h"

#include "app/controls/appresources.h"
#include "app/controls/filedialogs.h"
#include "app/recovery/resumerecoverydlg.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QTreeWidget>
#include <QDir>

#include <fstream>

using namespace recoverytest;

namespace {

// Drives the resume page through a real main frame over a scripted volume list. Result files are
// written into the resume folder first; showing recovery view 4 then makes the page read that
// folder, and button clicks lead either to a message box with the page kept, or to the page stored
// in the result. The scripted open dialog installs itself when constructed and uninstalls when
// destroyed, so it must be alive during each Load from file click; it returns a preset path and
// records the start folder it was given.
struct CScriptedOpen : IFileDialogs {
    std::string answer;
    std::string startFolder;
    CScriptedOpen() { SetFileDialogs(this); }
    ~CScriptedOpen() override { SetFileDialogs(nullptr); }
    std::string ChooseFolder(QWidget*, const std::string&, const std::string&) override { return ""; }
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string& start, const std::string&) override
    {
        startFolder = start;
        return answer;
    }
    std::string ChooseSaveFile(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return "";
    }
};

// The frame is declared after the data folder, volumes and reader kinds, so it is destroyed before
// them. It is emplaced only once both volumes are listed.
class ResumePage : public ::testing::Test {
protected:
    ResumePage()
    {
        partition = volumes.Add(Basic(0, 2048, 64, kFsNtfs, "C:", "SYSTEM"));
        tagVolumeInfo disk = Basic(0, 0, 100000, kFsUnknown);
        // The kind is what makes this entry a whole device; the icon checks below depend on it.
        disk.u32Kind = kVolumeWholeDisk;
        wholeDisk = volumes.Add(disk);
        frame.emplace();
        // Tests also write stray files here with ofstream, which creates no folders.
        QDir().mkpath(QString::fromStdString(data.ResumeFolder()));
    }

    // A saved result of the volume at the time, with the candidate page as its page.
    std::string Save(const std::string& name, int volume, tagSystemTime time, uint32_t module = kModuleAdvanced)
    {
        CGlobalParamTable& params = frame->Params();
        // Drops the reader of an earlier call, so each file holds exactly one reader.
        params.ReleaseFileSystems();
        // Shown while there is no result yet, the candidate page saves nothing of its own.
        (*frame)->GetRecoveryPage()->ShowViewAt(2);
        params.SetSelectedVolume(volume);
        params.SetRecoveryModule(module);
        // A result without any reader is refused by SaveScanResult, so one is needed even though
        // it holds no candidates.
        params.GetFileSystemMgr()->CreateFileSystem(kKindNtfs);
        const std::string path = data.ResumeFolder() + "/" + name;
        EXPECT_TRUE(params.SaveScanResult(path));
        // The time sits after the signature, the name length and the name.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // The name length stands at byte 16 and the name at 20. For "SYSTEM(C:,NTFS)", 15 bytes,
        // the time therefore starts at byte 35.
        file.seekg(16);
        uint32_t length = 0;
        file.read(reinterpret_cast<char*>(&length), 4);
        // A file stream needs a seek between reading and writing; this one also skips the name.
        file.seekp(20 + length);
        const uint16_t fields[8] = {time.wYear, time.wMonth, time.wDayOfWeek, time.wDay,
                                    time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
        for (uint16_t field : fields) {
            // Low byte first: the year 2026, 0x07EA, is written as EA 07.
            const char bytes[2] = {static_cast<char>(field & 0xFF), static_cast<char>(field >> 8)};
            file.write(bytes, 2);
        }
        return path;
    }
    void Show() { (*frame)->GetRecoveryPage()->ShowViewAt(4); }
    CResumeRecoveryDlg& Page() { return *static_cast<CResumeRecoveryDlg*>((*frame)->GetRecoveryPage()->GetViewAt(4)); }
    QTreeWidget& List() { return *Page().GetHistoryList(); }
    // Null when the id is not a button of the page; the callers click without checking.
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(Page().GetDlgItem(id)); }

    CDataFolder data;
    CListedVolumes volumes;
    CFakeReaderKinds kinds;
    std::optional<CFrame> frame;
    int partition = -1;
    int wholeDisk = -1;
};

tagSystemTime Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 12, uint16_t minute = 0,
                   uint16_t second = 0)
{
    tagSystemTime t;
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

TEST_F(ResumePage, ListsTheSavedResultsOldestFirst)
{
    // The dates run b, a, c, so neither the file names nor the order of writing gives the expected
    // rows.
    Save("a.rrs", partition, Time(2026, 1, 5));
    Save("b.rrs", wholeDisk, Time(2025, 12, 31), kModuleDeepScan);
    Save("c.rrs", partition, Time(2026, 2, 3, 9, 5, 7), kModuleUndelete);
    // Not saved results: another signature, an empty file, and a file of another extension.
    std::ofstream(data.ResumeFolder() + "/wrong.rrs") << "0123456789abcdef0123456789";
    std::ofstream(data.ResumeFolder() + "/empty.rrs");
    std::ofstream(data.ResumeFolder() + "/notes.txt") << "x";
    Show();
    // Six files are in the folder and three are listed. This must be an ASSERT, as the row lookups
    // below dereference the items.
    ASSERT_EQ(List().topLevelItemCount(), 3);
    const auto text = [&](int row, int column) { return List().topLevelItem(row)->text(column).toStdString(); };
    EXPECT_EQ(text(0, 0), "Fake Volume");
    EXPECT_EQ(text(0, 1), "Deep Scan Recovery");
    // Date and time parts are not padded with zeros.
    EXPECT_EQ(text(0, 2), "2025-12-31 12:0:0");
    EXPECT_EQ(text(1, 0), "SYSTEM(C:,NTFS)");
    EXPECT_EQ(text(1, 1), "Advanced Recovery");
    EXPECT_EQ(text(2, 1), "Undelete Recovery");
    EXPECT_EQ(text(2, 2), "2026-2-3 9:5:7");
    // A whole device has the device picture, a volume the volume picture.
    const QImage device = LoadIconResource(169, 48);
    const QImage partitionImage = LoadIconResource(168, 48);
    // Converted first, because images of different pixel formats can compare unequal even when
    // they look the same.
    EXPECT_EQ(List().topLevelItem(0)->icon(0).pixmap(48, 48).toImage().convertToFormat(device.format()), device);
    EXPECT_EQ(List().topLevelItem(1)->icon(0).pixmap(48, 48).toImage().convertToFormat(device.format()),
              partitionImage);

    // Leaving the page empties the list; showing it again reads the folder anew.
    (*frame)->GetRecoveryPage()->ShowViewAt(0);
    EXPECT_EQ(List().topLevelItemCount(), 0);
    // Removed while the page is hidden, so the count of 2 below proves a new read of the folder.
    QFile::remove(QString::fromStdString(data.ResumeFolder() + "/a.rrs"));
    Show();
    EXPECT_EQ(List().topLevelItemCount(), 2);
}

TEST_F(ResumePage, ContinueAndLoadFromFileResume)
{
    const std::string saved = Save("one.rrs", partition, Time(2026, 1, 1));
    Show();
    {
        apptest::CScriptedBoxes boxes;
        // The list has a row but none is current, so Continue only asks for a selection.
        Button(1009)->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Please select a saved result to resume.");
        EXPECT_EQ(frame->ShownRecoveryPage(), 4);
    }
    List().setCurrentItem(List().topLevelItem(0));
    Button(1009)->click();
    // Save had the candidate page showing when it wrote the file, so resuming leads to page 2.
    EXPECT_EQ(frame->ShownRecoveryPage(), 2);
    EXPECT_EQ(frame->Params().GetResultPath(), saved);

    // A result whose volume is gone cannot be resumed; the page stays.
    Show();
    // The copy lies outside the resume folder, so it is reached by its path and not through a row
    // of the list.
    const std::string elsewhere = TestScratch("resumepage-elsewhere") + "/moved.rrs";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(saved), QString::fromStdString(elsewhere)));
    // The device start is part of a volume's identity: moved from 2048 to 2049, the partition no
    // longer matches the saved extent.
    volumes.entries[static_cast<size_t>(partition)].Extents[0].u64DeviceStart += 1;
    CScriptedOpen open;
    open.answer = elsewhere;
    {
        apptest::CScriptedBoxes boxes;
        Button(1010)->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "This scan result cannot be resumed: the disk it was taken from is not "
                                        "attached.\n\nVolume: SYSTEM(C:,NTFS)\nResult: " +
                                            elsewhere + "\n\nAttach that disk, then choose Resume Recovery again.");
        EXPECT_EQ(boxes.shown[0].flags, MB_ICONEXCLAMATION);
        EXPECT_EQ(frame->ShownRecoveryPage(), 4);
        EXPECT_EQ(open.startFolder, data.ResumeFolder());
    }
    // Back at 2048 the same file resumes, which shows that only the moved extent caused the
    // refusal. No row needs to be selected for this button.
    volumes.entries[static_cast<size_t>(partition)].Extents[0].u64DeviceStart -= 1;
    Button(1010)->click();
    EXPECT_EQ(frame->ShownRecoveryPage(), 2);
    // The result path is the file that was loaded, not the original in the resume folder.
    EXPECT_EQ(frame->Params().GetResultPath(), elsewhere);

    // Back goes to the start page.
    (*frame)->GetRecoveryPage()->ShowViewAt(4);
    (*frame)->GetPageManager()->ShowViewAt(1);
    // View 1 was made active just before, so index 0 afterwards comes from this click.
    Button(1021)->click();
    EXPECT_EQ((*frame)->GetPageManager()->GetActiveIndex(), 0);
}

}  // namespace
