// Pictures of the recovery pages and dialogs for the documentation, drawn off screen at their natural sizes into
// build/testdata/scratch/screenshots-recovery. docs/*.png are copies of some of them.
#include "recoverytestsupport.h"

#include "app/recovery/deepscansettingdlg.h"
#include "app/recovery/devicelistctrl.h"
#include "app/recovery/progressdlg.h"
#include "app/recovery/savescanresultdlg.h"
#include "app/recovery/scanningdevicedlg.h"
#include "kernel/volume/kvolumemanager.h"
#include "platform/devicetable.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace recoverytest;

namespace {

// The static keeps the folder from the first call, so ScratchFolder runs once and the pages and
// the dialogs save into the same place.
QString Folder()
{
    static const QString folder = QString::fromStdString(testsupport::ScratchFolder("screenshots-recovery"));
    return folder;
}

// Both checks are EXPECTs, so a picture that fails is reported by name and the remaining ones are
// still drawn.
void Shoot(QWidget& widget, const char* name)
{
    const QImage image = apptest::Grab(widget);
    EXPECT_FALSE(image.isNull()) << name;
    EXPECT_TRUE(image.save(Folder() + "/" + name)) << name;
}

struct tagShot {
    CDialogBase* dialog;
    const char* name;
};

// Runs as the job of CProgressDlg::Run, because the dialog is on show only while its job runs. The
// reports come before the grab: 40 of 100 puts the bar at 40%.
uint32_t ShootJob(IProgress_Client* client, void* parameter)
{
    auto* shot = static_cast<tagShot*>(parameter);
    client->SetMaxValue(100);
    client->SetValue(40);
    Shoot(*shot->dialog, shot->name);
    return 0;
}

void ShootPages()
{
    CDataFolder data;
    plat::InjectDeviceTable({{plat::kDeviceFloppy, 0, testsupport::TestData("fat12-floppy.img"), 0},
                             {plat::kDeviceHardDisk, 0, testsupport::TestData("mbr-mixed.img"), 0},
                             {plat::kDeviceHardDisk, 1, testsupport::TestData("lost-partitions.img"), 0}});
    {
        // The kinds are declared before the frame so that they outlive it, and this block ends
        // before the volumes are cleared below.
        CFakeReaderKinds kinds;
        CFrame frame;
        frame->show();
        frame->OnStartModule(CStartPageDlg::kFirstButtonId + kModuleAdvanced);
        CDeviceListCtrl* list = frame->GetDevicePage()->GetDeviceList();
        // Row 0 is the disk mbr-mixed.img and row 1 its first volume, so row 2 is PRIMNTFS, a
        // volume for which Open is enabled.
        list->setCurrentItem(list->topLevelItem(2));
        apptest::PumpEvents();
        Shoot(*frame, "device-page.png");

        // The candidates of a full scan, as its two readers found them.
        CGlobalParamTable& params = frame.Params();
        // Selected first, because GetSelectedVolumeIO below hands this volume to both readers.
        params.SetSelectedVolume(0);
        auto* fat = static_cast<CFakeReader*>(params.GetFileSystemMgr()->CreateFileSystem(kKindFat32));
        auto* ntfs = static_cast<CFakeReader*>(params.GetFileSystemMgr()->CreateFileSystem(kKindNtfs));
        for (CFakeReader* reader : {fat, ntfs})
            reader->SetVolume(params.GetSelectedVolumeIO());
        // No scan runs here: the lists are filled by hand, before view 2 is shown. The empty names
        // add candidates without a label to the picture.
        fat->candidates = {Candidate(kFsFat32, 65662, 81920, 2400, "LOSTFAT32"),
                           Candidate(kFsFat32, 1000, 4096, 300, "")};
        ntfs->candidates = {Candidate(kFsNtfs, 63, 65536, 3100, "LOSTNTFS"), Candidate(kFsNtfs, 800000, 2048, 90, "")};
        frame->GetRecoveryPage()->ShowViewAt(2);
        apptest::PumpEvents();
        Shoot(*frame, "candidate-page.png");

        frame->GetRecoveryPage()->ShowViewAt(4);
        apptest::PumpEvents();
        Shoot(*frame, "resume-page.png");
        frame->hide();
    }
    KVolumeManager().ClearVolumes();
    plat::ResetDeviceTable();
}

void ShootDialogs()
{
    // A new dialog for each mode, since Run takes the mode and hides the dialog when the job
    // returns.
    for (bool marquee : {false, true}) {
        CProgressDlg progress(nullptr);
        tagShot shot{&progress, marquee ? "progress-marquee.png" : "progress-bar.png"};
        progress.Run(&ShootJob, &shot, marquee ? "Calculating partition layout..." : "Reading files into memory...",
                     marquee);
    }

    CListedVolumes volumes;
    CFakeReaderKinds kinds;
    volumes.Add(Basic(0, 63, 4096), 4096);
    CFrame frame;
    frame.Params().SetSelectedVolume(0);
    auto* reader = static_cast<CFakeReader*>(frame.Params().GetFileSystemMgr()->CreateFileSystem(kKindFat32));
    CScanningDeviceDlg scan({reader}, nullptr);
    // Set before DoModal, inside which the scan runs. Sector 2048 is halfway through the 4096
    // sectors of the volume, and only a report of exactly that sector takes the picture, so the
    // two numbers belong together.
    reader->onScan = [&](uint64_t sector) {
        if (sector == 2048) {
            scan.UpdateData(false);
            Shoot(scan, "full-scan.png");
        }
    };
    scan.DoModal();

    CDeepScanSettingDlg choice(nullptr);
    // Create and show return at once, where DoModal would wait for an answer.
    choice.Create(nullptr);
    choice.show();
    apptest::PumpEvents();
    Shoot(choice, "deep-scan-choice.png");
    choice.hide();

    CSaveScanResultDlg save(nullptr);
    // Only text for the picture: the dialog is hidden again without being accepted.
    save.SetPath("/media/backup/disk1.rrs");
    save.Create(nullptr);
    save.show();
    apptest::PumpEvents();
    Shoot(save, "save-scan-result.png");
    save.hide();
}

// One test, so that its pictures share one folder.
TEST(RecoveryScreenshots, PagesAndDialogs)
{
    // Leaves the volume list and device table cleared, so ShootDialogs starts from its own volume.
    ShootPages();
    ShootDialogs();
}

}  // namespace
