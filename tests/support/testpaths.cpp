/*
 * Resolves test file paths and prepares compressed fixtures by running gzip, xz or tar through the
 * shell. Results are cached under the build tree: a target that already exists is returned without
 * looking at its source again, so a changed fixture takes effect only once the old target is
 * deleted. New output is first written under a name carrying the process id, then renamed to its
 * final one.
 */
#include "testpaths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

std::string TestData(const std::string& name)
{
    return std::string(VARDAMO_TESTDATA) + "/" + name;
}

namespace {

// A .gz or .xz file decompressed once into target (any other file is used where it lies); "" when the source is
// missing or cannot be decompressed.
std::string Decompressed(const fs::path& source, const fs::path& target)
{
    if (!fs::exists(source))
        return {};
    std::string ext = source.extension().string();
    if (ext != ".gz" && ext != ".xz")
        return source.string();
    if (fs::exists(target))
        return target.string();
    fs::create_directories(target.parent_path());
    std::string tool = ext == ".gz" ? "gzip" : "xz";
    fs::path partial = target;
    partial += ".part" + std::to_string(::getpid());
    std::string command = tool + " -dc '" + source.string() + "' > '" + partial.string() + "'";
    int code = 0;
    RunCommand(command, &code);
    // The rename below is reached only after a successful exit, so truncated output never takes
    // the target's name.
    if (code != 0)
        return {};
    fs::rename(partial, target);
    return target.string();
}

fs::path FixtureSource(const std::string& relativePath)
{
    return fs::path(VARDAMO_SOURCE_DIR) / "tests" / "fixtures" / relativePath;
}

}  // namespace

std::string CommittedFixture(const std::string& relativePath)
{
    fs::path source = FixtureSource(relativePath);
    // The stem drops the folder and the last extension, so "fs-images/fat16.raw.gz" becomes
    // "committed/fat16.raw". Fixtures in different folders therefore need different stems, or the
    // second would get the first one's data.
    std::string path = Decompressed(source, fs::path(VARDAMO_TESTDATA) / "committed" / source.stem());
    if (path.empty())
        ADD_FAILURE() << "the fixture " << source.string() << " is missing or cannot be decompressed";
    return path;
}

std::string CommittedArchive(const std::string& relativePath)
{
    fs::path source = FixtureSource(relativePath);
    if (!fs::exists(source)) {
        ADD_FAILURE() << "the fixture " << source.string() << " is missing";
        return {};
    }
    std::string name = source.filename().string();
    for (const char* suffix : {".tar.xz", ".tar.gz"}) {
        std::string ending(suffix);
        // Strips the double extension, which stem() would only half remove: "a.tar.xz" becomes
        // "a".
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            name.resize(name.size() - ending.size());
    }
    fs::path target = fs::path(VARDAMO_TESTDATA) / "committed" / name;
    if (fs::exists(target))
        return target.string();
    fs::create_directories(target.parent_path());
    // Unpacked beside the target and renamed into place, so that tests running at once never see half of it.
    fs::path partial = target;
    partial += ".part" + std::to_string(::getpid());
    fs::create_directories(partial);
    int code = 0;
    RunCommand("tar -xaf '" + source.string() + "' -C '" + partial.string() + "'", &code);
    std::error_code ec;
    if (code != 0) {
        fs::remove_all(partial, ec);
        ADD_FAILURE() << "the fixture " << source.string() << " cannot be unpacked";
        return {};
    }
    // Renaming a folder onto one that exists and is not empty fails, so the process that finishes
    // second drops its own copy and returns the one in place.
    fs::rename(partial, target, ec);
    if (ec)
        fs::remove_all(partial, ec);   // another test got there first
    return fs::exists(target) ? target.string() : std::string();
}

std::string ScratchFolder(const std::string& name)
{
    fs::path dir = fs::path(VARDAMO_TESTDATA) / "scratch" / name;
    std::error_code ec;
    // Leftovers of an earlier run go first. Tests that run at the same time need different names,
    // or one would delete the other's output.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir.string();
}

std::string RunCommand(const std::string& command, int* exitCode)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (exitCode != nullptr)
            *exitCode = -1;
        return output;
    }
    std::array<char, 65536> chunk;
    size_t n;
    // Reads until the command closes its output, so it cannot block on a full pipe while pclose
    // waits for it. Appending by length keeps zero bytes.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), n);
    int status = ::pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, as does a failed popen.
    if (exitCode != nullptr)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// A missing file and an empty one both give "", so callers cannot tell them apart.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace testsupport
