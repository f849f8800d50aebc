#include "app/shell/crashfilter.h"

#include "app/controls/appsettings.h"
#include "app/shell/crashsymbols.h"
#include "platform/files.h"
#include "app/controls/apppaths.h"
#include "kernel/base/debugtrace.h"
#include "platform/plugins.h"
#include "platform/win32error.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kMaxPath = 4096;
constexpr size_t kMaxModules = 512;
constexpr size_t kModuleNameSize = 64;
constexpr int kMaxFrames = 64;
constexpr const char kSeparator[] = "*****************************************\r\n";
// How long the symbolizer may take over the names of the call stack before it is killed and the names stay blank.
constexpr int kSymbolizerLimitMs = 15000;
constexpr size_t kSymbolTextSize = 128 * 1024;

struct tagModule {
    uintptr_t start;
    uintptr_t end;
    char name[kModuleNameSize];
};

// Everything the filter writes or runs, made before any crash. Published once through g_pPrepared and never freed,
// so a crash during exit can still read it.
struct tagPrepared {
    char pagePath[kMaxPath];
    char pageFolder[kMaxPath];
    char reporterPath[kMaxPath];
    char symbolizerPath[kMaxPath];
    std::string head;
    std::string version;
    std::string tail;
    tagModule modules[kMaxModules];
    size_t moduleCount;
};

tagPrepared* g_pPrepared = nullptr;

// The symbolizer's answer, read by the handler (it runs once per process).
char g_symbolText[kSymbolTextSize];

// Text for an HTML attribute or text node.
std::string HtmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string PageHead()
{
    return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Language\" content=\"en-us\">\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n<title></title>\r\n"
           "</head>\r\n<body topmargin=\"0\" leftmargin=\"0\" rightmargin=\"0\" bottommargin=\"0\">\r\n"
           "<table border=\"0\" cellspacing=\"1\" width=\"481\" height=\"400\" align=\"left\">\r\n"
           "<tr><td bgcolor=\"#000000\" align=\"center\"><font face=\"Arial\" size=\"5\" color=\"#FFFFFF\">Error"
           "</font></td></tr>\r\n"
           "<tr><td align=\"center\"><b><font face=\"Tahoma\" size=\"2\">Vardamo has encountered an error, and "
           "the program will be terminated.</font></b></td></tr>\r\n"
           "<tr><td style=\"padding-left: 20px\"><font face=\"Tahoma\" size=\"2\">The following information is "
           "the debug log of Vardamo. It could help us to solve this bug quickly and easily.</font></td></tr>\r\n"
           "<tr><td>\r\n<form method=\"POST\" enctype=\"multipart/form-data\" action=\"" +
           HtmlEscaped(CAppSettings::CrashForm()) +
           "\">\r\n<input type=\"hidden\" name=\"subject\" value=\"Vardamo Bug Report\">\r\n"
           "<input type=\"hidden\" name=\"sendtoemail\" value=\"" +
           HtmlEscaped(CAppSettings::SupportEmail()) +
           "\">\r\n<table border=\"0\" width=\"89%\" align=\"center\">\r\n"
           "<tr><td colspan=\"2\" align=\"center\"><textarea rows=\"14\" name=\"Tolvane\" cols=\"46\">";
}

std::string PageTail()
{
    return "</textarea></td></tr>\r\n"
           "<tr><td align=\"right\"><font face=\"Tahoma\" size=\"2\">Your Email:</font></td>\r\n"
           "<td><input type=\"text\" name=\"mailfrom\" size=\"36\" style=\"float: left\">"
           "<font face=\"Tahoma\" size=\"2\">(optional)</font></td></tr>\r\n"
           "<tr><td colspan=\"2\" align=\"center\"><font face=\"Tahoma\" size=\"2\">(Please enter your email if "
           "you need our responding.)</font></td></tr>\r\n"
           "<tr><td colspan=\"2\">&nbsp;</td></tr>\r\n"
           "<tr><td colspan=\"2\" align=\"right\"><input type=\"submit\" value=\"Submit Report\" name=\"submit\">"
           "</td></tr>\r\n</table>\r\n</form>\r\n</td></tr>\r\n"
           "<tr><td>&nbsp;</td></tr>\r\n<tr><td>&nbsp;</td></tr>\r\n<tr><td>&nbsp;</td></tr>\r\n"
           "<tr><td>&nbsp;</td></tr>\r\n</table>\r\n</body>\r\n</html>\r\n";
}

bool CopyPath(char (&target)[kMaxPath], const std::string& path)
{
    if (path.size() >= kMaxPath)
        return false;
    std::memcpy(target, path.c_str(), path.size() + 1);
    return true;
}

