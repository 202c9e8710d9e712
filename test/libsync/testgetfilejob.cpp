// The download request against the loopback server: the header checks and the
// device they protect, resuming, redirects and errors, bounded streaming,
// failing devices, time-outs and bodies cut short.

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/getfilejob.h"

#include "common/utility.h"

#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QAbstractNetworkCache>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::RecordedRequest;

Q_DECLARE_METATYPE(VXS::Test::HttpResponse::Framing)

namespace VXS::Test {

// A device that keeps a digest of what it is given rather than the bytes, and
// notes the largest single write and the most the reply held before it.
class MeteredDevice : public QIODevice
{
    Q_OBJECT
public:
    qint64 capacity = -1; // writes beyond this many bytes are cut short
    bool refuseReopen = false;
    std::function<qint64()> replyBuffered;

    qint64 written = 0;
    qint64 largestWrite = 0;
    qint64 largestReplyBuffer = 0;
    QCryptographicHash digest{QCryptographicHash::Sha1};

    bool open(OpenMode mode) override
    {
        if (refuseReopen && openCount++ > 0) {
            setErrorString(QStringLiteral("the device is gone"));
            return false;
        }
        return QIODevice::open(mode);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 len) override
    {
        largestWrite = qMax(largestWrite, len);
        if (replyBuffered) {
            largestReplyBuffer = qMax(largestReplyBuffer, replyBuffered() + len);
        }
        const qint64 accepted = capacity < 0 ? len : qBound<qint64>(0, capacity - written, len);
        digest.addData(QByteArrayView(data, accepted));
        written += accepted;
        if (accepted < len) {
            setErrorString(QStringLiteral("the medium is full"));
        }
        return accepted;
    }

private:
    int openCount = 0;
};

} // namespace VXS::Test

using VXS::Test::MeteredDevice;

namespace {

// What a finished job showed; read in finishedSignal, before the job goes.
struct Outcome
{
    bool ended = false;
    SyncFileItem::Status status = SyncFileItem::NoStatus;
    QString error;
    QString etag;
    qint64 lastModified = -1;
    qint64 resumeStart = -1;
    int httpStatus = 0;
    QNetworkReply::NetworkError replyError = QNetworkReply::NoError;
    QByteArray replyBody;

