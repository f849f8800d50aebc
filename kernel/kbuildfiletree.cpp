#include "kernel/kbuildfiletree.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/stringtable.h"
#include "platform/win32error.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kVisited = 0x80000000u;  // in FileEntry::u32Index; record numbers stay below INT32_MAX
constexpr uint32_t kExitMark = 0x80000000u;  // in the walk's stack; node numbers stay below INT32_MAX
// Folders that share the id a folder names as its parent are tried up to this many before it goes to "Lost Files".
constexpr uint32_t kMaxParentCandidates = 64;

struct FolderItem {
    tagTreeNode* pNode;
    uint32_t u32Id;
    uint32_t u32ParentId;
    uint32_t u32Group;     // position of the first folder with this id in the id order
    uint32_t u32FilesLo;   // range of the sorted files whose parent id is this id
    uint32_t u32FilesHi;
    bool bLive;
};

// A record that may be placed as a file: not a folder, a size above 0, an id other than 0 and its parent id.
struct FileEntry {
    uint32_t u32ParentId;
    uint32_t u32Id;
    uint32_t u32Index;     // record number, kVisited once placed
};

// Stable sort by a 32-bit key, four passes of eight bits: linear in the count.
template <class T, class Key>
void RadixSort(std::vector<T>& v, Key key)
{
    if (v.size() < 2)
        return;
    std::vector<T> tmp(v.size());
    for (int shift = 0; shift < 32; shift += 8) {
        size_t count[257] = {};
        for (const T& x : v)
            ++count[((key(x) >> shift) & 0xFF) + 1];
        bool trivial = false;
        for (int b = 1; b <= 256; ++b)
            trivial = trivial || count[b] == v.size();
        if (trivial)
            continue;
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        for (const T& x : v)
            tmp[count[(key(x) >> shift) & 0xFF]++] = x;
        v.swap(tmp);
    }
}

// Open-addressing map from a 32-bit id to the first value stored for it.
class IdMap {
public:
    explicit IdMap(size_t expected)
    {
        size_t cap = 16;
        while (cap < expected * 2)
            cap *= 2;
        m_Keys.assign(cap, 0);
        m_Values.assign(cap, kNone);
        m_Mask = cap - 1;
    }
    void InsertIfAbsent(uint32_t key, uint32_t value)
    {
        size_t i = Slot(key);
        if (m_Values[i] == kNone) {
            m_Keys[i] = key;
            m_Values[i] = value;
        }
    }
    uint32_t Find(uint32_t key) const { return m_Values[Slot(key)]; }

private:
    size_t Slot(uint32_t key) const
    {
        size_t i = (static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >> 20 & m_Mask;
        while (m_Values[i] != kNone && m_Keys[i] != key)
            i = (i + 1) & m_Mask;
        return i;
    }
    std::vector<uint32_t> m_Keys;
    std::vector<uint32_t> m_Values;
    size_t m_Mask;
};

bool IsLostFilesRecord(const tagFileNode* r)
{
    return r != nullptr && IsFolderRecord(r) && r->u32Id == kLostFilesNodeId && r->u32ParentId == kRootNodeId;
}

class TreeBuild {
public:
    TreeBuild(KFileNode& table, KNodeTree& tree, IProgress_Server& progress)
        : m_Table(table), m_Tree(tree), m_Progress(progress)
    {
    }

    // Returns 0, or 8 when memory ran out before the files could be attached.
    uint32_t Run()
    {
        if (!CollectRecords())
            return win32::kNotEnoughMemory;
        if (!LinkFolders())
            return 0;  // cancelled
        if (!SortFiles())
            return win32::kNotEnoughMemory;
        if (AttachFiles())
            PlaceOrphans();
        return 0;
    }

private:
    void Step()
    {
        m_Progress.SetValue(++m_u64Progress);
    }

