// The test server's conditional changes (If-Match on MOVE, COPY and DELETE) and
// the drives' Deleted files: purging and restoring items.

#include "support/networkfixture.h"
#include "support/testmain.h"
#include "testserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
// Sends conditional changes and trash requests over HTTPS and checks each one twice: by the status
// of the reply and by what is then on disk or in the bin. Each case gets a new temporary directory
// holding docs/a.txt and b.txt, while the server lives for the whole class and is only reset in
// between. Items enter the trash through the server object, not by a request, and are then purged
// or restored through the trash prefix with the key that call returned.
const QString spacePrefix = QStringLiteral("/dav/spaces/p/");
const QString trashPrefix = QStringLiteral("/dav/spaces/trash-bin/p/");

// A short write counts as a failure, not just a failed open. The file is closed when the function
// returns, so the server can read it right away.
bool writeTrashFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
}

class TestTrashBin : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    std::unique_ptr<QTemporaryDir> _dir;

    QString local(const QString &relative) const { return _dir->filePath(relative); }
    QByteArray destination(const QString &relative) const { return _net.tlsUrl(spacePrefix + relative).toEncoded(); }

    // A reply without an HTTP status, as after a failed connection, gives 0, which matches no
    // expected status.
    int statusOf(const QByteArray &method, const QString &path, const NetworkFixture::Headers &headers)
    {
        const auto reply = _net.sendAndWait(method, _net.tlsUrl(path), {}, headers);
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private Q_SLOTS:
    void initTestCase() { VX_START_NETWORK(_net); }

    void init()
    {
        _net.reset();
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        QVERIFY(QDir(_dir->path()).mkpath(QStringLiteral("docs")));
        QVERIFY(writeTrashFile(local(QStringLiteral("docs/a.txt")), "a"));
        QVERIFY(writeTrashFile(local(QStringLiteral("b.txt")), "b"));
        _net.server().serveDirectory(spacePrefix, _dir->path());
    }

    // The server outlives the case, so the prefix has to be released before the next init() serves
    // another directory under it.
    void cleanup() { _net.server().stopServing(spacePrefix); }

    void conditionalChanges_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("currentTag");
        QTest::addColumn<int>("status");
        QTest::newRow("MOVE, changed") << QByteArray("MOVE") << false << 412;
        QTest::newRow("MOVE, current") << QByteArray("MOVE") << true << 201;
        QTest::newRow("COPY, changed") << QByteArray("COPY") << false << 412;
        QTest::newRow("COPY, current") << QByteArray("COPY") << true << 201;
        QTest::newRow("DELETE, changed") << QByteArray("DELETE") << false << 412;
        QTest::newRow("DELETE, current") << QByteArray("DELETE") << true << 204;
    }

    void conditionalChanges()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, currentTag);
        QFETCH(int, status);
        const QString path = spacePrefix + QStringLiteral("docs/a.txt");
        const auto head = _net.sendAndWait("GET", _net.tlsUrl(path));
        const QByteArray tag = currentTag ? head->rawHeader("ETag") : QByteArray("\"stale\"");
        // Without an ETag in the reply, the rows with a current tag would send an empty If-Match
        // and test nothing useful.
        QVERIFY(!head->rawHeader("ETag").isEmpty());
        // DELETE carries the Destination header too, so one form of request serves the three
        // methods.
        QCOMPARE(statusOf(method, path, {{"If-Match", tag}, {"Destination", destination(QStringLiteral("c.txt"))}}), status);
        // A refused change leaves everything as it was.
        QCOMPARE(QFile::exists(local(QStringLiteral("docs/a.txt"))), status == 412 || method == "COPY");
        // Only 201 means that c.txt was made: DELETE succeeds with 204 and a refusal gives 412, so
        // in both cases it must be absent.
        QCOMPARE(QFile::exists(local(QStringLiteral("c.txt"))), status == 201);
    }

    void noOverwrite_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("MOVE") << QByteArray("MOVE");
        QTest::newRow("COPY") << QByteArray("COPY");
    }

    void noOverwrite()
    {
        QFETCH(QByteArray, method);
        QCOMPARE(statusOf(method, spacePrefix + QStringLiteral("docs/a.txt"), {{"Overwrite", "F"}, {"Destination", destination(QStringLiteral("b.txt"))}}), 412);
        // The status alone would not show that the target survived. The source holds "a", so an
        // overwrite would be seen in the content.
        QFile b(local(QStringLiteral("b.txt")));
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), QByteArray("b"));
    }

    void purge()
    {
        const QString key = _net.server().trashBin().trash(QStringLiteral("p"), local(QStringLiteral("docs")));
        QVERIFY(!key.isEmpty());
        QVERIFY(!QFile::exists(local(QStringLiteral("docs"))));
        const QByteArray tag = _net.server().trashBin().etag(QStringLiteral("p"), key);
        // The order matters: the refused purge must leave the item in place for the purge with its
        // real tag, and the third request then finds nothing and gets 404.
        QCOMPARE(statusOf("DELETE", trashPrefix + key, {{"If-Match", "\"other\""}}), 412);
        QVERIFY(_net.server().trashBin().contains(QStringLiteral("p"), key));
        QCOMPARE(statusOf("DELETE", trashPrefix + key, {{"If-Match", tag}}), 204);
        QVERIFY(!_net.server().trashBin().contains(QStringLiteral("p"), key));
        QCOMPARE(statusOf("DELETE", trashPrefix + key, {}), 404);
        // A key that climbs with dots counts as unknown, and the served b.txt must outlive the
        // attempt.
        QCOMPARE(statusOf("DELETE", trashPrefix + QStringLiteral("../p/b.txt"), {}), 404);
        QVERIFY(QFile::exists(local(QStringLiteral("b.txt"))));
    }

    void restore_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("overwrite");
        QTest::addColumn<int>("status");
        QTest::newRow("to its place") << QStringLiteral("docs/a.txt") << QByteArray("F") << 201;
        QTest::newRow("parent gone") << QStringLiteral("gone/a.txt") << QByteArray("F") << 409;
        QTest::newRow("target exists") << QStringLiteral("b.txt") << QByteArray("F") << 412;
        QTest::newRow("outside the tree") << QStringLiteral("../a.txt") << QByteArray("F") << 403;
    }

    void restore()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, overwrite);
        QFETCH(int, status);
        const QString key = _net.server().trashBin().trash(QStringLiteral("p"), local(QStringLiteral("docs/a.txt")));
        QVERIFY(!key.isEmpty());
        QByteArray destinationHeader = destination(target);
        // destination() would put the dots below the served prefix, so this row sends a URL that
        // lies outside it instead; the target only selects the branch.
        if (target.startsWith(QLatin1String(".."))) {
            destinationHeader = _net.tlsUrl(QStringLiteral("/elsewhere/a.txt")).toEncoded();
        }
        QCOMPARE(statusOf("MOVE", trashPrefix + key, {{"Overwrite", overwrite}, {"Destination", destinationHeader}}), status);
        // An item leaves the trash only when its restore succeeds. After 403, 409 or 412 it must
        // still be there.
        QCOMPARE(_net.server().trashBin().contains(QStringLiteral("p"), key), status != 201);
        if (status == 201) {
            QFile restored(local(target));
            QVERIFY(restored.open(QIODevice::ReadOnly));
            QCOMPARE(restored.readAll(), QByteArray("a"));
        }
    }
};

VX_TEST_MAIN(TestTrashBin)
#include "testtrashbin.moc"
