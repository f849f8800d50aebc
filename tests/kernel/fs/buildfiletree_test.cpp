// The tree builder: a table of cases, each tree dumped with its child order; a literal, slow rendering of the
// builder's rules as the reference on random tables; and what damaged tables must not break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/fs/kbuildfiletree.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"
#include "treedump.h"

using testsupport::DumpTree;

namespace {

struct Rec {
    std::string name;
    uint32_t id;
    uint32_t parent;
    bool folder;
    uint64_t size;
    uint8_t state;
    uint16_t mask = 0x9F;
};

Rec D(const std::string& name, uint32_t id, uint32_t parent, uint8_t state = 0x21)
{
    return {name, id, parent, true, 0, state};
}

Rec F(const std::string& name, uint32_t id, uint32_t parent, uint64_t size = 5, uint8_t state = 0x21)
{
    return {name, id, parent, false, size, state};
}

// The record with its attributes unknown (they still say what they say).
Rec NoAttributeField(Rec rec)
{
    rec.mask &= static_cast<uint16_t>(~kFieldAttributes);
    return rec;
}

void AddRecord(KFatFileNode& table, const Rec& rec)
{
    tagFatFileNode* r = table.AddNamedNode(rec.name);
    r->u16FieldMask = rec.mask;
    r->u16Attributes = rec.folder ? kAttrDirectory : 0x20;
    r->u32Id = rec.id;
    r->u32ParentId = rec.parent;
    r->u64Size = rec.size;
    r->u8State = rec.state;
}

// Root "R" and "Lost Files" first, as every reader writes them, then the records.
void FillTable(KFatFileNode& table, const std::vector<Rec>& records)
{
    table.Clear();
    AddRecord(table, D("R", 0, 0));
    AddRecord(table, D("Lost Files", 1, 0, 0x28));
    for (const Rec& rec : records)
        AddRecord(table, rec);
}

uint32_t Build(KFatFileNode& table, KNodeTree& tree, IProgress_Server* progress = nullptr)
{
    return KBuildFileTree<tagFatFileNode, KFatFileNode>().Build(table, &tree, progress);
}

// Each node in the tree is reached once, its parent link names the list that holds it, its counts match that
// list, and no folder is left empty.
void ExpectWellFormed(const KNodeTree& tree)
{
    const tagTreeNode* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    std::vector<bool> seen(tree.GetNodeCount() + 1, false);
    std::vector<const tagTreeNode*> pending{root};
    seen[root->u32Self] = true;
    while (!pending.empty()) {
        const tagTreeNode* node = pending.back();
        pending.pop_back();
        uint32_t children = 0;
        for (const tagTreeNode* c = tree.GetFirstChild(node); c != nullptr; c = tree.GetNextSibling(c)) {
            ASSERT_FALSE(seen[c->u32Self]) << "a node reached twice";
            seen[c->u32Self] = true;
            EXPECT_EQ(tree.GetParent(c), node);
            if ((c->pRecord->u16Attributes & kAttrDirectory) != 0) {
                EXPECT_TRUE(c->HasChildren()) << "empty folder " << c->pRecord->pName;
            }
            pending.push_back(c);
            ++children;
        }
        EXPECT_EQ(children, tree.GetChildCount(node));
    }
}

struct Case {
    const char* what;
    std::vector<Rec> records;
    const char* tree;
};

}  // namespace

