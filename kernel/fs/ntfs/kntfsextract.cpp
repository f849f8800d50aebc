// KNtfsFileSystem: getting a listed file's data out (streams, saving of plain, compressed and encrypted files).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kernel/device/ideviceio.h"
#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/ntfs/kntfsresidentdatastream.h"
#include "kernel/fs/koutstream.h"
#include "kernel/base/lebytes.h"
#include "kernel/fs/ntfs/lznt1.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "platform/files.h"
#include "platform/win32error.h"

using namespace ntfs;

namespace {

constexpr uint16_t kNeededFields = kFieldSize | kFieldAttributes;
// Compression units of 2 to the power 0 to 4 clusters.
constexpr uint16_t kMaxCompressionUnit = 4;

// The raw export layout of an encrypted file.
constexpr uint32_t kEfsHeaderSize = 66;
constexpr uint32_t kEfsStreamHeaderSize = 42;
constexpr uint32_t kEfsBlockHeaderSize = 512;
constexpr uint32_t kEfsBlockData = 65536;
constexpr uint32_t kEfsStoredUnit = 512;

// Text fields of the export are UTF-16LE without a terminator.
void PutUtf16(uint8_t* p, const char* text)
{
    for (; *text != 0; ++text, p += 2) {
        p[0] = static_cast<uint8_t>(*text);
        p[1] = 0;
    }
}

bool IsUsableNode(const tagFileNode* r)
{
    return r != nullptr && (r->u16FieldMask & kNeededFields) == kNeededFields;
}

// The listed size, never past the bytes that the gathered runs describe (sparse runs and the zeros standing in for
// missing extents included): a damaged size field must not stream zeros without end.
uint64_t StreamSize(const tagFileNode* r, const tagNtfsDataStream& data, uint32_t u32BytesPerSector)
{
    return std::min(r->u64Size, data.Runs.GetTotalSectors() * u32BytesPerSector);
}

// Walks a run list one compression unit after another: each unit's pieces, real or sparse, in order.
class UnitCursor {
public:
    explicit UnitCursor(const StreamVector& runs) : m_Runs(runs) {}

    // The pieces of the next unit of u sectors (fewer where the runs end). False once the runs are used up.
    bool Next(uint64_t u, StreamVector& pieces)
    {
        pieces.clear();
        while (u > 0 && m_Run < m_Runs.size()) {
            const tagStreamBlock& run = m_Runs[m_Run];
            uint64_t take = std::min<uint64_t>(u, run.u32SectorCount - m_InRun);
            pieces.AddRun(run.IsSparse() ? tagStreamBlock::kSparse : run.u64FirstSector + m_InRun, take);
            u -= take;
            m_InRun += take;
            if (m_InRun == run.u32SectorCount) {
                ++m_Run;
                m_InRun = 0;
            }
        }
        return !pieces.empty();
    }

private:
    const StreamVector& m_Runs;
    size_t m_Run = 0;
    uint64_t m_InRun = 0;
};

}  // namespace

uint32_t KNtfsFileSystem::ReadNodeRecord(const tagNtfsFileNode* pNode, KBuffer& buffer)
{
    const uint32_t size = RecordBytes();
    // The root and "Lost Files" (sector 0) have no record; a record the runs do not reach cannot be read.
    const uint64_t sector = NodeRecordSector(*pNode);
    if (!IsGeometrySound() || sector == 0 || sector == kUnknownSector || buffer.Alloc(size) == nullptr)
        return win32::kFunctionFailed;
    uint8_t* record = buffer.GetBuffer();
    // Through the $MFT's runs, which also reach a record that straddles two of them.
    if (uint32_t code = ReadFileRecordDirect(pNode->u32Id, record); code != 0)
        return code;
    return CheckFileRecord(record, static_cast<int32_t>(size), false) ? 0 : win32::kFunctionFailed;
}

