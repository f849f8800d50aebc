// The folder tree the found-files page shows and checks: nodes point at the records of one reader's node table
// (never owning them) and carry tri-state check marks; the tree keeps running totals of the checked files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/base/idatastorage.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/kblockarray.h"
#include "kernel/fs/tagfilenode.h"

enum TreeCheckState : uint8_t {
    kCheckClear = 0,
    kCheckMixed = 1,    // some of the node's children checked
    kCheckChecked = 2,
};

// One node: what every node has. Walk the links through the tree's accessors. A folder's children are first the
// files the builder gave it as one run of consecutive nodes (a slice: no links of their own, the next sibling is the
// next node, the parent is found from the run), then the nodes linked to it the general way (tagTreeLinks), as a
// singly linked list in which every insertion puts the new node at the head.
struct tagTreeNode {
    tagFileNode* pRecord;          // not owned
    uint32_t u32Self;              // this node's number
    uint8_t u8CheckState;          // TreeCheckState
    uint8_t u8Flags;               // facts of the record, taken when the node is made
    uint8_t u8Shape;               // how the node is linked; kept by the tree
    uint8_t u8Reserved;

    static constexpr uint8_t kFlagDirectory = 0x01;    // the record has attribute 0x10
    static constexpr uint8_t kFlagCountedFile = 0x02;  // the record counts in the totals
    static constexpr uint8_t kFlagMark = 0x80;         // scratch mark of one walk

    static constexpr uint8_t kShapeLinked = 0x01;      // it has links (not a member of a slice)
    static constexpr uint8_t kShapeHasChildren = 0x02;
    static constexpr uint8_t kShapeSliceLast = 0x04;   // the last node of its slice

    uint8_t GetCheckState() const { return u8CheckState; }
    bool HasChildren() const { return (u8Shape & kShapeHasChildren) != 0; }
};
// Most nodes are files in slices: this is all they cost.
static_assert(sizeof(tagTreeNode) <= 16, "a tree node is one of many per volume");

// The links of a node linked the general way: node numbers inside the tree (0: none).
struct tagTreeLinks {
    uint32_t u32Parent;
    uint32_t u32NextSibling;
    uint32_t u32FirstChild;        // the head of the linked children (after the slice, when there is one)
    uint32_t u32Counts;            // the tree's counts of this node's children (0: none yet; only parents have them)
};

// Decides whether a leaf of the source tree is copied; context is the destination tree's filter context.
using TreeFilter = bool (*)(const tagTreeNode* pNode, uintptr_t context);

class KNodeTree : public IDataStorage, public IProgress_Server {
public:
    KNodeTree();
    ~KNodeTree() override;
    KNodeTree(const KNodeTree&) = delete;
    KNodeTree& operator=(const KNodeTree&) = delete;

    // Trees are never saved.
    uint32_t Load(IStorageManager*) override { return 0; }
    uint32_t Save(IStorageManager*) override { return 0; }

    tagTreeNode* GetRoot() const { return m_u32Root != 0 ? Node(m_u32Root) : nullptr; }
    tagTreeNode* GetFirstChild(const tagTreeNode* node) const { return node != nullptr ? FirstChildOf(node) : nullptr; }
    tagTreeNode* GetNextSibling(const tagTreeNode* node) const
    {
        return node != nullptr ? NextSiblingOf(node, nullptr) : nullptr;
    }
    tagTreeNode* GetParent(const tagTreeNode* node) const { return node != nullptr ? ParentOf(node) : nullptr; }
    // The links of a node linked the general way; null for a member of a slice (or null). Only for mending links.
    tagTreeLinks* GetLinks(const tagTreeNode* node) const
    {
        return node != nullptr && (node->u8Shape & tagTreeNode::kShapeLinked) != 0 ? LinksAt(node->u32Self) : nullptr;
    }
    // The children in the node's list.
    uint32_t GetChildCount(const tagTreeNode* node) const;
    // Nodes made since the last Clear (linked or not).
    uint32_t GetNodeCount() const { return m_Nodes.GetCount() > 0 ? m_Nodes.GetCount() - 1 : 0; }

