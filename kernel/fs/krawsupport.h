// Copy-out and streams shared by every reader (the second base of each): the copy of a raw node's contiguous
// sectors into a new file, a stream over such a node, the common copy of any stream into a new file, and the file
// helpers behind them (create without ever overwriting, write, read, seek, close, set a recovered file's times).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contract/rawcontract.h"
#include "kernel/base/iprogress.h"
#include "kernel/fs/ioutstream.h"
#include "kernel/fs/tagfilenode.h"
#include "platform/files.h"

class KRawSupport : public IProgress_Server {
public:
    ~KRawSupport() override = default;

    // Sectors copied per device read and per file write.
    static constexpr uint32_t kCopySectors = 126;

    static bool IsRawNode(const tagFileNode* pRecord) { return pRecord != nullptr && (pRecord->u8State & kStateRaw) != 0; }

    // Sectors that the last save could not read and wrote as zeros (sparse runs are not counted): the caller asks
    // after a SaveFile, whatever its result. Every save starts the count anew.
    uint64_t GetUnreadSectors() const { return m_u64UnreadSectors; }

    // Copies a raw node's data into a new file at the path (never overwriting). 0 success; 87 without a volume or
    // for a record that is not raw; the volume's code when its geometry or device type cannot be read; 8 out of
    // memory; the system's code when the file cannot be created (80 when it exists) or a write fails (112 for a
    // full disk; the file is closed and stays); 1223 when cancelled (the partly written file stays). Unreadable
    // sectors are written as zeros and counted. Progress: stage 3, maximum the size, value the bytes written.
    uint32_t SaveRawFile(IVolumeIO* pVolume, const tagFileNode* pRecord, const std::string& strPath);
    // A new stream over a raw node's data (the caller deletes it); null when the record is not raw, there is no
    // volume or its geometry cannot be read.
    IOutStream* OpenRawStream(const tagFileNode* pRecord, IVolumeIO* pVolume);
    // The common save of a reader's file: the stream's data into a new file at the path, then the record's times.
    // 1627 for a null stream; otherwise as SaveRawFile.
    uint32_t SaveStreamToFile(IOutStream* pStream, const tagFileNode* pRecord, const std::string& strPath,
                              uint32_t u32BytesPerSector = 512);
    // The copy behind both: size bytes of the stream, 126 sectors at a time; a piece that cannot be read is read
    // again sector by sector and only the sectors that fail become zeros. Times from pTimes when given.
    uint32_t CopyStreamToFile(IOutStream& stream, uint64_t u64Size, uint32_t u32BytesPerSector,
                              const std::string& strPath, const tagFileNode* pTimes);
    // Its loop: size bytes of the stream from its start, written at the open file's offset through the buffer of
    // kCopySectors sectors; what cannot be read is added to the unread sectors. 0; 1223 when cancelled; the system's code when a write fails. Progress values count
    // the bytes written.
    uint32_t WriteStreamToFile(IOutStream& stream, uint64_t u64Size, uint32_t u32BytesPerSector, uint8_t* pBuffer,
                               plat::OutFile& file);

    // u64Length bytes of the stream from u64Position into pBuffer; a read that fails or ends short is read again
    // sector by sector and only the sectors that fail become zeros. Returns how many sectors did.
    static uint64_t ReadStreamPiece(IOutStream& stream, uint64_t u64Position, uint64_t u64Length,
                                    uint32_t u32BytesPerSector, uint8_t* pBuffer);

    // File helpers: Win32 codes (0 success).
    static uint32_t CreateOutputFile(const std::string& strPath, plat::OutFile& file);
    static uint32_t WriteOutputFile(plat::OutFile& file, const void* pData, uint32_t u32Length, uint32_t& u32Written);
    static uint32_t ReadInputFile(plat::OutFile& file, void* pData, uint32_t u32Length, uint32_t& u32Read);
    // The new offset, or -1; method 0 from the start, 1 from the current offset, 2 from the end.
    static int64_t SeekFile(plat::OutFile& file, int64_t s64Distance, uint32_t u32Method);
    static void CloseFile(plat::OutFile& file);
    // Last-access and last-write time from the record's modified time (converted from local time when its state
    // says so). Linux keeps no creation time that can be set. Raw records carry no times: nothing is set.
    static bool SetFileTimes(plat::OutFile& file, const tagFileNode* pRecord);

    // A name from a disk made safe as one path part: "/" and the control bytes (NUL to 0x1F, and 0x7F) become "_",
    // and "", "." and ".." become "_", "_" and "__", so that no recovered name can leave the folder it is saved
    // into or break a line. A name longer than kMaxSafeNameBytes is shortened before its extension, so that it can
    // be created (with room for "(99)").
    static std::string MakeSafeFileName(std::string_view name);
    static constexpr size_t kMaxSafeNameBytes = 240;
    // folder + "/" + the safe form of the name.
    static std::string JoinOutputPath(const std::string& strFolder, std::string_view name);

protected:
    void ResetUnreadSectors() { m_u64UnreadSectors = 0; }
    void AddUnreadSectors(uint64_t u64Sectors) { m_u64UnreadSectors += u64Sectors; }

private:
    uint64_t m_u64UnreadSectors = 0;
};
