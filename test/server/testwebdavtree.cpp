// The test server's WebDAV tree over a real directory.

#include "libsync/networkjobs/privatenamespace.h"
#include "support/networkfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "loopbackclient.h"
#include "multistatuswriter.h"
#include "testserver.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>

#include <sys/stat.h>

using namespace VXS::Test;

namespace {
// Runs a test server over a real directory and compares the replies to requests, the properties
// reported by PROPFIND and the files on disk. For each case init() makes a temporary tree of
// a.txt, b.txt and d/c.txt and a server of its own. send() performs one request below the prefix;
// propfind() builds a body with propfindBody() and has parseMultistatus() turn the reply into
// lookups by href. Where an ETag or id must change or stay, the case reads it before the change
// and again afterwards, so the order of reads and changes is part of the test.
constexpr int waitMsWebDavTree = 60000;
const QString prefix = QStringLiteral("/remote.php/dav/files/al ice/");
// The same place as the prefix above, in the form the server uses in hrefs: the space is written
// %20. Comparisons with hrefs and the hand-written requests need this form, while send() starts
// from the plain one.
const QString encodedPrefix = QStringLiteral("/remote.php/dav/files/al%20ice/");
const QString ns = QString::fromLatin1(VXS::privateNamespace);

/** One PROPFIND reply: per href, the properties found ("name" for DAV:, "{ns}name" for others) and those not found. */
struct Multistatus
{
    // Keeps the order of the reply, which the two hashes below lose; a listing's sorting can only
    // be checked here.
    QStringList hrefs;
    // The key is the href exactly as the server wrote it, so a directory must be looked up with
    // its closing slash. Looking up an unknown href with value() gives an empty map and no error,
    // which is why several cases check that a value is not empty before they compare it.
    QHash<QString, QMap<QString, QString>> found;
    QHash<QString, QStringList> missing;
};

// DAV: names stay bare because the tests ask for them so often by name; a name from another
// namespace keeps it in braces, so an id of the server's own and an id of a foreign namespace
// become different keys.
QString keyOf(const QXmlStreamReader &reader)
{
    return reader.namespaceUri() == QLatin1String("DAV:") ? reader.name().toString()
                                                          : QLatin1Char('{') + reader.namespaceUri().toString() + QLatin1Char('}') + reader.name().toString();
}

/** A property's content with nested elements written as <name></name>. */
QString contentOf(QXmlStreamReader &reader)
{
    QString text;
    // Counts the elements open inside the property. For a resourcetype holding an empty
    // collection, the start of collection raises it to 1, its end finds 1 and lowers it to 0, and
    // the end of resourcetype finds 0 and stops the loop. The text is then
    // "<collection></collection>". The reader is left on the property's own end tag, so
    // parseMultistatus() goes on behind it.
    int level = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            text += QLatin1Char('<') + reader.name() + QLatin1Char('>');
            ++level;
        } else if (reader.isCharacters()) {
            text += reader.text();
        } else if (reader.isEndElement()) {
            if (level-- == 0) {
                break;
            }
            text += QStringLiteral("</") + reader.name() + QLatin1Char('>');
        }
    }
    return text;
}

// Walks the reply once and remembers the latest href, property set and status. The properties can
// be filed only at the end of their propstat, because the status that says whether they were found
// comes after them. Elements are told apart by local name alone, without their namespace, except
// for the properties themselves.
Multistatus parseMultistatus(const QByteArray &xml)
{
    Multistatus result;
    QXmlStreamReader reader(xml);
    QString href;
    QMap<QString, QString> props;
    QString status;
    bool inProp = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (inProp) {
                // contentOf() moves the reader, but it stops on the end tag of the same property,
                // which has the same name and namespace as the start tag. keyOf() therefore gives
                // the same key whichever argument is evaluated first.
                props.insert(keyOf(reader), contentOf(reader));
            } else if (reader.name() == QLatin1String("href")) {
                href = reader.readElementText();
                result.hrefs.append(href);
            } else if (reader.name() == QLatin1String("prop")) {
                inProp = true;
                props.clear();
            } else if (reader.name() == QLatin1String("status")) {
                status = reader.readElementText();
            }
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("prop")) {
                inProp = false;
            } else if (reader.name() == QLatin1String("propstat")) {
                // Any status other than this exact line files the names under missing, without
                // their values. A second propstat for the same href adds to what is already there.
                if (status == QLatin1String("HTTP/1.1 200 OK")) {
                    result.found[href].insert(props);
                } else {
                    result.missing[href] += props.keys();
                }
            }
        }
    }
    // A broken reply gives a warning and whatever was read up to the error; the caller's
    // comparison then has to fail.
    if (reader.hasError()) {
        qWarning() << "reply is not XML:" << reader.errorString() << xml;
    }
    return result;
}

}

class TestWebDavTree : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _base;
    // One level below _base, so that a case can put files or directories beside the served tree
    // and check that requests do not reach them.
    QString _root;
    std::unique_ptr<NetworkFixture> _net;

    struct Answer
    {
        int status = 0;
        QByteArray body;
        // The names are in lower case because send() converts them, so look up "etag" and not
        // "ETag".
        QHash<QByteArray, QByteArray> headers;
    };

    // Sends one request below the prefix, waits for it and copies the reply, so the answer
    // outlives the reply object. A request that got no HTTP answer has the status 0. The default
    // arguments mean no body and no extra headers.
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
        const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        const auto reply = _net->sendAndWait(method, _net->url(prefix + path), body, headers);
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        for (const auto &pair : reply->rawHeaderPairs()) {
            answer.headers.insert(pair.first.toLower(), pair.second);
        }
        return answer;
    }

    // Names from DAV: use the prefix d declared on the root, while each own name declares its
    // namespace on its own element. For "id" that gives an id element with an xmlns attribute and
    // no prefix, so the server has to go by namespaces and not by prefixes.
    QByteArray propfindBody(const QStringList &davNames, const QStringList &ownNames)
    {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>";
        for (const auto &name : davNames) {
            body += "<d:" + name.toUtf8() + "/>";
        }
        for (const auto &name : ownNames) {
            body += "<" + name.toUtf8() + " xmlns=\"" + ns.toUtf8() + "\"/>";
        }
        return body + "</d:prop></d:propfind>\n";
    }

    // A status other than 207 is only warned about, since QVERIFY cannot leave a function that
    // returns a value. The parsed result then normally has no hrefs, and the lookups made by the
    // caller come back empty.
    Multistatus propfind(const QString &path, const QByteArray &depth, const QStringList &davNames = {QStringLiteral("getetag")},
        const QStringList &ownNames = {QStringLiteral("id")})
    {
        const Answer a = send("PROPFIND", path, propfindBody(davNames, ownNames), {{"Depth", depth}});
        if (a.status != 207) {
            qWarning() << "PROPFIND" << path << "answered" << a.status;
        }
        return parseMultistatus(a.body);
    }

