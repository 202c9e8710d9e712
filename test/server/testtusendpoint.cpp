// TUS uploads into the test server's served trees.

#include "libsync/networkjobs/privatenamespace.h"
#include "support/networkfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "testserver.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;


namespace {
// Uploads files by the TUS protocol into a served directory and checks the offsets, the identity
// headers and what lands on disk. A POST creates the upload and may carry its first bytes, PATCH
// requests to the returned location add the rest, and HEAD asks how far it got. The header helpers
// build the protocol headers for the two kinds of sending request. Each case has its own server
// and temporary directory, so switches set on the server do not reach the next case.
const QString prefixTusEndpoint = QStringLiteral("/remote.php/webdav/");
const QByteArray offsetType = "application/offset+octet-stream";

// The metadata is a list of "key base64" pairs separated by commas, so extraMetadata has to bring
// its own leading comma. The name old.txt is sent as "filename b2xkLnR4dA==". The version header
// must stay first, because a refusal row removes it by position.
NetworkFixture::Headers creationHeaders(const QByteArray &filename, qint64 length, const QByteArray &extraMetadata = {})
{
    return {{"Tus-Resumable", "1.0.0"}, {"Upload-Length", QByteArray::number(length)},
        {"Upload-Metadata", "filename " + filename.toBase64() + extraMetadata}, {"Upload-Offset", "0"}, {"Content-Type", offsetType}};
}

// The offset is where the client believes the upload stands; the server compares it with the bytes
// it holds.
NetworkFixture::Headers patchHeaders(qint64 offset)
{
    return {{"Tus-Resumable", "1.0.0"}, {"Upload-Offset", QByteArray::number(offset)}, {"Content-Type", offsetType}};
}
}

class TestTusEndpoint : public QObject
{
    Q_OBJECT

    std::unique_ptr<NetworkFixture> _fixture;
    std::unique_ptr<QTemporaryDir> _dir;

    QString served(const QString &relative) const { return _dir->filePath(relative); }
    // Hidden files are listed too, so a temporary file left at the top of the tree would show.
    // Directories are left out, which is why an untouched tree gives an empty list in spite of
    // sub.
    QStringList visibleOnDisk() const { return QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    void init()
    {
        // A new server for each case: a served tree stays served.
        _fixture = std::make_unique<NetworkFixture>();
        VX_START_NETWORK(*_fixture);
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(served(QStringLiteral("sub"))));
        _fixture->server().serveDirectory(prefixTusEndpoint, _dir->path());
    }

    void cleanup()
    {
        // The server goes first, so that it is not left serving a directory that has been removed.
        _fixture.reset();
        _dir.reset();
    }

