// The test server's favourite marks, minimal PROPFIND replies and the trash of
// a drive, read back as the client reads listings.

#include "libsync/networkjobs/lscolxmlparser.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "support/networkfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "drivetrash.h"
#include "testserver.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
const QString tree = QStringLiteral("/dav/spaces/d1/");
// Without a trailing "/", as entries() gives its keys, so the trash root can be compared with a
// key directly.
const QString trashPath = QStringLiteral("/dav/spaces/trash-bin/d1");

// Asks for the resource type and the properties named in own. Each of those declares the private
// namespace on its own element, so a plain name such as "favorite" is enough and no prefix is
// needed.
QByteArray propfindBody(const QList<QByteArray> &own)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/>";
    for (const auto &name : own) {
        body += '<' + name + " xmlns=\"" + VXS::privateNamespace + "\"/>";
    }
    return body + "</d:prop></d:propfind>\n";
}

/** The properties of each entry, by decoded href without trailing "/", as the client's listing parser reads them. */
QMap<QString, QMap<QString, QString>> entries(const QByteArray &body, const QString &expectedPath)
{
    QMap<QString, QMap<QString, QString>> result;
    VXS::LsColXMLParser parser;
    // The lambda runs inside parse() and fills the local map by reference; the parser is gone when
    // the function returns, so nothing writes to it later.
    QObject::connect(&parser, &VXS::LsColXMLParser::directoryListingIterated,
        [&result](const QString &href, const QMap<QString, QString> &properties) { result.insert(href, properties); });
    // A body that does not parse only gives a warning. Entries reported before the error stay in
    // the map, and the caller's comparisons decide whether the test fails.
    if (!parser.parse(body, nullptr, expectedPath)) {
        qWarning() << "not a listing:" << body;
    }
    return result;
}
}

