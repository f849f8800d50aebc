// The quick previewer over found files of a volume in memory (saved by the kernel's copy-out): its choice by file
// type with small real files (a picture made by Qt, a text file, an RTF, office files), the limits, the office
// converter as a script of this test (its arguments, a time-out, a stop by double click, the kill of everything it
// started), the real LibreOffice when it is installed, and the copy gone after every preview.
#include "apptestsupport.h"
#include "compoundfilemaker.h"
#include "previewreader.h"

#include "app/preview/boundedimage.h"
#include "app/preview/imageview.h"
#include "app/preview/officeconverter.h"
#include "app/preview/previewcopyfolder.h"
#include "app/preview/previewerpanel.h"
#include "app/preview/quickpreviewer.h"
#include "app/controls/apppaths.h"
#include "app/controls/wndmessage.h"
#include "kernel/fs/fat/kfatfilesystem.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadWholeFile;

QByteArray Bytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A PNG whose header claims a picture of width x height (the rest of the file is a tiny real picture's).
QByteArray PngClaiming(uint32_t width, uint32_t height)
{
    QByteArray png = apptest::MakePicture("PNG", 2, 2);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // The header chunk's CRC over its type and data, so the header itself is valid.
    uint32_t crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<uint8_t>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
}

// The preview folders left in the per-user data folder.
QStringList CopiesLeft()
{
    return QDir(QString::fromStdString(UserDataFolder())).entryList({"vardamo-preview-*"}, QDir::AllEntries | QDir::System);
}

// The office converter as a script: it notes its arguments and a copy of its input, then draws (copies a picture
// made by Qt into its output folder), fails, or hangs with a process of its own.
class CFakeConverter {
public:
    explicit CFakeConverter(const std::string& name)
    {
        m_folder = testsupport::ScratchFolder("converter-" + name);
        const std::string script = m_folder + "/convert";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do before=$last; last=$a; done\n"
                                 "id -u > \"$FAKE_LOG/uid\"\n"
                                 "printf '%s\\n' \"$@\" > \"$FAKE_LOG/args\"\n"
                                 "cp \"$last\" \"$FAKE_LOG/input\"\n"
                                 "case \"$FAKE_MODE\" in\n"
                                 "  picture) cp \"$FAKE_LOG/picture.png\" \"$before/converted.png\" ;;\n"
                                 "  fail) exit 3 ;;\n"
                                 "  hang) sh -c 'echo $$ > \"$FAKE_LOG/grandchild\"; exec sleep 60' & sleep 60 ;;\n"
                                 "esac\n";
        ::chmod(script.c_str(), 0755);
        // Run as root, the program runs the converter as an account without rights: its log must take its notes.
        ::chmod(m_folder.c_str(), 0777);
        const QByteArray picture = apptest::MakePicture("PNG", 64, 48);
        std::ofstream(m_folder + "/picture.png", std::ios::binary).write(picture.constData(), picture.size());
        ::setenv("FAKE_LOG", m_folder.c_str(), 1);
        Install();
        Mode("picture");
    }
    void Install() const { ::setenv("VARDAMO_OFFICE_CONVERTER", (m_folder + "/convert").c_str(), 1); }
    ~CFakeConverter() { ::unsetenv("VARDAMO_OFFICE_CONVERTER"); }
    void Mode(const char* mode) { ::setenv("FAKE_MODE", mode, 1); }
    // Makes it look absent.
    static void Absent() { ::setenv("VARDAMO_OFFICE_CONVERTER", "/nonexistent/soffice", 1); }
    bool Ran() const { return ::access((m_folder + "/args").c_str(), F_OK) == 0; }
    void Forget() const
    {
        ::unlink((m_folder + "/args").c_str());
        ::unlink((m_folder + "/input").c_str());
        ::unlink((m_folder + "/grandchild").c_str());
        ::unlink((m_folder + "/uid").c_str());
    }
    // The user id the converter ran as.
    std::string Uid() const { return ReadWholeFile(m_folder + "/uid"); }
    std::string Args() const { return ReadWholeFile(m_folder + "/args"); }
    std::string Input() const { return ReadWholeFile(m_folder + "/input"); }
    pid_t Grandchild() const { return static_cast<pid_t>(std::atoi(ReadWholeFile(m_folder + "/grandchild").c_str())); }

private:
    std::string m_folder;
};

class QuickPreviewer : public ::testing::Test {
protected:
    QuickPreviewer()
    {
        previewer.resize(320, 200);
        previewer.show();
    }
    apptest::CPreviewReader reader;
    CQuickPreviewer previewer;
};

TEST_F(QuickPreviewer, ChoosesByFileType)
{
    CFakeConverter converter("choice");
    const std::string kUnsupported = "Quick Previewer does not support this file type.";
    struct {
        const char* name;
        QByteArray data;
        const char* mode;       // the converter: "picture", "fail", or "absent"
        bool shown;
        QSize canvas;
        std::string text;
        bool converted;         // the converter was asked
    } cases[] = {
        {"photo.png", apptest::MakePicture("PNG", 40, 30), "picture", true, {40, 30}, "", false},
        {"old.bmp", apptest::MakePicture("BMP", 7, 5), "picture", true, {7, 5}, "", false},
        {"notes.txt", "Hello, previewer\n", "picture", false, {}, kUnsupported, false},
        {"letter.rtf", "{\\rtf1\\ansi Hello {\\b world}}", "picture", false, {}, kUnsupported, false},
        // "doc" needs no dot before it, but a compound file.
        {"mydoc", "just words", "picture", false, {}, kUnsupported, false},
        {"report.doc", Bytes(apptest::MakeCompoundFile({"1Table", "Other"})), "picture", false, {}, kUnsupported,
         false},
        {"report.doc", Bytes(apptest::MakeCompoundFile({"1Table", "WordDocument"})), "picture", true, {64, 48}, "",
         true},
        {"Budget.XLS", Bytes(apptest::MakeCompoundFile({"workbook"})), "picture", true, {64, 48}, "", true},
        {"sheet.xlsx", "PK\x03\x04 not really a zip", "picture", true, {64, 48}, "", true},
        {"layers.psd", "8BPS", "picture", true, {64, 48}, "", true},
        // No converter, or one that draws nothing: a blank previewer.
        {"sheet.xlsx", "PK\x03\x04", "absent", false, {}, "", false},
        {"slides.pptx", "PK\x03\x04", "fail", false, {}, "", true},
        // A header that claims a picture of 10^10 pixels is not decoded.
        {"huge.png", PngClaiming(100000, 100000), "picture", false, {}, kUnsupported, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" / ") + c.mode);
        if (std::string(c.mode) == "absent")
            CFakeConverter::Absent();
        else
            converter.Install(), converter.Mode(c.mode);
        converter.Forget();
        const tagFileNode* record = reader.AddFile(c.name, c.data);

        previewer.Preview(&reader, record);

        EXPECT_EQ(!previewer.GetView()->isHidden(), c.shown);
        EXPECT_EQ(previewer.GetStateText().toStdString(), c.text);
        EXPECT_FALSE(previewer.IsLoading());
        EXPECT_EQ(converter.Ran(), c.converted);
        if (c.converted) {
            EXPECT_EQ(converter.Input(), c.data.toStdString()) << "the converter read the copy of the file";
        }
        if (c.shown) {
            EXPECT_EQ(previewer.GetView()->GetCanvasSize(), c.canvas);
            const QImage& canvas = previewer.GetCanvasBitmap();
            EXPECT_EQ(apptest::Pixel(canvas, 1, 1), QColor(255, 0, 0));
            EXPECT_EQ(apptest::Pixel(canvas, canvas.width() - 2, 1), QColor(0, 0, 255));
            EXPECT_EQ(apptest::Pixel(canvas, 1, canvas.height() - 1), QColor(0, 255, 0));
        }
        EXPECT_TRUE(CopiesLeft().isEmpty()) << CopiesLeft().join(",").toStdString();
    }
}

