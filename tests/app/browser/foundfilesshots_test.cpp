// Pictures of the found-files page and its dialogs at their natural sizes, drawn off screen into
// build/testdata/scratch/found-files-screenshots; docs/found-files*.png are copies of them.
#include "apptestsupport.h"
#include "foundfilestest.h"

#include "app/browser/advancedfilterdlg.h"
#include "app/preview/browserpreview.h"
#include "app/browser/filelistdlg.h"
#include "app/browser/findfiledlg.h"
#include "app/browser/savesettingdlg.h"
#include "app/browser/savingfiledlg.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

namespace {

using foundtest::Time;

// A small picture of our own, as PNG bytes.
std::string BeachPicture()
{
    // A new QImage starts with undefined pixels, so the three bands must cover it fully: rows 0 to
    // 69, 70 to 84 and 85 to 109 make up the height of 110.
    QImage image(360, 110, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 70);
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(1, QColor(200, 225, 250));
    painter.fillRect(0, 0, 360, 70, sky);
    painter.fillRect(0, 70, 360, 15, QColor(40, 110, 180));
    painter.fillRect(0, 85, 360, 25, QColor(235, 215, 160));
    painter.setBrush(QColor(255, 210, 60));
    // Without a pen the disc gets no outline. Centred at row 30 with a radius of 16, it stays
    // within the sky.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(290, 30), 16, 16);
    // Painting is ended before the image is encoded, while the painter object itself lives until
    // the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// One set of files serves all the pictures, so the steps build on each other: the checks set at
// the start appear in the page and decide what the saving dialog copies at the end. The sizes are
// checked along with the drawing, so a changed layout fails here.
TEST(Screenshots, FoundFilesPageAndDialogs)
{
    foundtest::CMemoryFiles files("DATA(FAT32)");
    tagTreeNode* root = files.Root();
    tagTreeNode* photos = files.Folder(root, "Photos");
    tagTreeNode* trip = files.Folder(photos, "Trip 2006", kStateDeleted);
    tagTreeNode* docs = files.Folder(root, "Documents");
    tagTreeNode* lost = files.Folder(root, "Lost Files", kStateVirtual);
    files.File(root, "notes.txt", std::string(2300, 'n'), Time(2006, 5, 1, 9, 30));
    files.File(root, "budget.xls", std::string(48000, 'b'), Time(2006, 4, 12, 17, 2), kStateDeleted);
    files.File(root, "setup.log", std::string(730, 'l'), Time(2006, 3, 2, 8, 0));
    files.File(root, "packed.dat", std::string(9000, 'p'), Time(2006, 1, 9, 12, 0), kStateLive, 0x820);
    files.File(root, "secret.doc", std::string(12000, 's'), Time(2005, 12, 24, 18, 45), kStateDeleted, 0x60);
    files.File(photos, "beach.png", BeachPicture(), Time(2006, 7, 14, 10, 11));
    files.File(photos, "harbour.jpg", std::string(310000, 'j'), Time(2006, 7, 14, 10, 12));
    files.File(trip, "dsc0001.jpg", std::string(420000, 'j'), Time(2006, 7, 15, 7, 40), kStateDeleted);
    files.File(docs, "report.doc", std::string(64000, 'r'), Time(2006, 2, 3, 14, 20));
    files.File(lost, "file0001.txt", std::string(100, 't'), 0, kStateDeleted);
    files.Finish();
    foundtest::CTestState state(&files);
    // These two files hold 2300 + 48000 = 50300 bytes, the totals given to the save settings
    // dialog below. Change them together.
    files.Tree().SetCheck(files.Find("notes.txt"), true);
    files.Tree().SetCheck(files.Find("budget.xls"), true);

    foundtest::CShownPage shown(QSize(800, 452));
    CFileListDlg& page = shown.page;
    CFileTreeCtrl* tree = page.GetBrowser()->GetFileTreeCtrl();
    tree->expandAll();
    const QString folder = QString::fromStdString(testsupport::ScratchFolder("found-files-screenshots"));
    page.GetBrowser()->GetFileListCtrl()->SelectOnlyRow(1);
    // Lets the pending layout and paint events run, so that the grab shows the selection just
    // made.
    apptest::PumpEvents();
    QImage shot = apptest::Grab(page);
    EXPECT_EQ(shot.size(), QSize(800, 452));
    EXPECT_TRUE(shot.save(folder + "/found-files.png"));

    // The picture in the quick previewer, opened under the list.
    tree->SelectNode(files.Find("Photos"));
    // Photos lists beach.png first, the only file here with real picture data; the others are
    // filled with one repeated letter.
    page.GetBrowser()->GetFileListCtrl()->SelectOnlyRow(0);
    page.GetBrowser()->GetPreviewerPanel()->Expand();
    apptest::PumpEvents();
    EXPECT_TRUE(apptest::Grab(page).save(folder + "/found-files-preview.png"));
    page.GetBrowser()->GetPreviewerPanel()->Collapse();
    apptest::PumpEvents();

    CSaveSettingDlg settings(&page);
    // The dialog is given its totals by hand and does not take them from the tree in this test, so
    // they have to agree with the checked files.
    settings.SetCheckedTotals(50300, 2);
    settings.SetFolder("/tmp");
    settings.Create(nullptr);
    // Called after the folder is set and the dialog created, so that the space shown belongs to
    // that folder.
    settings.UpdateSpace();
    EXPECT_EQ(settings.size(), QSize(434, 172));
    EXPECT_TRUE(apptest::Grab(settings).save(folder + "/save-setting.png"));

    CAdvancedFilterDlg filter(&page);
    filter.Create(nullptr);
    EXPECT_EQ(filter.size(), QSize(494, 249));
    EXPECT_TRUE(apptest::Grab(filter).save(folder + "/advanced-filter.png"));

    CFindFileDlg find(&page, page.GetBrowser());
    find.Create(nullptr);
    EXPECT_EQ(find.size(), QSize(375, 107));
    EXPECT_TRUE(apptest::Grab(find).save(folder + "/find-file.png"));

    // The saving dialog, drawn while it copies the second file.
    CSavingFileDlg saving(&page, &files.Tree(), &files);
    saving.SetTargetFolder(testsupport::ScratchFolder("found-files-target"));
    QImage savingShot;
    int reads = 0;
    // The grab has to happen inside DoModal, because the copying is over when it returns. Counting
    // to the second read catches the second file only as long as the first, small one takes a
    // single read. The lambda holds references to locals, so nothing may read through files once
    // they are gone.
    files.onRead = [&](uint64_t) {
        if (++reads == 2)
            savingShot = apptest::Grab(saving);
    };
    // Must be in place before DoModal, which ends with a message box that nobody is there to
    // answer.
    apptest::CScriptedBoxes boxes;
    saving.DoModal();
    // With fewer than two reads the picture stays null, and this size check fails.
    EXPECT_EQ(savingShot.size(), QSize(466, 218));
    EXPECT_TRUE(savingShot.save(folder + "/saving-files.png"));
    shown.host.hide();
}

}  // namespace