TEST(KBuildFileTree, CasesAsTrees)
{
    const Case cases[] = {
        {"only the fixed nodes", {}, "R"},
        {"files before subfolders, each in reverse table order",
         {D("docs", 10, 0), F("a", 11, 10), F("b", 12, 0), F("c", 13, 10)},
         "R(b,docs(c,a))"},
        {"size 0, id 0 and records that are their own parent are left out",
         {F("zero", 20, 0, 0), F("idzero", 0, 0), F("self", 21, 21), D("selfdir", 22, 22), F("huge", 23, 0, ~0ULL)},
         "R"},
        {"orphans go into one made-up folder per missing parent, numbered in parent order",
         {F("x", 31, 50), F("z", 30, 40), F("y", 32, 50)},
         "R(Lost Files($Dir00002(y,x),$Dir00001(z)))"},
        {"a folder whose parent is missing goes to Lost Files with its subtree",
         {D("F", 10, 99), F("f", 11, 10), D("G", 12, 10), F("g", 13, 12)},
         "R(Lost Files(F(f,G(g))))"},
        {"two folders naming each other both go to Lost Files",
         {D("A", 10, 11), D("B", 11, 10), F("a", 20, 10), F("b", 21, 11)},
         "R(Lost Files(B(b),A(a)))"},
        {"a loop of three is cut at the last folder linked",
         {D("A", 10, 12), D("B", 11, 10), D("C", 12, 11), F("b", 20, 11)},
         "R(Lost Files(C(A(B(b)))))"},
        {"a file whose id a folder above it carries is an orphan",
         {D("D", 10, 0), D("E", 11, 10), F("g", 10, 11)},
         "R(Lost Files($Dir00001(g)))"},
        {"only that file: its folder keeps the files around it",
         {D("D", 10, 0), D("E", 11, 10), F("a", 20, 11), F("g", 10, 11), F("h", 21, 11)},
         "R(D(E(h,a)),Lost Files($Dir00001(g)))"},
        {"the same when the file comes before the folders",
         {F("g", 10, 11), D("D", 10, 0), D("E", 11, 10)},
         "R(Lost Files($Dir00001(g)))"},
        {"ids that differ only in their high bits are not the same id",
         {D("D", 10, 0), D("E", 11, 10), F("g", 10 + (1u << 20), 11), F("h", 11 + (1u << 24), 10)},
         "R(D(h,E(g)))"},
        {"folders sharing an id: each gets the files, a subfolder goes under the live one",
         {D("Ddel", 5, 0, 0x22), D("Dlive", 5, 0), D("S", 6, 5), F("s", 7, 6), F("f", 8, 5)},
         "R(Dlive(f,S(s)),Ddel(f))"},
        {"another folder with id 1 does not take the place of Lost Files",
         {D("X", 1, 0), F("x", 30, 1), F("o", 9, 77)},
         "R(X(x),Lost Files($Dir00001(o),x))"},
        {"parent ids above every folder's id get the same tests",
         {F("empty", 40, 0xFFFFFFF0u, 0), F("big", 41, 0xFFFFFFF0u), D("dir", 42, 0xFFFFFFF1u), F("in", 43, 42)},
         "R(Lost Files($Dir00001(big),dir(in)))"},
        {"a record with the folder attribute but no attribute field is neither folder nor file",
         {D("docs", 10, 0), NoAttributeField({"odd", 11, 10, true, 5, 0x21}), F("a", 12, 10)},
         "R(docs(a))"},
    };
    for (const Case& c : cases) {
        KFatFileNode table;
        FillTable(table, c.records);
        KNodeTree tree;
        EXPECT_EQ(Build(table, tree), 0u) << c.what;
        EXPECT_EQ(DumpTree(tree), c.tree) << c.what;
        ExpectWellFormed(tree);
    }
}

TEST(KBuildFileTree, RefusesTablesWithoutTheFixedNodes)
{
    struct {
        const char* what;
        std::vector<Rec> records;
    } cases[] = {
        {"empty", {}},
        {"root only", {D("R", 0, 0)}},
        {"node 1 a file", {D("R", 0, 0), F("Lost Files", 1, 0)}},
        {"node 1 with another id", {D("R", 0, 0), D("Lost Files", 2, 0)}},
        {"node 1 not in the root", {D("R", 0, 0), D("Lost Files", 1, 7), F("f", 3, 99)}},
    };
    for (const auto& c : cases) {
        KFatFileNode table;
        for (const Rec& r : c.records)
            AddRecord(table, r);
        KNodeTree tree;
        tree.GetOrCreateRoot(nullptr);
        EXPECT_EQ(Build(table, tree), 87u) << c.what;
        EXPECT_EQ(tree.GetRoot(), nullptr) << c.what;
    }
}

