// The settings service and the Graph administration of the loopback server:
// the permission list, lists and their pages, changes with their answers
// (201, 200, 204, 404, 409, 403), created drives that get a tree of their own,
// and the bearer protection.

#include "support/networkfixture.h"
#include "support/testmain.h"
#include "testserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
// Sends requests to the Graph administration, the settings service and the archiver, and compares
// the status codes and JSON with what the server's own objects hold. Before each test init()
// builds a new server with a demo directory and one personal drive, and cleanup() drops it, so no
// change reaches the next test. Within a test the order counts: ids made by the server in one
// answer go into the path of the next request, and later checks build on earlier changes.
const QString graph = QStringLiteral("/graph/v1.0/");

// Drains the reply, so a second call on the same reply gives an empty object, as does a body that
// is not a JSON object. A missing key then yields an empty value and the comparison fails without
// a crash.
QJsonObject objectOf(QNetworkReply *reply)
{
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Gives 0 if the reply carries no HTTP status, for example after a failed connection.
int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
}

class TestGraphAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<NetworkFixture> _net;

    // Refers into the current fixture, so don't keep the reference beyond cleanup().
    GraphAdmin &admin() { return _net->server().graphAdmin(); }

    // Adds no Authorization header by itself; a test that needs the token passes it in headers.
    // The returned pointer owns the reply, so in nested calls such as statusOf(send(...).get())
    // the reply lives until the end of the full expression.
    std::unique_ptr<QNetworkReply> send(const QByteArray &method, const QString &path, const QByteArray &body = {}, const NetworkFixture::Headers &headers = {})
    {
        return _net->sendAndWait(method, _net->tlsUrl(path), body, headers);
    }

    // Collects the ids over all pages by following the next link of each answer, in the order the
    // server lists them.
    QStringList ids(const QString &path)
    {
        QStringList result;
        QUrl url = _net->tlsUrl(path);
        // The limit of 20 pages stops a next link that leads back to an earlier page from looping
        // forever.
        for (int pages = 0; pages < 20 && url.isValid(); ++pages) {
            auto reply = _net->sendAndWait("GET", url);
            const QJsonObject page = objectOf(reply.get());
            for (const auto &record : page.value(QLatin1String("value")).toArray()) {
                result.append(record.toObject().value(QLatin1String("id")).toString());
            }
            // On the last page the link is missing, which gives an empty and so invalid URL and
            // ends the loop.
            url = QUrl(page.value(QLatin1String("@odata.nextLink")).toString());
        }
        return result;
    }