std::string ProgramFile()
{
    char path[kMaxPath];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("vardamo");
}

// The symbolizer beside the program file (the real one, whatever folder the report program is taken from).
std::string SymbolizerPath()
{
    const std::string program = ProgramFile();
    const size_t slash = program.rfind('/');
    return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/" + kSymbolizerName;
}

int AddModule(dl_phdr_info* info, size_t, void* data)
{
    auto* prepared = static_cast<tagPrepared*>(data);
    if (prepared->moduleCount >= kMaxModules)
        return 1;
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        start = first < start ? first : start;
        end = first + segment.p_memsz > end ? first + segment.p_memsz : end;
    }
    if (start >= end)
        return 0;
    // The main program has an empty name: it is the program file itself.
    std::string name = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : ProgramFile();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    tagModule& module = prepared->modules[prepared->moduleCount++];
    module.start = start;
    module.end = end;
    std::snprintf(module.name, sizeof(module.name), "%s", name.c_str());
    return 0;
}

// --- From here on: only what a signal handler may do. ---

// "0x" and the value's lower-case hexadecimal digits, at least minDigits of them, into text.
constexpr size_t kHexTextSize = 2 * sizeof(uintptr_t) + 3;
void FormatHex(char (&text)[kHexTextSize], uintptr_t value, size_t minDigits)
{
    char digits[2 * sizeof(uintptr_t)];
    size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits && count < sizeof(digits))
        digits[count++] = '0';
    size_t at = 0;
    text[at++] = '0';
    text[at++] = 'x';
    while (count > 0)
        text[at++] = digits[--count];
    text[at] = '\0';
}

// Writes through a small buffer on the stack with write(2); after a failed write it writes nothing more.
class CPageWriter {
public:
    explicit CPageWriter(int fd) : m_fd(fd) {}
    ~CPageWriter() { Flush(); }

    void Put(char c)
    {
        if (m_used == sizeof(m_buffer))
            Flush();
        m_buffer[m_used++] = c;
    }
    void Write(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            Put(text[i]);
    }
    void Write(const char* text) { Write(text, std::strlen(text)); }
    // Text that comes from outside (diagnostic lines, module names) cannot close the text box or add markup.
    void WriteEscaped(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            switch (text[i]) {
            case '&': Write("&amp;"); break;
            case '<': Write("&lt;"); break;
            case '>': Write("&gt;"); break;
            default: Put(text[i]);
            }
        }
    }
    // "0x" and at least eight lower-case hexadecimal digits.
    void WriteHex(uintptr_t value)
    {
        char text[kHexTextSize];
        FormatHex(text, value, 8);
        Write(text);
    }
    void Flush()
    {
        size_t done = 0;
        while (m_fd >= 0 && done < m_used) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_fd = -1;
                break;
            }
            done += static_cast<size_t>(n);
        }
        m_used = 0;
    }

private:
    int m_fd;
    char m_buffer[2048];
    size_t m_used = 0;
};

const char* ModuleName(const tagPrepared& prepared, uintptr_t address)
{
    for (size_t i = 0; i < prepared.moduleCount; ++i) {
        if (address >= prepared.modules[i].start && address < prepared.modules[i].end)
            return prepared.modules[i].name;
    }
    return " ";
}

// The names of one frame: pointers into the symbolizer's answer; empty texts when unknown.
struct tagFrameNames {
    const char* function = "";
    const char* file = "";
    const char* line = "";
};

int64_t NowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The symbolizer's argument vector: its path, this process's id in decimal, and each address in hexadecimal.
struct tagSymbolizerCall {
    char pid[24];
    char numbers[kMaxFrames][kHexTextSize];
    char* arguments[kMaxFrames + 3];
};

void MakeSymbolizerCall(const tagPrepared& prepared, const uintptr_t* addresses, int count, tagSymbolizerCall& call)
{
    int n = 0;
    call.arguments[n++] = const_cast<char*>(prepared.symbolizerPath);
    char reversed[sizeof(call.pid)];
    size_t digits = 0;
    for (pid_t value = ::getpid(); value > 0 && digits < sizeof(reversed) - 1; value /= 10)
        reversed[digits++] = static_cast<char>('0' + value % 10);
    size_t at = 0;
    while (digits > 0)
        call.pid[at++] = reversed[--digits];
    call.pid[at] = '\0';
    call.arguments[n++] = call.pid;
    for (int i = 0; i < count && i < kMaxFrames; ++i) {
        FormatHex(call.numbers[i], addresses[i], 1);
        call.arguments[n++] = call.numbers[i];
    }
    call.arguments[n] = nullptr;
}

