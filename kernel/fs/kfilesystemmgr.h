// Creates readers by kind, owns them and releases them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "contract/rawcontract.h"
#include "kernel/base/volumeinfo.h"

class IFileSystem;

// Reader kinds, as saved scan results record them.
enum FileSystemKind : uint32_t {
    kKindFat12 = 0,
    kKindFat16 = 1,
    kKindFat32 = 2,
    kKindNtfs = 3,
    kKindRaw = 4,
    kKindNone = 5,   // creates nothing
};

// One row of the kind table: what creates the reader of a kind (null while that reader does not exist).
struct tagFileSystemKind {
    uint32_t u32Kind;
    IFileSystem* (*pfnCreate)();
};

// The process-wide kind table, searched in order.
std::span<const tagFileSystemKind> GetFileSystemKindTable();

// Finds entry index of the global volume list; false when there is none. The volume manager answers it.
using VolumeEntryLookup = std::function<bool(uint32_t u32Index, tagVolumeInfo& entry)>;

// The default lookup: a copy of the global volume list's entry of an index; false when there is none.
bool LookUpVolumeEntry(uint32_t u32Index, tagVolumeInfo& entry);

class KFileSystemMgr {
public:
    KFileSystemMgr();
    // A manager over another kind table (tests).
    explicit KFileSystemMgr(std::span<const tagFileSystemKind> table);
    virtual ~KFileSystemMgr();
    KFileSystemMgr(const KFileSystemMgr&) = delete;
    KFileSystemMgr& operator=(const KFileSystemMgr&) = delete;

    // The first row of the kind creates the reader, which is appended; null for a kind without a row or creator,
    // or when the reader cannot be made (nothing is appended then).
    virtual IFileSystem* CreateFileSystem(int32_t nKind);
    // The reader for a volume of the global volume list, by its file-system code (1 -> 0, 6 -> 1, 11 -> 2,
    // 7 -> 3, anything else -> 4); null when the list's entry at the volume's index is another volume. The
    // reader is not attached to the volume.
    virtual IFileSystem* CreateFileSystemForVolume(IVolumeIO* pVolume);
    // Destroys the reader and removes it; false when the manager does not hold it.
    virtual bool ReleaseFileSystem(IFileSystem* pFileSystem);
    virtual void ReleaseAll();
    virtual int32_t GetCount();
    // Null when the index is out of range.
    virtual IFileSystem* GetAt(int32_t nIndex);
    // 5 when the index is out of range.
    virtual uint32_t GetKind(int32_t nIndex);

    // Where CreateFileSystemForVolume looks volumes up; by default the global volume list.
    void SetVolumeEntryLookup(VolumeEntryLookup lookup) { m_Lookup = std::move(lookup); }

    static uint32_t KindOfFsCode(int32_t nFsCode);

private:
    struct Entry {
        uint32_t u32Kind;
        IFileSystem* pFileSystem;
    };
    std::span<const tagFileSystemKind> m_Table;
    std::vector<Entry> m_Readers;
    VolumeEntryLookup m_Lookup;
};
