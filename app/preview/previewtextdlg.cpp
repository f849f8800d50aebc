/*
 * Pulls the stream through MyStreamInCallback into one byte array, then fills the text control
 * from that array in a single step, either through CRtfReader or as UTF-8 text. OnInitDialog
 * drives the whole load, so the stream must be set before it runs: with a null stream it ends the
 * dialog at once. The control is the template's own or, failing that, one made here, and it is
 * kept as large as the dialog.
 */
#include "app/preview/previewtextdlg.h"

#include "app/controls/messageboxids.h"
#include "app/preview/rtfreader.h"
#include "kernel/base/debugtrace.h"
#include "kernel/fs/ioutstream.h"

#include "ui_161.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The data starts with "{\rtf" in any mix of case (and holds more than that header).
bool StartsWithRtfHeader(IOutStream* stream)
{
    uint64_t size = 0;
    if (AsStreamResult(stream->GetSize(&size)) != StreamResult::kOk || size < 6)
        return false;
    char head[5] = {};
    uint64_t done = 0;
    const StreamResult result = AsStreamResult(stream->Read(head, sizeof(head), &done));
    uint64_t position = 0;
    // Rewinds before the result is judged, so the load that follows starts at the header again,
    // even when this read came up short.
    stream->Seek(kSeekBegin, 0, &position);
    if ((result != StreamResult::kOk && result != StreamResult::kShort) || done != sizeof(head))
        return false;
    return QByteArray(head, sizeof(head)).toLower() == "{\\rtf";
}

}  // namespace

CPreviewTextDlg::CPreviewTextDlg(QWidget* parent) : CDialogBase(161, parent)
{
}

CPreviewTextDlg::~CPreviewTextDlg() = default;

void CPreviewTextDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template161>();
    m_ui->setupUi(this);
}

uint32_t CPreviewTextDlg::MyStreamInCallback(IOutStream* stream, uint8_t* buffer, uint32_t count, uint32_t* done)
{
    uint64_t read = 0;
    const StreamResult result = AsStreamResult(stream->Read(buffer, count, &read));
    // A short read still counts as success, as the last chunk rarely fills the buffer. The check
    // against count keeps the cast to 32 bits lossless.
    if ((result == StreamResult::kOk || result == StreamResult::kShort) && read <= count) {
        *done = static_cast<uint32_t>(read);
        return CodeNumber(ResultCode::kSuccess);
    }
    *done = 0;
    DebugTrace("MyStreamInCallback failed.\n");
    return CodeNumber(ResultCode::kFunctionFailed);
}

bool CPreviewTextDlg::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    if (m_pStream == nullptr) {
        EndDialog(IDCANCEL);
        return true;
    }
    m_pEditBox = qobject_cast<QTextEdit*>(GetDlgItem(1021));
    if (m_pEditBox == nullptr) {
        m_pEditBox = new QTextEdit(this);
        m_pEditBox->setObjectName("c1021");
        m_pEditBox->setReadOnly(true);
        m_pEditBox->setLineWrapMode(QTextEdit::NoWrap);
        m_bCreatedBySelf = true;
    }
    m_pEditBox->setGeometry(rect());

    m_bRtf = StartsWithRtfHeader(m_pStream);
    DebugTrace(m_bRtf ? "Start:m_EditBox.StreamIn(SF_RTF,es);\n" : "Start:m_EditBox.StreamIn(SF_TEXT,es);\n");
    QByteArray data;
    uint8_t chunk[kChunkSize];
    uint32_t done = 0;
    // The limit is tested before each read, so after short reads the array can pass 10 MiB by less
    // than one chunk.
    while (static_cast<uint64_t>(data.size()) < kMaxTextSize &&
           MyStreamInCallback(m_pStream, chunk, kChunkSize, &done) == 0 && done > 0)
        data.append(reinterpret_cast<const char*>(chunk), done);
    if (m_bRtf) {
        // The reader knows the header in lower case only.
        data.replace(0, 5, "{\\rtf");
        CRtfReader::Read(data, m_pEditBox->document());
    } else {
        m_pEditBox->setPlainText(QString::fromUtf8(data));
    }
    DebugTrace("End:m_EditBox.StreamIn(SF_TEXT,es);\n");
    // The top of the text.
    m_pEditBox->moveCursor(QTextCursor::Start);
    m_pEditBox->verticalScrollBar()->setValue(0);
    return true;
}

void CPreviewTextDlg::resizeEvent(QResizeEvent* event)
{
    CDialogBase::resizeEvent(event);
    // A resize can arrive before OnInitDialog has set the control.
    if (m_pEditBox != nullptr)
        m_pEditBox->setGeometry(rect());
}