// Runs the symbolizer (only one that nobody but root or this user could have put there, like the report program)
// and reads its answer into g_symbolText while the handler waits, at most kSymbolizerLimitMs. The bytes of a
// complete answer, or -1 when the symbolizer is missing, failed or overran (it is killed then).
ssize_t RunSymbolizer(const tagPrepared& prepared, char* const* arguments)
{
    const char* why = nullptr;
    int channel[2];
    if (AsResultCode(plat::CheckTrustedProgram(prepared.symbolizerPath, why)) != ResultCode::kSuccess ||
        ::pipe2(channel, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::_Fork();
    if (child == 0) {
        if (::dup2(channel[1], STDOUT_FILENO) >= 0)
            ::execve(prepared.symbolizerPath, arguments, environ);
        ::_exit(127);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return -1;
    }
    size_t held = 0;
    const int64_t deadline = NowMs() + kSymbolizerLimitMs;
    bool overrun = false;
    while (held < kSymbolTextSize - 1) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            overrun = true;
            break;
        }
        pollfd wait {channel[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            overrun = ready == 0;
            break;
        }
        const ssize_t got = ::read(channel[0], g_symbolText + held, kSymbolTextSize - 1 - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        held += static_cast<size_t>(got);
    }
    ::close(channel[0]);
    if (overrun)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (overrun || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<ssize_t>(held);
}

// The symbolizer's answer, one line per address (function, file and line, separated by tabs), cut in place into the
// names of the frames; a line that is not complete leaves its frame's names empty.
void ReadFrameNames(char* text, int count, tagFrameNames* names)
{
    char* line = text;
    for (int i = 0; i < count && *line != '\0'; ++i) {
        char* fields[3] = {line, nullptr, nullptr};
        char* p = line;
        int field = 0;
        for (; *p != '\0' && *p != '\n'; ++p) {
            if (*p == '\t' && field < 2) {
                *p = '\0';
                fields[++field] = p + 1;
            }
        }
        const bool complete = *p == '\n' && field == 2;
        if (*p == '\n')
            *p++ = '\0';
        if (complete) {
            names[i].function = fields[0];
            names[i].file = fields[1];
            names[i].line = fields[2];
        }
        line = p;
    }
}

// Runs the symbolizer beside the program over the addresses of this process and fills in the names it found: it
// reads this process's modules while the handler waits. Missing, failing or overrunning, it leaves the names empty.
void FindFrameNames(const tagPrepared& prepared, const uintptr_t* addresses, int count, tagFrameNames* names)
{
    tagSymbolizerCall call;
    MakeSymbolizerCall(prepared, addresses, count, call);
    const ssize_t held = RunSymbolizer(prepared, call.arguments);
    if (held < 0)
        return;
    g_symbolText[held] = '\0';
    ReadFrameNames(g_symbolText, count, names);
}

// One line per frame from the faulting instruction outwards (every frame when it is not among them): with its
// source file "[file (line): function]", else "[address (module): file: function]" with a blank for each name
// that is not known.
void WriteCallStack(CPageWriter& page, const tagPrepared& prepared, const void* instruction)
{
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    int first = 0;
    bool exact = false;
    for (int i = 0; i < count; ++i) {
        if (instruction != nullptr && frames[i] == instruction) {
            first = i;
            exact = true;
            break;
        }
    }
    // The faulting instruction is looked up as it is; a return address by the call before it.
    uintptr_t lookups[kMaxFrames];
    for (int i = first; i < count; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        lookups[i - first] = (i == first && exact) || address == 0 ? address : address - 1;
    }
    tagFrameNames names[kMaxFrames];
    if (count > first)
        FindFrameNames(prepared, lookups, count - first, names);
    for (int i = first; i < count; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        if (address == 0)
            continue;
        const tagFrameNames& name = names[i - first];
        const char* function = name.function[0] != '\0' ? name.function : " ";
        page.Write("[");
        if (name.file[0] != '\0') {
            page.WriteEscaped(name.file, std::strlen(name.file));
            page.Write(" (");
            page.Write(name.line[0] != '\0' ? name.line : "0");
            page.Write("): ");
        } else {
            page.WriteHex(address);
            page.Write(" (");
            const char* module = ModuleName(prepared, address);
            page.WriteEscaped(module, std::strlen(module));
            page.Write("):  : ");
        }
        page.WriteEscaped(function, std::strlen(function));
        page.Write("]\r\n");
    }
}

void WriteStderr(const char* text)
{
    CPageWriter(STDERR_FILENO).Write(text);
}

void WritePage(int fd, const tagPrepared& prepared, const tagCrashInfo& info)
{
    CPageWriter page(fd);
    page.Write(prepared.head.data(), prepared.head.size());
    page.Write(prepared.version.data(), prepared.version.size());
    page.Write("Exception Code:");
    page.WriteHex(static_cast<uintptr_t>(static_cast<unsigned>(info.nSignal)));
    page.Write("\r\nException Address:");
    page.WriteHex(reinterpret_cast<uintptr_t>(info.pInstruction));
    page.Write("\r\n");
    // The diagnostic lines, the last pushed first.
    if (const CodeLineVector* lines = GetCodeLineVector()) {
        for (size_t i = lines->size(); i > 0; --i) {
            const std::string& line = (*lines)[i - 1];
            page.WriteEscaped(line.data(), line.size());
            page.Write("\r\n");
        }
    }
    // Then the recent trace lines, the newest first.
    for (size_t i = 0; i < RecentTraceLineCount(); ++i) {
        const char* line = RecentTraceLine(i);
        page.WriteEscaped(line, std::strlen(line));
        page.Write("\r\n");
    }
    page.Write(kSeparator);
    WriteCallStack(page, prepared, info.pInstruction);
    page.Write(prepared.tail.data(), prepared.tail.size());
}

// Starts the report program (no arguments, the page's folder as its current folder) and waits for it.
void RunReporter(const tagPrepared& prepared)
{
    // Only a report program that nobody but root or this user could have put there (the plug-in rules).
    const char* why = nullptr;
    if (AsResultCode(plat::CheckTrustedProgram(prepared.reporterPath, why)) != ResultCode::kSuccess) {
        if (why != nullptr) {
            WriteStderr("The crash-report program is not started: ");
            WriteStderr(why);
            WriteStderr(".\n");
        }
        return;
    }
    const pid_t child = ::_Fork();
    if (child == 0) {
        char* const arguments[] = {const_cast<char*>(prepared.reporterPath), nullptr};
        if (::chdir(prepared.pageFolder) == 0)
            ::execve(prepared.reporterPath, arguments, environ);
        ::_exit(127);
    }
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool PrepareCrashFilter()
{
    return PrepareCrashFilter(EnsureUserDataFolder(), plat::ProgramFolder());
}

bool PrepareCrashFilter(const std::string& pageFolder, const std::string& programFolder)
{
    if (pageFolder.empty())
        return false;
    auto* prepared = new tagPrepared{};
    if (!CopyPath(prepared->pageFolder, pageFolder) ||
        !CopyPath(prepared->pagePath, pageFolder + "/" + kCrashPageName) ||
        !CopyPath(prepared->reporterPath, programFolder + "/" + kCrashReporterName) ||
        !CopyPath(prepared->symbolizerPath, SymbolizerPath())) {
        delete prepared;
        return false;
    }
    prepared->head = PageHead();
    prepared->version = std::string("Version " VARDAMO_VERSION "\r\nBuilding Time:" VARDAMO_SOURCE_TIME "\r\n");
    prepared->tail = PageTail();
    ::dl_iterate_phdr(&AddModule, prepared);
    // The first walk of a stack loads the unwinder; it must not happen inside the signal handler.
    void* frames[4];
    ::backtrace(frames, 4);
    // An earlier preparation stays allocated: a crash may be reading it right now.
    __atomic_store_n(&g_pPrepared, prepared, __ATOMIC_RELEASE);
    return true;
}

int CrashFilter(const tagCrashInfo& info)
{
    char number[4] = {'0', '0', '\0', '\0'};
    const int signal = info.nSignal < 0 ? 0 : info.nSignal % 100;
    number[0] = static_cast<char>('0' + signal / 10);
    number[1] = static_cast<char>('0' + signal % 10);
    WriteStderr("Vardamo stopped after a fatal error (signal ");
    WriteStderr(number);
    WriteStderr(").\n");

    const tagPrepared* prepared = __atomic_load_n(&g_pPrepared, __ATOMIC_ACQUIRE);
    if (prepared == nullptr)
        return 1;
    // A new file under the page's name: whatever has the name (an old page, a planted link) is removed first, and
    // the page is never written through a link.
    ::unlink(prepared->pagePath);
    const int fd = ::open(prepared->pagePath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    WritePage(fd, *prepared, info);
    ::close(fd);
    RunReporter(*prepared);
    ::unlink(prepared->pagePath);
    return 1;
}
