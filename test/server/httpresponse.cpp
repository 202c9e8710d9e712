/*
 * Builds answers as plain values: bodyKind decides which fields describe the body, and bodySize()
 * reads the size from those same fields. Pattern and file bodies are only described, not loaded,
 * when an answer is made.
 */
#include "httpresponse.h"

#include <QtCore/QFileInfo>

namespace VXS::Test {

HttpResponse HttpResponse::make(int status, const QByteArray &body, const QByteArray &contentType)
{
    HttpResponse r;
    r.status = status;
    r.bytes = body;
    if (!contentType.isEmpty()) {
        r.addHeader("Content-Type", contentType);
    }
    return r;
}

HttpResponse HttpResponse::withPattern(int status, qint64 size)
{
    HttpResponse r;
    r.status = status;
    r.bodyKind = BodyKind::Pattern;
    r.patternSize = size;
    return r;
}

HttpResponse HttpResponse::withFile(int status, const QString &path, qint64 offset, qint64 length)
{
    HttpResponse r;
    r.status = status;
    r.bodyKind = BodyKind::File;
    r.filePath = path;
    r.fileOffset = offset;
    // A negative length means up to the end, by the file's size at this moment: 100 bytes from
    // offset 30 give 70. An offset past the end gives 0.
    r.fileLength = length >= 0 ? length : qMax<qint64>(0, QFileInfo(path).size() - offset);
    return r;
}

HttpResponse HttpResponse::withFault(Fault fault, qint64 faultOffset)
{
    HttpResponse r;
    r.fault = fault;
    r.faultOffset = faultOffset;
    return r;
}

QByteArray HttpResponse::pattern(qint64 offset, qint64 length)
{
    // A period of 251 (prime) never lines up with buffer sizes, so a chunk sent
    // twice, dropped or out of order shows in the content.
    QByteArray out(length, Qt::Uninitialized);
    char *p = out.data();
    for (qint64 i = 0; i < length; ++i) {
        // Stays within the printable characters '!' to '~': offset 250 gives 250 % 94 = 62, so
        // '_', and offset 251 starts again at '!'.
        p[i] = static_cast<char>('!' + (offset + i) % 251 % 94);
    }
    return out;
}

qint64 HttpResponse::bodySize() const
{
    switch (bodyKind) {
    case BodyKind::Bytes:
        return bytes.size();
    case BodyKind::Pattern:
        return patternSize;
    case BodyKind::File:
        return fileLength;
    }
    return 0;
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

HttpResponse &HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Names match without regard to case, and the new header goes to the end of the list.
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    return addHeader(name, value);
}

HttpResponse &HttpResponse::addHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value.isNull() ? QByteArray("") : value});
    return *this;
}

} // namespace VXS::Test
