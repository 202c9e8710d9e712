#pragma once

#include "recordedrequest.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace VXS::Test {

/**
 * What the test server answers to one request: status, headers and a body of
 * any size (bytes in memory, a generated pattern, or a slice of a file), plus
 * the fault to stage instead of a clean answer.
 */
struct HttpResponse
{
    enum class Fault {
        None,
        Stall, // read the request, never answer, keep the connection open
        Close, // read the request, then close the connection without answering
        DropFirstConnection, // Close the first time this reply is used, answer afterwards
        TruncateBody, // announce the whole body, send faultOffset bytes of it, close
        StallInBody, // announce the whole body, send faultOffset bytes of it, stall
    };
    enum class Framing {
        ContentLength,
        Chunked,
        CloseDelimited, // no length at all: the body ends when the connection closes
    };
    enum class BodyKind { Bytes, Pattern, File };

    int status = 200;
    QByteArray reason; // empty: the standard phrase of the status
    HttpHeaders headers;
    Fault fault = Fault::None;
    qint64 faultOffset = -1; // body bytes sent before the fault; -1: half of the body
    Framing framing = Framing::ContentLength;
    int delayMs = 0; // the answer goes out this long after the request was read
    bool held = false; // the answer goes out only when the test releases it (TestServer::releaseHeldReplies)

    BodyKind bodyKind = BodyKind::Bytes;
    QByteArray bytes;
    qint64 patternSize = 0;
    QString filePath;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;

    static HttpResponse make(int status, const QByteArray &body = {}, const QByteArray &contentType = {});
    /** A body of `size` bytes of pattern(), generated as it is sent. */
    static HttpResponse withPattern(int status, qint64 size);
    /** A body read from the file as it is sent; length -1 reads to its end. */
    static HttpResponse withFile(int status, const QString &path, qint64 offset = 0, qint64 length = -1);
    static HttpResponse withFault(Fault fault, qint64 faultOffset = -1);

    /** The bytes of the generated body at that offset: a test can check any part of it. */
    static QByteArray pattern(qint64 offset, qint64 length);

    qint64 bodySize() const;
    QByteArray header(const QByteArray &name) const;
    /** Replaces every header of that name. */
    HttpResponse &setHeader(const QByteArray &name, const QByteArray &value);
    HttpResponse &addHeader(const QByteArray &name, const QByteArray &value);
};

} // namespace VXS::Test

// Declared once here: tests of one program share a translation unit.
Q_DECLARE_METATYPE(VXS::Test::HttpResponse)
