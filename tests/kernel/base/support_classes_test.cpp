/*
 * Checks the small support classes: buffer, bitmap, memory pool, buffered result file, progress
 * forwarding, code lines and debug trace. Each test takes its object through its life, from empty
 * through use to freed or closed, and tries the refused calls on the way. The file tests work in
 * scratch folders and look at the size on disk to see when buffered data is really written. Code
 * lines and trace lines are state shared by the whole process, so those tests allow for what is
 * already there or clear it first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kernel/base/debugtrace.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/kbitmap.h"
#include "kernel/base/kbuffer.h"
#include "kernel/base/kmemorypool.h"
#include "kernel/base/kstoragemanager.h"
#include "testpaths.h"

// Before Alloc and after Free the buffer looks the same: a null pointer and length 0. Valid
// indexes run from 0 to 15 here, and SetAt drops a write at 16 or -1 without reporting it.
TEST(KBuffer, AllocFreeAndGuardedSet)
{
    KBuffer b;
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetLength(), 0u);
    ASSERT_NE(b.Alloc(16), nullptr);
    EXPECT_EQ(b.GetLength(), 16u);
    b.SetAt(15, 0x5A);
    EXPECT_EQ(*b.GetAt(15), 0x5A);
    b.SetAt(16, 1);   // out of range: ignored
    b.SetAt(-1, 1);
    b.Free();
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetLength(), 0u);
}

// Nine bits need two bytes, and the last index is 8. A refused Create must leave the old bitmap
// usable, which the later SetBit calls rely on.
TEST(KBitmap, CreateSetGet)
{
    KBitmap bits;
    ASSERT_TRUE(bits.Create(9));
    EXPECT_EQ(bits.GetByteLength(), 2u);
    EXPECT_EQ(bits.GetLastIndex(), 8);
    EXPECT_FALSE(bits.Create(0));                 // keeps the bitmap it had
    EXPECT_EQ(bits.GetLastIndex(), 8);
    EXPECT_FALSE(bits.Create(~0ULL));             // negative as a signed count
    EXPECT_TRUE(bits.SetBit(8, true));
    EXPECT_FALSE(bits.SetBit(9, true));
    // As a signed index this is -1, so it has to be refused just like 9, the first index past the
    // end.
    EXPECT_FALSE(bits.SetBit(~0ULL, true));
    EXPECT_TRUE(bits.SetBit(3, true));
    // Bit 3 has the mask 1 << 3 = 8. Callers must compare with 0, not with 1.
    EXPECT_EQ(bits.GetBit(3), 8u);                // the masked byte, not 1
    EXPECT_NE(bits.GetBit(8), 0u);
    EXPECT_EQ(bits.GetBit(9), 0u);
    EXPECT_TRUE(bits.SetBit(3, false));
    EXPECT_EQ(bits.GetBit(3), 0u);
    EXPECT_TRUE(bits.Free());
    // After Free a query answers 0 instead of touching the released memory.
    EXPECT_EQ(bits.GetBit(0), 0u);
}

// Elements are 8 bytes and a block holds 4. No block exists until the first Alloc.
TEST(KMemoryPool, BlocksAndLeftovers)
{
    KMemoryPool pool(8, 4);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    auto* a = static_cast<uint8_t*>(pool.Alloc(3));
    ASSERT_NE(a, nullptr);
    // Taking 3 of the 4 elements leaves 1.
    EXPECT_EQ(pool.GetFreeCount(), 1);
    // Two do not fit in what is left: a new block starts and the last element of the old one is never used.
    auto* b = static_cast<uint8_t*>(pool.Alloc(2));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    // The count covers the current block only: 4 - 2 = 2, without the element left behind in the
    // first block.
    EXPECT_EQ(pool.GetFreeCount(), 2);
    auto* c = static_cast<uint8_t*>(pool.Alloc(2));
    // Elements of one block are contiguous: b took two of 8 bytes, so c starts 16 bytes further
    // on. It also uses up the block exactly.
    EXPECT_EQ(c, b + 16);
    EXPECT_EQ(pool.Alloc(5), nullptr);            // larger than a block
    EXPECT_EQ(pool.Alloc(0), nullptr);
    pool.FreeAll();
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(), 0);
}

// The data is 1000 bytes longer than the buffer, so both writing and reading have to cross a
// buffer boundary.
TEST(KStorageManager, BufferedWriteAndRead)
{
    std::string dir = testsupport::ScratchFolder("storage");
    std::string path = dir + "/result.rrs";
    std::vector<uint8_t> data(KStorageManager::kBufferSize + 1000);
    // i * 7 alone repeats every 256 bytes; adding i >> 16 changes the pattern every 64 KiB, so
    // blocks swapped or repeated at that distance show up in the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 16));

    KStorageManager writer;
    ASSERT_TRUE(writer.Open(path, true));
    uint32_t done = 0;
    // Exactly one buffer's worth stays in the buffer until the next byte or Close.
    ASSERT_TRUE(writer.Write(data.data(), KStorageManager::kBufferSize, done));
    EXPECT_EQ(done, static_cast<uint32_t>(KStorageManager::kBufferSize));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The buffer is full, so this write first sends it to disk. The file then holds exactly
    // kBufferSize bytes, and the 1000 new ones wait for Close.
    ASSERT_TRUE(writer.Write(data.data() + KStorageManager::kBufferSize, 1000, done));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, KStorageManager::kBufferSize);
    // The refused read must not alter data, as the comparison at the end uses it.
    EXPECT_FALSE(writer.Read(data.data(), 1, done));   // wrong mode
    EXPECT_TRUE(writer.Close());
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), data.size());

    KStorageManager reader;
    ASSERT_TRUE(reader.Open(path, false));
    std::vector<uint8_t> back(data.size());
    uint32_t got = 0;
    ASSERT_TRUE(reader.Read(back.data(), 100, got));
    EXPECT_EQ(got, 100u);
    // Starts 100 bytes in, so the rest of the first buffer and the start of the next must join
    // without a gap.
    ASSERT_TRUE(reader.Read(back.data() + 100, static_cast<int32_t>(back.size() - 100), got));
    EXPECT_EQ(got, back.size() - 100);
    EXPECT_EQ(back, data);
    // At the end: TRUE with nothing read.
    ASSERT_TRUE(reader.Read(back.data(), 10, got));
    // Callers tell the end of the file from an error by the count, as the call itself succeeds.
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(reader.Write(data.data(), 1, got));
    reader.Close();
    EXPECT_FALSE(reader.Read(back.data(), 1, got));      // closed
}

// Open neither creates a file for reading nor makes missing folders for writing.
TEST(KStorageManager, OpenFailures)
{
    std::string dir = testsupport::ScratchFolder("storage-open");
    KStorageManager m;
    EXPECT_FALSE(m.Open(dir + "/missing.rrs", false));
    EXPECT_FALSE(m.Open(dir + "/no/such/folder/x.rrs", true));
    // A read-only result file cannot be opened for reading either.
    std::string path = dir + "/ro.rrs";
    ASSERT_TRUE(m.Open(path, true));
    // The file must be closed before it is opened again below, so that the refusal comes from its
    // mode and not from the earlier open.
    m.Close();
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(m.Open(path, false));
    // While one object holds a file open, another cannot.
    std::string shared = dir + "/shared.rrs";
    KStorageManager first, second;
    ASSERT_TRUE(first.Open(shared, true));
    EXPECT_FALSE(second.Open(shared, false));
    // A refused writer leaves the holder's data as it was, and the holder goes on writing after it.
    const std::string held(KStorageManager::kBufferSize + 10, 'h');
    uint32_t done = 0;
    ASSERT_TRUE(first.Write(held.data(), static_cast<int32_t>(held.size()), done));
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, KStorageManager::kBufferSize);
    // Opening for writing empties a file, but this must not happen before the open is granted.
    // Were the file cut first, the size below would be 0 and the holder's data lost.
    EXPECT_FALSE(second.Open(shared, true));
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, KStorageManager::kBufferSize);
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(testsupport::ReadWholeFile(shared), held);
    // Once the holder is gone, a writer starts from an empty file.
    ASSERT_TRUE(second.Open(shared, true));
    ASSERT_TRUE(second.Close());
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

namespace {
// Records what the server passes on: the number of stage calls and the last maximum and value. The
// test sets cancel to choose the answer to IsCanceled.
struct CountingClient : IProgress_Client {
    int stages = 0;
    uint64_t max = 0, value = 0;
    bool cancel = false;
    void SetStage(uint16_t) override { ++stages; }
    void SetMaxValue(uint64_t m) override { max = m; }
    void SetValue(uint64_t v) override { value = v; }
    bool IsCanceled() override { return cancel; }
};
}  // namespace

TEST(Progress, ServerForwardsToItsClient)
{
    IProgress_Server server;
    // A server without a client of its own can be used at once and is never cancelled.
    EXPECT_FALSE(server.IsCanceled());
    CountingClient client;
    client.cancel = true;
    server.SetClient(&client);
    server.SetStage(kStageSaveFile);
    server.SetMaxValue(100);
    server.SetValue(42);
    EXPECT_TRUE(server.IsCanceled());
    EXPECT_EQ(client.stages, 1);
    EXPECT_EQ(client.max, 100u);
    EXPECT_EQ(client.value, 42u);
    // Null detaches the client and puts the shared null client in its place, so later calls need
    // no check. The value 7 no longer arrives and 42 stays.
    server.SetClient(nullptr);
    server.SetValue(7);
    EXPECT_EQ(client.value, 42u);
    EXPECT_FALSE(server.IsCanceled());
    EXPECT_EQ(server.GetClient(), GetNullProgressClient());
}

// The pointer refers to the live list, so lines added or removed later show through it.
TEST(CodeLines, PushAndPop)
{
    CodeLineVector* lines = GetCodeLineVector();
    ASSERT_NE(lines, nullptr);
    // Other code may have left lines in the list, so the test compares with the earlier size
    // instead of 0.
    size_t before = lines->size();
    AddCodeLine("building the tree");
    EXPECT_EQ(lines->back(), "building the tree");
    RemoveLastCodeLine();
    EXPECT_EQ(lines->size(), before);
    // Drains the list so that the next call really meets an empty one.
    while (!lines->empty())
        RemoveLastCodeLine();
    RemoveLastCodeLine();   // empty: nothing happens
    EXPECT_TRUE(lines->empty());
}

// Trace lines are kept for the crash page whatever the environment says, and printed only with VARDAMO_DEBUG=1.
TEST(DebugTrace, KeptAlwaysPrintedOnlyWhenAskedFor)
{
    // setenv may invalidate the pointer that getenv returned, so the value is copied at once.
    // Afterwards the pointer only tells whether the variable was set.
    const char* saved = std::getenv("VARDAMO_DEBUG");
    const std::string savedValue = saved != nullptr ? saved : "";
    ClearRecentTraceLines();
    for (const char* value : {"", "0", "yes", "1"}) {
        SCOPED_TRACE(value);
        ::setenv("VARDAMO_DEBUG", value, 1);
        ::testing::internal::CaptureStderr();
        // The printed text keeps its line break; the stored line drops it.
        DebugTrace("DestroyDevice:%d\n", 7);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, std::string(value) == "1" ? "DestroyDevice:7\n" : "");
        EXPECT_STREQ(RecentTraceLine(0), "DestroyDevice:7");
    }
    ::unsetenv("VARDAMO_DEBUG");
    ::testing::internal::CaptureStderr();
    // The loop ended with the value "1", so this checks that the variable is looked at again on a
    // later call and that an unset one prints nothing.
    DebugTrace("surplus letter count:%d\n", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The newest first; past the ring's size the oldest go; a long line is cut.
    for (size_t i = 0; i < kRecentTraceLines + 3; ++i)
        DebugTrace("line %zu\n", i);
    DebugTrace("%s", std::string(1000, 'x').c_str());
    ASSERT_EQ(RecentTraceLineCount(), kRecentTraceLines);
    // One byte of each slot goes to the terminating NUL, so a cut line holds kRecentTraceLineBytes
    // - 1 characters.
    EXPECT_EQ(std::string(RecentTraceLine(0)), std::string(kRecentTraceLineBytes - 1, 'x'));
    EXPECT_STREQ(RecentTraceLine(1), ("line " + std::to_string(kRecentTraceLines + 2)).c_str());
    EXPECT_STREQ(RecentTraceLine(kRecentTraceLines - 1), "line 4");
    EXPECT_STREQ(RecentTraceLine(kRecentTraceLines), "");
    // Puts the caller's setting back for the tests that follow; if there was none, the variable
    // stays unset.
    if (saved != nullptr)
        ::setenv("VARDAMO_DEBUG", savedValue.c_str(), 1);
}
