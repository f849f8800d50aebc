// The one volume in memory of the tests, the fuzz targets and the benchmarks: an IVolumeIO over bytes.
//
// The bytes are the volume's sectors in order, of the bytes per sector chosen at construction (the total is the
// byte count divided by it, unless SetTotalSectors says otherwise; sectors past the bytes read as zeros). The bytes
// are its own, or borrowed from the caller, who keeps them alive; single sectors can be put anywhere in a volume of
// up to 2^40 sectors. Chosen sectors fail to read, the geometry can be made to fail, and every read is counted and
// logged, so a test can show which sectors a helper read and that it never read more than it should. Nothing is
// ever written to the bytes by the volume. It needs no test framework.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "contract/rawcontract.h"
#include "kernel/device/ideviceio.h"

namespace testsupport {

class FakeVolumeIO : public IVolumeIO {
public:
    struct Read {
        uint64_t first;
        uint32_t count;
        uint32_t code;
    };

    explicit FakeVolumeIO(std::vector<uint8_t> bytes, uint32_t bytesPerSector = 512);
    // Over bytes the caller holds for the volume's lifetime.
    FakeVolumeIO(const uint8_t* borrowed, size_t size, uint32_t bytesPerSector);
    // The whole file as the volume's bytes; null when it cannot be read.
    static std::unique_ptr<FakeVolumeIO> FromFile(const std::string& path, uint32_t bytesPerSector = 512);

    // Every read that touches this sector fails with 1117 (I/O device error) and fills nothing.
    void FailSector(uint64_t sector) { m_FailingSectors.insert(sector); }
    void ClearFailingSectors() { m_FailingSectors.clear(); }
    // Every read whose first sector is a multiple of n fails with 1117 as well (0: none).
    void FailReadsStartingAtMultiplesOf(uint64_t n) { m_u64FailingMultiple = n; }
    // These bytes (whole sectors, the last one padded with zeros) read in place of the sectors from this one on.
    void PutSectors(uint64_t sector, const uint8_t* bytes, size_t size);
    // A failing read first fills the whole buffer with 0xAA, so a caller that trusts a failed read's bytes shows.
    void ScribbleOnFailure(bool on) { m_bScribble = on; }
    // GetGeometry returns this code (0 restores the normal answer).
    void FailGeometry(uint32_t code) { m_u32GeometryCode = code; }
    // The volume's length in sectors; reads past it fail with 1100 (end of media), as a device's own end check.
    void SetTotalSectors(uint64_t total) { m_u64TotalSectors = total; }
    void SetDriveLetter(const std::string& letter) { m_strDriveLetter = letter; }
    // The device type GetDeviceType reports (3, a hard disk, unless set).
    void SetDeviceType(uint32_t type) { m_u32DeviceType = type; }
    void SetVolumeIndex(uint32_t index) { m_u32Index = index; }

    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    uint32_t GetBytesPerSector() const { return m_u32BytesPerSector; }
    uint64_t GetTotalSectors() const { return m_u64TotalSectors; }

    // Read calls, the sectors they asked for, and the calls themselves in order (failed ones included).
    size_t ReadCalls() const { return m_Reads.size(); }
    uint64_t SectorsRead() const;
    const std::vector<Read>& Reads() const { return m_Reads; }
    void ResetCounters() { m_Reads.clear(); }
    // Off, reads are no longer logged (fuzz targets and benchmarks read too often to keep them).
    void KeepReadLog(bool on) { m_bLogReads = on; }
    // On, the volume says its reads may run on several threads at once: true only while reads are not logged
    // (the log is not shared safely) and nothing else about the volume changes meanwhile.
    void AllowConcurrentReads(bool on) { m_bConcurrentReads = on; }

    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetDeviceType(uint32_t& u32Type) override;
    uint32_t GetVolumeKind(uint32_t& u32Kind) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetDeviceName(std::string& strName) override;
    bool IsRemovable() override { return false; }
    uint32_t GetVolumeIndex() override { return m_u32Index; }
    uint32_t GetDriveLetter(std::string& strLetter) override;
    bool Open(const tagVolumeInfo&, uint32_t u32Index) override;
    bool AllowsConcurrentReads() override { return m_bConcurrentReads && !m_bLogReads; }

private:
    const uint8_t* Data() const { return m_pBorrowed != nullptr ? m_pBorrowed : m_Bytes.data(); }
    size_t Size() const { return m_pBorrowed != nullptr ? m_nBorrowed : m_Bytes.size(); }

    std::vector<uint8_t> m_Bytes;
    const uint8_t* m_pBorrowed = nullptr;
    size_t m_nBorrowed = 0;
    std::map<uint64_t, std::vector<uint8_t>> m_PutSectors;
    uint64_t m_u64FailingMultiple = 0;
    bool m_bLogReads = true;
    bool m_bConcurrentReads = false;
    uint32_t m_u32BytesPerSector;
    uint64_t m_u64TotalSectors;
    std::set<uint64_t> m_FailingSectors;
    bool m_bScribble = false;
    uint32_t m_u32GeometryCode = 0;
    uint32_t m_u32Index = 0;
    uint32_t m_u32DeviceType = kDeviceTypeHardDisk;
    std::string m_strDriveLetter;
    std::vector<Read> m_Reads;
};

// Bytes that differ from sector to sector and from byte to byte: byte i of the volume is a function of i.
std::vector<uint8_t> PatternBytes(size_t count);

// A logged read as a (first sector, count) pair, for comparisons.
inline std::pair<uint64_t, uint32_t> Span(const FakeVolumeIO::Read& read)
{
    return {read.first, read.count};
}

}  // namespace testsupport
