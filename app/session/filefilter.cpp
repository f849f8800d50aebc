/*
 * Fills a filtered copy of the node tree by running KNodeTree::CopyFrom with a predicate, and
 * tells the caller which tree to show. The predicates receive one integer of context, set on the
 * target tree before the copy: the source tree's address for the state tests, the filter's address
 * for MatchFileFilter. ApplyFilter therefore works in stages, by state first and then by name,
 * size and date, with a temporary tree in between.
 */
#include "app/session/filefilter.h"

#include "kernel/fs/knodetree.h"
#include "kernel/base/namehelpers.h"
#include "platform/timeconv.h"

namespace {

constexpr size_t kMaxPatternBytes = 519;

// True when any record from the node up to the root has one of the state bits.
bool ChainHasState(const tagTreeNode* node, const KNodeTree* tree, uint8_t bits)
{
    // Limits the walk to the node count plus one, so a loop in the parent links still ends.
    // Without a tree only the node itself is tested.
    uint64_t budget = tree != nullptr ? static_cast<uint64_t>(tree->GetNodeCount()) + 1 : 1;
    for (const tagTreeNode* n = node; n != nullptr && budget-- > 0; n = tree != nullptr ? tree->GetParent(n) : nullptr) {
        if (n->pRecord != nullptr && (n->pRecord->u8State & bits) != 0)
            return true;
    }
    return false;
}

}  // namespace

bool CFileFilterOps::IsNormalNode(const tagTreeNode* node, uintptr_t sourceTree)
{
    return !ChainHasState(node, reinterpret_cast<const KNodeTree*>(sourceTree), kStateDeleted | kStateRaw);
}

// Not the opposite of IsNormalNode: a chain whose only state bit is virtual passes both tests, so
// such entries appear in either view.
bool CFileFilterOps::IsDeletedNode(const tagTreeNode* node, uintptr_t sourceTree)
{
    return ChainHasState(node, reinterpret_cast<const KNodeTree*>(sourceTree),
                         kStateDeleted | kStateVirtual | kStateRaw);
}

bool CFileFilterOps::MatchFileFilter(const tagTreeNode* node, uintptr_t context)
{
    const auto* filter = reinterpret_cast<const tagFileFilter*>(context);
    const tagFileNode* r = node != nullptr ? node->pRecord : nullptr;
    if (filter == nullptr || r == nullptr)
        return true;
    // A name filter without patterns is skipped, so it lets every name through.
    if (filter->bByName != 0 && !filter->Patterns.empty()) {
        const char* name = r->pName != nullptr ? r->pName : "";
        bool any = false;
        for (const std::string& pattern : filter->Patterns) {
            if (WildcardMatch(name, pattern, false)) {
                any = true;
                break;
            }
        }
        if (!any)
            return false;
    }
    if (filter->bBySize != 0) {
        // The comparison is signed, so sizes and limits must stay below 2^63.
        const auto size = static_cast<int64_t>(r->u64Size);
        if (size < static_cast<int64_t>(filter->u64MinSize) || size > static_cast<int64_t>(filter->u64MaxSize))
            return false;
    }
    // Raw entries skip the date test, though the name and size tests above still apply to them.
    if (filter->bByDate == 0 || (r->u8State & kStateRaw) != 0)
        return true;
    if (filter->u32DateKind == 0)
        return r->u64Created >= filter->u64From && r->u64Created <= filter->u64To;
    if (filter->u32DateKind == 1)
        return r->u64Modified >= filter->u64From && r->u64Modified <= filter->u64To;
    return true;
}

KNodeTree* CFileFilterOps::FilterByState(KNodeTree& full, KNodeTree& filtered, bool showNormal, bool showDeleted)
{
    // The filtered tree is left untouched here and may still hold an earlier result.
    if (showNormal && showDeleted)
        return &full;
    filtered.Clear();
    filtered.SetFilterContext(reinterpret_cast<uintptr_t>(&full));
    if (showNormal)
        filtered.CopyFrom(full, &CFileFilterOps::IsNormalNode);
    else if (showDeleted)
        filtered.CopyFrom(full, &CFileFilterOps::IsDeletedNode);
    filtered.SetFilterContext(0);
    return &filtered;
}

BoolResult CFileFilterOps::ApplyFilter(KNodeTree& full, KNodeTree& filtered, const tagFileFilter& filter,
                                       KNodeTree*& current, IProgress_Client* client)
{
    const bool normal = filter.bShowNormal != 0;
    const bool deleted = filter.bShowDeleted != 0;
    if (normal && deleted && filter.bByName == 0 && filter.bBySize == 0 && filter.bByDate == 0) {
        current = &full;
        return BoolResult::kTrue;
    }
    filtered.Clear();
    KNodeTree temporary;
    // The copies report through the client only while this runs.
    struct tagAttached {
        KNodeTree& a;
        KNodeTree& b;
        // Runs on every return below. The temporary tree is declared before this guard, so it is
        // still alive here.
        ~tagAttached()
        {
            a.SetClient(nullptr);
            b.SetClient(nullptr);
        }
    } attached{filtered, temporary};
    filtered.SetClient(client);
    temporary.SetClient(client);
    if (normal && deleted) {
        temporary.CopyFrom(full, nullptr);
    } else if (normal || deleted) {
        filtered.SetFilterContext(reinterpret_cast<uintptr_t>(&full));
        filtered.CopyFrom(full, normal ? &CFileFilterOps::IsNormalNode : &CFileFilterOps::IsDeletedNode);
        // The state result moves to the temporary tree, because the filtered one is cleared below
        // and becomes the target again.
        temporary.CopyFrom(filtered, nullptr);
    } else {
        filtered.Clear();
        filtered.SetFilterContext(0);
        // The empty tree is still handed over as the one to show, although the result is false.
        current = &filtered;
        return BoolResult::kFalse;
    }
    filtered.Clear();
    filtered.SetFilterContext(reinterpret_cast<uintptr_t>(&filter));
    filtered.CopyFrom(temporary, &CFileFilterOps::MatchFileFilter);
    // The context is reset so that the tree does not keep the address of the caller's filter.
    filtered.SetFilterContext(0);
    current = &filtered;
    return BoolResult::kTrue;
}

std::vector<std::string> CFileFilterOps::SplitPatterns(const std::string& text)
{
    std::vector<std::string> patterns;
    std::string piece;
    auto flush = [&] {
        TrimBlanks(piece);
        if (!piece.empty())
            patterns.push_back(piece.substr(0, Utf8PrefixLength(piece, kMaxPatternBytes)));
        piece.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';')
            flush();
        else
            piece.push_back(c);
    }
    // The last piece has no separator after it. " *.jpg; ;*.png" gives "*.jpg" and "*.png".
    flush();
    return patterns;
}

uint64_t CFileFilterOps::EndOfDay(uint64_t fileTime)
{
    plat::CalendarTime day = plat::FileTimeToCalendar(fileTime);
    day.hour = 23;
    day.minute = 59;
    day.second = 59;
    // Cleared so that the input's own fraction of a second does not add to the 999 ms below.
    day.hundredNanos = 0;
    uint64_t end = fileTime;
    if (!plat::CalendarToFileTime(day, end))
        return fileTime;
    // FILETIME counts 100 ns units, so 999 ms are 9,990,000 of them.
    return end + 999 * 10000ULL;  // and 999 ms
}
