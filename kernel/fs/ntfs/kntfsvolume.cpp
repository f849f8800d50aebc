/*
 * Maps $MFT record numbers to volume sectors and back, reads the records, and decodes mapping
 * pairs into runs. GetMFTRange reads and checks one record and hands its $DATA runs to the caller;
 * nothing is addressed through them until SetMftRuns stores them with their running totals, which
 * FindMftRun searches. LocateFileRecord serves records from a window keyed by record number, so a
 * change of volume or runs empties it. A volume and a geometry must be set before any read.
 */
#include "kernel/fs/ntfs/kntfsvolume.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kernel/base/debugtrace.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "kernel/device/ideviceio.h"
#include "kernel/fs/krawsupport.h"
#include "kernel/fs/ntfs/ntfsattribute.h"
#include "platform/textconv.h"
#include "platform/win32error.h"

using namespace ntfs;

void KNtfsVolume::ResetVolume()
{
    m_pVolumeIO = nullptr;
    m_u32BytesPerSector = 512;
    m_s64VolumeTotalSector = 0;
    m_u32CacheCount = 0;
    m_u32CacheFirst = 0;
    m_u32SectorsPerCluster = 1;
    m_u32SectorsPerRecord = 2;
    m_u32SectorsPerIndex = 0;
    SetMftRuns({}, ~0ULL);
    m_s64PartitionStart = 0;
    m_s64PartitionSectors = 0;
    m_RecordCache.Free();
}

void KNtfsVolume::AttachVolume(IVolumeIO* pVolume, uint32_t u32BytesPerSector, uint64_t u64TotalSectors)
{
    m_pVolumeIO = pVolume;
    m_u32BytesPerSector = u32BytesPerSector;
    m_s64VolumeTotalSector = u64TotalSectors;
    m_u32CacheCount = 0;
}

// ---- The $MFT as one stream of sectors ----

void KNtfsVolume::SetMftRuns(const StreamVector& runs, uint64_t u64DataSize)
{
    m_MftRuns = runs;
    m_u64MftDataSize = u64DataSize;
    // Holds one entry more than the runs: runs of 8, 16 and 4 sectors give 0, 8, 24, 28, and the
    // last is the stream's length. With no runs the single 0 remains, so back() is valid.
    m_MftRunStarts.assign(1, 0);
    m_MftRunStarts.reserve(runs.size() + 1);
    for (const tagStreamBlock& run : runs)
        m_MftRunStarts.push_back(m_MftRunStarts.back() + run.u32SectorCount);
    m_u32CacheCount = 0;
    m_u32CacheFirst = 0;
}

bool KNtfsVolume::IsGeometrySound() const
{
    // Multiplied in 64 bits so that a huge sector count cannot wrap into a plausible size;
    // RecordBytes() multiplies in 32 bits, and the read paths use it only after this check.
    uint64_t recordBytes = uint64_t{m_u32SectorsPerRecord} * m_u32BytesPerSector;
    return IsPowerOfTwoUpTo(m_u32BytesPerSector, kMaxRecordSize) && IsPowerOfTwoUpTo(m_u32SectorsPerCluster, 128) &&
           m_u32SectorsPerRecord != 0 && IsPlausibleRecordSize(recordBytes);
}

int64_t KNtfsVolume::FindMftRun(uint64_t u64StreamSector) const
{
    if (m_MftRuns.empty() || u64StreamSector >= m_MftRunStarts.back())
        return -1;
    // Finds the first start beyond the sector and steps back one. With starts 0, 8, 24, 28, sector
    // 8 yields index 2 and so run 1; the check above keeps the result short of the end.
    auto it = std::upper_bound(m_MftRunStarts.begin(), m_MftRunStarts.end(), u64StreamSector);
    return static_cast<int64_t>(it - m_MftRunStarts.begin()) - 1;
}