    // A clear, unlinked node for the record; null when memory runs out.
    tagTreeNode* AllocNode(tagFileNode* pRecord) { return AllocNode(pRecord, RecordFlags(pRecord)); }
    // The same with the record's flags already known (RecordFlags), so that the record is not read again.
    tagTreeNode* AllocNode(tagFileNode* pRecord, uint8_t u8RecordFlags);
    static uint8_t RecordFlags(const tagFileNode* pRecord);
    // A node for the record at the end of the folder's slice (the folder's first children, in the order of
    // appending, before its linked children). Only the last node made may end the slice, so a folder's slice is made
    // in one go; null when it cannot grow (another node was made since, the folder is a slice member) or memory
    // runs out. Members of a slice stay where they are: nothing unlinks them.
    tagTreeNode* AppendToSlice(tagTreeNode* folder, tagFileNode* pRecord, uint8_t u8RecordFlags);
    // The same for a run of records: next(record, flags) gives them one by one, false when there are no more. False
    // when a node cannot be made (those made before stay).
    template <class Next>
    bool AppendRunToSlice(tagTreeNode* folder, Next next);
    // The root; when the tree has none, a new node for the record becomes it (null when it cannot be made).
    tagTreeNode* GetOrCreateRoot(tagFileNode* pRecord);
    // Puts an unlinked node at the head of the parent's linked children (after its slice). The caller makes sure that
    // the child is not the parent or one of its ancestors. False when the child is already linked, is the root or is
    // a slice member, or the parent is a slice member.
    bool LinkChild(tagTreeNode* parent, tagTreeNode* child);
    // Every node freed, totals 0.
    void Clear();

    // Checks or clears the node and everything below it, keeps the totals and updates the ancestors.
    void SetCheck(tagTreeNode* node, bool check);
    void GetCheckedStats(uint64_t& u64Bytes, uint32_t& u32Files) const;
    // Totals of every file below the root, checked or not.
    void CountFiles(uint64_t& u64Bytes, uint32_t& u32Files) const;

    // The value handed to the filter of CopyFrom (pointer-sized, so that it can name an object).
    void SetFilterContext(uintptr_t context) { m_FilterContext = context; }
    uintptr_t GetFilterContext() const { return m_FilterContext; }
    // Copies the source below this tree's root (each level prepended, so every child list comes out reversed);
    // leaves go through the filter when one is given; then the empty folders are removed. False when the source
    // is empty or is this tree, or the root cannot be made. Reports its progress (source nodes looked at) through
    // this tree's progress client.
    bool CopyFrom(const KNodeTree& source, TreeFilter filter);
    // Removes, bottom-up, every node below the start (the root when null) whose record is a folder (attribute 0x10)
    // and that has no children (slice members stay). The start itself stays.
    void RemoveEmptyFolders(tagTreeNode* start);
    // Cuts every link that leads to a node already reached, so that every walk ends and meets each node once.
    void BreakCycles();

    // Asks the processor to bring in the links of a node linked the general way (and, when counts, its counts once
    // its links are at hand), ahead of a walk that jumps about the tree.
    void Prefetch(const tagTreeNode* node, bool counts) const
    {
        if (node == nullptr || (node->u8Shape & tagTreeNode::kShapeLinked) == 0)
            return;
        const tagTreeLinks* links = LinksAt(node->u32Self);
        if (!counts)
            __builtin_prefetch(links);
        else if (links->u32Counts != 0)
            __builtin_prefetch(m_Counts.At(links->u32Counts));
    }

    // Bytes held by nodes, links and the parents' counts.
    size_t GetAllocatedBytes() const;

private:
    // A parent's children, and of them those in state 2 and in state 1; its slice is nodes [lo, hi).
    struct ChildCounts {
        uint32_t u32Children;
        uint32_t u32Checked;
        uint32_t u32Mixed;
        uint32_t u32SliceLo;
        uint32_t u32SliceHi;
    };
    // A slice: its first node and its parent. Slices are made in node order, so these are sorted by start.
    struct Run {
        uint32_t u32Start;
        uint32_t u32Parent;
    };
    static constexpr uint32_t kLinkBlockShift = 10;

