/*
 * Previews one file at a time: Preview clears the last outcome, turns away files by size and
 * encryption, and has DoPreview copy the file out and draw it. The copy is first read as a
 * picture; when that fails, the office table decides whether DrawOfficeDocument may hand it to the
 * converter, whose output image takes the same way through ShowPicture into the canvas. The
 * outcome is kept in flags, which GetStateText turns into the text that paintEvent draws under the
 * hidden view. The wait for the converter processes events, so m_bLoading guards against a second
 * preview starting inside the first.
 */
#include "app/preview/quickpreviewer.h"

#include "app/preview/boundedimage.h"
#include "app/preview/compoundfileprobe.h"
#include "app/preview/imageview.h"
#include "app/preview/officeconverter.h"
#include "app/preview/previewcopyfolder.h"
#include "app/controls/apppaths.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/tagfilenode.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {


// While the office converter draws, the program takes no input: a double click stops the wait, a button release
// goes through (so a press that came before ends), every other input is dropped.
class CDrawingWaitFilter : public QObject {
public:
    // Polled by the wait loop in DrawOfficeDocument.
    bool stop = false;

    // Installed on the application object, so it sees an event before its receiver does; returning
    // true drops it. Events not listed here, such as painting and timers, go on as usual, so the
    // window stays drawn during the wait.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                stop = true;
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

// Changes A to Z and leaves other bytes alone, so UTF-8 names stay intact and the locale has no
// say: "Report.DOCX" becomes "report.docx".
std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// The order of the entries does not matter, since none is the ending of another: "a.docx" ends
// with "docx" but not with "doc".
const CQuickPreviewer::tagOfficeEntry CQuickPreviewer::kOfficeTable[7] = {
    {"doc", OfficeRule::kCompound}, {"xls", OfficeRule::kCompound}, {"ppt", OfficeRule::kCompound},
    {"psd", OfficeRule::kPlain},    {"docx", OfficeRule::kPlain},   {"xlsx", OfficeRule::kPlain},
    {"pptx", OfficeRule::kPlain},
};

const char* const CQuickPreviewer::kCompoundStreams[8] = {
    "Book", "Workbook", "WordBook", "Word", "WordDocument", "PP40", "PowerPoint", "PowerPoint Document",
};

CQuickPreviewer::CQuickPreviewer(QWidget* parent) : QWidget(parent)
{
    // Qt does not clear the background under this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pView = new CImageView(this);
    m_pView->setGeometry(0, 0, 1, 1);
    // A picture is seen whole in the panel.
    m_pView->SetFitToWindow(true);
}

CQuickPreviewer::~CQuickPreviewer()
{
    // The view is a child widget and is deleted by the base class after the members here are gone,
    // so it must let go of the canvas first.
    Reset();
    m_pView = nullptr;
}

const CQuickPreviewer::tagOfficeEntry* CQuickPreviewer::FindOfficeEntry(const std::string& lowerName)
{
    for (const tagOfficeEntry& entry : kOfficeTable) {
        const std::string_view text(entry.text);
        if (lowerName.size() >= text.size() && lowerName.compare(lowerName.size() - text.size(), text.size(), text) == 0)
            return &entry;
    }
    return nullptr;
}

void CQuickPreviewer::Reset()
{
    // The order matters: the view drops its pointer to the canvas, then the canvas goes, then the
    // bitmap it was made on.
    if (m_pView != nullptr) {
        m_pView->SetCanvas(nullptr, 0, 0);
        m_pView->hide();
    }
    m_pCanvas.reset();
    m_canvasBitmap = QImage();
    // m_bLoading is left alone, because DrawOfficeDocument also calls this in the middle of a run.
    // The reader and the record are cleared, so code after such a call must not use them.
    m_bTimeout = false;
    m_bUnsupported = false;
    m_bEncrypted = false;
    m_bTooLarge = false;
    m_bConverterRefused = false;
    m_pReader = nullptr;
    m_pRecord = nullptr;
}

void CQuickPreviewer::Preview(IFileSystem* reader, const tagFileNode* record)
{
    // A preview asked for while one is being drawn (a message delivered during the wait) is dropped.
    if (m_bLoading)
        return;
    Reset();
    if (reader == nullptr || record == nullptr)
        return;
    // Exactly 3 MiB (3145728 bytes) still passes; one byte more does not.
    m_bTooLarge = static_cast<int64_t>(record->u64Size) > kMaxPreviewSize;
    if (!m_bTooLarge) {
        if ((record->u16FieldMask & kFieldAttributes) != 0)
            m_bEncrypted = (record->u16Attributes & kAttrEncrypted) != 0;
        if (!m_bEncrypted) {
            m_pReader = reader;
            m_pRecord = record;
            // Set before the repaint, which draws the "Loading..." text at once instead of leaving
            // it until the blocking work is over.
            m_bLoading = true;
            repaint();
            if (m_pView != nullptr && !DoPreview() && !m_pView->isHidden())
                m_pView->hide();
            m_bLoading = false;
        }
    }
    // Draws the final state, now that m_bLoading is off again.
    update();
}

bool CQuickPreviewer::CreateCanvas(int width, int height)
{
    m_pCanvas.reset();
    m_canvasBitmap = QImage();
    // Tested before the bitmap is made, so an oversized picture costs no memory here.
    if (!CBoundedImage::Fits(QSize(width, height)))
        return false;
    m_canvasBitmap = QImage(width, height, QImage::Format_RGB32);
    if (m_canvasBitmap.isNull())
        return false;
    m_canvasBitmap.fill(Qt::white);
    // The canvas works on m_canvasBitmap, which must therefore outlive it.
    m_pCanvas = std::make_unique<CMemDC>(m_canvasBitmap, 0, 0);
    return true;
}

bool CQuickPreviewer::ShowPicture(const QImage& picture)
{
    if (!CreateCanvas(picture.width(), picture.height()))
        return false;
    {
        // Transparent parts show white.
        QPainter painter(&m_canvasBitmap);
        painter.drawImage(QRect(0, 0, picture.width(), picture.height()), picture);
    }
    // The painter's block has ended by now, so drawing on the bitmap is finished before the view
    // gets the canvas.
    m_pView->SetCanvas(m_pCanvas.get(), picture.width(), picture.height());
    if (m_pView->isHidden())
        m_pView->show();
    return true;
}

bool CQuickPreviewer::IsAcceptedCompoundFile(const std::string& path) const
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most one byte over the preview limit, which bounds the memory whatever size the
    // copy turned out to have.
    const QByteArray bytes = file.read(kMaxPreviewSize + 1);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    if (!CCompoundFileProbe::IsCompoundFile(data, size))
        return false;
    const std::vector<std::string_view> names(std::begin(kCompoundStreams), std::end(kCompoundStreams));
    return CCompoundFileProbe::FindRootStream(data, size, names) >= 0;
}

