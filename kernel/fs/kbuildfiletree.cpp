#include "kernel/fs/kbuildfiletree.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/stringtable.h"
#include "platform/win32error.h"

// How the table becomes a tree, in time linear in the records (sorts are counting and radix sorts, look-ups are
// merges of sorted lists, a table by id or a hash, no walk recurses):
//   1. One pass over the table (a big one in stretches on a few threads, joined in table order): every folder (an
//      id other than 0 and its parent id) becomes a folder item, every other record that may be a file (not a
//      folder, size above 0, id neither 0 nor its parent id) a file entry.
//   2. Each folder, in table order, chooses the folder of its parent id that takes it (a live one first) unless
//      that would close a loop: the candidate names it as its parent, or lies below it already (a union-find over
//      the choices so far). A folder that no candidate takes goes under "Lost Files" (record 1), and so does a
//      folder whose path would be longer than any volume holds.
//   3. Files are sorted by parent id: counted and placed by the folder id of their parent (a hash of the folders'
//      ids), the few whose parent id no folder carries sorted apart and merged in; each folder id gets its range of
//      files; each file learns which folder id, if any, equals its own id (looked up only when bitmaps of the ids
//      seen while the table is read show that a file's id may be a folder's).
//   4. Each folder takes the files of its range, except a file whose id a folder above it carries (only files whose
//      id some folder carries are checked, by a walk down the folder forest). Files no folder took are orphans.
//   5. Folders with no file anywhere below them are never put in the tree. The others get their nodes and are
//      linked in table order, each at the head of its parent's list, so that a list holds its subfolders in reverse
//      table order. Then, one parent id at a time, each folder of that id gets the files it took as one run of
//      consecutive nodes (a slice, which needs no links), in reverse table order, at the head of its list.
//   6. The orphans of each parent id go, in the same order, into one made-up folder per parent id, "$Dir00001"
//      onward, at the head of "Lost Files". Files of the id of "Lost Files" itself are linked one by one in table
//      order, so that they and the made-up folders keep their order in its list.
// Every pass over the records reads its arrays in order; only per-folder steps and the few files whose id a folder
// carries jump about, so the work stays linear on volumes whose tables are far larger than the processor's caches.
// The result is a tree in which every node has one parent and no folder is empty.

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Folders that share the id a folder names as its parent are tried up to this many before it goes to "Lost Files".
constexpr uint32_t kMaxParentCandidates = 64;
constexpr uint32_t kExitMark = 0x80000000u;  // in the walk's stack; item numbers stay below INT32_MAX
constexpr uint8_t kSuspectMark = 0x04;       // beside a file's record flags: its id is a folder's
// The longest path a volume holds, in UTF-16 units.
constexpr uint32_t kMaxPathUnits = 32767;
// Files between two questions whether the user cancelled (and progress reports).
constexpr uint32_t kFilesPerReport = 4096;

struct FolderItem {
    uint32_t u32Record;      // record number
    uint32_t u32Id;
    uint32_t u32ParentId;
    uint32_t u32Group;       // position of the first folder with this id in the id order
    uint32_t u32Parent;      // the item it goes under
    uint32_t u32FilesLo;     // range of the sorted files whose parent id is this id
    uint32_t u32FilesHi;
    uint8_t u8Flags;         // KNodeTree::RecordFlags
    bool bLive;
    bool bKeep;              // a file lies in it or below it
    bool bClimbed;           // its keep mark has gone up to its ancestors
    tagTreeNode* pNode;
};

// A file that may go into a folder: its parent id, then a placed mark and its record number (record numbers stay
// below 2^31), in eight bytes, since there is one per file and the sort by parent id copies them once.
struct FileEntry {
    uint64_t u64Packed;

    static constexpr uint64_t kPlaced = 0x80000000u;
    uint32_t ParentId() const { return static_cast<uint32_t>(u64Packed >> 32); }
    uint32_t Record() const { return static_cast<uint32_t>(u64Packed) & 0x7FFFFFFFu; }
    bool Placed() const { return (u64Packed & kPlaced) != 0; }
};

// Files in pieces of 64 KiB, the size of the tree's node blocks: the pieces given back while the nodes are made
// are taken again by the nodes, and never all the entries and all the nodes are held at once.
class FileList {
public:
    static constexpr uint32_t kPieceShift = 13;

