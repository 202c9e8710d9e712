// The loopback test server against a real QNetworkAccessManager and raw sockets.

#include "support/networkfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "loopbackclient.h"
#include "testserver.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

using namespace VXS::Test;

namespace {
// Upper bound for waits that normally end far sooner. It only costs time when something has
// failed, so it can be generous without slowing a passing run.
constexpr int waitMs = 60000;

/** A body of any size made of HttpResponse::pattern(), produced as it is read. */
class PatternDevice : public QIODevice
{
public:
    // The size is fixed here and nothing of that length is allocated: bytes are made in readData()
    // for just the range being read, so a 48 MiB upload costs no 48 MiB of memory.
    explicit PatternDevice(qint64 size)
        : _size(size)
    {
        // Opened by the constructor, so the device can be handed to a request as it is. It is read
        // only, and writeData() refuses accordingly.
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return _size; }

protected:
    // Reads are cut at the end of the body. With a size of 10 and pos() at 8, a request for 4
    // bytes gives n = 2 and returns bytes 8 and 9. The next call finds n = 0 and reports the end
    // with -1.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, _size - pos());
        if (n <= 0) {
            return -1;
        }
        // The bytes follow from the offset alone, not from what was read before, so reading again
        // from an earlier position yields the same content.
        const QByteArray bytes = HttpResponse::pattern(pos(), n);
        memcpy(data, bytes.constData(), n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 _size;
};

/**
 * A connection to the server made outside Qt, so that a test decides how it
 * ends: a socket given a second descriptor of it can end its TLS session while
 * the connection itself stays open under this one.
 */
int loopbackDescriptorTo(quint16 port)
{
    // An ordinary blocking socket: connect() below returns only once the connection is made or has
    // failed, so the caller gets a usable descriptor or -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without Nagle's algorithm, what the test writes at once arrives at once.
    const int noDelay = 1;
    // The order of the conditions matters: a failed socket() stops the chain before its -1 reaches
    // setsockopt(), and the option is in place before connecting, so it covers the first write
    // too.
    if (fd < 0 || ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) != 0
        || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // Reached on failure of any of the three calls. The descriptor exists only if socket()
        // succeeded, and it is closed here because the caller gets -1 and could not close it.
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    // Ownership passes to the caller, who must close it.
    return fd;
}

/** Ends the connection with a reset once its last descriptor is closed, as a killed process's does. */
void resetOnLastClose(int fd)
{
    // Lingering switched on with a time of zero makes the final close drop unsent data and send a
    // reset instead of the usual orderly end. The setting belongs to the socket, not to one
    // descriptor, so it also holds for duplicates made with dup().
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

QByteArray patternSha1(qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Hashes in steps of 1 MiB to keep memory flat. For 48 MiB + 7 bytes that is 48 full steps and
    // a last one of 7, cut by qMin. A size of 0 skips the loop and gives the hash of empty input.
    for (qint64 offset = 0; offset < size; offset += 1 << 20) {
        hash.addData(HttpResponse::pattern(offset, qMin<qint64>(1 << 20, size - offset)));
    }
    // Hexadecimal, the form in which the server records bodySha1, so the two compare directly.
    return hash.result().toHex();
}


}

// Serves while the process has no descriptor left for a new connection, then
// frees them. Prints the processor time the server took while starved, per
// second of waiting, and exits 0 when the waiting request was answered.
VX_CHILD_SCENARIO(serveWithoutDescriptors)
{
    // Runs in a process of its own because the descriptor limit and the used-up descriptors below
    // apply to the whole process and would disturb the other tests.
    QCoreApplication app(argc, argv);
    // Started while descriptors are still plentiful, since its listening sockets need some. The
    // exit codes 3 and 4 tell a failed preparation apart from 1, an answer that did not come.
    TestServer server;
    if (!server.start()) {
        return 3;
    }
    server.setReply("GET", QStringLiteral("/x"), HttpResponse::make(200, "served"));

    // Lowered so that using up the descriptors takes at most a few hundred calls to dup(),
    // whatever limit the process inherited.
    const rlimit limit{256, 256};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 4;
    }
    std::vector<int> fillers;
    // Each dup() takes the lowest free number until none is left below 256 and it returns -1. From
    // then on nothing in the process can open a descriptor.
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
        fillers.push_back(fd);
    }
    // One descriptor for the client's socket; the server's accept finds none.
    ::close(fillers.back());
    // Taken off the list as well as closed: the number is about to belong to the client's socket,
    // and the clean-up loop further down would otherwise close that socket.
    fillers.pop_back();
    QTcpSocket client;
    QByteArray answer;
    // The system completes the connection on behalf of the listening socket before the server
    // accepts it. So this signal comes, and the request is sent, although the server cannot take
    // the connection yet.
    QObject::connect(&client, &QTcpSocket::connected, &client, [&] { client.write("GET /x HTTP/1.1\r\nHost: x\r\n\r\n"); });
    QObject::connect(&client, &QTcpSocket::readyRead, &client, [&] { answer += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, server.port());

    // User and system time of the whole process, as fractional seconds. With 0 whole seconds,
    // 120000 µs of user time and 30000 µs of system time it returns 0.15. Only differences between
    // two calls are used.
    const auto processorSeconds = [] {
        rusage usage = {};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    QElapsedTimer starved;
    starved.start();
    const double before = processorSeconds();
    // The event loop runs for about a second with the connection pending, which is when a server
    // that retries accept() without pause would burn processor time.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    // Processor time divided by real time: 0.02 s used in 1.00 s prints "busy 0.02", while a loop
    // that spins comes near 1.00. waitsForADescriptorWithoutSpinning() looks for the word "busy"
    // and parses the number after it.
    printf("busy %.2f\n", (processorSeconds() - before) / (starved.elapsed() / 1000.0));
    // Standard output is a pipe here and therefore buffered. Flushing gets the measurement out
    // even if the process ends badly later.
    fflush(stdout);

    // Frees room for the pending connection. The client does nothing new at this point, so the
    // server has to come back to the waiting connection by itself.
    for (const int fd : fillers) {
        ::close(fd);
    }
    // A limit for the second wait: the loop ends after waitMs even if no answer arrives, and the
    // exit code then reports the failure.
    QTimer::singleShot(waitMs, &wait, &QEventLoop::quit);
    // Slots run in the order they were connected, so the earlier one has already added the new
    // bytes when this one looks at the answer. The event loop does not run between freeing the
    // descriptors and this call, so no arrival slips past in between.
    QObject::connect(&client, &QTcpSocket::readyRead, &wait, [&] {
        // The answer may come in several pieces. Its body is the last thing sent, so the text at
        // the end marks a complete answer.
        if (answer.endsWith("served")) {
            wait.quit();
        }
    });
    wait.exec();
    printf("answer %s\n", answer.constData());
    return answer.endsWith("served") ? 0 : 1;
}

class TestLoopbackServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<NetworkFixture> _net;

    // Data rows for tests that must hold over both plain HTTP and TLS. The column name has to
    // match the variable in their QFETCH(bool, tls).
    static void addSchemeRows()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    // Valid only between init() and cleanup(), as is urlFor(): outside them there is no fixture to
    // point into.
    TestServer &server() { return _net->server(); }
    QUrl urlFor(bool tls, const QString &path) const { return tls ? _net->tlsUrl(path) : _net->url(path); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. Every run thus
    // starts with a new server without scripts or records, which lets tests compare the number of
    // recorded requests with absolute values.
    void init()
    {
        _net = std::make_unique<NetworkFixture>();
        VX_START_NETWORK(*_net);
    }

    // Destroys the fixture after each row, also when a check failed and the test returned early,
    // so no server outlives its test.
    void cleanup() { _net.reset(); }

    void answersScriptedRepliesAndRecordsRequests_data() { addSchemeRows(); }

    void answersScriptedRepliesAndRecordsRequests()
    {
        QFETCH(bool, tls);
        HttpResponse reply = HttpResponse::make(201, "made it", "text/plain");
        // The same name twice, to show that the server sends both lines rather than keeping the
        // last. QNetworkReply joins repeated headers with a comma, hence the expected "one, two".
        reply.addHeader("X-Thing", "one").addHeader("X-Thing", "two");
        server().setReply("POST", QStringLiteral("/a b/c"), reply);

        // Declared before the reply and therefore destroyed after it, so the upload has its source
        // for as long as the reply exists.
        QBuffer body;
        body.setData("payload");
        QUrl url = urlFor(tls, QStringLiteral("/a b/c"));
        // The escaped slash must survive: decoded, it would be a plain "/" and the recorded query
        // would differ from what was sent.
        url.setQuery(QStringLiteral("x=1&y=%2F"));
        auto r = _net->send("POST", url, &body, {{"X-Client", "yes"}, {"Content-Type", "text/plain"}});
        QVERIFY(waitForReply(r.get()));
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(r->rawHeader("X-Thing"), QByteArray("one, two"));
        QCOMPARE(r->readAll(), QByteArray("made it"));

        // An unscripted path or method is not found.
        auto other = _net->send("GET", urlFor(tls, QStringLiteral("/a b/c")));
        QVERIFY(waitForReply(other.get()));
        // The path has a script, but only for POST, so it is the method that fails to match here.
        QCOMPARE(other->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        const auto requests = server().requests();
        // The request answered with 404 is recorded too, not just the scripted one.
        QCOMPARE(requests.size(), 2);
        const RecordedRequest &first = requests.first();
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path, QStringLiteral("/a b/c"));
        // The target is what stood on the request line, still escaped and with the query. The path
        // is decoded, and the query is kept apart from it.
        QCOMPARE(first.target, QByteArray("/a%20b/c?x=1&y=%2F"));
        QCOMPARE(first.query, QStringLiteral("x=1&y=%2F"));
        // Sent as "X-Client" and looked up in lower case: header names match regardless of case.
        QCOMPARE(first.header("x-client"), QByteArray("yes"));
        QCOMPARE(first.body, QByteArray("payload"));
        QCOMPARE(first.bodySize, 7);
        QCOMPARE(first.tls, tls);
        // Keep-alive: the second request came over the same connection.
        QCOMPARE(requests.last().connection, first.connection);
    }

    void prefixRoutesAnswerMadeUpNames()
    {
        // The star stands for the rest of the path. The three different statuses show which route
        // answered: 201 from the prefix, 204 from the exact path, which wins although the prefix
        // matches as well, and 404 for "/upx", which lacks the slash.
        server().setReply("PUT", QStringLiteral("/up/*"), HttpResponse::make(201, "any"));
        server().setReply("PUT", QStringLiteral("/up/own"), HttpResponse::make(204));
        // Gives -1 when no reply finishes in time, which equals none of the expected statuses, so
        // a timeout fails the comparison.
        const auto statusOf = [this](const QString &path) {
            auto r = _net->send("PUT", urlFor(false, path));
            return waitForReply(r.get()) ? r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : -1;
        };
        QCOMPARE(statusOf(QStringLiteral("/up/x-1234.md")), 201);
        QCOMPARE(statusOf(QStringLiteral("/up/own")), 204);
        QCOMPARE(statusOf(QStringLiteral("/upx")), 404);
    }

    void httpsNeedsTheAuthority()
    {
        server().setReply("GET", QStringLiteral("/"), HttpResponse::make(200, "secret"));
        // Carries the default TLS settings at first, which do not include the test authority.
        QNetworkRequest request(server().tlsUrl());
        {
            // An access manager of its own: one keeps a refused connection's TLS settings for the host.
            QNetworkAccessManager untrusting;
            std::unique_ptr<QNetworkReply> r(untrusting.get(request));
            QVERIFY(waitForReply(r.get()));
            QCOMPARE(r->error(), QNetworkReply::SslHandshakeFailedError);
            // The client breaks off during the handshake, before any HTTP is sent, so the server
            // must have nothing to record.
            QVERIFY(server().requests().isEmpty());
        }

        QSslConfiguration trusting = server().clientSslConfiguration();
        request.setSslConfiguration(trusting);
        // The certificate names both 127.0.0.1 and localhost.
        for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
            QUrl url = server().tlsUrl();
            // Only the host changes while port and path stay, so the difference between the two
            // rounds is the name the client checks against the certificate.
            url.setHost(host);
            request.setUrl(url);
            std::unique_ptr<QNetworkReply> ok(_net->nam().get(request));
            QVERIFY(waitForReply(ok.get()));
            QCOMPARE(ok->error(), QNetworkReply::NoError);
            QCOMPARE(ok->readAll(), QByteArray("secret"));
        }
    }

    void handlersAnswerFromTheRequest()
    {
        // The star accepts any method; PATCH is used below as one that no other script covers. The
        // answer is computed from the recorded request: "PATCH", a space and "abc".
        server().setHandler("*", QStringLiteral("/echo"), [](const RecordedRequest &request) {
            return HttpResponse::make(200, request.method + ' ' + request.body);
        });
        QBuffer body;
        body.setData("abc");
        auto r = _net->send("PATCH", server().url(QStringLiteral("/echo")), &body);
        QVERIFY(waitForReply(r.get()));
        QCOMPARE(r->readAll(), QByteArray("PATCH abc"));
    }

    void delaysAnswersAndCountsTheWaitingOnes()
    {
        server().setReply("GET", QStringLiteral("/slow"), HttpResponse::make(200, "late"));
        HttpResponse quick = HttpResponse::make(200, "own delay");
        // Far below the 300 ms set for the server, so the time taken by this answer shows which of
        // the two delays was applied.
        quick.delayMs = 1;
        server().setReply("GET", QStringLiteral("/own"), quick);
        server().setReplyDelay(300);

        QElapsedTimer timer;
        timer.start();
        auto a = _net->send("GET", server().url(QStringLiteral("/slow")));
        // One request goes over HTTP and one over HTTPS, so they cannot share a connection, where
        // the second would have to queue behind the first.
        auto b = _net->send("GET", server().tlsUrl(QStringLiteral("/slow")));
        QVERIFY(waitForReply(a.get()) && waitForReply(b.get()));
        QVERIFY(timer.elapsed() >= 300);
        QCOMPARE(a->readAll(), QByteArray("late"));
        QCOMPARE(b->readAll(), QByteArray("late"));
        // Both waited at the same time, on their own connections.
        QCOMPARE(server().maxWaitingReplies(), 2);
        // The number waiting falls back to zero once the answers are out, while the maximum keeps
        // the highest value reached.
        QCOMPARE(server().waitingReplies(), 0);

        // A reply's own delay wins over the server's.
        timer.restart();
        auto own = _net->send("GET", server().url(QStringLiteral("/own")));
        QVERIFY(waitForReply(own.get()));
        QVERIFY(timer.elapsed() < 300);

        // A client that gives up while its answer waits leaves nothing waiting.
        auto dropped = _net->send("GET", server().url(QStringLiteral("/slow")));
        // Lets the request reach the server first. Aborted any earlier, it might never have been
        // waiting, and the check for zero would prove nothing.
        QTRY_COMPARE(server().waitingReplies(), 1);
        dropped->abort();
        QTRY_COMPARE(server().waitingReplies(), 0);
    }

    void holdsRepliesUntilReleased()
    {
        server().setHeldReply("GET", QStringLiteral("/held"), HttpResponse::make(200, "released"));
        auto first = _net->send("GET", server().url(QStringLiteral("/held")));
        auto second = _net->send("GET", server().tlsUrl(QStringLiteral("/held")));
        // Both requests must have arrived before the release: it lets go of the answers held at
        // that moment, and a request coming in later would be held on.
        QTRY_COMPARE(server().waitingReplies(), 2);
        // Keeps the event loop running for a while, so that an answer sent too early would have
        // time to arrive and be noticed.
        QTest::qWait(100);
        QVERIFY(!first->isFinished() && !second->isFinished());
        server().releaseHeldReplies();
        QVERIFY(waitForReply(first.get()) && waitForReply(second.get()));
        QCOMPARE(first->readAll(), QByteArray("released"));
        QCOMPARE(second->readAll(), QByteArray("released"));
        QCOMPARE(server().waitingReplies(), 0);

        // A client that gives up while its answer is held leaves nothing waiting.
        auto dropped = _net->send("GET", server().url(QStringLiteral("/held")));
        QTRY_COMPARE(server().waitingReplies(), 1);
        dropped->abort();
        QTRY_COMPARE(server().waitingReplies(), 0);
        // Releases once more after the client has gone, so the server must cope with a held answer
        // that no longer has a connection to go to.
        server().releaseHeldReplies();
    }

    // Held as a scripted reply is, whatever answers: the next requests only.
    void holdsTheNextAnswersOfAPath()
    {
        server().setReply("GET", QStringLiteral("/h"), HttpResponse::make(200, "answer"));
        // Called this way it holds a single request: the first is kept waiting and the second to
        // the same path is answered at once, by the script set above.
        server().holdReplies("GET", QStringLiteral("/h"));
        auto held = _net->send("GET", server().url(QStringLiteral("/h")));
        // Makes sure that the first request is the one held. Sent together on two connections, the
        // two could reach the server in either order.
        QTRY_COMPARE(server().heldReplies(), 1);
        auto next = _net->send("GET", server().url(QStringLiteral("/h")));
        QVERIFY(waitForReply(next.get()));
        QCOMPARE(next->readAll(), QByteArray("answer"));
        QVERIFY(!held->isFinished());
        server().releaseHeldReplies();
        QVERIFY(waitForReply(held.get()));
        QCOMPARE(held->readAll(), QByteArray("answer"));
        QCOMPARE(server().waitingReplies(), 0);
    }

    // A reply leaves as soon as it is made: requests that arrive together on several
    // connections are answered in one pass, and no reply may wait there for the others.
    void eachReplyLeavesBeforeTheNextConnectionIsAnswered()
    {
        std::vector<int> clients;
        int answered = 0;
        int repliesAlreadyOut = 0;
        // The handler captures the test's local variables by reference and is called only while
        // the test waits below, when they still exist.
        server().setHandler("GET", QStringLiteral("/together"), [&](const RecordedRequest &) {
            for (const int fd : clients) {
                char byte = 0;
                // Peeking leaves the byte in place, so a reply that is out is counted again by
                // each later call. MSG_DONTWAIT makes recv() return -1 when nothing has come,
                // instead of blocking the thread. The comparison adds 1 or 0.
                repliesAlreadyOut += ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
            }
            ++answered;
            return HttpResponse::make(200, "together");
        });
        // Every request is on its way before the server gets to run.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(server().port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray request = "GET /together HTTP/1.1\r\nHost: x\r\n\r\n";
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            clients.push_back(fd);
            // Succeeds before the server has accepted, because the system completes connections to
            // a listening socket. No event loop runs in this for loop, so the three requests pile
            // up as intended.
            QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
            QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
        }
        // The event loop starts to run here, and with it the server. The calls of the handler see
        // 0, then 1, then 2 replies; if replies were kept back until the pass ended, the sum would
        // be 0.
        QTRY_COMPARE_WITH_TIMEOUT(answered, 3, waitMs);
        // The second answer was made after the first had left, the third after both.
        QCOMPARE(repliesAlreadyOut, 0 + 1 + 2);
        for (const int fd : clients) {
            ::close(fd);
        }
    }