// A picture larger than the panel is seen whole, in its proportions; a smaller one keeps its size. Both stand in
// the middle of the panel.
TEST_F(QuickPreviewer, PicturesAreFittedToThePanel)
{
    struct {
        int width;
        int height;
        QRect shown;  // in the 320 x 200 panel
    } cases[] = {
        {1600, 500, QRect(0, 50, 320, 100)},
        {300, 1000, QRect(130, 0, 60, 200)},
        {40, 30, QRect(140, 85, 40, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        previewer.Preview(&reader, reader.AddFile("p.png", apptest::MakePicture("PNG", c.width, c.height)));
        ASSERT_FALSE(previewer.GetView()->isHidden());
        EXPECT_EQ(previewer.GetView()->GetPictureRect(), c.shown);
        const QImage shown = apptest::Grab(*previewer.GetView());
        const QRect r = c.shown;
        EXPECT_EQ(apptest::Pixel(shown, r.left() + 2, r.center().y()), QColor(255, 0, 0));
        EXPECT_EQ(apptest::Pixel(shown, r.right() - 2, r.center().y()), QColor(0, 0, 255));
        if (r.left() > 0) {
            EXPECT_EQ(apptest::Pixel(shown, r.left() - 1, r.center().y()), CImageView::BackgroundColor());
        }
        if (r.top() > 0) {
            EXPECT_EQ(apptest::Pixel(shown, r.center().x(), r.top() - 1), CImageView::BackgroundColor());
        }
    }
    // The panel grows: the picture with it, up to its own size.
    previewer.Preview(&reader, reader.AddFile("p.png", apptest::MakePicture("PNG", 1600, 500)));
    previewer.resize(800, 600);
    EXPECT_EQ(previewer.GetView()->GetPictureRect(), QRect(0, 175, 800, 250));
}

TEST_F(QuickPreviewer, ConverterGetsAnArgumentVectorWithAbsolutePaths)
{
    CFakeConverter converter("arguments");
    // A name that a shell or an option parser would take for something else.
    previewer.Preview(&reader, reader.AddFile("-rf $(touch pwned);x.docx", "PK\x03\x04"));
    ASSERT_TRUE(converter.Ran());
    const QStringList args = QString::fromStdString(converter.Args()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(args.size(), 5);
    EXPECT_TRUE(args[0].startsWith("-env:UserInstallation=file:///")) << args[0].toStdString();
    EXPECT_TRUE(args.contains("--headless"));
    const int to = static_cast<int>(args.indexOf("--convert-to"));
    ASSERT_GE(to, 0);
    EXPECT_EQ(args[to + 1], "png");
    EXPECT_EQ(args[to + 2], "--outdir");
    // As root, the conversion has a private folder of its own in the temporary folder (its account cannot reach
    // the user's data folder).
    const std::string parent = ::geteuid() == 0 ? CPreviewCopyFolder::SystemTempFolder() : UserDataFolder();
    EXPECT_TRUE(args[to + 3].startsWith(QString::fromStdString(parent) + "/vardamo-preview-")) << args[to + 3].toStdString();
    EXPECT_EQ(args.last(), args[to + 3].chopped(4) + "/-rf $(touch pwned);x.docx");
    EXPECT_FALSE(QFile::exists("pwned"));
    EXPECT_TRUE(CopiesLeft().isEmpty());
}

// The converter parses documents from hostile disks: as root it runs as an account without rights, on a private
// copy, and without such an account it is not run at all and the previewer says why.
TEST_F(QuickPreviewer, TheConverterNeverRunsAsRoot)
{
    CFakeConverter converter("account");
    previewer.Preview(&reader, reader.AddFile("letter.docx", "PK\x03\x04 words"));
    ASSERT_TRUE(converter.Ran());
    EXPECT_FALSE(previewer.GetView()->isHidden()) << "the picture it drew is shown";
    EXPECT_EQ(converter.Input(), "PK\x03\x04 words");
    tagConverterAccount nobody;
    if (::geteuid() == 0) {
        ASSERT_TRUE(COfficeConverter::FindUnprivilegedAccount(nobody)) << "the account \"nobody\"";
        EXPECT_EQ(converter.Uid(), std::to_string(nobody.uid) + "\n");
    } else {
        EXPECT_EQ(converter.Uid(), std::to_string(::geteuid()) + "\n");
    }
    // Its private folder (the one that holds the output folder) is gone. Other tests running at the same time make
    // folders of the same pattern, so only this conversion's own one is looked at.
    const QStringList args = QString::fromStdString(converter.Args()).split('\n', Qt::SkipEmptyParts);
    const qsizetype out = args.indexOf("--outdir");
    ASSERT_TRUE(out >= 0 && out + 1 < args.size());
    const QString sandbox = QFileInfo(args[out + 1]).path();
    EXPECT_TRUE(QFileInfo(sandbox).fileName().startsWith("vardamo-preview-")) << sandbox.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sandbox)) << "left behind: " << sandbox.toStdString();
    EXPECT_TRUE(CopiesLeft().isEmpty());
    if (::geteuid() != 0)
        return;

    // No account to run it as (a name that does not exist, or root itself): not run, and the previewer says why.
    for (const char* account : {"no-such-account-here", "root"}) {
        SCOPED_TRACE(account);
        converter.Forget();
        ::setenv("VARDAMO_CONVERTER_USER", account, 1);
        previewer.Preview(&reader, reader.AddFile("sheet.xlsx", "PK\x03\x04"));
        ::unsetenv("VARDAMO_CONVERTER_USER");
        EXPECT_FALSE(converter.Ran());
        EXPECT_TRUE(previewer.IsConverterRefused());
        EXPECT_NE(previewer.GetStateText().toStdString().find("Vardamo runs as root"), std::string::npos)
            << previewer.GetStateText().toStdString();
        EXPECT_TRUE(previewer.GetView()->isHidden());
    }
}

TEST_F(QuickPreviewer, SizeAndEncryptionLimits)
{
    QByteArray exact = apptest::MakePicture("PNG", 8, 8);
    exact.append(QByteArray(CQuickPreviewer::kMaxPreviewSize - exact.size(), '\0'));
    struct {
        const char* name;
        int64_t size;
        uint16_t attributes;
        uint16_t mask;
        bool shown;
        std::string text;
        int saves;
    } cases[] = {
        {"exactly 3 MiB", CQuickPreviewer::kMaxPreviewSize, 0, 0x07, true, "", 1},
        {"one byte more", CQuickPreviewer::kMaxPreviewSize + 1, 0, 0x07, false, "File size is too large to preview.",
         0},
        {"encrypted", 100, 0x40, 0x07, false, "Quick Previewer does not support NTFS encrypted file.", 0},
        // Without attributes the encryption bit means nothing.
        {"attributes not known", CQuickPreviewer::kMaxPreviewSize, 0x40, 0x03, true, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagFileNode* record = reader.AddFile("picture.png", exact, c.size);
        record->u16Attributes = c.attributes;
        record->u16FieldMask = c.mask;
        reader.saves = 0;
        previewer.Preview(&reader, record);
        EXPECT_EQ(!previewer.GetView()->isHidden(), c.shown);
        EXPECT_EQ(previewer.GetStateText().toStdString(), c.text);
        EXPECT_EQ(reader.saves, c.saves);
        EXPECT_TRUE(CopiesLeft().isEmpty());
    }
    // Reset clears the outcome; a null reader or record previews nothing.
    previewer.Reset();
    EXPECT_TRUE(previewer.GetStateText().isEmpty());
    EXPECT_TRUE(previewer.GetView()->isHidden());
    previewer.Preview(nullptr, reader.AddFile("a.png", exact));
    EXPECT_TRUE(previewer.GetStateText().isEmpty());
}

TEST_F(QuickPreviewer, OverrunOrDoubleClickKillsTheConverterAndAllItStarted)
{
    CFakeConverter converter("hang");
    converter.Mode("hang");
    struct {
        const char* name;
        int limitMs;
        bool doubleClick;
    } cases[] = {{"time limit", 600, false}, {"double click", 20000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        previewer.SetDrawLimitMs(c.limitMs);
        if (c.doubleClick) {
            QTimer::singleShot(300, &previewer, [this] {
                const QPointF at(10, 10);
                QCoreApplication::postEvent(&previewer, new QMouseEvent(QEvent::MouseButtonDblClick, at, at, at,
                                                                        Qt::LeftButton, Qt::LeftButton,
                                                                        Qt::NoModifier));
            });
        }
        QElapsedTimer elapsed;
        elapsed.start();
        previewer.Preview(&reader, reader.AddFile("slow.pptx", "PK\x03\x04"));
        EXPECT_LT(elapsed.elapsed(), 5000);
        EXPECT_TRUE(previewer.IsTimeout());
        EXPECT_EQ(previewer.GetStateText().toStdString(), "Quick Previewer does not support this file type.");
        EXPECT_TRUE(previewer.GetView()->isHidden());
        const pid_t grandchild = converter.Grandchild();
        ASSERT_GT(grandchild, 0);
        // The process the converter started is gone too (killed with its group; reaped by init).
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = ::kill(grandchild, 0) != 0;
            if (!gone)
                ::usleep(20000);
        }
        EXPECT_TRUE(gone);
        EXPECT_TRUE(CopiesLeft().isEmpty());
        converter.Forget();
    }
}

// A FAT file system made by mkfs.fat and mtools, read by the program's own FAT reader: a picture previewed from it
// is the picture that was copied in, pixel for pixel; a text file from it is not previewed.
TEST_F(QuickPreviewer, FilesOfARealFatVolume)
{
    const std::string folder = testsupport::ScratchFolder("previewer-fat");
    const QImage photo = QImage::fromData(apptest::MakePicture("PNG", 96, 64));
    ASSERT_TRUE(photo.save(QString::fromStdString(folder + "/photo.png")));
    std::ofstream(folder + "/readme.txt") << "Plain words.\n";
    const std::string image = folder + "/fat16.img";
    int code = -1;
    testsupport::RunCommand("mkfs.fat -C -F 16 -s 1 -i 12345678 -n PREVIEW '" + image + "' 8192 >/dev/null 2>&1 && "
                            "mcopy -i '" + image + "' '" + folder + "/photo.png' '" + folder + "/readme.txt' ::/",
                            &code);
    ASSERT_EQ(code, 0) << "mkfs.fat and mcopy (scripts/setup installs them)";
    std::unique_ptr<testsupport::FakeVolumeIO> volume = testsupport::FakeVolumeIO::FromFile(image);
    ASSERT_NE(volume, nullptr);
    KFatFileSystem fat;
    fat.SetVolume(volume.get());
    ASSERT_EQ(fat.LoadFileSystem(-1), 0u);
    auto find = [&](const char* name) -> const tagFileNode* {
        for (int32_t i = 0; i < fat.GetNodeTable().GetCount(); ++i) {
            const tagFileNode* record = fat.GetNodeTable().GetNode(static_cast<uint32_t>(i));
            if (record->pName != nullptr && QString(record->pName).compare(name, Qt::CaseInsensitive) == 0)
                return record;
        }
        return nullptr;
    };
    const tagFileNode* picture = find("photo.png");
    const tagFileNode* text = find("readme.txt");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(text, nullptr);

    previewer.Preview(&fat, picture);
    ASSERT_FALSE(previewer.GetView()->isHidden());
    EXPECT_EQ(previewer.GetCanvasBitmap(), photo.convertToFormat(QImage::Format_RGB32));
    previewer.Preview(&fat, text);
    EXPECT_EQ(previewer.GetStateText().toStdString(), "Quick Previewer does not support this file type.");
    EXPECT_TRUE(CopiesLeft().isEmpty());
}

// The real office suite, when it is installed: a Word document it made itself is drawn.
TEST_F(QuickPreviewer, RealLibreOfficeDrawsAWordDocument)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string folder = testsupport::ScratchFolder("previewer-real");
    testsupport::RunCommand("cd '" + folder + "' && printf 'Hello from the previewer\\n' > letter.txt && soffice "
                            "-env:UserInstallation=file://" + folder +
                            "/profile --headless --norestore --convert-to doc letter.txt >/dev/null 2>&1");
    const std::string document = ReadWholeFile(folder + "/letter.doc");
    ASSERT_FALSE(document.empty());
    previewer.Preview(&reader, reader.AddFile("letter.doc", QByteArray::fromStdString(document)));
    ASSERT_FALSE(previewer.GetView()->isHidden()) << previewer.GetStateText().toStdString();
    const QImage& canvas = previewer.GetCanvasBitmap();
    EXPECT_GT(canvas.width(), 100);
    // A page: mostly white, with dark text.
    int dark = 0;
    for (int y = 0; y < canvas.height(); y += 2) {
        for (int x = 0; x < canvas.width(); x += 2)
            dark += apptest::Pixel(canvas, x, y).lightness() < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 10);
    EXPECT_TRUE(CopiesLeft().isEmpty());
}

TEST(BoundedImage, HeadersThatClaimHugePicturesAreRefused)
{
    QByteArray bmp = apptest::MakePicture("BMP", 4, 4);
    // BITMAPINFOHEADER width and height.
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<char>(60000 >> (8 * i));
        bmp[22 + i] = static_cast<char>(60000 >> (8 * i));
    }
    struct {
        const char* name;
        QByteArray data;
        bool read;
    } cases[] = {
        {"png 2x2", apptest::MakePicture("PNG", 2, 2), true},
        {"png claiming 100000 x 100000", PngClaiming(100000, 100000), false},
        {"png claiming 9000 x 9000", PngClaiming(9000, 9000), false},
        {"bmp claiming 60000 x 60000", bmp, false},
        {"text", "hello", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        QBuffer buffer;
        buffer.setData(c.data);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(!CBoundedImage::Read(&buffer).isNull(), c.read) << c.name;
    }
    EXPECT_TRUE(CBoundedImage::Fits({8192, 8192}));
    EXPECT_FALSE(CBoundedImage::Fits({8192, 8193}));
    EXPECT_FALSE(CBoundedImage::Fits({40000, 1}));
    EXPECT_FALSE(CBoundedImage::Fits({0, 10}));
}

// The panel's header opens and closes it, and tells the parent each time.
TEST(PreviewerPanel, HeaderClicksToggleAndTellTheParent)
{
    struct CParent : QWidget {
        std::vector<uintptr_t> states;
        void customEvent(QEvent* event) override
        {
            if (const CWndMessage* message = CWndMessage::From(event); message && message->Message() == WM_PREVIEWER_STATE)
                states.push_back(message->WParam());
        }
    } parent;
    parent.resize(300, 200);
    CPreviewerPanel panel(&parent);
    panel.setGeometry(0, 0, 300, 200);
    parent.show();
    apptest::PumpEvents();
    EXPECT_EQ(panel.GetQuickPreviewer()->geometry(), QRect(0, 17, 300, 183));

    auto click = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, panel.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &event);
    };
    // A click in the header closes; a click below it does nothing; a double click toggles twice.
    click(QEvent::MouseButtonPress, {10, 5});
    click(QEvent::MouseButtonRelease, {10, 5});
    EXPECT_TRUE(panel.IsCollapsed());
    click(QEvent::MouseButtonPress, {10, 50});
    click(QEvent::MouseButtonRelease, {10, 50});
    EXPECT_TRUE(panel.IsCollapsed());
    click(QEvent::MouseButtonPress, {10, 5});
    click(QEvent::MouseButtonRelease, {10, 5});
    click(QEvent::MouseButtonDblClick, {10, 5});
    click(QEvent::MouseButtonRelease, {10, 5});
    EXPECT_TRUE(panel.IsCollapsed());
    apptest::PumpEvents();
    EXPECT_EQ(parent.states, (std::vector<uintptr_t>{1, 0, 1}));

    QImage header = apptest::Grab(panel);
    EXPECT_EQ(apptest::Pixel(header, 2, 2), QColor(68, 114, 173));
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 8), panel.mapToGlobal(QPointF(50, 8)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &move);
    EXPECT_TRUE(panel.IsHovered());
    header = apptest::Grab(panel);
    EXPECT_EQ(apptest::Pixel(header, 2, 2), QColor(0, 0, 255));
    EXPECT_EQ(apptest::Pixel(header, 0, 0), QColor(255, 255, 255)) << "raised edge";
}

}  // namespace
