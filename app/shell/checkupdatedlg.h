// The update check: asks the web server for the newest version at start and from the about panel's button. A
// newer version starts the updater beside the program and ends the program.
#pragma once

#include "app/controls/dialogbase.h"
#include "app/controls/memdc.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class Template171;
}

class CCheckUpdateDlg : public CDialogBase {
    Q_OBJECT
public:
    // The program's version code; a reply is compared with it as a number.
    static constexpr const char* kVersionCode = "046050";
    // The reply buffer: at most kReplySize - 1 bytes of a reply are read.
    static constexpr uint32_t kReplySize = 1024;
    // Connect, send and receive time-out.
    static constexpr int kTimeoutMs = 7000;
    static constexpr int kResultPauseMs = 300;
    static constexpr const char* kUserAgent = "Internet Explorer 6.x";
    static constexpr const char* kUpdaterName = "Wexmoor.exe";

    explicit CCheckUpdateDlg(QWidget* parent);
    ~CCheckUpdateDlg() override;

    // GETs the address (http or https) into the buffer, which is zeroed first and always ends with a zero byte:
    // at most size - 1 bytes of the reply. True when the server answered, whatever the HTTP status of its answer;
    // false for no answer, a time-out or a broken transfer (the bytes read so far stay in the buffer).
    bool DownloadFile(const std::string& url, char* buffer, uint32_t size);

    // The number a reply begins with: leading white space, a sign and decimal digits up to the first other
    // character, as a 64-bit number that saturates instead of overflowing; 0 when the reply begins otherwise.
    static int64_t ParseVersion(const char* reply);
    // The update server's address of the version file, and the web site's address asked when that fails.
    static std::string FirstAddress();
    static std::string SecondAddress();

    // The status line's text.
    QString GetStatusText() const;

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

    // What the check depends on outside itself; tests put their own in place.
    // The folder of the updater and of the old "lastversion.ini".
    virtual std::string ProgramDir() const;
    virtual int TimeoutMs() const { return kTimeoutMs; }
    virtual int ResultPauseMs() const { return kResultPauseMs; }
    // Ends the process at once with the code (the program's windows and objects are not torn down).
    virtual void EndProcess(int code);

private:
    void SetStatus(uint32_t stringId);
    // Starts the updater beside the program with "-run", when it is there; true when it started.
    bool StartUpdater();

    std::unique_ptr<Ui::Template171> m_ui;
    QImage m_banner;
    std::unique_ptr<CMemDC> m_pMemDC;
};
