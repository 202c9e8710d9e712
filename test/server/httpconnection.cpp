/*
 * Serves HTTP/1.x on one accepted socket, one request after the other, and can misbehave on
 * purpose where a response asks for it. Incoming bytes gather in _in, and process works through
 * them by _state: parseHead, then readBody, then respond, which gets the answer from the handler.
 * startResponse writes the head, and writeMore sends the body piece by piece as the socket drains,
 * until finishResponse closes the connection or returns it to the Head state. A response may first
 * wait for a timer or for releaseHeld, stall for good or be cut off. Whichever way the connection
 * ends, closed is emitted once.
 */
#include "httpconnection.h"

#include "httpdate.h"
#include "httphandler.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QSslSocket>

namespace VXS::Test {

namespace {
    constexpr qint64 maxHeadSize = 64 * 1024;
    constexpr qint64 maxChunkLine = 1024;
    constexpr qint64 writeChunk = 64 * 1024;
    // The most a response keeps queued in the socket; the rest of the body is
    // produced only as the client reads, whatever its size.
    constexpr qint64 writeHighWater = 256 * 1024;

    QByteArray reasonPhrase(int status)
    {
        switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 412: return "Precondition Failed";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 423: return "Locked";
        case 425: return "Too Early";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 507: return "Insufficient Storage";
        default: return "Status";
        }
    }

