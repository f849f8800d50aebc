// A listed NTFS volume for tests: the reader over an image file, its records by path.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "fakevolumeio.h"
#include "kernel/fs/ntfs/kntfsfilesystem.h"

namespace testsupport {

struct NtfsListing {
    std::unique_ptr<FakeVolumeIO> volume;
    std::unique_ptr<KNtfsFileSystem> fs;
    uint32_t result = 87;
    // Every listed record (nodes 0 and 1 left out) by its path from the root, "/" between the names; a record
    // whose parent is not listed starts with "?<parent id>/".
    std::map<std::string, const tagNtfsFileNode*> paths;

    // Lists the image (LoadFileSystem(-1)); result holds what it returned.
    explicit NtfsListing(const std::string& image);
    const tagNtfsFileNode* Find(const std::string& path) const;
};

// The whole content of a stream (deleted after), or "<null>".
std::string ReadStream(IOutStream* stream);

}  // namespace testsupport