// Splits the request at run borders: with starts 0, 8, 24, two sectors from stream sector 7 become
// one from run 0 and one from run 1. When a later piece fails, the earlier ones are already in
// pOut.
uint32_t KNtfsVolume::ReadMftSectors(uint64_t u64StreamSector, uint32_t u32Count, uint8_t* pOut)
{
    while (u32Count > 0) {
        int64_t run = FindMftRun(u64StreamSector);
        if (run < 0)
            return win32::kFunctionFailed;
        const tagStreamBlock& block = m_MftRuns[static_cast<size_t>(run)];
        uint64_t inRun = u64StreamSector - m_MftRunStarts[static_cast<size_t>(run)];
        auto n = static_cast<uint32_t>(std::min<uint64_t>(u32Count, block.u32SectorCount - inRun));
        if (block.IsSparse()) {
            std::memset(pOut, 0, uint64_t{n} * m_u32BytesPerSector);
        } else if (uint32_t code = m_pVolumeIO->ReadSectors(block.u64FirstSector + inRun, pOut, n); code != 0) {
            return code;
        }
        pOut += uint64_t{n} * m_u32BytesPerSector;
        u64StreamSector += n;
        u32Count -= n;
    }
    return 0;
}

uint64_t KNtfsVolume::RecordToSector(uint32_t u32Record) const
{
    uint64_t stream = uint64_t{u32Record} * m_u32SectorsPerRecord;
    int64_t run = FindMftRun(stream);
    if (run < 0)
        return kUnknownSector;
    auto k = static_cast<size_t>(run);
    if (!m_MftRuns[k].IsSparse())
        return m_MftRuns[k].u64FirstSector + (stream - m_MftRunStarts[k]);
    // A record in a sparse run has no sector of its own; it is placed as if the run before went on.
    if (k == 0 || m_MftRuns[k - 1].IsSparse())
        return kUnknownSector;
    // With 2 sectors per record and a run of 8 sectors at sector 1000 before the sparse one,
    // record 4 is stream sector 8 and gets sector 1008, just past that run.
    return m_MftRuns[k - 1].u64FirstSector + (stream - m_MftRunStarts[k - 1]);
}

uint32_t KNtfsVolume::SectorToRecord(uint64_t u64Sector) const
{
    if (m_u32SectorsPerRecord == 0)
        return UINT32_MAX;
    // The runs are ordered by stream position, not by volume sector, so they are tried one by one,
    // and the first that holds the sector decides.
    for (size_t k = 0; k < m_MftRuns.size(); ++k) {
        const tagStreamBlock& run = m_MftRuns[k];
        if (run.IsSparse() || u64Sector < run.u64FirstSector || u64Sector - run.u64FirstSector >= run.u32SectorCount)
            continue;
        uint64_t record = (m_MftRunStarts[k] + (u64Sector - run.u64FirstSector)) / m_u32SectorsPerRecord;
        return record < UINT32_MAX ? static_cast<uint32_t>(record) : UINT32_MAX;
    }
    return UINT32_MAX;
}

uint32_t KNtfsVolume::GetRecordCount() const
{
    if (m_u32SectorsPerRecord == 0 || m_MftRuns.empty())
        return 0;
    // A partial record at the end is dropped. For 100 sectors at 2 per record this gives 50; a
    // data size of 40960 bytes with 1024-byte records then lowers it to 40.
    uint64_t count = m_MftRunStarts.back() / m_u32SectorsPerRecord;
    uint64_t recordBytes = RecordBytes();
    if (m_u64MftDataSize != ~0ULL && recordBytes != 0)
        count = std::min(count, m_u64MftDataSize / recordBytes);
    // The $MFT cannot hold more records than the volume has room for.
    if (m_s64VolumeTotalSector != 0)
        count = std::min(count, m_s64VolumeTotalSector / m_u32SectorsPerRecord);
    return static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
}

uint32_t KNtfsVolume::ReadFileRecordDirect(uint32_t u32Record, uint8_t* pOut)
{
    if (m_pVolumeIO == nullptr || !IsGeometrySound())
        return win32::kInvalidParameter;
    return ReadMftSectors(uint64_t{u32Record} * m_u32SectorsPerRecord, m_u32SectorsPerRecord, pOut);
}

uint32_t KNtfsVolume::ReadFileRecord(uint32_t u32Record, uint8_t* pOut)
{
    uint32_t code = 0;
    const uint8_t* bytes = LocateFileRecord(u32Record, pOut, code);
    if (bytes != nullptr && bytes != pOut)
        std::memcpy(pOut, bytes, RecordBytes());
    return code;
}