IOutStream* KNtfsFileSystem::OpenStream(const tagFileNode* pRecord)
{
    tagNtfsDataStream data;
    return OpenNodeStream(pRecord, data);
}

IOutStream* KNtfsFileSystem::OpenNodeStream(const tagFileNode* pRecord, tagNtfsDataStream& data)
{
    if (m_pVolumeIO == nullptr || !IsUsableNode(pRecord) || IsFolderRecord(pRecord))
        return nullptr;
    const auto* node = static_cast<const tagNtfsFileNode*>(pRecord);
    KBuffer record;
    if (ReadNodeRecord(node, record) != 0 || GatherData(record.GetBuffer(), node->u32Id, data) != 0)
        return nullptr;
    if (data.bFound && data.bResident) {
        auto* stream = new (std::nothrow) KNtfsResidentDataStream(node->pName != nullptr ? node->pName : "",
                                                                   m_pVolumeIO);
        if (stream != nullptr && !stream->SetData(data.Value.data(), data.Value.size())) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
    // Compressed or encrypted data would come out as it lies on the disk: only SaveFile takes those.
    bool special = (node->u16Attributes & (kAttrCompressed | kAttrEncrypted)) != 0 ||
                   (data.u16Flags & (attr::kCompressed | attr::kEncrypted)) != 0;
    if (data.bFound && special)
        return nullptr;
    tagNtfsFileNode sized = *node;
    sized.u64Size = StreamSize(node, data, m_u32BytesPerSector);
    auto* stream = new (std::nothrow) KOutStream(&sized, m_pVolumeIO);
    if (stream == nullptr)
        return nullptr;
    stream->SetBytesPerSector(m_u32BytesPerSector);
    try {
        stream->SetRuns(data.Runs);
    } catch (const std::bad_alloc&) {
        delete stream;
        return nullptr;
    }
    return stream;
}

uint32_t KNtfsFileSystem::SaveFile(const tagFileNode* pRecord, const std::string& strPath)
{
    ResetUnreadSectors();
    if (m_pVolumeIO == nullptr)
        return win32::kInvalidParameter;
    if (!IsUsableNode(pRecord))
        return win32::kFunctionFailed;
    if ((pRecord->u16Attributes & (kAttrCompressed | kAttrEncrypted)) == 0) {
        tagNtfsDataStream data;
        std::unique_ptr<IOutStream> stream(OpenNodeStream(pRecord, data));
        uint64_t size = 0;
        if (stream == nullptr || stream->GetSize(&size) != kStreamOk)
            return win32::kFunctionFailed;
        uint32_t code = CopyStreamToFile(*stream, size, m_u32BytesPerSector, strPath, pRecord);
        CountUnmapped(data, size);
        return code;
    }
    return SaveSpecialFile(static_cast<const tagNtfsFileNode*>(pRecord), strPath);
}

uint32_t KNtfsFileSystem::SaveSpecialFile(const tagNtfsFileNode* pNode, const std::string& strPath)
{
    KBuffer record;
    tagNtfsDataStream data;
    if (ReadNodeRecord(pNode, record) != 0 || GatherData(record.GetBuffer(), pNode->u32Id, data) != 0)
        return win32::kFunctionFailed;
    if (data.bFound && data.bResident) {
        KNtfsResidentDataStream stream(pNode->pName != nullptr ? pNode->pName : "", m_pVolumeIO);
        if (!stream.SetData(data.Value.data(), data.Value.size()))
            return win32::kNotEnoughMemory;
        return SaveStreamToFile(&stream, pNode, strPath, m_u32BytesPerSector);
    }
    // The data's own flags decide: a file marked compressed whose $DATA is not is copied as it lies.
    const bool compressed = (data.u16Flags & attr::kCompressed) != 0;
    if (compressed && data.u16CompressionUnit > kMaxCompressionUnit)
        return win32::kFunctionFailed;
    const bool encrypted = !compressed && ((pNode->u16Attributes & kAttrEncrypted) != 0 ||
                                           (data.u16Flags & attr::kEncrypted) != 0);
    tagFileNode sized = *pNode;
    const uint64_t size = StreamSize(pNode, data, m_u32BytesPerSector);
    sized.u64Size = size;
    if (encrypted)
        sized.u64Size = (size + kEfsStoredUnit - 1) / kEfsStoredUnit * kEfsStoredUnit;
    KOutStream raw(&sized, m_pVolumeIO);
    raw.SetBytesPerSector(m_u32BytesPerSector);
    raw.SetRuns(data.Runs);
    if (!compressed && !encrypted) {
        uint32_t code = CopyStreamToFile(raw, size, m_u32BytesPerSector, strPath, pNode);
        CountUnmapped(data, size);
        return code;
    }

    plat::OutFile file;
    uint32_t efsLength = 0;
    if (uint32_t code = CreateOutputFile(strPath, file); code != 0)
        return code;
    if (encrypted) {
        if (WriteEfsHeader(file, pNode, record.GetBuffer(), data, efsLength) != 0) {
            file.Close();
            return win32::kFunctionFailed;
        }
    }
    const uint64_t count = sized.u64Size;
    SetStage(kStageSaveFile);
    SetMaxValue(count);
    BeginProgress();
    uint32_t code = 0;
    if (compressed) {
        code = CopyCompressed(file, data, count);
    } else {
        std::unique_ptr<uint8_t[]> buffer(
            new (std::nothrow) uint8_t[static_cast<uint64_t>(kCopySectors) * m_u32BytesPerSector]);
        code = buffer == nullptr ? win32::kNotEnoughMemory
                                 : WriteStreamToFile(raw, count, m_u32BytesPerSector, buffer.get(), file);
    }
    CountUnmapped(data, count);
    // A cancelled copy of a compressed or encrypted file is finished with what was written.
    if (code == win32::kCancelled)
        code = 0;
    if (compressed) {
        SetFileTimes(file, pNode);
        uint32_t closed = file.Close();
        code = code != 0 ? code : closed;
    } else if (code == 0) {
        // The export at the target path is whole; what becomes of its import layout does not change the result.
        SaveEncryptedFile(pNode, strPath, file, efsLength);
    }
    file.Close();
    EndProgress();
    return code;
}

void KNtfsFileSystem::CountUnmapped(const tagNtfsDataStream& data, uint64_t u64Bytes)
{
    const uint64_t bps = m_u32BytesPerSector;
    AddUnreadSectors(data.UnmappedSectorsBefore(u64Bytes / bps + (u64Bytes % bps != 0 ? 1 : 0)));
}

uint32_t KNtfsFileSystem::CopyCompressed(plat::OutFile& file, const tagNtfsDataStream& data, uint64_t u64Size)
{
    const uint64_t bps = m_u32BytesPerSector;
    const uint64_t unitSectors = (uint64_t{1} << data.u16CompressionUnit) * m_u32SectorsPerCluster;
    const uint64_t unitBytes = unitSectors * bps;
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[unitBytes]);
    std::unique_ptr<uint8_t[]> unpacked(new (std::nothrow) uint8_t[unitBytes]);
    if (packed == nullptr || unpacked == nullptr)
        return win32::kNotEnoughMemory;
    uint8_t chunk[kLznt1ChunkSize];
    UnitCursor cursor(data.Runs);
    StreamVector pieces;
    for (uint64_t written = 0; written < u64Size;) {
        std::memset(unpacked.get(), 0, unitBytes);
        if (cursor.Next(unitSectors, pieces)) {
            uint64_t real = 0;
            uint64_t sparse = 0;
            for (const tagStreamBlock& piece : pieces)
                (piece.IsSparse() ? sparse : real) += piece.u32SectorCount;
            if (real != 0 && sparse == 0) {
                // Stored as it is (as many real clusters as the unit holds, or the runs end inside it): each
                // piece in its place; one that cannot be read stays zeros.
                uint64_t at = 0;
                for (const tagStreamBlock& piece : pieces) {
                    if (m_pVolumeIO->ReadSectors(piece.u64FirstSector, unpacked.get() + at * bps,
                                                 piece.u32SectorCount) != 0) {
                        std::memset(unpacked.get() + at * bps, 0, uint64_t{piece.u32SectorCount} * bps);
                        AddUnreadSectors(piece.u32SectorCount);
                    }
                    at += piece.u32SectorCount;
                }
            } else if (real != 0) {
                // Compressed: the real sectors of the unit, wherever they lie, gathered before decompressing.
                bool readable = true;
                uint64_t at = 0;
                for (const tagStreamBlock& piece : pieces) {
                    if (piece.IsSparse())
                        continue;
                    if (m_pVolumeIO->ReadSectors(piece.u64FirstSector, packed.get() + at * bps,
                                                 piece.u32SectorCount) != 0) {
                        readable = false;
                        AddUnreadSectors(piece.u32SectorCount);
                    }
                    at += piece.u32SectorCount;
                }
                const uint64_t packedBytes = real * bps;
                // A unit that cannot be read wholly stays zeros; each chunk fills its 4,096 bytes of the unit.
                for (uint64_t in = 0, out = 0; readable && in + 2 <= packedBytes && out < unitBytes;) {
                    uint16_t header = GetLE16(packed.get() + in);
                    if (header == 0)
                        break;
                    uint32_t produced = LznT1DecompressChunk(packed.get() + in, packedBytes - in, chunk);
                    std::memcpy(unpacked.get() + out, chunk, std::min<uint64_t>(produced, unitBytes - out));
                    out += kLznt1ChunkSize;
                    in += Lznt1ChunkLength(header);
                }
            }
        }
        uint64_t n = std::min(unitBytes, u64Size - written);
        uint32_t done = 0;
        if (uint32_t code = WriteOutputFile(file, unpacked.get(), static_cast<uint32_t>(n), done); code != 0)
            return code;
        written += n;
        SetValue(written);
        if (IsCanceled())
            return win32::kCancelled;
    }
    return 0;
}

