/*
 * Runs an external office program that turns one document into a PNG, optionally under another
 * account. A conversion goes through Start and WaitForFinished, after which Succeeded and
 * OutputImage tell the result. The child leads its own process group, whose number is kept in
 * m_group so that Kill can end its helpers too. One object handles one conversion at a time: Start
 * first kills a running one.
 */
#include "app/preview/officeconverter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <cstdlib>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A folder can carry the execute permission too, hence the test for a file.
bool Runnable(const QString& path)
{
    const QFileInfo file(path);
    return file.isAbsolute() && file.isFile() && file.isExecutable();
}

}  // namespace

COfficeConverter::COfficeConverter() = default;

COfficeConverter::~COfficeConverter()
{
    Kill();
}

std::string COfficeConverter::FindProgram()
{
    // A variable that is set decides alone: if its program cannot be run, there is no fallback to
    // "soffice".
    if (const char* chosen = std::getenv("VARDAMO_OFFICE_CONVERTER"); chosen != nullptr && chosen[0] != '\0')
        return Runnable(QString::fromLocal8Bit(chosen)) ? std::string(chosen) : std::string();
    const QString found = QStandardPaths::findExecutable("soffice");
    return !found.isEmpty() && Runnable(found) ? found.toStdString() : std::string();
}

bool COfficeConverter::FindUnprivilegedAccount(tagConverterAccount& account)
{
    const char* chosen = std::getenv("VARDAMO_CONVERTER_USER");
    const std::string name = chosen != nullptr && chosen[0] != '\0' ? chosen : "nobody";
    passwd entry {};
    passwd* found = nullptr;
    // The strings of the account entry live in this buffer; only the numeric ids are taken out, so
    // nothing refers to it after the return.
    std::string buffer(16384, '\0');
    // An unknown name is no error for getpwnam_r: it returns 0 and leaves found null, so both are
    // tested.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (found->pw_uid == 0 || found->pw_gid == 0)
        return false;
    account.uid = found->pw_uid;
    account.gid = found->pw_gid;
    return true;
}

bool COfficeConverter::Start(const std::string& program, const std::string& input, const std::string& outFolder,
                             const std::string& profileFolder, const tagConverterAccount* account)
{
    Kill();
    if (program.empty() || input.empty() || input[0] != '/')
        return false;
    m_outFolder = outFolder;
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QString::fromStdString(program));
    // The input is an absolute path, so it can never be taken for an option.
    m_process->setArguments({
        "-env:UserInstallation=" + QUrl::fromLocalFile(QString::fromStdString(profileFolder)).toString(),
        "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
        "--convert-to", "png", "--outdir", QString::fromStdString(outFolder), QString::fromStdString(input)});
    // Without pipes, a child that prints a lot cannot block on one nobody empties.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    if (account != nullptr) {
        // Nothing of root's: home, settings and caches in the private folder of this conversion.
        const QString home = QFileInfo(QString::fromStdString(profileFolder)).path();
        // For a profile folder "/tmp/a/profile" the home is "/tmp/a".
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/config");
        environment.insert("XDG_CACHE_HOME", home + "/cache");
        environment.insert("XDG_DATA_HOME", home + "/data");
        // Names the runtime folder of the user running this program, which is not the account's.
        environment.remove("XDG_RUNTIME_DIR");
        m_process->setProcessEnvironment(environment);
    }
    // A group of its own: the office suite starts further processes, and a kill must reach them all. Then, with an
    // account, its rights for good; a child that cannot drop root's ends before the converter runs.
    const tagConverterAccount drop = account != nullptr ? *account : tagConverterAccount{};
    const bool dropRights = account != nullptr;
    // Runs in the child between fork and exec, so it should stay with plain system calls. The
    // account is captured by value and does not depend on the caller's pointer.
    m_process->setChildProcessModifier([drop, dropRights] {
        ::setpgid(0, 0);
        if (!dropRights)
            return;
        // The order matters: after setuid the process may no longer change its groups. The last
        // setuid(0) has to fail; if it works, root's rights could be taken back and the child
        // exits with 126.
        if (::setgroups(0, nullptr) != 0 || ::setgid(drop.gid) != 0 || ::setuid(drop.uid) != 0 || ::getuid() == 0 ||
            ::geteuid() == 0 || ::setuid(0) == 0)
            ::_exit(126);
    });
    m_process->start(QIODevice::NotOpen);
    if (!m_process->waitForStarted()) {
        m_process.reset();
        return false;
    }
    // The child made itself group leader, so its process id is also the group's number.
    m_group = m_process->processId();
    return true;
}

bool COfficeConverter::WaitForFinished(int ms)
{
    if (!m_process)
        return true;
    // The state is tested first because waitForFinished returns false for a process that has
    // already ended.
    return m_process->state() == QProcess::NotRunning || m_process->waitForFinished(ms);
}

bool COfficeConverter::IsRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void COfficeConverter::Kill()
{
    // A negative number addresses the whole group. Zero would mean this program's own group, so it
    // must not get through.
    if (m_group > 0)
        ::kill(static_cast<pid_t>(-m_group), SIGKILL);
    // Forgotten at once, so a later Kill cannot hit a group that has been given the same number.
    m_group = 0;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Waits at most one second for the killed child to be collected.
        m_process->waitForFinished(1000);
    }
}

bool COfficeConverter::Succeeded() const
{
    // The exit code means something only after a normal exit, not after a crash or kill.
    return m_process && m_process->state() == QProcess::NotRunning &&
           m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

std::string COfficeConverter::OutputImage() const
{
    if (m_outFolder.empty())
        return std::string();
    const QStringList pictures =
        QDir(QString::fromStdString(m_outFolder)).entryList({"*.png"}, QDir::Files | QDir::NoSymLinks);
    // Exactly one PNG is accepted; with two or more it would be unclear which belongs to the
    // document. Symbolic links are not counted.
    return pictures.size() == 1 ? (QString::fromStdString(m_outFolder) + "/" + pictures.front()).toStdString()
                                : std::string();
}
