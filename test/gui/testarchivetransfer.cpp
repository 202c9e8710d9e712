// The workspace archive's own transfer against the loopback server over TLS:
// what it trusts, the headers of the account it sends, the answers it hands
// back to the account's network stack, the ones it reports itself, an abort
// in the middle of a stalled body, and a large archive written as it comes.

#include "gui/workspaces/archivetransfer.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"

#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace VXS;
using namespace VXS::Test;
using Outcome = ArchiveTransfer::Outcome;

namespace {

// Each test gives the loopback server an answer, has ArchiveTransfer::requestFor() turn account,
// address, time limit and error page limit into a request, and runs an ArchiveTransfer that writes
// into a QSaveFile. The results are then read from the transfer, from the save file and from the
// requests the server recorded. init() builds a new server and account before a test or data row,
// and cleanup() drops them, so changes to approved certificates, cookies or proxy do not leak into
// the next one. The helpers above the class read and reset the peak memory of the process, which
// the large archive test needs.
constexpr int transferWaitMs = 30000;
constexpr qint64 transferErrorLimit = 1024;
const QString transferArchivePath = QStringLiteral("/archiver");

/** The largest resident set since the last reset, in KiB. */
qint64 transferPeakResidentKiB()
{
    // The wanted line reads like "VmHWM:   51200 kB": mid(6) drops the six characters of the
    // label, trimming removes the padding and the first word, 51200, is the value. Without the
    // file or the line the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Files under /proc report a size of zero, so the content is read in one go instead of in a
    // loop that relies on the size or on atEnd().
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Takes the reply by value and returns the changed copy, so a body made by withPattern() can be
// given a fault inside a single expression, as a data row needs.
HttpResponse transferReplyWithFault(HttpResponse reply, HttpResponse::Fault fault, qint64 offset)
{
    reply.fault = fault;
    reply.faultOffset = offset;
    return reply;
}

void resetTransferPeakResident()
{
    // On Linux, writing 5 here sets the peak back to the present resident size. If the file cannot
    // be opened, the older peak stays and growth is counted from there.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

} // namespace

class TestArchiveTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> _server;
    // Declared after the server, so it is also destroyed before it, the same order that cleanup()
    // follows.
    std::unique_ptr<Account> _account;
    QTemporaryDir _dir;

    QUrl archiveUrl() const
    {
        QUrl url = _server->tlsUrl(transferArchivePath);
        // The key appears twice and one value holds an escaped dollar sign;
        // sendsTheAccountsHeaders() expects the server to receive both unchanged, with %24 still
        // encoded.
        url.setQuery(QStringLiteral("id=p1%24root&id=p2"));
        return url;
    }

    ArchiveTransfer::Request requestTo(const QUrl &url) const
    {
        // requestFor() gives an optional. A refusal becomes a default Request here, so tests that
        // care about the refusal itself call requestFor() directly.
        const auto request = ArchiveTransfer::requestFor(_account.get(), url, std::chrono::seconds(120), transferErrorLimit);
        return request.value_or(ArchiveTransfer::Request());
    }

    /** Runs the transfer into the save file until it finishes by itself. */
    static bool runToEnd(ArchiveTransfer &transfer)
    {
        // The spy must exist before start(). wait() looks for an emission that comes after it is
        // called, so a transfer that finished inside start() would count as a failure, and so
        // would a second signal seen by then.
        QSignalSpy finished(&transfer, &ArchiveTransfer::finished);
        transfer.start();
        return finished.wait(transferWaitMs) && finished.size() == 1;
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        _account = makeTestAccount(*_server, true);
        auto *credentials = new TestCredentials(_account.get());
        credentials->setBearerToken("token-1");
        _account->setCredentials(credentials);
        _account->setApprovedCerts({_server->authority()});
    }

    void cleanup()
    {
        _account.reset();
        _server.reset();
    }

    void sendsTheAccountsHeaders()
    {
        const QUrl url = archiveUrl();
        // The account is handed over in requestFor(), so its cookie jar is filled before that
        // call. The header is expected to list the cookies in this order, joined by "; ".
        _account->accessManager()->cookieJar()->setCookiesFromUrl({QNetworkCookie("session", "s1"), QNetworkCookie("lb", "b2")}, url);
        _server->setReply("GET", transferArchivePath, HttpResponse::make(200, "PK\x05\x06"));
        const auto request = ArchiveTransfer::requestFor(_account.get(), url, std::chrono::seconds(120), transferErrorLimit);
        QVERIFY(request);
        QSaveFile file(_dir.filePath(QStringLiteral("headers.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        ArchiveTransfer transfer(*request, &file);
        QVERIFY(runToEnd(transfer));
        QCOMPARE(transfer.outcome(), Outcome::Complete);

        QCOMPARE(_server->requests().size(), 1);
        const RecordedRequest sent = _server->requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.path, transferArchivePath);
        QCOMPARE(sent.query, QStringLiteral("id=p1%24root&id=p2"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer token-1"));
        QCOMPARE(sent.header("Accept"), QByteArray("*/*"));
        QVERIFY(sent.header("User-Agent").startsWith("Mozilla/5.0"));
        QVERIFY(!sent.header("Accept-Language").isEmpty());
        // 36 characters is the length of a UUID without braces: 32 hexadecimal digits and 4
        // hyphens. Both headers have to carry the same one.
        QCOMPARE(sent.header("X-Request-ID").size(), 36);
        QCOMPARE(sent.header("Original-Request-ID"), sent.header("X-Request-ID"));
        QCOMPARE(sent.header("Cookie"), QByteArray("session=s1; lb=b2"));
        // Without this header the server is not asked to compress, so the bytes that arrive are
        // those of the archive.
        QVERIFY(!sent.hasHeader("Accept-Encoding"));
    }

    void trust_data()
    {
        // The word selects what trust() approves: "authority", "server", or nothing for other
        // values. It replaces the set that init() approved.
        QTest::addColumn<QString>("certificates");
        QTest::addColumn<bool>("otherAuthority");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("the approved authority") << QStringLiteral("authority") << false << Outcome::Complete;
        QTest::newRow("nothing approved") << QString() << false << Outcome::HandBack;
        QTest::newRow("a server of another authority") << QStringLiteral("authority") << true << Outcome::HandBack;
        // The toolkit accepts the approved server certificate itself; no partial chain here.
        QTest::newRow("only the server's own certificate approved") << QStringLiteral("server") << false << Outcome::HandBack;
    }

    void trust()
    {
        QFETCH(QString, certificates);
        QFETCH(bool, otherAuthority);
        QFETCH(Outcome, outcome);
        if (otherAuthority) {
            QVERIFY(_server->listenUntrustedTls());
        }
        const QUrl url = otherAuthority ? _server->untrustedTlsUrl(transferArchivePath) : _server->tlsUrl(transferArchivePath);
        QSet<QSslCertificate> approved;
        if (certificates == QLatin1String("authority")) {
            approved.insert(_server->authority());
        } else if (certificates == QLatin1String("server")) {
            approved.insert(_server->certificate());
            // A null certificate would approve nothing and also end in HandBack, so the row would
            // pass without having tried the server's certificate.
            QVERIFY(!approved.values().first().isNull());
        }
        _account->setApprovedCerts(approved);
        // The blank after \x04 ends the escape. Without it the "a" of "archive" would be read as a
        // further hexadecimal digit.
        _server->setReply("GET", transferArchivePath, HttpResponse::make(200, "PK\x03\x04 archive"));
        _server->clearRequests();

        QSaveFile file(_dir.filePath(QStringLiteral("trust.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        ArchiveTransfer transfer(requestTo(url), &file);
        QVERIFY(runToEnd(transfer));
        QCOMPARE(transfer.outcome(), outcome);
        if (outcome == Outcome::Complete) {
            QCOMPARE(transfer.status(), 200);
            QCOMPARE(transfer.signature(), QByteArray("PK\x03\x04"));
            // The save file collects its data in a temporary file, and the final name appears with
            // commit(), so the content can be read back from then on.
            QVERIFY(file.commit());
            QFile saved(file.fileName());
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), QByteArray("PK\x03\x04 archive"));
            return;
        }
        // Refused in the handshake: no request reached the server, nothing was written.
        QCOMPARE(_server->requests().size(), 0);
        QCOMPARE(transfer.bytesWritten(), qint64(0));
        QCOMPARE(file.size(), qint64(0));
    }

    void answers_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errorBody");
        QTest::newRow("authentication challenge") << HttpResponse::make(401, "sign in") << Outcome::HandBack << 401 << QByteArray();
        // The target uses a reserved top-level name that does not resolve. The transfer is
        // expected to report the 302 itself and leave the redirect to the account's network stack.
        QTest::newRow("redirect") << HttpResponse::make(302).setHeader("Location", "https://elsewhere.invalid/a.zip") << Outcome::HandBack << 302 << QByteArray();
        QTest::newRow("refused") << HttpResponse::make(403, "denied") << Outcome::Complete << 403 << QByteArray("denied");
        QTest::newRow("error page at the limit") << HttpResponse::withPattern(500, transferErrorLimit) << Outcome::Complete << 500 << HttpResponse::pattern(0, transferErrorLimit);
        // The limit is inclusive: 1024 bytes come back whole as the error body, while 1025 give
        // TooLarge and an empty one.
        QTest::newRow("error page over the limit") << HttpResponse::withPattern(500, transferErrorLimit + 1) << Outcome::TooLarge << 500 << QByteArray();
        QTest::newRow("connection closed without an answer") << HttpResponse::withFault(HttpResponse::Fault::Close) << Outcome::NetworkError << 0 << QByteArray();
        // The status line has arrived before the cut, so the status is 200 although the outcome is
        // an error; the row above, with no answer, has status 0.
        QTest::newRow("body cut off") << transferReplyWithFault(HttpResponse::withPattern(200, 4096), HttpResponse::Fault::TruncateBody, 1000) << Outcome::NetworkError << 200
                                      << QByteArray();
    }

    void answers()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(Outcome, outcome);
        QFETCH(int, status);
        QFETCH(QByteArray, errorBody);
        _server->setReply("GET", transferArchivePath, reply);
        QSaveFile file(_dir.filePath(QStringLiteral("answer.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        ArchiveTransfer transfer(requestTo(archiveUrl()), &file);
        QVERIFY(runToEnd(transfer));
        QCOMPARE(transfer.outcome(), outcome);
        QCOMPARE(transfer.status(), status);
        QCOMPARE(transfer.errorBody(), errorBody);
        // Only a 200 body goes into the destination.
        QCOMPARE(file.size(), status == 200 ? qint64(1000) : qint64(0));
    }

    void accountRulesItCannotFollow()
    {
        // The same call succeeds first and again at the end, so the refusals between them come
        // from the one thing changed each time: the address without TLS, the absent account, the
        // proxy.
        QVERIFY(ArchiveTransfer::requestFor(_account.get(), archiveUrl(), std::chrono::seconds(120), transferErrorLimit));
        QVERIFY(!ArchiveTransfer::requestFor(_account.get(), _server->url(transferArchivePath), std::chrono::seconds(120), transferErrorLimit));
        QVERIFY(!ArchiveTransfer::requestFor(nullptr, archiveUrl(), std::chrono::seconds(120), transferErrorLimit));
        _account->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128));
        QVERIFY(!ArchiveTransfer::requestFor(_account.get(), archiveUrl(), std::chrono::seconds(120), transferErrorLimit));
        _account->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QVERIFY(ArchiveTransfer::requestFor(_account.get(), archiveUrl(), std::chrono::seconds(120), transferErrorLimit));
    }

    void abortInAStalledBody()
    {
        // The body is announced as 4 MiB and stops after 1 MiB, which leaves the transfer waiting
        // with data already received.
        _server->setReply("GET", transferArchivePath, transferReplyWithFault(HttpResponse::withPattern(200, 4 << 20), HttpResponse::Fault::StallInBody, 1 << 20));
        QSaveFile file(_dir.filePath(QStringLiteral("stalled.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        auto transfer = std::make_unique<ArchiveTransfer>(requestTo(archiveUrl()), &file);
        QSignalSpy finished(transfer.get(), &ArchiveTransfer::finished);
        transfer->start();
        QTRY_VERIFY_WITH_TIMEOUT(_server->requests().size() == 1, transferWaitMs);
        // The server has sent what it will; the worker waits for more.
        QTest::qWait(200);
        transfer->abort();
        // Lets the event loop run, so that a finished signal queued before or during abort() would
        // be delivered and counted.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 0);
        // The destination is the caller's again: it can be dropped untouched.
        file.cancelWriting();
        QVERIFY(!file.commit());
        // Destroyed while the save file still exists, since the transfer was given a pointer to
        // it.
        transfer.reset();
        QVERIFY(!QFile::exists(file.fileName()));
    }

    void largeArchiveIsWrittenAsItComes()
    {
        // A sparse file: the served bytes cost no memory of the server.
        constexpr qint64 size = qint64(256) << 20;
        const QString served = _dir.filePath(QStringLiteral("served.zip"));
        {
            // The inner block closes the source before it is served. Four signature bytes are
            // written and resize() extends the file with zeros to 268435456 bytes.
            QFile source(served);
            QVERIFY(source.open(QIODevice::WriteOnly));
            QCOMPARE(source.write("PK\x03\x04", 4), qint64(4));
            QVERIFY(source.resize(size));
        }
        _server->setReply("GET", transferArchivePath, HttpResponse::withFile(200, served));
        QSaveFile file(_dir.filePath(QStringLiteral("large.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        ArchiveTransfer transfer(requestTo(archiveUrl()), &file);
        // Reset after the set-up and just before the first reading, so that peaks of earlier tests
        // do not hide the growth of this one. Where /proc is absent both readings are -1 and the
        // growth is 0.
        resetTransferPeakResident();
        const qint64 before = transferPeakResidentKiB();
        QVERIFY(runToEnd(transfer));
        const qint64 growth = transferPeakResidentKiB() - before;
        QCOMPARE(transfer.outcome(), Outcome::Complete);
        QCOMPARE(transfer.bytesWritten(), size);
        QVERIFY(file.commit());
        QCOMPARE(QFileInfo(file.fileName()).size(), size);
        // Held in memory it would be 256 MiB more; streamed, a few buffers.
        QVERIFY2(growth < 64 * 1024, qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(growth)));
    }
};

VX_TEST_MAIN(TestArchiveTransfer)
#include "testarchivetransfer.moc"
