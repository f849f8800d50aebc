/*
 * Holds a tree of numbered nodes over records kept elsewhere, with child counts per parent that
 * make check states cheap to update. A folder's children may be a slice of consecutively numbered
 * nodes without links, followed by a singly linked list; FirstChildOf, NextSiblingOf and ParentOf
 * hide the difference. Number 0 stands for no node and no counts. Links, counts and the
 * has-children flag must agree: LinkChild and UnlinkAfter keep them so per call, BreakCycles
 * restores them through RecountChildren. SetCheck works down with WalkBelow, then up through the
 * ancestors.
 */
#include "kernel/fs/knodetree.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace {
constexpr uint32_t kNodeBlockShift = 12;  // 4,096 nodes per block
constexpr uint32_t kCountsBlockShift = 10;
}  // namespace

uint8_t KNodeTree::RecordFlags(const tagFileNode* r)
{
    if (r == nullptr)
        return 0;
    uint8_t flags = 0;
    if ((r->u16Attributes & kAttrDirectory) != 0)
        flags |= tagTreeNode::kFlagDirectory;
    if (IsCountedFileRecord(r))
        flags |= tagTreeNode::kFlagCountedFile;
    return flags;
}

KNodeTree::KNodeTree()
    : m_Nodes(sizeof(tagTreeNode), kNodeBlockShift), m_Counts(sizeof(ChildCounts), kCountsBlockShift)
{
}

KNodeTree::~KNodeTree() = default;

size_t KNodeTree::GetAllocatedBytes() const
{
    size_t links = m_Links.capacity() * sizeof(m_Links[0]);
    // The vector holds one pointer per block; a block in which no linked node was made stays null
    // and adds nothing.
    for (const auto& block : m_Links)
        links += block != nullptr ? sizeof(tagTreeLinks) << kLinkBlockShift : 0;
    return m_Nodes.GetAllocatedBytes() + m_Counts.GetAllocatedBytes() + links + m_Runs.capacity() * sizeof(Run);
}

KNodeTree::ChildCounts* KNodeTree::MakeCounts(tagTreeNode* node)
{
    tagTreeLinks* links = GetLinks(node);
    if (links == nullptr)
        return nullptr;
    if (links->u32Counts != 0)
        return Counts(node);
    // Entry 0 is used up and never handed out, because a u32Counts of 0 means the node has no
    // counts yet. The first real entry is number 1.
    if (m_Counts.GetCount() == 0 && m_Counts.Append() == nullptr)
        return nullptr;
    const uint32_t index = m_Counts.GetCount();
    auto* counts = static_cast<ChildCounts*>(m_Counts.Append());
    if (counts != nullptr)
        links->u32Counts = index;
    return counts;
}

uint32_t KNodeTree::GetChildCount(const tagTreeNode* node) const
{
    const ChildCounts* counts = node != nullptr ? Counts(node) : nullptr;
    return counts != nullptr ? counts->u32Children : 0;
}

tagTreeNode* KNodeTree::FirstChildOf(const tagTreeNode* node) const
{
    const tagTreeLinks* links = node->HasChildren() ? GetLinks(node) : nullptr;
    if (links == nullptr)
        return nullptr;
    if (links->u32Counts != 0) {
        const auto* counts = static_cast<const ChildCounts*>(m_Counts.At(links->u32Counts));
        // Equal bounds mean an empty slice; the linked children are then the whole list.
        if (counts->u32SliceLo != counts->u32SliceHi)
            return Node(counts->u32SliceLo);
    }
    return Linked(links->u32FirstChild);
}

tagTreeNode* KNodeTree::NextSiblingOf(const tagTreeNode* node, const tagTreeNode* parent) const
{
    // With slice nodes 5 to 7 and linked child 9 the order is 5, 6, 7, 9: the step after 5 and 6
    // is the next number, after 7 it is the parent's first linked child, and after 9 it follows
    // the link.
    if ((node->u8Shape & tagTreeNode::kShapeLinked) != 0)
        return Linked(LinksAt(node->u32Self)->u32NextSibling);
    if ((node->u8Shape & tagTreeNode::kShapeSliceLast) == 0)
        return Link(node->u32Self + 1);
    // After the slice come the parent's linked children.
    const tagTreeLinks* links = GetLinks(parent != nullptr ? parent : ParentOf(node));
    return links != nullptr ? Linked(links->u32FirstChild) : nullptr;
}