uint32_t KNtfsFileSystem::WriteEfsHeader(plat::OutFile& file, const tagNtfsFileNode* pNode, const uint8_t* pBase,
                                         const tagNtfsDataStream& data, uint32_t& u32EfsLength)
{
    const auto size = static_cast<int32_t>(RecordBytes());
    KBuffer buffer;
    uint32_t loaded = UINT32_MAX;
    const uint8_t* holder = data.u64EfsRecord > UINT32_MAX
                                ? nullptr
                                : LoadListedRecord(static_cast<uint32_t>(data.u64EfsRecord), pBase, pNode->u32Id,
                                                   buffer, loaded);
    const uint8_t* a = holder != nullptr ? FindAttribute(holder, kAttrLoggedUtilityStream, 0, size) : nullptr;
    if (a == nullptr)
        return win32::kFunctionFailed;
    LeReader view(a, static_cast<uint64_t>(holder + size - a));
    view = view.Clip(view.U32(attr::kLength));
    std::vector<uint8_t> value;
    if (view.U8(attr::kNonResident) != 0) {
        if (!ReadNonResidentValue(view, kMaxEfsValueBytes, value))
            return win32::kFunctionFailed;
    } else {
        LeReader resident = view.Sub(view.U16(attr::kValueOffset), view.U32(attr::kValueLength));
        value.assign(resident.Data(), resident.Data() + resident.Size());
    }
    if (value.size() > kMaxEfsValueBytes)
        return win32::kFunctionFailed;
    u32EfsLength = static_cast<uint32_t>(value.size());
    uint8_t header[kEfsHeaderSize] = {};
    PutLE32(header + 0, 256);
    PutUtf16(header + 4, "ROBS");
    PutLE32(header + 20, 30);
    PutUtf16(header + 24, "NTFS");
    PutLE32(header + 44, 2);
    PutLE16(header + 48, 0x1910);
    PutLE32(header + 50, u32EfsLength + 16);
    PutUtf16(header + 54, "GURE");
    uint32_t done = 0;
    if (WriteOutputFile(file, header, kEfsHeaderSize, done) != 0 ||
        (!value.empty() && WriteOutputFile(file, value.data(), u32EfsLength, done) != 0))
        return win32::kFunctionFailed;
    return 0;
}

