// Where the tests find their images: those our scripts make into the build tree, and those committed under
// tests/fixtures (the real images of others, and images that need a FUSE mount to make).
#pragma once

#include <string>

namespace testsupport {

// A file made by tests/fixtures (build tree).
std::string TestData(const std::string& name);

// An image committed compressed under tests/fixtures, e.g. "ntfs/ntfs-features.img.xz" or
// "fs-images/fat16.raw.gz", decompressed once into the build tree. A missing or broken one fails the running test
// and gives "".
std::string CommittedFixture(const std::string& relativePath);

// A tar archive committed under tests/fixtures (.tar.xz or .tar.gz), unpacked once into a folder of the build tree
// named after it; returns that folder. A missing or broken one fails the running test and gives "".
std::string CommittedArchive(const std::string& relativePath);

// A fresh, empty folder for one test's output, below the build tree.
std::string ScratchFolder(const std::string& name);

// Runs a command through /bin/sh and returns its standard output; exitCode receives its exit status.
std::string RunCommand(const std::string& command, int* exitCode = nullptr);

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace testsupport