private Q_SLOTS:
    void init()
    {
        _net = std::make_unique<NetworkFixture>();
        VX_START_NETWORK(*_net);
        GraphDrive personal;
        personal.id = QStringLiteral("personal-alice");
        personal.driveType = QStringLiteral("personal");
        personal.rootPath = QStringLiteral("/remote.php/webdav/");
        _net->server().graphDrives().setDrives({personal});
        // Ties alice to the drive set above by its id; listsInPages() finds that id again when it
        // expands her drive.
        admin().addDemoDirectory(QStringLiteral("alice"), personal.id);
    }

    void cleanup() { _net.reset(); }

    // Three cases of one request: alice holds every permission, bob is known but holds none and
    // gets an empty list, and an unknown account gets a 404 instead of an empty list.
    void permissionListAndMe()
    {
        auto me = send("GET", graph + QStringLiteral("me"));
        QCOMPARE(objectOf(me.get()).value(QLatin1String("id")).toString(), QStringLiteral("user-alice"));
        auto list = send("POST", GraphAdmin::settingsPath, json({{"account_uuid", "user-alice"}}));
        QCOMPARE(objectOf(list.get()).value(QLatin1String("permissions")).toArray(), QJsonArray::fromStringList(GraphAdmin::allPermissions));
        auto bob = send("POST", GraphAdmin::settingsPath, json({{"account_uuid", "user-bob"}}));
        QCOMPARE(objectOf(bob.get()).value(QLatin1String("permissions")).toArray(), QJsonArray());
        QCOMPARE(statusOf(send("POST", GraphAdmin::settingsPath, json({{"account_uuid", "nobody"}})).get()), 404);
    }

    void listsInPages()
    {
        // With one record a page, the two users arrive only if ids() follows the next link.
        admin().setPageSize(1);
        QCOMPARE(ids(graph + QStringLiteral("users")), (QStringList{"user-alice", "user-bob"}));
        QCOMPARE(ids(graph + QStringLiteral("groups/group-staff/members")), QStringList{"user-alice"});
        QUrl url = _net->tlsUrl(graph + QStringLiteral("users"));
        url.setQuery(QStringLiteral("$expand=appRoleAssignments,memberOf,drive"));
        auto expanded = _net->sendAndWait("GET", url);
        // The page size of 1 still holds, so this page has alice alone. Her one membership is the
        // staff group read above.
        const QJsonObject alice = objectOf(expanded.get()).value(QLatin1String("value")).toArray().first().toObject();
        QCOMPARE(alice.value(QLatin1String("drive")).toObject().value(QLatin1String("id")).toString(), QStringLiteral("personal-alice"));
        QCOMPARE(alice.value(QLatin1String("memberOf")).toArray().size(), 1);
    }

    // Takes one group through its life: created, refused as a duplicate, changed, given a member
    // and relieved of it, deleted, and gone on the second delete. A role assignment for bob
    // follows.
    void changes()
    {
        auto created = send("POST", graph + QStringLiteral("groups"), json({{"displayName", "Ops"}}));
        QCOMPARE(statusOf(created.get()), 201);
        const QString groupId = objectOf(created.get()).value(QLatin1String("id")).toString();
        // The same display name again is a conflict, although the server would choose the id
        // itself.
        QCOMPARE(statusOf(send("POST", graph + QStringLiteral("groups"), json({{"displayName", "Ops"}})).get()), 409);
        QCOMPARE(statusOf(send("PATCH", graph + QStringLiteral("groups/") + groupId, json({{"description", "d"}})).get()), 200);
        // A member is added by the full URL of the user in "@odata.id", not by the bare id.
        const QString bobUrl = _net->tlsUrl(graph + QStringLiteral("users/user-bob")).toString();
        QCOMPARE(statusOf(send("POST", graph + QStringLiteral("groups/%1/members/$ref").arg(groupId), json({{"@odata.id", bobUrl}})).get()), 204);
        QCOMPARE(ids(graph + QStringLiteral("groups/%1/members").arg(groupId)), QStringList{"user-bob"});
        // Removes the reference and not the user: bob is still there for the role assignment
        // below.
        QCOMPARE(statusOf(send("DELETE", graph + QStringLiteral("groups/%1/members/user-bob/$ref").arg(groupId)).get()), 204);
        auto removed = send("DELETE", graph + QStringLiteral("groups/") + groupId);
        QCOMPARE(statusOf(removed.get()), 204);
        QVERIFY(removed->readAll().isEmpty());
        QCOMPARE(statusOf(send("DELETE", graph + QStringLiteral("groups/") + groupId).get()), 404);
        QCOMPARE(statusOf(send("POST", graph + QStringLiteral("users/user-bob/appRoleAssignments"),
                                  json({{"principalId", "user-bob"}, {"appRoleId", "role-admin"}, {"resourceId", "app-1"}}))
                              .get()),
            201);
        // Looks into the server's own list, so the assignment was stored and not merely answered
        // with 201.
        QCOMPARE(admin().roleAssignments().size(), 1);
    }

    void workspaceChangesAndRootPermissions()
    {
        GraphDrive project;
        project.id = QStringLiteral("proj");
        project.driveType = QStringLiteral("project");
        project.name = QStringLiteral("Proj");
        project.rootPath = QStringLiteral("/dav/spaces/proj/");
        // The quotes belong to the value, because the If-Match headers below send the tag with its
        // quotes.
        project.etag = QStringLiteral("\"e1\"");
        // Replaces the whole list, the personal drive of init() included, so first() below is this
        // project.
        _net->server().graphDrives().setDrives({project});
        // From here a PATCH without a name is refused with 400, even if it changes only the
        // description. The later ones therefore repeat "Proj".
        admin().setWorkspaceNameRequired(true);
        const QString path = graph + QStringLiteral("drives/proj");
        QCOMPARE(statusOf(send("PATCH", path, json({{"description", "d"}})).get()), 400);
        QCOMPARE(statusOf(send("PATCH", path, json({{"name", "Proj"}}), {{"If-Match", "\"other\""}}).get()), 412);
        // Matches the tag, which the refused PATCH above left unchanged. A plain DELETE moves the
        // drive to the trash: it stays in the list with trashed set, and a PATCH with the Restore
        // header brings it back.
        QCOMPARE(statusOf(send("DELETE", path, {}, {{"If-Match", "\"e1\""}}).get()), 204);
        QVERIFY(_net->server().graphDrives().drives().first().trashed);
        QCOMPARE(statusOf(send("PATCH", path, json({{"name", "Proj"}}), {{"Restore", "T"}}).get()), 200);
        QVERIFY(!_net->server().graphDrives().drives().first().trashed);

        const QString permissions = QStringLiteral("/graph/v1beta1/drives/proj/root/permissions");
        // One key that happens to contain dots, not a path through nested objects.
        const QString allowed = QStringLiteral("@ostrand.permissions.actions.allowedValues");
        // The next checks go from no action to one to all of them, so their order matters. Alice
        // is the signed-in user, and the answer shows what she may do on the drive.
        QCOMPARE(objectOf(send("GET", permissions).get()).value(allowed).toArray(), QJsonArray());
        admin().setRootPermissions(QStringLiteral("proj"), QStringLiteral("user-alice"), {QStringLiteral("ostrand/driveItem/content/read")});
        QCOMPARE(objectOf(send("GET", permissions).get()).value(allowed).toArray(), QJsonArray{QStringLiteral("ostrand/driveItem/content/read")});
        admin().grantEveryRootAction(QStringLiteral("user-alice"));
        QCOMPARE(objectOf(send("GET", permissions).get()).value(allowed).toArray(), QJsonArray::fromStringList(GraphAdmin::allRootActions));
        // Even a user with every action gets a 404 for a drive that isn't there.
        QCOMPARE(statusOf(send("GET", QStringLiteral("/graph/v1beta1/drives/none/root/permissions")).get()), 404);
    }

    void createdDriveIsServed()
    {
        auto created = send("POST", graph + QStringLiteral("drives"), json({{"name", "Team"}, {"driveType", "project"}}));
        QCOMPARE(statusOf(created.get()), 201);
        const QJsonObject record = objectOf(created.get());
        const QString id = record.value(QLatin1String("id")).toString();
        QCOMPARE(record.value(QLatin1String("root")).toObject().value(QLatin1String("id")).toString(), id);
        // The URL is absolute, with scheme, host and port, so a client can use it as it stands.
        QCOMPARE(record.value(QLatin1String("root")).toObject().value(QLatin1String("webDavUrl")).toString(),
            _net->tlsUrl(QStringLiteral("/dav/spaces/%1/").arg(id)).toString());
        QCOMPARE(ids(QStringLiteral("/graph/v1.0/me/drives")), (QStringList{"personal-alice", id}));
        // The test sets up no directory for the drive; creating it was enough to make its path
        // writable.
        QCOMPARE(statusOf(send("PUT", QStringLiteral("/dav/spaces/%1/a.txt").arg(id), "hello").get()), 201);
        QCOMPARE(send("GET", QStringLiteral("/dav/spaces/%1/a.txt").arg(id))->readAll(), QByteArray("hello"));

        QCOMPARE(statusOf(send("DELETE", graph + QStringLiteral("drives/") + id).get()), 204);
        // The new drive was appended after the personal one, so last() is the one just deleted.
        QVERIFY(_net->server().graphDrives().drives().last().trashed);
        QCOMPARE(statusOf(send("PATCH", graph + QStringLiteral("drives/") + id, json({{"name", "Team"}}), {{"Restore", "T"}}).get()), 200);
        QVERIFY(!_net->server().graphDrives().drives().last().trashed);

        // Deleted for good, the drive's files are no longer served.
        QCOMPARE(statusOf(send("DELETE", graph + QStringLiteral("drives/") + id).get()), 204);
        // The drive was restored above, so the plain DELETE put it in the trash again first. This
        // second one, with the Purge header, takes it out of the list.
        QCOMPARE(statusOf(send("DELETE", graph + QStringLiteral("drives/") + id, {}, {{"Purge", "T"}}).get()), 204);
        QCOMPARE(ids(QStringLiteral("/graph/v1.0/me/drives")), QStringList{"personal-alice"});
        QCOMPARE(statusOf(send("GET", QStringLiteral("/dav/spaces/%1/a.txt").arg(id)).get()), 404);
        // An upload must not bring the purged tree back either.
        QCOMPARE(statusOf(send("PUT", QStringLiteral("/dav/spaces/%1/b.txt").arg(id), "again").get()), 404);
    }

    void specialItemsFollowTheirFiles()
    {
        auto created = send("POST", graph + QStringLiteral("drives"), json({{"name", "Team"}, {"driveType", "project"}}));
        const QString id = objectOf(created.get()).value(QLatin1String("id")).toString();
        const QString space = QStringLiteral("/dav/spaces/%1/.space").arg(id);
        QCOMPARE(statusOf(send("MKCOL", space).get()), 201);
        // The replies are kept because their VX-FileId headers name the files in the PATCH bodies
        // below.
        auto readme = send("PUT", space + QStringLiteral("/r.md"), "# Team");
        auto image = send("PUT", space + QStringLiteral("/i.png"), "png");
        // Builds one entry, such as {"id": "12", "specialFolder": {"name": "readme"}}.
        const auto special = [](const QByteArray &fileId, const char *kind) {
            return QJsonObject{{"id", QString::fromLatin1(fileId)}, {"specialFolder", QJsonObject{{"name", kind}}}};
        };
        const QString drive = graph + QStringLiteral("drives/") + id;
        QCOMPARE(statusOf(send("PATCH", drive, json({{"name", "Team"}, {"special", QJsonArray{special(readme->rawHeader("VX-FileId"), "readme")}}})).get()), 200);
        // Sends only the image. Both kinds are in the list at the end, so a PATCH sets the kinds
        // it names and leaves the others alone.
        QCOMPARE(statusOf(send("PATCH", drive, json({{"name", "Team"}, {"special", QJsonArray{special(image->rawHeader("VX-FileId"), "image")}}})).get()), 200);
        // An id that names no metadata file of the drive, or a kind it has no place for, changes nothing.
        QCOMPARE(statusOf(send("PATCH", drive, json({{"name", "Other"}, {"special", QJsonArray{special("999", "readme")}}})).get()), 400);
        // The file id is valid here and only the kind "logo" is wrong; the request before had a
        // valid kind and a wrong id.
        QCOMPARE(statusOf(send("PATCH", drive, json({{"name", "Other"}, {"special", QJsonArray{special(image->rawHeader("VX-FileId"), "logo")}}})).get()), 400);

        auto list = send("GET", QStringLiteral("/graph/v1.0/me/drives"));
        const QJsonArray drives = objectOf(list.get()).value(QLatin1String("value")).toArray();
        const QJsonObject team = drives.last().toObject();
        // Both refused requests also asked for the name "Other", so "Team" shows that no part of
        // them was applied.
        QCOMPARE(team.value(QLatin1String("name")).toString(), QStringLiteral("Team"));
        QStringList items;
        for (const auto &item : team.value(QLatin1String("special")).toArray()) {
            const QJsonObject object = item.toObject();
            items.append(object.value(QLatin1String("specialFolder")).toObject().value(QLatin1String("name")).toString() + QLatin1Char('=')
                + object.value(QLatin1String("name")).toString());
            // Fetches the URL exactly as the server gave it, which proves that it leads to the
            // file.
            QCOMPARE(_net->sendAndWait("GET", QUrl(object.value(QLatin1String("webDavUrl")).toString()))->error(), QNetworkReply::NoError);
        }
        // The image comes first although the readme was set first, so the order is not that of the
        // requests.
        QCOMPARE(items, (QStringList{QStringLiteral("image=i.png"), QStringLiteral("readme=r.md")}));
    }

    void archiverZipsDrives()
    {
        GraphDrive project;
        project.id = QStringLiteral("proj");
        // Differs from the drive id on purpose: the archiver is asked for "proj-root" below.
        project.rootId = QStringLiteral("proj-root");
        project.name = QStringLiteral("Proj");
        QTemporaryDir data;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("p/sub"))));
        QFile file(data.filePath(QStringLiteral("p/sub/c.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("content") == 7);
        // Closed before the request, so that the 7 bytes are on disk when the server reads the
        // file.
        file.close();
        project.rootPath = QStringLiteral("/dav/spaces/proj/");
        _net->server().serveDirectory(project.rootPath, data.filePath(QStringLiteral("p")));
        // Copied, extended and set again, because setDrives() replaces the list and the personal
        // drive should stay.
        auto drives = _net->server().graphDrives().drives();
        drives.append(project);
        _net->server().graphDrives().setDrives(drives);

        QUrl url = _net->tlsUrl(Archiver::path);
        url.setQuery(QStringLiteral("id=proj-root"));
        auto reply = _net->sendAndWait("GET", url);
        QCOMPARE(statusOf(reply.get()), 200);
        const QString zipFile = data.filePath(QStringLiteral("a.zip"));
        QFile out(zipFile);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(reply->readAll()) > 0);
        out.close();
        QProcess unzip;
        // Needs the unzip program on the machine; without it waitForFinished() returns false and
        // the test fails. With -t it checks every entry of the archive, and exit code 0 means that
        // none was damaged.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), zipFile});
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.exitCode(), 0);
        // Entries start with the drive's name: p/sub/c.txt on disk is Proj/sub/c.txt in the
        // archive. With -p only the content goes to standard output, so it can be compared byte
        // for byte.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zipFile, QStringLiteral("Proj/sub/c.txt")});
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.readAllStandardOutput(), QByteArray("content"));

        url.setQuery(QStringLiteral("id=none"));
        QCOMPARE(statusOf(_net->sendAndWait("GET", url).get()), 404);
        // A null string removes the query altogether. A missing id is a bad request (400), an
        // unknown one is not found (404).
        url.setQuery(QString());
        QCOMPARE(statusOf(_net->sendAndWait("GET", url).get()), 400);
    }

    void refusesWithoutPermissionOrToken()
    {
        admin().setSignedInUser(QStringLiteral("user-bob"));
        QCOMPARE(statusOf(send("GET", graph + QStringLiteral("users")).get()), 403);
        QCOMPARE(statusOf(send("POST", graph + QStringLiteral("drives"), json({{"name", "X"}})).get()), 403);
        // Back to alice before the token checks; as bob the last request would end in 403 even
        // with the right token.
        admin().setSignedInUser(QStringLiteral("user-alice"));
        _net->server().setBearerRequired(true);
        _net->server().setAccessToken("token");
        // No header gives 401, which differs from the 403 above for a user who is known but lacks
        // the permission.
        QCOMPARE(statusOf(send("GET", graph + QStringLiteral("users")).get()), 401);
        QCOMPARE(statusOf(send("GET", graph + QStringLiteral("users"), {}, {{"Authorization", "Bearer token"}}).get()), 200);
    }
};

VX_TEST_MAIN(TestGraphAdmin)
#include "testgraphadmin.moc"
