// A read stream over bytes held in memory: an NTFS value stored inside its file record.
#pragma once

#include <cstdint>
#include <string>

#include "contract/rawcontract.h"
#include "kernel/base/kbuffer.h"
#include "kernel/fs/kseekablestream.h"

class KNtfsResidentDataStream : public KSeekableStream {
public:
    KNtfsResidentDataStream(const std::string& name, IVolumeIO* pVolume);

    // A copy of the bytes becomes the stream's data and size; false (and no data) when it cannot be held.
    virtual bool SetData(const uint8_t* pData, uint64_t u64Length);
    // 1, or 4 when the read meets the end (done then says how many bytes arrived); 2 for a null buffer.
    uint32_t Read(void* pBuffer, uint64_t u64Wanted, uint64_t* pDone) override;
    IVolumeIO* GetVolume() const { return m_pVolume; }

private:
    IVolumeIO* m_pVolume;  // kept, never read
    KBuffer m_Data;
};
