#include "listingprint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/timeconv.h"

namespace harness {

void AppendEscaped(std::string& out, const char* text)
{
    if (text == nullptr)
        return;
    // Runs of plain bytes go in at once.
    const char* run = text;
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (c != '\0' && c != '\t' && c != '\n' && c != '\r' && c != '\\')
            continue;
        out.append(run, static_cast<size_t>(p - run));
        if (c == '\0')
            return;
        out += '\\';
        out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        run = p + 1;
    }
}

bool FirstInWalk(const KNodeTree& tree, WalkPos& pos)
{
    pos = {tree.GetFirstChild(tree.GetRoot()), 0};
    return pos.node != nullptr;
}

bool NextInWalk(const KNodeTree& tree, WalkPos& pos)
{
    const tagTreeNode* x = pos.node;
    if (const tagTreeNode* child = tree.GetFirstChild(x)) {
        pos = {child, pos.depth + 1};
        return true;
    }
    uint32_t depth = pos.depth;
    const tagTreeNode* next = tree.GetNextSibling(x);
    while (next == nullptr) {
        if (depth == 0)
            return false;
        x = tree.GetParent(x);
        --depth;
        if (x == nullptr || x == tree.GetRoot())
            return false;
        next = tree.GetNextSibling(x);
    }
    pos = {next, depth};
    return true;
}

void WalkPath::Enter(const WalkPos& pos)
{
    if (m_Ends.size() < size_t{pos.depth} + 2)
        m_Ends.resize(size_t{pos.depth} + 2, 0);
    m_Path.resize(m_Ends[pos.depth]);
    if (pos.depth > 0)
        m_Path += '/';
    const tagFileNode* r = pos.node->pRecord;
    AppendEscaped(m_Path, r != nullptr ? r->pName : "");
    m_Ends[pos.depth + 1] = m_Path.size();
}

void WalkPath::StartAt(const KNodeTree& tree, const WalkPos& pos)
{
    m_Ancestors.clear();
    const tagTreeNode* x = pos.node;
    for (uint32_t i = 0; i < pos.depth && x != nullptr; ++i) {
        x = tree.GetParent(x);
        m_Ancestors.push_back(x);
    }
    m_Ancestors.resize(pos.depth, nullptr);   // a broken chain of parents leaves the names above it empty
    static const tagTreeNode kNoName{};
    for (uint32_t level = 0; level < pos.depth; ++level) {
        const tagTreeNode* a = m_Ancestors[pos.depth - 1 - level];
        Enter({a != nullptr ? a : &kNoName, level});
    }
    Enter(pos);
}

namespace {

// The longest line without its path.
constexpr size_t kFixedMax = 10 + 1 + 10 + 1 + 7 + 1 + 4 + 1 + 20 + 1 + 2 * (plat::kIso8601Max + 1) + 1;

char* PutDecimal(char* p, uint64_t v)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

char* PutHex(char* p, uint32_t v)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// What formats the lines of one thread: the zone offset and a time writer of its own.
struct LineFormat {
    int64_t zoneOffset = 0;
    plat::Iso8601Writer times;

    // A time field: empty when the record has none; local times are taken back to UTC with the zone offset.
    char* PutTime(char* p, const tagFileNode* r, uint16_t field, uint64_t value)
    {
        if ((r->u16FieldMask & field) == 0 || value == 0 || (r->u8State & kStateRaw) != 0)
            return p;
        if ((r->u8State & kStateLocalTimes) != 0)
            value = plat::LocalFileTimeToFileTime(value, zoneOffset);
        return p + times.Format(value, p);
    }