    // The client takes such a response as finished at the blank line after its headers, so body
    // bytes would be read as the start of the next response.
    bool statusHasNoBody(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

    QByteArray currentHttpDate()
    {
        return httpDate(QDateTime::currentSecsSinceEpoch());
    }

    // Compares whole entries of a comma-separated value and ignores case: "Keep-Alive, Upgrade"
    // contains "upgrade" but not "keep". An absent header has no matching entry.
    bool containsToken(const QByteArray &value, const char *token)
    {
        const auto parts = value.split(',');
        for (const auto &p : parts) {
            if (p.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
}

HttpConnection::HttpConnection(QTcpSocket *socket, int id, HttpHandler *handler, QObject *parent)
    : QObject(parent)
    , _socket(socket)
    , _id(id)
    , _handler(handler)
{
    // As a child the socket is deleted by the QObject destructor, which runs after the body of
    // ~HttpConnection, so it can still be used there.
    _socket->setParent(this);
    // A reply's head and body go out in separate writes: with Nagle's algorithm the
    // body would wait for the client's delayed acknowledgement of the head (some 40 ms).
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    if (auto *ssl = qobject_cast<QSslSocket *>(_socket)) {
        // A TLS socket reports written bytes from the middle of its own transmit and
        // goes on with its session afterwards. An answer finished right there flushes
        // or closes the socket, and with the peer gone (or its side of the session
        // ended) that frees the session at once: the TLS library then crashes on
        // it. So the answer goes on from the event loop.
        connect(ssl, &QSslSocket::bytesWritten, this, &HttpConnection::writeMore, Qt::QueuedConnection);
        // pendingOutput also counts encrypted bytes, so writeMore has to be woken when those
        // drain, or a body stopped at the high-water mark might not go on.
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::writeMore);
    } else {
        connect(_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::writeMore);
    }
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::markClosed);
    // Bytes that came before the connect above have already had their readyRead. The queued call
    // picks them up after the creator has had the chance to connect to closed.
    if (_socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &HttpConnection::readAvailable, Qt::QueuedConnection);
    }
}

HttpConnection::~HttpConnection()
{
    // abort emits disconnected; without this line markClosed would run and emit closed from an
    // object being destroyed.
    _socket->disconnect(this);
    _socket->abort();
}

// A TLS socket has two queues, the plain bytes not yet encrypted and the encrypted ones not yet
// sent. Counting just the first would let the second grow past the high-water mark.
qint64 HttpConnection::pendingOutput() const
{
    qint64 pending = _socket->bytesToWrite();
    if (auto *ssl = qobject_cast<QSslSocket *>(_socket)) {
        pending += ssl->encryptedBytesToWrite();
    }
    return pending;
}

void HttpConnection::readAvailable()
{
    // In all other states input is still taken in, so a request sent early waits in _in until the
    // current answer is finished.
    if (_state == State::Done) {
        return;
    }
    _in.append(_socket->readAll());
    process();
}

// A false from parseHead or readBody means either that more bytes are needed or that the request
// was rejected; both end the loop. If respond finished its answer at once, the state is Head again
// and the next request in the buffer follows directly.
void HttpConnection::process()
{
    while (true) {
        switch (_state) {
        case State::Head:
            if (!parseHead()) {
                return;
            }
            break;
        case State::Body:
            if (!readBody()) {
                return;
            }
            respond();
            break;
        default:
            return;
        }
    }
}

bool HttpConnection::parseHead()
{
    // Empty lines before a request line are allowed (a client may end a body with a stray CRLF).
    while (_in.startsWith("\r\n")) {
        _in.remove(0, 2);
    }
    const qsizetype end = _in.indexOf("\r\n\r\n");
    if (end < 0) {
        if (_in.size() > maxHeadSize) {
            reject(431);
        }
        return false;
    }
    // A head that arrives whole, with its end already in the buffer, never meets the check above,
    // so its size is tested here as well.
    if (end > maxHeadSize) {
        reject(431);
        return false;
    }
    const QByteArray head = _in.left(end);
    _in.remove(0, end + 4);
    const QList<QByteArray> lines = head.split('\n');

    _request = RecordedRequest();
    _request.connection = _id;
    _request.tls = qobject_cast<QSslSocket *>(_socket) != nullptr;

    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Exactly three parts are required, so a target with an unencoded space is answered 400.
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[2].startsWith("HTTP/1.")) {
        reject(400);
        return false;
    }
    _request.method = requestLine[0];
    _request.target = requestLine[1];
    QByteArray pathPart = _request.target;
    if (pathPart.startsWith("http://") || pathPart.startsWith("https://")) {
        pathPart = QUrl::fromEncoded(pathPart).path(QUrl::FullyEncoded).toLatin1();
    }
    // Split before percent-decoding, so an encoded question mark stays in the path: "/a%3Fb?c=1"
    // gives the path "/a?b" and the query "c=1".
    const qsizetype question = pathPart.indexOf('?');
    if (question >= 0) {
        _request.query = QString::fromUtf8(pathPart.mid(question + 1));
        pathPart.truncate(question);
    }
    _request.path = QUrl::fromPercentEncoding(pathPart);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const qsizetype colon = line.indexOf(':');
        // Folded header lines are obsolete and a way to smuggle headers: refused.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) {
            reject(400);
            return false;
        }
        QByteArray value = line.mid(colon + 1).trimmed();
        // A null value stands for an absent header in the checks below, so a header sent with an
        // empty value has to be made non-null.
        if (value.isNull()) {
            value = QByteArray("");
        }
        _request.headers.append({line.left(colon).trimmed(), value});
    }

    const QByteArray connection = _request.header("Connection");
    // HTTP/1.1 keeps the connection unless told "close"; other versions close it unless told
    // "keep-alive".
    _keepAlive = requestLine[2] == "HTTP/1.1" ? !containsToken(connection, "close") : containsToken(connection, "keep-alive");

    const QByteArray transferEncoding = _request.header("Transfer-Encoding");
    _chunked = false;
    _remaining = 0;
    // Transfer-Encoding wins over Content-Length. With neither, _remaining stays 0 and readBody
    // completes at once with an empty body.
    if (!transferEncoding.isNull()) {
        if (!containsToken(transferEncoding, "chunked")) {
            reject(501);
            return false;
        }
        _chunked = true;
        _chunkState = ChunkState::Size;
    } else if (_request.hasHeader("Content-Length")) {
        QByteArray length;
        // Looks at every Content-Length: two that both say 5 pass, while 5 and 6 are answered 400,
        // as the end of the body would be ambiguous. toLongLong accepts "+5", so the sign is
        // refused separately.
        for (const auto &h : std::as_const(_request.headers)) {
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) != 0) {
                continue;
            }
            bool ok = false;
            const qint64 value = h.second.toLongLong(&ok);
            if (!ok || value < 0 || h.second.startsWith('+') || (!length.isNull() && length != h.second)) {
                reject(400);
                return false;
            }
            length = h.second;
            _remaining = value;
        }
    }

    if (containsToken(_request.header("Expect"), "100-continue")) {
        // Has to go out before the body is read, because the client may be holding the body back
        // until it sees this line.
        _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    _sha1.reset();
    _recordLimit = _handler->recordedBodyLimit();
    // The handler chooses the device from the head alone, before any body byte is fed. It may
    // return none, which feedBody allows for.
    _sink = _handler->openBody(_request);
    _state = State::Body;
    return true;
}

