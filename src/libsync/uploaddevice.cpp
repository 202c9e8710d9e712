#include "uploaddevice.h"

#include "filesystem.h"

#include "common/asserts.h"
#include "common/filesystembase.h"

#include <QtCore/QFileInfo>

#include <cstring>

namespace VXS {

UploadDevice::UploadDevice(const QString &fileName, qint64 start, qint64 size)
    : _sourceFile(fileName)
    , _rangeStart(start)
    , _rangeSize(size)
{
}

UploadDevice::~UploadDevice() = default;

bool UploadDevice::open(QIODevice::OpenMode mode)
{
    if (mode & QIODevice::WriteOnly) {
        return false;
    }
    const qint64 fileSize = FileSystem::getSize(QFileInfo(_sourceFile.fileName()));
    QString error;
    if (!FileSystem::openAndSeekFileSharedRead(&_sourceFile, &error, _rangeStart)) {
        setErrorString(error);
        return false;
    }
    _rangeSize = qMax<qint64>(0, qMin(_rangeSize, fileSize - _rangeStart));
    _bytesRead = 0;
    dropReadAhead();
    FileSystem::adviseSequentialRead(_sourceFile, _rangeStart, _rangeSize);
    // Unbuffered: a seek then moves exactly where the next read starts. With
    // QIODevice's read-ahead buffer, a forward seek inside it kept the buffered
    // bytes while the file was moved back, so they would be sent twice.
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void UploadDevice::close()
{
    dropReadAhead();
    _readAhead = QByteArray();
    _sourceFile.close();
    QIODevice::close();
}

bool UploadDevice::isSequential() const
{
    return false;
}

qint64 UploadDevice::size() const
{
    return _rangeSize;
}

bool UploadDevice::seek(qint64 pos)
{
    if (!QIODevice::seek(pos)) {
        return false;
    }
    if (pos < 0 || pos > _rangeSize) {
        return false;
    }
    _bytesRead = pos;
    dropReadAhead();
    _sourceFile.seek(_rangeStart + pos);
    return true;
}

bool UploadDevice::atEnd() const
{
    return _bytesRead >= _rangeSize;
}

qint64 UploadDevice::bytesAvailable() const
{
    // Without a buffer of QIODevice's own, this is all there is to read; the
    // base count of a random-access device (size - pos) would count it twice.
    return qMax<qint64>(0, _rangeSize - _bytesRead);
}

qint64 UploadDevice::readData(char *data, qint64 maxlen)
{
    const qint64 remaining = _rangeSize - _bytesRead;
    if (remaining <= 0) {
        return -1;
    }
    const qint64 wanted = qMin(maxlen, remaining);
    if (wanted <= 0) {
        return 0;
    }
    if (_readAheadBegin == _readAheadEnd && wanted >= readAheadSize) {
        // As large as a block: straight into the caller's buffer, without a copy.
        const qint64 read = readFromFile(data, wanted);
        if (read > 0) {
            _bytesRead += read;
        }
        return read;
    }
    if (_readAheadBegin == _readAheadEnd && !fillReadAhead()) {
        return -1;
    }
    const qint64 served = qMin<qint64>(wanted, _readAheadEnd - _readAheadBegin);
    std::memcpy(data, _readAhead.constData() + _readAheadBegin, static_cast<size_t>(served));
    _readAheadBegin += served;
    _bytesRead += served;
    return served;
}

bool UploadDevice::fillReadAhead()
{
    // The whole range when it is smaller than a block: a small file gets a small buffer.
    const qint64 unread = _rangeSize - _bytesRead;
    const qsizetype blockSize = static_cast<qsizetype>(qMin(readAheadSize, unread));
    if (_readAhead.size() < blockSize) {
        _readAhead = QByteArray(blockSize, Qt::Uninitialized);
    }
    const qint64 read = readFromFile(_readAhead.data(), blockSize);
    if (read <= 0) {
        return false;
    }
    _readAheadBegin = 0;
    _readAheadEnd = static_cast<qsizetype>(read);
    return true;
}

qint64 UploadDevice::readFromFile(char *data, qint64 maxlen)
{
    const qint64 read = _sourceFile.read(data, maxlen);
    if (read < 0) {
        setErrorString(_sourceFile.errorString());
        return -1;
    }
    if (read == 0) {
        // Shortened since open: the request would otherwise wait for the rest
        // of its announced length until the transfer time-out.
        setErrorString(tr("The file changed while it was being sent: it ended before byte %1 of %2")
                           .arg(_rangeStart + _bytesRead)
                           .arg(_rangeStart + _rangeSize));
        return -1;
    }
    return read;
}

void UploadDevice::dropReadAhead()
{
    _readAheadBegin = 0;
    _readAheadEnd = 0;
}

qint64 UploadDevice::writeData(const char *, qint64)
{
    VX_ASSERT_X(false, "write to read only device");
    return 0;
}

} // namespace VXS
