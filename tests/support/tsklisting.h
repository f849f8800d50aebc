// The NTFS listings of the harness against The Sleuth Kit: what `fls -r -p -l` lists on a volume image and what
// a harness listing command (`ls`, or `lsfound` for a candidate of the full scan) prints, compared record by record.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace testsupport {

constexpr uint32_t kTskRootRecord = 5;
constexpr uint32_t kTskOrphan = UINT32_MAX;  // fls lists it under $OrphanFiles: its folder is not known

struct TskEntry {
    std::string name;
    uint32_t parent = 0;
    bool deleted = false;
    bool folder = false;
    uint64_t size = 0;
    bool compressed = false;
    bool encrypted = false;
};

// What fls lists on the image, by MFT record: every name of the record (hard links), the system files, their
// streams and the nameless records of $OrphanFiles left out, and names in a folder's index that now point at
// another record.
std::multimap<uint32_t, TskEntry> FlsEntries(const std::string& image);

// How the harness reaches a volume: "--image PATH", or an index of the volume list with the disks attached.
struct TskVolume {
    std::string what;
    std::string argument;   // the VOLUME argument
    std::string disks;      // VARDAMO_DISKS, when the volume comes from the volume list
    std::string image;      // the file system's bytes from its first sector, for fls and icat
    std::string list = "ls";  // the listing command, and what follows the VOLUME argument
    std::string listArguments;

    // Runs `vardamo-harness COMMAND VOLUME REST` and returns its standard output.
    std::string Harness(const std::string& command, const std::string& rest = "") const;
};

// What the volume's listing command prints, by record: the folder "Lost Files" and the folders made up in it left
// out (what lies below them has lost its folder).
std::map<uint32_t, TskEntry> HarnessEntries(const TskVolume& v);

// The listings agree: every file with data and every folder with such a file below it (what a tree shows) that
// fls lists is listed, and everything listed is in fls, with one of its names, its folder (or none, for what fls
// cannot place), its size and its state. Differences are test failures.
void CompareListings(const TskVolume& v, const std::map<uint32_t, TskEntry>& ours);

}  // namespace testsupport
