#include "app/preview/outstreamdevice.h"

#include "kernel/fs/ioutstream.h"

#include <limits>

COutStreamDevice::COutStreamDevice(IOutStream* stream, QObject* parent) : QIODevice(parent), m_pStream(stream)
{
    uint64_t size = 0;
    if (m_pStream == nullptr || m_pStream->GetSize(&size) != kStreamOk)
        return;
    m_size = size > static_cast<uint64_t>(std::numeric_limits<qint64>::max()) ? 0 : static_cast<qint64>(size);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 COutStreamDevice::readData(char* data, qint64 maxSize)
{
    if (m_pStream == nullptr || maxSize < 0)
        return -1;
    uint64_t position = 0;
    if (m_pStream->Seek(kSeekBegin, pos(), &position) != kStreamOk || position != static_cast<uint64_t>(pos()))
        return pos() >= m_size ? 0 : -1;
    uint64_t done = 0;
    const uint32_t result = m_pStream->Read(data, static_cast<uint64_t>(maxSize), &done);
    if (done > static_cast<uint64_t>(maxSize))
        return -1;
    if (result == kStreamOk || result == kStreamShort || done > 0)
        return static_cast<qint64>(done);
    return -1;
}