TEST(KBuildFileTree, BuildingAgainGivesTheSameTree)
{
    KFatFileNode table;
    FillTable(table, {F("x", 31, 50), F("z", 30, 40), D("F", 10, 99), F("f", 11, 10)});
    KNodeTree tree;
    ASSERT_EQ(Build(table, tree), 0u);
    const std::string first = DumpTree(tree);
    EXPECT_EQ(first, "R(Lost Files($Dir00002(x),$Dir00001(z),F(f)))");
    EXPECT_EQ(table.GetCount(), 8);  // the two made-up folders stay in the table
    tree.SetCheck(tree.GetRoot(), true);
    ASSERT_EQ(Build(table, tree), 0u);
    EXPECT_EQ(DumpTree(tree, true), "R:0(Lost Files:0($Dir00002:0(x:0),$Dir00001:0(z:0),F:0(f:0)))");
    EXPECT_EQ(table.GetCount(), 10);
    uint64_t bytes = 0;
    uint32_t files = 1;
    tree.GetCheckedStats(bytes, files);
    EXPECT_EQ(files, 0u);
}

namespace {

class RecordingProgress : public IProgress_Client {
public:
    void SetStage(uint16_t stage) override { stages.push_back(stage); }
    void SetMaxValue(uint64_t max) override { maxValue = max; }
    void SetValue(uint64_t value) override { lastValue = value; }
    void BeginProgress() override { ++begins; }
    void EndProgress() override { ++ends; }
    bool IsCanceled() override { return ++asked > cancelAfter; }
    std::vector<uint16_t> stages;
    uint64_t maxValue = 0, lastValue = 0;
    int begins = 0, ends = 0;
    uint64_t asked = 0, cancelAfter = ~0ULL;
};

}  // namespace

TEST(KBuildFileTree, ReportsProgressAndStopsWhenCancelled)
{
    std::vector<Rec> records;
    for (uint32_t i = 0; i < 50; ++i)
        records.push_back(D("d" + std::to_string(i), 100 + i, i == 0 ? 0 : 99 + i));
    for (uint32_t i = 0; i < 200; ++i)
        records.push_back(F("f", 1000 + i, 100 + i % 50));
    KFatFileNode table;
    FillTable(table, records);
    for (uint64_t cancelAfter : {~0ULL, 0ULL, 20ULL, 120ULL}) {
        RecordingProgress client;
        client.cancelAfter = cancelAfter;
        IProgress_Server server;
        server.SetClient(&client);
        KNodeTree tree;
        EXPECT_EQ(Build(table, tree, &server), 0u);
        EXPECT_EQ(client.stages, std::vector<uint16_t>{4});
        EXPECT_EQ(client.maxValue, static_cast<uint64_t>(table.GetCount()));
        EXPECT_EQ(client.begins, 1);
        EXPECT_EQ(client.ends, 1);
        ExpectWellFormed(tree);
        if (cancelAfter == ~0ULL) {
            uint64_t bytes = 0;
            uint32_t files = 0;
            tree.CountFiles(bytes, files);
            EXPECT_EQ(files, 200u);
            EXPECT_EQ(client.lastValue, 251u);  // Lost Files and 50 folders linked, 200 files attached
        }
    }
}

