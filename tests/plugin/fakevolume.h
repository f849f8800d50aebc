// A volume over bytes in memory for the plug-in tests: it counts and records its reads and can fail chosen sectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "contract/rawcontract.h"

class KFakeVolume : public IVolumeIO {
public:
    struct Call {
        uint64_t first;
        uint32_t count;
    };

    KFakeVolume(std::vector<uint8_t> bytes, int32_t bytesPerSector)
        : m_Bytes(std::move(bytes)), m_nBytesPerSector(bytesPerSector)
    {
    }

    // Reads fail (code 30) when they touch one of these sectors; with scribble set, the buffer is first filled
    // with 0xAA so that a reader which trusts it shows.
    std::set<uint64_t> failing;
    bool scribble = true;
    std::vector<Call> calls;

    uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
    {
        calls.push_back({first, count});
        const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(m_nBytesPerSector);
        for (uint64_t s = first; s < first + count; ++s)
            if (failing.count(s) != 0) {
                if (scribble)
                    std::memset(buffer, 0xAA, bytes);
                return 30;
            }
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint64_t i = 0; i < bytes; ++i) {
            const uint64_t at = first * static_cast<uint64_t>(m_nBytesPerSector) + i;
            out[i] = at < m_Bytes.size() ? m_Bytes[at] : 0;
        }
        return 0;
    }
    uint32_t GetDeviceType(uint32_t& type) override { type = 3; return 0; }
    uint32_t GetVolumeKind(uint32_t& kind) override { kind = 1; return 0; }
    uint32_t GetGeometry(tagDeviceGeometry&) override { return 1627; }
    uint32_t GetDeviceName(std::string& name) override { name = "fake"; return 0; }
    bool IsRemovable() override { return false; }
    uint32_t GetVolumeIndex() override { return 0; }
    uint32_t GetDriveLetter(std::string& letter) override { letter.clear(); return 0; }
    bool Open(const tagVolumeInfo&, uint32_t) override { return true; }

private:
    std::vector<uint8_t> m_Bytes;
    int32_t m_nBytesPerSector;
};

// Collects the hits a type reports.
class KHitList : public IRawFileArray {
public:
    std::vector<tagRawFileHit> hits;
    void Clear() override { hits.clear(); }
    void Add(const tagRawFileHit* pHit) override { hits.push_back(*pHit); }
    int32_t GetCount() override { return static_cast<int32_t>(hits.size()); }
    bool GetAt(int32_t nIndex, tagRawFileHit* pHit) override
    {
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= hits.size())
            return false;
        *pHit = hits[static_cast<size_t>(nIndex)];
        return true;
    }
};
