// The found-files filter and the operations that fill the filtered tree from the full one. Filtering never changes
// the readers' data: the filtered tree is a copy (KNodeTree::CopyFrom) made through one of the predicates below,
// and the operations say which tree is to be shown. The application state keeps both trees and calls these.
#pragma once

#include "platform/win32error.h"

#include <cstdint>
#include <string>
#include <vector>

class IProgress_Client;
class KNodeTree;
struct tagTreeNode;

struct tagFileFilter {
    uint32_t bByName = 0;
    std::vector<std::string> Patterns;  // wildcard patterns; a name must match one of them
    uint32_t bBySize = 0;
    uint64_t u64MinSize = 0;  // bytes, inclusive
    uint64_t u64MaxSize = 0;  // bytes, inclusive
    uint32_t bByDate = 0;
    uint32_t u32DateKind = 0;  // 0 creation time, 1 modification time
    uint64_t u64From = 0;      // FILETIME, inclusive
    uint64_t u64To = 0;        // FILETIME, inclusive
    uint32_t bShowNormal = 1;
    uint32_t bShowDeleted = 1;
};

class CFileFilterOps {
public:
    // Filters of KNodeTree::CopyFrom. For the two state predicates the context is the source tree, through which
    // they walk the node's chain of ancestors; for MatchFileFilter it is the tagFileFilter.
    // False when any record of the chain is deleted (0x02) or raw (0x04).
    static bool IsNormalNode(const tagTreeNode* node, uintptr_t sourceTree);
    // True when any record of the chain is deleted (0x02), virtual (0x08) or raw (0x04).
    static bool IsDeletedNode(const tagTreeNode* node, uintptr_t sourceTree);
    // The name (one of the patterns, without case), the size and the date tests that are switched on.
    static bool MatchFileFilter(const tagTreeNode* node, uintptr_t filter);

    // Both states: the full tree is shown. Otherwise the filtered tree is refilled with the normal or the deleted
    // entries (or left empty for neither) and shown. Returns the tree to show.
    static KNodeTree* FilterByState(KNodeTree& full, KNodeTree& filtered, bool showNormal, bool showDeleted);
    // The whole filter; false when neither state is shown (the filtered tree is then empty). The tree to show goes
    // to current. Every copy reports its progress to the client (none: nothing is reported).
    static BoolResult ApplyFilter(KNodeTree& full, KNodeTree& filtered, const tagFileFilter& filter,
                                KNodeTree*& current, IProgress_Client* client = nullptr);

    // The dialog's pattern text as patterns: split at every ',' and ';', each piece trimmed of blanks, empty
    // pieces dropped, order kept. A piece is cut to 519 bytes at a character boundary.
    static std::vector<std::string> SplitPatterns(const std::string& text);
    // The last moment of the day of a FILETIME: 23:59:59.999 of its calendar date (no zone applied).
    static uint64_t EndOfDay(uint64_t fileTime);
};