    // n entries, their values left for the caller to write.
    void Allocate(size_t n)
    {
        Clear();
        m_Pieces.reserve((n + kMask) >> kPieceShift);
        for (size_t at = 0; at < n; at += kPiece)
            m_Pieces.emplace_back(new FileEntry[kPiece]);
        m_Size = n;
    }
    // n entries whose pieces are made when Put first writes into them.
    void AllocateOnWrite(size_t n)
    {
        Clear();
        m_Pieces.resize((n + kMask) >> kPieceShift);
        m_Size = n;
    }
    void Put(size_t i, FileEntry entry)
    {
        std::unique_ptr<FileEntry[]>& piece = m_Pieces[i >> kPieceShift];
        if (piece == nullptr)
            piece.reset(new FileEntry[kPiece]);
        piece[i & kMask] = entry;
    }
    size_t size() const { return m_Size; }
    FileEntry& operator[](size_t i) { return m_Pieces[i >> kPieceShift][i & kMask]; }
    const FileEntry& operator[](size_t i) const { return m_Pieces[i >> kPieceShift][i & kMask]; }
    // Calls f for each entry in order.
    template <class F>
    void ForEach(F f) const
    {
        for (size_t at = 0, k = 0; at < m_Size; at += kPiece, ++k) {
            const FileEntry* piece = m_Pieces[k].get();
            const size_t end = std::min(kPiece, m_Size - at);
            for (size_t i = 0; i < end; ++i)
                f(piece[i]);
        }
    }
    // The same, giving each piece back once its entries were seen; the list is empty afterwards.
    template <class F>
    void ForEachOnce(F f)
    {
        for (size_t at = 0, k = 0; at < m_Size; at += kPiece, ++k) {
            const FileEntry* piece = m_Pieces[k].get();
            const size_t end = std::min(kPiece, m_Size - at);
            for (size_t i = 0; i < end; ++i)
                f(piece[i]);
            m_Pieces[k].reset();
        }
        Clear();
    }
    // Keeps the first n entries (n at most the size) and gives back the pieces beyond them.
    void Truncate(size_t n)
    {
        m_Size = n;
        m_Pieces.resize((n + kMask) >> kPieceShift);
    }
    // Gives back the pieces that lie wholly below end.
    void ReleaseBelow(size_t end)
    {
        for (; ((m_Released + 1) << kPieceShift) <= end && m_Released < m_Pieces.size(); ++m_Released)
            m_Pieces[m_Released].reset();
    }
    void Clear()
    {
        std::vector<std::unique_ptr<FileEntry[]>>().swap(m_Pieces);
        m_Size = m_Released = 0;
    }

private:
    static constexpr size_t kPiece = size_t{1} << kPieceShift;
    static constexpr size_t kMask = kPiece - 1;
    std::vector<std::unique_ptr<FileEntry[]>> m_Pieces;
    size_t m_Size = 0;
    size_t m_Released = 0;  // pieces given back
};

// Stable sort by a 32-bit key, in passes of eleven bits: linear in the count. One read counts every pass's digits;
// a pass whose digit is the same for every element (the high digits of small keys) is skipped.
template <class T, class Key>
void RadixSort(std::vector<T>& v, Key key)
{
    if (v.size() < 2)
        return;
    constexpr int kBits = 11;
    constexpr int kPasses = (32 + kBits - 1) / kBits;
    constexpr uint32_t kMask = (1u << kBits) - 1;
    std::vector<size_t> count(size_t{kPasses} << kBits, 0);
    for (const T& x : v) {
        const uint32_t k = key(x);
        for (int pass = 0; pass < kPasses; ++pass)
            ++count[(size_t{static_cast<uint32_t>(pass)} << kBits) + ((k >> (pass * kBits)) & kMask)];
    }
    std::vector<T> tmp;
    for (int pass = 0; pass < kPasses; ++pass) {
        size_t* c = count.data() + (size_t{static_cast<uint32_t>(pass)} << kBits);
        if (c[key(v[0]) >> (pass * kBits) & kMask] == v.size())
            continue;
        size_t sum = 0;
        for (uint32_t b = 0; b <= kMask; ++b)
            sum += std::exchange(c[b], sum);
        if (tmp.empty())
            tmp.resize(v.size());
        for (const T& x : v)
            tmp[c[(key(x) >> (pass * kBits)) & kMask]++] = x;
        v.swap(tmp);
    }
}

// Gives a vector's memory back (assigning {} keeps the capacity).
template <class T>
void Release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

// key << 32 | value, sorted by key (ties keep their order).
uint64_t Pair(uint32_t key, uint32_t value)
{
    return static_cast<uint64_t>(key) << 32 | value;
}

void SortPairs(std::vector<uint64_t>& pairs)
{
    RadixSort(pairs, [](uint64_t x) { return static_cast<uint32_t>(x >> 32); });
}

// Four bits per record: a file's KNodeTree::RecordFlags and kSuspectMark, taken while the table is read in order,
// so that placing the files in parent-id order need not read their records.
class RecordMarks {
public:
    void Reset(size_t records) { m_Bytes.assign(records / 2 + 1, 0); }
    void Add(uint32_t record, uint8_t marks)
    {
        m_Bytes[record >> 1] |= static_cast<uint8_t>((marks & 0x0F) << Shift(record));
    }
    uint8_t Get(uint32_t record) const { return (m_Bytes[record >> 1] >> Shift(record)) & 0x0F; }
    // The record flags alone.
    uint8_t Flags(uint32_t record) const { return Get(record) & static_cast<uint8_t>(~kSuspectMark); }

private:
    static uint32_t Shift(uint32_t record) { return (record & 1) * 4; }
    std::vector<uint8_t> m_Bytes;
};
static_assert((tagTreeNode::kFlagDirectory | tagTreeNode::kFlagCountedFile | kSuspectMark) <= 0x0F);

// The folders' ids, each with its first position in the id order, so that each file's id is looked up in constant
// time without sorting the files by id: a table indexed by id when the ids are dense (as record numbers and cluster
// numbers of a volume with many folders are), costing at most 64 bytes per id, else an open-addressing hash.
class IdIndex {
public:
    explicit IdIndex(const std::vector<uint32_t>& sortedIds)
    {
        const uint64_t maxId = sortedIds.empty() ? 0 : sortedIds.back();
        if (maxId < 16 * static_cast<uint64_t>(sortedIds.size()) + 1024) {
            m_Direct.assign(static_cast<size_t>(maxId) + 1, 0);
            for (size_t pos = sortedIds.size(); pos-- > 0;)
                m_Direct[sortedIds[pos]] = static_cast<uint32_t>(pos + 1);
            return;
        }
        size_t capacity = 16;
        while (capacity < 2 * sortedIds.size())
            capacity <<= 1;
        m_Slots.assign(capacity, 0);
        m_Mask = capacity - 1;
        for (size_t pos = 0; pos < sortedIds.size(); ++pos) {
            if (pos > 0 && sortedIds[pos] == sortedIds[pos - 1])
                continue;
            size_t slot = Home(sortedIds[pos]);
            while (m_Slots[slot] != 0)
                slot = (slot + 1) & m_Mask;
            m_Slots[slot] = Pair(sortedIds[pos], static_cast<uint32_t>(pos + 1));
        }
    }