bool CQuickPreviewer::DoPreview()
{
    if (m_pReader == nullptr || m_pRecord == nullptr || m_pRecord->pName == nullptr)
        return false;
    // A new private folder for the copy: nothing of anyone else's can be there, and it goes with everything in it
    // when this function returns.
    CPreviewCopyFolder folder(EnsureUserDataFolder());
    if (!folder.IsValid())
        return false;
    const std::string path = folder.PathFor(m_pRecord->pName);
    m_pReader->SetClient(nullptr);
    if (AsResultCode(m_pReader->SaveFile(m_pRecord, path)) != ResultCode::kSuccess)
        return false;
    ::chmod(path.c_str(), 0600);
    // DrawOfficeDocument takes its input from this path; it is cleared again once the drawing is
    // over.
    m_strTempPath = path;

    bool shown = false;
    // The name is not looked at yet: a copy that decodes as a picture is shown as one, whatever
    // its ending.
    const QImage picture = CBoundedImage::Read(QString::fromStdString(path));
    if (!picture.isNull()) {
        shown = ShowPicture(picture);
    } else {
        // Stands unless the table accepts the file. A name ending in "doc" whose content is no
        // compound file with a listed stream stays unsupported.
        m_bUnsupported = true;
        const tagOfficeEntry* entry = FindOfficeEntry(LowerAscii(path));
        if (entry != nullptr && (entry->rule == OfficeRule::kPlain || IsAcceptedCompoundFile(path))) {
            m_bUnsupported = false;
            shown = DrawOfficeDocument(folder);
        }
    }
    m_strTempPath.clear();
    return shown;
}

