// The harness's listing lines: the same text whether formatted on one thread or several, in runs of any length and
// with buffers too small for some lines, checked against lines made one node at a time with snprintf; a descriptor
// that cannot be written is reported, and `ls` then exits 1.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"
#include "listingprint.h"
#include "platform/timeconv.h"
#include "testpaths.h"

namespace {

constexpr int64_t kZoneOffset = 5 * 3600 + 30 * 60;   // east of UTC
constexpr uint64_t kDay = 86400 * plat::kFileTimeTicksPerSecond;
constexpr uint64_t k2020 = 132223104000000000ULL;     // 2020-01-01T00:00:00Z

// Lines made the plain way, recursively: what the listing must print.
class Expected {
public:
    explicit Expected(const KNodeTree& tree) : m_Tree(tree) {}
    std::string Lines()
    {
        m_Text.clear();
        Below(m_Tree.GetRoot(), "");
        return m_Text;
    }

private:
    static std::string Time(const tagFileNode* r, uint16_t field, uint64_t value)
    {
        if ((r->u16FieldMask & field) == 0 || value == 0 || (r->u8State & kStateRaw) != 0)
            return "";
        if ((r->u8State & kStateLocalTimes) != 0)
            value -= static_cast<uint64_t>(kZoneOffset) * plat::kFileTimeTicksPerSecond;
        plat::CalendarTime c = plat::FileTimeToCalendar(value);
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
        return text;
    }
    void Below(const tagTreeNode* parent, const std::string& path)
    {
        for (const tagTreeNode* x = m_Tree.GetFirstChild(parent); x != nullptr; x = m_Tree.GetNextSibling(x)) {
            const tagFileNode* r = x->pRecord;
            std::string name;
            for (const char* p = r->pName; *p != '\0'; ++p) {
                const char* escaped = *p == '\t' ? "\\t" : *p == '\n' ? "\\n" : *p == '\r' ? "\\r" : *p == '\\' ? "\\\\" : nullptr;
                name += escaped != nullptr ? std::string(escaped) : std::string(1, *p);
            }
            const std::string full = path.empty() && parent == m_Tree.GetRoot() ? name : path + "/" + name;
            char head[128];
            std::snprintf(head, sizeof head, "%" PRIu32 "\t%" PRIu32 "\t%s\t%x\t%" PRIu64 "\t", r->u32Id,
                          r->u32ParentId, (r->u8State & kStateDeleted) != 0 ? "deleted" : "live", r->u16Attributes,
                          r->u64Size);
            m_Text += head + Time(r, kFieldCreated, r->u64Created) + "\t" + Time(r, kFieldModified, r->u64Modified) +
                      "\t" + full + "\n";
            Below(x, full);
        }
    }