    void parsesChunkedAndPipelinedRequests()
    {
        server().setHandler("*", QStringLiteral("/echo"), [](const RecordedRequest &request) {
            return HttpResponse::make(200, request.body);
        });
        // Two requests in one piece. The first has chunks of 5 and 7 bytes, which give the 12
        // bytes of "hello, world", one with an extension after its size, and ends with an empty
        // chunk and a trailer. The second closes the connection, which ends the exchange.
        const QByteArray answer = exchangeRaw(server().port(),
            "PUT /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
            "5;ext=1\r\nhello\r\n7\r\n, world\r\n0\r\nTrailer: t\r\n\r\n"
            "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nxyz");
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
        // The second status line must follow the first body directly: nothing is left over from
        // the chunk framing or the trailer, and the answers keep the order of the requests.
        QVERIFY2(answer.contains("\r\n\r\nhello, worldHTTP/1.1 200 OK\r\n"), answer.constData());
        QVERIFY2(answer.endsWith("\r\n\r\nxyz"), answer.constData());
        const auto requests = server().requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].body, QByteArray("hello, world"));
        // The hash covers the decoded body, not the chunk sizes and line ends around it.
        QCOMPARE(requests[0].bodySha1, QCryptographicHash::hash("hello, world", QCryptographicHash::Sha1).toHex());
        QCOMPARE(requests[1].connection, requests[0].connection);
    }

    void boundsItsRecord()
    {
        const QStringList paths = {QStringLiteral("/r1"), QStringLiteral("/r2"), QStringLiteral("/r3")};
        for (const QString &path : paths) {
            server().setReply("GET", path, HttpResponse::make(200, "x"));
        }
        server().setRecordedRequestLimit(2);
        for (const QString &path : paths) {
            // Sent one after another, each waited for, so the order of the records is certain.
            QCOMPARE(_net->sendAndWait("GET", _net->url(path))->error(), QNetworkReply::NoError);
        }
        const auto newest = server().requests();
        // Three requests with a limit of two: "/r1", the oldest, has been dropped, and the rest
        // stay in order of arrival.
        QCOMPARE(newest.size(), 2);
        QCOMPARE(newest[0].path, paths[1]);
        QCOMPARE(newest[1].path, paths[2]);

        // A limit of zero empties the existing record at once and keeps new requests out of it,
        // yet they are still answered, as the next request shows.
        server().setRecordedRequestLimit(0);
        QVERIFY(server().requests().isEmpty());
        QCOMPARE(_net->sendAndWait("GET", _net->url(paths[0]))->error(), QNetworkReply::NoError);
        QVERIFY(server().requests().isEmpty());
    }

    void refusesMalformedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << QByteArray("400");
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nBroken\r\n\r\n") << QByteArray("400");
        QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << QByteArray("400");
        QTest::newRow("negative length") << QByteArray("PUT / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << QByteArray("400");
        // With two different lengths it is undecided where the body ends and the next request
        // would begin, so the request is refused instead of one value being picked.
        QTest::newRow("two lengths") << QByteArray("PUT / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
                                     << QByteArray("400");
        QTest::newRow("bad chunk size") << QByteArray("PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << QByteArray("400");
        // The request is well formed but asks for a coding the server does not implement, hence
        // 501 where the broken ones get 400.
        QTest::newRow("unknown coding") << QByteArray("PUT / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n") << QByteArray("501");
        QTest::newRow("huge head") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n") << QByteArray("431");
    }

    void refusesMalformedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const QByteArray answer = exchangeRaw(server().port(), request);
        // The space after the status makes the comparison cover the whole number.
        QVERIFY2(answer.startsWith(QByteArray("HTTP/1.1 " + status + ' ')), answer.constData());
        // A refused request does not reach the record, so tests that count requests see only those
        // the server could parse.
        QVERIFY(server().requests().isEmpty());
    }

    void stagesFaults_data()
    {
        QTest::addColumn<HttpResponse::Fault>("fault");
        QTest::addColumn<HttpResponse::Framing>("framing");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("requests"); // at least this many reached the server

        using F = HttpResponse::Fault;
        using W = HttpResponse::Framing;
        // The same 10000 bytes that stagesFaults() scripts with withPattern(). The 1234 in the
        // rows below is its faultOffset, so these numbers must change together.
        const QByteArray body = HttpResponse::pattern(0, 10000);
        QTest::newRow("none") << F::None << W::ContentLength << int(QNetworkReply::NoError) << body << 1;
        QTest::newRow("chunked") << F::None << W::Chunked << int(QNetworkReply::NoError) << body << 1;
        // Without a length the end of the connection is the only mark of the end of the body, so
        // the client sees success. The same close under a promised Content-Length is an error, as
        // in the "truncate" row.
        QTest::newRow("no length") << F::None << W::CloseDelimited << int(QNetworkReply::NoError) << body << 1;
        QTest::newRow("close") << F::Close << W::ContentLength << int(QNetworkReply::RemoteHostClosedError) << QByteArray() << 1;
        // The client sends the request again on a new connection and gets the answer.
        QTest::newRow("drop first") << F::DropFirstConnection << W::ContentLength << int(QNetworkReply::NoError) << body << 2;
        QTest::newRow("truncate") << F::TruncateBody << W::ContentLength << int(QNetworkReply::RemoteHostClosedError)
                                  << body.left(1234) << 1;
        QTest::newRow("stall") << F::Stall << W::ContentLength << int(QNetworkReply::OperationCanceledError) << QByteArray() << 1;
        QTest::newRow("stall in body") << F::StallInBody << W::ContentLength << int(QNetworkReply::OperationCanceledError)
                                       << body.left(1234) << 1;
    }

    void stagesFaults()
    {
        QFETCH(HttpResponse::Fault, fault);
        QFETCH(HttpResponse::Framing, framing);
        QFETCH(int, error);
        QFETCH(QByteArray, received);
        QFETCH(int, requests);

        HttpResponse reply = HttpResponse::withPattern(200, 10000);
        reply.fault = fault;
        reply.faultOffset = 1234;
        reply.framing = framing;
        server().setReply("GET", QStringLiteral("/f"), reply);

        QNetworkRequest request(server().url(QStringLiteral("/f")));
        if (fault == HttpResponse::Fault::Stall || fault == HttpResponse::Fault::StallInBody) {
            // A stalled server is only noticed by the client giving up.
            request.setTransferTimeout(1000);
        }
        std::unique_ptr<QNetworkReply> r(_net->nam().get(request));
        QByteArray data;
        // Collects the body as it arrives, because a reply that ends in an error may be closed by
        // then and no longer give out what it had received.
        connect(r.get(), &QNetworkReply::readyRead, this, [&] { data += r->readAll(); });
        QVERIFY(waitForReply(r.get()));
        // Fetches what came after the last readyRead. A reply that was closed, as by the timeout,
        // must not be read any more.
        if (r->isOpen()) {
            data += r->readAll();
        }
        QCOMPARE(int(r->error()), error);
        QCOMPARE(data, received);
        const auto recorded = server().requests();
        // A lower bound, since the client may repeat a GET on its own when a connection ends
        // without an answer. Only the row that drops the first connection fixes the exact number,
        // 2.
        QVERIFY2(recorded.size() >= requests, QByteArray::number(recorded.size()).constData());
        if (fault == HttpResponse::Fault::DropFirstConnection) {
            QCOMPARE(recorded.size(), 2);
            QVERIFY(recorded[0].connection != recorded[1].connection);
            // Later uses answer normally.
            std::unique_ptr<QNetworkReply> again(_net->nam().get(request));
            QVERIFY(waitForReply(again.get()));
            QCOMPARE(again->readAll(), received);
            // The third use needed a single request, so the fault is spent after the first
            // connection.
            QCOMPARE(server().requests().size(), 3);
        }
    }

    void truncatedChunkedBodyEndsInsideAChunk()
    {
        // Checked on the wire: whether a client notices depends on how it races the close.
        HttpResponse reply = HttpResponse::withPattern(200, 10000);
        reply.framing = HttpResponse::Framing::Chunked;
        reply.fault = HttpResponse::Fault::TruncateBody;
        reply.faultOffset = 1234;
        server().setReply("GET", QStringLiteral("/f"), reply);
        const QByteArray answer = exchangeRaw(server().port(), "GET /f HTTP/1.1\r\n\r\n");
        QVERIFY2(answer.contains("Transfer-Encoding: chunked\r\n"), answer.constData());
        // 2710 is 10000 in hexadecimal: the chunk announces the whole body, but only its first
        // 1234 bytes follow, with neither the chunk's end nor the closing empty chunk.
        QVERIFY2(answer.endsWith(QByteArray("\r\n\r\n2710\r\n" + HttpResponse::pattern(0, 1234))), answer.constData());
    }

    void streamsLargeBodies_data() { addSchemeRows(); }

    void streamsLargeBodies()
    {
        QFETCH(bool, tls);
        // Large enough that it has to be streamed, and with 7 bytes extra so that the last piece
        // is not a full block.
        const qint64 size = 48 * 1024 * 1024 + 7;
        const QByteArray sha1 = patternSha1(size);
        // Limits only the bytes kept. The size and the hash are still taken over the whole body,
        // which is how the checks below can verify 48 MiB with 100000 bytes stored.
        server().setRecordedBodyLimit(100000);
        server().setReply("PUT", QStringLiteral("/big"), HttpResponse::make(204));
        server().setReply("GET", QStringLiteral("/big"), HttpResponse::withPattern(200, size));

        PatternDevice upload(size);
        auto put = _net->send("PUT", urlFor(tls, QStringLiteral("/big")), &upload);
        QVERIFY(waitForReply(put.get()));
        QCOMPARE(put->error(), QNetworkReply::NoError);
        const RecordedRequest recorded = server().requests().last();
        QCOMPARE(recorded.bodySize, size);
        QCOMPARE(recorded.body, HttpResponse::pattern(0, 100000));
        QCOMPARE(recorded.bodySha1, sha1);

        auto get = _net->send("GET", urlFor(tls, QStringLiteral("/big")));
        // Lets the reply hold about 1 MiB at most, so the server is slowed to the pace at which
        // the test reads instead of the body piling up in memory.
        get->setReadBufferSize(1 << 20);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        qint64 received = 0;
        connect(get.get(), &QNetworkReply::readyRead, this, [&] {
            const QByteArray chunk = get->readAll();
            received += chunk.size();
            hash.addData(chunk);
        });
        QVERIFY(waitForReply(get.get()));
        // Picks up bytes that were still in the reply when it finished. Left out, the count and
        // the hash could miss the tail of the body.
        const QByteArray rest = get->readAll();
        received += rest.size();
        hash.addData(rest);
        QCOMPARE(get->error(), QNetworkReply::NoError);
        QCOMPARE(received, size);
        QCOMPARE(hash.result().toHex(), sha1);
    }

    void fileShrinkingUnderItsAnswerEndsTheConnection_data() { addSchemeRows(); }

    void fileShrinkingUnderItsAnswerEndsTheConnection()
    {
        // Another party cuts the file while its body goes out: the body cannot be
        // completed, so the connection ends, and the server answers on.
        QFETCH(bool, tls);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("shrinking.bin"));
        const qint64 size = 16 * 1024 * 1024;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        server().setReply("GET", QStringLiteral("/shrinking"), HttpResponse::withFile(200, path));

        auto get = _net->send("GET", urlFor(tls, QStringLiteral("/shrinking")));
        // A small buffer keeps the client from taking much in advance, so most of the 16 MiB is
        // still to be read from the file when it is cut.
        get->setReadBufferSize(64 * 1024);
        bool cut = false;
        qint64 received = 0;
        connect(get.get(), &QNetworkReply::readyRead, this, [&] {
            if (!cut) {
                // Done on the first data to arrive, when the answer is certainly under way. The
                // flag records whether the cut worked; a failed one is tried again with the next
                // data.
                cut = QFile::resize(path, 1000);
            }
            received += get->readAll().size();
        });
        QVERIFY(waitForReply(get.get()));
        QVERIFY(cut);
        // The header promised the original 16 MiB. Ending the connection early is what tells the
        // client that the body is incomplete, instead of it taking a short body for a whole one.
        QCOMPARE(get->error(), QNetworkReply::RemoteHostClosedError);
        QVERIFY(received < size);

        server().setReply("GET", QStringLiteral("/after"), HttpResponse::make(200, "still here"));
        auto after = _net->sendAndWait("GET", urlFor(tls, QStringLiteral("/after")));
        QCOMPARE(after->error(), QNetworkReply::NoError);
        QCOMPARE(after->readAll(), QByteArray("still here"));
    }

    void answerEndingAfterThePeerLeftKeepsTheServerServing_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("reset"); // else the peer ends only its TLS session and reads on
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<bool>("truncated");

        QTest::newRow("https session ended, close") << true << false << QByteArray("close") << false;
        QTest::newRow("https session ended, truncated") << true << false << QByteArray() << true;
        QTest::newRow("https reset, keep-alive") << true << true << QByteArray() << false;
        QTest::newRow("http reset, keep-alive") << false << true << QByteArray() << false;
    }

    void answerEndingAfterThePeerLeftKeepsTheServerServing()
    {
        // The request and the end of the peer's side arrive together. The answer
        // is as long as the server queues at once, so the server finishes it only
        // when the socket reports that bytes went out, with the peer already gone.
        QFETCH(bool, tls);
        QFETCH(bool, reset);
        QFETCH(QByteArray, connection);
        QFETCH(bool, truncated);
        // Has to equal the amount the server queues in one go, or the rows no longer reach the
        // case described above. The truncated row promises 4 × 262144 = 1048576 bytes and stops
        // after 262144.
        constexpr qint64 queuedAtOnce = 256 * 1024;
        HttpResponse reply = HttpResponse::withPattern(200, truncated ? 4 * queuedAtOnce : queuedAtOnce);
        if (truncated) {
            reply.fault = HttpResponse::Fault::TruncateBody;
            reply.faultOffset = queuedAtOnce;
        }
        server().setReply("GET", QStringLiteral("/gone"), reply);

        int fd = loopbackDescriptorTo(tls ? server().tlsPort() : server().port());
        QVERIFY(fd >= 0);
        // Holds the variable by reference, so it sees the -1 that the reset branch leaves there
        // and does not close the same number twice. On the early returns of failed checks it still
        // closes the descriptor.
        const auto closeDescriptor = qScopeGuard([&fd] {
            if (fd >= 0) {
                ::close(fd);
            }
        });
        auto peer = std::make_unique<QSslSocket>();
        // The socket takes ownership of a duplicate and closes only that one. The connection
        // itself lasts until fd is closed as well.
        QVERIFY(peer->setSocketDescriptor(::dup(fd)));
        if (tls) {
            // Trust is not the subject here, so the peer accepts the server's certificate without
            // checking it against the test authority.
            peer->setPeerVerifyMode(QSslSocket::VerifyNone);
            peer->startClientEncryption();
            QTRY_VERIFY_WITH_TIMEOUT(peer->isEncrypted(), waitMs);
        }
        QByteArray request = "GET /gone HTTP/1.1\r\nHost: x\r\n";
        // The rows with an empty value send no such header, and an HTTP/1.1 connection then stays
        // open after the answer by default.
        if (!connection.isEmpty()) {
            request += "Connection: " + connection + "\r\n";
        }
        peer->write(request + "\r\n");
        // Flushed at once, so that the server sees the request and the peer's end in one read.
        QVERIFY(peer->flush());
        if (reset) {
            // Set before either descriptor is closed, because it takes effect with the last close:
            // abort() gives up the duplicate, and closing fd after it sends the reset.
            resetOnLastClose(fd);
            peer->abort();
            ::close(std::exchange(fd, -1));
            // Waits until the server has read the request. Without that, the final request could
            // be answered before the situation under test had come about.
            QTRY_COMPARE_WITH_TIMEOUT(server().requests().size(), 1, waitMs);
        } else {
            // The TLS session ends; the connection stays open under the first descriptor.
            peer->disconnectFromHost();
            peer->flush();
            // Unconnected means that the socket has nothing left to send and has let go of its
            // descriptor, so from here on only fd keeps the connection open.
            QCOMPARE(peer->state(), QAbstractSocket::UnconnectedState);
            // The reading loop below runs until recv() finds nothing more. On a blocking
            // descriptor that last call would hang inside the event handler.
            QVERIFY(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0);
            qint64 received = 0;
            // -1 as long as the stream is open, 0 after an orderly end, otherwise the error number
            // of the failed read.
            int endedBy = -1;
            QSocketNotifier readable(fd, QSocketNotifier::Read);
            connect(&readable, &QSocketNotifier::activated, this, [&] {
                char buffer[64 * 1024];
                ssize_t n;
                while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                    received += n;
                }
                // EAGAIN and EWOULDBLOCK only mean that no more bytes are there yet, and the
                // notifier will fire again. Anything else ends the stream.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    endedBy = n == 0 ? 0 : errno;
                    // An ended stream stays readable and would fire without end, so the notifier
                    // is switched off. The wait below takes this as its signal that the stream is
                    // over.
                    readable.setEnabled(false);
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(!readable.isEnabled(), waitMs);
            QCOMPARE(endedBy, 0); // an orderly end, not a reset
            // The whole answer (encrypted, so somewhat longer) went out before the close.
            QVERIFY2(received > queuedAtOnce, QByteArray::number(received).constData());
            QCOMPARE(server().requests().size(), 1);
        }

        server().setReply("GET", QStringLiteral("/after"), HttpResponse::make(200, "still here"));
        auto after = _net->sendAndWait("GET", urlFor(tls, QStringLiteral("/after")));
        QCOMPARE(after->error(), QNetworkReply::NoError);
        QCOMPARE(after->readAll(), QByteArray("still here"));
    }

    void servesStatus()
    {
        QJsonObject status = server().status();
        // Changes a copy of the current status, so the other fields remain, as the check for
        // "installed" confirms.
        status.insert(QStringLiteral("maintenance"), true);
        server().setStatus(status);
        auto r = _net->send("GET", server().tlsUrl(QStringLiteral("/status.php")));
        QVERIFY(waitForReply(r.get()));
        const QJsonObject answer = QJsonDocument::fromJson(r->readAll()).object();
        QVERIFY(answer.contains(QStringLiteral("installed")));
        QCOMPARE(answer.value(QStringLiteral("maintenance")).toBool(), true);
    }

    void runsAsAProgram()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QFile file(data.filePath(QStringLiteral("hello.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello from disk");
        // Closed before the program starts, so that the content is on disk and not still in the
        // buffer of QFile.
        file.close();

        QFile replies(data.filePath(QStringLiteral("replies.json")));
        QVERIFY(replies.open(QIODevice::WriteOnly));
        // The second entry names no method and is fetched with GET below. Its fault is written as
        // text, which the program has to translate into the server's own kind.
        replies.write(R"([{"method": "POST", "path": "/ocs/x", "status": 201, "headers": [["X-Thing", "one"]], "body": "scripted"},
                          {"path": "/flaky", "body": "second time", "fault": "drop-first-connection"}])");
        replies.close();

        QProcess program;
        program.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"),
            {QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--replies"), replies.fileName(), QStringLiteral("0"), data.path()});
        QVERIFY(program.waitForStarted(waitMs));
        QVERIFY(program.waitForReadyRead(waitMs));
        // The first line of output is a JSON object with both ports and the path of the
        // authority's certificate. It is the only way to learn the ports, since the command line
        // passes 0 instead of a fixed one.
        const QJsonObject ready = QJsonDocument::fromJson(program.readLine()).object();
        const int port = ready.value(QStringLiteral("http")).toInt();
        const int tlsPort = ready.value(QStringLiteral("https")).toInt();
        QVERIFY(port > 0 && tlsPort > 0);

        QFile authorityFile(ready.value(QStringLiteral("authority")).toString());
        QVERIFY(authorityFile.open(QIODevice::ReadOnly));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Added to the default authorities for this request only, and read now because the file is
        // gone once the program has ended.
        ssl.addCaCertificate(QSslCertificate(authorityFile.readAll()));
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/remote.php/dav/files/alice/hello.txt").arg(tlsPort)));
        request.setSslConfiguration(ssl);
        std::unique_ptr<QNetworkReply> r(_net->nam().get(request));
        QVERIFY(waitForReply(r.get()));
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(r->readAll(), QByteArray("hello from disk"));

        request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/status.php").arg(port)));
        std::unique_ptr<QNetworkReply> status(_net->nam().get(request));
        QVERIFY(waitForReply(status.get()));
        QVERIFY(QJsonDocument::fromJson(status->readAll()).object().contains(QStringLiteral("installed")));

        request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/ocs/x").arg(port)));
        std::unique_ptr<QNetworkReply> scripted(_net->nam().post(request, QByteArray("x")));
        QVERIFY(waitForReply(scripted.get()));
        QCOMPARE(scripted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(scripted->rawHeader("X-Thing"), QByteArray("one"));
        QCOMPARE(scripted->readAll(), QByteArray("scripted"));
        // The access manager sends the request again when the first connection drops.
        request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/flaky").arg(port)));
        std::unique_ptr<QNetworkReply> flaky(_net->nam().get(request));
        QVERIFY(waitForReply(flaky.get()));
        QCOMPARE(flaky->readAll(), QByteArray("second time"));

        program.terminate();
        QVERIFY(program.waitForFinished(waitMs));
        // QProcess reports a program killed by a signal as crashed. A normal exit with code 0
        // therefore shows that the program handled the request to terminate and shut down in
        // order.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Its certificates lived in a temporary directory that went with it.
        QVERIFY(!authorityFile.exists());
    }

    void waitsForADescriptorWithoutSpinning()
    {
        // The name must match the one given to VX_CHILD_SCENARIO above.
        const auto outcome = ChildProcess::run(QStringLiteral("serveWithoutDescriptors"));
        const QByteArray out = outcome.standardOutput;
        QVERIFY2(outcome.started && !outcome.crashed, outcome.standardError.constData());
        QVERIFY2(outcome.exitCode == 0, out.constData());
        // From "busy 0.02" and a line end it skips the 5 characters of "busy " and takes the rest
        // of that line, "0.02". The answer printed after it is cut off by the split.
        const QByteArray busy = out.mid(out.indexOf("busy ") + 5).split('\n').value(0);
        // A server that waits uses next to nothing; one that spins, all of a core.
        QVERIFY2(busy.toDouble() < 0.5, out.constData());
    }

    void programRefusesBadReplies_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QByteArray>("message");
        const QString replies = QStringLiteral("--replies");
        const QString drives = QStringLiteral("--drives");
        QTest::newRow("not an array") << replies << QByteArray(R"({"path": "/x"})") << QByteArray("is not a JSON array");
        QTest::newRow("no path") << replies << QByteArray(R"([{"body": "x"}])") << QByteArray("has no path");
        // The expected text starts with the path of the entry, so the message must say which entry
        // is at fault. Drives are named by their position instead, counted from 0.
        QTest::newRow("unknown fault") << replies << QByteArray(R"([{"path": "/x", "fault": "explode"}])") << QByteArray("/x: unknown fault explode");
        QTest::newRow("bad header") << replies << QByteArray(R"([{"path": "/x", "headers": [["only-name"]]}])") << QByteArray("/x: a header is not");
        QTest::newRow("drives not an object") << drives << QByteArray(R"([])") << QByteArray("not a JSON object with a \"drives\" array");
        QTest::newRow("drive without root") << drives << QByteArray(R"({"drives": [{"id": "x"}]})") << QByteArray("drive 0: a drive needs an \"id\" and a \"root\"");
    }

    void programRefusesBadReplies()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, replies);
        QFETCH(QByteArray, message);
        QTemporaryDir data;
        QFile file(data.filePath(QStringLiteral("replies.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(replies);
        file.close();
        QProcess program;
        program.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"), {option, file.fileName(), QStringLiteral("0"), data.path()});
        QVERIFY(program.waitForFinished(waitMs));
        QCOMPARE(program.exitCode(), 2);
        // The ready line must not appear: whoever starts the program waits for it and would take
        // the server as running.
        QVERIFY(program.readAllStandardOutput().isEmpty());
        const QByteArray error = program.readAllStandardError();
        QVERIFY2(error.contains(message), error.constData());
    }

    void programMakesItsDataDirectory_data()
    {
        QTest::addColumn<QString>("below");
        QTest::addColumn<bool>("serves");
        // A first run names a directory that is not there yet, even its parent.
        QTest::newRow("missing") << QStringLiteral("new/data") << true;
        // Below a file no directory can be made: a clear error, and the file stays.
        QTest::newRow("below a file") << QStringLiteral("file.txt/data") << false;
    }

    void programMakesItsDataDirectory()
    {
        QFETCH(QString, below);
        QFETCH(bool, serves);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        VX_WRITE_FILE(dir.filePath(QStringLiteral("file.txt")), "kept");
        const QString data = dir.filePath(below);
        QProcess program;
        program.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"), {QStringLiteral("--account"), QStringLiteral("0"), data});
        QVERIFY(program.waitForStarted(waitMs));
        if (!serves) {
            QVERIFY(program.waitForFinished(waitMs));
            QCOMPARE(program.exitCode(), 2);
            const QByteArray error = program.readAllStandardError();
            QVERIFY2(error.contains(QByteArray(QByteArray("cannot make the data directory ") + QFile::encodeName(data))), error.constData());
            // The failed attempt must not have replaced or emptied the file that stood in the way.
            QCOMPARE(readFile(dir.filePath(QStringLiteral("file.txt"))), QByteArray("kept"));
            return;
        }
        QVERIFY(program.waitForReadyRead(waitMs));
        // The line with the ports comes only once the program serves, so the directory must exist
        // by now.
        QVERIFY(QJsonDocument::fromJson(program.readLine()).object().value(QStringLiteral("https")).toInt() > 0);
        QVERIFY(QFileInfo(data).isDir());
        program.terminate();
        QVERIFY(program.waitForFinished(waitMs));
        QCOMPARE(program.exitCode(), 0);
    }

    void programServesGraphDrives()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        VX_WRITE_FILE(data.filePath(QStringLiteral("pic.png")), "not really a picture");
        const QString drives = data.filePath(QStringLiteral("drives.json"));
        // Two drives with a page size of 1 make two pages, so the listing has to be followed
        // through its link. The image is named relative to the data directory, where the test has
        // just put it.
        VX_WRITE_FILE(drives, R"({"pageSize": 1, "drives": [
            {"id": "p", "driveType": "personal", "name": "Alice", "root": "/remote.php/webdav", "image": "pic.png"},
            {"id": "a0ca6a90-a365-4782-871e-d44447bbc668$a0ca6a90-a365-4782-871e-d44447bbc668", "driveType": "virtual", "root": "/remote.php/webdav/", "trashed": true}]})");

        QProcess program;
        program.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"), {QStringLiteral("--drives"), drives, QStringLiteral("0"), data.path()});
        QVERIFY(program.waitForStarted(waitMs));
        QVERIFY(program.waitForReadyRead(waitMs));
        const int port = QJsonDocument::fromJson(program.readLine()).object().value(QStringLiteral("http")).toInt();
        // The result of the wait is left unused on purpose: a reply that did not arrive gives
        // empty content, and the comparisons below fail on that.
        const auto get = [&](const QUrl &url) {
            std::unique_ptr<QNetworkReply> reply(_net->nam().get(QNetworkRequest(url)));
            [[maybe_unused]] const bool done = waitForReply(reply.get());
            return reply;
        };
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const QJsonObject first = QJsonDocument::fromJson(get(base.resolved(QUrl(QStringLiteral("/graph/v1.0/me/drives"))))->readAll()).object();
        const QJsonObject personal = first.value(QStringLiteral("value")).toArray().first().toObject();
        // The configured root is only a path without a slash at its end. The answer must turn it
        // into a full address of this server and add the slash.
        QCOMPARE(personal.value(QStringLiteral("root")).toObject().value(QStringLiteral("webDavUrl")).toString(), base.toString() + QStringLiteral("/remote.php/webdav/"));
        const QJsonObject image = personal.value(QStringLiteral("special")).toArray().first().toObject();
        QCOMPARE(image.value(QStringLiteral("specialFolder")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("image"));
        // The picture is a file of the tree: its record and its GET agree on the ETag.
        const auto pictureReply = get(QUrl(image.value(QStringLiteral("webDavUrl")).toString()));
        QCOMPARE(pictureReply->readAll(), QByteArray("not really a picture"));
        QCOMPARE(image.value(QStringLiteral("eTag")).toString().toLatin1(), pictureReply->rawHeader("ETag"));

        const QUrl next(first.value(QStringLiteral("@odata.nextLink")).toString());
        // The link is a complete address and has to lead back to the port the program chose, not
        // to a default one.
        QCOMPARE(next.port(), port);
        const QJsonObject second = QJsonDocument::fromJson(get(next)->readAll()).object();
        // The last page carries no link, which is how a client knows to stop.
        QVERIFY(!second.contains(QStringLiteral("@odata.nextLink")));
        const QJsonObject shares = second.value(QStringLiteral("value")).toArray().first().toObject();
        // Two identifiers of 36 characters joined by a "$": 36 + 1 + 36 = 73, so the long form
        // comes through uncut.
        QCOMPARE(shares.value(QStringLiteral("id")).toString().size(), 73);
        // The plain "trashed" flag of the configuration appears in the answer as a state nested in
        // the drive's root.
        QCOMPARE(shares.value(QStringLiteral("root")).toObject().value(QStringLiteral("deleted")).toObject().value(QStringLiteral("state")).toString(),
            QStringLiteral("trashed"));
        program.terminate();
        QVERIFY(program.waitForFinished(waitMs));
    }
};

VX_TEST_MAIN(TestLoopbackServer)
#include "testloopbackserver.moc"
