// A found file's data stream (IOutStream) as a read-only, random-access Qt device, for the decoders of the preview
// dialogs. The stream stays the caller's.
#pragma once

#include <QIODevice>

class IOutStream;

class COutStreamDevice : public QIODevice {
    Q_OBJECT
public:
    // Opens itself for reading when the stream is given and tells its size.
    explicit COutStreamDevice(IOutStream* stream, QObject* parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    // Reads from the device's position; a read that fails delivers what came before the failure, or -1.
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    IOutStream* m_pStream;
    qint64 m_size = 0;
};
