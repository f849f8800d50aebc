// The three preview dialogs over found files streamed by the kernel (KOutStream over a volume in memory): the
// picture on white within limits, text and RTF with a read that fails midway, and the audio/video view playing a
// copy made in a new private folder of the system's temporary folder that is gone afterwards.
#include "apptestsupport.h"
#include "previewreader.h"

#include "app/preview/imageview.h"
#include "app/preview/outstreamdevice.h"
#include "app/preview/previewcopyfolder.h"
#include "app/preview/previewimagedlg.h"
#include "app/preview/previewtextdlg.h"
#include "app/preview/previewvideoaudiodlg.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

using apptest::WhenModalShows;

// Each case loads a picture without running the dialog. "not a picture" has a GIF signature with
// no image behind it, so a matching start is not enough to load.
TEST(PreviewImage, PicturesOnWhiteWithinLimits)
{
    apptest::CPreviewReader reader;
    struct {
        const char* name;
        QByteArray data;
        bool loads;
        QSize size;
    } cases[] = {
        {"one pixel", apptest::MakePicture("PNG", 1, 1), true, {1, 1}},
        {"transparent corner", apptest::MakePicture("PNG", 20, 10, true), true, {20, 10}},
        {"jpeg", apptest::MakePicture("JPEG", 30, 20), true, {30, 20}},
        {"not a picture", "GIF89a but nothing else", false, {}},
        {"empty", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IOutStream> stream(reader.OpenStream(reader.AddFile("picture", c.data)));
        ASSERT_NE(stream, nullptr);
        CPreviewImageDlg dialog(nullptr);
        ASSERT_EQ(dialog.LoadImage(stream.get()), c.loads);
        // A failed load leaves no picture whose size could be checked.
        if (!c.loads)
            continue;
        EXPECT_EQ(dialog.GetView()->GetCanvasSize(), c.size);
        EXPECT_EQ(dialog.GetCanvasBitmap().size(), c.size);
        // The see-through pixel must come out white, and its neighbour must keep its red, which
        // shows that only the transparent part takes the background.
        if (std::string(c.name) == "transparent corner") {
            EXPECT_EQ(apptest::Pixel(dialog.GetCanvasBitmap(), 0, 0), QColor(Qt::white));
            EXPECT_EQ(apptest::Pixel(dialog.GetCanvasBitmap(), 1, 0), QColor(255, 0, 0));
        }
    }
}

TEST(PreviewImage, RunsWithTheViewFillingTheDialogAndThePictureFittedToIt)
{
    apptest::CPreviewReader reader;
    std::unique_ptr<IOutStream> stream(reader.OpenStream(reader.AddFile("big.png", apptest::MakePicture("PNG", 900, 700))));
    CPreviewImageDlg dialog(nullptr);
    ASSERT_TRUE(dialog.LoadImage(stream.get()));
    QImage shown;
    QRect picture;
    // The checks are handed over before DoModal, because that call returns only after the dialog
    // is closed, here by the reject at the end.
    WhenModalShows<QWidget>([&](QWidget* modal) {
        EXPECT_EQ(modal, &dialog);
        EXPECT_EQ(dialog.GetView()->geometry(), dialog.rect());
        dialog.resize(500, 400);
        EXPECT_EQ(dialog.GetView()->geometry(), QRect(0, 0, 500, 400));
        // Taken after the resize and while the dialog is still on screen; the values are compared
        // once it has closed.
        shown = apptest::Grab(*dialog.GetView());
        picture = dialog.GetView()->GetPictureRect();
        dialog.reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Also proves that the checks above ran, since the image stays null otherwise.
    ASSERT_FALSE(shown.isNull());
    // 900 x 700 in 500 x 400: the whole width, the height in proportion, centred, with grey above and below.
    EXPECT_EQ(picture.width(), 500);
    // The width is the tighter limit: 500/900 is about 0.556 and 400/700 about 0.571. So the
    // height is 700 * 500/900, about 389, which leaves 11 rows, five or six on each side.
    EXPECT_NEAR(picture.height(), 389, 1);
    EXPECT_NEAR(picture.top(), 5, 1);
    EXPECT_EQ(apptest::Pixel(shown, 5, 200), QColor(255, 0, 0)) << "the left half";
    EXPECT_EQ(apptest::Pixel(shown, 495, 200), QColor(0, 0, 255)) << "the right half, up to the picture's edge";
    // Rows 1 and 398 lie in the strips outside the picture, which covers roughly rows 5 to 394.
    EXPECT_EQ(apptest::Pixel(shown, 250, 1), CImageView::BackgroundColor());
    EXPECT_EQ(apptest::Pixel(shown, 250, 398), CImageView::BackgroundColor());
}

// The data device over a found file's stream: size, seeks and reads, also past the end.
TEST(PreviewImage, StreamDeviceReadsAndSeeks)
{
    apptest::CPreviewReader reader;
    std::unique_ptr<IOutStream> stream(reader.OpenStream(reader.AddFile("ten", "0123456789")));
    COutStreamDevice device(stream.get());
    ASSERT_TRUE(device.isOpen());
    EXPECT_EQ(device.size(), 10);
    // One byte is left at offset 9, so a request for five gives just that one.
    EXPECT_TRUE(device.seek(9));
    EXPECT_EQ(device.read(5), "9");
    // Seeks back after the end was reached. Three bytes from offset 2 and then the five that
    // remain add up to the size of 10, so the large request stops at the end.
    EXPECT_TRUE(device.seek(2));
    EXPECT_EQ(device.read(3), "234");
    EXPECT_EQ(device.read(100), "56789");
    EXPECT_TRUE(device.atEnd());
    // Without a stream the device stays closed, and a closed QIODevice gives no data.
    COutStreamDevice none(nullptr);
    EXPECT_FALSE(none.isOpen());
}

// Plain text leaves out the RTF formatting, and toStdString gives UTF-8, so the result can be
// compared with the bytes of the file.
std::string TextShown(CPreviewTextDlg& dialog)
{
    return dialog.GetEditBox()->toPlainText().toStdString();
}

// The header counts in any case of letters, but a file that holds nothing after it is shown
// literally as plain text. The UTF-8 case splits its string literal because the hex escape would
// otherwise take in the letter e that follows.
TEST(PreviewText, RtfOrPlainByTheHeader)
{
    apptest::CPreviewReader reader;
    struct {
        const char* name;
        QByteArray data;
        bool rtf;
        std::string shown;
    } cases[] = {
        {"rtf", "{\\rtf1\\ansi Hello {\\b bold} world}", true, "Hello bold world"},
        {"header in any case", "{\\RtF1 Hi there}", true, "Hi there"},
        {"only the header", "{\\rtf", false, "{\\rtf"},
        {"plain", "first line\nsecond line\n", false, "first line\nsecond line\n"},
        {"empty", "", false, ""},
        {"utf-8", "gr\xc3\xbc\xc3\x9f" "e", false, "gr\xc3\xbc\xc3\x9f" "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IOutStream> stream(reader.OpenStream(reader.AddFile("file", c.data)));
        CPreviewTextDlg dialog(nullptr);
        dialog.SetStream(stream.get());
        // Closes the dialog as soon as it shows. The edit box belongs to the dialog object, so its
        // text can still be read after DoModal returns.
        WhenModalShows<QWidget>([&](QWidget*) { dialog.reject(); });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.IsRtf(), c.rtf);
        EXPECT_EQ(TextShown(dialog), c.shown);
        EXPECT_TRUE(dialog.GetEditBox()->isReadOnly());
    }
    // Bold from the RTF.
    std::unique_ptr<IOutStream> stream(reader.OpenStream(reader.AddFile("f", "{\\rtf1 a {\\b b}}")));
    CPreviewTextDlg dialog(nullptr);
    dialog.SetStream(stream.get());
    WhenModalShows<QWidget>([&](QWidget*) { dialog.reject(); });
    dialog.DoModal();
    QTextCursor cursor(dialog.GetEditBox()->document());
    // A cursor's format is that of the character before it. The text is "a b", so position 3 asks
    // about the b.
    cursor.setPosition(3);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST(PreviewText, FailedReadKeepsWhatCameBeforeAndNoStreamEndsAtOnce)
{
    apptest::CPreviewReader reader;
    QByteArray text;
    // Runs until the text has at least 10000 bytes, so the file reaches into a third chunk and the
    // failure falls in the middle.
    for (int i = 0; text.size() < 10000; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    const tagFileNode* record = reader.AddFile("long.txt", text);
    // Sector 12 lies in the second chunk of 4096 bytes.
    reader.Volume().FailSector(record->u64Created + 12);
    std::unique_ptr<IOutStream> stream(reader.OpenStream(record));
    CPreviewTextDlg dialog(nullptr);
    dialog.SetStream(stream.get());
    WhenModalShows<QWidget>([&](QWidget*) {
        dialog.resize(600, 450);
        EXPECT_EQ(dialog.GetEditBox()->geometry(), QRect(0, 0, 600, 450));
        dialog.reject();
    });
    dialog.DoModal();
    // Exactly the first chunk stays: the sectors of the second chunk that lie before the bad one
    // are not shown either. The text is ASCII, so bytes and characters count alike.
    EXPECT_EQ(TextShown(dialog), text.left(CPreviewTextDlg::kChunkSize).toStdString());

    // Nothing is set up to close this dialog, so the test would hang if it waited for the user.
    CPreviewTextDlg empty(nullptr);
    EXPECT_EQ(empty.DoModal(), IDCANCEL) << "without a stream the dialog ends at once";
}

TEST(PreviewVideoAudio, PlaysACopyInAPrivateTemporaryFolderThatIsGoneAfterwards)
{
    apptest::CPreviewReader reader;
    QFile wave(":/wave/144.wav");
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    // The name tries to climb two folders up, as a name read from a damaged or odd disk might.
    const tagFileNode* record = reader.AddFile("../../clip.wav", wave.readAll());
    std::string copy;
    std::string folderPath;
    {
        CPreviewCopyFolder folder(CPreviewCopyFolder::SystemTempFolder());
        ASSERT_TRUE(folder.IsValid());
        folderPath = folder.Path();
        struct stat info;
        ASSERT_EQ(::stat(folderPath.c_str(), &info), 0);
        // Only the owner may enter, read or write; the mask drops the file type bits.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        copy = folder.PathFor(record->pName);
        // The name from the disk cannot leave the folder.
        EXPECT_EQ(copy.rfind(folderPath + "/", 0), 0u);
        // The search starts behind the separator that follows the folder, so any further slash
        // would mean a subfolder.
        EXPECT_EQ(copy.find('/', folderPath.size() + 1), std::string::npos) << copy;
        ASSERT_EQ(reader.SaveFile(record, copy), 0u);
        // A second copy under the same name never overwrites the first.
        EXPECT_NE(reader.SaveFile(record, copy), 0u);

        CPreviewVideoAudioDlg dialog(nullptr);
        dialog.SetFilePath(copy);
        QRect videoBefore;
        WhenModalShows<QWidget>([&](QWidget*) {
            // The player may be null, so its checks are skipped then; the dialog is rejected in
            // both cases.
            if (dialog.GetPlayer() != nullptr) {
                EXPECT_EQ(dialog.GetPlayer()->source(), QUrl::fromLocalFile(QString::fromStdString(copy)));
                videoBefore = dialog.GetVideoWidget()->geometry();
                dialog.resize(dialog.width() + 50, dialog.height() + 40);
                EXPECT_EQ(dialog.GetVideoWidget()->geometry(), videoBefore) << "the player keeps its size";
            }
            dialog.reject();
        });
        apptest::CScriptedBoxes boxes;  // a machine without a media back end gets the message instead
        dialog.DoModal();
        // The dialog object is still alive here, so this shows that closing it stops playback,
        // without waiting for the destructor.
        if (dialog.GetPlayer() != nullptr && dialog.GetPlayer()->isAvailable()) {
            EXPECT_EQ(dialog.GetPlayer()->playbackState(), QMediaPlayer::StoppedState);
        }
    }
    // Both paths were copied into strings outside the block, because the folder object no longer
    // exists.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(copy)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folderPath)));
}

// Without a sound device the file still plays: its picture above, the player's controls below, and a line that
// says why there is no sound.
TEST(PreviewVideoAudio, WithoutASoundDeviceThePictureAndTheControlsShowAndSaySo)
{
    // The probe is shared by all dialogs of the class, so a guard object puts it back even when an
    // ASSERT leaves the test early. It stands before the dialog, so the answer is in place when
    // that is built.
    struct CNoSound {
        CNoSound() { CPreviewVideoAudioDlg::SetSoundDeviceProbe([] { return false; }); }
        ~CNoSound() { CPreviewVideoAudioDlg::SetSoundDeviceProbe(nullptr); }
    } noSound;
    const std::string folder = testsupport::ScratchFolder("video-no-sound");
    QFile wave(":/wave/144.wav");
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    QFile copy(QString::fromStdString(folder + "/clip.wav"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(wave.readAll());
    // Closing writes out what is still buffered, so the player finds the whole file.
    copy.close();

    CPreviewVideoAudioDlg dialog(nullptr);
    dialog.SetFilePath(folder + "/clip.wav");
    bool checked = false;
    WhenModalShows<QWidget>([&](QWidget*) {
        checked = true;
        ASSERT_NE(dialog.GetPlayer(), nullptr);
        // The player exists but has no audio output, so the picture and position do not depend on
        // a sound device.
        EXPECT_EQ(dialog.GetPlayer()->audioOutput(), nullptr);
        EXPECT_EQ(dialog.GetNotice()->text().toStdString(),
                  "No sound device was found: the file plays without its sound.");
        // The list names its element type because the four controls have different classes and the
        // type could not be deduced.
        for (QWidget* control : std::initializer_list<QWidget*>{dialog.GetVideoWidget(), dialog.GetPlayButton(),
                                                                 dialog.GetPositionSlider(), dialog.GetNotice()}) {
            EXPECT_TRUE(control->isVisible());
            EXPECT_TRUE(dialog.rect().contains(control->geometry()));
        }
        // The picture must end no lower than where the play button starts, so the two do not
        // overlap.
        EXPECT_LE(dialog.GetVideoWidget()->geometry().bottom(), dialog.GetPlayButton()->geometry().top());
        dialog.reject();
    });
    apptest::CScriptedBoxes boxes;  // a machine without a media back end gets the message instead
    dialog.DoModal();
    // Either the checks ran or a message box was shown; a dialog that ended silently fails here.
    EXPECT_TRUE(checked || !boxes.shown.empty());
}

}  // namespace
