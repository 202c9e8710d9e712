// The workspace actions that make and read workspace content, against the
// loopback server over TLS: creation, duplication (new drive, listing, one
// COPY per top-level entry, the copied readme and image registered), the
// readme and image files, and the archive download.

#include "libsync/capabilities.h"

#include "support/scopedfilesizelimit.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "workspaceactionsfixture.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

using namespace VXS;
using namespace VXS::Test;
using OpenAPI::OAIDrive;

namespace {

// Starts with a space because it is appended to another sentence.
const QString incomplete = QStringLiteral(" A new workspace or metadata file may be incomplete. Refresh before trying again.");

// Builds a WebDAV answer from pairs of href and status, such as "423 Locked". It serves both as a
// folder listing and as the result of a COPY. The hrefs go in unescaped, so callers pass text that
// is already valid in XML.
QByteArray multistatus(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:x=\"http://owncloud.org/ns\">";
    for (const auto &[href, status] : entries) {
        body += "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><x:fileid>7</x:fileid></d:prop><d:status>HTTP/1.1 " + status
            + "</d:status></d:propstat></d:response>";
    }
    return body + "</d:multistatus>";
}

// Text that is not a JSON object gives an empty object, so a malformed body shows up as a failed
// comparison.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The tests share one order: give the server its drives and replies, call makeActions(), announce
// archivers if a download is wanted, then showAndRead() the drives. After that an operation is
// started, mostly through runToEnd(), which hands back the final message. The requests the server
// recorded, its drives and the files on disk are then compared with what was expected.
class TestWorkspaceContent : public WorkspaceActionsFixture
{
    Q_OBJECT

    QString _sourceTree;

    /** "{server}" in a text becomes the HTTPS address of the server. */
    QString withServer(QString text) const
    {
        return text.replace(QLatin1String("{server}"), QStringLiteral("https://127.0.0.1:%1").arg(_server->tlsPort()));
    }

    /** The workspace p1 with files, a description, a quota, and optionally its readme and image. */
    GraphDrive makeSource(bool withSpecial)
    {
        GraphDrive source = graphDrive(QStringLiteral("p1"));
        source.etag.clear();
        source.description = QStringLiteral("About p1");
        source.quota = {{QStringLiteral("total"), 5000}};
        // Kept in the member so that tests can compare the finished copy with its source on disk.
        _sourceTree = serveTree(QStringLiteral("p1"));
        // The name with a space and a '#' is there for the URL encoding: unencoded, '#' would
        // begin a fragment and cut the name short. If a file cannot be written, the method returns
        // before setDrives(), so it does not offer an incomplete drive.
        if (!writeFile(_sourceTree + QStringLiteral("/a.txt"), "A") || !writeFile(_sourceTree + QStringLiteral("/b/c.txt"), "C")
            || !writeFile(_sourceTree + QStringLiteral("/x y#.txt"), "XY")) {
            return source;
        }
        if (withSpecial) {
            source.readme = QStringLiteral(".space/readme.md");
            source.image = QStringLiteral(".space/image.png");
            if (!writeFile(_sourceTree + QStringLiteral("/.space/readme.md"), "# p1") || !writeFile(_sourceTree + QStringLiteral("/.space/image.png"), "PNG")) {
                return source;
            }
        }
        _server->graphDrives().setDrives({source});
        return source;
    }

