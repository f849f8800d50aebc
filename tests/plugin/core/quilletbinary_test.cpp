/*
 * Runs nm and ldd on the built binary named by VARDAMO_QUILLET and judges their printed lines, so
 * exports and dependencies are checked on the file itself. That macro must be a string literal,
 * because it is joined into the shell command at compile time. Where it is not defined, no test
 * here is compiled.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testpaths.h"

#ifdef VARDAMO_QUILLET

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

}  // namespace

TEST(QuilletBinary, ExportsOnlyTheFactoryFunction)
{
    int code = -1;
    const std::string out = testsupport::RunCommand("nm -D --defined-only '" VARDAMO_QUILLET "'", &code);
    ASSERT_EQ(code, 0);
    const std::vector<std::string> symbols = Lines(out);
    // One line stands for one defined dynamic symbol, so a second export fails here; the T below
    // marks a global symbol in the code section.
    ASSERT_EQ(symbols.size(), 1u) << out;
    EXPECT_NE(symbols[0].find(" T GetRawFileTypeFactory"), std::string::npos) << out;
}

TEST(QuilletBinary, NeedsOnlySystemLibraries)
{
    int code = -1;
    const std::string out = testsupport::RunCommand("ldd '" VARDAMO_QUILLET "'", &code);
    ASSERT_EQ(code, 0) << out;
    const std::vector<std::string> lines = Lines(out);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        // "libX.so.N => /lib/... (0x...)", the vDSO, or the dynamic loader itself.
        const bool system = line.find("=> /lib/") != std::string::npos ||
                            line.find("=> /usr/lib/") != std::string::npos ||
                            line.find("linux-vdso") != std::string::npos ||
                            line.find("ld-linux") != std::string::npos;
        EXPECT_TRUE(system) << line;
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
        // A path inside the source tree would tie the binary to this build directory.
        EXPECT_EQ(line.find(VARDAMO_SOURCE_DIR), std::string::npos) << line;
    }
}

#endif
