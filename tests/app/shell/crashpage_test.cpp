// The crash page after real crashes in child processes: its parts in order, the diagnostic lines last first and
// unable to break out of the text box, the call stack from the faulting instruction, the report program started in
// the page's folder and waited for, and the page gone afterwards, also when there is no report program or a link
// was planted under the page's name.
#include "app/shell/crashfilter.h"
#include "app/shell/crashguard.h"
#include "app/shell/crashsymbols.h"
#include "kernel/base/debugtrace.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadWholeFile;

// A page folder, and a program folder whose report program copies the page (it is deleted after) and notes its
// folder and its argument count.
struct tagCrashFolders {
    std::string pages;
    std::string program;
    std::string out;
};

// The report program is planted as told: "" none, "ok", "group-writable", or "link" (to a good one elsewhere).
tagCrashFolders MakeFolders(const std::string& name, const std::string& reporter)
{
    const std::string root = testsupport::ScratchFolder("crash-" + name);
    tagCrashFolders folders{root + "/data", root + "/program", root + "/out"};
    for (const std::string& folder : {folders.pages, folders.program, folders.out})
        ::mkdir(folder.c_str(), 0755);
    if (!reporter.empty()) {
        const std::string path = folders.program + "/Tolvane.exe";
        const std::string file = reporter == "link" ? root + "/elsewhere" : path;
        std::ofstream(file) << "#!/bin/sh\ncp tolvane.htm \"$CRASH_OUT/page.htm\"\npwd > \"$CRASH_OUT/cwd\"\n"
                               "echo $# > \"$CRASH_OUT/argc\"\n";
        ::chmod(file.c_str(), reporter == "group-writable" ? 0775 : 0755);
        if (reporter == "link") {
            EXPECT_EQ(::symlink(file.c_str(), path.c_str()), 0) << path << ": " << std::strerror(errno);
        }
    }
    ::setenv("CRASH_OUT", folders.out.c_str(), 1);
    return folders;
}

[[noreturn]] void CrashWithLines(const tagCrashFolders& folders, std::initializer_list<const char*> lines,
                                 bool fault)
{
    GetCodeLineVector()->clear();
    for (const char* line : lines)
        AddCodeLine(line);
    ClearRecentTraceLines();
    if (fault)
        DebugTrace("trace <%d>\n", 1);
    CCrashGuard guard;
    PrepareCrashFilter(folders.pages, folders.program);
    guard.Run([fault]() -> int {
        if (!fault)
            throw std::runtime_error("broken");
        // A page that may not be read: a real fault.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return *static_cast<volatile int*>(page);
    });
    std::exit(0);
}

class CrashPageDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashPageDeathTest, RealFaultWritesThePageRunsTheReporterAndDeletesThePage)
{
    const tagCrashFolders folders = MakeFolders("fault", "ok");
    EXPECT_EXIT(CrashWithLines(folders, {"A", "B", "C", "</textarea><script>x&y</script>"}, true),
                ::testing::ExitedWithCode(128 + SIGSEGV), "fatal error");

    const std::string page = ReadWholeFile(folders.out + "/page.htm");
    ASSERT_FALSE(page.empty()) << "the report program saw no page";
    EXPECT_EQ(page.rfind("<html>", 0), 0u);
    const std::regex parts(
        "<textarea rows=\"14\" name=\"Tolvane\" cols=\"46\">"
        "Version 4\\.6\\.5\r\nBuilding Time:[A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
        "Exception Code:0x0000000b\r\nException Address:0x([0-9a-f]{8,})\r\n"
        "&lt;/textarea&gt;&lt;script&gt;x&amp;y&lt;/script&gt;\r\nC\r\nB\r\nA\r\ntrace &lt;1&gt;\r\n"
        "\\*{41}\r\n"
        "((\\[[^\r\n]*\\]\r\n)+)"
        "</textarea>");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page, match, parts)) << page;
    // The stack starts at the faulting instruction, in this test's source, and names its functions with their
    // files and lines (the test program has debug information); frames without it keep address and module.
    const std::string stack = match[2].str();
    EXPECT_TRUE(std::regex_search(stack, std::regex("^\\[[^\r\n]*crashpage_test\\.cpp \\([0-9]+\\): [^\r\n]*"
                                                    "CrashWithLines[^\r\n]*\\]\r\n")))
        << stack;
    EXPECT_TRUE(std::regex_search(stack, std::regex("\\[[^\r\n]*crashguard\\.cpp \\([0-9]+\\): CCrashGuard::Run\\(|"
                                                    "\\[[^\r\n]*\\([0-9]+\\): CCrashGuard::Run\\(")))
        << stack;
    EXPECT_NE(stack.find("RealFaultWritesThePageRunsTheReporterAndDeletesThePage_Test::TestBody()]"),
              std::string::npos)
        << stack;
    EXPECT_TRUE(std::regex_search(stack, std::regex("\\[0x[0-9a-f]{8,} \\(vardamo_app_tests\\):  : [^ \r\n]")))
        << "a frame without debug information has its address, module and name: " << stack;
    EXPECT_EQ(page.find("</textarea>"), page.rfind("</textarea>")) << "only the page's own end of the text box";
    EXPECT_NE(page.find("name=\"sendtoemail\" value=\"support@"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 9), "</html>\r\n");

    // Started without arguments in the page's folder, waited for (its copy is complete), then the page went.
    EXPECT_EQ(ReadWholeFile(folders.out + "/cwd"), folders.pages + "\n");
    EXPECT_EQ(ReadWholeFile(folders.out + "/argc"), "0\n");
    EXPECT_FALSE(::access((folders.pages + "/tolvane.htm").c_str(), F_OK) == 0);
}

