// The lines of the `ls` listing: the tree walked depth first in child order, one line per node, formatted on
// several threads in runs of consecutive lines and written in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/fs/knodetree.h"

namespace harness {

// Appends the text with tabs, line breaks and backslashes as \t, \n, \r and \\.
void AppendEscaped(std::string& out, const char* text);

// A place in the depth-first walk below the root: a node and its level (0: a child of the root).
struct WalkPos {
    const tagTreeNode* node = nullptr;
    uint32_t depth = 0;
};

// The walk's first node; false when the root has no children.
bool FirstInWalk(const KNodeTree& tree, WalkPos& pos);
// The next node of the walk: the node's first child, else the next sibling of the node or of its nearest ancestor
// that has one. False at the end of the walk. Climbs at most the node's level.
bool NextInWalk(const KNodeTree& tree, WalkPos& pos);

// The path of the walk's current node from the root: names escaped (AppendEscaped), joined with "/". Each name is
// appended where its parent's path ends.
class WalkPath {
public:
    // The walk reached this node (its parent's path is the current path up to that level).
    void Enter(const WalkPos& pos);
    // Starts at a node anywhere in the walk: its path is made from its ancestors.
    void StartAt(const KNodeTree& tree, const WalkPos& pos);
    const std::string& Path() const { return m_Path; }
    // Room for the paths of most volumes, made ahead so that a thread that walks seldom allocates.
    void Reserve()
    {
        m_Path.reserve(1024);
        m_Ends.reserve(64);
        m_Ancestors.reserve(64);
    }

private:
    std::string m_Path;
    std::vector<size_t> m_Ends{0};   // where the path of each level's parent ends
    std::vector<const tagTreeNode*> m_Ancestors;
};

// Runs of 256 lines (about 23 KiB on a volume of short paths) on six threads keep a pipe to a reader busy; more
// threads or smaller runs only wait on each other.
struct ListingOptions {
    unsigned threads = 0;        // formatting threads; 0: as many as the machine has, at most 6
    uint32_t runLines = 256;     // lines per run
    size_t runBytes = 32 * 1024; // room for one run's text; the lines that do not fit are formatted by the writer
    uint32_t minNodes = 4096;    // smaller trees are formatted on the calling thread
};

// Writes one line per node below the root to the file descriptor: id, parent id, state ("live" or "deleted"),
// attributes (hex), size, creation and modification time (ISO 8601 UTC, empty when unknown) and the path. Local
// times are taken back to UTC by the zone offset given. False when the descriptor cannot be written.
bool WriteListing(const KNodeTree& tree, int fd, int64_t zoneOffset, const ListingOptions& options = {});

}  // namespace harness
