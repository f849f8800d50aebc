/*
 * Creates file system readers from a table of kinds and owns them until they are released singly
 * or all together. A caller asks by kind or by volume; the volume path finds the volume's entry,
 * turns its file system code into a kind and then joins the path by kind. The pointers handed out
 * remain the manager's: callers must not delete them or use them after a release.
 */
#include "kernel/fs/kfilesystemmgr.h"

#include <new>

#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/fat/kfatfilesystem.h"
#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/raw/krawfilesystem.h"
#include "kernel/volume/kvolumemanager.h"

namespace {

// Makes a reader of class T; the readers' rows below point at it.
template <class T>
IFileSystem* CreateReader()
{
    return new (std::nothrow) T();
}

// The three FAT kinds share one reader class; the manager keeps the requested kind beside the
// reader, so GetKind can still tell them apart.
const tagFileSystemKind kKindTable[] = {
    {kKindFat12, &CreateReader<KFatFileSystem>},
    {kKindFat16, &CreateReader<KFatFileSystem>},
    {kKindFat32, &CreateReader<KFatFileSystem>},
    {kKindNtfs, &CreateReader<KNtfsFileSystem>},
    {kKindRaw, &CreateReader<KRawFileSystem>},
};

}  // namespace

bool LookUpVolumeEntry(uint32_t u32Index, tagVolumeInfo& entry)
{
    KVolumeManager volumes;
    // The index is checked before the pointer from GetVolumeInfo is dereferenced: with 3 volumes,
    // index 3 is refused.
    if (u32Index >= static_cast<uint32_t>(volumes.GetVolumeCount()))
        return false;
    entry = *volumes.GetVolumeInfo(static_cast<int32_t>(u32Index));
    return true;
}

std::span<const tagFileSystemKind> GetFileSystemKindTable()
{
    return kKindTable;
}

KFileSystemMgr::KFileSystemMgr() : KFileSystemMgr(GetFileSystemKindTable()) {}

KFileSystemMgr::KFileSystemMgr(std::span<const tagFileSystemKind> table)
    : m_Table(table), m_Lookup(LookUpVolumeEntry)
{
}

KFileSystemMgr::~KFileSystemMgr()
{
    ReleaseAll();
}

IFileSystem* KFileSystemMgr::CreateFileSystem(int32_t nKind)
{
    for (const tagFileSystemKind& row : m_Table) {
        // Compared in 64 bits so that a negative kind matches no row; in 32 bits, -1 would equal
        // 4294967295.
        if (static_cast<int64_t>(row.u32Kind) != nKind)
            continue;
        if (row.pfnCreate == nullptr)
            return nullptr;
        IFileSystem* reader = row.pfnCreate();
        if (reader == nullptr)
            return nullptr;
        // Until the list holds the reader nothing else owns it, so a failed push_back must delete
        // it here.
        try {
            m_Readers.push_back({row.u32Kind, reader});
        } catch (const std::bad_alloc&) {
            delete reader;
            return nullptr;
        }
        return reader;
    }
    return nullptr;
}

uint32_t KFileSystemMgr::KindOfFsCode(int32_t nFsCode)
{
    switch (nFsCode) {
    case kFsFat12: return kKindFat12;
    case kFsFat16: return kKindFat16;
    case kFsFat32: return kKindFat32;
    case kFsNtfs: return kKindNtfs;
    // A code without a case of its own gets the raw reader rather than a refusal.
    default: return kKindRaw;
    }
}

IFileSystem* KFileSystemMgr::CreateFileSystemForVolume(IVolumeIO* pVolume)
{
    if (pVolume == nullptr || !m_Lookup)
        return nullptr;
    tagVolumeInfo entry;
    // The index alone is not proof: the entry must point back at this very object. A wrapper that
    // forwards its target's index is refused unless the entry holds the wrapper itself.
    if (!m_Lookup(pVolume->GetVolumeIndex(), entry) || entry.pVolumeIO != pVolume)
        return nullptr;
    return CreateFileSystem(static_cast<int32_t>(KindOfFsCode(entry.nFsType)));
}

bool KFileSystemMgr::ReleaseFileSystem(IFileSystem* pFileSystem)
{
    for (auto it = m_Readers.begin(); it != m_Readers.end(); ++it) {
        // Null never matches. The erase moves later readers down one position, so indexes used
        // with GetAt and GetKind change, and it invalidates the iterator, hence the immediate
        // return.
        if (it->pFileSystem == pFileSystem && pFileSystem != nullptr) {
            delete it->pFileSystem;
            m_Readers.erase(it);
            return true;
        }
    }
    return false;
}

void KFileSystemMgr::ReleaseAll()
{
    for (Entry& e : m_Readers)
        delete e.pFileSystem;
    m_Readers.clear();
}

int32_t KFileSystemMgr::GetCount()
{
    return static_cast<int32_t>(m_Readers.size());
}

IFileSystem* KFileSystemMgr::GetAt(int32_t nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_Readers.size())
        return nullptr;
    return m_Readers[static_cast<size_t>(nIndex)].pFileSystem;
}

uint32_t KFileSystemMgr::GetKind(int32_t nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_Readers.size())
        return kKindNone;
    return m_Readers[static_cast<size_t>(nIndex)].u32Kind;
}