uint32_t KNtfsFileSystem::EncodeEfsBlockHeader(uint8_t* pOut, uint64_t u64Index, uint32_t u32Length)
{
    uint32_t stored = (u32Length + kEfsStoredUnit - 1) / kEfsStoredUnit * kEfsStoredUnit;
    std::memset(pOut, 0, kEfsBlockHeaderSize);
    PutLE32(pOut + 0, kEfsBlockHeaderSize + stored);
    PutUtf16(pOut + 4, "GURE");
    // The block's offset in the file, 64 bits wide, so that files past 4 GiB keep counting.
    PutLE64(pOut + 16, u64Index * kEfsBlockData);
    PutLE32(pOut + 24, 496);
    PutLE32(pOut + 28, u32Length);
    PutLE32(pOut + 32, u32Length);
    PutLE32(pOut + 36, 0x10100000);
    PutLE32(pOut + 40, 0x0001010B);
    PutLE32(pOut + 44, stored);
    return stored;
}

bool KNtfsFileSystem::SaveEncryptedFile(const tagNtfsFileNode* pNode, const std::string& strPath,
                                        plat::OutFile& intermediate, uint32_t u32EfsLength)
{
    // The temporary file is always new: a file of the user's that bears the name is never touched.
    plat::OutFile temporary;
    std::string name = strPath + ".$EFS";
    uint32_t code = CreateOutputFile(name, temporary);
    for (int n = 1; code == win32::kFileExists && n < 1000; ++n) {
        name = strPath + "(" + std::to_string(n) + ").$EFS";
        code = CreateOutputFile(name, temporary);
    }
    if (code != 0)
        return false;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kEfsBlockHeaderSize + kEfsBlockData]);
    if (buffer == nullptr || SeekFile(intermediate, 0, 0) != 0)
        return false;
    uint8_t* block = buffer.get();
    // Reads n bytes of the intermediate file on from where it stands; what it lacks reads as zeros.
    auto copy = [&](uint8_t* at, uint32_t n) {
        uint32_t got = 0;
        ReadInputFile(intermediate, at, n, got);
        if (got < n)
            std::memset(at + got, 0, n - got);
    };
    uint32_t done = 0;
    copy(block, kEfsHeaderSize + u32EfsLength);
    if (WriteOutputFile(temporary, block, kEfsHeaderSize + u32EfsLength, done) != 0)
        return false;
    uint8_t streamHeader[kEfsStreamHeaderSize] = {};
    PutLE32(streamHeader + 0, kEfsStreamHeaderSize);
    PutUtf16(streamHeader + 4, "NTFS");
    PutLE32(streamHeader + 24, 14);
    PutUtf16(streamHeader + 28, "::$DATA");
    if (WriteOutputFile(temporary, streamHeader, kEfsStreamHeaderSize, done) != 0)
        return false;
    const uint64_t size = pNode->u64Size;
    for (uint64_t k = 0; k * kEfsBlockData < size; ++k) {
        auto length = static_cast<uint32_t>(std::min<uint64_t>(kEfsBlockData, size - k * kEfsBlockData));
        uint32_t stored = EncodeEfsBlockHeader(block, k, length);
        copy(block + kEfsBlockHeaderSize, stored);
        if (WriteOutputFile(temporary, block, kEfsBlockHeaderSize + stored, done) != 0)
            return false;
    }
    // The platform offers no import of an encrypted file's raw form: both files stay, the export at the target
    // path and its import layout beside it.
    return temporary.Close() == 0;
}
