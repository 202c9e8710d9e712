// The requests of remote propagation against the loopback server: DELETE and
// MOVE, and how a failed request becomes an item status.

#include "libsync/account.h"
#include "libsync/networkjobs/deletejob.h"
#include "libsync/networkjobs/movejob.h"
#include "libsync/propagateremotedelete.h"

#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

using namespace VXS;
using VXS::Test::RecordedRequest;

namespace {

// Sends DELETE and MOVE jobs to a loopback server over a temporary directory, and checks both the
// recorded request and what became of the files. classifyNetworkError is tested without the
// network, as a table from error, HTTP status and body to an item status. Tests with requests go
// through runForStatus, which returns when the job object is gone, so the last request and the
// tree can be read right after it. init builds server, directory and account in that order,
// because the account is made from the running server; cleanup drops the account first.
constexpr int waitMsRemoteJobs = 30000;

/** Starts the job and waits for its one finishedSignal; the reply's status, or -1 when the job did not end. */
int runForStatus(AbstractNetworkJob *job, QNetworkReply::NetworkError *error = nullptr)
{
    // Stays -1 when no finishedSignal arrives, which no HTTP status can be mistaken for.
    int status = -1;
    int ends = 0;
    // Status and error are read inside the handler, because the job no longer exists when the wait
    // below ends.
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, job, [&] {
        ++ends;
        status = job->httpStatusCode();
        // A job can end without a reply; the caller then gets UnknownNetworkError rather than a
        // value left from before.
        if (error) {
            *error = job->reply() ? job->reply()->error() : QNetworkReply::UnknownNetworkError;
        }
    });
    // Turns null when the job is deleted. Waiting for that instead of the first signal means that
    // a second finishedSignal is counted too: ends would be 2 and the result -1.
    QPointer<AbstractNetworkJob> alive(job);
    job->start();
    if (!QTest::qWaitFor([&] { return alive.isNull(); }, waitMsRemoteJobs) || ends != 1) {
        return -1;
    }
    return status;
}

} // namespace

class TestRemoteJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    // The jobs get this as a raw pointer, so it has to outlive them.
    std::unique_ptr<Account> _account;
    std::unique_ptr<QTemporaryDir> _tree;

    QString local(const QString &relative) const { return _tree->filePath(relative); }

    // With no request recorded the index is -1, for which value() returns a default-constructed
    // entry, and the comparisons in the test then fail normally.
    RecordedRequest lastRequest() const { return _server->requests().value(_server->requests().size() - 1); }

    MoveJob *moveJob(const QString &from, const QString &to, const QMap<QByteArray, QByteArray> &extraHeaders = {})
    {
        // The source is relative to the account's URL, the destination an absolute path on the
        // server. Both are passed unencoded; percent-encoding is left to the job.
        return new MoveJob(_account.get(), _account->url(), QStringLiteral("dav/") + from, QStringLiteral("/dav/") + to, extraHeaders);
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        _tree = std::make_unique<QTemporaryDir>();
        QVERIFY(_tree->isValid());
        // Maps /dav/ to the temporary directory, so dav/a.txt in a request and local("a.txt") are
        // the same file.
        _server->serveDirectory(QStringLiteral("/dav/"), _tree->path());
        _account = VXS::Test::makeTestAccount(*_server);
    }

    void cleanup()
    {
        _account.reset();
        // Gives the event loop one turn, so that events left over from the account are handled
        // while the server still exists.
        QTest::qWait(0);
        _server.reset();
        _tree.reset();
    }

    void classification_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<int>("httpCode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<bool>("anotherSync");

        const QByteArray maintenance = R"(<s:exception>Sabre\DAV\Exception\ServiceUnavailable</s:exception>)";
        // Contains the maintenance exception as well, so the "503 storage hint" row shows that the
        // storage text outweighs it: NormalError instead of FatalError.
        const QByteArray storageHint = maintenance + "<s:message>Storage is temporarily not available</s:message>";
        using E = QNetworkReply::NetworkError;
        using S = SyncFileItem::Status;
        // Also an error value below 200, but the one among these network failures that costs just
        // the item and not the whole run.
        QTest::newRow("closed connection") << E::RemoteHostClosedError << 0 << QByteArray() << S::NormalError << false;
        QTest::newRow("connection refused") << E::ConnectionRefusedError << 0 << QByteArray() << S::FatalError << false;
        QTest::newRow("time-out") << E::TimeoutError << 0 << QByteArray() << S::FatalError << false;
        QTest::newRow("cancelled") << E::OperationCanceledError << 0 << QByteArray() << S::FatalError << false;
        QTest::newRow("tls") << E::SslHandshakeFailedError << 0 << QByteArray() << S::FatalError << false;
        QTest::newRow("proxy") << E::ProxyConnectionRefusedError << 0 << QByteArray() << S::FatalError << false;
        // UnknownProxyError has the value 199, the last one before the content errors begin, and
        // so marks the upper edge of the fatal range.
        QTest::newRow("unknown proxy error") << E::UnknownProxyError << 0 << QByteArray() << S::FatalError << false;
        // A network error below 200 wins over any HTTP status.
        QTest::newRow("time-out with 423") << E::TimeoutError << 423 << QByteArray() << S::FatalError << false;
        // 423 and 425 share the status Message, yet 423 alone of the two asks for another sync.
        // 502 and 412 differ in the same way under SoftError.
        QTest::newRow("423 locked") << E::UnknownContentError << 423 << QByteArray() << S::Message << true;
        QTest::newRow("425 too early") << E::UnknownContentError << 425 << QByteArray() << S::Message << false;
        QTest::newRow("502 bad gateway") << E::UnknownServerError << 502 << QByteArray() << S::SoftError << true;
        QTest::newRow("412 precondition") << E::UnknownContentError << 412 << QByteArray() << S::SoftError << false;
        // The body decides here: the same error and code without a body give NormalError two rows
        // further down.
        QTest::newRow("503 maintenance") << E::ServiceUnavailableError << 503 << maintenance << S::FatalError << false;
        QTest::newRow("503 storage hint") << E::ServiceUnavailableError << 503 << storageHint << S::NormalError << false;
        QTest::newRow("503 no body") << E::ServiceUnavailableError << 503 << QByteArray() << S::NormalError << false;
        QTest::newRow("404 not found") << E::ContentNotFoundError << 404 << QByteArray() << S::NormalError << false;
        QTest::newRow("500") << E::InternalServerError << 500 << QByteArray() << S::NormalError << false;
        // NoError is 0 and thus below 200 as well, but it must not be caught by the fatal range.
        QTest::newRow("no error, 200") << E::NoError << 200 << QByteArray() << S::NormalError << false;
    }

    void classification()
    {
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(int, httpCode);
        QFETCH(QByteArray, body);
        QFETCH(SyncFileItem::Status, status);
        QFETCH(bool, anotherSync);

        // Starts as false, so rows that expect false show that the call did not raise it.
        bool flag = false;
        QCOMPARE(classifyNetworkError(error, httpCode, &flag, body), status);
        QCOMPARE(flag, anotherSync);
        // Without a flag the status is the same.
        QCOMPARE(classifyNetworkError(error, httpCode, nullptr, body), status);
    }

    void deleteRemovesFilesAndTrees()
    {
        VX_WRITE_FILE(local(QStringLiteral("a.txt")), "a");
        VX_WRITE_FILE(local(QStringLiteral("dir/sub/b.txt")), "b");

        QCOMPARE(runForStatus(new DeleteJob(_account.get(), _account->url(), QStringLiteral("dav/a.txt"))), 204);
        QVERIFY(!QFileInfo::exists(local(QStringLiteral("a.txt"))));
        const RecordedRequest sent = lastRequest();
        QCOMPARE(sent.method, QByteArray("DELETE"));
        QCOMPARE(sent.path, QStringLiteral("/dav/a.txt"));
        QCOMPARE(sent.bodySize, 0);

        // One request for the directory takes sub/b.txt along with it.
        QCOMPARE(runForStatus(new DeleteJob(_account.get(), _account->url(), QStringLiteral("dav/dir"))), 204);
        QVERIFY(!QFileInfo::exists(local(QStringLiteral("dir"))));

        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        // The directory is gone by now. The job reports the plain 404; treating that as a
        // successful deletion is left to the propagation above it.
        QCOMPARE(runForStatus(new DeleteJob(_account.get(), _account->url(), QStringLiteral("dav/dir")), &error), 404);
        QCOMPARE(error, QNetworkReply::ContentNotFoundError);
    }

    void moveEncodesTheDestination_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("destination");

        QTest::newRow("plain") << QStringLiteral("a.txt") << QStringLiteral("b.txt") << QByteArray("/dav/b.txt");
        QTest::newRow("spaces") << QStringLiteral("a.txt") << QStringLiteral("sub dir/new name.txt")
                                << QByteArray("/dav/sub%20dir/new%20name.txt");
        // Encoding works on the UTF-8 bytes: ü becomes %C3%BC and € becomes %E2%82%AC. The slashes
        // between the parts stay as they are.
        QTest::newRow("non-ascii") << QStringLiteral("a.txt") << QStringLiteral("sub dir/Grüße €.txt")
                                   << QByteArray("/dav/sub%20dir/Gr%C3%BC%C3%9Fe%20%E2%82%AC.txt");
        // Left unencoded, # and ? would end the path, and a bare % would be read as the start of
        // an escape; it becomes %25.
        QTest::newRow("reserved") << QStringLiteral("a.txt") << QStringLiteral("sub dir/50% #1?&+.txt")
                                  << QByteArray("/dav/sub%20dir/50%25%20%231%3F%26%2B.txt");
    }

    void moveEncodesTheDestination()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, destination);
        VX_WRITE_FILE(local(from), "content");
        // A MOVE does not create missing parents, and three of the four rows have their target in
        // this directory.
        QVERIFY(QDir(_tree->path()).mkpath(QStringLiteral("sub dir")));

        QCOMPARE(runForStatus(moveJob(from, to)), 201);
        const RecordedRequest sent = lastRequest();
        QCOMPARE(sent.method, QByteArray("MOVE"));
        // The header holds the path alone, without scheme and host.
        QCOMPARE(sent.header("Destination"), destination);
        // Tells the server to refuse with 412 when the target exists, which
        // moveNeverReplacesWhatAppearedAtTheTarget relies on.
        QCOMPARE(sent.header("Overwrite"), QByteArray("F"));
        QVERIFY(!QFileInfo::exists(local(from)));
        QCOMPARE(VXS::Test::readFile(local(to)), QByteArray("content"));
    }

    void moveNeverReplacesWhatAppearedAtTheTarget()
    {
        VX_WRITE_FILE(local(QStringLiteral("a.txt")), "moved");
        VX_WRITE_FILE(local(QStringLiteral("b.txt")), "appeared meanwhile");

        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QCOMPARE(runForStatus(moveJob(QStringLiteral("a.txt"), QStringLiteral("b.txt")), &error), 412);
        // Feeds the error of a real 412 reply into the classification, so its table row is
        // confirmed with what the network layer delivers.
        QCOMPARE(classifyNetworkError(error, 412, nullptr, {}), SyncFileItem::SoftError);
        QCOMPARE(VXS::Test::readFile(local(QStringLiteral("a.txt"))), QByteArray("moved"));
        QCOMPARE(VXS::Test::readFile(local(QStringLiteral("b.txt"))), QByteArray("appeared meanwhile"));
    }

    void moveSendsExtraHeadersInKeyOrder()
    {
        VX_WRITE_FILE(local(QStringLiteral("a.txt")), "a");
        // B is given before A on purpose of the comparison: QMap iterates by key, so A-Extra is
        // sent first, after the two fixed headers.
        QCOMPARE(runForStatus(moveJob(QStringLiteral("a.txt"), QStringLiteral("b.txt"), {{"B-Extra", "2"}, {"A-Extra", "1"}})), 201);
        QStringList names;
        for (const auto &header : lastRequest().headers) {
            // Leaves out headers that the network layer adds by itself, such as Host, and keeps
            // the order of the rest.
            if (header.first == "Destination" || header.first == "Overwrite" || header.first.endsWith("-Extra")) {
                names.append(QString::fromLatin1(header.first));
            }
        }
        QCOMPARE(names,
            (QStringList{QStringLiteral("Destination"), QStringLiteral("Overwrite"), QStringLiteral("A-Extra"), QStringLiteral("B-Extra")}));
    }
};

VX_TEST_MAIN(TestRemoteJobs)
#include "testremotejobs.moc"
