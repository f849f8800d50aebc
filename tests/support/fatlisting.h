// FAT listings compared with The Sleuth Kit: its `fls` listing of a volume image and a reader's tree, as the same
// kind of rows, for the FAT reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/fs/tagfilenode.h"

class KNodeTree;
struct tagFatFileNode;

namespace testsupport {

// One file or folder as a listing shows it: the path from the root (lower case, since The Sleuth Kit applies the
// lower-case flags of short names), deleted or not, and for files the size and modification time.
struct Listed {
    std::string path;
    bool folder = false;
    bool deleted = false;
    uint64_t size = 0;
    std::string modified;  // "YYYY-MM-DD HH:MM:SS" of the DOS stamp
    uint64_t inode = 0;    // The Sleuth Kit's address (its own listing only)
    const tagFatFileNode* record = nullptr;  // ours only

    std::string Key() const
    {
        std::string key = std::string(folder ? "d " : "f ") + (deleted ? "* " : "  ") + path;
        if (!folder)
            key += " " + std::to_string(size) + " " + modified;
        return key;
    }
};

// "YYYY-MM-DD HH:MM:SS" of a FILETIME that holds a DOS stamp; zeros for 0.
std::string DosText(uint64_t fileTime);
std::vector<std::string> Split(const std::string& line, char sep);
// `fls -r -p -l -z UTC`: every entry but the volume label, the virtual files and the orphans. With an offset, the
// volume starting at that sector of the image.
std::vector<Listed> FlsListing(const std::string& image, uint64_t offset = 0);
// A listing command of the harness ("ls --image 'PATH'", "lsfound --image 'PATH' RANK") run in UTC: id, parent
// id, state, attributes, size, creation and modification time, path. What lies in "Lost Files" goes into lost when
// given, else it is left out.
std::vector<Listed> HarnessListing(const std::string& arguments, std::vector<Listed>* lost = nullptr);
// What our tree shows of The Sleuth Kit's listing: files with data, and the folders above them.
std::vector<Listed> AsTreeShowsIt(const std::vector<Listed>& all);
// The tree below the root, "Lost Files" apart (into lost when given, else left out).
std::vector<Listed> TreeListing(const KNodeTree& tree, std::vector<Listed>* lost = nullptr);
// The rows' keys, sorted.
std::vector<std::string> Keys(const std::vector<Listed>& list);

}  // namespace testsupport