    // The position of the first folder with the id, or kNone.
    uint32_t Find(uint32_t id) const
    {
        if (!m_Direct.empty())
            return id < m_Direct.size() ? m_Direct[id] - 1 : kNone;
        for (size_t slot = Home(id), probes = 0; probes <= m_Mask; slot = (slot + 1) & m_Mask, ++probes) {
            if (m_Slots[slot] == 0)
                return kNone;
            if (static_cast<uint32_t>(m_Slots[slot] >> 32) == id)
                return static_cast<uint32_t>(m_Slots[slot]) - 1;
        }
        return kNone;
    }

private:
    size_t Home(uint32_t id) const { return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & m_Mask; }

    std::vector<uint32_t> m_Direct;  // by id: position + 1; 0: no folder carries it
    std::vector<uint64_t> m_Slots;   // id << 32 | position + 1; 0: empty
    size_t m_Mask = 0;
};

// One bit per id modulo a power of two: a clear bit says that no id of the set has those low bits, a set bit only
// that one may (ids below the size, as dense ids are, never share a bit).
class IdBits {
public:
    explicit IdBits(size_t ids)
    {
        size_t bits = 4096;
        while (bits < 2 * ids && bits < (size_t{1} << 31))
            bits <<= 1;
        m_Words.assign(bits / 64, 0);
        m_Mask = static_cast<uint32_t>(bits - 1);
    }
    void Set(uint32_t id) { m_Words[(id & m_Mask) >> 6] |= uint64_t{1} << (id & 63); }
    // Both of the same size.
    void Add(const IdBits& other)
    {
        for (size_t w = 0; w < m_Words.size(); ++w)
            m_Words[w] |= other.m_Words[w];
    }
    bool Meets(const IdBits& other) const
    {
        for (size_t w = 0; w < m_Words.size(); ++w) {
            if ((m_Words[w] & other.m_Words[w]) != 0)
                return true;
        }
        return false;
    }
    bool Test(uint32_t id) const { return (m_Words[(id & m_Mask) >> 6] >> (id & 63) & 1) != 0; }

private:
    std::vector<uint64_t> m_Words;
    uint32_t m_Mask;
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

    // 0, or 8 when memory ran out before any file could be placed (std::bad_alloc from the working arrays).
    uint32_t Run()
    {
        CollectRecords();
        SortIds();
        if (!ChooseParents())
            return 0;  // cancelled: no file placed yet, so every folder is empty
        BoundDepth();
        SortFiles();
        bool complete = TakeFiles();
        // What only the choice of files needed goes before the nodes are made.
        Release(m_SuspectGroups);
        Release(m_Suspects);
        bool built = MarkAndMakeNodes(complete);
        if (!built)
            m_Tree.RemoveEmptyFolders(nullptr);  // memory ran out between a folder and its first file
        return 0;
    }

private:
    void Step(uint32_t count = 1)
    {
        m_u64Progress += count;
        m_Progress.SetValue(m_u64Progress);
    }

    // What one stretch of the table gives in step 1.
    struct Stretch {
        uint32_t u32Lo, u32Hi;          // records [lo, hi); lo even but for the first, so that no two stretches
                                        // share a byte of the record marks
        std::vector<FolderItem> folders;
        FileList files;                 // room for every record of the stretch, cut to the files afterwards
        IdBits folderIds, fileIds;      // the ids of its folders and of its files
        bool bFailed = false;           // memory ran out

        Stretch(uint32_t lo, uint32_t hi, size_t records) : u32Lo(lo), u32Hi(hi), folderIds(records), fileIds(records)
        {
            files.Allocate(hi - lo);
        }
    };

    void CollectStretch(Stretch& s) noexcept
    {
        try {
            size_t count = 0;
            for (uint32_t i = s.u32Lo; i < s.u32Hi; ++i) {
                const tagFileNode* r = m_Table.GetNode(i);
                if (r->u32Id == r->u32ParentId || r->u32Id == 0)
                    continue;
                if (IsFolderRecord(r)) {
                    s.folders.push_back({i, r->u32Id, r->u32ParentId, 0, kNone, 0, 0, KNodeTree::RecordFlags(r),
                                         (r->u8State & kStateDeleted) == 0, false, false, nullptr});
                    s.folderIds.Set(r->u32Id);
                } else if (static_cast<int64_t>(r->u64Size) > 0) {
                    s.files[count++] = {Pair(r->u32ParentId, i)};
                    m_RecordMarks.Add(i, KNodeTree::RecordFlags(r));
                    s.fileIds.Set(r->u32Id);
                }
            }
            s.files.Truncate(count);
        } catch (const std::bad_alloc&) {
            s.bFailed = true;
        }
    }