    // One line at p, which has room for kFixedMax + the path's length bytes.
    char* Line(char* p, const tagFileNode* r, const std::string& path)
    {
        p = PutDecimal(p, r->u32Id);
        *p++ = '\t';
        p = PutDecimal(p, r->u32ParentId);
        *p++ = '\t';
        const bool deleted = (r->u8State & kStateDeleted) != 0;
        std::memcpy(p, deleted ? "deleted\t" : "live\t", deleted ? 8 : 5);
        p += deleted ? 8 : 5;
        p = PutHex(p, r->u16Attributes);
        *p++ = '\t';
        p = PutDecimal(p, r->u64Size);
        *p++ = '\t';
        p = PutTime(p, r, kFieldCreated, r->u64Created);
        *p++ = '\t';
        p = PutTime(p, r, kFieldModified, r->u64Modified);
        *p++ = '\t';
        std::memcpy(p, path.data(), path.size());
        p += path.size();
        *p++ = '\n';
        return p;
    }
};

// Writes all of the pieces; false when the descriptor fails.
bool WriteAll(int fd, struct iovec* iov, int count)
{
    while (count > 0) {
        const ssize_t n = ::writev(fd, iov, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                struct pollfd p {fd, POLLOUT, 0};
                if (::poll(&p, 1, -1) >= 0 || errno == EINTR)
                    continue;
            }
            return false;
        }
        auto done = static_cast<size_t>(n);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    struct iovec iov {const_cast<char*>(data), size};
    return size == 0 || WriteAll(fd, &iov, 1);
}

// Lines into a buffer, made on first use, that goes to the descriptor when full (a line longer than the buffer grows
// it). After a failed write the rest is dropped.
class FdWriter {
public:
    FdWriter(int fd, size_t size) : m_Fd(fd), m_Size(size) {}
    char* Reserve(size_t n)
    {
        if (m_Used + n > m_Buffer.size()) {
            Flush();
            if (n > m_Buffer.size())
                m_Buffer.resize(std::max(n, m_Size));
        }
        return m_Buffer.data() + m_Used;
    }
    void Commit(char* end) { m_Used = static_cast<size_t>(end - m_Buffer.data()); }
    bool Flush()
    {
        if (m_Used != 0 && m_bOk)
            m_bOk = WriteAll(m_Fd, m_Buffer.data(), m_Used);
        m_Used = 0;
        return m_bOk;
    }

private:
    int m_Fd;
    size_t m_Size;
    std::vector<char> m_Buffer;
    size_t m_Used = 0;
    bool m_bOk = true;
};

// Lines into a buffer of fixed size: no room once it is full.
class RunBuffer {
public:
    explicit RunBuffer(size_t size) : m_Data(new char[size]), m_Size(size) {}
    char* Reserve(size_t n) { return m_Used + n <= m_Size ? m_Data.get() + m_Used : nullptr; }
    void Commit(char* end) { m_Used = static_cast<size_t>(end - m_Data.get()); }
    void Clear() { m_Used = 0; }
    const char* Data() const { return m_Data.get(); }
    size_t Used() const { return m_Used; }
    size_t Size() const { return m_Size; }

private:
    std::unique_ptr<char[]> m_Data;
    size_t m_Size;
    size_t m_Used = 0;
};

// A run's lines go first into a small buffer of the formatting thread's own, and from there into the run's buffer a
// few KiB at a time. Another thread reads the run buffers: written line by line, each of their cache lines would
// be fetched back from that thread's cache before every line that touches it; copied in large pieces, it is not.
class StagedRun {
public:
    StagedRun(RunBuffer& run, char* stage, size_t stageSize) : m_Run(run), m_Stage(stage), m_StageSize(stageSize) {}
    char* Reserve(size_t n)
    {
        if (m_Run.Used() + m_Staged + n > m_Run.Size())
            return nullptr;
        m_pDirect = nullptr;
        if (m_Staged + n > m_StageSize) {
            Flush();
            if (n > m_StageSize)
                return m_pDirect = m_Run.Reserve(n);
        }
        return m_Stage + m_Staged;
    }
    void Commit(char* end)
    {
        if (m_pDirect != nullptr)
            m_Run.Commit(end);
        else
            m_Staged = static_cast<size_t>(end - m_Stage);
    }
    void Flush()
    {
        if (m_Staged == 0)
            return;
        char* p = m_Run.Reserve(m_Staged);
        std::memcpy(p, m_Stage, m_Staged);
        m_Run.Commit(p + m_Staged);
        m_Staged = 0;
    }

private:
    RunBuffer& m_Run;
    char* m_Stage;
    size_t m_StageSize;
    size_t m_Staged = 0;
    char* m_pDirect = nullptr;   // where the reserved room is when it is in the run's buffer itself
};

// Formats the lines of count nodes of the walk from pos (whose node the path has entered) while the output has
// room; returns the nodes done. pos and path are left at the first node not done.
template <class Out>
uint32_t FormatRun(const KNodeTree& tree, WalkPos& pos, WalkPath& path, uint32_t count, Out& out, LineFormat& format)
{
    uint32_t done = 0;
    while (done < count) {
        if (const tagFileNode* r = pos.node->pRecord) {
            char* p = out.Reserve(kFixedMax + path.Path().size());
            if (p == nullptr)
                return done;
            out.Commit(format.Line(p, r, path.Path()));
        }
        if (++done == count || !NextInWalk(tree, pos))
            break;
        path.Enter(pos);
    }
    return done;
}

// A big listing into a pipe: the pipe is made to hold up to 1 MiB, so that the writer seldom waits for a reader that
// takes the text in smaller parts. Nothing changes when the descriptor is no pipe or the system refuses.
void GrowPipe(int fd)
{
    constexpr int kPipeBytes = 1 << 20;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && size < kPipeBytes)
        (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

// The whole listing on the calling thread; the walk visits at most the tree's node count of nodes.
bool WriteSequential(const KNodeTree& tree, int fd, int64_t zoneOffset)
{
    WalkPos pos;
    if (!FirstInWalk(tree, pos))
        return true;
    WalkPath path;
    LineFormat format;
    format.zoneOffset = zoneOffset;
    FdWriter out(fd, 64 * 1024);
    path.Enter(pos);
    FormatRun(tree, pos, path, tree.GetNodeCount(), out, format);
    return out.Flush();
}

// The listing on several threads. One of them walks the tree first and marks where each run of runLines nodes
// starts; all of them then take runs in order and format each into one of a ring of buffers; the calling thread
// writes the buffers in run order as they are done. A thread waits before reusing the buffer of an earlier run
// until that run is written, so the text in flight stays within the ring.
class ParallelListing {
public:
    ParallelListing(const KNodeTree& tree, int fd, int64_t zoneOffset, const ListingOptions& options,
                    unsigned threads)
        : m_Tree(tree), m_Fd(fd), m_ZoneOffset(zoneOffset), m_RunLines(std::max<uint32_t>(options.runLines, 1)),
          m_Writer(fd, options.runBytes)
    {
        m_u64MaxNodes = tree.GetNodeCount();
        m_Starts.resize(static_cast<size_t>(m_u64MaxNodes / m_RunLines + 2));
        const size_t ringSize = threads + 4;
        for (size_t i = 0; i < ringSize; ++i)
            m_Ring.push_back(std::make_unique<Slot>(options.runBytes));
        m_Workers.resize(threads);
        for (Worker& w : m_Workers) {
            w.format.zoneOffset = zoneOffset;
            w.path.Reserve();
        }
    }

    bool Run()
    {
        std::vector<std::thread> threads;
        threads.reserve(m_Workers.size());
        for (size_t i = 0; i < m_Workers.size(); ++i) {
            try {
                threads.emplace_back([this, i] { Work(i); });
            } catch (const std::system_error&) {
                break;
            }
        }
        // Without a thread the walk never starts: the listing is written on this thread alone.
        const bool ok = !threads.empty() && WriteRuns();
        // Whatever stopped the writer, the threads wake and end.
        m_bStop.store(true);
        m_Written.fetch_add(kDone);
        m_Written.notify_all();
        for (std::thread& t : threads)
            t.join();
        return !threads.empty() ? ok : WriteSequential(m_Tree, m_Fd, m_ZoneOffset);
    }

private:
    static constexpr uint32_t kDone = 0x80000000u;   // in m_Published: the walk has ended

    // Each on cache lines of its own: threads write their own slot's and worker's fields line by line.
    struct alignas(64) Slot {
        explicit Slot(size_t bytes) : text(bytes) {}
        RunBuffer text;
        uint32_t nodes = 0;             // nodes of the run formatted (the rest did not fit)
        WalkPos resume;                 // the first node not formatted
        std::atomic<uint32_t> ready{0}; // run number + 1 of the text in the buffer
    };
    struct alignas(64) Worker {
        WalkPath path;
        LineFormat format;
        char stage[4096];
    };

    // Marks the start of every run; the walk visits at most the tree's node count of nodes.
    void Walk()
    {
        WalkPos pos;
        uint64_t visits = 0;
        bool more = FirstInWalk(m_Tree, pos);
        while (more && visits < m_u64MaxNodes) {
            if (visits % m_RunLines == 0) {
                const auto run = static_cast<uint32_t>(visits / m_RunLines);
                m_Starts[run] = pos;
                m_Published.store(run + 1, std::memory_order_release);
                m_Published.notify_all();
            }
            ++visits;
            more = NextInWalk(m_Tree, pos);
        }
        m_u64Visits = visits;
        const auto runs = static_cast<uint32_t>((visits + m_RunLines - 1) / m_RunLines);
        m_Published.store(runs | kDone, std::memory_order_release);
        m_Published.notify_all();
    }

    // Waits until run r's extent is known: its nodes, or false when there is no such run.
    bool RunNodes(uint32_t r, uint32_t& nodes)
    {
        for (;;) {
            const uint32_t published = m_Published.load(std::memory_order_acquire);
            if ((published & kDone) != 0) {
                const uint32_t runs = published & ~kDone;
                if (r >= runs)
                    return false;
                nodes = static_cast<uint32_t>(std::min<uint64_t>(m_RunLines, m_u64Visits - uint64_t{r} * m_RunLines));
                return true;
            }
            if (published > r + 1) {
                nodes = m_RunLines;
                return true;
            }
            m_Published.wait(published, std::memory_order_acquire);
        }
    }

    void Work(size_t index)
    {
        if (index == 0)
            Walk();
        Worker& w = m_Workers[index];
        const auto ringSize = static_cast<uint32_t>(m_Ring.size());
        for (;;) {
            const uint32_t r = m_Next.fetch_add(1);
            uint32_t nodes = 0;
            if (!RunNodes(r, nodes))
                return;
            // The ring's buffer for run r is free once run r - ringSize is written.
            for (uint32_t written; (written = m_Written.load(std::memory_order_acquire)) + ringSize <= r;) {
                if (m_bStop.load())
                    return;
                m_Written.wait(written, std::memory_order_acquire);
            }
            if (m_bStop.load())
                return;
            Slot& slot = *m_Ring[r % ringSize];
            slot.resume = m_Starts[r];
            w.path.StartAt(m_Tree, slot.resume);
            slot.text.Clear();
            StagedRun out(slot.text, w.stage, sizeof w.stage);
            slot.nodes = FormatRun(m_Tree, slot.resume, w.path, nodes, out, w.format);
            out.Flush();
            slot.ready.store(r + 1, std::memory_order_release);
            slot.ready.notify_all();
        }
    }

    // Writes the runs in order, as many finished ones at once as there are; the lines of a run that did not fit its
    // buffer are formatted here.
    bool WriteRuns()
    {
        const auto ringSize = static_cast<uint32_t>(m_Ring.size());
        std::vector<struct iovec> pieces;
        pieces.reserve(ringSize);
        WalkPath path;
        LineFormat format;
        format.zoneOffset = m_ZoneOffset;
        uint32_t r = 0;
        for (;;) {
            uint32_t nodes = 0;
            if (!RunNodes(r, nodes))
                return true;
            // The next run, then every following one that is already done (and fitted its buffer).
            pieces.clear();
            uint32_t first = r;
            bool partial = false;
            do {
                Slot& slot = *m_Ring[r % ringSize];
                for (uint32_t ready; (ready = slot.ready.load(std::memory_order_acquire)) != r + 1;)
                    slot.ready.wait(ready, std::memory_order_acquire);
                pieces.push_back({const_cast<char*>(slot.text.Data()), slot.text.Used()});
                partial = slot.nodes < nodes;
                ++r;
            } while (!partial && r - first < ringSize && static_cast<int>(pieces.size()) < IOV_MAX &&
                     m_Ring[r % ringSize]->ready.load(std::memory_order_acquire) == r + 1 && RunNodes(r, nodes));
            if (!WriteAll(m_Fd, pieces.data(), static_cast<int>(pieces.size())))
                return false;
            if (partial) {
                Slot& slot = *m_Ring[(r - 1) % ringSize];
                path.StartAt(m_Tree, slot.resume);
                FormatRun(m_Tree, slot.resume, path, nodes - slot.nodes, m_Writer, format);
                if (!m_Writer.Flush())
                    return false;
            }
            m_Written.store(r, std::memory_order_release);
            m_Written.notify_all();
        }
    }

    const KNodeTree& m_Tree;
    int m_Fd;
    int64_t m_ZoneOffset;
    uint32_t m_RunLines;
    uint64_t m_u64MaxNodes = 0;
    uint64_t m_u64Visits = 0;   // set by the walk before it publishes kDone
    std::vector<WalkPos> m_Starts;
    std::vector<std::unique_ptr<Slot>> m_Ring;
    std::vector<Worker> m_Workers;
    FdWriter m_Writer;
    std::atomic<uint32_t> m_Published{0};
    std::atomic<uint32_t> m_Next{0};
    std::atomic<uint32_t> m_Written{0};
    std::atomic<bool> m_bStop{false};
};

}  // namespace

bool WriteListing(const KNodeTree& tree, int fd, int64_t zoneOffset, const ListingOptions& options)
{
    unsigned threads = options.threads;
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    if (threads > 1 && tree.GetNodeCount() >= options.minNodes) {
        GrowPipe(fd);
        return ParallelListing(tree, fd, zoneOffset, options, threads).Run();
    }
    return WriteSequential(tree, fd, zoneOffset);
}

}  // namespace harness
