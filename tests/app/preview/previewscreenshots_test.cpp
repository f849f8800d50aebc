// Pictures for the documentation of the update check, the recovery wizard's pages, the quick previewer and the
// preview dialogs, drawn off screen into build/testdata/scratch/screenshots-preview-wizard; docs/*.png are copies.
#include "apptestsupport.h"
#include "previewreader.h"

#include "app/shell/checkupdatedlg.h"
#include "app/controls/darkbutton.h"
#include "app/shell/mainframe.h"
#include "app/preview/previewerpanel.h"
#include "app/preview/previewimagedlg.h"
#include "app/preview/previewtextdlg.h"
#include "app/wizard/recoverywizarddlg.h"
#include "platform/devicetable.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QHostAddress>

#include <QPushButton>

#include <QTimer>

#include <QTcpServer>

#include <QBuffer>
#include <QPainter>
#include <QTreeWidget>

namespace {

// Each test brings a window into a fixed state, grabs it as an image and passes it to Save, which
// checks the size and writes a PNG into this folder. Modal dialogs are grabbed from callbacks that
// run inside their own event loop, because DoModal returns only after they close. The path is
// worked out once, on first use, and shared by the tests of a run.
QString Folder()
{
    static const QString folder = QString::fromStdString(testsupport::ScratchFolder("screenshots-preview-wizard"));
    return folder;
}

// Both checks are EXPECTs, so a picture of the wrong size is still written and can be looked at.
void Save(const QImage& image, const char* name, QSize size)
{
    EXPECT_EQ(image.size(), size) << name;
    EXPECT_TRUE(image.save(Folder() + "/" + name)) << name;
}

// The dialog as it shows in its modal run, which then ends.
QImage GrabModal(CDialogBase& dialog)
{
    QImage shot;
    // Set up before DoModal, which blocks. The reject ends that run, so shot is filled by the time
    // it returns.
    apptest::WhenModalShows<CDialogBase>([&](CDialogBase* shown) {
        shot = apptest::Grab(*shown);
        shown->reject();
    });
    dialog.DoModal();
    return shot;
}

TEST(Screenshots, UpdateCheck)
{
    // A server that takes the connection and never answers: the dialog is drawn while it waits, then cancelled.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, so the real number can be read only after listen.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const std::string address = "http://127.0.0.1:" + std::to_string(silent.serverPort());
    // Copied into a string because a later setenv may invalidate the pointer getenv returned.
    const std::string before = std::getenv("VARDAMO_UPDATE_SERVER") ? std::getenv("VARDAMO_UPDATE_SERVER") : "";
    ::setenv("VARDAMO_UPDATE_SERVER", address.c_str(), 1);
    CCheckUpdateDlg check(nullptr);
    QImage shot;
    // Fires within DoModal's event loop; the click on Cancel is what lets DoModal return.
    QTimer::singleShot(200, [&] {
        shot = apptest::Grab(check);
        check.GetCancelButton()->click();
    });
    check.DoModal();
    ::setenv("VARDAMO_UPDATE_SERVER", before.c_str(), 1);
    Save(shot, "update-check.png", {350, 151});
}

TEST(Screenshots, WizardPages)
{
    // The wizard sees this one image-backed disk instead of the machine's own, so the table must
    // be in place before RefreshVolumes.
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, testsupport::TestData("mbr-mixed.img"), 0}});
    CMainFrame frame;
    SetMainFrame(&frame);
    frame.Create("Vardamo", QRect(0, 0, 800, 600));
    frame.GetGlobalParams()->RefreshVolumes();
    CRecoveryWizardDlg wizard(&frame);
    std::vector<QImage> shots;
    QTimer timer;
    int step = 0;
    // One tick handles one page: grab it, then click on. Steps 0, 1 and 2 click the button; at
    // step 3 the counter reaches 4 and the wizard is rejected, giving four shots from three
    // clicks.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks that come while the wizard is hidden must not count as a step.
        if (!wizard.isVisible())
            return;
        shots.push_back(apptest::Grab(wizard));
        if (step == 1) {
            QTreeWidget* list = wizard.GetDevicePage()->GetDeviceList();
            list->setCurrentItem(list->topLevelItem(1));
            // Replaces the shot taken before the row was selected, keeping one shot per step.
            shots.back() = apptest::Grab(wizard);
        }
        if (++step == 4)
            wizard.reject();
        else
            wizard.GetButton(1035)->click();
    });
    timer.start(30);
    wizard.DoModal();
    // The loop below indexes four names by shot number.
    ASSERT_EQ(shots.size(), 4u);
    const char* names[] = {"wizard-welcome.png", "wizard-device.png", "wizard-deep-scan.png", "wizard-summary.png"};
    for (size_t i = 0; i < shots.size(); ++i)
        Save(shots[i], names[i], wizard.size());
    // The frame is a local, so the global pointer is cleared before it is destroyed.
    SetMainFrame(nullptr);
    plat::ResetDeviceTable();
}