    const KNodeTree& m_Tree;
    std::string m_Text;
};

class HarnessListing : public ::testing::Test {
protected:
    tagFileNode* Record(const std::string& name, uint32_t n)
    {
        tagFileNode* r = table.AddNamedNode(name);
        r->u32Id = 1000 + n;
        r->u32ParentId = n / 7;
        r->u16FieldMask = static_cast<uint16_t>(kFieldName | kFieldSize | kFieldAttributes |
                                                (n % 5 != 0 ? kFieldCreated : 0) | kFieldModified);
        r->u16Attributes = static_cast<uint16_t>(n % 3 == 0 ? 0x20 : 0x2021);
        r->u64Size = n % 11 == 0 ? UINT64_MAX - n : n * 977ULL;
        r->u64Created = k2020 + n * (kDay / 3) + n;
        r->u64Modified = n % 13 == 0 ? 0 : k2020 + (n % 40) * kDay + 12345678 * n;
        r->u8State = static_cast<uint8_t>((n % 4 == 0 ? kStateDeleted : kStateLive) |
                                          (n % 6 == 0 ? kStateLocalTimes : 0) | (n % 29 == 0 ? kStateRaw : 0));
        return r;
    }
    tagTreeNode* Folder(tagTreeNode* parent, const std::string& name)
    {
        tagFileNode* r = Record(name, ++count);
        r->u16Attributes = kAttrDirectory;
        tagTreeNode* node = tree.AllocNode(r);
        EXPECT_TRUE(tree.LinkChild(parent, node));
        return node;
    }
    // A folder's files as one run of nodes, then files linked one by one.
    void Files(tagTreeNode* folder, int inRun, int linked)
    {
        for (int i = 0; i < inRun; ++i) {
            tagFileNode* r = Record("f" + std::to_string(i) + (i % 9 == 0 ? "\ttab\\back\nline\r" : ".txt"), ++count);
            ASSERT_NE(tree.AppendToSlice(folder, r, KNodeTree::RecordFlags(r)), nullptr);
        }
        for (int i = 0; i < linked; ++i) {
            tagTreeNode* node = tree.AllocNode(Record("linked" + std::to_string(i), ++count));
            EXPECT_TRUE(tree.LinkChild(folder, node));
        }
    }
    // Folders of files two levels deep, empty folders, and one chain of folders deeper than a run's buffer.
    void Build()
    {
        tagTreeNode* root = tree.GetOrCreateRoot(Record("", 0));
        for (int top = 0; top < 6; ++top) {
            tagTreeNode* t = Folder(root, "top" + std::to_string(top));
            Files(t, 40 + top * 13, top % 3);
            for (int sub = 0; sub < top; ++sub) {
                tagTreeNode* s = Folder(t, "sub " + std::to_string(sub));
                Files(s, sub * 17, 2);
            }
            Folder(t, "empty");
        }
        tagTreeNode* deep = root;
        for (int i = 0; i < 150; ++i)
            deep = Folder(deep, "a long folder name, level " + std::to_string(i));
        Files(deep, 3, 1);
        Files(root, 5, 0);
    }
    std::string Listing(const harness::ListingOptions& options)
    {
        const int fd = ::memfd_create("listing", 0);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(harness::WriteListing(tree, fd, kZoneOffset, options));
        std::string text(static_cast<size_t>(::lseek(fd, 0, SEEK_CUR)), '\0');
        EXPECT_EQ(::pread(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        ::close(fd);
        return text;
    }

    KRawFileNode table;
    KNodeTree tree;
    uint32_t count = 0;
};

}  // namespace

TEST_F(HarnessListing, SameLinesOnOneThreadOrManyInRunsOfAnyLength)
{
    Build();
    const std::string expected = Expected(tree).Lines();
    ASSERT_GT(tree.GetNodeCount(), 900u);
    // The deepest paths are about 4,400 bytes long, more than a thread stages at once: a run of one line in 8 KiB
    // takes such a line, a run of many lines in 16 KiB fits a few of the chain's lines, 1 KiB none.
    struct Case {
        unsigned threads;
        uint32_t runLines;
        size_t runBytes;
    } cases[] = {{1, 128, 16384}, {2, 1, 64}, {3, 1, 8192}, {3, 5, 256}, {4, 128, 16384}, {8, 7, 1024}, {0, 256, 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, runs of " << c.runLines << " lines in "
                                        << c.runBytes << " bytes");
        harness::ListingOptions options;
        options.threads = c.threads;
        options.runLines = c.runLines;
        options.runBytes = c.runBytes;
        options.minNodes = 0;
        EXPECT_EQ(Listing(options), expected);
    }
}

TEST_F(HarnessListing, EmptyTreesPrintNothing)
{
    harness::ListingOptions options;
    options.minNodes = 0;
    EXPECT_EQ(Listing(options), "");   // no root
    tree.GetOrCreateRoot(Record("", 0));
    EXPECT_EQ(Listing(options), "");
}

TEST_F(HarnessListing, ADescriptorThatCannotBeWrittenIsReported)
{
    Build();
    for (unsigned threads : {1u, 4u}) {
        harness::ListingOptions options;
        options.threads = threads;
        options.runLines = 3;
        options.minNodes = 0;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[1]);
        EXPECT_FALSE(harness::WriteListing(tree, fds[0], kZoneOffset, options)) << threads;   // the read end
        ::close(fds[0]);
    }
}

// A listing that could not be written (a full disk) ends with exit code 1, not as if all was well.
TEST(HarnessListingCommand, ExitsOneWhenItsOutputCannotBeWritten)
{
    const std::string ls = "'" VARDAMO_HARNESS "' ls --image '" + testsupport::TestData("fat16-tree.img") + "'";
    int code = -1;
    testsupport::RunCommand(ls + " >/dev/null", &code);
    EXPECT_EQ(code, 0);
    testsupport::RunCommand(ls + " >/dev/full 2>/dev/null", &code);
    EXPECT_EQ(code, 1);
}