    tagTreeNode* Node(uint32_t i) const { return static_cast<tagTreeNode*>(m_Nodes.At(i)); }
    tagTreeNode* Link(uint32_t i) const { return i != 0 && i < m_Nodes.GetCount() ? Node(i) : nullptr; }
    // Node i when it is linked the general way (the only nodes a link may name).
    tagTreeNode* Linked(uint32_t i) const
    {
        tagTreeNode* n = Link(i);
        return n != nullptr && (n->u8Shape & tagTreeNode::kShapeLinked) != 0 ? n : nullptr;
    }
    tagTreeLinks* LinksAt(uint32_t i) const
    {
        return &m_Links[i >> kLinkBlockShift][i & ((1u << kLinkBlockShift) - 1)];
    }
    tagTreeNode* FirstChildOf(const tagTreeNode* node) const;
    // The next sibling; parent, when known, spares looking it up for the last node of a slice.
    tagTreeNode* NextSiblingOf(const tagTreeNode* node, const tagTreeNode* parent) const;
    tagTreeNode* ParentOf(const tagTreeNode* node) const;
    void SetState(tagTreeNode* node, uint8_t state, const tagTreeNode* parent);
    void SetLeafCheck(tagTreeNode* node, bool check, const tagTreeNode* parent);
    ChildCounts* Counts(const tagTreeNode* node) const
    {
        const tagTreeLinks* links = GetLinks(node);
        return links != nullptr && links->u32Counts != 0 ? static_cast<ChildCounts*>(m_Counts.At(links->u32Counts))
                                                         : nullptr;
    }
    // The node's counts, made (all 0) when it has none yet; null when memory runs out or it is a slice member.
    ChildCounts* MakeCounts(tagTreeNode* node);
    void UpdateHasChildren(tagTreeNode* node);
    uint8_t DerivedState(const tagTreeNode* node) const;
    void UnlinkAfter(tagTreeNode* parent, tagTreeNode* prev, tagTreeNode* child);
    void RecountChildren(tagTreeNode* node);
    tagTreeNode* NewNode(tagFileNode* pRecord, uint8_t u8RecordFlags, bool linked);
    template <class Visit>
    void WalkBelow(const tagTreeNode* start, Visit visit) const;

    uintptr_t m_FilterContext = 0;
    KBlockArray m_Nodes;   // node 0 is a placeholder so that 0 can mean "none"
    KBlockArray m_Counts;  // ChildCounts of the parents; 0 a placeholder too
    // Links by node number in blocks of 2^kLinkBlockShift, made only for blocks that hold a linked node.
    std::vector<std::unique_ptr<tagTreeLinks[]>> m_Links;
    std::vector<Run> m_Runs;
    uint32_t m_u32SliceFolder = 0;         // the folder appended to last, and its counts
    ChildCounts* m_pSliceCounts = nullptr;
    uint32_t m_u32Root = 0;
    uint64_t m_u64CheckedBytes = 0;
    uint32_t m_u32CheckedFiles = 0;
};

template <class Next>
bool KNodeTree::AppendRunToSlice(tagTreeNode* folder, Next next)
{
    tagFileNode* record = nullptr;
    uint8_t flags = 0;
    if (!next(record, flags))
        return true;
    tagTreeNode* last = AppendToSlice(folder, record, flags);
    if (last == nullptr)
        return false;
    // The rest follow the first at the end of the nodes, so only the slice's end moves: the counts are those of
    // the folder appended to last.
    uint32_t made = 0;
    bool ok = true;
    while (next(record, flags)) {
        auto* node = static_cast<tagTreeNode*>(m_Nodes.AppendUnwritten());
        if (node == nullptr) {
            ok = false;
            break;
        }
        *node = {record, last->u32Self + 1, kCheckClear, flags, tagTreeNode::kShapeSliceLast, 0};
        last->u8Shape &= static_cast<uint8_t>(~tagTreeNode::kShapeSliceLast);
        last = node;
        ++made;
    }
    m_pSliceCounts->u32SliceHi += made;
    m_pSliceCounts->u32Children += made;
    return ok;
}
