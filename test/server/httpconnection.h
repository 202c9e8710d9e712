#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QObject>

#include <memory>

class QTcpSocket;

namespace VXS::Test {

class HttpHandler;

/**
 * One client connection of the test server: reads HTTP/1.1 requests one after
 * the other (keep-alive, Content-Length and chunked bodies of any size) and
 * writes the handler's responses, streaming their bodies as the socket drains.
 */
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, int id, HttpHandler *handler, QObject *parent = nullptr);
    ~HttpConnection() override;

    int id() const { return _id; }

    /** Whether a held answer waits for releaseHeld(). */
    bool isHolding() const { return _state == State::Held; }
    /** Sends the held answer now. */
    void releaseHeld();

Q_SIGNALS:
    /** The connection is over; the server deletes it. */
    void closed();

private:
    enum class State { Head, Body, Delayed, Held, Responding, Stalled, Done };
    enum class ChunkState { Size, Data, DataEnd, Trailer };

    void readAvailable();
    void process();
    bool parseHead();
    bool readBody();
    bool readChunkedBody();
    void feedBody(const char *data, qint64 size);
    void respond();
    void startResponse(const HttpResponse &response);
    void writeMore();
    QByteArray nextBodyBytes(qint64 max);
    void finishResponse();
    void reject(int status);
    void closeNow();
    void markClosed();
    qint64 pendingOutput() const;

    QTcpSocket *_socket;
    const int _id;
    HttpHandler *_handler;
    qint64 _recordLimit = 0;
    State _state = State::Head;
    QByteArray _in;
    RecordedRequest _request;
    bool _keepAlive = true;
    bool _closedSignalled = false;

    bool _chunked = false;
    ChunkState _chunkState = ChunkState::Size;
    qint64 _remaining = 0;
    QCryptographicHash _sha1{QCryptographicHash::Sha1};
    std::unique_ptr<QIODevice> _sink;

    HttpResponse _response;
    HttpResponse _heldResponse;
    std::unique_ptr<QFile> _file;
    qint64 _bodySize = 0; // what the head announces
    qint64 _sendLimit = 0; // what is sent before a fault cuts the body short
    qint64 _sent = 0;
    bool _chunkedOut = false;
    bool _closeAfter = false;
};

} // namespace VXS::Test
