// Office documents drawn into a picture by a headless LibreOffice in a child process: started by path with an
// argument vector (never through a shell), in a process group of its own so that a kill on overrun takes every
// process it started. Optional: without LibreOffice there is no converter and office documents are not drawn.
#pragma once

#include <QProcess>

#include <memory>
#include <string>

class COfficeConverter {
public:
    COfficeConverter();
    ~COfficeConverter();
    COfficeConverter(const COfficeConverter&) = delete;
    COfficeConverter& operator=(const COfficeConverter&) = delete;

    // The converter program: VARDAMO_OFFICE_CONVERTER when set (an absolute path), else "soffice" on the PATH;
    // "" when it is not there or cannot be run.
    static std::string FindProgram();

    // Starts converting the file (an absolute path) into a PNG in the output folder, with LibreOffice's own
    // settings in the profile folder. False when there is no converter or it cannot start.
    bool Start(const std::string& program, const std::string& input, const std::string& outFolder,
               const std::string& profileFolder);
    // Waits up to ms for the child to end; true when it has ended.
    bool WaitForFinished(int ms);
    bool IsRunning() const;
    // Kills the child and everything it started, and waits for it.
    void Kill();
    // True when the child ended by itself with status 0.
    bool Succeeded() const;
    // The PNG in the output folder, "" when there is none.
    std::string OutputImage() const;

private:
    std::unique_ptr<QProcess> m_process;
    qint64 m_group = 0;
    std::string m_outFolder;
};