// A pointer into the window stays good only until a later miss refills it, so callers must finish
// with one record before asking for another.
uint8_t* KNtfsVolume::LocateFileRecord(uint32_t u32Record, uint8_t* pScratch, uint32_t& u32Code)
{
    auto direct = [&]() {
        u32Code = ReadFileRecordDirect(u32Record, pScratch);
        return u32Code == 0 ? pScratch : nullptr;
    };
    u32Code = 0;
    if (m_pVolumeIO == nullptr || !IsGeometrySound()) {
        u32Code = win32::kInvalidParameter;
        return nullptr;
    }
    const uint32_t recordBytes = RecordBytes();
    if (u32Record >= m_u32CacheFirst && u32Record - m_u32CacheFirst < m_u32CacheCount)
        return m_RecordCache.GetBuffer() + uint64_t{u32Record - m_u32CacheFirst} * recordBytes;
    uint64_t stream = uint64_t{u32Record} * m_u32SectorsPerRecord;
    int64_t run = FindMftRun(stream);
    if (run < 0) {
        u32Code = win32::kFunctionFailed;
        return nullptr;
    }
    const tagStreamBlock& block = m_MftRuns[static_cast<size_t>(run)];
    if (block.IsSparse()) {
        std::memset(pScratch, 0, recordBytes);
        return pScratch;
    }
    uint64_t inRun = stream - m_MftRunStarts[static_cast<size_t>(run)];
    uint64_t wholeRecords = (block.u32SectorCount - inRun) / m_u32SectorsPerRecord;
    uint64_t recordsLeft = GetRecordCount() > u32Record ? GetRecordCount() - u32Record : 1;
    // The smallest limit wins: 1024-byte records allow 63 in the window, but 10 sectors left in
    // the run at 2 per record allow 5. recordsLeft is at least 1, so only the run can bring n to
    // 0.
    uint64_t n = std::min<uint64_t>({kCacheBytes / recordBytes, wholeRecords, recordsLeft});
    // A record that straddles the end of its run is read piece by piece, without the window.
    if (n == 0)
        return direct();
    if (m_RecordCache.GetLength() < kCacheBytes && m_RecordCache.Alloc(kCacheBytes) == nullptr)
        return direct();
    m_u32CacheFirst = u32Record;
    m_u32CacheCount = static_cast<uint32_t>(n);
    if (m_pVolumeIO->ReadSectors(block.u64FirstSector + inRun, m_RecordCache.GetBuffer(),
                                 static_cast<uint32_t>(n * m_u32SectorsPerRecord)) != 0) {
        // One bad sector must not cost the whole window: this record alone is read again.
        m_u32CacheCount = 0;
        return direct();
    }
    return m_RecordCache.GetBuffer();
}

bool KNtfsVolume::DecodeDataRuns(const uint8_t* pPairs, uint32_t u32Length, StreamVector* pRuns)
{
    if (pRuns == nullptr)
        return false;
    pRuns->clear();
    if (pPairs == nullptr)
        return false;
    return DecodeDataRuns(LeReader(pPairs, u32Length), m_u32SectorsPerCluster, m_s64PartitionStart, *pRuns);
}

// Each pair is a header byte, its low half the width of the length and its high half that of the
// offset, then the two fields. With 8 sectors per cluster, 21 08 00 10 is 8 clusters at cluster
// 4096, or 64 sectors from 32768 plus the partition start; 11 04 F0 after it is 4 clusters at 4096
// - 16 = 4080.
bool KNtfsVolume::DecodeDataRuns(LeReader pairs, uint32_t u32SectorsPerCluster, uint64_t u64PartitionStart,
                                     StreamVector& runs)
{
    runs.clear();
    // Cluster numbers beyond this cannot address a sector.
    const int64_t maxCluster = u32SectorsPerCluster != 0 ? INT64_MAX / 2 / u32SectorsPerCluster : 0;
    LeCursor cursor(pairs);
    int64_t previous = 0;
    for (bool first = true; cursor.Remaining() > 0; first = false) {
        uint8_t header = cursor.U8();
        if (header == 0)
            return true;
        uint32_t lengthWidth = header & 0x0F;
        uint32_t offsetWidth = header >> 4;
        if (lengthWidth > run::kMaxFieldWidth || offsetWidth > run::kMaxFieldWidth) {
            runs.clear();
            return false;
        }
        uint64_t length = cursor.UInt(lengthWidth);
        // The first offset is a cluster number, not a step from an earlier one, so it is read
        // unsigned: a one-byte 0x80 means 128 here and -128 in later pairs.
        int64_t offset = first ? static_cast<int64_t>(cursor.UInt(offsetWidth)) : cursor.SInt(offsetWidth);
        if (!cursor.Ok()) {
            runs.clear();
            return false;
        }
        uint64_t sectors = length * u32SectorsPerCluster;
        // A pair without an offset is a hole. previous is left alone, so the next offset counts
        // from the last real run.
        if (offsetWidth == 0) {
            runs.AddRun(tagStreamBlock::kSparse, sectors);
            continue;
        }
        int64_t cluster = previous + offset;
        if (cluster < 0 || cluster > maxCluster) {
            runs.clear();
            return false;
        }
        previous = cluster;
        runs.AddRun(static_cast<uint64_t>(cluster) * u32SectorsPerCluster + u64PartitionStart, sectors);
    }
    return true;
}