tagTreeNode* KNodeTree::ParentOf(const tagTreeNode* node) const
{
    if (const tagTreeLinks* links = GetLinks(node))
        return Linked(links->u32Parent);
    // A node without links lies in a slice, and its parent is found from the run it falls in. Node
    // numbers only grow, so m_Runs is sorted by start: with runs starting at 10 and 20, node 14
    // finds the run at 20 as the first one after it and takes the parent of the run at 10.
    auto after = std::upper_bound(m_Runs.begin(), m_Runs.end(), node->u32Self,
                                  [](uint32_t self, const Run& run) { return self < run.u32Start; });
    return after != m_Runs.begin() ? Linked((after - 1)->u32Parent) : nullptr;
}

void KNodeTree::UpdateHasChildren(tagTreeNode* node)
{
    // Set first because FirstChildOf answers null for a node without this flag, which would make
    // the test below fail for a folder that has children.
    node->u8Shape |= tagTreeNode::kShapeHasChildren;
    if (FirstChildOf(node) != nullptr)
        node->u8Shape |= tagTreeNode::kShapeHasChildren;
    else
        node->u8Shape &= static_cast<uint8_t>(~tagTreeNode::kShapeHasChildren);
}

tagTreeNode* KNodeTree::NewNode(tagFileNode* pRecord, uint8_t u8RecordFlags, bool linked)
{
    // Node 0 is a filler, so that 0 can mean "no node" in links, counts and m_u32Root.
    if (m_Nodes.GetCount() == 0 && m_Nodes.Append() == nullptr)
        return nullptr;
    const uint32_t index = m_Nodes.GetCount();
    if (linked) {
        // The link block is made ready before the node is appended, so running out of memory here
        // cannot leave a linked node without links.
        const size_t block = index >> kLinkBlockShift;
        try {
            if (m_Links.size() <= block)
                m_Links.resize(block + 1);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (m_Links[block] == nullptr) {
            m_Links[block].reset(new (std::nothrow) tagTreeLinks[size_t{1} << kLinkBlockShift]());
            if (m_Links[block] == nullptr)
                return nullptr;
        }
    }
    auto* node = static_cast<tagTreeNode*>(m_Nodes.Append());
    if (node == nullptr)
        return nullptr;
    node->pRecord = pRecord;
    node->u32Self = index;
    node->u8Flags = u8RecordFlags;
    if (linked) {
        node->u8Shape = tagTreeNode::kShapeLinked;
        *LinksAt(index) = {};
    }
    return node;
}

tagTreeNode* KNodeTree::AllocNode(tagFileNode* pRecord, uint8_t u8RecordFlags)
{
    return NewNode(pRecord, u8RecordFlags, true);
}

tagTreeNode* KNodeTree::AppendToSlice(tagTreeNode* folder, tagFileNode* pRecord, uint8_t u8RecordFlags)
{
    if (folder == nullptr)
        return nullptr;
    // Slices are made one node after the other: the counts of the folder appended to last are at hand.
    ChildCounts* counts = folder->u32Self == m_u32SliceFolder ? m_pSliceCounts : MakeCounts(folder);
    if (counts == nullptr)
        return nullptr;
    m_u32SliceFolder = folder->u32Self;
    m_pSliceCounts = counts;
    const uint32_t next = std::max<uint32_t>(m_Nodes.GetCount(), 1);  // the number the new node gets
    const bool first = counts->u32SliceLo == counts->u32SliceHi;
    // A slice must stay unbroken. If its end is 8 and the next node would be 9, some other node
    // was made in between, and the append is refused; the caller has to link the child instead.
    if (!first && counts->u32SliceHi != next)
        return nullptr;
    // The run is recorded before the node exists, so that a failure can be undone by dropping it
    // again; ParentOf would not find the parent of a slice without a run.
    if (first) {
        try {
            m_Runs.push_back({next, folder->u32Self});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    tagTreeNode* node = NewNode(pRecord, u8RecordFlags, false);
    if (node == nullptr || node->u32Self != next) {
        if (first)
            m_Runs.pop_back();
        return nullptr;
    }
    // A first node 5 gives the bounds 5 and 6. Appending node 6 takes the last-in-slice flag from
    // 5, gives it to 6 and moves the end to 7.
    if (first)
        counts->u32SliceLo = next;
    else
        Node(next - 1)->u8Shape &= static_cast<uint8_t>(~tagTreeNode::kShapeSliceLast);
    node->u8Shape = tagTreeNode::kShapeSliceLast;
    counts->u32SliceHi = next + 1;
    ++counts->u32Children;
    folder->u8Shape |= tagTreeNode::kShapeHasChildren;
    return node;
}

tagTreeNode* KNodeTree::GetOrCreateRoot(tagFileNode* pRecord)
{
    // An existing root is returned as it is, and pRecord is then ignored.
    if (m_u32Root != 0)
        return Node(m_u32Root);
    tagTreeNode* root = AllocNode(pRecord);
    if (root != nullptr)
        m_u32Root = root->u32Self;
    return root;
}

bool KNodeTree::LinkChild(tagTreeNode* parent, tagTreeNode* child)
{
    tagTreeLinks* parentLinks = GetLinks(parent);
    tagTreeLinks* childLinks = GetLinks(child);
    // Refused are slice members and null nodes (no links), a node under itself, a child that
    // already has a parent, and the root. A loop through several nodes is not noticed here;
    // BreakCycles cuts those.
    if (parentLinks == nullptr || childLinks == nullptr || child == parent || childLinks->u32Parent != 0 ||
        child->u32Self == m_u32Root)
        return false;
    // The counts are obtained before a link changes, so a failure leaves both nodes untouched.
    ChildCounts* counts = MakeCounts(parent);
    if (counts == nullptr)
        return false;
    childLinks->u32Parent = parent->u32Self;
    // The child goes to the head of the list, which takes no walk but reverses the order: linking
    // A, B, C lists C, B, A.
    childLinks->u32NextSibling = parentLinks->u32FirstChild;
    parentLinks->u32FirstChild = child->u32Self;
    parent->u8Shape |= tagTreeNode::kShapeHasChildren;
    ++counts->u32Children;
    if (child->u8CheckState == kCheckChecked)
        ++counts->u32Checked;
    else if (child->u8CheckState == kCheckMixed)
        ++counts->u32Mixed;
    return true;
}

// prev: the node before the child in the parent's list (null or a slice member when the child heads the links).
void KNodeTree::UnlinkAfter(tagTreeNode* parent, tagTreeNode* prev, tagTreeNode* child)
{
    tagTreeLinks* parentLinks = GetLinks(parent);
    tagTreeLinks* childLinks = GetLinks(child);
    if (parentLinks == nullptr || childLinks == nullptr)
        return;
    if (tagTreeLinks* prevLinks = GetLinks(prev))
        prevLinks->u32NextSibling = childLinks->u32NextSibling;
    else
        parentLinks->u32FirstChild = childLinks->u32NextSibling;
    if (ChildCounts* counts = Counts(parent)) {
        --counts->u32Children;
        if (child->u8CheckState == kCheckChecked)
            --counts->u32Checked;
        else if (child->u8CheckState == kCheckMixed)
            --counts->u32Mixed;
    }
    // A parent of 0 lets LinkChild accept the node again; the node keeps its number and its own
    // children.
    childLinks->u32Parent = 0;
    childLinks->u32NextSibling = 0;
    UpdateHasChildren(parent);
}

void KNodeTree::RecountChildren(tagTreeNode* node)
{
    const tagTreeLinks* links = GetLinks(node);
    if (links == nullptr)
        return;
    // A node without counts and linked children is left alone, so that a recount does not give
    // every leaf a counts entry.
    if (links->u32Counts != 0 || links->u32FirstChild != 0) {
        ChildCounts* counts = MakeCounts(node);
        if (counts == nullptr)
            return;  // memory ran out: without counts the node keeps a state of its own
        counts->u32Children = counts->u32Checked = counts->u32Mixed = 0;
        for (tagTreeNode* c = FirstChildOf(node); c != nullptr; c = NextSiblingOf(c, node)) {
            ++counts->u32Children;
            if (c->u8CheckState == kCheckChecked)
                ++counts->u32Checked;
            else if (c->u8CheckState == kCheckMixed)
                ++counts->u32Mixed;
        }
    }
    UpdateHasChildren(node);
}

void KNodeTree::Clear()
{
    m_Nodes.FreeAll();
    m_Counts.FreeAll();
    // Swapping with an empty vector also gives back the capacity, which clear() would keep.
    std::vector<std::unique_ptr<tagTreeLinks[]>>().swap(m_Links);
    std::vector<Run>().swap(m_Runs);
    // The remembered counts point into the memory just freed, and node numbers start over: a new
    // folder with the old number would otherwise be matched to them in AppendToSlice.
    m_u32SliceFolder = 0;
    m_pSliceCounts = nullptr;
    m_u32Root = 0;
    m_u64CheckedBytes = 0;
    m_u32CheckedFiles = 0;
}

// Visits every node below start with its parent, parents before children, in list order, without recursion. The
// step budget ends the walk should the links ever loop.
template <class Visit>
void KNodeTree::WalkBelow(const tagTreeNode* start, Visit visit) const
{
    uint64_t budget = 2 * static_cast<uint64_t>(m_Nodes.GetCount()) + 2;
    const tagTreeNode* parent = start;
    tagTreeNode* x = FirstChildOf(start);
    while (x != nullptr && budget-- > 0) {
        // The visit comes before the node's children are looked up, so a visitor may still correct
        // its links and has-children flag; BreakCycles relies on this.
        visit(x, parent);
        if (tagTreeNode* child = FirstChildOf(x)) {
            parent = x;
            x = child;
            continue;
        }
        tagTreeNode* next = NextSiblingOf(x, parent);
        // The level is finished: climb until an ancestor has a next sibling, and stop on returning
        // to start, whose own siblings are not part of the walk.
        while (next == nullptr && budget-- > 0) {
            if (parent == start)
                return;
            x = Node(parent->u32Self);
            parent = ParentOf(x);
            if (parent == nullptr)
                return;
            next = NextSiblingOf(x, parent);
        }
        x = next;
    }
}

void KNodeTree::SetState(tagTreeNode* node, uint8_t state, const tagTreeNode* parent)
{
    if (node->u8CheckState == state)
        return;
    // The old state leaves the parent's counts and the new one enters, so DerivedState can answer
    // without visiting the children.
    if (ChildCounts* counts = parent != nullptr ? Counts(parent) : nullptr) {
        if (node->u8CheckState == kCheckChecked)
            --counts->u32Checked;
        else if (node->u8CheckState == kCheckMixed)
            --counts->u32Mixed;
        if (state == kCheckChecked)
            ++counts->u32Checked;
        else if (state == kCheckMixed)
            ++counts->u32Mixed;
    }
    node->u8CheckState = state;
}

uint8_t KNodeTree::DerivedState(const tagTreeNode* node) const
{
    const ChildCounts* counts = Counts(node);
    if (counts == nullptr || counts->u32Children == 0)
        return node->u8CheckState;
    // With three children, three checked give checked, none checked or mixed gives clear, and one
    // checked or one mixed gives mixed. A node without counted children keeps its own state.
    if (counts->u32Checked == counts->u32Children)
        return kCheckChecked;
    if (counts->u32Checked == 0 && counts->u32Mixed == 0)
        return kCheckClear;
    return kCheckMixed;
}

void KNodeTree::SetLeafCheck(tagTreeNode* node, bool check, const tagTreeNode* parent)
{
    const tagFileNode* r = node->pRecord;
    if (!node->HasChildren() && r != nullptr && (r->u16FieldMask & kFieldSize) != 0 &&
        (node->u8Flags & tagTreeNode::kFlagCountedFile) != 0) {
        // Only a real change touches the totals, so checking a file twice adds its size once. This
        // must run before SetState overwrites the old state.
        if (check && node->u8CheckState == kCheckClear) {
            m_u64CheckedBytes += r->u64Size;
            ++m_u32CheckedFiles;
        } else if (!check && node->u8CheckState == kCheckChecked) {
            // The subtraction stops at 0, should a record's size have grown since it was checked.
            m_u64CheckedBytes -= m_u64CheckedBytes >= r->u64Size ? r->u64Size : m_u64CheckedBytes;
            m_u32CheckedFiles -= m_u32CheckedFiles > 0 ? 1 : 0;
        }
    }
    SetState(node, check ? kCheckChecked : kCheckClear, parent);
}

void KNodeTree::SetCheck(tagTreeNode* node, bool check)
{
    if (node == nullptr)
        return;
    // Taken once and used twice: for the node's own change in its parent's counts, and as the
    // start of the climb below.
    tagTreeNode* parent = ParentOf(node);
    SetLeafCheck(node, check, parent);
    if (node->HasChildren())
        WalkBelow(node, [&](tagTreeNode* d, const tagTreeNode* above) { SetLeafCheck(d, check, above); });
    // Ancestors take the common state of their children, or mixed; each parent's counts say which in one step.
    uint64_t budget = m_Nodes.GetCount();
    // From the bottom up, because each ancestor's state depends on the counts that SetState has
    // just changed one level below. The budget ends the climb if parent links loop.
    for (tagTreeNode* p = parent; p != nullptr && budget-- > 0;) {
        tagTreeNode* above = ParentOf(p);
        SetState(p, DerivedState(p), above);
        p = above;
    }
}

void KNodeTree::GetCheckedStats(uint64_t& u64Bytes, uint32_t& u32Files) const
{
    u64Bytes = m_u64CheckedBytes;
    u32Files = m_u32CheckedFiles;
}

void KNodeTree::CountFiles(uint64_t& u64Bytes, uint32_t& u32Files) const
{
    u64Bytes = 0;
    u32Files = 0;
    tagTreeNode* root = GetRoot();
    if (root == nullptr)
        return;
    WalkBelow(root, [&](tagTreeNode* d, const tagTreeNode*) {
        if ((d->u8Flags & tagTreeNode::kFlagCountedFile) != 0) {
            // RecordFlags gives the counted-file flag only to a node with a record; a caller
            // passing flags of its own must do the same, as the record is read here without a
            // check.
            u64Bytes += d->pRecord->u64Size;
            ++u32Files;
        }
    });
}

bool KNodeTree::CopyFrom(const KNodeTree& source, TreeFilter filter)
{
    if (&source == this)
        return false;
    tagTreeNode* srcRoot = source.GetRoot();
    if (srcRoot == nullptr)
        return false;
    tagTreeNode* dstRoot = GetOrCreateRoot(srcRoot->pRecord);
    if (dstRoot == nullptr)
        return false;
    try {
        // Each source node is descended into once, so a source whose links loop still gives a finite copy.
        std::vector<bool> entered(source.m_Nodes.GetCount(), false);
        std::vector<std::pair<uint32_t, uint32_t>> pending;  // {destination node, source node}
        entered[srcRoot->u32Self] = true;
        pending.emplace_back(dstRoot->u32Self, srcRoot->u32Self);
        uint64_t budget = 2 * static_cast<uint64_t>(source.m_Nodes.GetCount()) + 2;
        // The progress counts the source nodes looked at, reported every few thousand.
        constexpr uint64_t kReportEvery = 4096;
        uint64_t seen = 0;
        SetMaxValue(source.m_Nodes.GetCount());
        BeginProgress();
        while (!pending.empty()) {
            auto [dst, src] = pending.back();
            pending.pop_back();
            const tagTreeNode* from = source.Node(src);
            for (tagTreeNode* c = source.FirstChildOf(from); c != nullptr && budget-- > 0;
                 c = source.NextSiblingOf(c, from)) {
                if (++seen % kReportEvery == 0)
                    SetValue(seen);
                const bool parent = source.FirstChildOf(c) != nullptr;
                // The filter sees only nodes without children. Folders with children are copied
                // regardless, and those whose contents were all filtered out go in
                // RemoveEmptyFolders at the end.
                if (filter != nullptr && !parent && !filter(c, m_FilterContext))
                    continue;
                tagTreeNode* copy = AllocNode(c->pRecord);
                if (copy == nullptr)
                    break;  // this level stops; what was copied stays
                // Children of a slice become linked nodes in the copy, and siblings come out
                // reversed, since LinkChild puts each at the head. The source's check state is not
                // handed over.
                LinkChild(Node(dst), copy);
                if (parent && !entered[c->u32Self]) {
                    entered[c->u32Self] = true;
                    pending.emplace_back(copy->u32Self, c->u32Self);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // What was copied stays.
    }
    EndProgress();
    RemoveEmptyFolders(nullptr);
    return true;
}

void KNodeTree::RemoveEmptyFolders(tagTreeNode* start)
{
    tagTreeNode* s = start != nullptr ? start : GetRoot();
    // A slice member has no links and no children, so there is nothing to remove below it.
    if (s == nullptr || GetLinks(s) == nullptr)
        return;
    // Only linked nodes are looked at: a slice member has no children and is never removed, so the walk skips the
    // slices and costs the linked nodes alone. Children before their parent: when a node is reached here,
    // everything below it is done, so its list only needs one pass that drops the folders left without children.
    // The walk carries each node's parent.
    auto firstLinked = [&](const tagTreeNode* node) -> tagTreeNode* {
        return node->HasChildren() ? Linked(LinksAt(node->u32Self)->u32FirstChild) : nullptr;
    };
    auto nextLinked = [&](const tagTreeNode* node) { return Linked(LinksAt(node->u32Self)->u32NextSibling); };
    uint64_t budget = 3 * static_cast<uint64_t>(m_Nodes.GetCount()) + 3;
    tagTreeNode* x = s;
    tagTreeNode* parent = nullptr;
    auto descend = [&] {
        // Goes down along first linked children to the deepest one, so that the lists furthest
        // down are cleaned first.
        for (tagTreeNode* c = firstLinked(x); c != nullptr && budget-- > 0; c = firstLinked(x)) {
            parent = x;
            x = c;
        }
    };
    descend();
    while (budget-- > 0) {
        tagTreeNode* prev = nullptr;
        for (tagTreeNode* c = firstLinked(x); c != nullptr && budget-- > 0;) {
            // Read before the removal, because UnlinkAfter clears the child's sibling link.
            tagTreeNode* next = nextLinked(c);
            // Removal moves upwards: if A holds B and B holds only the empty C, the pass over B
            // drops C and clears B's flag, and the later pass over A drops B. The start node
            // itself stays.
            if ((c->u8Flags & tagTreeNode::kFlagDirectory) != 0 && !c->HasChildren())
                UnlinkAfter(x, prev, c);
            else
                prev = c;
            c = next;
        }
        if (x == s || parent == nullptr)
            break;
        if (tagTreeNode* sibling = nextLinked(x)) {
            x = sibling;
            descend();
        } else {
            x = parent;
            parent = x != s ? Linked(LinksAt(x->u32Self)->u32Parent) : nullptr;
        }
    }
}

void KNodeTree::BreakCycles()
{
    tagTreeNode* root = GetRoot();
    if (root == nullptr)
        return;
    try {
        std::vector<uint32_t> pending;
        // The mark means "already reached from the root". Nodes that the root does not lead to are
        // neither marked nor changed.
        root->u8Flags |= tagTreeNode::kFlagMark;
        pending.push_back(root->u32Self);
        while (!pending.empty()) {
            tagTreeNode* x = Node(pending.back());
            pending.pop_back();
            tagTreeNode* prev = nullptr;
            for (tagTreeNode* c = FirstChildOf(x); c != nullptr; c = NextSiblingOf(c, x)) {
                // A node has one sibling link, so a list that runs into a reached node would go on
                // into that node's list; everything from there on is cut from this one.
                if ((c->u8Flags & tagTreeNode::kFlagMark) != 0) {
                    // Reached before: on the way down to here, or in another list. The list ends before it.
                    if (tagTreeLinks* prevLinks = GetLinks(prev))
                        prevLinks->u32NextSibling = 0;
                    else if (tagTreeLinks* links = GetLinks(x))
                        links->u32FirstChild = 0;
                    break;
                }
                c->u8Flags |= tagTreeNode::kFlagMark;
                // The parent becomes the folder the node was first reached from, which is where
                // WalkBelow has to climb back to.
                if (tagTreeLinks* links = GetLinks(c))
                    links->u32Parent = x->u32Self;
                pending.push_back(c->u32Self);
                prev = c;
            }
        }
    } catch (const std::bad_alloc&) {
        // Marks are cleared below; the links stay as they were.
    }
    // Now every list is finite and every node is reached once: clear the marks and make each parent's counts
    // match its list again.
    root->u8Flags &= static_cast<uint8_t>(~tagTreeNode::kFlagMark);
    // The cuts changed links only, so counts and has-children flags may be out of date. The root
    // is done separately because WalkBelow visits only what lies below it.
    RecountChildren(root);
    WalkBelow(root, [&](tagTreeNode* d, const tagTreeNode*) {
        d->u8Flags &= static_cast<uint8_t>(~tagTreeNode::kFlagMark);
        RecountChildren(d);
    });
}
