/*
 * Saves records and streams to files on disk, opens raw nodes as streams, and builds file names
 * that can be used for output. Both save methods end in CopyStreamToFile, which creates the file,
 * has WriteStreamToFile copy it in chunks and closes it. A chunk that can't be read whole is
 * retried by sector in ReadStreamPiece; lost sectors become zeros and are counted, so a save can
 * return 0 with data missing and callers need the unread count too. Progress and that count belong
 * to the object, so it runs one save at a time.
 */
#include "kernel/fs/krawsupport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

#include "kernel/device/ideviceio.h"
#include "kernel/fs/koutstream.h"
#include "platform/timeconv.h"
#include "platform/win32error.h"

namespace {

// The single run of a raw node: its first-sector field and its size in whole sectors.
StreamVector RawRuns(const tagFileNode* r, uint32_t bps)
{
    StreamVector runs;
    // Rounds up without a sum that could overflow: 1000 bytes at 512 per sector give 1 + 1 = 2
    // sectors. The stream still ends at the record's size.
    uint64_t sectors = r->u64Size / bps + (r->u64Size % bps != 0 ? 1 : 0);
    runs.AddRun(r->u64Created, sectors);
    return runs;
}

uint32_t BytesPerSectorOf(const tagDeviceGeometry& geometry)
{
    // A sector size of 0 would make RawRuns divide by zero.
    return geometry.u32BytesPerSector != 0 ? geometry.u32BytesPerSector : 512;
}

}  // namespace

uint32_t KRawSupport::SaveRawFile(IVolumeIO* pVolume, const tagFileNode* pRecord, const std::string& strPath)
{
    if (pVolume == nullptr || !IsRawNode(pRecord))
        return win32::kInvalidParameter;
    tagDeviceGeometry geometry;
    if (uint32_t code = pVolume->GetGeometry(geometry); code != 0)
        return code;
    uint32_t type = 0;
    if (uint32_t code = pVolume->GetDeviceType(type); code != 0)
        return code;
    // For a CD-ROM the sector size is 2048 whatever the geometry says. The stream and its runs
    // must use the same value, or offsets would be mapped to the wrong sectors.
    uint32_t bps = type == kDeviceTypeCdRom ? 2048 : BytesPerSectorOf(geometry);
    KOutStream stream(pRecord, pVolume);
    stream.SetBytesPerSector(bps);
    stream.SetRuns(RawRuns(pRecord, bps));
    return CopyStreamToFile(stream, pRecord->u64Size, bps, strPath, nullptr);
}

IOutStream* KRawSupport::OpenRawStream(const tagFileNode* pRecord, IVolumeIO* pVolume)
{
    if (!IsRawNode(pRecord) || pVolume == nullptr)
        return nullptr;
    tagDeviceGeometry geometry;
    if (pVolume->GetGeometry(geometry) != 0)
        return nullptr;
    auto* stream = new (std::nothrow) KOutStream(pRecord, pVolume);
    if (stream == nullptr)
        return nullptr;
    // The run list may allocate; a failure there is turned into null like the others, after
    // freeing the stream. On success the caller owns the stream, and the volume has to outlive it.
    try {
        stream->SetRuns(RawRuns(pRecord, BytesPerSectorOf(geometry)));
    } catch (const std::bad_alloc&) {
        delete stream;
        return nullptr;
    }
    return stream;
}

uint32_t KRawSupport::SaveStreamToFile(IOutStream* pStream, const tagFileNode* pRecord, const std::string& strPath,
                                       uint32_t u32BytesPerSector)
{
    if (pStream == nullptr || pRecord == nullptr)
        return win32::kFunctionFailed;
    // The number of bytes saved comes from the record, not from the stream; the record also
    // supplies the file's time.
    return CopyStreamToFile(*pStream, pRecord->u64Size, u32BytesPerSector, strPath, pRecord);
}

uint32_t KRawSupport::CopyStreamToFile(IOutStream& stream, uint64_t u64Size, uint32_t u32BytesPerSector,
                                       const std::string& strPath, const tagFileNode* pTimes)
{
    ResetUnreadSectors();
    const uint32_t bps = u32BytesPerSector != 0 ? u32BytesPerSector : 512;
    // The buffer is allocated before the file is created, so running out of memory here leaves no
    // empty file behind.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<uint64_t>(kCopySectors) * bps]);
    if (buffer == nullptr)
        return win32::kNotEnoughMemory;
    plat::OutFile file;
    if (uint32_t code = CreateOutputFile(strPath, file); code != 0)
        return code;
    SetStage(kStageSaveFile);
    SetMaxValue(u64Size);
    BeginProgress();
    uint32_t code = WriteStreamToFile(stream, u64Size, bps, buffer.get(), file);
    if (code == 0) {
        SetValue(u64Size);
        // Set after the last write, which would otherwise change the modified time, and while the
        // file is still open. A failure here doesn't fail the save.
        if (pTimes != nullptr)
            SetFileTimes(file, pTimes);
    }
    uint32_t closed = file.Close();
    EndProgress();
    // The copy's error wins over the close's, but a failed close alone still fails the save. After
    // an error or a cancel this method doesn't delete the partial file.
    return code != 0 ? code : closed;
}

uint32_t KRawSupport::WriteStreamToFile(IOutStream& stream, uint64_t u64Size, uint32_t u32BytesPerSector,
                                        uint8_t* pBuffer, plat::OutFile& file)
{
    const uint32_t bps = u32BytesPerSector != 0 ? u32BytesPerSector : 512;
    const uint64_t chunk = static_cast<uint64_t>(kCopySectors) * bps;
    // Size 0 skips the loop and leaves an empty file. Cancelling takes effect between chunks.
    for (uint64_t position = 0; position < u64Size;) {
        if (IsCanceled())
            return win32::kCancelled;
        uint64_t n = std::min(chunk, u64Size - position);
        // The whole chunk is written even when sectors were lost, so later data keeps its offset
        // in the file.
        AddUnreadSectors(ReadStreamPiece(stream, position, n, bps, pBuffer));
        uint32_t written = 0;
        if (uint32_t code = WriteOutputFile(file, pBuffer, static_cast<uint32_t>(n), written); code != 0)
            return code;
        position += n;
        SetValue(position);
    }
    return 0;
}