    // Every folder gets a tree node (record 1, "Lost Files", is item 1); every record that may be a file becomes
    // an entry. One pass over the table in order.
    bool CollectRecords()
    {
        uint32_t n = static_cast<uint32_t>(m_Table.GetCount());
        tagFileNode* rootRecord = m_Table.GetNode(0);
        m_Items.push_back({m_Tree.GetRoot(), rootRecord->u32Id, rootRecord->u32ParentId, 0, 0, 0, true});
        m_Files.reserve(n);
        for (uint32_t i = 1; i < n; ++i) {
            tagFileNode* r = m_Table.GetNode(i);
            if (r->u32Id == r->u32ParentId || r->u32Id == 0)
                continue;
            if (IsFolderRecord(r)) {
                tagTreeNode* node = m_Tree.AllocNode(r);
                if (node == nullptr)
                    return false;
                m_Items.push_back({node, r->u32Id, r->u32ParentId, 0, 0, 0, (r->u8State & kStateDeleted) == 0});
            } else if (static_cast<int64_t>(r->u64Size) > 0) {
                m_Files.push_back({r->u32ParentId, r->u32Id, i});
            }
        }
        // Folders in id order (ties in table order), and where each id starts.
        m_ById.resize(m_Items.size());
        for (uint32_t i = 0; i < m_ById.size(); ++i)
            m_ById[i] = i;
        RadixSort(m_ById, [this](uint32_t i) { return m_Items[i].u32Id; });
        m_pIdStart = std::make_unique<IdMap>(m_Items.size());
        for (uint32_t pos = 0; pos < m_ById.size(); ++pos)
            m_pIdStart->InsertIfAbsent(m_Items[m_ById[pos]].u32Id, pos);
        for (uint32_t pos = 0; pos < m_ById.size(); ++pos)
            m_Items[m_ById[pos]].u32Group = m_pIdStart->Find(m_Items[m_ById[pos]].u32Id);
        return true;
    }

    uint32_t FindTop(uint32_t x)
    {
        while (m_Up[x] != x) {
            m_Up[x] = m_Up[m_Up[x]];
            x = m_Up[x];
        }
        return x;
    }

    // Each folder in table order goes under a folder of its parent id (a live one first), unless that would close
    // a loop: the candidate lies below it already, or names it as its own parent. Else under "Lost Files". A
    // union-find over the links made so far answers "below it already" in near-constant time. False on cancel.
    bool LinkFolders()
    {
        const uint32_t m = static_cast<uint32_t>(m_Items.size());
        m_Up.resize(m);
        for (uint32_t i = 0; i < m; ++i)
            m_Up[i] = i;
        for (uint32_t f = 1; f < m; ++f) {
            if (m_Progress.IsCanceled())
                return false;
            Step();
            const FolderItem& F = m_Items[f];
            uint32_t chosen = kNone;
            bool chosenLive = false;
            uint32_t pos = m_pIdStart->Find(F.u32ParentId);
            for (uint32_t tried = 0; pos != kNone && pos < m && tried < kMaxParentCandidates; ++pos, ++tried) {
                uint32_t p = m_ById[pos];
                const FolderItem& P = m_Items[p];
                if (P.u32Id != F.u32ParentId)
                    break;
                if (p == f || P.u32ParentId == F.u32Id || FindTop(p) == f)
                    continue;
                if (chosen == kNone || (!chosenLive && P.bLive)) {
                    chosen = p;
                    chosenLive = P.bLive;
                    if (chosenLive)
                        break;
                }
            }
            if (chosen == kNone)
                chosen = f == 1 ? 0 : 1;
            m_Tree.LinkChild(m_Items[chosen].pNode, F.pNode);
            m_Up[f] = chosen;
        }
        m_Up.clear();
        m_Up.shrink_to_fit();
        return true;
    }

    // Files by parent id (ties in table order), and for every folder the range of files that name its id.
    bool SortFiles()
    {
        RadixSort(m_Files, [](const FileEntry& e) { return e.u32ParentId; });
        size_t e = 0;
        const size_t m = m_ById.size();
        for (size_t pos = 0; pos < m;) {
            uint32_t id = m_Items[m_ById[pos]].u32Id;
            while (e < m_Files.size() && m_Files[e].u32ParentId < id)
                ++e;
            size_t lo = e;
            while (e < m_Files.size() && m_Files[e].u32ParentId == id)
                ++e;
            for (; pos < m && m_Items[m_ById[pos]].u32Id == id; ++pos) {
                m_Items[m_ById[pos]].u32FilesLo = static_cast<uint32_t>(lo);
                m_Items[m_ById[pos]].u32FilesHi = static_cast<uint32_t>(e);
            }
        }
        return true;
    }