class TestDriveTrash : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Declared after the directory, so that the server is also destroyed before the files it
    // serves.
    std::unique_ptr<NetworkFixture> _net;

    QString local(const QString &relative) const { return _dir->filePath(relative); }

    int status(const std::unique_ptr<QNetworkReply> &reply) const { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    // Answers the raw body whatever the status; anything but 207 is only logged. Tests that expect
    // a refusal therefore send the request themselves and compare the status. The Prefer header is
    // left out when prefer is empty.
    QByteArray propfind(const QString &path, const QByteArray &depth, const QList<QByteArray> &own, const QByteArray &prefer = {})
    {
        NetworkFixture::Headers headers{{"Depth", depth}};
        if (!prefer.isEmpty()) {
            headers.append({"Prefer", prefer});
        }
        const auto reply = _net->sendAndWait("PROPFIND", _net->url(path), propfindBody(own), headers);
        if (status(reply) != 207) {
            qWarning() << "PROPFIND" << path << "answered" << status(reply);
        }
        return reply->readAll();
    }

private Q_SLOTS:
    // Each test gets its own files and server, so marks and deletes do not carry over. The two
    // files called b.txt give the trash two items of the same name.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        VX_WRITE_FILE(local(QStringLiteral("docs/a.txt")), "A");
        VX_WRITE_FILE(local(QStringLiteral("b.txt")), "B");
        VX_WRITE_FILE(local(QStringLiteral("docs/b.txt")), "B2");
        _net = std::make_unique<NetworkFixture>();
        _net->server().serveDirectory(tree, _dir->path());
        VX_START_NETWORK(*_net);
    }

    // The server goes first, as it still serves the directory that is removed next.
    void cleanup()
    {
        _net.reset();
        _dir.reset();
    }

    void favoriteKeptPerItem()
    {
        QVERIFY(_net->server().setFavorite(tree + QStringLiteral("docs/a.txt"), true));
        // Marking an item that does not exist is refused with false and leaves no mark for a later
        // file of that name.
        QVERIFY(!_net->server().setFavorite(tree + QStringLiteral("docs/none.txt"), true));
        auto listed = entries(propfind(tree + QStringLiteral("docs"), "1", {"favorite"}), tree + QStringLiteral("docs"));
        QCOMPARE(listed.value(tree + QStringLiteral("docs/a.txt")).value(QStringLiteral("favorite")), QStringLiteral("1"));
        // An unmarked item answers "0"; the property is not missing.
        QCOMPARE(listed.value(tree + QStringLiteral("docs/b.txt")).value(QStringLiteral("favorite")), QStringLiteral("0"));

        // The mark follows the item, not its name.
        const auto moved = _net->sendAndWait("MOVE", _net->url(tree + QStringLiteral("docs/a.txt")), QByteArray(),
            {{"Destination", _net->url(tree + QStringLiteral("c.txt")).toEncoded()}});
        // 201 tells that the target did not exist before the move.
        QCOMPARE(status(moved), 201);
        listed = entries(propfind(tree, "1", {"favorite"}), tree);
        QCOMPARE(listed.value(tree + QStringLiteral("c.txt")).value(QStringLiteral("favorite")), QStringLiteral("1"));
        QCOMPARE(listed.value(tree + QStringLiteral("b.txt")).value(QStringLiteral("favorite")), QStringLiteral("0"));

        QVERIFY(_net->server().setFavorite(tree + QStringLiteral("c.txt"), false));
        listed = entries(propfind(tree, "1", {"favorite"}), tree);
        QCOMPARE(listed.value(tree + QStringLiteral("c.txt")).value(QStringLiteral("favorite")), QStringLiteral("0"));
    }

    // Asks for one unknown and one known property. The full reply lists the unknown one under a
    // 404 status; the minimal reply drops that block along with the name, but still answers the
    // known one.
    void preferMinimalLeavesOutMissingProperties()
    {
        const QByteArray full = propfind(tree + QStringLiteral("docs"), "1", {"nonsense", "size"});
        QVERIFY(full.contains("404 Not Found"));
        const QByteArray minimal = propfind(tree + QStringLiteral("docs"), "1", {"nonsense", "size"}, "return=minimal");
        QVERIFY(!minimal.contains("404 Not Found"));
        QVERIFY(!minimal.contains("nonsense"));
        // The size is that of the content "A", one byte.
        QCOMPARE(entries(minimal, tree + QStringLiteral("docs")).value(tree + QStringLiteral("docs/a.txt")).value(QStringLiteral("size")), QStringLiteral("1"));
    }

    // As long as enableTrash() was not called for the drive, a delete removes the file for good,
    // trash() is null and the trash path answers 404.
    void deletesAreFinalWithoutATrash()
    {
        QCOMPARE(status(_net->sendAndWait("DELETE", _net->url(tree + QStringLiteral("b.txt")))), 204);
        QVERIFY(!QFile::exists(local(QStringLiteral("b.txt"))));
        QVERIFY(!_net->server().trash(QStringLiteral("d1")));
        const auto reply = _net->sendAndWait("PROPFIND", _net->url(trashPath), propfindBody({}), {{"Depth", "1"}});
        QCOMPARE(status(reply), 404);
    }

    // Deletes a file, a file of the same name in a folder, then the folder itself, and checks that
    // each delete made one item in the trash.
    void deletesGoToTheDrivesTrash()
    {
        // A trash can only be enabled for a tree the server serves. It has to be there before the
        // deletes, or they would be final.
        QVERIFY(!_net->server().enableTrash(QStringLiteral("d1"), QStringLiteral("/dav/spaces/none/")));
        QVERIFY(_net->server().enableTrash(QStringLiteral("d1"), tree));
        // docs/b.txt has to go before docs. By the time the folder is deleted it holds only a.txt,
        // which goes into the trash as part of the folder and gets no item of its own: three
        // deletes, three items.
        for (const QString &path : {QStringLiteral("b.txt"), QStringLiteral("docs/b.txt"), QStringLiteral("docs")}) {
            QCOMPARE(status(_net->sendAndWait("DELETE", _net->url(tree + path))), 204);
        }
        // The served directory shows what a client sees.
        QVERIFY(!QFile::exists(local(QStringLiteral("b.txt"))));
        QVERIFY(!QFile::exists(local(QStringLiteral("docs"))));

        const auto listed = entries(propfind(trashPath, "1", {}), trashPath);
        // The three items and the trash root itself, which a Depth 1 listing includes.
        QCOMPARE(listed.size(), 4);
        QVERIFY(listed.contains(trashPath));
        // A set for the names, where both b.txt fall together into one, but a list for the
        // locations, where all three must show.
        QSet<QString> names;
        QStringList locations;
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (it.key() == trashPath) {
                continue;
            }
            // Two items called b.txt are both kept, under keys that are not their names.
            QVERIFY(!it.key().endsWith(QLatin1String("/b.txt")));
            names.insert(it.value().value(QStringLiteral("trashbin-original-filename")));
            locations.append(it.value().value(QStringLiteral("trashbin-original-location")));
            QVERIFY(QDateTime::fromString(it.value().value(QStringLiteral("trashbin-delete-datetime")), Qt::ISODate).isValid());
        }
        QCOMPARE(names, (QSet<QString>{QStringLiteral("b.txt"), QStringLiteral("docs")}));
        // The entries come in the order of their keys, which says nothing about the paths, so the
        // locations are sorted before the comparison.
        locations.sort();
        QCOMPARE(locations, (QStringList{QStringLiteral("b.txt"), QStringLiteral("docs"), QStringLiteral("docs/b.txt")}));
        const auto items = _net->server().trash(QStringLiteral("d1"))->items();
        QCOMPARE(items.size(), 3);
        // The folder was deleted last and is the last item.
        QVERIFY(items.last().isDirectory);

        // Depth 0 answers the trash root alone; no Depth is refused.
        QCOMPARE(entries(propfind(trashPath, "0", {}), trashPath).keys(), QStringList{trashPath});
        QCOMPARE(status(_net->sendAndWait("PROPFIND", _net->url(trashPath), propfindBody({}))), 403);
    }

    // What a delete put into the trash is what the client lists, purges and
    // restores there, under the key and ETag of the listing.
    void listedItemsArePurgedAndRestored()
    {
        QVERIFY(_net->server().enableTrash(QStringLiteral("d1"), tree));
        for (const QString &path : {QStringLiteral("docs/a.txt"), QStringLiteral("b.txt")}) {
            QCOMPARE(status(_net->sendAndWait("DELETE", _net->url(tree + path))), 204);
        }
        // The original names can serve as keys here because the two deleted files are called
        // differently.
        QMap<QString, QPair<QString, QString>> byName; // original name: href, ETag
        const auto listed = entries(propfind(trashPath, "1", {}), trashPath);
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (it.key() != trashPath) {
                byName.insert(it.value().value(QStringLiteral("trashbin-original-filename")), {it.key(), it.value().value(QStringLiteral("getetag"))});
            }
        }
        QCOMPARE(byName.keys(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        const auto [a, aTag] = byName.value(QStringLiteral("a.txt"));
        const auto [b, bTag] = byName.value(QStringLiteral("b.txt"));
        // The ETags have to differ, since below each item's tag serves as the wrong one for the
        // other.
        QVERIFY(!aTag.isEmpty() && aTag != bTag);

        const QByteArray target = _net->url(tree + QStringLiteral("docs/a.txt")).toEncoded();
        // Moves the trashed a.txt back to its old place, on condition that its ETag is the given
        // one and that nothing is there already; answers the HTTP status.
        const auto restore = [&](const QByteArray &tag) {
            return status(_net->sendAndWait("MOVE", _net->url(a), QByteArray(), {{"Destination", target}, {"Overwrite", "F"}, {"If-Match", tag}}));
        };
        // The wrong tag is tried first: it must answer 412 and leave the item in the trash, for
        // the restore with the right tag to find it.
        QCOMPARE(restore(bTag.toUtf8()), 412);
        QVERIFY(!QFile::exists(local(QStringLiteral("docs/a.txt"))));
        QCOMPARE(restore(aTag.toUtf8()), 201);
        QFile restored(local(QStringLiteral("docs/a.txt")));
        QVERIFY(restored.open(QIODevice::ReadOnly));
        // The content comes back with the file, not just the name.
        QCOMPARE(restored.readAll(), QByteArray("A"));

        // The same three steps for purging: a wrong ETag keeps the item, the right one removes it,
        // and a further delete finds nothing.
        QCOMPARE(status(_net->sendAndWait("DELETE", _net->url(b), QByteArray(), {{"If-Match", aTag.toUtf8()}})), 412);
        QCOMPARE(status(_net->sendAndWait("DELETE", _net->url(b), QByteArray(), {{"If-Match", bTag.toUtf8()}})), 204);
        QCOMPARE(status(_net->sendAndWait("DELETE", _net->url(b))), 404);
        // Only the root is left: the purged item is gone, and the restored one has left the trash
        // as well.
        QCOMPARE(entries(propfind(trashPath, "1", {}), trashPath).keys(), QStringList{trashPath});
        QVERIFY(_net->server().trash(QStringLiteral("d1"))->items().isEmpty());

        // Items a test puts into the trash are listed like deleted ones.
        VX_WRITE_FILE(local(QStringLiteral("c.txt")), "C");
        // The key answered here is the last path segment of the item's href, so the entry can be
        // looked up by it.
        const QString key = _net->server().trashBin().trash(QStringLiteral("d1"), local(QStringLiteral("c.txt")));
        QVERIFY(!key.isEmpty());
        const auto c = entries(propfind(trashPath, "1", {}), trashPath).value(trashPath + QLatin1Char('/') + key);
        QCOMPARE(c.value(QStringLiteral("trashbin-original-filename")), QStringLiteral("c.txt"));
        QCOMPARE(c.value(QStringLiteral("getetag")), QString::fromUtf8(_net->server().trashBin().etag(QStringLiteral("d1"), key)));
    }
};

VX_TEST_MAIN(TestDriveTrash)
#include "testdrivetrash.moc"