namespace {

// The builder's rules read literally, one comparison after another (quadratic): folders linked in table order under
// every folder of their parent id unless one above that folder carries their id (or names their parent with their
// id as its parent) or it names them as its parent; files by a stable sort on parent id; orphans in that order
// into made-up folders; empty folders removed. Valid where every id is unique.
std::string ReferenceTree(const std::vector<Rec>& all)
{
    struct Node {
        size_t rec;
        int parent = -1;
        std::vector<int> children;  // list order: head first
    };
    std::vector<Node> nodes;
    std::vector<Rec> recs = all;
    auto isCandidate = [&](const Rec& r) { return r.id != r.parent && !r.folder && r.size > 0 && r.id != 0 && r.size < (1ULL << 63); };
    auto link = [&](int parent, int child) {
        nodes[child].parent = parent;
        nodes[parent].children.insert(nodes[parent].children.begin(), child);
    };
    std::vector<int> folders;
    nodes.push_back({0});
    folders.push_back(0);
    for (size_t i = 1; i < recs.size(); ++i) {
        if (recs[i].id != recs[i].parent && recs[i].folder && recs[i].id != 0) {
            nodes.push_back({i});
            folders.push_back(static_cast<int>(nodes.size() - 1));
        }
    }
    auto idOf = [&](int n) { return recs[nodes[n].rec].id; };
    auto parentIdOf = [&](int n) { return recs[nodes[n].rec].parent; };
    for (size_t k = 1; k < folders.size(); ++k) {
        int f = folders[k];
        bool linked = false;
        for (int p : folders) {
            if (idOf(p) != parentIdOf(f))
                continue;
            bool refused = parentIdOf(p) == idOf(f);
            for (int a = nodes[p].parent; a >= 0 && !refused; a = nodes[a].parent)
                refused = idOf(a) == idOf(f) || (idOf(a) == parentIdOf(f) && parentIdOf(a) == idOf(f));
            if (!refused) {
                link(p, f);
                linked = true;
                break;
            }
        }
        if (!linked)
            link(folders[1], f);
    }
    std::vector<size_t> order(recs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return recs[a].parent < recs[b].parent; });
    std::vector<bool> placed(recs.size(), false);
    for (int d : folders) {
        for (size_t r : order) {
            if (recs[r].parent != idOf(d) || !isCandidate(recs[r]))
                continue;
            nodes.push_back({r});
            link(d, static_cast<int>(nodes.size() - 1));
            placed[r] = true;
        }
    }
    int madeUp = -1;
    int count = 0;
    for (size_t r : order) {
        if (placed[r] || !isCandidate(recs[r]) || r == 0)
            continue;
        if (madeUp < 0 || idOf(madeUp) != recs[r].parent) {
            char name[16];
            std::snprintf(name, sizeof name, "$Dir%.5d", ++count);
            recs.push_back(D(name, recs[r].parent, recs[r].parent, 0x08));
            nodes.push_back({recs.size() - 1});
            madeUp = static_cast<int>(nodes.size() - 1);
            link(folders[1], madeUp);
        }
        nodes.push_back({r});
        link(madeUp, static_cast<int>(nodes.size() - 1));
    }
    std::function<bool(int)> prune = [&](int n) {  // false when the node is an empty folder
        std::vector<int> kept;
        for (int c : nodes[n].children)
            if (prune(c))
                kept.push_back(c);
        nodes[n].children = kept;
        return !(recs[nodes[n].rec].folder && kept.empty());
    };
    prune(0);
    std::function<std::string(int)> dump = [&](int n) {
        std::string s = recs[nodes[n].rec].name;
        if (!nodes[n].children.empty()) {
            s += '(';
            for (size_t i = 0; i < nodes[n].children.size(); ++i)
                s += (i > 0 ? "," : "") + dump(nodes[n].children[i]);
            s += ')';
        }
        return s;
    };
    return dump(0);
}

// A damaged table: unique ids in random order, parents that exist, are missing, loop or are the record itself.
// With missingParents, half the records name one of a few hundred parents that are missing.
std::vector<Rec> RandomUniqueTable(std::mt19937& rng, uint32_t n, bool missingParents = false)
{
    std::vector<uint32_t> ids(n);
    for (uint32_t i = 0; i < n; ++i)
        ids[i] = 2 + i * 3;
    std::shuffle(ids.begin(), ids.end(), rng);
    std::vector<Rec> recs;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t pick = rng() % 10;
        uint32_t parent = pick < 2 ? 0 : pick < 8 ? ids[rng() % n] : pick < 9 ? 1000000 + rng() % 5 : ids[i];
        if (missingParents && pick >= 4 && pick < 9)
            parent = 2000000 + rng() % 300;
        bool folder = rng() % 3 == 0;
        uint64_t size = rng() % 8 == 0 ? 0 : 1 + rng() % 100;
        recs.push_back({(folder ? "d" : "f") + std::to_string(ids[i]), ids[i], parent, folder, folder ? 0 : size,
                        static_cast<uint8_t>(rng() % 2 ? 0x11 : 0x13)});
    }
    return recs;
}

// The tree of the records (after the fixed nodes) is the one the literal rules give.
void ExpectLiteralTree(const std::vector<Rec>& recs, const std::string& what)
{
    KFatFileNode table;
    FillTable(table, recs);
    std::vector<Rec> full{D("R", 0, 0), D("Lost Files", 1, 0, 0x28)};
    full.insert(full.end(), recs.begin(), recs.end());
    KNodeTree tree;
    ASSERT_EQ(Build(table, tree), 0u) << what;
    ASSERT_EQ(DumpTree(tree), ReferenceTree(full)) << what;
    ExpectWellFormed(tree);
}

}  // namespace

TEST(KBuildFileTree, MatchesTheLiteralRulesOnRandomTables)
{
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round)
        ExpectLiteralTree(RandomUniqueTable(rng, 5 + rng() % 60), "round " + std::to_string(round));
}