TEST_F(CrashPageDeathTest, EdgeCases)
{
    struct {
        const char* name;
        const char* reporter;
        bool fault;
        bool plantLink;
        const char* expected;  // in the page the reporter saw; "" when it must not have run
    } cases[] = {
        // Without diagnostic lines the separator follows the exception part directly; an exception has no
        // address.
        {"no-lines", "ok", false, false,
         "Exception Code:0x00000006\r\nException Address:0x00000000\r\n*****************************************"
         "\r\n"},
        {"no-reporter", "", true, false, ""},
        // A report program that others could have changed, or a link in its place, is not started.
        {"group-writable-reporter", "group-writable", true, false, ""},
        {"linked-reporter", "link", true, false, ""},
        // A link planted under the page's name is removed, never written through.
        {"planted-link", "ok", true, true, "Exception Code:0x0000000b\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tagCrashFolders folders = MakeFolders(c.name, c.reporter);
        const std::string victim = folders.out + "/victim.txt";
        std::ofstream(victim) << "keep";
        if (c.plantLink) {
            ASSERT_EQ(::symlink(victim.c_str(), (folders.pages + "/tolvane.htm").c_str()), 0);
        }
        EXPECT_EXIT(CrashWithLines(folders, {}, c.fault), ::testing::ExitedWithCode(128 + (c.fault ? SIGSEGV : SIGABRT)),
                    "fatal error");
        const std::string page = ReadWholeFile(folders.out + "/page.htm");
        if (c.expected[0] == '\0')
            EXPECT_TRUE(page.empty());
        else
            EXPECT_NE(page.find(c.expected), std::string::npos) << page;
        EXPECT_EQ(ReadWholeFile(victim), "keep");
        struct stat info;
        EXPECT_NE(::lstat((folders.pages + "/tolvane.htm").c_str(), &info), 0) << "the page stayed";
    }
}

TEST_F(CrashPageDeathTest, PageThatCannotBeCreatedStartsNoReporter)
{
    const tagCrashFolders folders = MakeFolders("no-folder", "ok");
    // The page's folder is a file: the page cannot be created.
    std::ofstream(folders.pages + "-file") << "x";
    const tagCrashFolders broken{folders.pages + "-file", folders.program, folders.out};
    EXPECT_EXIT(CrashWithLines(broken, {"A"}, true), ::testing::ExitedWithCode(128 + SIGSEGV), "fatal error");
    EXPECT_TRUE(ReadWholeFile(folders.out + "/page.htm").empty());
    EXPECT_TRUE(ReadWholeFile(folders.out + "/cwd").empty()) << "the report program ran";
}

// The names come from this process's own modules: a function of this test, with its file and line; an address of
// no module has none.
__attribute__((noinline)) int NamedForTheSymbolizer(int x)
{
    return x * 3 + 1;
}

TEST(CrashSymbols, NamesAFunctionOfThisProcessWithItsFileAndLine)
{
    EXPECT_EQ(NamedForTheSymbolizer(1), 4);
    const auto function = reinterpret_cast<uintptr_t>(&NamedForTheSymbolizer);
    const std::vector<tagCodeSymbol> symbols = SymbolizeAddresses(::getpid(), {function, 16});
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0].function, "(anonymous namespace)::NamedForTheSymbolizer(int)");
    EXPECT_NE(symbols[0].file.find("crashpage_test.cpp"), std::string::npos) << symbols[0].file;
    EXPECT_GT(symbols[0].line, 0);
    EXPECT_TRUE(symbols[1].function.empty());
    EXPECT_TRUE(symbols[1].file.empty());
    // A process that is not there: nothing, and no failure.
    const std::vector<tagCodeSymbol> none = SymbolizeAddresses(0x7ffffff0, {function});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].function.empty());
}

}  // namespace