bool HttpConnection::readBody()
{
    if (_chunked) {
        return readChunkedBody();
    }
    // Takes no more than this body: with 10 bytes remaining and 15 in the buffer, 10 are fed and 5
    // stay as the start of the next request.
    const qint64 n = qMin<qint64>(_remaining, _in.size());
    feedBody(_in.constData(), n);
    _in.remove(0, n);
    _remaining -= n;
    return _remaining == 0;
}

// _chunkState and _remaining keep the position, so the method can return at any shortage and
// resume with the next bytes. For "5\r\nhello\r\n0\r\n\r\n" it reads size 5, feeds "hello", drops
// the line end, reads size 0 and returns true at the empty trailer line.
bool HttpConnection::readChunkedBody()
{
    while (true) {
        switch (_chunkState) {
        case ChunkState::Size:
        case ChunkState::Trailer: {
            const qsizetype eol = _in.indexOf("\r\n");
            if (eol < 0) {
                if (_in.size() > maxChunkLine) {
                    reject(400);
                }
                return false;
            }
            const QByteArray line = _in.left(eol);
            _in.remove(0, eol + 2);
            if (_chunkState == ChunkState::Trailer) {
                if (line.isEmpty()) {
                    return true;
                }
                continue; // trailer fields are read and dropped
            }
            // The size is hexadecimal and anything after a semicolon is an extension to ignore:
            // "1a;x=y" means 26 bytes.
            const qsizetype semicolon = line.indexOf(';');
            bool ok = false;
            const qint64 size = (semicolon >= 0 ? line.left(semicolon) : line).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                reject(400);
                return false;
            }
            _remaining = size;
            _chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
            break;
        }
        case ChunkState::Data: {
            const qint64 n = qMin<qint64>(_remaining, _in.size());
            feedBody(_in.constData(), n);
            _in.remove(0, n);
            _remaining -= n;
            if (_remaining > 0) {
                return false;
            }
            _chunkState = ChunkState::DataEnd;
            break;
        }
        case ChunkState::DataEnd:
            if (_in.size() < 2) {
                return false;
            }
            if (!_in.startsWith("\r\n")) {
                reject(400);
                return false;
            }
            _in.remove(0, 2);
            _chunkState = ChunkState::Size;
            break;
        }
    }
}

// Hash and bodySize cover the whole body, while the recorded copy stops at _recordLimit. With a
// limit of 10 and pieces of 8 and 6 bytes, the copy takes 8 and then 2, and bodySize is 14.
void HttpConnection::feedBody(const char *data, qint64 size)
{
    if (size <= 0) {
        return;
    }
    _sha1.addData(QByteArrayView(data, size));
    _request.bodySize += size;
    const qint64 room = _recordLimit - _request.body.size();
    if (room > 0) {
        _request.body.append(data, qMin(room, size));
    }
    if (_sink) {
        _sink->write(data, size); // a failed write is the handler's to see on the device
    }
}