bool CQuickPreviewer::DrawOfficeDocument(const CPreviewCopyFolder& folder)
{
    // Without the converter the document is not drawn: the previewer stays blank.
    const std::string program = COfficeConverter::FindProgram();
    if (program.empty())
        return false;
    // As root the converter runs as an unprivileged account, on a private copy in a private folder of its own
    // with a fresh profile; without such an account office documents are not drawn.
    std::unique_ptr<CPreviewCopyFolder> sandbox;
    COfficeConverter converter;
    if (::geteuid() == 0) {
        tagConverterAccount account;
        if (!COfficeConverter::FindUnprivilegedAccount(account)) {
            m_bConverterRefused = true;
            return false;
        }
        sandbox = std::make_unique<CPreviewCopyFolder>(CPreviewCopyFolder::SystemTempFolder());
        if (!sandbox->IsValid())
            return false;
        const std::string input = sandbox->PathFor(m_pRecord->pName);
        const std::string out = sandbox->Path() + "/out";
        const std::string profile = sandbox->Path() + "/office-profile";
        if (!QFile::copy(QString::fromStdString(m_strTempPath), QString::fromStdString(input)) ||
            ::mkdir(out.c_str(), 0700) != 0 || ::mkdir(profile.c_str(), 0700) != 0)
            return false;
        // The folder itself changes hands too, as the account must be able to enter it, read the
        // input and write to the output and profile folders. This comes after they are all made.
        for (const std::string& path : {sandbox->Path(), input, out, profile}) {
            if (::chown(path.c_str(), account.uid, account.gid) != 0)
                return false;
        }
        ::chmod(input.c_str(), 0600);
        if (!converter.Start(program, input, out, profile, &account))
            return false;
    } else {
        // Without root the profile lies in the user data folder, outside the copy's folder, so it
        // outlasts this preview; the output goes away with the copy.
        const std::string data = EnsureUserDataFolder();
        const std::string out = folder.Path() + "/out";
        if (data.empty() || ::mkdir(out.c_str(), 0700) != 0)
            return false;
        if (!converter.Start(program, m_strTempPath, out, data + "/office-profile"))
            return false;
    }

    CDrawingWaitFilter filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    QElapsedTimer elapsed;
    elapsed.start();
    // Each turn handles pending events, which lets a double click reach the filter, then waits up
    // to 10 ms for the converter. The wait also keeps the loop from spinning.
    while (elapsed.elapsed() < m_drawLimitMs && !filter.stop) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (converter.WaitForFinished(10))
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&filter);

    // A converter that was stopped or ran out of time gets a last 100 ms to finish; if it does,
    // its picture is still used.
    if (!converter.WaitForFinished(kFinalWaitMs)) {
        converter.Kill();
        Reset();
        // Set after Reset, which would clear it. A stop by the user ends here as well and shows
        // the same text as an overrun.
        m_bTimeout = true;
        return false;
    }
    const QImage picture = converter.Succeeded() && !converter.OutputImage().empty()
                               ? CBoundedImage::Read(QString::fromStdString(converter.OutputImage()))
                               : QImage();
    if (picture.isNull() || !ShowPicture(picture)) {
        // Clears the flags as well, so a failed conversion leaves the panel blank, without a text.
        Reset();
        return false;
    }
    return true;
}

QString CQuickPreviewer::GetStateText() const
{
    // Loading comes first, as the outcome is not settled while a run is on.
    if (m_bLoading)
        return "Loading...\n(Double click here to cancel)";
    if (m_bTooLarge)
        return "File size is too large to preview.";
    if (m_bEncrypted)
        return "Quick Previewer does not support NTFS encrypted file.";
    if (m_bConverterRefused)
        return QString::fromStdString(plat::LoadString(kIdsConverterRefused));
    if (m_bTimeout || m_bUnsupported)
        return "Quick Previewer does not support this file type.";
    return QString();
}

void CQuickPreviewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0, 0, 255));
    const QString text = GetStateText();
    if (m_bLoading)
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, text);
    else if (m_bTooLarge || m_bEncrypted)
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
    else if (!text.isEmpty())
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

void CQuickPreviewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pView != nullptr)
        m_pView->setGeometry(rect());
}
