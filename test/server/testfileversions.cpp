// Earlier versions of the test server's files: kept when an upload replaces a
// file, listed, read and restored under the "meta" tree of the file's id.

#include "support/networkfixture.h"
#include "support/testmain.h"
#include "testserver.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
// Uploads files with PUT, takes the file id from the reply header and lists the versions below
// that id with PROPFIND, then reads or moves the hrefs that come back. The XML answer becomes a
// flat list whose first entry is the version collection itself, so the versions start at index 1
// and a size of 2 means one version. One server and one temporary tree serve the whole run, so
// each test uses file names that no other test touches.
const QString filesPrefix = QStringLiteral("/remote.php/dav/files/alice/");

struct Listed
{
    QString href;
    bool collection = false;
    QMap<QString, QString> properties;
};

// Compares local names only, so the namespace prefixes of the body don't matter. A response
// element opens a new entry and what follows fills the last one, which keeps the order of the
// body; the other matched elements must come inside a response because last() needs a non-empty
// list. Malformed XML ends the loop with the entries read so far.
QList<Listed> listing(const QByteArray &body)
{
    QList<Listed> entries;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        // Copied into a QString, because name() is a view into the reader and readElementText()
        // below moves the reader on before the name is used as a key.
        const QString name = reader.name().toString();
        if (name == QLatin1String("response")) {
            entries.append(Listed());
        } else if (name == QLatin1String("href")) {
            entries.last().href = reader.readElementText();
        } else if (name == QLatin1String("collection")) {
            entries.last().collection = true;
        } else if (name == QLatin1String("getcontentlength") || name == QLatin1String("getlastmodified") || name == QLatin1String("getetag")) {
            entries.last().properties.insert(name, reader.readElementText());
        }
    }
    return entries;
}
}

