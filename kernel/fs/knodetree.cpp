#include "kernel/fs/knodetree.h"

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

KNodeTree::ChildCounts* KNodeTree::MakeCounts(tagTreeNode* node)
{
    if (node->u32Counts != 0)
        return Counts(node);
    if (m_Counts.GetCount() == 0 && m_Counts.Append() == nullptr)
        return nullptr;
    const uint32_t index = m_Counts.GetCount();
    auto* counts = static_cast<ChildCounts*>(m_Counts.Append());
    if (counts != nullptr)
        node->u32Counts = index;
    return counts;
}

uint32_t KNodeTree::GetChildCount(const tagTreeNode* node) const
{
    const ChildCounts* counts = node != nullptr ? Counts(node) : nullptr;
    return counts != nullptr ? counts->u32Children : 0;
}

KNodeTree::~KNodeTree() = default;

tagTreeNode* KNodeTree::AllocNode(tagFileNode* pRecord, uint8_t u8RecordFlags)
{
    if (m_Nodes.GetCount() == 0 && m_Nodes.Append() == nullptr)
        return nullptr;
    uint32_t index = m_Nodes.GetCount();
    auto* node = static_cast<tagTreeNode*>(m_Nodes.Append());
    if (node == nullptr)
        return nullptr;
    node->pRecord = pRecord;
    node->u32Self = index;
    node->u8Flags = u8RecordFlags;
    return node;
}

tagTreeNode* KNodeTree::GetOrCreateRoot(tagFileNode* pRecord)
{
    if (m_u32Root != 0)
        return Node(m_u32Root);
    tagTreeNode* root = AllocNode(pRecord);
    if (root != nullptr)
        m_u32Root = root->u32Self;
    return root;
}

bool KNodeTree::LinkChild(tagTreeNode* parent, tagTreeNode* child)
{
    if (parent == nullptr || child == nullptr || child == parent || child->u32Parent != 0 ||
        child->u32Self == m_u32Root)
        return false;
    ChildCounts* counts = parent->u32Counts != 0 ? Counts(parent) : MakeCounts(parent);
    if (counts == nullptr)
        return false;
    child->u32Parent = parent->u32Self;
    child->u32NextSibling = parent->u32FirstChild;
    parent->u32FirstChild = child->u32Self;
    ++counts->u32Children;
    if (child->u8CheckState == kCheckChecked)
        ++counts->u32Checked;
    else if (child->u8CheckState == kCheckMixed)
        ++counts->u32Mixed;
    return true;
}

void KNodeTree::UnlinkAfter(tagTreeNode* parent, tagTreeNode* prev, tagTreeNode* child)
{
    if (prev != nullptr)
        prev->u32NextSibling = child->u32NextSibling;
    else
        parent->u32FirstChild = child->u32NextSibling;
    if (ChildCounts* counts = Counts(parent)) {
        --counts->u32Children;
        if (child->u8CheckState == kCheckChecked)
            --counts->u32Checked;
        else if (child->u8CheckState == kCheckMixed)
            --counts->u32Mixed;
    }
    child->u32Parent = 0;
    child->u32NextSibling = 0;
}

void KNodeTree::RecountChildren(tagTreeNode* node)
{
    if (node->u32Counts == 0 && node->u32FirstChild == 0)
        return;
    ChildCounts* counts = MakeCounts(node);
    if (counts == nullptr)
        return;  // memory ran out: without counts the node keeps a state of its own
    *counts = {};
    for (tagTreeNode* c = Link(node->u32FirstChild); c != nullptr; c = Link(c->u32NextSibling)) {
        ++counts->u32Children;
        if (c->u8CheckState == kCheckChecked)
            ++counts->u32Checked;
        else if (c->u8CheckState == kCheckMixed)
            ++counts->u32Mixed;
    }
}

void KNodeTree::Clear()
{
    m_Nodes.FreeAll();
    m_Counts.FreeAll();
    m_u32Root = 0;
    m_u64CheckedBytes = 0;
    m_u32CheckedFiles = 0;
}

// Visits every node below start, parents before children, in list order, without recursion. The step budget ends
// the walk should the links ever loop.
template <class Visit>
void KNodeTree::WalkBelow(const tagTreeNode* start, Visit visit) const
{
    uint64_t budget = 2 * static_cast<uint64_t>(m_Nodes.GetCount()) + 2;
    tagTreeNode* x = Link(start->u32FirstChild);
    while (x != nullptr && budget-- > 0) {
        visit(x);
        if (x->u32FirstChild != 0) {
            x = Link(x->u32FirstChild);
            continue;
        }
        while (x != start && x->u32NextSibling == 0 && budget-- > 0) {
            x = Link(x->u32Parent);
            if (x == nullptr)
                return;
        }
        if (x == start)
            return;
        x = Link(x->u32NextSibling);
    }
}

