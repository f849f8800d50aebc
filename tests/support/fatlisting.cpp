/*
 * Brings file listings from three sources, the fls tool, the harness program and a KNodeTree in
 * memory, into one form so that tests can compare them. Each reader lowers the ASCII letters of
 * paths and writes times as the same 19-character text. AsTreeShowsIt reduces a full listing to
 * what has content, and Keys turns a listing into sorted strings, because the sources list their
 * entries in different orders.
 */
#include "fatlisting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "kernel/fs/knodetree.h"
#include "platform/textconv.h"
#include "platform/timeconv.h"
#include "testpaths.h"

namespace testsupport {

// Zero stands for no time and gets the all-zero text that HarnessListing also uses, so missing
// times compare equal.
std::string DosText(uint64_t fileTime)
{
    if (fileTime == 0)
        return "0000-00-00 00:00:00";
    plat::CalendarTime c = plat::FileTimeToCalendar(fileTime);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

// Two separators in a row give an empty part, but one at the end of the line adds none: "a\t\tb"
// has three parts, "a\t" has one. The field counts checked by the callers depend on this.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

std::vector<Listed> FlsListing(const std::string& image, uint64_t offset)
{
    std::vector<Listed> out;
    std::stringstream in(RunCommand("fls -r -p -l -z UTC -o " + std::to_string(offset) + " '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        // Lines too short to hold the size in field 6, or a type in field 0, are passed over.
        if (f.size() < 7 || f[0].size() < 3)
            continue;
        Listed e;
        e.folder = f[0][0] == 'd';
        // Field 0 looks like "r/r * 45:": the type, a star when the entry is deleted, then the
        // inode. The number is read from after the last space and stops at the colon, giving 45.
        e.deleted = f[0].find(" * ") != std::string::npos;
        e.inode = std::strtoull(f[0].substr(f[0].rfind(' ') + 1).c_str(), nullptr, 10);
        e.path = plat::AsciiLower(f[1]);
        // Virtual entries, the orphan folder with its content and the volume label are dropped, as
        // they are not files or folders of the volume itself. The path is already in lower case
        // here.
        if (f[0][0] == 'v' || f[0][0] == 'V' || e.path.rfind("$orphanfiles", 0) == 0 ||
            e.path.find("(volume label entry)") != std::string::npos)
            continue;
        // The first 19 characters are the date and time; the zone after them is cut off.
        e.modified = f[2].substr(0, 19);
        e.size = std::strtoull(f[6].c_str(), nullptr, 10);
        out.push_back(e);
    }
    return out;
}

std::vector<Listed> HarnessListing(const std::string& arguments, std::vector<Listed>* lost)
{
    std::vector<Listed> out;
    int code = -1;
    std::stringstream in(RunCommand("TZ=UTC '" VARDAMO_HARNESS "' " + arguments + " 2>/dev/null", &code));
    // A failing exit code marks the test as failed but does not stop it, so the lines that were
    // printed are still returned.
    EXPECT_EQ(code, 0) << arguments;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 8)
            continue;
        const bool inLost = f[7] == "Lost Files" || f[7].rfind("Lost Files/", 0) == 0;
        // The "Lost Files" folder itself is never listed. What lies below it goes to lost, or is
        // dropped when lost is null, which also ensures that the pointer is not null where it is
        // dereferenced below.
        if (inLost && (lost == nullptr || f[7] == "Lost Files"))
            continue;
        Listed e;
        e.inode = std::strtoull(f[0].c_str(), nullptr, 10);
        e.deleted = f[2] == "deleted";
        // The attributes are hexadecimal, and 0x10 is the directory bit of FAT.
        e.folder = (std::strtoul(f[3].c_str(), nullptr, 16) & 0x10) != 0;
        e.size = std::strtoull(f[4].c_str(), nullptr, 10);
        // A time of 20 characters such as 2024-01-02T03:04:05Z loses its T and Z; another length
        // means no time.
        e.modified = f[6].size() == 20 ? f[6].substr(0, 10) + " " + f[6].substr(11, 8) : "0000-00-00 00:00:00";
        e.path = plat::AsciiLower(f[7]);
        (inLost ? *lost : out).push_back(e);
    }
    return out;
}

// Keeps files with content and the folders that have such a file at some depth below them. The
// result holds the files first, then the folders, not the order of the input.
std::vector<Listed> AsTreeShowsIt(const std::vector<Listed>& all)
{
    std::vector<Listed> files;
    for (const Listed& e : all)
        if (!e.folder && e.size > 0)
            files.push_back(e);
    std::vector<Listed> out = files;
    for (const Listed& e : all) {
        if (!e.folder)
            continue;
        // The slash keeps a folder "a/b" from being held by a file "a/bc.txt".
        bool kept = std::any_of(files.begin(), files.end(),
                                [&](const Listed& f) { return f.path.rfind(e.path + "/", 0) == 0; });
        if (kept)
            out.push_back(e);
    }
    return out;
}

// Walks the tree with a stack of its own instead of recursion. Entries point to the tree's
// records, so the tree must outlive them, and their inode is not filled in. With lost null,
// entries from Lost Files go into the main list, whereas HarnessListing drops them.
std::vector<Listed> TreeListing(const KNodeTree& tree, std::vector<Listed>* lost)
{
    std::vector<Listed> out;
    struct Item {
        const tagTreeNode* node;
        std::string path;
        bool inLost;
    };
    std::vector<Item> pending;
    for (const tagTreeNode* c = tree.GetFirstChild(tree.GetRoot()); c != nullptr; c = tree.GetNextSibling(c))
        pending.push_back({c, "", c->pRecord->u32Id == kLostFilesNodeId && (c->pRecord->u8State & kStateVirtual)});
    while (!pending.empty()) {
        // Copied before the pop, because removing the element destroys it and the pushes below may
        // move the storage.
        Item item = pending.back();
        pending.pop_back();
        const auto* r = static_cast<const tagFatFileNode*>(item.node->pRecord);
        std::string path = item.path.empty() ? r->pName : item.path + "/" + r->pName;
        for (const tagTreeNode* c = tree.GetFirstChild(item.node); c != nullptr; c = tree.GetNextSibling(c))
            pending.push_back({c, path, item.inLost});
        // The empty parent path limits this to the top-level folder itself, so a deeper record
        // with the same id would still be listed.
        if (item.inLost && r->u32Id == kLostFilesNodeId && item.path.empty())
            continue;
        Listed e;
        e.path = plat::AsciiLower(path);
        e.folder = IsFolderRecord(r);
        e.deleted = (r->u8State & kStateDeleted) != 0;
        e.size = r->u64Size;
        e.modified = DosText(r->u64Modified);
        e.record = r;
        (item.inLost ? (lost != nullptr ? *lost : out) : out).push_back(e);
    }
    return out;
}

std::vector<std::string> Keys(const std::vector<Listed>& list)
{
    std::vector<std::string> keys;
    for (const Listed& e : list)
        keys.push_back(e.Key());
    // Duplicates are kept, so an entry listed twice by one source and once by the other still
    // shows as a difference.
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace testsupport