void HttpConnection::respond()
{
    _request.bodySha1 = _sha1.result().toHex();
    // The handler only borrows the sink for this call; the connection destroys it right
    // afterwards, before any of the answer is sent.
    const HttpResponse response = _handler->respond(_request, _sink.get());
    _sink.reset();
    switch (response.fault) {
    case HttpResponse::Fault::Stall:
        // Nothing is written and the socket stays open, so the client waits until one side closes
        // the connection.
        _state = State::Stalled;
        return;
    case HttpResponse::Fault::Close:
    case HttpResponse::Fault::DropFirstConnection:
        closeNow();
        return;
    default:
        if (response.held) {
            _state = State::Held;
            _heldResponse = response;
            return;
        }
        if (response.delayMs > 0) {
            _state = State::Delayed;
            // Using this as context drops the timer with the connection. The state is checked
            // because the client may have left during the delay, in which case markClosed has
            // already told the handler.
            QTimer::singleShot(response.delayMs, this, [this, response] {
                if (_state == State::Delayed) {
                    _handler->delayedReplyReleased();
                    startResponse(response);
                }
            });
            return;
        }
        startResponse(response);
    }
}

// Does nothing in any other state, so it can be called on connections that hold no answer.
void HttpConnection::releaseHeld()
{
    if (_state == State::Held) {
        _handler->delayedReplyReleased();
        startResponse(std::exchange(_heldResponse, {}));
    }
}

void HttpConnection::startResponse(const HttpResponse &response)
{
    _response = response;
    _sent = 0;
    _file.reset();
    const bool headRequest = _request.method == "HEAD";
    const bool noBody = statusHasNoBody(response.status);
    _bodySize = noBody ? 0 : response.bodySize();
    _chunkedOut = response.framing == HttpResponse::Framing::Chunked && !noBody;
    // A close-delimited body has no other end mark than the closing of the connection, so it
    // overrides keep-alive.
    _closeAfter = !_keepAlive || response.framing == HttpResponse::Framing::CloseDelimited
        || containsToken(response.header("Connection"), "close");

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    HttpHeaders headers = response.headers;
    // Headers set by the handler take precedence here and for the length and connection below;
    // defaults only fill what is absent.
    if (findHeader(headers, "Date").isNull()) {
        headers.append({QByteArray("Date"), currentHttpDate()});
    }
    if (response.framing == HttpResponse::Framing::ContentLength && !noBody && findHeader(headers, "Content-Length").isNull()) {
        headers.append({QByteArray("Content-Length"), QByteArray::number(_bodySize)});
    }
    if (_chunkedOut) {
        headers.append({QByteArray("Transfer-Encoding"), QByteArray("chunked")});
    }
    if (_closeAfter && findHeader(headers, "Connection").isNull()) {
        headers.append({QByteArray("Connection"), QByteArray("close")});
    }
    for (const auto &h : std::as_const(headers)) {
        head += h.first + ": " + h.second + "\r\n";
    }
    head += "\r\n";
    _socket->write(head);

    // Zeroed only now that the headers are built, so the answer to a HEAD still announces the
    // length a GET would have.
    if (headRequest || noBody) {
        _bodySize = 0;
    }
    _sendLimit = _bodySize;
    if (response.fault == HttpResponse::Fault::TruncateBody || response.fault == HttpResponse::Fault::StallInBody) {
        // The head above already promises the full size, and this limit makes the body fall short
        // of it. A negative offset means half: of 1000 bytes 500 are sent.
        _sendLimit = response.faultOffset >= 0 ? qMin(response.faultOffset, _bodySize) : _bodySize / 2;
    }
    if (response.bodyKind == HttpResponse::BodyKind::File && _sendLimit > 0) {
        _file = std::make_unique<QFile>(response.filePath);
        // The head has been written by now, so a file that can't be opened can no longer become an
        // error status; the connection is dropped instead.
        if (!_file->open(QIODevice::ReadOnly) || !_file->seek(response.fileOffset)) {
            qWarning() << "test server cannot read" << response.filePath;
            closeNow();
            return;
        }
    }
    _state = State::Responding;
    writeMore();
}