    // Walks the folder tree from the root with an explicit stack, keeping count of the ids on the way down. Each
    // folder receives, through nodes of its own, the files that name its id, except a file whose id one of its
    // ancestors carries. False when the build ends here (cancel, or no memory for a node).
    bool AttachFiles()
    {
        std::vector<uint32_t> itemOfNode(static_cast<size_t>(m_Tree.GetNodeCount()) + 1, kNone);
        for (uint32_t i = 0; i < m_Items.size(); ++i)
            itemOfNode[m_Items[i].pNode->u32Self] = i;
        std::vector<uint32_t> onPath(m_Items.size(), 0);
        std::vector<uint32_t> pending{m_Tree.GetRoot()->u32Self};
        while (!pending.empty()) {
            uint32_t v = pending.back();
            pending.pop_back();
            if ((v & kExitMark) != 0) {
                --onPath[m_Items[itemOfNode[v & ~kExitMark]].u32Group];
                continue;
            }
            const FolderItem& D = m_Items[itemOfNode[v]];
            pending.push_back(v | kExitMark);
            for (tagTreeNode* c = m_Tree.GetFirstChild(D.pNode); c != nullptr; c = m_Tree.GetNextSibling(c))
                pending.push_back(c->u32Self);
            for (uint32_t e = D.u32FilesLo; e < D.u32FilesHi; ++e) {
                FileEntry& file = m_Files[e];
                if (m_Progress.IsCanceled())
                    return false;
                if ((file.u32Index & kVisited) == 0)
                    Step();
                uint32_t group = m_pIdStart->Find(file.u32Id);
                if (group != kNone && onPath[group] > 0)
                    continue;
                tagTreeNode* node = m_Tree.AllocNode(m_Table.GetNode(file.u32Index & ~kVisited));
                if (node == nullptr)
                    return false;
                m_Tree.LinkChild(D.pNode, node);
                file.u32Index |= kVisited;
            }
            ++onPath[D.u32Group];
        }
        return true;
    }

    // Files that no folder took, in parent-id order: one made-up folder per missing parent id, under "Lost Files".
    void PlaceOrphans()
    {
        tagTreeNode* lostFiles = m_Items[1].pNode;
        std::string prefix = plat::LoadString(kIdsMadeUpFolder);
        if (prefix.empty())
            prefix = "$Dir";
        tagTreeNode* folder = nullptr;
        uint32_t folderId = 0;
        uint32_t madeUp = 0;
        for (FileEntry& file : m_Files) {
            if ((file.u32Index & kVisited) != 0)
                continue;
            Step();
            if (folder == nullptr || folderId != file.u32ParentId) {
                char number[16];
                std::snprintf(number, sizeof number, "%.5u", ++madeUp);
                std::string name = prefix + number;
                tagFileNode* r = m_Table.AddNamedNode(name);
                if (r == nullptr)
                    return;
                r->u16FieldMask = kFieldName | kFieldSize | kFieldAttributes | kFieldState;
                r->u8State = kStateVirtual;
                r->u16Attributes = kAttrDirectory;
                r->u32Id = r->u32ParentId = file.u32ParentId;
                folder = m_Tree.AllocNode(r);
                if (folder == nullptr)
                    return;
                m_Tree.LinkChild(lostFiles, folder);
                folderId = file.u32ParentId;
            }
            tagTreeNode* node = m_Tree.AllocNode(m_Table.GetNode(file.u32Index));
            if (node == nullptr)
                return;
            m_Tree.LinkChild(folder, node);
        }
    }

    KFileNode& m_Table;
    KNodeTree& m_Tree;
    IProgress_Server& m_Progress;
    uint64_t m_u64Progress = 0;
    std::vector<FolderItem> m_Items;
    std::vector<uint32_t> m_ById;
    std::unique_ptr<IdMap> m_pIdStart;
    std::vector<uint32_t> m_Up;
    std::vector<FileEntry> m_Files;
};

}  // namespace

uint32_t KBuildFileTreeBase::BuildTable(KFileNode& table, KNodeTree* pTree, IProgress_Server* pProgress)
{
    if (pTree == nullptr)
        return win32::kInvalidParameter;
    IProgress_Server quiet;
    IProgress_Server& progress = pProgress != nullptr ? *pProgress : quiet;
    pTree->Clear();
    int32_t n = table.GetCount();
    if (n <= 0 || !IsLostFilesRecord(table.GetNode(kLostFilesNodeId)))
        return win32::kInvalidParameter;
    if (pTree->GetOrCreateRoot(table.GetNode(0)) == nullptr)
        return win32::kNotEnoughMemory;
    progress.SetStage(kStageBuildTree);
    progress.SetMaxValue(static_cast<uint64_t>(n));
    progress.BeginProgress();
    uint32_t result;
    try {
        TreeBuild build(table, *pTree, progress);
        result = build.Run();
    } catch (const std::bad_alloc&) {
        result = win32::kNotEnoughMemory;
    }
    progress.EndProgress();
    if (result == win32::kNotEnoughMemory) {
        pTree->Clear();
        pTree->GetOrCreateRoot(table.GetNode(0));
        return result;
    }
    pTree->BreakCycles();
    pTree->RemoveEmptyFolders(nullptr);
    return 0;
}