private Q_SLOTS:
    // The same directory is served under two paths, which the listing case uses to show that hrefs
    // follow the path of the request. Each case starts a new server, so ETags, ids, faults and
    // counted requests begin afresh.
    void init()
    {
        _base = std::make_unique<QTemporaryDir>();
        QVERIFY(_base->isValid());
        _root = _base->filePath(QStringLiteral("data"));
        VX_WRITE_FILE(_root + QStringLiteral("/a.txt"), "A");
        VX_WRITE_FILE(_root + QStringLiteral("/b.txt"), "B");
        VX_WRITE_FILE(_root + QStringLiteral("/d/c.txt"), "C");
        _net = std::make_unique<NetworkFixture>();
        _net->server().serveDirectory(prefix, _root);
        _net->server().serveDirectory(QStringLiteral("/remote.php/webdav"), _root);
        VX_START_NETWORK(*_net);
    }

    // The server has to go before the directory it serves.
    void cleanup()
    {
        _net.reset();
        _base.reset();
    }

    void propfindListsOneLevel()
    {
        // The space and the hash sign must come back as %20 and %23; a bare hash would start a
        // fragment in the href. The space also sorts before the dot, which puts this file ahead of
        // a.txt in the expected list.
        VX_WRITE_FILE(_root + QStringLiteral("/a b#.txt"), "hello");
        QFile::link(_root + QStringLiteral("/a.txt"), _root + QStringLiteral("/link"));
        const QStringList davNames = {QStringLiteral("resourcetype"), QStringLiteral("getetag"), QStringLiteral("getcontentlength"),
            QStringLiteral("getlastmodified")};
        // The last name is one the server does not know. It must be listed as not found, while the
        // others are still answered in the same reply.
        const QStringList ownNames = {QStringLiteral("id"), QStringLiteral("permissions"), QStringLiteral("checksums"),
            QStringLiteral("size"), QStringLiteral("nonsense")};
        const Answer a = send("PROPFIND", QString(), propfindBody(davNames, ownNames), {{"Depth", "1"}});
        QCOMPARE(a.status, 207);
        QCOMPARE(a.headers.value("content-type"), QByteArray("application/xml; charset=utf-8"));

        const Multistatus m = parseMultistatus(a.body);
        const QString file = encodedPrefix + QStringLiteral("a%20b%23.txt");
        const QString dir = encodedPrefix + QStringLiteral("d/");
        // Sorted by name; the symbolic link is not served.
        QCOMPARE(m.hrefs, (QStringList{encodedPrefix, file, encodedPrefix + QStringLiteral("a.txt"), encodedPrefix + QStringLiteral("b.txt"), dir}));

        const auto fileProps = m.found.value(file);
        // This compares equal for a missing property too; what tells the file from a directory is
        // that d below reports a collection here.
        QCOMPARE(fileProps.value(QStringLiteral("resourcetype")), QString());
        // "hello" has five bytes, and the checksum below is the SHA-1 of the same five bytes.
        QCOMPARE(fileProps.value(QStringLiteral("getcontentlength")), QStringLiteral("5"));
        QCOMPARE(fileProps.value(QLatin1Char('{') + ns + QStringLiteral("}checksums")),
            QStringLiteral("<checksum>SHA1:aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d</checksum>"));
        QCOMPARE(fileProps.value(QLatin1Char('{') + ns + QStringLiteral("}permissions")), QStringLiteral("RDNVW"));
        QVERIFY(!fileProps.value(QLatin1Char('{') + ns + QStringLiteral("}id")).isEmpty());
        QVERIFY(fileProps.value(QStringLiteral("getetag")).startsWith(QLatin1Char('"')));
        const QDateTime modified = QFileInfo(_root + QStringLiteral("/a b#.txt")).lastModified().toUTC();
        QCOMPARE(fileProps.value(QStringLiteral("getlastmodified")),
            QLocale::c().toString(modified, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")));
        QCOMPARE(m.missing.value(file), QStringList{QLatin1Char('{') + ns + QStringLiteral("}nonsense")});

        const auto dirProps = m.found.value(dir);
        QCOMPARE(dirProps.value(QStringLiteral("resourcetype")), QStringLiteral("<collection></collection>"));
        // A directory's size is the sum of the file contents below it: d holds only c.txt with its
        // single byte.
        QCOMPARE(dirProps.value(QLatin1Char('{') + ns + QStringLiteral("}size")), QStringLiteral("1"));
        QCOMPARE(dirProps.value(QLatin1Char('{') + ns + QStringLiteral("}permissions")), QStringLiteral("RDNVCK"));
        // A length belongs to files; a directory has the size property instead and lists the
        // length as not found.
        QVERIFY(m.missing.value(dir).contains(QStringLiteral("getcontentlength")));

        // Asked without the closing slash, the directory still reports its href with one.
        QCOMPARE(propfind(QStringLiteral("d"), "0").hrefs, QStringList{dir});
        // The server's own properties asked in a foreign namespace are unknown there.
        const QByteArray foreign = "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><id xmlns=\"http://example.org/ns\"/>"
                                   "<size xmlns=\"http://example.org/ns\"/></d:prop></d:propfind>";
        const Multistatus f = parseMultistatus(send("PROPFIND", QStringLiteral("d"), foreign, {{"Depth", "0"}}).body);
        QCOMPARE(f.found.value(dir), (QMap<QString, QString>{}));
        QCOMPARE(f.missing.value(dir), (QStringList{QStringLiteral("{http://example.org/ns}id"), QStringLiteral("{http://example.org/ns}size")}));
        // The same tree under its second path.
        const auto other = _net->send("PROPFIND", _net->url(QStringLiteral("/remote.php/webdav/d/c.txt")), nullptr, {{"Depth", "0"}});
        QVERIFY(waitForReply(other.get()));
        QCOMPARE(parseMultistatus(other->readAll()).hrefs, QStringList{QStringLiteral("/remote.php/webdav/d/c.txt")});
    }

    void datesAsTheCLocaleWritesThem_data()
    {
        // The values are seconds since the epoch in UTC, chosen where calendar arithmetic tends to
        // slip. The year 2000 has a 29 February because it divides by 400, while 2100 has none.
        // The value -1 is 1969-12-31 23:59:59, where dividing a negative number by the length of a
        // day must round down and not toward zero.
        QTest::addColumn<qint64>("mtime");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("leap day of a century") << qint64(951868799); // 2000-02-29 23:59:59
        QTest::newRow("day after a leap day") << qint64(1709251200); // 2024-03-01 00:00:00
        QTest::newRow("before the epoch") << qint64(-1);
        QTest::newRow("non-leap century") << qint64(4107456000); // 2100-03-01
        QTest::newRow("far past") << qint64(-30610310400);
        QTest::newRow("far future") << qint64(253402300800);
    }

    void datesAsTheCLocaleWritesThem()
    {
        // Whatever time the file system kept (it may clamp far years) is the one both answers must give.
        QFETCH(qint64, mtime);
        const QString local = _root + QStringLiteral("/dated.txt");
        VX_WRITE_FILE(local, "x");
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(mtime, Qt::UTC), QFileDevice::FileModificationTime));
        file.close();
        // Read back with stat() to get the whole seconds that were stored. The expected text is
        // built from this value and not from the requested one, and both PROPFIND and GET have to
        // give it.
        struct stat kept;
        QCOMPARE(::stat(QFile::encodeName(local).constData(), &kept), 0);
        const QString expected = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(kept.st_mtim.tv_sec, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));

        const Multistatus m = propfind(QStringLiteral("dated.txt"), "0", {QStringLiteral("getlastmodified")}, {});
        QCOMPARE(m.found.value(encodedPrefix + QStringLiteral("dated.txt")).value(QStringLiteral("getlastmodified")), expected);
        QCOMPARE(QString::fromLatin1(send("GET", QStringLiteral("dated.txt")).headers.value("last-modified")), expected);
    }

    void propfindRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("depth");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("missing") << QStringLiteral("nothing") << QByteArray("1") << QByteArray() << 404;
        QTest::newRow("infinity") << QString() << QByteArray("infinity") << QByteArray() << 403;
        // The null byte array means that no Depth header is sent. WebDAV treats that as infinity,
        // so the answer is the same 403 as in the row above.
        QTest::newRow("no depth") << QString() << QByteArray() << QByteArray() << 403;
        QTest::newRow("odd depth") << QString() << QByteArray("2") << QByteArray() << 400;
        // The document ends before its elements are closed, so it is refused as not well-formed
        // although the path and the depth are fine.
        QTest::newRow("broken body") << QString() << QByteArray("1") << QByteArray("<d:propfind xmlns:d=\"DAV:\"><d:prop>") << 400;
    }

    void propfindRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, depth);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QList<QPair<QByteArray, QByteArray>> headers;
        // Tests for null and not for empty, because a null value marks the row that must go
        // without the header.
        if (!depth.isNull()) {
            headers.append({"Depth", depth});
        }
        QCOMPARE(send("PROPFIND", path, body, headers).status, status);
    }

    void etagsAndIdsFollowChanges()
    {
        // Takes the path and the href separately because they differ for a directory: it is asked
        // for as "d" but listed as "d/". The id helper below uses one string for both and so suits
        // files only.
        const auto etagOf = [this](const QString &path, const QString &href) {
            return propfind(path, "0").found.value(encodedPrefix + href).value(QStringLiteral("getetag"));
        };
        const auto idOf = [this](const QString &path) {
            return propfind(path, "0").found.value(encodedPrefix + path).value(QLatin1Char('{') + ns + QStringLiteral("}id"));
        };
        // These four values must be read before anything changes. The sibling's tag is the
        // counterpart: it shows later that a change in d reaches the directories above it and not
        // the files beside it.
        const QString rootEtag = etagOf(QString(), QString());
        const QString dirEtag = etagOf(QStringLiteral("d"), QStringLiteral("d/"));
        const QString siblingEtag = etagOf(QStringLiteral("a.txt"), QStringLiteral("a.txt"));
        const QString id = idOf(QStringLiteral("d/c.txt"));
        QVERIFY(!rootEtag.isEmpty() && !id.isEmpty());

        // A change made on the server's disk shows in every directory above it.
        VX_WRITE_FILE(_root + QStringLiteral("/d/c.txt"), "changed");
        QVERIFY(etagOf(QString(), QString()) != rootEtag);
        QVERIFY(etagOf(QStringLiteral("d"), QStringLiteral("d/")) != dirEtag);
        QCOMPARE(etagOf(QStringLiteral("a.txt"), QStringLiteral("a.txt")), siblingEtag);

        // An upload that replaces a file keeps its id, and so does a move.
        const QByteArray current = etagOf(QStringLiteral("d/c.txt"), QStringLiteral("d/c.txt")).toUtf8();
        // The tag was read after the change on disk, so the condition holds and the upload
        // replaces the file. With the older tag of this file it would have to be refused.
        const Answer put = send("PUT", QStringLiteral("d/c.txt"), "new", {{"If-Match", current}, {"X-VX-Mtime", "1234567890"}});
        QCOMPARE(put.status, 204);
        QCOMPARE(put.headers.value("vx-fileid"), id.toUtf8());
        QCOMPARE(put.headers.value("x-vx-mtime"), QByteArray("accepted"));
        QCOMPARE(QFileInfo(_root + QStringLiteral("/d/c.txt")).lastModified().toSecsSinceEpoch(), 1234567890);
        // The tag in the upload's reply must be the one a later PROPFIND reports, so that a client
        // can store it without asking again.
        QCOMPARE(put.headers.value("etag"), etagOf(QStringLiteral("d/c.txt"), QStringLiteral("d/c.txt")).toUtf8());

        // The id of the moved file is looked up under its new name afterwards and must equal the
        // one read at the very start, before both the upload and the move.
        const Answer moved = send("MOVE", QStringLiteral("d/c.txt"), {}, {{"Destination", _net->url(prefix + QStringLiteral("e.txt")).toEncoded()}});
        QCOMPARE(moved.status, 201);
        QCOMPARE(idOf(QStringLiteral("e.txt")), id);

        // An empty folder deleted and made again is a new folder, with a new ETag.
        QVERIFY(QDir(_root).mkpath(QStringLiteral("empty1")));
        QVERIFY(QDir(_root).mkpath(QStringLiteral("empty2")));
        const QString emptyEtag = etagOf(QStringLiteral("empty1"), QStringLiteral("empty1/"));
        // Two folders with the same lack of content must still differ, so the ETag cannot be
        // derived from the content alone.
        QVERIFY(emptyEtag != etagOf(QStringLiteral("empty2"), QStringLiteral("empty2/")));
        QVERIFY(QDir(_root).rmdir(QStringLiteral("empty1")));
        QVERIFY(QDir(_root).mkpath(QStringLiteral("empty1")));
        QVERIFY(etagOf(QStringLiteral("empty1"), QStringLiteral("empty1/")) != emptyEtag);
    }

    // A client that recorded a directory's ETag before its own upload must see
    // the directory change when that file goes again: no ETag ever comes back,
    // not even from a server started again over the same tree.
    void directoryEtagsNeverComeBack()
    {
        // The root, a chain of three nested directories, and s beside the chain. The file written
        // next gives the deepest one some content.
        const QStringList dirs = {QString(), QStringLiteral("d"), QStringLiteral("d/e"), QStringLiteral("d/e/f"), QStringLiteral("s")};
        VX_WRITE_FILE(_root + QStringLiteral("/d/e/f/g.txt"), "G");
        QVERIFY(QDir(_root).mkpath(QStringLiteral("s")));
        // The root's href is the prefix itself, which already ends in a slash; the others get one
        // added. Both the ETag and the size are requested, so the two helpers below share this
        // request.
        const auto propertiesOf = [this](const QString &dir) {
            const QString href = dir.isEmpty() ? encodedPrefix : encodedPrefix + dir + QLatin1Char('/');
            return propfind(dir, "0", {QStringLiteral("getetag")}, {QStringLiteral("size")}).found.value(href);
        };
        const auto etagOf = [&](const QString &dir) { return propertiesOf(dir).value(QStringLiteral("getetag")); };
        const auto sizeOf = [&](const QString &dir) { return propertiesOf(dir).value(QLatin1Char('{') + ns + QStringLiteral("}size")).toLongLong(); };
        // The history of each directory's ETags for the whole case. It is deliberately not cleared
        // when the server is started again, since the new server must not repeat an old value
        // either.
        QHash<QString, QStringList> seen;
        // Whether every directory has an ETag it never had before, all of them different.
        const auto allNew = [&](const QStringList &changed) {
            QSet<QString> current;
            for (const auto &dir : dirs) {
                const QString etag = etagOf(dir);
                const bool isNew = !seen[dir].contains(etag);
                // Fails in three ways: a directory has no ETag, two directories share one, or the
                // result differs from the list. The last test works in both directions: a listed
                // directory that shows an earlier tag fails, and so does an unlisted one that
                // shows a tag never seen before.
                if (etag.isEmpty() || current.contains(etag) || isNew != changed.contains(dir)) {
                    qWarning() << "directory" << dir << "has ETag" << etag << "after" << seen[dir];
                    return false;
                }
                current.insert(etag);
                seen[dir].append(etag);
            }
            return true;
        };
        // The directories above a file in d/e/f. s is left out, so each check with this list also
        // demands that s kept a known tag.
        const QStringList chain = {QString(), QStringLiteral("d"), QStringLiteral("d/e"), QStringLiteral("d/e/f")};
        // Nothing has been recorded yet, so this first call must report each directory as new. It
        // fills the history the later calls compare with.
        QVERIFY(allNew(dirs));
        // One byte in c.txt and one in g.txt.
        QCOMPARE(sizeOf(QStringLiteral("d")), 2);

        // An upload and the file's removal, by a request or on the server's disk:
        // every directory above changes each time, its sibling never.
        QCOMPARE(send("PUT", QStringLiteral("d/e/f/x.txt"), "12345").status, 201);
        QVERIFY(allNew(chain));
        // The 5 bytes of the upload come on top of the 2 before. The root counts 1 for a.txt, 1
        // for b.txt and these 7, which makes 9.
        QCOMPARE(sizeOf(QStringLiteral("d")), 7);
        QCOMPARE(sizeOf(QString()), 9);
        QCOMPARE(send("DELETE", QStringLiteral("d/e/f/x.txt")).status, 204);
        QVERIFY(allNew(chain));
        QCOMPARE(sizeOf(QStringLiteral("d")), 2);
        // The same name with the same content brings the tree back to a state it had before. Tags
        // computed from names and contents alone would repeat here.
        QCOMPARE(send("PUT", QStringLiteral("d/e/f/x.txt"), "12345").status, 201);
        QVERIFY(allNew(chain));
        QVERIFY(QFile::remove(_root + QStringLiteral("/d/e/f/x.txt")));
        QVERIFY(allNew(chain));
        QCOMPARE(sizeOf(QStringLiteral("d/e")), 1);

        // Changes on disk: a rewrite in place, a new modification time alone, a
        // directory made, moved and removed.
        VX_WRITE_FILE(_root + QStringLiteral("/d/e/f/g.txt"), "GG");
        QVERIFY(allNew(chain));
        QCOMPARE(sizeOf(QStringLiteral("d/e/f")), 2);
        QFile touched(_root + QStringLiteral("/d/e/f/g.txt"));
        QVERIFY(touched.open(QIODevice::ReadOnly));
        // Only the modification time changes, to one a day earlier; content and size stay. Looking
        // only for newer times would miss it.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(allNew(chain));
        QVERIFY(QDir(_root).mkpath(QStringLiteral("d/e/f/new/deeper")));
        QVERIFY(allNew(chain));
        VX_WRITE_FILE(_root + QStringLiteral("/d/e/f/new/deeper/n.txt"), "NNN");
        QVERIFY(allNew(chain));
        // 1 byte in c.txt, 2 in g.txt and 3 in n.txt.
        QCOMPARE(sizeOf(QStringLiteral("d")), 6);
        QVERIFY(QDir(_root).rename(QStringLiteral("d/e/f/new"), QStringLiteral("s/new")));
        // The move changes the chain it leaves and the directory it enters, so the five
        // directories are all expected to be new.
        QVERIFY(allNew({QString(), QStringLiteral("d"), QStringLiteral("d/e"), QStringLiteral("d/e/f"), QStringLiteral("s")}));
        QCOMPARE(sizeOf(QStringLiteral("s")), 3);
        VX_WRITE_FILE(_root + QStringLiteral("/s/new/deeper/n.txt"), "N");
        // After the move, a change below new concerns s and the root. The old chain must keep its
        // tags, so the server may no longer connect new with d/e/f.
        QVERIFY(allNew({QString(), QStringLiteral("s")}));
        QVERIFY(QDir(_root + QStringLiteral("/s/new")).removeRecursively());
        QVERIFY(allNew({QString(), QStringLiteral("s")}));
        // a.txt and b.txt with 1 byte each, c.txt with 1 and g.txt with 2; s is empty again.
        QCOMPARE(sizeOf(QString()), 5);

        // Reading changes nothing.
        QCOMPARE(send("GET", QStringLiteral("d/e/f/g.txt")).status, 200);
        QVERIFY(allNew({}));

        // A server started again over the same tree.
        _net.reset();
        _net = std::make_unique<NetworkFixture>();
        _net->server().serveDirectory(prefix, _root);
        VX_START_NETWORK(*_net);
        // Nothing on disk changed, yet the tags must differ from the recorded ones: the new server
        // cannot know which values the old one handed out for states in between.
        QVERIFY(allNew(dirs));
    }

    // Nothing below a moved directory changed: it and its subdirectories keep
    // their ETags at the new place, on disk or by a request, while a change
    // made below it right after the move still shows there.
    void movedDirectoryKeepsItsEtags()
    {
        VX_WRITE_FILE(_root + QStringLiteral("/m/sub/deep/f.txt"), "F");
        QVERIFY(QDir(_root).mkpath(QStringLiteral("s")));
        // Gives an empty string when the directory is not found, so two missing directories would
        // compare as equal. The check for empty strings below rules that out for the starting
        // values.
        const auto etagOf = [this](const QString &dir) {
            const QString href = dir.isEmpty() ? encodedPrefix : encodedPrefix + dir + QLatin1Char('/');
            return propfind(dir, "0", {QStringLiteral("getetag")}).found.value(href).value(QStringLiteral("getetag"));
        };
        // The moved directory and the two levels below it, from the top down; the file that
        // changes later lies in the deepest.
        const auto etagsBelow = [&](const QString &top) {
            return QStringList{etagOf(top), etagOf(top + QStringLiteral("/sub")), etagOf(top + QStringLiteral("/sub/deep"))};
        };
        const QStringList before = etagsBelow(QStringLiteral("m"));
        const QString rootBefore = etagOf(QString());
        const QString sBefore = etagOf(QStringLiteral("s"));
        QVERIFY(!before.contains(QString()));

        // Moved on disk, without a request, so the server has to recognise the directory at its
        // new place by itself.
        QVERIFY(QDir(_root).rename(QStringLiteral("m"), QStringLiteral("s/m")));
        QCOMPARE(etagsBelow(QStringLiteral("s/m")), before);
        // The directories around the move do change, because their lists of entries did. Only the
        // moved part keeps its tags.
        QVERIFY(etagOf(QString()) != rootBefore);
        QVERIFY(etagOf(QStringLiteral("s")) != sBefore);

        // Now the same through a request, back up to the root, and again the tags from the very
        // start are expected.
        const Answer moved = send("MOVE", QStringLiteral("s/m"), {}, {{"Destination", _net->url(prefix + QStringLiteral("m2")).toEncoded()}});
        QCOMPARE(moved.status, 201);
        QCOMPARE(etagsBelow(QStringLiteral("m2")), before);

        // Moved and changed below before the server looks again.
        QVERIFY(QDir(_root).rename(QStringLiteral("m2"), QStringLiteral("s/m3")));
        VX_WRITE_FILE(_root + QStringLiteral("/s/m3/sub/deep/f.txt"), "changed");
        const QStringList after = etagsBelow(QStringLiteral("s/m3"));
        // The changed file is in the lowest directory, so the change must show in each of the
        // three levels. Taking over the old tags because the directory was recognised as moved
        // would hide it.
        for (int i = 0; i < before.size(); ++i) {
            QVERIFY2(after.at(i) != before.at(i), qPrintable(after.join(QLatin1Char(' '))));
        }

        // Made and moved before the server looked: a file made in it later shows.
        QVERIFY(QDir(_root).mkpath(QStringLiteral("s/fresh")));
        QVERIFY(QDir(_root).rename(QStringLiteral("s/fresh"), QStringLiteral("fresh2")));
        // The first look at this directory happens here, under its second name. The server never
        // saw the first name, so it has no earlier state to carry over.
        const QString fresh = etagOf(QStringLiteral("fresh2"));
        VX_WRITE_FILE(_root + QStringLiteral("/fresh2/n.txt"), "N");
        QVERIFY(etagOf(QStringLiteral("fresh2")) != fresh);
    }

    // A directory moved, then its subdirectory moved inside it, then a file
    // made in that subdirectory, all before the server looks again: the file
    // shows in the subdirectory's ETag, then and later.
    void changeBelowNestedMovesShows()
    {
        VX_WRITE_FILE(_root + QStringLiteral("/y/x/f.txt"), "F");
        const auto etagOf = [this](const QString &dir) {
            const QString href = dir.isEmpty() ? encodedPrefix : encodedPrefix + dir + QLatin1Char('/');
            return propfind(dir, "0", {QStringLiteral("getetag")}).found.value(href).value(QStringLiteral("getetag"));
        };
        // The server has to have seen y/x once, so that it has a tag it could wrongly carry along
        // through the two renames.
        const QString before = etagOf(QStringLiteral("y/x"));
        QVERIFY(!before.isEmpty());

        QVERIFY(QDir(_root).rename(QStringLiteral("y"), QStringLiteral("b")));
        QVERIFY(QDir(_root).rename(QStringLiteral("b/x"), QStringLiteral("b/a")));
        VX_WRITE_FILE(_root + QStringLiteral("/b/a/n.txt"), "N");
        // The path b/a was never seen and both of its parts are new, but it is still the directory
        // known as y/x, now with one more file. Its old tag would hide that file.
        const QString afterFile = etagOf(QStringLiteral("b/a"));
        QVERIFY2(afterFile != before, qPrintable(afterFile));

        VX_WRITE_FILE(_root + QStringLiteral("/b/a/m.txt"), "M");
        // A second file checks that the directory is still being followed at its new place, and
        // was not just given a new tag once.
        QVERIFY(etagOf(QStringLiteral("b/a")) != afterFile);
    }

    // A directory moved out of the tree and made again under its name before
    // the server looked is a new directory: what is written into it later
    // changes its ETag each time, as it does for any other directory.
    void directoryMadeAgainAfterAMoveOutKeepsChanging_data()
    {
        QTest::addColumn<bool>("movedIn"); // the new directory is moved in rather than made in place
        QTest::newRow("made") << false;
        QTest::newRow("moved in") << true;
    }

    void directoryMadeAgainAfterAMoveOutKeepsChanging()
    {
        QFETCH(bool, movedIn);
        const QString listed = encodedPrefix + QStringLiteral("d/x/");
        // Reads the tag from the listing of d and not by asking d/x itself, so it is the parent's
        // view of the directory that must keep up.
        const auto etagInListing = [&] {
            return propfind(QStringLiteral("d/"), "1", {QStringLiteral("getetag")}).found.value(listed).value(QStringLiteral("getetag"));
        };
        VX_WRITE_FILE(_root + QStringLiteral("/d/x/b.txt"), "B");
        QVERIFY(QDir(_root).mkpath(QStringLiteral("other")));
        const QString first = etagInListing();
        QVERIFY(!first.isEmpty());

        // The old directory goes on existing beside the served tree. It is moved and not deleted,
        // so anything the server still ties to it stays valid while the name d/x comes to mean
        // another directory.
        QVERIFY(QDir().rename(_root + QStringLiteral("/d/x"), _base->filePath(QStringLiteral("outside"))));
        if (movedIn) {
            // This directory existed before under another name in the tree, so it arrives at d/x
            // by a rename and not by being created there.
            QVERIFY(QDir(_root).rename(QStringLiteral("other"), QStringLiteral("d/x")));
        } else {
            QVERIFY(QDir(_root).mkpath(QStringLiteral("d/x")));
        }
        const QString madeAgain = etagInListing();
        QVERIFY(!madeAgain.isEmpty() && madeAgain != first);
        // Starts with both tags, so that a write into the new directory may bring back neither
        // that of the old directory nor that of the empty new one.
        QStringList seen{first, madeAgain};
        for (const QString &name : {QStringLiteral("c.txt"), QStringLiteral("d.txt")}) {
            VX_WRITE_FILE(_root + QStringLiteral("/d/x/") + name, "written into the new directory");
            const QString etag = etagInListing();
            QVERIFY2(!seen.contains(etag), qPrintable(name + QStringLiteral(" left the ETag at ") + etag));
            seen.append(etag);
        }
    }

    // Compares the id of each new entry with those handed out before in this case, including the
    // ids of entries already deleted.
    void newFilesNeverTakeAnEarlierId()
    {
        // The kernel tends to hand a freed inode to the next new file; whatever
        // it hands out, a new file or folder gets an id no other file ever had.
        const auto idOf = [this](const QString &path) {
            // The helper tells files from directories by the ending .txt, so a file used here must
            // have that ending or its href gets a slash it does not have.
            const QString href = encodedPrefix + path + (path.endsWith(QLatin1String(".txt")) ? QString() : QStringLiteral("/"));
            return propfind(path, "0").found.value(href).value(QLatin1Char('{') + ns + QStringLiteral("}id"));
        };
        const QString kept = idOf(QStringLiteral("a.txt"));
        QSet<QString> given{kept, idOf(QStringLiteral("b.txt")), idOf(QStringLiteral("d")), idOf(QStringLiteral("d/c.txt"))};
        QVERIFY(!given.contains(QString()));
        // Four entries must give four ids; a shared one would make the set smaller.
        QCOMPARE(given.size(), 4);
        // Records the id it is asked about, so a second call with the same id returns false.
        const auto isNew = [&given](const QString &id) {
            const bool fresh = !id.isEmpty() && !given.contains(id);
            given.insert(id);
            return fresh;
        };
        // Each round frees an inode shortly before something new is made: the replacing upload
        // before new.txt, the deletion of new.txt before the folder, that of the folder before
        // disk.txt. With three new ids in a round, the set grows from 4 to 22 over six rounds.
        for (int round = 0; round < 6; ++round) {
            // A replacing upload frees the inode of the file it replaces, which keeps its id.
            QCOMPARE(send("PUT", QStringLiteral("a.txt"), "round " + QByteArray::number(round)).status, 204);
            QCOMPARE(idOf(QStringLiteral("a.txt")), kept);
            QCOMPARE(send("PUT", QStringLiteral("new.txt"), "n").status, 201);
            const QString fileId = idOf(QStringLiteral("new.txt"));
            QVERIFY2(isNew(fileId), qPrintable(fileId));
            QCOMPARE(send("DELETE", QStringLiteral("new.txt")).status, 204);
            QCOMPARE(send("MKCOL", QStringLiteral("folder")).status, 201);
            const QString folderId = idOf(QStringLiteral("folder"));
            QVERIFY2(isNew(folderId), qPrintable(folderId));
            QCOMPARE(send("DELETE", QStringLiteral("folder")).status, 204);
            // A file the test puts on the server's disk is new as well.
            VX_WRITE_FILE(_root + QStringLiteral("/disk.txt"), "d");
            const QString diskId = idOf(QStringLiteral("disk.txt"));
            QVERIFY2(isNew(diskId), qPrintable(diskId));
            QVERIFY(QFile::remove(_root + QStringLiteral("/disk.txt")));
        }
    }

    void getServesRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("whole") << QByteArray() << 200 << QByteArray("abcdefghij") << QByteArray();
        // Both ends of a range are included, so 2-5 is the four bytes c, d, e and f. The number
        // after the slash is the size of the whole file.
        QTest::newRow("closed") << QByteArray("bytes=2-5") << 206 << QByteArray("cdef") << QByteArray("bytes 2-5/10");
        QTest::newRow("open") << QByteArray("bytes=7-") << 206 << QByteArray("hij") << QByteArray("bytes 7-9/10");
        // A suffix counts from the end: 10 - 2 = 8, so the range runs from 8 to 9.
        QTest::newRow("suffix") << QByteArray("bytes=-2") << 206 << QByteArray("ij") << QByteArray("bytes 8-9/10");
        // The end is cut to the last byte, 9, and the reply states the range really sent.
        QTest::newRow("end past size") << QByteArray("bytes=8-100") << 206 << QByteArray("ij") << QByteArray("bytes 8-9/10");
        // The last valid position is 9, so a start at 10 has nothing to send. The reply then gives
        // the size with an asterisk in place of a range.
        QTest::newRow("past the end") << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
        // A list of ranges is answered with the whole file and 200, as is the malformed header in
        // the next row.
        QTest::newRow("several ranges") << QByteArray("bytes=0-1,4-5") << 200 << QByteArray("abcdefghij") << QByteArray();
        QTest::newRow("malformed") << QByteArray("bytes=x-1") << 200 << QByteArray("abcdefghij") << QByteArray();
    }

    void getServesRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);
        VX_WRITE_FILE(_root + QStringLiteral("/r.bin"), "abcdefghij");
        QList<QPair<QByteArray, QByteArray>> headers;
        // The row for the whole file has an empty range, which means that no header is sent.
        if (!range.isEmpty()) {
            headers.append({"Range", range});
        }
        const Answer a = send("GET", QStringLiteral("r.bin"), {}, headers);
        QCOMPARE(a.status, status);
        QCOMPARE(a.body, body);
        QCOMPARE(a.headers.value("content-range"), contentRange);
        // The tag and the id are expected with the full and the partial answers, but not when the
        // range is refused.
        if (status != 416) {
            QVERIFY(!a.headers.value("etag").isEmpty());
            QVERIFY(!a.headers.value("vx-fileid").isEmpty());
        }
    }

    void getHonoursEtagConditions_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("current"); // the value is the file's ETag, else an older one
        QTest::addColumn<int>("status");
        QTest::newRow("if-match current") << QByteArray("If-Match") << true << 200;
        QTest::newRow("if-match changed") << QByteArray("If-Match") << false << 412;
        QTest::newRow("if-none-match current") << QByteArray("If-None-Match") << true << 304;
        QTest::newRow("if-none-match changed") << QByteArray("If-None-Match") << false << 200;
    }

    void getHonoursEtagConditions()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, current);
        QFETCH(int, status);
        // The current tag can only come from the running server, so the data rows carry a flag and
        // the value is fetched here.
        const QByteArray tag = send("GET", QStringLiteral("a.txt")).headers.value("etag");
        QVERIFY(!tag.isEmpty());
        const Answer a = send("GET", QStringLiteral("a.txt"), {}, {{header, current ? tag : QByteArray("\"older\"")}});
        QCOMPARE(a.status, status);
        // Neither 304 nor 412 may bring the content, and both are expected with an empty body.
        QCOMPARE(a.body, status == 200 ? QByteArray("A") : QByteArray());
    }

    void largeFilesStreamBothWays()
    {
        // Several write and read chunks, and a range that starts and ends inside them.
        const qint64 size = 3 * 1024 * 1024 + 17;
        // The 17 bytes beyond 3 MiB keep the size from being a round multiple of a chunk. Content
        // that depends on the position shows chunks that were swapped, lost or repeated.
        const QByteArray content = HttpResponse::pattern(0, size);
        QCOMPARE(send("PUT", QStringLiteral("large.bin"), content).status, 201);
        QFile stored(_root + QStringLiteral("/large.bin"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll() == content);

        // Both ends are included: 2900000 - 100000 + 1 = 2800001 bytes, the length taken from the
        // original below.
        const Answer part = send("GET", QStringLiteral("large.bin"), {}, {{"Range", "bytes=100000-2900000"}});
        QCOMPARE(part.status, 206);
        QVERIFY(part.body == content.mid(100000, 2800001));
        QVERIFY(send("GET", QStringLiteral("large.bin")).body == content);
    }

    void changesTheTree_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("tree");

        // The tree made by init() in the form of treeListing(): a file as name=content, a
        // directory with a closing slash, in sorted order. Refused requests expect exactly this
        // list.
        const QStringList start = {QStringLiteral("a.txt=A"), QStringLiteral("b.txt=B"), QStringLiteral("d/"), QStringLiteral("d/c.txt=C")};
        // Builds the expected tree from the start: entries are dropped, others added, and the
        // result is sorted again, as the comparison depends on order. An entry includes the
        // content, so replacing a file means dropping the old entry and adding the new one. Moving
        // a.txt over b.txt drops "a.txt=A" and "b.txt=B" and adds "b.txt=A".
        const auto with = [&](std::initializer_list<QString> add, std::initializer_list<QString> drop = {}) {
            QStringList t = start;
            for (const auto &d : drop) {
                t.removeAll(d);
            }
            t += QStringList(add);
            t.sort();
            return t;
        };
        // The address is written with the bare host, without the port the server listens on, since
        // the rows are built before a server runs. The rows still expect success; only another
        // host name leads to 502.
        const auto to = [](const QString &path) -> QByteArray { return QByteArray("http://127.0.0.1/remote.php/dav/files/al%20ice/") + path.toUtf8(); };
        const QByteArray none;

        QTest::newRow("put new") << QByteArray("PUT") << QStringLiteral("n.txt") << QByteArray("N") << none << none << 201 << with({"n.txt=N"});
        // A replaced file answers 204 and a new one 201; moves and copies follow the same rule.
        QTest::newRow("put replaces") << QByteArray("PUT") << QStringLiteral("a.txt") << QByteArray("X") << none << none << 204
                                      << with({"a.txt=X"}, {"a.txt=A"});
        QTest::newRow("put stale if-match") << QByteArray("PUT") << QStringLiteral("a.txt") << QByteArray("X") << QByteArray("If-Match")
                                            << QByteArray("\"old\"") << 412 << start;
        // The asterisk asks for any existing file, and there is none. In the next row it is the
        // other way round: the condition demands that no file exists.
        QTest::newRow("put if-match, no file") << QByteArray("PUT") << QStringLiteral("z.txt") << QByteArray("X") << QByteArray("If-Match")
                                               << QByteArray("*") << 412 << start;
        QTest::newRow("put if-none-match") << QByteArray("PUT") << QStringLiteral("a.txt") << QByteArray("X") << QByteArray("If-None-Match")
                                           << QByteArray("*") << 412 << start;
        // The header announces 5 bytes and the body has 1. The old a.txt must stay, so the content
        // cannot be written over it before the length has been checked.
        QTest::newRow("put short of total") << QByteArray("PUT") << QStringLiteral("a.txt") << QByteArray("X") << QByteArray("VX-Total-Length")
                                            << QByteArray("5") << 400 << start;
        // The missing directory is reported as a conflict and is not created along the way; MKCOL,
        // MOVE and COPY behave the same.
        QTest::newRow("put no parent") << QByteArray("PUT") << QStringLiteral("x/n.txt") << QByteArray("N") << none << none << 409 << start;
        QTest::newRow("put on directory") << QByteArray("PUT") << QStringLiteral("d") << QByteArray("N") << none << none << 409 << start;
        QTest::newRow("mkcol") << QByteArray("MKCOL") << QStringLiteral("e") << none << none << none << 201 << with({"e/"});
        QTest::newRow("mkcol existing") << QByteArray("MKCOL") << QStringLiteral("d") << none << none << none << 405 << start;
        QTest::newRow("mkcol no parent") << QByteArray("MKCOL") << QStringLiteral("x/y") << none << none << none << 409 << start;
        QTest::newRow("delete file") << QByteArray("DELETE") << QStringLiteral("a.txt") << none << none << none << 204 << with({}, {"a.txt=A"});
        QTest::newRow("delete directory") << QByteArray("DELETE") << QStringLiteral("d") << none << none << none << 204
                                          << with({}, {"d/", "d/c.txt=C"});
        QTest::newRow("delete missing") << QByteArray("DELETE") << QStringLiteral("z") << none << none << none << 404 << start;
        // The empty path is the served directory itself, which no request may remove.
        QTest::newRow("delete root") << QByteArray("DELETE") << QStringLiteral("") << none << none << none << 403 << start;
        QTest::newRow("move") << QByteArray("MOVE") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("z.txt") << 201
                              << with({"z.txt=A"}, {"a.txt=A"});
        QTest::newRow("move into directory") << QByteArray("MOVE") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("d/a.txt")
                                             << 201 << with({"d/a.txt=A"}, {"a.txt=A"});
        QTest::newRow("move overwrites") << QByteArray("MOVE") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("b.txt")
                                         << 204 << with({"b.txt=A"}, {"a.txt=A", "b.txt=B"});
        // The directory is replaced together with what it holds, and afterwards d is a file.
        QTest::newRow("move over directory") << QByteArray("MOVE") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("d")
                                             << 204 << with({"d=A"}, {"a.txt=A", "d/", "d/c.txt=C"});
        // The target would lie inside the directory being moved, so there is no tree this could
        // lead to. COPY refuses it as well.
        QTest::newRow("move into itself") << QByteArray("MOVE") << QStringLiteral("d") << none << QByteArray("Destination") << to("d/e") << 409 << start;
        QTest::newRow("move no parent") << QByteArray("MOVE") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("x/a.txt")
                                        << 409 << start;
        QTest::newRow("move missing") << QByteArray("MOVE") << QStringLiteral("z.txt") << none << QByteArray("Destination") << to("y.txt") << 404 << start;
        QTest::newRow("move out of the tree") << QByteArray("MOVE") << QStringLiteral("a.txt") << none << QByteArray("Destination")
                                              << QByteArray("http://127.0.0.1/elsewhere/a.txt") << 403 << start;
        QTest::newRow("move onto itself") << QByteArray("MOVE") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("a.txt")
                                          << 403 << start;
        QTest::newRow("copy file") << QByteArray("COPY") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("z.txt") << 201
                                   << with({"z.txt=A"});
        QTest::newRow("copy folder with its subtree") << QByteArray("COPY") << QStringLiteral("d") << none << QByteArray("Destination") << to("e")
                                                      << 201 << with({"e/", "e/c.txt=C"});
        QTest::newRow("copy overwrites") << QByteArray("COPY") << QStringLiteral("a.txt") << none << QByteArray("Destination") << to("b.txt")
                                         << 204 << with({"b.txt=A"}, {"b.txt=B"});
        QTest::newRow("copy into itself") << QByteArray("COPY") << QStringLiteral("d") << none << QByteArray("Destination") << to("d/e") << 409 << start;
        QTest::newRow("copy missing") << QByteArray("COPY") << QStringLiteral("z.txt") << none << QByteArray("Destination") << to("y.txt") << 404 << start;
        QTest::newRow("copy out of the trees") << QByteArray("COPY") << QStringLiteral("a.txt") << none << QByteArray("Destination")
                                               << QByteArray("http://127.0.0.1/elsewhere/a.txt") << 403 << start;
        QTest::newRow("copy to another server") << QByteArray("COPY") << QStringLiteral("a.txt") << none << QByteArray("Destination")
                                                << QByteArray("http://example.org/remote.php/webdav/z.txt") << 502 << start;
        QTest::newRow("copy without destination") << QByteArray("COPY") << QStringLiteral("a.txt") << none << none << none << 400 << start;
        QTest::newRow("unknown method") << QByteArray("LOCK") << QStringLiteral("a.txt") << none << none << none << 405 << start;
    }

    void changesTheTree()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        QFETCH(QStringList, tree);
        QList<QPair<QByteArray, QByteArray>> headers;
        // Rows without a header leave the name empty. That is also how the copy without a
        // destination is sent.
        if (!header.isEmpty()) {
            headers.append({header, value});
        }
        QCOMPARE(send(method, path, body, headers).status, status);
        // Nothing else changed, and no upload left a file behind.
        QCOMPARE(treeListing(_root), tree);
    }

    void moveWithoutOverwriteKeepsBoth()
    {
        const QByteArray destination = _net->url(prefix + QStringLiteral("b.txt")).toEncoded();
        QCOMPARE(send("MOVE", QStringLiteral("a.txt"), {}, {{"Destination", destination}, {"Overwrite", "F"}}).status, 412);
        QCOMPARE(treeListing(_root), (QStringList{QStringLiteral("a.txt=A"), QStringLiteral("b.txt=B"), QStringLiteral("d/"), QStringLiteral("d/c.txt=C")}));
        // The same request with the opposite header succeeds, which shows that the refusal came
        // from Overwrite and nothing else.
        QCOMPARE(send("MOVE", QStringLiteral("a.txt"), {}, {{"Destination", destination}, {"Overwrite", "T"}}).status, 204);
    }

    void copyIntoAnotherTree()
    {
        const QString other = _base->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        _net->server().serveDirectory(QStringLiteral("/dav/spaces/x/"), other);
        // The target is named by its TLS address while the request itself goes over the plain one,
        // so the destination must be accepted on either of the server's two ports.
        const auto into = [this](const QString &path) { return _net->tlsUrl(QStringLiteral("/dav/spaces/x/") + path).toEncoded(); };
        const Answer copied = send("COPY", QStringLiteral("d"), {}, {{"Destination", into(QStringLiteral("d"))}, {"Overwrite", "F"}, {"Depth", "infinity"}});
        QCOMPARE(copied.status, 201);
        QVERIFY(!copied.headers.value("vx-fileid").isEmpty());
        QCOMPARE(send("COPY", QStringLiteral("a.txt"), {}, {{"Destination", into(QStringLiteral("a b.txt"))}}).status, 201);
        // With a depth of 0 only the folder itself is copied, so the listing below shows e/
        // without c.txt in it. The first copy asked for infinity and brought its file along.
        QCOMPARE(send("COPY", QStringLiteral("d"), {}, {{"Destination", into(QStringLiteral("e"))}, {"Depth", "0"}}).status, 201);
        QCOMPARE(treeListing(other), (QStringList{QStringLiteral("a b.txt=A"), QStringLiteral("d/"), QStringLiteral("d/c.txt=C"), QStringLiteral("e/")}));
        // An existing target stays as it is with "Overwrite: F".
        QCOMPARE(send("COPY", QStringLiteral("b.txt"), {}, {{"Destination", into(QStringLiteral("a b.txt"))}, {"Overwrite", "F"}}).status, 412);
        QCOMPARE(treeListing(other).first(), QStringLiteral("a b.txt=A"));
        // COPY knows only 0 and infinity as depths, so 1 is a bad request although PROPFIND
        // accepts it.
        QCOMPARE(send("COPY", QStringLiteral("d"), {}, {{"Destination", into(QStringLiteral("f"))}, {"Depth", "1"}}).status, 400);
        // A copy is a file of its own: its id is not the original's.
        const Answer copy = send("COPY", QStringLiteral("a.txt"), {}, {{"Destination", _net->url(prefix + QStringLiteral("z.txt")).toEncoded()}});
        QCOMPARE(copy.status, 201);
        QVERIFY(!copy.headers.value("vx-fileid").isEmpty());
        QVERIFY(copy.headers.value("vx-fileid") != send("GET", QStringLiteral("a.txt")).headers.value("vx-fileid"));
    }

    void putCanLeaveOutTheFileId()
    {
        QVERIFY(!send("PUT", QStringLiteral("n.txt"), "N").headers.value("vx-fileid").isEmpty());
        // The first upload shows that the id is normally there. The switch concerns PUT alone: the
        // ETag still comes with it, and MKCOL still reports an id.
        _net->server().setPutSendsFileId(false);
        const Answer put = send("PUT", QStringLiteral("m.txt"), "M");
        QCOMPARE(put.status, 201);
        QVERIFY(!put.headers.contains("vx-fileid"));
        QVERIFY(put.headers.contains("etag"));
        QVERIFY(send("MKCOL", QStringLiteral("e")).headers.contains("vx-fileid"));
    }

    void pathsStayInsideTheTree_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // The requests are written out by hand so that dots, %2e and %00 reach the server as they
        // stand, with no client to tidy up the path first. Each asks for the connection to be
        // closed, so the end of the answer can be recognised.
        const QByteArray p = encodedPrefix.toUtf8();
        QTest::newRow("get dot-dot") << QByteArray("GET " + p + "%2e%2e/secret.txt HTTP/1.1\r\nConnection: close\r\n\r\n") << QByteArray("400");
        QTest::newRow("put dot-dot") << QByteArray("PUT " + p + "%2E%2E/evil.txt HTTP/1.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nevil")
                                     << QByteArray("400");
        // The path enters d, returns to the root with the first pair of dots and leaves the tree
        // with the second. Looking only at its beginning would let it pass.
        QTest::newRow("mkcol dot-dot") << QByteArray("MKCOL " + p + "d/../../evil HTTP/1.1\r\nConnection: close\r\n\r\n") << QByteArray("400");
        // The request path is fine here and only the Destination leads outside. That gives 403, as
        // for other targets outside the tree, and not 400.
        QTest::newRow("move to dot-dot") << QByteArray("MOVE " + p + "a.txt HTTP/1.1\r\nDestination: " + p
                                                + "%2e%2e/evil.txt\r\nConnection: close\r\n\r\n")
                                         << QByteArray("403");
        QTest::newRow("through a link") << QByteArray("GET " + p + "out/secret.txt HTTP/1.1\r\nConnection: close\r\n\r\n") << QByteArray("400");
        QTest::newRow("nul") << QByteArray("PUT " + p + "a%00b HTTP/1.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx") << QByteArray("400");
    }

    void pathsStayInsideTheTree()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        VX_WRITE_FILE(_base->filePath(QStringLiteral("secret.txt")), "secret");
        // The link inside the tree leads to the directory above it, which holds secret.txt. The
        // name out/secret.txt contains no dots, so the link itself has to be noticed.
        QVERIFY(QFile::link(_base->path(), _root + QStringLiteral("/out")));
        const QByteArray answer = exchangeRaw(_net->server().port(), request);
        QVERIFY2(answer.startsWith(QByteArray("HTTP/1.1 " + status + ' ')), answer.constData());
        QVERIFY(!answer.contains("secret"));
        // Besides the status, the directory above must hold just what was there before, so no
        // "evil" file or folder was made in it.
        QCOMPARE(QDir(_base->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{QStringLiteral("data"), QStringLiteral("secret.txt")}));
        // The four entries from init() and the link.
        QCOMPARE(treeListing(_root).size(), 5);
    }

    void stagedFaultsHitTheTree()
    {
        VX_WRITE_FILE(_root + QStringLiteral("/big.bin"), QByteArray(10000, 'x'));
        _net->server().addFault("GET", prefix + QStringLiteral("big.bin"), HttpResponse::Fault::TruncateBody, 1, 100);
        // Made without send(), whose answer does not keep the network error that is checked here.
        std::unique_ptr<QNetworkReply> cut(_net->nam().get(QNetworkRequest(_net->url(prefix + QStringLiteral("big.bin")))));
        QVERIFY(waitForReply(cut.get()));
        QCOMPARE(cut->error(), QNetworkReply::RemoteHostClosedError);
        // The fault was staged for one request, so the same file now arrives whole.
        QCOMPARE(send("GET", QStringLiteral("big.bin")).body, QByteArray(10000, 'x'));

        // A dropped connection before the upload is carried out: the client sends it again.
        _net->server().addFault("PUT", prefix + QStringLiteral("n.txt"), HttpResponse::Fault::DropFirstConnection);
        QCOMPARE(send("PUT", QStringLiteral("n.txt"), "N").status, 201);
        // Two GETs and two PUTs: the upload whose connection was dropped counts as well as the one
        // sent in its place.
        QCOMPARE(_net->server().requests().size(), 4);
        QVERIFY(treeListing(_root).contains(QStringLiteral("n.txt=N")));
    }

    void abandonedUploadLeavesNothing()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, _net->server().port());
        QVERIFY(socket.waitForConnected(waitMsWebDavTree));
        // Announces 100000 bytes but sends only 5000, so the server is left waiting in the middle
        // of the body.
        socket.write("PUT " + encodedPrefix.toUtf8() + "part.txt HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + QByteArray(5000, 'p'));
        QVERIFY(socket.waitForBytesWritten(waitMsWebDavTree));
        // Runs the event loop once before the connection is cut, so that the server gets a chance
        // to take in the first part.
        QCoreApplication::processEvents();
        socket.abort();

        // The next upload of the same file is the only one that lands.
        QCOMPARE(send("PUT", QStringLiteral("part.txt"), "whole").status, 201);
        QCOMPARE(treeListing(_root),
            (QStringList{QStringLiteral("a.txt=A"), QStringLiteral("b.txt=B"), QStringLiteral("d/"), QStringLiteral("d/c.txt=C"),
                QStringLiteral("part.txt=whole")}));
        // Only the complete upload counts as a request; the one that broke off does not.
        QCOMPARE(_net->server().requests().size(), 1);
    }

    void multistatusWriterEscapesAndDeclares()
    {
        MultistatusWriter writer;
        writer.writeStartDocument();
        // Declared before the root element is opened, so the declaration lands on multistatus and
        // the prefix d holds for the elements inside it.
        writer.writeNamespace(QStringLiteral("DAV:"), QStringLiteral("d"));
        writer.writeStartElement(QStringLiteral("DAV:"), QStringLiteral("multistatus"));
        // The text has the characters XML needs escaped, a letter outside ASCII, which is written
        // as two bytes of UTF-8, and a carriage return. The last becomes &#13; because an XML
        // reader would turn a bare one into a line feed.
        writer.writeTextElement(QStringLiteral("urn:x?a&b"), QStringLiteral("a"), QStringLiteral("<\"\u00e9\r&>"));
        // An undeclared namespace's prefix lives only on the element that needed it.
        writer.writeEmptyElement(QStringLiteral("urn:x?a&b"), QStringLiteral("b"));
        // An empty text still writes a start and an end tag, unlike the empty element above, which
        // closes itself.
        writer.writeTextElement(QStringLiteral("DAV:"), QStringLiteral("status"), QString());
        writer.writeEndDocument();
        QCOMPARE(writer.data(),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><d:multistatus xmlns:d=\"DAV:\">"
                       "<n1:a xmlns:n1=\"urn:x?a&amp;b\">&lt;&quot;\xc3\xa9&#13;&amp;&gt;</n1:a><n2:b xmlns:n2=\"urn:x?a&amp;b\"/>"
                       "<d:status></d:status></d:multistatus>"));
    }
};

VX_TEST_MAIN(TestWebDavTree)
#include "testwebdavtree.moc"
