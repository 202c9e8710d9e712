#pragma once

#include "cfopdata.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>

namespace VXS {

/**
 * The write-only device a hydration's download streams into: it hands the bytes
 * to the platform (TRANSFER_DATA) in chunks as they arrive and reports the
 * progress of the fetch.
 */
class PlaceholderHydrationDevice : public QIODevice
{
    Q_OBJECT

public:
    /** 1,000 pages of 4096 bytes: the platform takes whole pages except at the end of the range. */
    static constexpr qint64 chunkSize = 4096000;
    static constexpr qint64 bufferReservation = 2 * chunkSize;

    PlaceholderHydrationDevice(const CfAPIUtil::CfOpdata &opdata, qint64 start, qint64 end);
    ~PlaceholderHydrationDevice() override;

    void close() override;
    qint64 end() const { return _end; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    /** Sends what the buffer holds in whole chunks, and a short one that ends the range; false when the platform refused one. */
    bool transferBufferedChunks();
    void reportProgress();

    CfAPIUtil::CfOpdata _opdata;
    qint64 _offset;
    qint64 _end;
    QByteArray _buffer;
    qint64 _progress;
};

/** TRANSFER_DATA of the request: bytes of the placeholder, or (with a failure status and no buffer) the fetch's failure. */
HRESULT executeTransferData(const CfAPIUtil::CfOpdata &opdata, NTSTATUS status, const void *buffer, qint64 offset, qint64 length);

} // namespace VXS