class TestFileVersions : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    QTemporaryDir _tree;

    // Returns the id the server gave the file, or an empty array if the reply has no such header.
    // The status is not checked here.
    QByteArray put(const QString &name, const QByteArray &content)
    {
        return _net.sendAndWait("PUT", _net.tlsUrl(filesPrefix + name), content)->rawHeader("VX-FileId");
    }

    // Reads the disk behind the server instead of sending a GET. A file that can't be opened and
    // an empty file both give an empty array.
    QByteArray contentOf(const QString &name) const
    {
        QFile file(_tree.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Any status but 207 gives an empty list, so callers check the size before they rely on an
    // index.
    QList<Listed> versionsOf(const QByteArray &id, const QString &prefix = QStringLiteral("/remote.php/dav/meta/"))
    {
        const auto reply = _net.sendAndWait("PROPFIND", _net.tlsUrl(prefix + QString::fromLatin1(id) + QStringLiteral("/v/")), {}, {{"Depth", "1"}});
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 207 ? listing(reply->readAll()) : QList<Listed>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_tree.isValid());
        _net.server().serveDirectory(filesPrefix, _tree.path());
        VX_START_NETWORK(_net);
    }

    void replacedContentIsKept_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("remote.php") << QStringLiteral("/remote.php/dav/meta/");
        QTest::newRow("dav") << QStringLiteral("/dav/meta/");
    }

    void replacedContentIsKept()
    {
        QFETCH(QString, prefix);
        // The row name goes into the file name, so each prefix gets a file without history. With a
        // shared name the second row would find the versions of the first and fail the size check
        // below.
        const QString name = QStringLiteral("kept-%1.txt").arg(QTest::currentDataTag());
        const QByteArray id = put(name, "one");
        QVERIFY(!id.isEmpty());
        // Only the collection: a first upload replaces nothing.
        QCOMPARE(versionsOf(id, prefix).size(), 1);
        QCOMPARE(put(name, "two!"), id);
        QCOMPARE(put(name, "three"), id);

        const auto entries = versionsOf(id, prefix);
        // The collection, "one" and "two!". The current content "three" is not a version.
        QCOMPARE(entries.size(), 3);
        QVERIFY(entries.first().collection);
        QCOMPARE(entries.first().href, prefix + QString::fromLatin1(id) + QStringLiteral("/v/"));
        QStringList sizes;
        for (const auto &entry : entries.mid(1)) {
            QVERIFY(!entry.collection);
            QVERIFY(entry.href.startsWith(entries.first().href));
            QVERIFY(!entry.properties.value(QStringLiteral("getlastmodified")).isEmpty());
            QVERIFY(!entry.properties.value(QStringLiteral("getetag")).isEmpty());
            sizes.append(entry.properties.value(QStringLiteral("getcontentlength")));
        }
        // Oldest first: "one" has 3 bytes and "two!" has 4, so index 2 below is "two!".
        QCOMPARE(sizes, QStringList({QStringLiteral("3"), QStringLiteral("4")}));
        const auto reply = _net.sendAndWait("GET", _net.tlsUrl(entries.at(2).href));
        QCOMPARE(reply->readAll(), QByteArray("two!"));
    }

    void completedTusUploadKeepsTheReplacedContent()
    {
        const QByteArray id = put(QStringLiteral("tus.txt"), "before");
        // The bytes travel with the creating POST. Upload-Length 5 is the size of "after", and the
        // metadata names a file that already exists, so finishing the upload replaces it.
        const NetworkFixture::Headers creation{{"Tus-Resumable", "1.0.0"}, {"Upload-Length", "5"},
            {"Upload-Metadata", "filename " + QByteArray("tus.txt").toBase64()}, {"Upload-Offset", "0"},
            {"Content-Type", "application/offset+octet-stream"}};
        const auto created = _net.sendAndWait("POST", _net.tlsUrl(filesPrefix), "after", creation);
        QCOMPARE(created->rawHeader("Upload-Offset"), QByteArray("5"));
        QCOMPARE(contentOf(QStringLiteral("tus.txt")), QByteArray("after"));
        const auto entries = versionsOf(id);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(_net.sendAndWait("GET", _net.tlsUrl(entries.at(1).href))->readAll(), QByteArray("before"));
    }

    // Sends the requests directly, since versionsOf() would turn the 404 into an empty list.
    void unknownIdsAndVersions()
    {
        QCOMPARE(_net.sendAndWait("PROPFIND", _net.tlsUrl(QStringLiteral("/remote.php/dav/meta/999999/v/")), {}, {{"Depth", "1"}})
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
            404);
        const QByteArray id = put(QStringLiteral("lonely.txt"), "x");
        QCOMPARE(_net.sendAndWait("GET", _net.tlsUrl(QStringLiteral("/remote.php/dav/meta/%1/v/42").arg(QString::fromLatin1(id))))
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                     .toInt(),
            404);
    }

    void plantedVersionsAreListed()
    {
        const QByteArray id = put(QStringLiteral("planted.txt"), "now");
        // A fixed time in UTC lets the GMT string below be compared exactly, whatever the time
        // zone of the machine.
        const QDateTime time(QDate(2024, 5, 1), QTime(10, 30), QTimeZone::utc());
        const QString name = _net.server().fileVersions().plant(id, "back then", time);
        const auto entries = versionsOf(id);
        QCOMPARE(entries.size(), 2);
        // The last path segment of the href is the name that plant() returned.
        QCOMPARE(entries.at(1).href.section(QLatin1Char('/'), -1), name);
        QCOMPARE(entries.at(1).properties.value(QStringLiteral("getlastmodified")), QStringLiteral("Wed, 01 May 2024 10:30:00 GMT"));
        QCOMPARE(entries.at(1).properties.value(QStringLiteral("getcontentlength")), QStringLiteral("9"));
    }

    void moveRestoresAVersion()
    {
        const QByteArray id = put(QStringLiteral("restore.txt"), "old");
        put(QStringLiteral("restore.txt"), "new");
        // "old" is the only version here. Both refused moves below must leave it in place, as the
        // third one uses the same href.
        const QString version = versionsOf(id).at(1).href;
        const QByteArray destination = _net.tlsUrl(filesPrefix + QStringLiteral("restore.txt")).toEncoded();

        auto refused = _net.sendAndWait("MOVE", _net.tlsUrl(version), {}, {{"Destination", destination}, {"Overwrite", "F"}});
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 412);
        const QByteArray otherFile = _net.tlsUrl(filesPrefix + QStringLiteral("other.txt")).toEncoded();
        // Uploaded first so that the destination exists: the 409 is then about moving the version
        // onto a different file, and the content check shows that this file was left alone.
        put(QStringLiteral("other.txt"), "other");
        refused = _net.sendAndWait("MOVE", _net.tlsUrl(version), {}, {{"Destination", otherFile}, {"Overwrite", "T"}});
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 409);
        QCOMPARE(contentOf(QStringLiteral("other.txt")), QByteArray("other"));

        const auto restored = _net.sendAndWait("MOVE", _net.tlsUrl(version), {}, {{"Destination", destination}, {"Overwrite", "T"}});
        QCOMPARE(restored->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        QCOMPARE(contentOf(QStringLiteral("restore.txt")), QByteArray("old"));
        // The replaced content is the one version now, and the file kept its id.
        const auto entries = versionsOf(id);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(_net.sendAndWait("GET", _net.tlsUrl(entries.at(1).href))->readAll(), QByteArray("new"));
        QCOMPARE(_net.sendAndWait("GET", _net.tlsUrl(filesPrefix + QStringLiteral("restore.txt")))->rawHeader("VX-FileId"), id);
    }
};

VX_TEST_MAIN(TestFileVersions)
#include "testfileversions.moc"