    /** What alice's client lists of the drive, with one more special item of a kind that is not copied. */
    OAIDrive listedWithOtherSpecial(const GraphDrive &source) const
    {
        QJsonObject record = _server->graphDrives().driveRecord(source, _server->tlsUrl(), [](const QString &) { return QByteArray(); });
        QJsonArray special = record.value(QLatin1String("special")).toArray();
        // The logo item exists only in this client-side record. A duplication that copied special
        // items of any kind would try to register it, and the end-to-end test would count a third
        // PATCH.
        special.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p1!logo")}, {QStringLiteral("name"), QStringLiteral("logo.png")},
            {QStringLiteral("specialFolder"), QJsonObject{{QStringLiteral("name"), QStringLiteral("logo")}}}});
        record.insert(QStringLiteral("special"), special);
        OAIDrive result;
        result.fromJsonObject(record);
        return result;
    }

    void setArchivers(const QJsonArray &archivers)
    {
        QVariantMap raw = OcsEndpoints::standardCapabilities().toVariantMap();
        // insert() replaces the whole "files" entry of the standard capabilities, so the archivers
        // are all that is left under that key.
        raw.insert(QStringLiteral("files"), QVariantMap{{QStringLiteral("archivers"), archivers.toVariantList()}});
        _account->setCapabilities(Capabilities(_account->url(), raw));
    }

    static QJsonObject archiver(const QString &url, bool enabled = true)
    {
        return {{QStringLiteral("enabled"), enabled}, {QStringLiteral("archiver_url"), url}};
    }

    /** Shows p1 with the archiver on the server and the reply, ready for a download. */
    OAIDrive readyForArchive(const HttpResponse &reply)
    {
        setServerDrives({QStringLiteral("p1")});
        _server->setReply("GET", Archiver::path, reply);
        makeActions();
        // The capabilities are set after makeActions() and before the drives are shown. The
        // announced address leads to Archiver::path, where the prepared reply is waiting.
        setArchivers({archiver(withServer(QStringLiteral("{server}/archiver")))});
        const OAIDrive shown = drive(QStringLiteral("p1"));
        showAndRead({shown});
        return shown;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each test function and again before each data row, so no row
        // sees drives, files or requests of another.
        startServer();
        // New drives get a tree the test can look into.
        _server->graphAdmin().setDriveRootMaker([this](const QString &id) {
            // The folder must be served before the new drive is announced to the client, because
            // the COPY requests write into it right afterwards.
            serveTree(id);
            return QStringLiteral("/dav/spaces/%1/").arg(id);
        });
    }

    void cleanup() { stopServer(); }

    void create()
    {
        setServerDrives({});
        makeActions();
        showAndRead({});
        // Creating depends on permissions that the client reads from the server, so it becomes
        // possible only after that answer has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(_actions->canCreate(), waitMs);
        // Drops the requests made while reading the drives, so that the empty list below speaks
        // for the two refused names alone.
        _server->clearRequests();
        // A name with a slash and an empty name are refused locally: create() returns false and
        // nothing is sent.
        QVERIFY(!_actions->create(QStringLiteral("a/b")));
        QVERIFY(!_actions->create(QString()));
        QVERIFY(_server->requests().isEmpty());
        QCOMPARE(runToEnd([&] { return _actions->create(QStringLiteral("Team")); }), QStringLiteral("Workspace created."));
        const auto posts = requestsOf("POST");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].path, QStringLiteral("/graph/v1.0/drives"));
        // Whole objects are compared, so an additional key in the request would fail the test as
        // well.
        QCOMPARE(object(posts[0].body), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Team")}, {QStringLiteral("driveType"), QStringLiteral("project")}}));
        QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(_server->graphDrives().drives().last().name, QStringLiteral("Team"));
        // The three signals are busy at the start, busy at the end, and finished.
        QCOMPARE(_signals.size(), 3);

        // Without the permission nothing starts.
        setPermissions({QStringLiteral("Drives.ReadWrite.all")});
        _actions->refreshCatalog();
        // One POST came from the creation above, so the second can only come from
        // refreshCatalog().
        QTRY_VERIFY_WITH_TIMEOUT(!_server->requests().isEmpty() && requestsOf("POST").size() == 2, waitMs);
        // The server records a request before the client has processed the answer; the pause gives
        // the new permissions time to take effect.
        QTest::qWait(100);
        QVERIFY(!_actions->create(QStringLiteral("Other")));
    }

    void duplicateEndToEnd()
    {
        const GraphDrive source = makeSource(true);
        makeActions();
        const OAIDrive shown = listedWithOtherSpecial(source);
        showAndRead({shown});
        QCOMPARE(runToEnd([&] { return _actions->duplicate({shown}, {QStringLiteral("Copy")}); }), QStringLiteral("Workspaces duplicated."));
        // busy is signalled once when the work starts and once when it ends, and finished follows
        // only after that. A listener that reacts to finished can thus start the next operation.
        QCOMPARE(_signals, (QStringList{QStringLiteral("busy"), QStringLiteral("busy"), QStringLiteral("finished:true:Workspaces duplicated.")}));

        const auto posts = requestsOf("POST");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(object(posts[0].body),
            (QJsonObject{{QStringLiteral("name"), QStringLiteral("Copy")}, {QStringLiteral("description"), QStringLiteral("About p1")},
                {QStringLiteral("quota"), QJsonObject{{QStringLiteral("total"), 5000}}}}));
        // Read after the operation has ended, so this snapshot already holds the changes made by
        // the PATCH requests.
        const GraphDrive copy = _server->graphDrives().drives().last();
        QCOMPARE(copy.name, QStringLiteral("Copy"));
        QCOMPARE(copy.description, QStringLiteral("About p1"));

        // Every file is on the server byte for byte, each top-level entry copied once with its subtree.
        QCOMPARE(treeListing(_trees->filePath(copy.id)), treeListing(_sourceTree));
        QStringList copied;
        // The recorded path is decoded while the Destination header is encoded. "x y#.txt" is
        // taken from the path after the prefix, and must appear in the header as "x%20y%23.txt".
        for (const auto &request : requestsOf("COPY")) {
            const QString name = request.path.mid(QStringLiteral("/dav/spaces/p1/").size());
            copied.append(name);
            const QUrl destination = _server->tlsUrl(QStringLiteral("/dav/spaces/%1/%2").arg(copy.id, name));
            QCOMPARE(request.header("Destination"), destination.toEncoded());
            // "F" tells the server to refuse an existing target with 412 instead of replacing it.
            QCOMPARE(request.header("Overwrite"), QByteArray("F"));
            // With infinite depth one COPY of "b" brings "b/c.txt" along, so nested files need no
            // request of their own.
            QCOMPARE(request.header("Depth"), QByteArray("infinity"));
        }
        // Relies on "x y#.txt" being the last entry to be copied.
        QVERIFY(requestsOf("COPY").last().header("Destination").endsWith("/x%20y%23.txt"));
        copied.sort();
        QCOMPARE(copied, (QStringList{QStringLiteral(".space"), QStringLiteral("a.txt"), QStringLiteral("b"), QStringLiteral("x y#.txt")}));

        // The copied readme and image, and nothing of the other kind, are the copy's special items.
        const auto patches = requestsOf("PATCH");
        // One PATCH for each registered item. Each repeats the name of the copy next to its single
        // special item, and the image goes before the readme.
        QCOMPARE(patches.size(), 2);
        QStringList kinds;
        for (const auto &patch : patches) {
            QCOMPARE(patch.path, drivesPath + copy.id);
            const QJsonObject body = object(patch.body);
            QCOMPARE(body.value(QLatin1String("name")).toString(), QStringLiteral("Copy"));
            kinds.append(body.value(QLatin1String("special")).toArray().first().toObject().value(QLatin1String("specialFolder")).toObject().value(QLatin1String("name")).toString());
        }
        QCOMPARE(kinds, (QStringList{QStringLiteral("image"), QStringLiteral("readme")}));
        QCOMPARE(copy.readme, QStringLiteral(".space/readme.md"));
        QCOMPARE(copy.image, QStringLiteral(".space/image.png"));
    }

    void duplicateListing_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QJsonObject>("quota");
        // A missing key reads as Undefined in Qt's JSON classes, so an Undefined value here means
        // that the POST must not contain a quota at all.
        QTest::addColumn<QJsonValue>("sentQuota");
        const QStringList everything = GraphAdmin::allPermissions;
        QStringList noQuota = everything;
        // Without this one permission the duplication still succeeds, but leaves the quota out.
        noQuota.removeAll(QStringLiteral("Drives.ReadWriteProjectQuota.all"));
        const QJsonObject total{{QStringLiteral("total"), 5000}};
        QTest::newRow("quota copied") << everything << total << QJsonValue(total);
        // Zero is a value of its own and is passed on; only negative, unreadable or missing totals
        // are dropped.
        QTest::newRow("zero quota copied") << everything << QJsonObject{{QStringLiteral("total"), 0}} << QJsonValue(QJsonObject{{QStringLiteral("total"), 0}});
        QTest::newRow("no quota permission") << noQuota << total << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("negative total") << everything << QJsonObject{{QStringLiteral("total"), -1}} << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("unreadable total") << everything << QJsonObject{{QStringLiteral("total"), QJsonArray{5000}}} << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no quota") << everything << QJsonObject() << QJsonValue(QJsonValue::Undefined);
    }

    void duplicateListing()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QJsonObject, quota);
        QFETCH(QJsonValue, sentQuota);
        // Set before makeActions(), so that the client reads these permissions from the start.
        setPermissions(permissions);
        GraphDrive source = makeSource(false);
        // makeSource() has already handed the server its own quota of 5000, so the drive is
        // changed here and set a second time.
        source.quota = quota;
        _server->graphDrives().setDrives({source});
        // The root, a file a (once also as an absolute URL of the same server), a folder b.
        const QByteArray root = "/dav/spaces/p1/";
        // a.txt is listed twice, by absolute URL and by path, and must be copied once. "x y#.txt"
        // exists on disk but is left out of the listing, so it must be missing from the copy: the
        // listing decides, not the folder.
        _server->setReply("PROPFIND", QString::fromLatin1(root),
            HttpResponse::make(207,
                multistatus({{root, "200 OK"}, {withServer(QStringLiteral("{server}/dav/spaces/p1/a.txt")).toUtf8(), "200 OK"}, {root + "b/", "200 OK"},
                    {root + "a.txt", "200 OK"}}),
                "application/xml"));
        makeActions();
        const OAIDrive shown = listed(source);
        showAndRead({shown});
        QCOMPARE(runToEnd([&] { return _actions->duplicate({shown}, {QStringLiteral("Copy")}); }), QStringLiteral("Workspaces duplicated."));
        QCOMPARE(object(requestsOf("POST").first().body).value(QLatin1String("quota")), sentQuota);
        // Depth 1 asks for the root and its direct children; deeper files travel with their
        // folder.
        QCOMPARE(requestsOf("PROPFIND").first().header("Depth"), QByteArray("1"));
        QStringList copied;
        for (const auto &request : requestsOf("COPY")) {
            copied.append(request.path);
        }
        // The order is that of the listing, and the folder's trailing slash is dropped.
        QCOMPARE(copied, (QStringList{QStringLiteral("/dav/spaces/p1/a.txt"), QStringLiteral("/dav/spaces/p1/b")}));
        // Without special items the duplication ends with its last COPY.
        QCOMPARE(_server->requests().last().method, QByteArray("COPY"));
        QCOMPARE(treeListing(_trees->filePath(_server->graphDrives().drives().last().id)),
            (QStringList{QStringLiteral("a.txt=A"), QStringLiteral("b/"), QStringLiteral("b/c.txt=C")}));
    }

    void duplicateFailures_data()
    {
        // An empty column leaves that step to the server's normal behaviour, so that each row
        // disturbs exactly one step.
        QTest::addColumn<QString>("listingHref");
        QTest::addColumn<QByteArray>("listingBody");
        QTest::addColumn<QString>("newDrive");
        QTest::addColumn<HttpResponse>("copyReply");
        QTest::addColumn<QString>("message");
        // The expected messages below end with the hint about an incomplete workspace, because the
        // request for the new drive has already been sent when these errors occur.
        const QString contents = QStringLiteral("Could not read all workspace contents.") + incomplete;
        const QString invalid = QStringLiteral("The server returned an invalid new workspace.") + incomplete;
        // Status 0 is no HTTP status; the test reads it as "do not replace the COPY reply".
        const HttpResponse none = HttpResponse::make(0);
        // Resolving to the same machine is not enough: scheme, host and port of an entry must
        // match the server's address exactly, so "localhost" does not pass for 127.0.0.1.
        QTest::newRow("entry on another host") << QStringLiteral("https://localhost:{port}/dav/spaces/p1/a.txt") << QByteArray() << QString() << none << contents;
        QTest::newRow("entry on another port") << QStringLiteral("https://127.0.0.1:1/dav/spaces/p1/a.txt") << QByteArray() << QString() << none << contents;
        // An https address without a port means 443, so it counts as a different server.
        QTest::newRow("entry on default port") << QStringLiteral("https://127.0.0.1/dav/spaces/p1/a.txt") << QByteArray() << QString() << none << contents;
        QTest::newRow("entry of another scheme") << QStringLiteral("http://127.0.0.1:{port}/dav/spaces/p1/a.txt") << QByteArray() << QString() << none << contents;
        QTest::newRow("entry with user") << QStringLiteral("https://eve@127.0.0.1:{port}/dav/spaces/p1/a.txt") << QByteArray() << QString() << none << contents;
        // A listing of depth 1 may hold only direct children. An entry further down is treated as
        // a broken listing, not skipped.
        QTest::newRow("entry two levels down") << QStringLiteral("/dav/spaces/p1/b/c.txt") << QByteArray() << QString() << none << contents;
        QTest::newRow("entry outside the root") << QStringLiteral("/dav/spaces/p2/a.txt") << QByteArray() << QString() << none << contents;
        QTest::newRow("unparsable listing") << QString() << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response>") << QString() << none << contents;
        QTest::newRow("new drive without id") << QString() << QByteArray() << QStringLiteral("{\"root\":{\"id\":\"r\",\"webDavUrl\":\"{server}/dav/spaces/n1/\"}}") << none
                                              << invalid;
        QTest::newRow("new drive without root id") << QString() << QByteArray() << QStringLiteral("{\"id\":\"n1\",\"root\":{\"webDavUrl\":\"{server}/dav/spaces/n1/\"}}") << none
                                                   << invalid;
        QTest::newRow("new drive without URL") << QString() << QByteArray() << QStringLiteral("{\"id\":\"n1\",\"root\":{\"id\":\"r\"}}") << none << invalid;
        // A new drive that points at the source would make the copies land on the originals, so it
        // is refused before any COPY.
        QTest::newRow("new drive with the source's URL") << QString() << QByteArray() << QStringLiteral("{\"id\":\"n1\",\"root\":{\"id\":\"r\",\"webDavUrl\":\"{server}/dav/spaces/p1/\"}}")
                                                         << none << invalid;
        QTest::newRow("new drive over plain HTTP") << QString() << QByteArray() << QStringLiteral("{\"id\":\"n1\",\"root\":{\"id\":\"r\",\"webDavUrl\":\"http://127.0.0.1/dav/spaces/n1/\"}}")
                                                   << none << QStringLiteral("The server supplied an invalid workspace URL.") + incomplete;
        // A 207 is in the success range, yet its body can report failures of single entries. One
        // 423 among them has to fail the whole operation, and the message then names the outer
        // status 207.
        QTest::newRow("copy 207 holding a 423") << QString() << QByteArray() << QString()
                                                << HttpResponse::make(207, multistatus({{"/dav/spaces/n/a.txt", "201 Created"}, {"/dav/spaces/n/b", "423 Locked"}}))
                                                << QStringLiteral("Workspace operation failed (HTTP 207).") + incomplete;
        // This is the answer that "Overwrite: F" leads to when the target already exists.
        QTest::newRow("copy 412") << QString() << QByteArray() << QString() << HttpResponse::make(412)
                                  << QStringLiteral("The workspace changed. Refresh and try again.") + incomplete;
    }

    void duplicateFailures()
    {
        QFETCH(QString, listingHref);
        QFETCH(QByteArray, listingBody);
        QFETCH(QString, newDrive);
        QFETCH(HttpResponse, copyReply);
        QFETCH(QString, message);
        const GraphDrive source = makeSource(false);
        const QByteArray root = "/dav/spaces/p1/";
        if (!listingHref.isEmpty()) {
            // The bad entry comes after the root and a valid folder, so the test also shows that
            // nothing is copied before the whole listing has been checked. Assigning listingBody
            // makes the COPY count below apply to these rows too.
            listingBody = multistatus({{root, "200 OK"}, {root + "b/", "200 OK"},
                {withServer(listingHref).replace(QLatin1String("{port}"), QString::number(_server->tlsPort())).toUtf8(), "200 OK"}});
        }
        if (!listingBody.isEmpty()) {
            _server->setReply("PROPFIND", QString::fromLatin1(root), HttpResponse::make(207, listingBody, "application/xml"));
        }
        if (!newDrive.isEmpty()) {
            // The folder for n1 is served as well, so a failure comes from checking the answer and
            // not from a missing target.
            serveTree(QStringLiteral("n1"));
            _server->setReply("POST", QStringLiteral("/graph/v1.0/drives"), HttpResponse::make(201, withServer(newDrive).toUtf8(), "application/json"));
        }
        if (copyReply.status != 0) {
            _server->setReply("COPY", QStringLiteral("/dav/spaces/p1/a.txt"), copyReply);
        }
        makeActions();
        const OAIDrive shown = listed(source);
        showAndRead({shown});
        QCOMPARE(runToEnd([&] { return _actions->duplicate({shown}, {QStringLiteral("Copy")}); }), message);
        if (!listingBody.isEmpty()) {
            QCOMPARE(requestsOf("COPY").size(), 0);
        }
        // A failed duplication must release the busy state, or no further operation could be
        // started.
        QVERIFY(!_actions->busy());
    }

    void duplicateStopsAtTheSecondSource()
    {
        const GraphDrive first = makeSource(false);
        GraphDrive second = graphDrive(QStringLiteral("p2"));
        serveTree(QStringLiteral("p2"));
        _server->graphDrives().setDrives({first, second});
        // Lets the first POST through and refuses the second, so the failure falls between two
        // complete workspaces.
        int posts = 0;
        _server->setHandler("POST", QStringLiteral("/graph/v1.0/drives"), [this, &posts](const RecordedRequest &) {
            if (++posts > 1) {
                return HttpResponse::make(403);
            }
            GraphDrive made = graphDrive(QStringLiteral("n1"));
            // This handler takes the place of the server's own drive creation, so it must serve
            // the folder for the copy itself.
            serveTree(made.id);
            return jsonReply(201, _server->graphDrives().driveRecord(made, _server->tlsUrl(), [](const QString &) { return QByteArray(); }));
        });
        makeActions();
        const QList<OAIDrive> shown{listed(first), listed(second)};
        showAndRead(shown);

        // One name for two workspaces: nothing starts.
        QVERIFY(!_actions->duplicate(shown, {QStringLiteral("One")}));
        // The names are checked together before the work starts: an invalid second name also keeps
        // the valid first one from being created.
        QVERIFY(!_actions->duplicate(shown, {QStringLiteral("One"), QStringLiteral("a/b")}));
        QVERIFY(_signals.isEmpty());
        QVERIFY(_server->requests().isEmpty());

        // The error names how many workspaces were finished, which is 1 here, since the user would
        // otherwise not know that "One" exists.
        QCOMPARE(runToEnd([&] { return _actions->duplicate(shown, {QStringLiteral("One"), QStringLiteral("Two")}); }),
            QStringLiteral("Permission denied by the server. 1 workspace(s) completed before the error."));
        // The finished first copy stays complete; a later failure does not undo it.
        QCOMPARE(treeListing(_trees->filePath(QStringLiteral("n1"))), treeListing(_sourceTree));
        QCOMPARE(object(requestsOf("POST").last().body).value(QLatin1String("name")).toString(), QStringLiteral("Two"));
    }

    void writeSpecial()
    {
        const GraphDrive bare = graphDrive(QStringLiteral("p1"));
        const QString tree = serveTree(QStringLiteral("p1"));
        _server->graphDrives().setDrives({bare});
        makeActions();
        const OAIDrive shown = listed(bare);
        const OAIDrive disabled = drive(QStringLiteral("p2"), QStringLiteral("project"), true);
        showAndRead({shown, disabled});

        // Each size is one byte over its limit: 1 MiB (1048576) for the readme and 8 MiB (8388608)
        // for the image. The successful writes below use exactly the limit.
        QVERIFY(!_actions->writeSpecial(shown, QStringLiteral("readme"), QByteArray(1048577, 'r')));
        QVERIFY(!_actions->writeSpecial(shown, QStringLiteral("image"), QByteArray(8388609, 'i')));
        // Only "readme" and "image" are known kinds; others are refused without a request.
        QVERIFY(!_actions->writeSpecial(shown, QStringLiteral("icon"), "PNG"));
        QVERIFY(!_actions->writeSpecial(disabled, QStringLiteral("image"), "PNG"));
        QVERIFY(_server->requests().isEmpty());

        // The upload's answer carries the new file's id: no look-up.
        const QByteArray readme(1048576, 'r');
        QCOMPARE(runToEnd([&] { return _actions->writeSpecial(shown, QStringLiteral("readme"), readme); }), QStringLiteral("Workspace changes saved."));
        QStringList methods;
        for (const auto &request : _server->requests()) {
            methods.append(QString::fromLatin1(request.method));
        }
        // The folder must exist before the upload, and the file before it can be registered, so
        // the order of the three requests matters.
        QCOMPARE(methods, (QStringList{QStringLiteral("MKCOL"), QStringLiteral("PUT"), QStringLiteral("PATCH")}));
        const RecordedRequest put = requestsOf("PUT").first();
        // The file gets a new name in UUID form instead of a fixed "readme.md", so an upload does
        // not touch the file that is registered at that moment.
        QVERIFY2(QRegularExpression(QStringLiteral("^/dav/spaces/p1/\\.space/pavoro-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.md$"))
                     .match(put.path)
                     .hasMatch(),
            qPrintable(put.path));
        // Makes the PUT succeed only if nothing exists under that name.
        QCOMPARE(put.header("If-None-Match"), QByteArray("*"));
        QCOMPARE(put.header("Content-Type"), QByteArray("text/markdown; charset=utf-8"));
        const QString readmeName = put.path.section(QLatin1Char('/'), -1);
        QCOMPARE(readFile(tree + QStringLiteral("/.space/") + readmeName), readme);
        const QJsonObject registration = object(requestsOf("PATCH").first().body);
        // The registration carries the workspace's current name along with the special item.
        QCOMPARE(registration.value(QLatin1String("name")).toString(), QStringLiteral("Name p1"));
        QCOMPARE(registration.value(QLatin1String("special")).toArray().first().toObject().value(QLatin1String("specialFolder")).toObject(),
            (QJsonObject{{QStringLiteral("name"), QStringLiteral("readme")}}));
        QCOMPARE(_server->graphDrives().drives().first().readme, QStringLiteral(".space/") + readmeName);

        // Read back through the registered item.
        QSignalSpy loaded(_actions.get(), &PavoroWorkspaceActions::descriptionLoaded);
        // The record is listed again because "shown" was made before the readme existed and does
        // not mention it. A successful read ends with an empty message.
        QCOMPARE(runToEnd([&] { return _actions->readDescription(listed(_server->graphDrives().drives().first())); }), QString());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().at(1).toString(), QString::fromLatin1(readme));

        // ".space" exists (405 goes on) and the upload's answer has no id: the depth-0 PROPFIND gives it.
        _server->setPutSendsFileId(false);
        _server->clearRequests();
        // Exactly 8 MiB, the largest image that is accepted.
        const QByteArray image(8388608, 'i');
        QCOMPARE(runToEnd([&] { return _actions->writeSpecial(shown, QStringLiteral("image"), image); }), QStringLiteral("Workspace changes saved."));
        methods.clear();
        for (const auto &request : _server->requests()) {
            methods.append(QString::fromLatin1(request.method));
        }
        QCOMPARE(methods, (QStringList{QStringLiteral("MKCOL"), QStringLiteral("PUT"), QStringLiteral("PROPFIND"), QStringLiteral("PATCH")}));
        QCOMPARE(requestsOf("PROPFIND").first().header("Depth"), QByteArray("0"));
        // The id is looked up under the very path that was just uploaded.
        QCOMPARE(requestsOf("PROPFIND").first().path, requestsOf("PUT").first().path);
        QCOMPARE(requestsOf("PUT").first().header("Content-Type"), QByteArray("image/png"));
        QVERIFY(requestsOf("PUT").first().path.endsWith(QLatin1String(".png")));
        QCOMPARE(_server->graphDrives().drives().first().image, QStringLiteral(".space/") + requestsOf("PUT").first().path.section(QLatin1Char('/'), -1));

        // No id anywhere: the file stays unregistered, and the user is told to refresh.
        _server->setReply("PROPFIND", QStringLiteral("/dav/spaces/p1/.space/*"),
            HttpResponse::make(207, "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/dav/spaces/p1/.space/x</d:href></d:response></d:multistatus>"));
        // The listing prepared above has no file id, and uploads no longer send one either, so
        // neither source can supply it.
        _server->clearRequests();
        QCOMPARE(runToEnd([&] { return _actions->writeSpecial(shown, QStringLiteral("readme"), "text"); }),
            QStringLiteral("The server did not return a metadata file ID.") + incomplete);
        // Without an id there is nothing to register, so the operation stops after the upload.
        QCOMPARE(requestsOf("PATCH").size(), 0);
    }

    void readDescription_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // A byte that is not valid UTF-8 is replaced by U+FFFD and is no error. The literal is
        // split because "\xffb" would be read as one longer hexadecimal escape.
        QTest::newRow("invalid UTF-8") << QByteArray("a\xff" "b") << QString() << QStringLiteral("a\uFFFD" "b");
        QTest::newRow("1 MiB") << QByteArray(1048576, 'm') << QString() << QString(1048576, QLatin1Char('m'));
        // At 1048577 bytes the text is refused as a whole and not cut off: the message is set and
        // descriptionLoaded is not emitted.
        QTest::newRow("one byte more") << QByteArray(1048577, 'm') << QStringLiteral("The workspace description is too large.") << QString();
    }

    void readDescription()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(QString, text);
        GraphDrive withReadme = graphDrive(QStringLiteral("p1"));
        withReadme.readme = QStringLiteral(".space/r.md");
        VX_WRITE_FILE(serveTree(QStringLiteral("p1")) + QStringLiteral("/.space/r.md"), content);
        _server->graphDrives().setDrives({withReadme});
        makeActions();
        const OAIDrive shown = listed(withReadme);
        showAndRead({shown});
        QSignalSpy loaded(_actions.get(), &PavoroWorkspaceActions::descriptionLoaded);
        QCOMPARE(runToEnd([&] { return _actions->readDescription(shown); }), message);
        QCOMPARE(loaded.size(), message.isEmpty() ? 1 : 0);
        // The failing row has no signal to look into, and first() must not be called on an empty
        // list.
        if (!loaded.isEmpty()) {
            QCOMPARE(loaded.first().at(1).toString(), text);
            QCOMPARE(loaded.first().at(0).value<OAIDrive>().getId(), QStringLiteral("p1"));
        }
    }

    void readDescriptionWithoutReadme()
    {
        setServerDrives({QStringLiteral("p1")});
        makeActions();
        const OAIDrive shown = drive(QStringLiteral("p1"));
        showAndRead({shown});
        QStringList order;
        // Both signals write into one list, because two separate spies could not show which came
        // first.
        connect(_actions.get(), &PavoroWorkspaceActions::finished, this, [&order](bool ok, const QString &m) {
            order.append(QStringLiteral("finished %1 %2").arg(ok ? QStringLiteral("true") : QStringLiteral("false"), m));
        });
        connect(_actions.get(), &PavoroWorkspaceActions::descriptionLoaded, this, [&order](const OAIDrive &, const QString &t) { order.append(QStringLiteral("loaded ") + t); });
        QVERIFY(_actions->readDescription(shown));
        // Compared without running the event loop: a workspace without a readme is answered within
        // the call itself, first finished and then an empty text.
        QCOMPARE(order, (QStringList{QStringLiteral("finished true "), QStringLiteral("loaded ")}));
        // Leaves time for a request that might be sent late, so that the empty list is meaningful.
        QTest::qWait(50);
        QVERIFY(_server->requests().isEmpty());
    }

    void archiveAvailable_data()
    {
        QTest::addColumn<QJsonArray>("archivers");
        // The path that the download must ask for; empty means that no archiver in the row may be
        // used.
        QTest::addColumn<QString>("used");
        QTest::newRow("none") << QJsonArray() << QString();
        QTest::newRow("disabled only") << QJsonArray{archiver(QStringLiteral("{server}/archiver"), false)} << QString();
        // A missing "enabled" key counts as disabled.
        QTest::newRow("no enabled key") << QJsonArray{QJsonObject{{QStringLiteral("archiver_url"), QStringLiteral("{server}/archiver")}}} << QString();
        QTest::newRow("absolute") << QJsonArray{archiver(QStringLiteral("{server}/archiver"))} << QStringLiteral("/archiver");
        // A relative address is resolved against the server, so "archiver/v2" becomes
        // "/archiver/v2".
        QTest::newRow("relative") << QJsonArray{archiver(QStringLiteral("archiver/v2"))} << QStringLiteral("/archiver/v2");
        // An unusable entry is passed over and the search goes on with the next; the row after
        // this one shows that the first usable entry wins.
        QTest::newRow("other host, then own") << QJsonArray{archiver(QStringLiteral("https://localhost:{port}/a")), archiver(QStringLiteral("{server}/b"))}
                                              << QStringLiteral("/b");
        QTest::newRow("first own one wins") << QJsonArray{archiver(QStringLiteral("{server}/a")), archiver(QStringLiteral("{server}/b"))} << QStringLiteral("/a");
        QTest::newRow("other scheme") << QJsonArray{archiver(QStringLiteral("http://127.0.0.1:{port}/a"))} << QString();
        QTest::newRow("other port") << QJsonArray{archiver(QStringLiteral("https://127.0.0.1:1/a"))} << QString();
        QTest::newRow("no port") << QJsonArray{archiver(QStringLiteral("https://127.0.0.1/a"))} << QString();
        QTest::newRow("user information") << QJsonArray{archiver(QStringLiteral("https://eve@127.0.0.1:{port}/a"))} << QString();
        // An address with a fragment is refused even though scheme, host and port are right.
        QTest::newRow("fragment") << QJsonArray{archiver(QStringLiteral("{server}/a#top"))} << QString();
    }

    void archiveAvailable()
    {
        QFETCH(QJsonArray, archivers);
        QFETCH(QString, used);
        setServerDrives({QStringLiteral("p1")});
        makeActions();
        QJsonArray resolved;
        for (const auto &entry : archivers) {
            QJsonObject object = entry.toObject();
            const QString url = withServer(object.value(QLatin1String("archiver_url")).toString());
            // replace() changes its string in place, so it works on a copy of the constant one.
            object.insert(QStringLiteral("archiver_url"), QString(url).replace(QLatin1String("{port}"), QString::number(_server->tlsPort())));
            resolved.append(object);
        }
        setArchivers(resolved);
        const OAIDrive shown = drive(QStringLiteral("p1"));
        showAndRead({shown});
        QCOMPARE(_actions->archiveAvailable(), !used.isEmpty());
        // The reply waits under any path, so the recorded path alone shows which archiver was
        // chosen. The body is the 22-byte end record of an empty ZIP file: 4 bytes of signature
        // and 18 zero bytes.
        _server->setReply("GET", QStringLiteral("/*"), HttpResponse::make(200, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')));
        QTemporaryDir target;
        const QString destination = target.filePath(QStringLiteral("a.zip"));
        if (used.isEmpty()) {
            // Without a usable archiver the download is refused at once: it returns false and
            // sends nothing.
            QVERIFY(!_actions->download({shown}, destination));
            QVERIFY(_server->requests().isEmpty());
            return;
        }
        QCOMPARE(runToEnd([&] { return _actions->download({shown}, destination); }), QStringLiteral("Workspace archive saved."));
        QCOMPARE(_server->requests().first().path, used);
        QCOMPARE(readFile(destination).size(), qsizetype(22));
    }

    void downloadsOneArchiveOfSeveral()
    {
        QList<GraphDrive> drives;
        for (const auto &id : {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}) {
            drives.append(graphDrive(id));
            // Gives the root an id different from the drive's, so the query below shows that the
            // root id is sent.
            drives.last().rootId = id + QStringLiteral("$root");
            VX_WRITE_FILE(serveTree(id) + QStringLiteral("/f.txt"), id.toUtf8());
        }
        _server->graphDrives().setDrives(drives);
        makeActions();
        // The address already has a query of its own. It must be kept, with one "id" added for
        // each workspace.
        setArchivers({archiver(withServer(QStringLiteral("{server}/archiver?format=zip&lang=de")))});
        const QList<OAIDrive> shown{listed(drives[0]), listed(drives[1]), listed(drives[2])};
        showAndRead(shown);
        QTemporaryDir target;
        const QString destination = target.filePath(QStringLiteral("all.zip"));
        QCOMPARE(runToEnd([&] { return _actions->download(shown, destination); }), QStringLiteral("Workspace archive saved."));
        const auto gets = requestsOf("GET");
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets[0].path, Archiver::path);
        // The ids follow the order of the given drives, and '$' is encoded as %24.
        QCOMPARE(gets[0].query, QStringLiteral("format=zip&lang=de&id=p1%24root&id=p2%24root&id=p3%24root"));
        QProcess unzip;
        // Needs the "unzip" program on the test machine. "-p" prints the entry to standard output,
        // and the folder inside the archive is named after the workspace.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), destination, QStringLiteral("Name p3/f.txt")});
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.exitCode(), 0);
        QCOMPARE(unzip.readAllStandardOutput(), QByteArray("p3"));
    }

    void archiveAnswers_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        // Zero uses the reply as it stands; a larger value makes the test build an archive file of
        // that size and serve it.
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("message");
        const QString unsaved = QStringLiteral("The workspace archive could not be saved.");
        QTest::newRow("empty archive") << HttpResponse::make(200, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')) << qint64(0)
                                       << QStringLiteral("Workspace archive saved.");
        // An archive is recognised by its first four bytes. The rows accept three ZIP signatures,
        // ending in 05 06, 07 08 and 03 04; what follows the signature is not examined.
        QTest::newRow("spanning marker") << HttpResponse::make(200, QByteArray("PK\x07\x08", 4) + "rest") << qint64(0) << QStringLiteral("Workspace archive saved.");
        QTest::newRow("24 MiB") << HttpResponse() << qint64(24 * 1024 * 1024) << QStringLiteral("Workspace archive saved.");
        // A sign-in page can arrive with status 200, so the status alone does not make the answer
        // an archive.
        QTest::newRow("HTML page") << HttpResponse::make(200, "<!DOCTYPE html><html><body>Sign in</body></html>", "text/html") << qint64(0) << unsaved;
        QTest::newRow("empty body") << HttpResponse::make(200) << qint64(0) << unsaved;
        // One byte short of a full signature, so it is refused although it begins like one.
        QTest::newRow("three bytes") << HttpResponse::make(200, "PK\x03") << qint64(0) << unsaved;
        QTest::newRow("403") << HttpResponse::make(403, "denied") << qint64(0) << QStringLiteral("Permission denied by the server.");
        // Both go the account's own way: a second attempt after the challenge, no redirect followed.
        QTest::newRow("401") << HttpResponse::make(401, "sign in") << qint64(0) << QStringLiteral("Workspace operation failed (HTTP 401).");
        QTest::newRow("redirect") << HttpResponse::make(302).setHeader("Location", "https://127.0.0.1:1/other.zip") << qint64(0)
                                  << QStringLiteral("Workspace operation failed (HTTP 302).");
        // A body of 8 MiB and one byte: the size limit holds for error answers, while the 24 MiB
        // archive above passes because it goes to disk.
        QTest::newRow("error page over 8 MiB") << HttpResponse::withPattern(500, 8388609) << qint64(0) << QStringLiteral("The workspace response is too large.");
    }

    void archiveAnswers()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(qint64, fileSize);
        QFETCH(QString, message);
        QTemporaryDir target;
        QByteArray expected = reply.bytes;
        if (fileSize > 0) {
            // Larger than any buffered answer may be; streamed to disk as it comes.
            expected = QByteArray("PK\x03\x04", 4) + HttpResponse::pattern(0, fileSize - 4);
            // The served file lies in the same folder as the destination, which is why the last
            // check expects two files in this case.
            reply = HttpResponse::withFile(200, writeFile(target, QStringLiteral("served.zip"), expected));
        }
        const OAIDrive shown = readyForArchive(reply);
        // An earlier file already stands at the destination. It must be replaced by a complete
        // archive only, and must survive each failure unchanged.
        const QString destination = writeFile(target, QStringLiteral("earlier.zip"), "earlier");
        QCOMPARE(runToEnd([&] { return _actions->download({shown}, destination); }), message);
        const bool saved = message == QLatin1String("Workspace archive saved.");
        QVERIFY(readFile(destination) == (saved ? expected : QByteArray("earlier")));
        // Nothing of the unfinished file is left beside it.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), fileSize > 0 ? 2 : 1);
    }

    void archiveTrust_data()
    {
        QTest::addColumn<QString>("approved");
        QTest::addColumn<QString>("message");
        QTest::newRow("the server's authority") << QStringLiteral("authority") << QStringLiteral("Workspace archive saved.");
        // Neither way accepts the server's certificate without its authority.
        QTest::newRow("only the server's own certificate") << QStringLiteral("server") << QStringLiteral("Workspace operation failed (HTTP 0).");
        // HTTP 0 means that no HTTP answer was received, because the encrypted connection was
        // never established.
        QTest::newRow("nothing") << QString() << QStringLiteral("Workspace operation failed (HTTP 0).");
    }

    void archiveTrust()
    {
        QFETCH(QString, approved);
        QFETCH(QString, message);
        const QByteArray archive = QByteArray("PK\x03\x04", 4) + HttpResponse::pattern(0, 1000);
        // The drives are read first, while the fixture's own certificate settings still apply; the
        // approved set is changed only afterwards, so that the download alone meets it.
        const OAIDrive shown = readyForArchive(HttpResponse::make(200, archive));
        QSet<QSslCertificate> certificates;
        if (approved == QLatin1String("authority")) {
            certificates.insert(_server->authority());
        } else if (approved == QLatin1String("server")) {
            certificates.insert(_server->certificate());
        }
        // For the "nothing" row this is an empty set, which withdraws the approvals set before.
        _account->setApprovedCerts(certificates);
        _server->clearRequests();
        QTemporaryDir target;
        const QString destination = writeFile(target, QStringLiteral("earlier.zip"), "earlier");
        QCOMPARE(runToEnd([&] { return _actions->download({shown}, destination); }), message);
        const bool saved = message == QLatin1String("Workspace archive saved.");
        QVERIFY(readFile(destination) == (saved ? archive : QByteArray("earlier")));
        // A refused certificate ends the connection before a request is sent, so the server
        // records no GET at all.
        QCOMPARE(requestsOf("GET").size(), saved ? 1 : 0);
        // Hidden files are included, because an unfinished download could be left behind under a
        // hidden name.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("earlier.zip")});
    }

    void archiveAfterAChallenge()
    {
        // The archive's own transfer hands a challenge back; the account's request
        // path authenticates again and gets the archive.
        const QByteArray archive = QByteArray("PK\x03\x04", 4) + HttpResponse::pattern(0, 1000);
        const OAIDrive shown = readyForArchive(HttpResponse::make(200, archive));
        int answered = 0;
        // Set after readyForArchive(), which has placed a plain reply under the same path.
        _server->setHandler("GET", Archiver::path, [&](const RecordedRequest &) {
            return ++answered == 1 ? HttpResponse::make(401, "sign in") : HttpResponse::make(200, archive);
        });
        QTemporaryDir target;
        const QString destination = target.filePath(QStringLiteral("a.zip"));
        QCOMPARE(runToEnd([&] { return _actions->download({shown}, destination); }), QStringLiteral("Workspace archive saved."));
        QCOMPARE(readFile(destination), archive);
        // Exactly two attempts: the one that was challenged and the one that succeeded.
        QCOMPARE(answered, 2);
        // The change from one request path to the other is not visible outside: busy does not
        // change in between, and finished comes once.
        QCOMPARE(_signals, (QStringList{QStringLiteral("busy"), QStringLiteral("busy"), QStringLiteral("finished:true:Workspace archive saved.")}));
    }

    void archiveStoppedMidStream_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("cancel") << false;
        QTest::newRow("destruction") << true;
    }

    void archiveStoppedMidStream()
    {
        QFETCH(bool, destroyed);
        // The reply is 64 MiB long (64 << 20) but stops after 8 MiB, so the transfer is certain to
        // be unfinished when it is stopped.
        HttpResponse stalling = HttpResponse::withPattern(200, 64 << 20);
        stalling.fault = HttpResponse::Fault::StallInBody;
        stalling.faultOffset = 8 << 20;
        const OAIDrive shown = readyForArchive(stalling);
        QTemporaryDir target;
        const QString destination = writeFile(target, QStringLiteral("earlier.zip"), "earlier");
        // Started directly and not through runToEnd(), since this download does not end by itself.
        QVERIFY(_actions->download({shown}, destination));
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf("GET").size() == 1, waitMs);
        // The server sends the first 8 MiB and stalls: they go into the unfinished file meanwhile.
        QTest::qWait(200);
        if (destroyed) {
            // Destroying the object in the middle of a transfer must not emit anything more, so
            // the first busy stays the only signal.
            _actions.reset();
            QCOMPARE(_signals, QStringList{QStringLiteral("busy")});
        } else {
            // The signals are compared right after the call: cancel() reports the end before it
            // returns.
            _actions->cancel();
            QCOMPARE(_signals, (QStringList{QStringLiteral("busy"), QStringLiteral("busy"),
                                   QStringLiteral("finished:false:Operation canceled. Refresh to check the server.")}));
            QVERIFY(!_actions->busy());
        }
        // Gives late signals of the stopped transfer a chance to arrive before files and signals
        // are checked for the last time.
        QTest::qWait(100);
        QCOMPARE(readFile(destination), QByteArray("earlier"));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("earlier.zip")});
        QCOMPARE(_signals.size(), destroyed ? 1 : 3);
    }

    void archiveWriteError()
    {
        // At 4 MiB the archive is far above the limit of 64 KiB set below, while the small earlier
        // file is written before the limit applies.
        const OAIDrive shown = readyForArchive(HttpResponse::withPattern(200, 4 << 20));
        QTemporaryDir target;
        const QString destination = writeFile(target, QStringLiteral("earlier.zip"), "earlier");
        // Files of this process may not grow past 64 KiB meanwhile: a write fails as on a full disk.
        ScopedFileSizeLimit limit(64 * 1024);
        QVERIFY(limit.active());
        const QString message = runToEnd([&] { return _actions->download({shown}, destination); });
        // Lifted before the result is compared, so that other files this process writes to, such
        // as a test log, are not held to the limit.
        limit.lift();
        // This is the system's own text for the failed write, handed on to the user unchanged.
        QCOMPARE(message, QStringLiteral("File too large"));
        QCOMPARE(readFile(destination), QByteArray("earlier"));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("earlier.zip")});
    }

    void unopenableDestination()
    {
        setServerDrives({QStringLiteral("p1")});
        makeActions();
        setArchivers({archiver(withServer(QStringLiteral("{server}/archiver")))});
        const OAIDrive shown = drive(QStringLiteral("p1"));
        showAndRead({shown});
        // An empty destination is refused at once with false and no signals.
        QVERIFY(!_actions->download({shown}, QString()));
        QTemporaryDir target;
        // Here the call returns true although the folder is missing: the operation counts as
        // started, and its failure is reported through the signals, which have already been
        // emitted when it returns.
        QVERIFY(_actions->download({shown}, target.filePath(QStringLiteral("missing/folder/a.zip"))));
        QCOMPARE(_signals, (QStringList{QStringLiteral("busy"), QStringLiteral("busy"), QStringLiteral("finished:false:Could not open the archive destination.")}));
        QTest::qWait(50);
        // The destination is opened before the server is asked, so no archive is built that could
        // not be stored.
        QVERIFY(_server->requests().isEmpty());
    }
};

VX_TEST_MAIN(TestWorkspaceContent)
#include "testworkspacecontent.moc"