uint64_t KRawSupport::ReadStreamPiece(IOutStream& stream, uint64_t u64Position, uint64_t u64Length,
                                      uint32_t u32BytesPerSector, uint8_t* pBuffer)
{
    const uint32_t bps = u32BytesPerSector != 0 ? u32BytesPerSector : 512;
    uint64_t done = 0;
    // A short read counts as a failure even when the stream reports success, since the rest of the
    // buffer would hold old bytes.
    if (stream.Seek(kSeekBegin, static_cast<int64_t>(u64Position), nullptr) == kStreamOk &&
        stream.Read(pBuffer, u64Length, &done) == kStreamOk && done == u64Length)
        return 0;
    // Read again sector by sector: only what cannot be read is lost.
    uint64_t unread = 0;
    // Callers pass a position on a sector boundary, so each piece lies in one sector. At 512 bytes
    // per sector, 1300 bytes are read as 512, 512 and 276; if the last fails, 276 bytes are zeroed
    // and 1 is returned.
    for (uint64_t offset = 0; offset < u64Length; offset += bps) {
        uint64_t piece = std::min<uint64_t>(bps, u64Length - offset);
        uint64_t got = 0;
        // Seeks for every piece, because a failed read may leave the position anywhere.
        if (stream.Seek(kSeekBegin, static_cast<int64_t>(u64Position + offset), nullptr) != kStreamOk ||
            stream.Read(pBuffer + offset, piece, &got) != kStreamOk || got != piece) {
            std::memset(pBuffer + offset, 0, piece);
            ++unread;
        }
    }
    return unread;
}

uint32_t KRawSupport::CreateOutputFile(const std::string& strPath, plat::OutFile& file)
{
    return file.CreateNew(strPath);
}

uint32_t KRawSupport::WriteOutputFile(plat::OutFile& file, const void* pData, uint32_t u32Length, uint32_t& u32Written)
{
    uint32_t code = file.Write(pData, u32Length);
    // Reports all or nothing: after a failed write the count is 0, even if some bytes reached the
    // file.
    u32Written = code == 0 ? u32Length : 0;
    return code;
}

uint32_t KRawSupport::ReadInputFile(plat::OutFile& file, void* pData, uint32_t u32Length, uint32_t& u32Read)
{
    size_t done = 0;
    uint32_t code = file.Read(pData, u32Length, done);
    u32Read = static_cast<uint32_t>(done);
    return code;
}

int64_t KRawSupport::SeekFile(plat::OutFile& file, int64_t s64Distance, uint32_t u32Method)
{
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The method indexes the table (0 start, 1 current, 2 end), so larger values must be turned
    // away first.
    if (u32Method > 2)
        return -1;
    return file.Seek(s64Distance, kWhence[u32Method]);
}

void KRawSupport::CloseFile(plat::OutFile& file)
{
    // The close result is dropped; CopyStreamToFile closes the file itself because it needs that
    // code.
    file.Close();
}

bool KRawSupport::SetFileTimes(plat::OutFile& file, const tagFileNode* pRecord)
{
    if (pRecord == nullptr || !file.IsOpen())
        return false;
    // Having no time to set counts as success. A raw node is skipped because its fields serve
    // other purposes: its created time holds a first sector.
    if (IsRawNode(pRecord) || (pRecord->u16FieldMask & kFieldModified) == 0 || pRecord->u64Modified == 0)
        return true;
    uint64_t modified = pRecord->u64Modified;
    if ((pRecord->u8State & kStateLocalTimes) != 0)
        modified = plat::LocalFileTimeToFileTime(modified);
    return file.SetTimes(modified, modified) == 0;
}

std::string KRawSupport::MakeSafeFileName(std::string_view name)
{
    // The cast matters: where char is signed, bytes from 0x80 up would compare below 0x20 and
    // every non-ASCII letter would become an underscore.
    std::string safe(name);
    // Control bytes (NUL, 0x01 to 0x1F, DEL) would make names that break lines and listings.
    std::replace_if(
        safe.begin(), safe.end(), [](char ch) { return ch == '/' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; },
        '_');
    // These names would mean no file, the folder itself or its parent.
    if (safe.empty() || safe == ".")
        return "_";
    if (safe == "..")
        return "__";
    if (safe.size() > kMaxSafeNameBytes) {
        size_t dot = safe.rfind('.');
        // An extension of up to 16 bytes, dot included, survives shortening and the stem gives
        // way. A dot in first place doesn't start an extension.
        std::string extension = dot != std::string::npos && dot > 0 && safe.size() - dot <= 16 ? safe.substr(dot) : "";
        std::string_view stem(safe.data(), safe.size() - extension.size());
        // The stem is a view into the old string; the new one is complete before the assignment
        // replaces it.
        safe = std::string(stem.substr(0, Utf8PrefixLength(stem, kMaxSafeNameBytes - extension.size()))) + extension;
    }
    return safe;
}

std::string KRawSupport::JoinOutputPath(const std::string& strFolder, std::string_view name)
{
    std::string path = strFolder;
    if (path.empty() || path.back() != '/')
        path += '/';
    // Slashes in the name are replaced, so it stays one path component: folder "out" and name
    // "a/b" give "out/a_b". The folder is used as given.
    return path + MakeSafeFileName(name);
}
