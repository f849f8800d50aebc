// The rules for programs the program starts (the plug-in rules and an execute bit), in both forms: the one that
// explains, and the one a signal handler may call.
#include "platform/plugins.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

TEST(TrustedProgram, OnlyARegularExecutableFileOfRootOrTheUserThatOthersCannotWrite)
{
    const std::string folder = testsupport::ScratchFolder("trusted-program");
    // The mode is set by chmod after the file exists, because the umask could strip the group and
    // other write bits at creation.
    auto plant = [&](const std::string& name, mode_t mode) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
        return path;
    };
    // The link points to a program that passes by itself, so its refusal can only come from being
    // a link.
    const std::string good = plant("good", 0755);
    ASSERT_EQ(::symlink(good.c_str(), (folder + "/link").c_str()), 0);
    ::mkdir((folder + "/folder").c_str(), 0755);
    // Code 0 goes with an empty reason, 5 with a refusal by the rules, and 2 with a path that does
    // not exist.
    struct {
        std::string path;
        uint32_t code;
        const char* why;
    } cases[] = {
        {good, 0, ""},
        {plant("owner-only", 0700), 0, ""},
        {plant("group-writable", 0775), 5, "writable by group or others"},
        {plant("other-writable", 0757), 5, "writable by group or others"},
        {plant("not-executable", 0644), 5, "not executable"},
        {folder + "/link", 5, "a symbolic link"},
        {folder + "/folder", 5, "not a regular file"},
        {folder + "/missing", 2, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts non-empty so that a success which left the old text in place would fail.
        std::string why = "stale";
        EXPECT_EQ(plat::CheckTrustedProgram(c.path, why), c.code);
        EXPECT_EQ(why, c.why);
        const char* fixed = nullptr;
        EXPECT_EQ(plat::CheckTrustedProgram(c.path.c_str(), fixed), c.code);
        // The pointer form's text is compared for rule refusals only; for success and the missing
        // file just the code counts.
        if (c.code == 5) {
            EXPECT_STREQ(fixed, c.why);
        }
    }
}
