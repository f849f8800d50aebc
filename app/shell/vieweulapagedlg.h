// The quick-help page (main page 2 when the case-study page cannot be shown): QuickHelp.RTF beside the program,
// read-only.
#pragma once

#include "app/controls/colorfulpage.h"

class QTextEdit;

class CViewEULAPageDlg : public CColorfulPage {
    Q_OBJECT
public:
    // Quick-help files larger than this are not read.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    explicit CViewEULAPageDlg(QWidget* parent = nullptr);

    QTextEdit* GetRichEdit() const { return m_pRichEdit; }
    static QString QuickHelpPath();

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextEdit* m_pRichEdit = nullptr;
};
