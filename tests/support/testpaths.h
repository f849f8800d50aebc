// Where the tests find their images: our own generated ones, and the real images of others.
#pragma once

#include <string>

namespace testsupport {

// A file made by tests/fixtures (build tree).
std::string TestData(const std::string& name);

// A real image of ../shared/fixtures, decompressed (.gz or .xz) into the build tree once. Empty when the shared
// fixtures are not present; the caller then skips with GTEST_SKIP.
std::string SharedFixture(const std::string& relativePath);

// An image committed compressed beside its generator under tests/fixtures (for images that need a FUSE mount to
// make), e.g. "ntfs/ntfs-features.img.xz", decompressed once into the build tree; "" when it is missing.
std::string CommittedFixture(const std::string& relativePath);

// A tar archive of ../shared/fixtures (.tar.xz or .tar.gz), unpacked once into a folder of the build tree named
// after it; returns that folder, or "" when the shared fixtures are not present (then GTEST_SKIP).
std::string SharedArchive(const std::string& relativePath);

// A fresh, empty folder for one test's output, below the build tree.
std::string ScratchFolder(const std::string& name);

// Runs a command through /bin/sh and returns its standard output; exitCode receives its exit status.
std::string RunCommand(const std::string& command, int* exitCode = nullptr);

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace testsupport
