// Office documents drawn into a picture by a headless LibreOffice in a child process: started by path with an
// argument vector (never through a shell), in a process group of its own so that a kill on overrun takes every
// process it started. Optional: without LibreOffice there is no converter and office documents are not drawn.
#pragma once

#include <QProcess>

#include <memory>
#include <string>

#include <sys/types.h>

// The account the converter runs as when this program runs as root: it parses documents from damaged or hostile
// disks, so it never gets root's rights.
struct tagConverterAccount {
    uid_t uid = 0;
    gid_t gid = 0;
};

class COfficeConverter {
public:
    COfficeConverter();
    ~COfficeConverter();
    COfficeConverter(const COfficeConverter&) = delete;
    COfficeConverter& operator=(const COfficeConverter&) = delete;

    // The converter program: VARDAMO_OFFICE_CONVERTER when set (an absolute path), else "soffice" on the PATH;
    // "" when it is not there or cannot be run.
    static std::string FindProgram();

    // The unprivileged account for the converter: VARDAMO_CONVERTER_USER when set, else "nobody". False when
    // there is no such account or it is root.
    static bool FindUnprivilegedAccount(tagConverterAccount& account);

    // Starts converting the file (an absolute path) into a PNG in the output folder, with LibreOffice's own
    // settings in the profile folder. With an account the child drops every group and takes the account's user
    // and group before the converter runs, and its home and settings folders are the profile folder's parent.
    // False when there is no converter or it cannot start.
    bool Start(const std::string& program, const std::string& input, const std::string& outFolder,
               const std::string& profileFolder, const tagConverterAccount* account = nullptr);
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