bool KNtfsVolume::GetMFTRange(uint64_t s64MFTAddress, StreamVector* pRuns, uint64_t* pDataSize)
{
    if (m_pVolumeIO == nullptr || pRuns == nullptr || !IsGeometrySound())
        return false;
    if (s64MFTAddress >= m_s64VolumeTotalSector) {
        DebugTrace("KNtfsVolume::GetMFTRange()==FALSE<==>s64MFTAddress>=m_s64VolumeTotalSector\n");
        return false;
    }
    const auto size = static_cast<int32_t>(RecordBytes());
    KBuffer buffer;
    if (buffer.Alloc(static_cast<uint32_t>(size)) == nullptr)
        return false;
    uint8_t* record = buffer.GetBuffer();
    if (m_pVolumeIO->ReadSectors(s64MFTAddress, record, m_u32SectorsPerRecord) != 0 ||
        !CheckFileRecord(record, size, false))
        return false;
    LeReader name = FileNameValue(AttributeView(record, size, FindAttribute(record, kAttrFileName, 0, size)));
    static const uint8_t kMftName[] = {'$', 0, 'M', 0, 'F', 0, 'T', 0};
    // A length of 4 means FileNameValue has found all 8 name bytes present, so the comparison
    // stays inside the value.
    if (name.U8(file_name::kNameLength) != 4 ||
        std::memcmp(name.Bytes(file_name::kName, sizeof kMftName), kMftName, sizeof kMftName) != 0)
        return false;
    LeReader data = AttributeView(record, size, FindAttribute(record, kAttrData, 0, size));
    if (data.Empty() || !IsNonResident(data))
        return false;
    // Written before the runs are decoded, so it can be set even when the result is false.
    if (pDataSize != nullptr)
        *pDataSize = data.U64(attr::kDataSize);
    return DecodeDataRuns(RunList(data), m_u32SectorsPerCluster, m_s64PartitionStart, *pRuns) && !pRuns->empty();
}

// nLength counts UTF-16 units, not bytes. A null text or a length of 0 or less ends as an empty
// name, which is then made safe like any other.
bool KNtfsVolume::UnicodeToString(const uint8_t* pText, int32_t nLength, std::string& strOut)
{
    // Most names are ASCII: converted into the string's own storage, unit by unit.
    const size_t units = pText != nullptr && nLength > 0 ? static_cast<size_t>(nLength) : 0;
    strOut.resize(units);
    bool unsafe = false;
    size_t i = 0;
    for (; i < units; ++i) {
        const unsigned unit = pText[2 * i] | (pText[2 * i + 1] << 8);
        if (unit >= 0x80)
            break;
        unsafe = unsafe || unit == '/' || unit == 0;
        strOut[i] = static_cast<char>(unit);
    }
    // The first unit beyond ASCII discards the partial result, and the whole name is converted and
    // searched afresh. The search set needs its explicit length 2, since its NUL would otherwise
    // end it.
    if (i < units) {
        strOut = plat::Utf16LeToUtf8(pText, units);
        unsafe = strOut.find_first_of(std::string_view("/\0", 2)) != std::string::npos;
    }
    // By length first: most names are neither, and a comparison of strings costs a call.
    const bool dots = (strOut.size() == 1 || strOut.size() == 2) && strOut.find_first_not_of('.') == std::string::npos;
    if (unsafe || strOut.empty() || dots)
        strOut = KRawSupport::MakeSafeFileName(strOut);
    return true;
}