// For a file the read position itself is the offset, so writeMore must add every returned byte to
// _sent to keep the two in step.
QByteArray HttpConnection::nextBodyBytes(qint64 max)
{
    switch (_response.bodyKind) {
    case HttpResponse::BodyKind::Bytes:
        return _response.bytes.mid(_sent, max);
    case HttpResponse::BodyKind::Pattern:
        return HttpResponse::pattern(_sent, max);
    case HttpResponse::BodyKind::File:
        return _file->read(max);
    }
    return {};
}

// Runs directly from startResponse and again whenever the socket reports progress. The state check
// makes signals that arrive outside a response harmless.
void HttpConnection::writeMore()
{
    while (_state == State::Responding && pendingOutput() < writeHighWater) {
        if (_sent >= _sendLimit) {
            finishResponse();
            return;
        }
        // A chunk announces what the whole body would have had, so that a body cut
        // short by a fault ends inside a chunk and cannot pass for a complete one.
        const qint64 chunkSize = qMin(writeChunk, _bodySize - _sent);
        const QByteArray bytes = nextBodyBytes(qMin(chunkSize, _sendLimit - _sent));
        if (bytes.isEmpty()) {
            // The file shrank under the response: the body cannot be completed.
            closeNow();
            return;
        }
        if (_chunkedOut) {
            // For a body of 100 bytes cut at 40 this writes the size line "64" (hexadecimal for
            // 100) and 40 bytes, without the closing line end.
            _socket->write(QByteArray::number(chunkSize, 16) + "\r\n" + bytes + (bytes.size() == chunkSize ? "\r\n" : ""));
        } else {
            _socket->write(bytes);
        }
        _sent += bytes.size();
    }
}

void HttpConnection::finishResponse()
{
    _file.reset();
    // Fewer bytes than announced means a fault limited the body. StallInBody leaves the client
    // waiting on an open socket, otherwise disconnectFromHost sends what is queued and then
    // closes.
    if (_sent < _bodySize) {
        if (_response.fault == HttpResponse::Fault::StallInBody) {
            _state = State::Stalled;
        } else {
            _state = State::Done;
            _socket->disconnectFromHost();
        }
        return;
    }
    if (_chunkedOut) {
        _socket->write("0\r\n\r\n");
    }
    if (_closeAfter) {
        _state = State::Done;
        _socket->disconnectFromHost();
        return;
    }
    // Set before the flush, which can report written bytes and so call writeMore; that call must
    // not find this response still in progress.
    _state = State::Head;
    _response = HttpResponse();
    // The reply goes out now, not when the event loop next looks at the socket:
    // requests on several connections are answered in one pass, and each reply
    // would wait for the last of them while the client had nothing to read.
    _socket->flush();
    // A request that arrived while this one was answered waits in the buffer.
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

// Meant for the reading phase, when no part of an answer has been written. It consults no handler,
// and the Done state makes the connection ignore further input.
void HttpConnection::reject(int status)
{
    _state = State::Done;
    _sink.reset();
    _socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    _socket->disconnectFromHost();
}

void HttpConnection::closeNow()
{
    if (_state == State::Delayed || _state == State::Held) {
        _handler->delayedReplyReleased();
    }
    _state = State::Done;
    _sink.reset();
    _file.reset();
    // Aborted from the event loop, after whatever the socket has queued for
    // itself: a TLS socket aborted while its own write flush is still queued
    // runs that flush without a session later, and the TLS library crashes.
    QMetaObject::invokeMethod(_socket, &QAbstractSocket::abort, Qt::QueuedConnection);
    markClosed();
}

void HttpConnection::markClosed()
{
    // The client can leave while an answer is still waiting. The handler is told here because the
    // timer and releaseHeld do nothing once the state is Done.
    if (_state == State::Delayed || _state == State::Held) {
        _handler->delayedReplyReleased();
    }
    _state = State::Done;
    // closeNow calls this directly and the socket's disconnected signal calls it again after the
    // abort, so the flag keeps closed from being emitted twice.
    if (!_closedSignalled) {
        _closedSignalled = true;
        Q_EMIT closed();
    }
}

} // namespace VXS::Test