// A picture made by Qt: a few shapes, drawn at `scale` times 420 x 200, as a PNG file.
QByteArray ShapesPicture(int scale)
{
    QImage picture(420 * scale, 200 * scale, QImage::Format_RGB32);
    picture.fill(QColor(240, 244, 250));
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Shapes keep their 420 x 200 coordinates; scale 3 draws them on 1260 x 600 pixels.
        painter.scale(scale, scale);
        painter.setBrush(QColor(46, 100, 166));
        painter.drawEllipse(QRect(20, 20, 160, 160));
        painter.setBrush(QColor(46, 158, 107));
        painter.drawRect(QRect(200, 40, 180, 120));
        painter.setPen(Qt::black);
        painter.drawText(QRect(200, 165, 200, 30), Qt::AlignCenter, "holiday.png");
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to tell the format from, so it is named here.
    picture.save(&buffer, "PNG");
    return png;
}

TEST(Screenshots, QuickPreviewerAndPreviewDialogs)
{
    apptest::CPreviewReader reader;
    const QByteArray png = ShapesPicture(1);
    QWidget host;
    host.resize(480, 250);
    // Declared after host, so it is destroyed first and host never deletes a stack object as its
    // child.
    CPreviewerPanel panel(&host);
    panel.setGeometry(host.rect());
    host.show();
    panel.GetQuickPreviewer()->Preview(&reader, reader.AddFile("holiday.png", png));
    apptest::PumpEvents();
    Save(apptest::Grab(panel), "quick-previewer.png", {480, 250});
    // A photo three times the panel's width is seen whole.
    panel.GetQuickPreviewer()->Preview(&reader, reader.AddFile("holiday-large.png", ShapesPicture(3)));
    apptest::PumpEvents();
    // The width decides the fit: 1260 x 600 shrunk to 480 wide is about 229 high.
    Save(apptest::Grab(panel), "quick-previewer-scaled.png", {480, 250});

    std::unique_ptr<IOutStream> stream(reader.OpenStream(reader.AddFile("holiday.png", png)));
    CPreviewImageDlg image(nullptr);
    ASSERT_TRUE(image.LoadImage(stream.get()));
    Save(GrabModal(image), "view-as-image.png", {378, 283});

    std::unique_ptr<IOutStream> text(reader.OpenStream(reader.AddFile(
        "letter.rtf", "{\\rtf1\\ansi{\\colortbl;\\red46\\green100\\blue166;}{\\b\\fs28 Dear reader,}\\par\\par "
                      "This letter was found on a {\\i damaged} disk and is shown as {\\cf1 formatted} text.\\par}")));
    CPreviewTextDlg textDialog(nullptr);
    // The dialog is handed a raw pointer; text is declared before it and so outlives it.
    textDialog.SetStream(text.get());
    Save(GrabModal(textDialog), "view-as-text.png", {378, 283});
}

}  // namespace