// Big enough that the files whose parent is missing are merged in apart from the others, or, when they are about
// half of all, sorted with them.
TEST(KBuildFileTree, MatchesTheLiteralRulesOnLargeTables)
{
    std::mt19937 rng(20261218);
    for (bool missingParents : {false, true})
        ExpectLiteralTree(RandomUniqueTable(rng, 20000, missingParents),
                          "missing parents " + std::to_string(missingParents));
}

// A big table is read in stretches: a file whose id a folder above it carries is found whichever stretch either
// lies in.
TEST(KBuildFileTree, AFileCarryingAFoldersIdFarAwayInABigTable)
{
    for (bool fileFirst : {true, false}) {
        std::vector<Rec> recs;
        const std::vector<Rec> folders{D("D", 10, 0), D("E", 11, 10)};
        const Rec file = F("g", 10, 11);
        if (fileFirst)
            recs.push_back(file);
        else
            recs.insert(recs.end(), folders.begin(), folders.end());
        recs.push_back(D("big", 5, 0));
        std::string files;
        for (uint32_t i = 0; i < 40000; ++i) {
            recs.push_back(F("f", 100 + i, 5));
            files += i > 0 ? ",f" : "f";
        }
        if (fileFirst)
            recs.insert(recs.end(), folders.begin(), folders.end());
        else
            recs.push_back(file);
        KFatFileNode table;
        FillTable(table, recs);
        KNodeTree tree;
        ASSERT_EQ(Build(table, tree), 0u);
        EXPECT_EQ(DumpTree(tree), "R(big(" + files + "),Lost Files($Dir00001(g)))") << "file first " << fileFirst;
    }
}

// FAT gives ids by first cluster: live and deleted entries share them, folders and files alike.
TEST(KBuildFileTree, SharedIdsLeaveEveryNodeWithOneParent)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<Rec> recs;
        uint32_t n = 10 + rng() % 200;
        for (uint32_t i = 0; i < n; ++i) {
            bool folder = rng() % 3 == 0;
            uint32_t id = rng() % 12;  // 0 and 1 included
            uint32_t parent = rng() % 14;
            recs.push_back({"e" + std::to_string(i), id, parent, folder, folder ? 0 : rng() % 4,
                            static_cast<uint8_t>(rng() % 2 ? 0x21 : 0x22)});
        }
        KFatFileNode table;
        FillTable(table, recs);
        KNodeTree tree;
        ASSERT_EQ(Build(table, tree), 0u);
        ExpectWellFormed(tree);
    }
}

// A chain deeper than any volume holds (a path of 32,767 UTF-16 units; here two a level): the folders past it
// go under "Lost Files" one by one, each with its own file.
TEST(KBuildFileTree, ADeepChainOfFoldersInAnyOrder)
{
    std::vector<Rec> recs;
    const uint32_t depth = 200000;
    const uint32_t fits = 32767 / 2;
    for (uint32_t i = 0; i < depth; ++i) {
        recs.push_back(D("d", 10 + i, i == 0 ? 0 : 9 + i));
        recs.push_back(F("f", 10 + depth + i, 10 + i));
    }
    std::mt19937 rng(3);
    std::shuffle(recs.begin(), recs.end(), rng);
    KFatFileNode table;
    FillTable(table, recs);
    KNodeTree tree;
    ASSERT_EQ(Build(table, tree), 0u);
    ExpectWellFormed(tree);
    uint32_t levels = 0;
    const tagTreeNode* lost = nullptr;
    for (const tagTreeNode* n = tree.GetFirstChild(tree.GetRoot()); n != nullptr;) {
        const tagTreeNode* next = nullptr;
        for (const tagTreeNode* c = n; c != nullptr; c = tree.GetNextSibling(c)) {
            if (c->pRecord->u32Id == kLostFilesNodeId)
                lost = c;
            else if (c->HasChildren())
                next = tree.GetFirstChild(c);
        }
        levels += next != nullptr ? 1 : 0;
        n = next;
    }
    EXPECT_EQ(levels, fits);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(tree.GetChildCount(lost), depth - fits);
    for (const tagTreeNode* c = tree.GetFirstChild(lost); c != nullptr; c = tree.GetNextSibling(c))
        ASSERT_EQ(tree.GetChildCount(c), 1u);
}
