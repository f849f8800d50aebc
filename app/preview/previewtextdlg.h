// "View as Text": streams a found file's data into a read-only text control, as formatted RTF when the data begins
// with an RTF header ("{\rtf" in any case, and at least 6 bytes), else as plain text. A read that fails stops the
// stream; what came before stays shown. The page hands over the stream before the run; it stays the page's.
#pragma once

#include "app/controls/dialogbase.h"

#include <cstdint>
#include <memory>

class IOutStream;
class QTextEdit;

namespace Ui {
class Template161;
}

class CPreviewTextDlg : public CDialogBase {
    Q_OBJECT
public:
    explicit CPreviewTextDlg(QWidget* parent);
    ~CPreviewTextDlg() override;

    void SetStream(IOutStream* stream) { m_pStream = stream; }
    QTextEdit* GetEditBox() const { return m_pEditBox; }
    bool IsRtf() const { return m_bRtf; }

    // Bytes read per call of the stream-in callback, and the most the dialog reads of any file.
    static constexpr uint32_t kChunkSize = 4096;
    static constexpr uint64_t kMaxTextSize = 10ULL * 1024 * 1024;

    // The stream-in callback: reads up to count bytes into the buffer; success to go on (0 bytes done ends the
    // stream), kFunctionFailed after a failed read, with done set to 0.
    static uint32_t MyStreamInCallback(IOutStream* stream, uint8_t* buffer, uint32_t count, uint32_t* done);

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::Template161> m_ui;
    IOutStream* m_pStream = nullptr;
    bool m_bCreatedBySelf = false;
    bool m_bRtf = false;
    QTextEdit* m_pEditBox = nullptr;
};
