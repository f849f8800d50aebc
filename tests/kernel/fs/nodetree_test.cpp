// Check marks and totals, filtered copies, empty-folder removal and cycle cuts of the node tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"
#include "treedump.h"

using testsupport::DumpTree;

namespace {

// A tree built by hand over records of one table.
class TreeFixture : public ::testing::Test {
protected:
    tagTreeNode* Folder(tagTreeNode* parent, const std::string& name)
    {
        return Add(parent, name, kFieldName | kFieldAttributes, kAttrDirectory, 0);
    }
    tagTreeNode* File(tagTreeNode* parent, const std::string& name, uint64_t size,
                      uint16_t mask = kFieldName | kFieldSize | kFieldAttributes, uint16_t attributes = 0)
    {
        return Add(parent, name, mask, attributes, size);
    }
    tagTreeNode* Add(tagTreeNode* parent, const std::string& name, uint16_t mask, uint16_t attributes, uint64_t size)
    {
        tagFileNode* r = table.AddNamedNode(name);
        r->u16FieldMask = mask;
        r->u16Attributes = attributes;
        r->u64Size = size;
        tagTreeNode* node = parent == nullptr ? tree.GetOrCreateRoot(r) : tree.AllocNode(r);
        if (parent != nullptr) {
            EXPECT_TRUE(tree.LinkChild(parent, node));
        }
        return node;
    }
    void ExpectTotals(uint64_t bytes, uint32_t files)
    {
        uint64_t b = 0;
        uint32_t f = 0;
        tree.GetCheckedStats(b, f);
        EXPECT_EQ(b, bytes);
        EXPECT_EQ(f, files);
    }

    KRawFileNode table;
    KNodeTree tree;
};

}  // namespace