    // Step 1, and the folders' id order. A big table is read in stretches on a few threads (the work is mostly
    // waiting for memory); each stretch has its own results, joined in table order, so the outcome never depends
    // on the threads.
    void CollectRecords()
    {
        const uint32_t n = static_cast<uint32_t>(m_Table.GetCount());
        const tagFileNode* root = m_Table.GetNode(0);
        m_Items.push_back({0, root->u32Id, root->u32ParentId, 0, kNone, 0, 0, 0, true, true, true, m_Tree.GetRoot()});
        m_RecordMarks.Reset(n);
        constexpr uint32_t kMinRecordsPerThread = 1u << 13;
        constexpr uint32_t kMaxThreads = 4;
        const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
        const uint32_t threads = std::min({kMaxThreads, hardware, std::max(1u, n / kMinRecordsPerThread)});
        std::vector<std::unique_ptr<Stretch>> stretches;
        for (uint32_t t = 0; t < threads; ++t) {
            const uint32_t lo = t == 0 ? 1 : static_cast<uint32_t>(uint64_t{n} * t / threads) & ~1u;
            const uint32_t hi = t + 1 == threads ? n : static_cast<uint32_t>(uint64_t{n} * (t + 1) / threads) & ~1u;
            stretches.push_back(std::make_unique<Stretch>(lo, std::max(lo, hi), n));
        }
        std::vector<std::thread> workers;
        for (uint32_t t = 1; t < threads; ++t) {
            try {
                workers.emplace_back([this, s = stretches[t].get()] { CollectStretch(*s); });
            } catch (const std::system_error&) {
                CollectStretch(*stretches[t]);  // no thread to be had: read it here
            }
        }
        CollectStretch(*stretches[0]);
        for (std::thread& worker : workers)
            worker.join();
        // Files whose id a folder may carry: only when a folder's id and a file's id share their bit is every file
        // looked up (SortFiles).
        IdBits& folderIds = stretches[0]->folderIds;
        IdBits& fileIds = stretches[0]->fileIds;
        folderIds.Set(root->u32Id);
        for (auto& stretch : stretches) {
            if (stretch->bFailed)
                throw std::bad_alloc();
            if (stretch.get() != stretches[0].get()) {
                folderIds.Add(stretch->folderIds);
                fileIds.Add(stretch->fileIds);
            }
            m_Items.insert(m_Items.end(), stretch->folders.begin(), stretch->folders.end());
        }
        m_bLookUpAllFiles = folderIds.Meets(fileIds);
        for (auto& stretch : stretches)
            m_Files.push_back(std::move(stretch->files));
    }

    // Step 1's files, in table order.
    template <class F>
    void ForEachFile(F f) const
    {
        for (const FileList& files : m_Files)
            files.ForEach(f);
    }

    size_t FileCount() const
    {
        size_t count = 0;
        for (const FileList& files : m_Files)
            count += files.size();
        return count;
    }

    void SortIds()
    {
        std::vector<uint64_t> byId(m_Items.size());
        for (uint32_t i = 0; i < m_Items.size(); ++i)
            byId[i] = Pair(m_Items[i].u32Id, i);
        SortPairs(byId);
        m_ById.resize(byId.size());
        m_SortedIds.resize(byId.size());
        for (uint32_t pos = 0, group = 0; pos < byId.size(); ++pos) {
            m_ById[pos] = static_cast<uint32_t>(byId[pos]);
            m_SortedIds[pos] = static_cast<uint32_t>(byId[pos] >> 32);
            if (pos == 0 || m_SortedIds[pos] != m_SortedIds[pos - 1])
                group = pos;
            m_Items[m_ById[pos]].u32Group = group;
        }
    }

    static std::vector<uint32_t> Sequence(uint32_t end)
    {
        std::vector<uint32_t> v(end);
        for (uint32_t i = 0; i < end; ++i)
            v[i] = i;
        return v;
    }

    // For each {id, index} of a list sorted by id whose id some folder carries: out[index] = the position in the id
    // order of the first folder with that id. A merge of two sorted lists; only matches are written.
    void MatchIds(const std::vector<uint64_t>& sorted, std::vector<uint32_t>& out)
    {
        size_t pos = 0;
        for (uint64_t x : sorted) {
            uint32_t id = static_cast<uint32_t>(x >> 32);
            while (pos < m_SortedIds.size() && m_SortedIds[pos] < id)
                ++pos;
            if (pos < m_SortedIds.size() && m_SortedIds[pos] == id)
                out[static_cast<uint32_t>(x)] = static_cast<uint32_t>(pos);
        }
    }

    uint32_t FindTop(std::vector<uint32_t>& up, uint32_t x)
    {
        while (up[x] != x) {
            up[x] = up[up[x]];
            x = up[x];
        }
        return x;
    }

    // Step 2. False when cancelled.
    bool ChooseParents()
    {
        const uint32_t m = static_cast<uint32_t>(m_Items.size());
        std::vector<uint64_t> byParent(m > 0 ? m - 1 : 0);
        for (uint32_t i = 1; i < m; ++i)
            byParent[i - 1] = Pair(m_Items[i].u32ParentId, i);
        SortPairs(byParent);
        std::vector<uint32_t> candidates(m, kNone);
        MatchIds(byParent, candidates);
        Release(byParent);
        std::vector<uint32_t> up = Sequence(m);  // union-find: the choices made so far
        for (uint32_t f = 1; f < m; ++f) {
            if (m_Progress.IsCanceled())
                return false;
            Step();
            const FolderItem& F = m_Items[f];
            uint32_t chosen = kNone;
            bool chosenLive = false;
            for (uint32_t pos = candidates[f], tried = 0; pos != kNone && pos < m && tried < kMaxParentCandidates;
                 ++pos, ++tried) {
                uint32_t p = m_ById[pos];
                const FolderItem& P = m_Items[p];
                if (P.u32Id != F.u32ParentId)
                    break;
                if (P.u32ParentId == F.u32Id || FindTop(up, p) == f)
                    continue;  // it names F as its parent, or lies below F already
                if (chosen == kNone || (!chosenLive && P.bLive)) {
                    chosen = p;
                    chosenLive = P.bLive;
                    if (chosenLive)
                        break;
                }
            }
            if (chosen == kNone)
                chosen = f == 1 ? 0 : 1;
            m_Items[f].u32Parent = chosen;
            up[f] = chosen;
        }
        return true;
    }