void KNodeTree::SetState(tagTreeNode* node, uint8_t state)
{
    if (node->u8CheckState == state)
        return;
    tagTreeNode* parent = Link(node->u32Parent);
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
    if (counts->u32Checked == counts->u32Children)
        return kCheckChecked;
    if (counts->u32Checked == 0 && counts->u32Mixed == 0)
        return kCheckClear;
    return kCheckMixed;
}

void KNodeTree::SetLeafCheck(tagTreeNode* node, bool check)
{
    const tagFileNode* r = node->pRecord;
    if (node->u32FirstChild == 0 && r != nullptr && (r->u16FieldMask & kFieldSize) != 0 &&
        (node->u8Flags & tagTreeNode::kFlagCountedFile) != 0) {
        if (check && node->u8CheckState == kCheckClear) {
            m_u64CheckedBytes += r->u64Size;
            ++m_u32CheckedFiles;
        } else if (!check && node->u8CheckState == kCheckChecked) {
            m_u64CheckedBytes -= m_u64CheckedBytes >= r->u64Size ? r->u64Size : m_u64CheckedBytes;
            m_u32CheckedFiles -= m_u32CheckedFiles > 0 ? 1 : 0;
        }
    }
    SetState(node, check ? kCheckChecked : kCheckClear);
}

void KNodeTree::SetCheck(tagTreeNode* node, bool check)
{
    if (node == nullptr)
        return;
    SetLeafCheck(node, check);
    WalkBelow(node, [&](tagTreeNode* d) { SetLeafCheck(d, check); });
    // Ancestors take the common state of their children, or mixed; each parent's counts say which in one step.
    uint64_t budget = m_Nodes.GetCount();
    for (tagTreeNode* p = Link(node->u32Parent); p != nullptr && budget-- > 0; p = Link(p->u32Parent))
        SetState(p, DerivedState(p));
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
    WalkBelow(root, [&](tagTreeNode* d) {
        if ((d->u8Flags & tagTreeNode::kFlagCountedFile) != 0) {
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
            for (tagTreeNode* c = source.Link(source.Node(src)->u32FirstChild); c != nullptr && budget-- > 0;
                 c = source.Link(c->u32NextSibling)) {
                if (++seen % kReportEvery == 0)
                    SetValue(seen);
                if (filter != nullptr && c->u32FirstChild == 0 && !filter(c, m_FilterContext))
                    continue;
                tagTreeNode* copy = AllocNode(c->pRecord);
                if (copy == nullptr)
                    break;  // this level stops; what was copied stays
                LinkChild(Node(dst), copy);
                if (c->u32FirstChild != 0 && !entered[c->u32Self]) {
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
    if (s == nullptr)
        return;
    // Children before their parent: when a node is reached here, everything below it is done, so its list only
    // needs one pass that drops the folders left without children.
    uint64_t budget = 3 * static_cast<uint64_t>(m_Nodes.GetCount()) + 3;
    tagTreeNode* x = s;
    while (x->u32FirstChild != 0 && budget-- > 0)
        x = Node(x->u32FirstChild);
    while (budget-- > 0) {
        tagTreeNode* prev = nullptr;
        for (tagTreeNode* c = Link(x->u32FirstChild); c != nullptr && budget-- > 0;) {
            tagTreeNode* next = Link(c->u32NextSibling);
            if ((c->u8Flags & tagTreeNode::kFlagDirectory) != 0 && c->u32FirstChild == 0)
                UnlinkAfter(x, prev, c);
            else
                prev = c;
            c = next;
        }
        if (x == s)
            break;
        if (x->u32NextSibling != 0) {
            x = Node(x->u32NextSibling);
            while (x->u32FirstChild != 0 && budget-- > 0)
                x = Node(x->u32FirstChild);
        } else {
            x = Link(x->u32Parent);
            if (x == nullptr)
                break;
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
        root->u8Flags |= tagTreeNode::kFlagMark;
        pending.push_back(root->u32Self);
        while (!pending.empty()) {
            tagTreeNode* x = Node(pending.back());
            pending.pop_back();
            tagTreeNode* prev = nullptr;
            for (tagTreeNode* c = Link(x->u32FirstChild); c != nullptr; c = Link(c->u32NextSibling)) {
                if ((c->u8Flags & tagTreeNode::kFlagMark) != 0) {
                    // Reached before: on the way down to here, or in another list. The list ends before it.
                    if (prev != nullptr)
                        prev->u32NextSibling = 0;
                    else
                        x->u32FirstChild = 0;
                    break;
                }
                c->u8Flags |= tagTreeNode::kFlagMark;
                c->u32Parent = x->u32Self;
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
    RecountChildren(root);
    WalkBelow(root, [&](tagTreeNode* d) {
        d->u8Flags &= static_cast<uint8_t>(~tagTreeNode::kFlagMark);
        RecountChildren(d);
    });
}
