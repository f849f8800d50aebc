// A volume shared by two threads: every call goes to the volume behind it with one mutex held, so that no two calls
// ever run in that volume at once. The volumes themselves (striped, mirrored, the old-style devices) keep state
// between calls and are not safe to enter from two threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "contract/rawcontract.h"

class KLockedVolumeIO : public IVolumeIO {
public:
    KLockedVolumeIO() = default;
    explicit KLockedVolumeIO(IVolumeIO* pTarget) : m_pTarget(pTarget) {}
    ~KLockedVolumeIO() override = default;
    KLockedVolumeIO(const KLockedVolumeIO&) = delete;
    KLockedVolumeIO& operator=(const KLockedVolumeIO&) = delete;

    // The volume behind this one (not owned). Set it while no other thread uses this object.
    void SetTarget(IVolumeIO* pTarget) { m_pTarget = pTarget; }
    IVolumeIO* GetTarget() const { return m_pTarget; }

    // Without a target: 21 (device not ready), false, or index 0.
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetDeviceType(uint32_t& u32Type) override;
    uint32_t GetVolumeKind(uint32_t& u32Kind) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetDeviceName(std::string& strName) override;
    bool IsRemovable() override;
    uint32_t GetVolumeIndex() override;
    uint32_t GetDriveLetter(std::string& strLetter) override;
    bool Open(const tagVolumeInfo& info, uint32_t u32Index) override;
    // Always: the calls take turns under the mutex.
    bool AllowsConcurrentReads() override { return true; }

private:
    std::mutex m_Mutex;
    IVolumeIO* m_pTarget = nullptr;
};
