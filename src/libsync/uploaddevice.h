#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QFile>
#include <QtCore/QIODevice>

namespace VXS {

/**
 * The body of an upload: the byte range [start, start + size) of a local file
 * as a read-only, random-access device of its own (positions 0 to size).
 *
 * The range is clamped to the file as it is at `open`. The file is opened for
 * shared reading, so other programs may go on writing, renaming or deleting it
 * while it is sent; a file that ends before the range does makes the read fail
 * with an error text, so that the request fails at once instead of waiting for
 * bytes that will never come.
 *
 * The file is read ahead in blocks of up to readAheadSize: the toolkit asks for
 * 16 KiB at a time, and a system call for each would cost the network path
 * more than the copy.
 */
class TESSARYN_SYNC_EXPORT UploadDevice : public QIODevice
{
    Q_OBJECT

public:
    static constexpr qint64 readAheadSize = 256 * 1024;

    UploadDevice(const QString &fileName, qint64 start, qint64 size);
    ~UploadDevice() override;

    /** Read-only modes only; fails with the reason in errorString when the file cannot be opened. */
    bool open(QIODevice::OpenMode mode) override;
    void close() override;
    bool isSequential() const override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    /** Reads the next block of the range into the read-ahead buffer; false with the error string set when none came. */
    bool fillReadAhead();
    /** Reads up to maxlen bytes of the range from the file into data; -1 with the error string set on failure or an early end. */
    qint64 readFromFile(char *data, qint64 maxlen);
    void dropReadAhead();

    QFile _sourceFile;
    qint64 _rangeStart;
    qint64 _rangeSize;
    // The device's position in the range: what has been handed out.
    qint64 _bytesRead = 0;
    // Bytes read from the file beyond _bytesRead: [_readAheadBegin, _readAheadEnd) of the buffer.
    QByteArray _readAhead;
    qsizetype _readAheadBegin = 0;
    qsizetype _readAheadEnd = 0;
};

} // namespace VXS
