// What the FAT, NTFS and signature-scan readers share: the attached volume, the scan parameters, the candidates'
// file-system information as the workflow asks for it, and the look-up of the volume's entry in the volume list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"

class KFileSystemBase : public IFileSystem {
public:
    ~KFileSystemBase() override = default;

    // Attaches the volume (not owned), then lets the reader take what it needs from it.
    void SetVolume(IVolumeIO* pVolume) override;
    IVolumeIO* GetVolume() override { return m_pVolumeIO; }
    // a is kept for the caller; b is the bytes per sector the reader works in.
    void SetScanParams(uint32_t a, uint32_t b) override;
    uint32_t GetScanParams(uint32_t* pB) override;
    // The candidate nIndex of the last pass; false for a negative index, a null pOut or one the reader refuses.
    bool GetFsInfo(int32_t nIndex, tagFsInfo* pOut) override;

    // Where the reader finds the volume list's entry of its volume; by default the global volume list.
    void SetVolumeEntryLookup(VolumeEntryLookup lookup) { m_Lookup = std::move(lookup); }

protected:
    KFileSystemBase() : m_Lookup(LookUpVolumeEntry) {}

    // Called by SetVolume once the volume is attached (also a null one).
    virtual void OnVolumeAttached() {}
    // The volume's geometry; false without a volume or when it cannot be read.
    bool ReadVolumeGeometry(tagDeviceGeometry& geometry) const;
    // The volume's entry in the volume list; false when there is none for this volume.
    bool FindVolumeEntry(tagVolumeInfo& entry) const;
    // The root folder's name as the system knows the volume: its drive letter ("C:\") and its label in
    // parentheses, each when known; empty when neither is.
    std::string LetterAndLabelName() const;
    // The root folder's name of a volume known by neither: the file system's name in parentheses, then its size.
    static std::string TypeAndSizeName(const std::string& strType, uint64_t u64Sectors, uint32_t u32BytesPerSector);
    // One candidate of the last pass as the workflow sees it; false for an index out of range.
    virtual bool FsInfoAt(size_t index, tagFsInfo& out) const = 0;

    IVolumeIO* m_pVolumeIO = nullptr;
    uint32_t m_u32ScanParam = 0;
    uint32_t m_u32BytesPerSector = 0;
    VolumeEntryLookup m_Lookup;
};
