/*
 * Lets Qt's decoders read an IOutStream at any position. The constructor fetches the size and
 * opens the device; each read then moves the stream to Qt's position first, so the stream's own
 * position changes.
 */
#include "app/preview/outstreamdevice.h"

#include "kernel/fs/ioutstream.h"

#include <limits>

COutStreamDevice::COutStreamDevice(IOutStream* stream, QObject* parent) : QIODevice(parent), m_pStream(stream)
{
    uint64_t size = 0;
    // The device stays closed here, which callers can see through isOpen().
    if (m_pStream == nullptr || AsStreamResult(m_pStream->GetSize(&size)) != StreamResult::kOk)
        return;
    m_size = size > static_cast<uint64_t>(std::numeric_limits<qint64>::max()) ? 0 : static_cast<qint64>(size);
    // Unbuffered, so pos() in readData is where the next bytes belong, with no read-ahead in
    // between.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 COutStreamDevice::readData(char* data, qint64 maxSize)
{
    if (m_pStream == nullptr || maxSize < 0)
        return -1;
    uint64_t position = 0;
    // A failed seek at or past the end counts as end of data, before it as an error.
    if (AsStreamResult(m_pStream->Seek(kSeekBegin, pos(), &position)) != StreamResult::kOk ||
        position != static_cast<uint64_t>(pos()))
        return pos() >= m_size ? 0 : -1;
    uint64_t done = 0;
    const StreamResult result = AsStreamResult(m_pStream->Read(data, static_cast<uint64_t>(maxSize), &done));
    if (done > static_cast<uint64_t>(maxSize))
        return -1;
    if (result == StreamResult::kOk || result == StreamResult::kShort || done > 0)
        return static_cast<qint64>(done);
    return -1;
}