    /** The job's diagnosis; empty when it left the reply's result alone. */
    QString failure() const { return status == SyncFileItem::NoStatus ? QString() : error; }
};

const QString filePath = QStringLiteral("/file");
const QByteArray fileBytes = HttpResponse::pattern(0, 5000);

HttpResponse tagged(int status, const QByteArray &body, const QByteArray &etag = "\"abc\"")
{
    return HttpResponse::make(status, body).setHeader("ETag", etag);
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

class TestGetFileJob : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    std::unique_ptr<Account> _account;
    QPointer<VXS::Test::TestCredentials> _credentials;
    std::unique_ptr<QTemporaryDir> _dir;

    GETFileJob *makeJob(QIODevice *device, qint64 resumeStart = 0, const QString &resumeEtag = {}, const QString &path = filePath)
    {
        return new GETFileJob(_account.get(), _account->url(), path, device, {}, resumeEtag, resumeStart);
    }

    // Starts the job and waits until it has finished.
    std::shared_ptr<Outcome> run(GETFileJob *job)
    {
        auto outcome = std::make_shared<Outcome>();
        connect(job, &AbstractNetworkJob::finishedSignal, this, [outcome, job] {
            outcome->status = job->errorStatus();
            outcome->error = job->errorString();
            outcome->etag = job->etag();
            outcome->lastModified = job->lastModified();
            outcome->resumeStart = job->resumeStart();
            outcome->httpStatus = job->httpStatusCode();
            if (QNetworkReply *reply = job->reply()) {
                outcome->replyError = reply->error();
                outcome->replyBody = reply->readAll();
            }
            outcome->ended = true;
        });
        // A real event loop: QTRY's pauses between rounds would throttle the body
        // to one 16 KiB read buffer per pause.
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        [[maybe_unused]] const bool ended = finished.wait(60000);
        return outcome;
    }

    // A download file that already holds the first `size` bytes, open for appending as a resumed download keeps it.
    std::unique_ptr<QFile> partialFile(qint64 size)
    {
        const QString path = _dir->filePath(QStringLiteral("partial"));
        if (!VXS::Test::writeFile(path, fileBytes.left(size))) {
            return nullptr;
        }
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
            return nullptr;
        }
        return file;
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        _account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), _server->url());
        _credentials = new VXS::Test::TestCredentials(_account.get());
        _account->setCredentials(_credentials);
    }

    void cleanup()
    {
        _account.reset();
        QTest::qWait(0);
        _server.reset();
    }

    void headerChecks_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<qint64>("resumeStart");
        QTest::addColumn<QString>("resumeEtag");
        QTest::addColumn<qint64>("expectedLength");
        QTest::addColumn<QString>("error"); // empty: the body is accepted
        QTest::addColumn<QString>("etag");
        QTest::addColumn<QByteArray>("device");

        const QString abc = QStringLiteral("abc");
        const QByteArray start = fileBytes.left(1000);
        const HttpResponse resumed = tagged(206, fileBytes.mid(1000)).setHeader("Content-Range", "bytes 1000-4999/5000");

        QTest::newRow("whole file") << tagged(200, fileBytes) << qint64(0) << QString() << qint64(5000) << QString() << abc << fileBytes;
        QTest::newRow("resumed") << resumed << qint64(1000) << abc << qint64(4000) << QString() << abc << fileBytes;
        QTest::newRow("weak gzip tag") << tagged(200, fileBytes, "W/\"abc-gzip\"") << qint64(0) << QString() << qint64(-1) << QString() << abc << fileBytes;
        QTest::newRow("VX-ETag first") << tagged(200, fileBytes, "\"other\"").setHeader("VX-ETag", "\"abc\"") << qint64(0) << abc << qint64(-1)
                                       << QString() << abc << fileBytes;
        // A close-delimited whole file without Content-Range: the partial file starts over.
        HttpResponse ignored = tagged(200, fileBytes);
        ignored.framing = HttpResponse::Framing::CloseDelimited;
        QTest::newRow("range ignored") << ignored << qint64(1000) << abc << qint64(-1) << QString() << abc << fileBytes;

        QTest::newRow("no tag") << HttpResponse::make(200, fileBytes) << qint64(0) << QString() << qint64(-1)
                                << QStringLiteral("No E-Tag received from server, check Proxy/Gateway") << QString() << QByteArray();
        QTest::newRow("no tag while resuming") << HttpResponse(resumed).setHeader("ETag", "") << qint64(1000) << abc << qint64(4000)
                                               << QStringLiteral("No E-Tag received from server, check Proxy/Gateway") << QString() << start;
        QTest::newRow("other tag") << HttpResponse(resumed).setHeader("ETag", "\"xyz\"") << qint64(1000) << abc << qint64(4000)
                                   << QStringLiteral("We received a different E-Tag for resuming. Retrying next time.") << QStringLiteral("xyz") << start;
        // The full length fails the length check before the missing range is looked at.
        QTest::newRow("length before range") << tagged(200, fileBytes) << qint64(1000) << abc << qint64(4000)
                                             << QStringLiteral("We received an unexpected download Content-Length.") << abc << start;
        QTest::newRow("wrong range") << tagged(206, fileBytes.left(100)).setHeader("Content-Range", "bytes 0-99/100") << qint64(1000) << abc
                                     << qint64(-1) << QStringLiteral("Server returned wrong content-range") << abc << start;
    }

    // The device sees nothing of a reply that fails a check.
    void headerChecks()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(qint64, resumeStart);
        QFETCH(QString, resumeEtag);
        QFETCH(qint64, expectedLength);
        QFETCH(QString, error);
        QFETCH(QString, etag);
        QFETCH(QByteArray, device);
        _server->setReply("GET", filePath, reply);
        auto file = partialFile(resumeStart);
        QVERIFY(file);

        auto *job = makeJob(file.get(), resumeStart, resumeEtag);
        job->setExpectedContentLength(expectedLength);
        QCOMPARE(job->priority(), QNetworkRequest::LowPriority);
        QCOMPARE(job->currentDownloadPosition(), resumeStart);
        const auto outcome = run(job);
        QVERIFY(outcome->ended);
        file->close();

        QCOMPARE(VXS::Test::readFile(file->fileName()), device);
        QCOMPARE(outcome->failure(), error);
        QCOMPARE(outcome->status, error.isEmpty() ? SyncFileItem::NoStatus : SyncFileItem::NormalError);
        QCOMPARE(outcome->replyError, error.isEmpty() ? QNetworkReply::NoError : QNetworkReply::OperationCanceledError);
        QCOMPARE(outcome->etag, etag);
        if (error.isEmpty()) {
            QCOMPARE(outcome->resumeStart, reply.header("Content-Range").isEmpty() ? 0 : resumeStart);
        }

        // The toolkit sends a GET once more on its own when the connection closes
        // before it has read any of the reply; a close-delimited reply can meet
        // that on a loaded machine. Every request sent must still be the same.
        const auto requests = _server->requests();
        if (reply.framing == HttpResponse::Framing::CloseDelimited) {
            QVERIFY(!requests.isEmpty() && requests.size() <= 2);
        } else {
            QCOMPARE(requests.size(), 1);
        }
        for (const auto &request : requests) {
            QCOMPARE(request.header("Range"), resumeStart > 0 ? QByteArray("bytes=1000-") : QByteArray());
            QCOMPARE(request.header("Accept-Ranges"), resumeStart > 0 ? QByteArray("bytes") : QByteArray());
        }
    }

    void downloadIsNeverAnsweredFromTheDiskCache()
    {
        // An earlier request of the account left a fresh cache entry for the URL.
        _server->setReply("GET", filePath, tagged(200, "old version", "\"v1\"").setHeader("Cache-Control", "max-age=3600"));
        QNetworkRequest cached;
        cached.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
        QNetworkReply *earlier = _account->sendRawRequest("GET", Utility::concatUrlPath(_account->url(), filePath), cached);
        QVERIFY(earlier);
        QSignalSpy earlierFinished(earlier, &QNetworkReply::finished);
        QVERIFY(earlierFinished.wait());
        QCOMPARE(earlier->readAll(), QByteArray("old version"));
        QVERIFY(_account->accessManager()->cache());
        QVERIFY(_account->accessManager()->cache()->metaData(earlier->url()).isValid());
        earlier->deleteLater();

        _server->setReply("GET", filePath, tagged(200, "new version", "\"v2\""));
        _server->clearRequests();
        QBuffer device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        const auto outcome = run(makeJob(&device));
        QVERIFY(outcome->ended);
        QCOMPARE(outcome->failure(), QString());
        QCOMPARE(device.data(), QByteArray("new version"));
        QCOMPARE(outcome->etag, QStringLiteral("v2"));
        QCOMPARE(_server->requests().size(), 1);
    }

    void ignoredRangeWithDeviceThatCannotReopen()
    {
        _server->setReply("GET", filePath, tagged(200, fileBytes));
        MeteredDevice device;
        device.refuseReopen = true;
        QVERIFY(device.open(QIODevice::WriteOnly));

        const auto outcome = run(makeJob(&device, 1000));
        QCOMPARE(outcome->status, SyncFileItem::NormalError);
        QCOMPARE(outcome->error, QStringLiteral("the device is gone"));
        QCOMPARE(device.written, 0);
        QVERIFY(!device.isOpen());
    }

    void redirectAndAuthenticationRepliesAreNotTheFile_data()
    {
        QTest::addColumn<HttpResponse>("first");
        QTest::addColumn<HttpResponse>("second");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("device");

        const HttpResponse redirect = HttpResponse::make(302, "moved elsewhere").setHeader("Location", "/elsewhere");
        const HttpResponse unauthorized = HttpResponse::make(401, "who are you").setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
        const QString noTag = QStringLiteral("No E-Tag received from server, check Proxy/Gateway");
        QTest::newRow("302, then the file") << redirect << tagged(200, fileBytes) << QString() << fileBytes;
        QTest::newRow("302, then no tag") << redirect << HttpResponse::make(200, fileBytes) << noTag << QByteArray();
        QTest::newRow("401, then the file") << unauthorized << tagged(200, fileBytes) << QString() << fileBytes;
        QTest::newRow("401, then no tag") << unauthorized << HttpResponse::make(200, fileBytes) << noTag << QByteArray();
    }

    // The re-sent request's reply goes through every check again.
    void redirectAndAuthenticationRepliesAreNotTheFile()
    {
        QFETCH(HttpResponse, first);
        QFETCH(HttpResponse, second);
        QFETCH(QString, error);
        QFETCH(QByteArray, device);
        int served = 0;
        _server->setHandler("GET", filePath, [&](const RecordedRequest &) { return served++ == 0 ? first : second; });
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));

        const auto outcome = run(makeJob(&buffer));
        QCOMPARE(served, 2);
        QCOMPARE(buffer.data(), device);
        QCOMPARE(outcome->failure(), error);
        QCOMPARE(outcome->replyError, error.isEmpty() ? QNetworkReply::NoError : QNetworkReply::OperationCanceledError);
    }

    void errorBodyStaysInTheReply()
    {
        const QByteArray body = "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\" xmlns:s=\"http://sabredav.org/ns\"><s:message>gone</s:message></d:error>";
        _server->setReply("GET", filePath, HttpResponse::make(404, body, "application/xml").setHeader("ETag", "\"abc\""));
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));

        const auto outcome = run(makeJob(&buffer));
        QCOMPARE(outcome->httpStatus, 404);
        QCOMPARE(outcome->replyError, QNetworkReply::ContentNotFoundError);
        QCOMPARE(outcome->replyBody, body);
        QCOMPARE(buffer.data(), QByteArray());
        QCOMPARE(outcome->status, SyncFileItem::NoStatus);
        QVERIFY(!outcome->error.isEmpty());
    }

    // A large file from the WebDAV tree passes through the two small buffers only.
    void largeFileIsStreamedThroughBoundedBuffers()
    {
        const qint64 size = 20 * 1000 * 1000;
        const QByteArray content = HttpResponse::pattern(0, size);
        VX_WRITE_FILE(_dir->filePath(QStringLiteral("large.bin")), content);
        const QDateTime mtime = QFileInfo(_dir->filePath(QStringLiteral("large.bin"))).lastModified();
        _server->serveDirectory(QStringLiteral("/dav/"), _dir->path());

        MeteredDevice device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        auto *job = makeJob(&device, 0, {}, QStringLiteral("/dav/large.bin"));
        job->setExpectedContentLength(size);
        device.replyBuffered = [job] { return job->reply() ? job->reply()->bytesAvailable() : 0; };
        QList<qint64> progress;
        connect(job, &GETFileJob::downloadProgress, this, [&progress](qint64 received, qint64) { progress.append(received); });

        const auto outcome = run(job);
        QCOMPARE(outcome->replyError, QNetworkReply::NoError);
        QCOMPARE(device.written, size);
        QCOMPARE(device.digest.result(), sha1(content));
        QVERIFY2(device.largestWrite <= 1024 * 1024, QByteArray::number(device.largestWrite));
        // The reply's read buffer is 1 MiB; the network layer may have one more
        // piece in flight when it delivers, never the whole file.
        QVERIFY2(device.largestReplyBuffer <= 4 * 1024 * 1024, QByteArray::number(device.largestReplyBuffer));
        QCOMPARE(progress.last(), size);
        QCOMPARE(outcome->lastModified, mtime.toSecsSinceEpoch());
        QVERIFY(!outcome->etag.isEmpty());
        QVERIFY(!outcome->etag.contains(QLatin1Char('"')));
    }

    void shortWriteEndsWithTheDevicesError()
    {
        _server->setReply("GET", filePath, tagged(200, HttpResponse::pattern(0, 100000)));
        MeteredDevice device;
        device.capacity = 10000;
        QVERIFY(device.open(QIODevice::WriteOnly));

        const auto outcome = run(makeJob(&device));
        QCOMPARE(outcome->status, SyncFileItem::NormalError);
        QCOMPARE(outcome->error, QStringLiteral("the medium is full"));
        QCOMPARE(device.written, 10000);
    }

    void stallEndsWithConnectionTimeout()
    {
        _server->setReply("GET", filePath, tagged(200, HttpResponse::pattern(0, 100000)));
        _server->addFault("GET", filePath, HttpResponse::Fault::StallInBody, 1, 30000);
        MeteredDevice device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        auto *job = makeJob(&device);
        job->setTimeout(std::chrono::seconds(1));

        const auto outcome = run(job);
        QCOMPARE(outcome->status, SyncFileItem::FatalError);
        QCOMPARE(outcome->error, QStringLiteral("Connection Timeout"));
        QCOMPARE(device.written, 30000);
        QCOMPARE(device.digest.result(), sha1(HttpResponse::pattern(0, 30000)));
    }

    void bodyCutShort_data()
    {
        QTest::addColumn<HttpResponse::Framing>("framing");
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<QNetworkReply::NetworkError>("replyError");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<bool>("maySucceed");
        QTest::newRow("content-length") << HttpResponse::Framing::ContentLength << qint64(30000) << QNetworkReply::RemoteHostClosedError
                                        << SyncFileItem::NoStatus << false;
        QTest::newRow("chunked, inside a chunk") << HttpResponse::Framing::Chunked << qint64(30000) << QNetworkReply::RemoteHostClosedError
                                                 << SyncFileItem::NoStatus << true;
        QTest::newRow("chunked, after a whole chunk") << HttpResponse::Framing::Chunked << qint64(65536) << QNetworkReply::RemoteHostClosedError
                                                      << SyncFileItem::NoStatus << true;
        QTest::newRow("close-delimited") << HttpResponse::Framing::CloseDelimited << qint64(30000) << QNetworkReply::NoError
                                         << SyncFileItem::NoStatus << false;
    }

    // What the job reports for a body the server cut short, and what arrived.
    // With Qt 6.4.2: a cut inside a chunk or before the announced length fails
    // the reply; a close-delimited body cannot tell and ends as a success. A
    // chunked body cut after a whole chunk fails the reply as well while the
    // cut lies within the reply's read buffer (1 MiB); with a small buffer the
    // network layer stopped reading before the close and the transfer time-out
    // had to end it.
    // A cut in a chunked body fails the reply most of the time, but when the
    // close reaches Qt together with the last bytes it ends as a success as well
    // (seen under load for a cut after a whole chunk too): the body's checksum
    // and size checks of the download, not the reply, catch such a file.
    void bodyCutShort()
    {
        QFETCH(HttpResponse::Framing, framing);
        QFETCH(qint64, cut);
        QFETCH(QNetworkReply::NetworkError, replyError);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(bool, maySucceed);
        HttpResponse reply = tagged(200, HttpResponse::pattern(0, 100000));
        reply.framing = framing;
        _server->setReply("GET", filePath, reply);
        _server->addFault("GET", filePath, HttpResponse::Fault::TruncateBody, 1, cut);
        MeteredDevice device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        auto *job = makeJob(&device);
        job->setTimeout(std::chrono::seconds(5));

        const auto outcome = run(job);
        QVERIFY(outcome->ended);
        if (!(maySucceed && outcome->replyError == QNetworkReply::NoError)) {
            QCOMPARE(outcome->replyError, replyError);
        }
        QCOMPARE(outcome->status, status);
        // A failed reply may drop what it still held; what arrived is the file's start.
        if (outcome->replyError == QNetworkReply::NoError && framing == HttpResponse::Framing::CloseDelimited) {
            QCOMPARE(device.written, cut);
        }
        QVERIFY(device.written <= cut);
        QCOMPARE(device.digest.result(), sha1(HttpResponse::pattern(0, device.written)));
    }
};

VX_TEST_MAIN(TestGetFileJob)
#include "testgetfilejob.moc"