    // UTF-16 units of a UTF-8 name: one per character, two for a character beyond the basic plane.
    static uint32_t Utf16Units(const char* name)
    {
        uint32_t units = 0;
        for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p) {
            const auto b = static_cast<uint8_t>(*p);
            units += (b & 0xC0) != 0x80 ? 1 : 0;
            units += b >= 0xF0 ? 1 : 0;
        }
        return units;
    }

    // For every folder item, the sum of cost(item) over it and the folders above it (the root excluded), capped
    // just above kMaxPathUnits; each item is reached once, so the work is linear in the folders.
    template <class Cost>
    std::vector<uint32_t> SumsDown(Cost cost)
    {
        const uint32_t m = static_cast<uint32_t>(m_Items.size());
        constexpr uint32_t kUnknown = 0xFFFFFFFFu;
        std::vector<uint32_t> sums(m, kUnknown);
        sums[0] = 0;
        std::vector<uint32_t> chain;
        for (uint32_t f = 1; f < m; ++f) {
            // Up to a folder already summed, then back down. Choices never loop; the bound only guards.
            uint32_t x = f;
            while (sums[x] == kUnknown && chain.size() < m) {
                chain.push_back(x);
                x = m_Items[x].u32Parent < m ? m_Items[x].u32Parent : 0;
            }
            uint32_t above = sums[x] == kUnknown ? 0 : sums[x];
            for (; !chain.empty(); chain.pop_back()) {
                above = std::min<uint32_t>(above + cost(chain.back()), kMaxPathUnits + 1);
                sums[chain.back()] = above;
            }
        }
        return sums;
    }

    // No volume holds a path longer than kMaxPathUnits UTF-16 units, so a chain of folders deeper than that is
    // damage (a folder that names a folder below it, a loop that was cut): each folder whose path from the root
    // would be longer goes straight under "Lost Files", with its files. Paths are counted as a separator and the
    // name for each folder on the way. The names are read only when the folders nest deep enough for it to matter.
    void BoundDepth()
    {
        const uint32_t m = static_cast<uint32_t>(m_Items.size());
        if (m < 3)
            return;
        const std::vector<uint32_t> depth = SumsDown([](uint32_t) { return 1u; });
        if (*std::max_element(depth.begin(), depth.end()) * (kMaxNodeNameLength + 1) <= kMaxPathUnits)
            return;
        const std::vector<uint32_t> units = SumsDown(
            [&](uint32_t y) { return 1 + Utf16Units(m_Table.GetNode(m_Items[y].u32Record)->pName); });
        if (units[1] > kMaxPathUnits)
            return;
        for (uint32_t f = 2; f < m; ++f) {
            if (units[f] > kMaxPathUnits)
                m_Items[f].u32Parent = 1;
        }
    }

    // Step 3.
    void SortFiles()
    {
        // Which files carry the id of a folder, looked up while the files are still in table order, so that the
        // table is read in order; the id group is looked up again only for these few after the sort.
        const IdIndex folderIds(m_SortedIds);
        bool suspects = false;
        auto check = [&](uint32_t record) {
            if (folderIds.Find(m_Table.GetNode(record)->u32Id) != kNone) {
                m_RecordMarks.Add(record, kSuspectMark);
                suspects = true;
            }
        };
        if (m_bLookUpAllFiles)
            ForEachFile([&](const FileEntry& file) { check(file.Record()); });
        Group(folderIds);
        for (uint32_t i = 0; i < m_Sorted.size() && suspects; ++i) {
            if ((m_RecordMarks.Get(m_Sorted[i].Record()) & kSuspectMark) != 0) {
                m_Suspects.push_back(i);
                m_SuspectGroups.push_back(folderIds.Find(m_Table.GetNode(m_Sorted[i].Record())->u32Id));
            }
        }
    }

    // Sets each folder's range of the sorted files.
    void SetRange(size_t pos, uint32_t lo, uint32_t hi)
    {
        for (const uint32_t id = m_SortedIds[pos]; pos < m_SortedIds.size() && m_SortedIds[pos] == id; ++pos) {
            m_Items[m_ById[pos]].u32FilesLo = lo;
            m_Items[m_ById[pos]].u32FilesHi = hi;
        }
    }

    // The files into m_Sorted by parent id, ties in table order. Most files lie in a folder: they are counted and
    // then placed by the id group of their parent id (a counting sort, one read of the files each), and only the
    // files of ids no folder carries are sorted by id, then merged in. When those are many, all files are sorted by
    // id.
    void Group(const IdIndex& folderIds)
    {
        const size_t n = FileCount();
        const uint32_t m = static_cast<uint32_t>(m_SortedIds.size());
        std::vector<uint32_t> start(m + 1, 0);   // per group position: the count, then where its next file goes
        std::vector<FileEntry> others;            // files of ids no folder carries
        const size_t maxOthers = n / 16 + 1024;
        // The group of a parent id; files of one folder tend to follow each other, so the last answer is kept.
        uint32_t lastId = 0;
        uint32_t lastGroup = folderIds.Find(0);
        auto groupOf = [&](uint32_t id) {
            if (id != lastId) {
                lastId = id;
                lastGroup = folderIds.Find(id);
            }
            return lastGroup;
        };
        ForEachFile([&](const FileEntry& file) {
            const uint32_t g = groupOf(file.ParentId());
            if (g != kNone)
                ++start[g];
            else if (others.size() < maxOthers)
                others.push_back(file);
            else
                others.resize(maxOthers + 1);  // too many: all are sorted by id
        });
        if (others.size() > maxOthers) {
            Release(others);
            Release(start);
            std::vector<FileEntry> all;
            all.reserve(n);
            ForEachFile([&](const FileEntry& file) { all.push_back(file); });
            Release(m_Files);
            RadixSort(all, [](const FileEntry& e) { return e.ParentId(); });
            m_Sorted.Allocate(n);
            for (size_t i = 0; i < n; ++i)
                m_Sorted[i] = all[i];
            Release(all);
            SetRanges();
            return;
        }
        RadixSort(others, [](const FileEntry& e) { return e.ParentId(); });
        // The sorted pieces are made as the files reach them, while the pieces read are given back, so that the
        // ones given back are taken again.
        m_Sorted.AllocateOnWrite(n);
        // Groups and the other files in id order: each group's first place, and the other files in theirs.
        uint32_t at = 0;
        size_t o = 0;
        for (uint32_t pos = 0; pos < m; ++pos) {
            if (pos > 0 && m_SortedIds[pos] == m_SortedIds[pos - 1])
                continue;
            for (; o < others.size() && others[o].ParentId() < m_SortedIds[pos]; ++o)
                m_Sorted.Put(at++, others[o]);
            const uint32_t count = start[pos];
            start[pos] = at;
            SetRange(pos, at, at + count);
            at += count;
        }
        for (; o < others.size(); ++o)
            m_Sorted.Put(at++, others[o]);
        Release(others);
        lastId = 0;
        lastGroup = folderIds.Find(0);
        for (FileList& files : m_Files) {
            files.ForEachOnce([&](const FileEntry& file) {
                const uint32_t g = groupOf(file.ParentId());
                if (g != kNone)
                    m_Sorted.Put(start[g]++, file);
            });
        }
        Release(m_Files);
    }

    // Each folder's range of m_Sorted when it was sorted whole.
    void SetRanges()
    {
        size_t e = 0;
        const size_t m = m_SortedIds.size();
        for (size_t pos = 0; pos < m;) {
            const uint32_t id = m_SortedIds[pos];
            while (e < m_Sorted.size() && m_Sorted[e].ParentId() < id)
                ++e;
            const size_t lo = e;
            while (e < m_Sorted.size() && m_Sorted[e].ParentId() == id)
                ++e;
            SetRange(pos, static_cast<uint32_t>(lo), static_cast<uint32_t>(e));
            while (pos < m && m_SortedIds[pos] == id)
                ++pos;
        }
    }

    // Step 4. First the walk down the folders with a count of the folders of each id on the way, which refuses a
    // file of a folder's range whose id one of the folder's ancestors carries; only files whose id some folder
    // carries need it. Then one pass over the files in order. False when cancelled.
    bool TakeFiles()
    {
        if (!m_Suspects.empty()) {
            // Each folder's children, in table order.
            const uint32_t m = static_cast<uint32_t>(m_Items.size());
            std::vector<uint32_t> childStart(m + 1, 0);
            for (uint32_t f = 1; f < m; ++f)
                ++childStart[m_Items[f].u32Parent + 1];
            for (uint32_t i = 0; i < m; ++i)
                childStart[i + 1] += childStart[i];
            std::vector<uint32_t> children(m - 1);
            std::vector<uint32_t> fill(childStart.begin(), childStart.end() - 1);
            for (uint32_t f = 1; f < m; ++f)
                children[fill[m_Items[f].u32Parent]++] = f;
            Release(fill);
            std::vector<uint32_t> onPath(m, 0);
            std::vector<uint32_t> pending{0};
            while (!pending.empty()) {
                uint32_t v = pending.back();
                pending.pop_back();
                if ((v & kExitMark) != 0) {
                    --onPath[m_Items[v & ~kExitMark].u32Group];
                    continue;
                }
                const FolderItem& D = m_Items[v];
                auto it = std::lower_bound(m_Suspects.begin(), m_Suspects.end(), D.u32FilesLo);
                for (; it != m_Suspects.end() && *it < D.u32FilesHi; ++it) {
                    if (onPath[m_SuspectGroups[static_cast<size_t>(it - m_Suspects.begin())]] > 0)
                        m_Refused.push_back(Pair(*it, v));
                }
                ++onPath[D.u32Group];
                pending.push_back(v | kExitMark);
                for (uint32_t c = childStart[v]; c < childStart[v + 1]; ++c)
                    pending.push_back(children[c]);
            }
            std::sort(m_Refused.begin(), m_Refused.end());
        }

        // Every file in parent-id order, offered to the folders of that id in id order, one id at a time: the
        // folders of an id take all its files unless step 4 refused some of them. The files of ids no folder
        // carries stay orphans. The user is asked about cancelling (and the progress moves) every few thousand
        // files: the calls would cost more than the work.
        const uint32_t n = static_cast<uint32_t>(m_Sorted.size());
        const size_t groups = m_SortedIds.size();
        uint32_t asked = 0;
        uint32_t placed = 0;
        size_t refused = 0;
        bool first = true;
        for (size_t pos = 0; pos < groups;) {
            size_t end = pos + 1;
            while (end < groups && m_SortedIds[end] == m_SortedIds[pos])
                ++end;
            if (pos + 16 < groups)
                __builtin_prefetch(&m_Items[m_ById[pos + 16]]);
            const uint32_t lo = m_Items[m_ById[pos]].u32FilesLo;
            const uint32_t hi = m_Items[m_ById[pos]].u32FilesHi;
            if (lo < hi && (first || lo - asked >= kFilesPerReport)) {
                first = false;
                if (m_Progress.IsCanceled()) {
                    m_u32FilesDone = lo;
                    return false;
                }
                Step(lo - asked);
                asked = lo;
            }
            while (refused < m_Refused.size() && static_cast<uint32_t>(m_Refused[refused] >> 32) < lo)
                ++refused;
            size_t refusedEnd = refused;
            while (refusedEnd < m_Refused.size() && static_cast<uint32_t>(m_Refused[refusedEnd] >> 32) < hi)
                ++refusedEnd;
            const bool anyRefused = refused != refusedEnd;
            for (uint32_t e = lo; e < hi && !anyRefused; ++e)
                m_Sorted[e].u64Packed |= FileEntry::kPlaced;
            if (lo < hi && !anyRefused) {
                placed += hi - lo;
                for (size_t p = pos; p < end; ++p)
                    m_Items[m_ById[p]].bKeep = true;
            }
            for (uint32_t e = lo; e < hi && anyRefused; ++e) {
                FileEntry& file = m_Sorted[e];
                for (size_t p = pos; p < end; ++p) {
                    if (refused < refusedEnd && m_Refused[refused] == Pair(e, m_ById[p])) {
                        ++refused;
                        continue;
                    }
                    file.u64Packed |= FileEntry::kPlaced;
                    m_Items[m_ById[p]].bKeep = true;
                }
                placed += file.Placed() ? 1 : 0;
            }
            refused = refusedEnd;
            pos = end;
        }
        m_u32FilesDone = n;
        m_bOrphans = placed < n;
        Step(n - asked);
        return true;
    }

    // Step 6: orphans go, in parent-id order, into one made-up folder per parent id at the head of "Lost Files".
    struct Orphans {
        tagTreeNode* lostFiles;
        tagTreeNode* folder = nullptr;
        uint32_t u32FolderId = 0;
        uint32_t u32MadeUp = 0;
        std::string prefix;
    };

    // Step 5. False when memory ran out for a node.
    bool MarkAndMakeNodes(bool complete)
    {
        const uint32_t m = static_cast<uint32_t>(m_Items.size());
        if (complete && m_bOrphans)
            m_Items[1].bKeep = true;
        // Keep marks travel up: every folder above a kept one is kept. Each climb stops at the first kept folder.
        for (uint32_t f = 1; f < m; ++f) {
            if (!m_Items[f].bKeep || m_Items[f].bClimbed)
                continue;
            for (uint32_t x = f; x != 0 && !m_Items[x].bClimbed; x = m_Items[x].u32Parent) {
                m_Items[x].bClimbed = true;
                m_Items[x].bKeep = true;
            }
        }
        // Nodes for the kept folders, then the links in table order.
        for (uint32_t f = 1; f < m; ++f) {
            FolderItem& item = m_Items[f];
            if (!item.bKeep)
                continue;
            item.pNode = m_Tree.AllocNode(m_Table.GetNode(item.u32Record), item.u8Flags);
            if (item.pNode == nullptr)
                return false;
        }
        for (uint32_t f = 1; f < m; ++f) {
            if (m_Items[f].bKeep)
                m_Tree.LinkChild(m_Items[m_Items[f].u32Parent].pNode, m_Items[f].pNode);
        }
        // The files as step 4 gave them out and, when step 4 went through them all, the orphans (step 6), one
        // parent id at a time in parent-id order: each folder of the id gets the files it took as its slice, in
        // reverse table order, and then the id's orphans go the same way into its made-up folder. Files whose
        // parent id is that of "Lost Files" are linked one by one, so that they and the made-up folders put into
        // "Lost Files" keep the order of the parent ids. The entries go in pieces, each given back once its files
        // have their nodes, so that the entries and the nodes made from them are never all held at once.
        auto entry = [&](uint32_t e) -> const FileEntry& { return m_Sorted[e]; };
        Orphans lost{m_Items[1].pNode};
        size_t refused = 0;
        size_t pos = 0;
        const size_t groups = m_SortedIds.size();
        for (uint32_t lo = 0; lo < m_u32FilesDone;) {
            const uint32_t id = entry(lo).ParentId();
            uint32_t hi = lo + 1;
            while (hi < m_u32FilesDone && entry(hi).ParentId() == id)
                ++hi;
            while (pos < groups && m_SortedIds[pos] < id)
                ++pos;
            PrefetchAhead(pos);
            for (uint32_t e = lo; e < hi && id == kLostFilesNodeId; ++e) {
                const FileEntry& file = entry(e);
                if (file.Placed()) {
                    for (size_t p = pos; p < groups && m_SortedIds[p] == id; ++p) {
                        while (refused < m_Refused.size() && m_Refused[refused] < Pair(e, m_ById[p]))
                            ++refused;
                        if (refused < m_Refused.size() && m_Refused[refused] == Pair(e, m_ById[p]))
                            continue;
                        if (!AddFile(m_Items[m_ById[p]].pNode, file))
                            return false;
                    }
                } else if (complete && !PlaceOrphan(lost, file)) {
                    return false;
                }
            }
            if (id != kLostFilesNodeId && !AddGroup(lo, hi, pos, complete, lost, entry))
                return false;
            m_Sorted.ReleaseBelow(hi);
            lo = hi;
        }
        return true;
    }

    // The folders of the next few ids in the id order jump about the items and the tree: what they need is asked
    // for a few steps ahead, each step one level deeper (item, node, links, counts).
    void PrefetchAhead(size_t pos) const
    {
        const size_t groups = m_ById.size();
        auto item = [&](size_t ahead) { return pos + ahead < groups ? &m_Items[m_ById[pos + ahead]] : nullptr; };
        if (const FolderItem* x = item(16)) {
            __builtin_prefetch(x);
            __builtin_prefetch(&x->pNode);
        }
        if (const FolderItem* x = item(8))
            __builtin_prefetch(x->pNode);
        if (const FolderItem* x = item(4))
            m_Tree.Prefetch(x->pNode, false);
        if (const FolderItem* x = item(2))
            m_Tree.Prefetch(x->pNode, true);
    }

    // One parent id's files [lo, hi) as slices; pos is the id's first place in the id order. False when memory ran
    // out.
    template <class Entry>
    bool AddGroup(uint32_t lo, uint32_t hi, size_t pos, bool complete, Orphans& lost, Entry entry)
    {
        const uint32_t id = entry(lo).ParentId();
        bool orphans = false;
        bool folders = false;
        for (size_t p = pos; p < m_SortedIds.size() && m_SortedIds[p] == id; ++p) {
            const uint32_t item = m_ById[p];
            folders = true;
            if (!AddRun(m_Items[item].pNode, lo, hi, entry, [&](uint32_t e, const FileEntry& file) {
                    orphans = orphans || !file.Placed();
                    return file.Placed() && (m_Refused.empty() || !std::binary_search(m_Refused.begin(),
                                                                                      m_Refused.end(), Pair(e, item)));
                }))
                return false;
        }
        for (uint32_t e = lo; e < hi && !orphans && !folders; ++e)
            orphans = !entry(e).Placed();
        if (!complete || !orphans)
            return true;
        tagTreeNode* folder = MakeUpFolder(lost, id);
        if (folder == nullptr)
            return false;
        return AddRun(folder, lo, hi, entry, [&](uint32_t, const FileEntry& file) {
            if (file.Placed())
                return false;
            Step();
            return true;
        });
    }

    // The files of [lo, hi) that take(e, file) accepts into the folder's slice, in reverse table order. A file in
    // a slice cannot be unlinked again: a record with the folder attribute but no other fields of one is left out
    // here, as the removal of empty folders would drop it from a linked list. False when memory ran out.
    template <class Entry, class Take>
    bool AddRun(tagTreeNode* folder, uint32_t lo, uint32_t hi, Entry entry, Take take)
    {
        uint32_t e = hi;
        return m_Tree.AppendRunToSlice(folder, [&](tagFileNode*& record, uint8_t& flags) {
            while (e > lo) {
                const FileEntry& file = entry(--e);
                if (!take(e, file))
                    continue;
                flags = m_RecordMarks.Flags(file.Record());
                if ((flags & tagTreeNode::kFlagDirectory) != 0)
                    continue;
                record = m_Table.GetNode(file.Record());
                return true;
            }
            return false;
        });
    }

    bool AddFile(tagTreeNode* folder, const FileEntry& file)
    {
        const uint8_t flags = m_RecordMarks.Flags(file.Record());
        tagTreeNode* node = m_Tree.AllocNode(m_Table.GetNode(file.Record()), flags);
        return node != nullptr && m_Tree.LinkChild(folder, node);
    }

    // The next made-up folder, for the orphans of parent id; null when memory ran out.
    tagTreeNode* MakeUpFolder(Orphans& o, uint32_t id)
    {
        if (o.prefix.empty())
            o.prefix = plat::LoadString(kIdsMadeUpFolder);
        if (o.prefix.empty())
            o.prefix = "$Dir";
        char number[16];
        std::snprintf(number, sizeof number, "%.5u", ++o.u32MadeUp);
        tagFileNode* r = m_Table.AddNamedNode(o.prefix + number);
        if (r == nullptr)
            return nullptr;
        r->u16FieldMask = kFieldName | kFieldSize | kFieldAttributes | kFieldState;
        r->u8State = kStateVirtual;
        r->u16Attributes = kAttrDirectory;
        r->u32Id = r->u32ParentId = id;
        o.folder = m_Tree.AllocNode(r);
        if (o.folder == nullptr)
            return nullptr;
        m_Tree.LinkChild(o.lostFiles, o.folder);
        o.u32FolderId = id;
        return o.folder;
    }

    // An orphan linked into the made-up folder of its parent id. False when memory ran out.
    bool PlaceOrphan(Orphans& o, const FileEntry& file)
    {
        Step();
        if ((o.folder == nullptr || o.u32FolderId != file.ParentId()) && MakeUpFolder(o, file.ParentId()) == nullptr)
            return false;
        return AddFile(o.folder, file);
    }

    KFileNode& m_Table;
    KNodeTree& m_Tree;
    IProgress_Server& m_Progress;
    uint64_t m_u64Progress = 0;
    std::vector<FolderItem> m_Items;             // the root, then the folders in table order
    std::vector<uint32_t> m_ById;                // items by id, ties in table order
    std::vector<FileList> m_Files;               // in table order, one list per stretch, until step 3 sorts them
    FileList m_Sorted;                           // by parent id after step 3, ties in table order
    std::vector<uint32_t> m_SortedIds;           // the ids in id order: m_SortedIds[i] is the id of m_ById[i]
    RecordMarks m_RecordMarks;                   // per record: a file's record flags and kSuspectMark
    bool m_bLookUpAllFiles = false;              // a folder's id may be that of a file
    std::vector<uint32_t> m_Suspects;            // files whose id some folder carries, in order
    std::vector<uint32_t> m_SuspectGroups;       // for each of them, the id group of the folders carrying its id
    std::vector<uint64_t> m_Refused;             // {file, folder} pairs that step 4 refused, sorted
    uint32_t m_u32FilesDone = 0;                 // files step 4 got through
    bool m_bOrphans = false;                     // step 4 left files that no folder took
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
    if (result != 0) {
        pTree->Clear();
        pTree->GetOrCreateRoot(table.GetNode(0));
    }
    return result;
}
