/*
 * Keeps a tree of files whose contents are strings in memory, so that reading, saving, filtering
 * and showing them need no disk image. Adding a file or folder makes a record and a node but only
 * notes the link to its parent; Finish makes the links, so a lookup by path finds nothing before
 * it. Saving and streaming both look the bytes up by record pointer and read them through one
 * stream class that calls a hook before each read. The state object installs itself when built and
 * leaves none installed when destroyed, so it must outlive the page shown over it.
 */
#include "foundfilestest.h"

#include "kernel/fs/kseekablestream.h"
#include "platform/timeconv.h"

#include <algorithm>
#include <cstring>

namespace foundtest {

namespace {

// Refers to the string and the stream does not copy it, so the reader that holds the data must
// outlive each stream it hands out.
class CStringStream : public KSeekableStream {
public:
    CStringStream(const std::string& data, std::function<void(uint64_t)> onRead, const std::string& name)
        : m_Data(data), m_OnRead(std::move(onRead))
    {
        m_u64Size = data.size();
        SetName(name);
    }
    uint32_t Read(void* buffer, uint64_t wanted, uint64_t* done) override
    {
        // The hook runs before the bytes are copied and gets the offset where this read starts,
        // also when nothing is left to read.
        if (m_OnRead)
            m_OnRead(m_u64Position);
        // The inner min keeps the unsigned subtraction from wrapping once the position is past the
        // end. With 10 bytes and position 8, a request for 4 gives n = 2 and ends as kStreamShort;
        // a request for exactly 2 ends as kStreamOk.
        uint64_t n = std::min<uint64_t>(wanted, m_u64Size - std::min(m_u64Position, m_u64Size));
        std::memcpy(buffer, m_Data.data() + m_u64Position, n);
        m_u64Position += n;
        if (done != nullptr)
            *done = n;
        return n == wanted ? kStreamOk : kStreamShort;
    }

private:
    const std::string& m_Data;
    std::function<void(uint64_t)> m_OnRead;
};

}  // namespace

uint64_t Time(int year, int month, int day, int hour, int minute, int second)
{
    uint64_t t = 0;
    plat::CalendarToFileTime({year, month, day, hour, minute, second, 0}, t);
    return t;
}

CMemoryFiles::CMemoryFiles(const std::string& rootName)
{
    tagFileNode* root = m_Table.AddNamedNode(rootName);
    root->u16FieldMask = kFieldName | kFieldAttributes | kFieldState;
    root->u16Attributes = kAttrDirectory;
    root->u8State = kStateLive;
    m_pRoot = m_Tree.GetOrCreateRoot(root);
}

CMemoryFiles::~CMemoryFiles() = default;

// Does not link the node: parent and child are kept as a pair until Finish. The parent must
// already have its record, since its id is copied here.
tagTreeNode* CMemoryFiles::Add(tagTreeNode* parent, const std::string& name, uint16_t attributes, uint8_t state)
{
    tagFatFileNode* r = m_Table.AddNamedNode(name);
    r->u32Id = static_cast<uint32_t>(m_Table.GetCount() - 1);
    r->u32ParentId = parent->pRecord->u32Id;
    r->u16FieldMask = kFieldName | kFieldSize | kFieldAttributes | kFieldState;
    r->u16Attributes = attributes;
    r->u8State = state;
    tagTreeNode* node = m_Tree.AllocNode(r);
    m_Links.emplace_back(parent, node);
    return node;
}

tagTreeNode* CMemoryFiles::Folder(tagTreeNode* parent, const std::string& name, uint8_t state)
{
    return Add(parent, name, kAttrDirectory, state);
}

tagTreeNode* CMemoryFiles::File(tagTreeNode* parent, const std::string& name, std::string data, uint64_t modified,
                                uint8_t state, uint16_t attributes)
{
    tagTreeNode* node = Add(parent, name, attributes, state);
    node->pRecord->u64Size = data.size();
    // A time of 0 means the file has none, so the field's mask bit stays off.
    if (modified != 0) {
        node->pRecord->u64Modified = modified;
        node->pRecord->u16FieldMask |= kFieldModified;
    }
    // Even an empty string makes an entry here, so an empty file can be opened and saved, while a
    // folder has no entry and cannot. The move must follow the use of data.size() above.
    m_Data[node->pRecord] = std::move(data);
    // The node's flags were taken from the record when it was made: its size counts from now on.
    node->u8Flags = KNodeTree::RecordFlags(node->pRecord);
    return node;
}

// Stores no data for the record, so OpenStream gives null and SaveFile gives 87 for such a file.
tagTreeNode* CMemoryFiles::SizedFile(tagTreeNode* parent, const std::string& name, uint64_t size, uint8_t state)
{
    tagTreeNode* node = Add(parent, name, 0x20, state);
    node->pRecord->u64Size = size;
    node->u8Flags = KNodeTree::RecordFlags(node->pRecord);
    return node;
}

KNodeTree& CMemoryFiles::Finish()
{
    // Each link goes to the head of its parent's list: linking in reverse keeps the order of adding.
    for (auto it = m_Links.rbegin(); it != m_Links.rend(); ++it)
        m_Tree.LinkChild(it->first, it->second);
    // Emptied so that a second call cannot link the same nodes twice.
    m_Links.clear();
    return m_Tree;
}

// Walks one part at a time: "A/b.txt" looks for "A" below the root, then for "b.txt" below that.
// Names must match exactly, and the first match among siblings wins. An empty path or a trailing
// slash searches for an empty name; it does not return the folder reached so far.
tagTreeNode* CMemoryFiles::Find(const std::string& path)
{
    tagTreeNode* node = m_pRoot;
    size_t start = 0;
    while (node != nullptr && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        tagTreeNode* next = nullptr;
        for (tagTreeNode* c = m_Tree.GetFirstChild(node); c != nullptr; c = m_Tree.GetNextSibling(c)) {
            if (part == c->pRecord->pName) {
                next = c;
                break;
            }
        }
        node = next;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return node;
}

// Counts every call, failed ones too. A code set in failWith is returned before the data is looked
// up, so it also works for records without data, and a path is noted only after a save that
// returned 0.
uint32_t CMemoryFiles::SaveFile(const tagFileNode* record, const std::string& path)
{
    ++saveCalls;
    auto failure = failWith.find(record);
    if (failure != failWith.end())
        return failure->second;
    auto data = m_Data.find(record);
    if (data == m_Data.end())
        return 87;
    CStringStream stream(data->second, onRead, record->pName);
    uint32_t code = SaveStreamToFile(&stream, record, path);
    if (code == 0)
        savedPaths.push_back(path);
    return code;
}

IOutStream* CMemoryFiles::OpenStream(const tagFileNode* record)
{
    auto data = m_Data.find(record);
    if (data == m_Data.end())
        return nullptr;
    // The caller owns the new stream; nothing here keeps a pointer to it.
    return new CStringStream(data->second, onRead, record->pName);
}

CTestState::CTestState(CMemoryFiles* files, uint32_t module_)
    : full(&files->Tree()), current(full), reader(files), module(module_)
{
    SetFoundFilesState(this);
}

CTestState::CTestState(KNodeTree* tree, IFileSystem* reader_, uint32_t module_)
    : full(tree), current(tree), reader(reader_), module(module_)
{
    SetFoundFilesState(this);
}

CTestState::~CTestState()
{
    SetFoundFilesState(nullptr);
}

BoolResult CTestState::FilterByState(bool normal, bool deleted)
{
    // Both filters start from the full tree, not from the current one, so a new filter replaces
    // the last instead of narrowing it.
    current = CFileFilterOps::FilterByState(*full, filtered, normal, deleted);
    return BoolResult::kTrue;
}

BoolResult CTestState::ApplyFilter(const tagFileFilter* filter, IProgress_Client* client)
{
    return CFileFilterOps::ApplyFilter(*full, filtered, *filter, current, client);
}

bool CTestState::GetActiveVolumeInfo(tagVolumeInfo& info)
{
    if (!hasVolume)
        return false;
    info = volume;
    return true;
}

// The state must be installed before this runs, because activating the page comes last and works
// on it.
CShownPage::CShownPage(QSize size)
{
    host.resize(size);
    page.Create(&host);
    page.setGeometry(host.rect());
    page.show();
    host.show();
    page.OnViewActivate(true);
}

}  // namespace foundtest