    // The whole exchange: the file appears only once complete, in place, with what the metadata said.
    void testCreatePatchProbeComplete()
    {
        // The checksum has eight digits where a SHA-1 has forty, so the PROPFIND at the end can
        // only report it from this metadata and not by hashing the file.
        const QByteArray metadata = ",checksum " + QByteArray("SHA1 0123abcd").toBase64() + ",mtime " + QByteArray("1600000000").toBase64();
        auto created = _fixture->sendAndWait("POST", _fixture->tlsUrl(prefixTusEndpoint), "0123", creationHeaders("/sub/f.txt", 10, metadata));
        QCOMPARE(created->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(created->rawHeader("Upload-Offset"), QByteArray("4"));
        const QUrl location = QUrl::fromEncoded(created->rawHeader("Location"));
        // The location must be absolute and lead back to the TLS port the POST was sent to, since
        // the following requests use it as it stands.
        QVERIFY(location.isValid() && !location.isRelative());
        QCOMPARE(location.port(), _fixture->server().tlsPort());
        QVERIFY(created->rawHeader("ETag").isEmpty());
        QVERIFY(!QFileInfo::exists(served(QStringLiteral("sub/f.txt"))));

        auto probed = _fixture->sendAndWait("HEAD", location, {}, {{"Tus-Resumable", "1.0.0"}});
        QCOMPARE(probed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(probed->rawHeader("Upload-Offset"), QByteArray("4"));

        // The server holds 4 bytes and the client claims 2, so the PATCH is refused. None of the
        // "xxxx" may be stored: the next PATCH still continues at 4, and the final content shows
        // no trace of it.
        auto mismatch = _fixture->sendAndWait("PATCH", location, "xxxx", patchHeaders(2));
        QCOMPARE(mismatch->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 409);

        auto middle = _fixture->sendAndWait("PATCH", location, "4567", patchHeaders(4));
        QCOMPARE(middle->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        QCOMPARE(middle->rawHeader("Upload-Offset"), QByteArray("8"));
        QVERIFY(!QFileInfo::exists(served(QStringLiteral("sub/f.txt"))));
        // 4 bytes came with the POST and 4 with this PATCH, so 8 of 10 are there and the upload
        // still counts as pending.
        QCOMPARE(_fixture->server().tus().pendingUploads(), 1);

        auto last = _fixture->sendAndWait("PATCH", location, "89", patchHeaders(8));
        QCOMPARE(last->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        QCOMPARE(last->rawHeader("Upload-Offset"), QByteArray("10"));
        QVERIFY(!last->rawHeader("ETag").isEmpty());
        QCOMPARE(last->rawHeader("VX-ETag"), last->rawHeader("ETag"));
        QVERIFY(!last->rawHeader("VX-FileID").isEmpty());
        QCOMPARE(last->rawHeader("VX-Perm"), QByteArray("RDNVW"));
        QCOMPARE(readFile(served(QStringLiteral("sub/f.txt"))), QByteArray("0123456789"));
        // The time comes from the mtime pair in the metadata, not from the moment the last bytes
        // arrived.
        QCOMPARE(QFileInfo(served(QStringLiteral("sub/f.txt"))).lastModified().toSecsSinceEpoch(), 1600000000);
        QCOMPARE(_fixture->server().tus().pendingUploads(), 0);
        QCOMPARE(visibleOnDisk(), QStringList());

        // A client that timed out on the last PATCH still learns that it is all there.
        auto after = _fixture->sendAndWait("HEAD", location, {}, {{"Tus-Resumable", "1.0.0"}});
        QCOMPARE(after->rawHeader("Upload-Offset"), QByteArray("10"));

        // The checksum of the metadata is the file's from now on.
        auto listed = _fixture->sendAndWait("PROPFIND", _fixture->tlsUrl(prefixTusEndpoint + QStringLiteral("sub/f.txt")),
            "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\" xmlns:x=\"" + QByteArray(VXS::privateNamespace)
                + "\"><d:prop><x:checksums/></d:prop></d:propfind>",
            {{"Depth", "0"}});
        QVERIFY(listed->readAll().contains("SHA1:0123abcd"));
    }

    // One POST with everything, replacing a file: the id stays, the identity headers can each be left out.
    void testWholeFileInCreationAndSwitches()
    {
        QVERIFY(writeFile(served(QStringLiteral("old.txt")), "old"));
        auto first = _fixture->sendAndWait("POST", _fixture->url(prefixTusEndpoint), "new", creationHeaders("old.txt", 3));
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(first->rawHeader("Upload-Offset"), QByteArray("3"));
        // Kept for comparison with the second upload to the same name, which has to report the
        // same id although the content was replaced again.
        const QByteArray id = first->rawHeader("VX-FileID");
        QVERIFY(!id.isEmpty());
        QCOMPARE(readFile(served(QStringLiteral("old.txt"))), QByteArray("new"));

        // The switches are set only now because the first upload has to deliver the id. The id
        // stays switched on for the second upload and is turned off before the third.
        _fixture->server().tus().setSendsEtag(false);
        _fixture->server().tus().setSendsPermissions(false);
        auto second = _fixture->sendAndWait("POST", _fixture->url(prefixTusEndpoint), "newer", creationHeaders("old.txt", 5));
        QCOMPARE(second->rawHeader("VX-FileID"), id);
        QVERIFY(!second->hasRawHeader("ETag") && !second->hasRawHeader("VX-ETag") && !second->hasRawHeader("VX-Perm"));
        _fixture->server().tus().setSendsFileId(false);
        // With a length of 0 the upload is complete on creation, so no PATCH follows.
        auto empty = _fixture->sendAndWait("POST", _fixture->url(prefixTusEndpoint), {}, creationHeaders("empty.txt", 0));
        QCOMPARE(empty->rawHeader("Upload-Offset"), QByteArray("0"));
        QVERIFY(!empty->hasRawHeader("VX-FileID"));
        QCOMPARE(QFileInfo(served(QStringLiteral("empty.txt"))).size(), 0);
    }

    // Requests the protocol refuses change nothing on disk.
    void testRefusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<NetworkFixture::Headers>("headers");
        QTest::addColumn<int>("status");
        auto noVersion = creationHeaders("a.txt", 3);
        // Drops the valid version header; otherwise the row would send two versions in one
        // request.
        noVersion.removeFirst();
        QTest::newRow("unknown version") << QByteArray("POST") << prefixTusEndpoint << QByteArray("abc")
                                         << NetworkFixture::Headers{{"Tus-Resumable", "0.2.0"}} + noVersion << 412;
        QTest::newRow("no filename") << QByteArray("POST") << prefixTusEndpoint << QByteArray("abc")
                                     << NetworkFixture::Headers{{"Tus-Resumable", "1.0.0"}, {"Upload-Length", "3"}} << 400;
        // Four bytes for a declared length of 3: the excess is refused, not cut off.
        QTest::newRow("body beyond the length") << QByteArray("POST") << prefixTusEndpoint << QByteArray("abcd") << creationHeaders("a.txt", 3) << 413;
        QTest::newRow("out of the tree") << QByteArray("POST") << prefixTusEndpoint << QByteArray("abc") << creationHeaders("../a.txt", 3) << 400;
        QTest::newRow("onto a directory") << QByteArray("POST") << prefixTusEndpoint << QByteArray("abc") << creationHeaders("sub", 3) << 409;
        QTest::newRow("into a missing directory")
            << QByteArray("POST") << prefixTusEndpoint << QByteArray("abc") << creationHeaders("nothere/a.txt", 3) << 409;
        // The path names an upload that was never created, so a PATCH gets 404 even at offset 0.
        QTest::newRow("unknown upload") << QByteArray("PATCH") << prefixTusEndpoint + QStringLiteral(".vxts-upload-tus/nothing") << QByteArray("abc")
                                        << patchHeaders(0) << 404;
    }

    void testRefusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(NetworkFixture::Headers, headers);
        QFETCH(int, status);
        auto reply = _fixture->sendAndWait(method, _fixture->url(path), body, headers);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(visibleOnDisk(), QStringList());
        // The top level is covered by the line above; this one shows that nothing was left in the
        // subdirectory either.
        QCOMPARE(QDir(served(QStringLiteral("sub"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
};

VX_TEST_MAIN(TestTusEndpoint)
#include "testtusendpoint.moc"