TEST_F(TreeFixture, CheckMarksAndTotals)
{
    tagTreeNode* root = Folder(nullptr, "R");
    tagTreeNode* a = Folder(root, "A");
    tagTreeNode* f1 = File(a, "f1", 100);
    File(a, "f2", 20);
    tagTreeNode* sub = Folder(a, "sub");
    File(sub, "f3", 3);
    tagTreeNode* f4 = File(root, "f4", 4000);
    tagTreeNode* odd = File(root, "nosize", 7, kFieldName | kFieldAttributes);       // no size bit
    tagTreeNode* dirRecord = File(root, "dirleaf", 9, kFieldName | kFieldSize | kFieldAttributes, kAttrDirectory);
    ASSERT_EQ(DumpTree(tree), "R(dirleaf,nosize,f4,A(sub(f3),f2,f1))");

    tree.SetCheck(a, true);
    EXPECT_EQ(DumpTree(tree, true), "R:1(dirleaf:0,nosize:0,f4:0,A:2(sub:2(f3:2),f2:2,f1:2))");
    ExpectTotals(123, 3);
    tree.SetCheck(f1, true);  // already checked: nothing changes
    ExpectTotals(123, 3);

    tree.SetCheck(f1, false);
    EXPECT_EQ(DumpTree(tree, true), "R:1(dirleaf:0,nosize:0,f4:0,A:1(sub:2(f3:2),f2:2,f1:0))");
    ExpectTotals(23, 2);
    tree.SetCheck(f1, false);  // already clear
    ExpectTotals(23, 2);

    // Records that do not count change state, not totals; the root becomes checked once every child is.
    tree.SetCheck(odd, true);
    tree.SetCheck(dirRecord, true);
    tree.SetCheck(f4, true);
    tree.SetCheck(f1, true);
    EXPECT_EQ(DumpTree(tree, true), "R:2(dirleaf:2,nosize:2,f4:2,A:2(sub:2(f3:2),f2:2,f1:2))");
    ExpectTotals(4123, 4);

    uint64_t bytes = 0;
    uint32_t files = 0;
    tree.CountFiles(bytes, files);
    EXPECT_EQ(bytes, 4123u);
    EXPECT_EQ(files, 4u);

    tree.SetCheck(root, false);
    EXPECT_EQ(DumpTree(tree, true), "R:0(dirleaf:0,nosize:0,f4:0,A:0(sub:0(f3:0),f2:0,f1:0))");
    ExpectTotals(0, 0);
    tree.SetCheck(nullptr, true);

    tree.Clear();
    tree.CountFiles(bytes, files);
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

// One click per file of a big folder: each click costs the node and its ancestors, not its siblings.
TEST_F(TreeFixture, CheckingEveryFileOfABigFolderOneByOne)
{
    tagTreeNode* root = Folder(nullptr, "R");
    tagTreeNode* big = Folder(root, "big");
    Folder(root, "other");
    std::vector<tagTreeNode*> files;
    for (int i = 0; i < 100000; ++i)
        files.push_back(File(big, "f", 2));
    for (size_t i = 0; i + 1 < files.size(); ++i)
        tree.SetCheck(files[i], true);
    EXPECT_EQ(big->GetCheckState(), kCheckMixed);
    tree.SetCheck(files.back(), true);
    EXPECT_EQ(big->GetCheckState(), kCheckChecked);
    EXPECT_EQ(root->GetCheckState(), kCheckMixed);
    ExpectTotals(200000, 100000);
    for (tagTreeNode* f : files)
        tree.SetCheck(f, false);
    EXPECT_EQ(big->GetCheckState(), kCheckClear);
    EXPECT_EQ(root->GetCheckState(), kCheckClear);
    ExpectTotals(0, 0);
}

namespace {
bool KeepNamedK(const tagTreeNode* node, uintptr_t context)
{
    return node->pRecord->pName[0] == static_cast<char>(context);
}
}  // namespace

TEST_F(TreeFixture, CopiesReverseEachListAndFilterLeaves)
{
    tagTreeNode* root = Folder(nullptr, "R");
    tagTreeNode* b = Folder(root, "B");
    File(b, "k1", 1);
    File(b, "x1", 1);
    tagTreeNode* a = Folder(root, "A");
    File(a, "x2", 1);
    Folder(a, "empty");
    File(root, "k3", 5);
    ASSERT_EQ(DumpTree(tree), "R(k3,A(empty,x2),B(x1,k1))");
    tree.SetCheck(root, true);

    KNodeTree once, twice, filtered, nothing;
    ASSERT_TRUE(once.CopyFrom(tree, nullptr));
    EXPECT_EQ(DumpTree(once, true), "R:0(B:0(k1:0,x1:0),A:0(x2:0),k3:0)");  // empty folder gone, marks not copied
    uint64_t bytes = 1;
    uint32_t count = 1;
    once.GetCheckedStats(bytes, count);
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(twice.CopyFrom(once, nullptr));
    EXPECT_EQ(DumpTree(twice), "R(k3,A(x2),B(x1,k1))");

    filtered.SetFilterContext('k');
    ASSERT_TRUE(filtered.CopyFrom(tree, KeepNamedK));
    EXPECT_EQ(DumpTree(filtered), "R(B(k1),k3)");
    nothing.SetFilterContext('z');
    ASSERT_TRUE(nothing.CopyFrom(tree, KeepNamedK));
    EXPECT_EQ(DumpTree(nothing), "R");

    KNodeTree empty;
    EXPECT_FALSE(once.CopyFrom(empty, nullptr));
    EXPECT_FALSE(once.CopyFrom(once, nullptr));
}

TEST_F(TreeFixture, RemovesEmptyFoldersBottomUp)
{
    tagTreeNode* root = Folder(nullptr, "R");
    tagTreeNode* outer = Folder(root, "outer");
    Folder(Folder(outer, "inner"), "innermost");
    tagTreeNode* keep = Folder(root, "keep");
    File(keep, "zero", 0);  // a file without children is never removed
    tagTreeNode* start = Folder(root, "start");
    tree.RemoveEmptyFolders(start);  // the start stays even though it is empty
    EXPECT_EQ(DumpTree(tree), "R(start,keep(zero),outer(inner(innermost)))");
    tree.RemoveEmptyFolders(nullptr);
    EXPECT_EQ(DumpTree(tree), "R(keep(zero))");
}

TEST_F(TreeFixture, CutsLinksBackIntoThePath)
{
    tagTreeNode* root = Folder(nullptr, "R");
    tagTreeNode* a = Folder(root, "A");
    tagTreeNode* b = Folder(a, "B");
    File(b, "f", 10);
    tagTreeNode* c = Folder(root, "C");
    File(c, "g", 1);
    // Damage: B's list runs on into its own ancestor A, and C's list loops on itself.
    tree.GetLinks(tree.GetFirstChild(b))->u32NextSibling = a->u32Self;
    tree.GetLinks(tree.GetFirstChild(c))->u32NextSibling = tree.GetFirstChild(c)->u32Self;
    tree.BreakCycles();
    EXPECT_EQ(DumpTree(tree), "R(C(g),A(B(f)))");
    uint64_t bytes = 0;
    uint32_t files = 0;
    tree.CountFiles(bytes, files);
    EXPECT_EQ(files, 2u);
    tree.SetCheck(root, true);
    tree.GetCheckedStats(bytes, files);
    EXPECT_EQ(bytes, 11u);
    EXPECT_EQ(files, 2u);
}

// A damaged volume may nest folders to any depth: no walk may recurse.
TEST_F(TreeFixture, AVeryDeepTreeIsWalkedWithoutRecursion)
{
    tagTreeNode* node = Folder(nullptr, "R");
    for (int i = 0; i < 300000; ++i)
        node = Folder(node, "d");
    tagTreeNode* leaf = File(node, "f", 1);
    tree.SetCheck(leaf, true);
    EXPECT_EQ(tree.GetRoot()->GetCheckState(), kCheckChecked);
    tree.SetCheck(tree.GetRoot(), false);
    tree.BreakCycles();
    KNodeTree copy;
    ASSERT_TRUE(copy.CopyFrom(tree, nullptr));
    EXPECT_EQ(copy.GetNodeCount(), tree.GetNodeCount());
    uint64_t bytes = 0;
    uint32_t files = 0;
    copy.CountFiles(bytes, files);
    EXPECT_EQ(files, 1u);
    // With the file gone the whole chain is empty and goes.
    KNodeTree none;
    none.SetFilterContext(0);
    ASSERT_TRUE(none.CopyFrom(tree, [](const tagTreeNode*, uintptr_t) { return false; }));
    EXPECT_EQ(DumpTree(none), "R");
}

// A folder's files made in one run come first in its list and take part in every walk, check and cut like the
// nodes linked one by one, though they have no links of their own.
TEST_F(TreeFixture, FilesInARunComeBeforeTheLinkedChildren)
{
    tagTreeNode* root = Folder(nullptr, "R");
    tagTreeNode* a = Folder(root, "A");
    tagTreeNode* b = Folder(a, "B");
    tagTreeNode* empty = Folder(a, "E");
    std::vector<tagTreeNode*> run;
    for (uint64_t size : {1, 2, 4}) {
        tagFileNode* r = table.AddNamedNode("s" + std::to_string(size));
        r->u16FieldMask = kFieldName | kFieldSize | kFieldAttributes;
        r->u64Size = size;
        run.push_back(tree.AppendToSlice(a, r, KNodeTree::RecordFlags(r)));
        ASSERT_NE(run.back(), nullptr);
    }
    // The run can only grow while its last node is the last node made; its members take no children.
    EXPECT_EQ(tree.AppendToSlice(run[0], table.GetNode(1), 0), nullptr);
    EXPECT_FALSE(tree.LinkChild(a, run[1]));
    File(b, "b", 8);
    EXPECT_EQ(tree.AppendToSlice(a, table.GetNode(1), 0), nullptr);
    EXPECT_FALSE(tree.LinkChild(run[2], empty));
    ASSERT_EQ(DumpTree(tree), "R(A(s1,s2,s4,E,B(b)))");
    EXPECT_EQ(tree.GetParent(run[1]), a);
    EXPECT_EQ(tree.GetNextSibling(run[2]), empty);
    EXPECT_EQ(tree.GetChildCount(a), 5u);
    EXPECT_TRUE(a->HasChildren());
    EXPECT_FALSE(run[0]->HasChildren());
    EXPECT_EQ(tree.GetLinks(run[0]), nullptr);

    tree.SetCheck(run[1], true);
    EXPECT_EQ(DumpTree(tree, true), "R:1(A:1(s1:0,s2:2,s4:0,E:0,B:0(b:0)))");
    ExpectTotals(2, 1);
    tree.SetCheck(a, true);
    ExpectTotals(15, 4);
    EXPECT_EQ(root->GetCheckState(), kCheckChecked);
    tree.SetCheck(run[0], false);
    EXPECT_EQ(DumpTree(tree, true), "R:1(A:1(s1:0,s2:2,s4:2,E:2,B:2(b:2)))");

    tree.RemoveEmptyFolders(nullptr);
    EXPECT_EQ(DumpTree(tree), "R(A(s1,s2,s4,B(b)))");
    EXPECT_EQ(tree.GetNextSibling(run[2]), b);
    // Damage after the run: B's list runs on into A, and A's linked list into its own run.
    tree.GetLinks(tree.GetFirstChild(b))->u32NextSibling = a->u32Self;
    tree.GetLinks(b)->u32NextSibling = run[0]->u32Self;
    tree.BreakCycles();
    EXPECT_EQ(DumpTree(tree, true), "R:1(A:1(s1:0,s2:2,s4:2,B:2(b:2)))");
    uint64_t bytes = 0;
    uint32_t files = 0;
    tree.CountFiles(bytes, files);
    EXPECT_EQ(bytes, 15u);
    EXPECT_EQ(files, 4u);

    KNodeTree copy;
    ASSERT_TRUE(copy.CopyFrom(tree, nullptr));
    EXPECT_EQ(DumpTree(copy), "R(A(B(b),s4,s2,s1))");
}

// A run handed over at once ends up as the same slice as the files appended one by one, and carries on the slice the
// folder's last file began.
TEST_F(TreeFixture, ARunOfFilesExtendsTheFoldersSlice)
{
    tagTreeNode* root = Folder(nullptr, "R");
    tagTreeNode* a = Folder(root, "A");
    tagTreeNode* b = Folder(a, "B");
    std::vector<tagFileNode*> records;
    for (uint64_t size : {1, 2, 4, 8}) {
        tagFileNode* r = table.AddNamedNode("s" + std::to_string(size));
        r->u16FieldMask = kFieldName | kFieldSize | kFieldAttributes;
        r->u64Size = size;
        records.push_back(r);
    }
    auto runOf = [](std::vector<tagFileNode*> rs) {
        return [rs, i = size_t{0}](tagFileNode*& record, uint8_t& flags) mutable {
            if (i == rs.size())
                return false;
            record = rs[i++];
            flags = KNodeTree::RecordFlags(record);
            return true;
        };
    };
    EXPECT_TRUE(tree.AppendRunToSlice(a, runOf({})));
    EXPECT_EQ(tree.GetChildCount(a), 1u);
    tagTreeNode* first = tree.AppendToSlice(a, records[0], KNodeTree::RecordFlags(records[0]));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(tree.AppendRunToSlice(a, runOf({records[1], records[2], records[3]})));
    EXPECT_EQ(DumpTree(tree), "R(A(s1,s2,s4,s8,B))");
    EXPECT_EQ(tree.GetChildCount(a), 5u);
    tagTreeNode* last = first;
    for (int i = 0; i < 3; ++i)
        last = tree.GetNextSibling(last);
    EXPECT_EQ(last->pRecord, records[3]);
    EXPECT_EQ(tree.GetParent(last), a);
    EXPECT_EQ(tree.GetNextSibling(last), b);
    // A slice member takes no run, and the slice does not grow once another node was made.
    EXPECT_FALSE(tree.AppendRunToSlice(first, runOf({records[0]})));
    Folder(root, "C");
    EXPECT_FALSE(tree.AppendRunToSlice(a, runOf({records[0]})));
    tree.SetCheck(a, true);
    ExpectTotals(15, 4);
}
