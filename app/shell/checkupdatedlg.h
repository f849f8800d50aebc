// The update check of the about panel's button, as a small modal dialog: asks the web server for the newest
// version. A newer version starts the updater beside the program and ends the program; when the updater is missing
// or refused, the program goes on. The wait can be cancelled (its Cancel button, or Escape); a check that no server
// answered ends with its own result, so that the panel says it failed rather than that there is no new version.
#pragma once

#include "app/controls/dialogbase.h"
#include "app/controls/memdc.h"
#include "app/shell/updatecheck.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

class QPushButton;

namespace Ui {
class Template171;
}

class CCheckUpdateDlg : public CDialogBase {
    Q_OBJECT
public:
    static constexpr uint32_t kReplySize = CUpdateCheck::kReplySize;
    static constexpr int kTimeoutMs = CUpdateCheck::kTimeoutMs;
    static constexpr int kResultPauseMs = 300;
    // The modal run's result when a newer version was reported but the updater was missing or refused: the
    // program goes on.
    static constexpr int kResultNoUpdater = 3;
    // The modal run's result when neither address answered.
    static constexpr int kResultFailed = 4;
    // The modal run's result when the user cancelled the wait.
    static constexpr int kResultCancelled = 5;

    explicit CCheckUpdateDlg(QWidget* parent);
    ~CCheckUpdateDlg() override;

    // GETs the address (http or https) into the buffer, which is zeroed first and always ends with a zero byte:
    // at most size - 1 bytes of the reply. True when the server answered, whatever the HTTP status of its answer;
    // false for no answer, a time-out or a broken transfer (the bytes read so far stay in the buffer).
    bool DownloadFile(const std::string& url, char* buffer, uint32_t size);

    // The status line's text.
    QString GetStatusText() const;
    // The button that cancels the wait.
    QPushButton* GetCancelButton() const { return m_pCancel; }

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    // Escape while the check waits cancels it.
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

    // What the check depends on outside itself; tests put their own in place.
    // The folder of the updater and of the old "lastversion.ini".
    virtual std::string ProgramDir() const;
    virtual int TimeoutMs() const { return kTimeoutMs; }
    virtual int ResultPauseMs() const { return kResultPauseMs; }
    // Ends the process at once with the code (the program's windows and objects are not torn down).
    virtual void EndProcess(int code) { CUpdateCheck::EndProcess(code); }

signals:
    void WaitCancelled();

private:
    void SetStatus(uint32_t stringId);

    std::unique_ptr<Ui::Template171> m_ui;
    QPushButton* m_pCancel = nullptr;
    bool m_bWaiting = false;
    bool m_bCancelled = false;
    QImage m_banner;
    std::unique_ptr<CMemDC> m_pMemDC;
};
