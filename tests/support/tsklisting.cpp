#include "tsklisting.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "kernel/fs/tagfilenode.h"
#include "testpaths.h"

namespace testsupport {

std::string TskVolume::Harness(const std::string& command, const std::string& rest) const
{
    std::string env = disks.empty() ? "" : "VARDAMO_DISKS='" + disks + "' ";
    return RunCommand(env + "'" VARDAMO_HARNESS "' " + command + " " + argument + " " + rest + " 2>/dev/null");
}

// What fls lists, by MFT record: every name of the record (hard links), the system files, their streams and the
// nameless records of $OrphanFiles left out, and names in a folder's index that now point at another record.
std::multimap<uint32_t, TskEntry> FlsEntries(const std::string& image)
{
    std::multimap<uint32_t, TskEntry> out;
    std::map<std::string, uint32_t> folders{{"", kTskRootRecord}};
    static const std::regex line(R"(^(\S)/(\S) (\* )?(\d+)(-\d+-\d+)?(\(realloc\))?:\t([^\t]*)\t.*\t(\d+)\t\d+\t\d+$)");
    std::istringstream lines(RunCommand("fls -r -p -l '" + image + "'"));
    std::vector<std::pair<uint32_t, std::pair<std::string, TskEntry>>> pending;
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line))
            continue;
        std::string path = m[7];
        auto record = static_cast<uint32_t>(std::stoul(m[4]));
        bool folder = m[2] == "d";
        if (folder)
            folders[path] = record;
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
        TskEntry e;
        e.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        e.deleted = m[3].matched && !m[6].matched;
        e.folder = folder;
        e.size = std::stoull(m[8]);
        bool orphan = dir == "$OrphanFiles";
        if (m[6].matched || (path[0] == '$' && !orphan) || std::regex_match(e.name, std::regex(R"(OrphanFile-\d+)")))
            continue;
        pending.push_back({record, {orphan ? "$OrphanFiles" : dir, e}});
    }
    // A named stream is listed as "name:stream" after its file's own line; a ":" in a name of its own (ntfs-3g
    // writes them) has no such line before it.
    std::set<std::pair<uint32_t, std::string>> named;
    for (const auto& [record, item] : pending)
        named.insert({record, item.first + "/" + item.second.name});
    std::erase_if(pending, [&named](const auto& p) {
        const std::string& name = p.second.second.name;
        size_t colon = name.rfind(':');
        return colon != std::string::npos && named.count({p.first, p.second.first + "/" + name.substr(0, colon)}) != 0;
    });
    for (auto& [record, item] : pending) {
        item.second.parent = item.first == "$OrphanFiles" ? kTskOrphan : folders.at(item.first);
        out.emplace(record, item.second);
    }
    return out;
}


namespace {

// A listed path as the harness escapes it ("\\", "\t", "\n", "\r"), back to its bytes.
std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

}  // namespace

// What `vardamo-harness ls` lists, by record: the folder "Lost Files" and the folders made up in it left out
// (what lies below them has lost its folder).
std::map<uint32_t, TskEntry> HarnessEntries(const TskVolume& v)
{
    std::map<uint32_t, TskEntry> out;
    static const std::regex line(R"(^(\d+)\t(\d+)\t(live|deleted)\t([0-9a-f]+)\t(\d+)\t[^\t]*\t[^\t]*\t(.*)$)");
    static const std::regex madeUp(R"(^Lost Files(/\$Dir\d{5})?$)");
    std::istringstream lines(v.Harness(v.list, v.listArguments));
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            ADD_FAILURE() << v.what << ": " << v.list << " printed " << text;
            continue;
        }
        std::string path = Unescaped(m[6]);
        auto id = static_cast<uint32_t>(std::stoul(m[1]));
        bool folder = (std::stoul(m[4], nullptr, 16) & kAttrDirectory) != 0;
        if (folder && std::regex_match(path, madeUp))
            continue;
        // The system's own folders ($Extend) are not listed by fls.
        auto parent = static_cast<uint32_t>(std::stoul(m[2]));
        if (parent > kLostFilesNodeId && parent < 12)
            continue;
        TskEntry e;
        e.name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        e.parent = parent == kRootNodeId ? kTskRootRecord : parent == kLostFilesNodeId ? kTskOrphan : parent;
        e.deleted = m[3] == "deleted";
        e.folder = folder;
        e.size = std::stoull(m[5]);
        e.compressed = (std::stoul(m[4], nullptr, 16) & kAttrCompressed) != 0;
        e.encrypted = (std::stoul(m[4], nullptr, 16) & kAttrEncrypted) != 0;
        out[id] = e;
    }
    return out;
}

// The listings agree: every file with data and every folder with such a file below it (what a tree shows) that
// fls lists is listed, and everything listed is in fls, with one of its names, its folder (or none, for what
// fls cannot place), its size and its state.
void CompareListings(const TskVolume& v, const std::map<uint32_t, TskEntry>& ours)
{
    std::multimap<uint32_t, TskEntry> fls = FlsEntries(v.image);
    for (const auto& [record, e] : fls) {
        auto it = ours.find(record);
        if (it == ours.end()) {
            EXPECT_TRUE(e.folder || e.size == 0) << v.what << ": record " << record << " (" << e.name
                                                 << ") is not listed";
            continue;
        }
        const TskEntry& o = it->second;
        EXPECT_EQ(o.deleted, e.deleted) << v.what << ": record " << record << " " << e.name;
        EXPECT_EQ(o.folder, e.folder) << v.what << ": record " << record << " " << e.name;
        if (!e.folder) {
            EXPECT_EQ(o.size, e.size) << v.what << ": record " << record << " " << e.name;
        }
    }
    for (const auto& [record, o] : ours) {
        auto [first, last] = fls.equal_range(record);
        if (first == last) {
            ADD_FAILURE() << v.what << ": record " << record << " (" << o.name << ") is not listed by fls";
            continue;
        }
        bool named = false;
        bool placed = false;
        for (auto it = first; it != last; ++it) {
            named = named || it->second.name == o.name;
            placed = placed || it->second.parent == o.parent ||
                     (it->second.parent == kTskOrphan && ours.count(o.parent) == 0);
        }
        EXPECT_TRUE(named) << v.what << ": record " << record << " is named " << o.name;
        EXPECT_TRUE(placed) << v.what << ": record " << record << " " << o.name << " lies in " << o.parent;
    }
}

}  // namespace testsupport
