// The members of the drives on the loopback server's beta Graph API: the root
// permissions with the grantable roles and one permission per member, invitations
// of users and groups of the directory, removals, and the answers to what is not
// there (404) or is no invitation (400).

#include "support/networkfixture.h"
#include "support/testmain.h"
#include "testserver.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
const QString root = QStringLiteral("/graph/v1beta1/drives/proj/root/");

// Answers 0 when the reply has no HTTP status, as after a failed connection, because an invalid
// QVariant converts to 0.
int statusOfDriveMembers(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// An invite body with one recipient and one role. The id and type are sent as given, so the
// refusal rows can pair a user's id with the type "group".
QByteArray invitation(const QString &id, const QString &type, const QString &role)
{
    const QJsonObject recipient{{QStringLiteral("objectId"), id}, {QStringLiteral("@ostrand.recipient.type"), type}};
    return QJsonDocument(QJsonObject{{QStringLiteral("recipients"), QJsonArray{recipient}}, {QStringLiteral("roles"), QJsonArray{role}}}).toJson();
}
}

class TestDriveMembers : public QObject
{
    Q_OBJECT

    std::unique_ptr<NetworkFixture> _net;

    // Waits for the finished reply, so consecutive calls reach the server in the order they are
    // written. The caller owns the reply.
    std::unique_ptr<QNetworkReply> send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        return _net->sendAndWait(method, _net->tlsUrl(path), body, {{"Content-Type", "application/json"}});
    }

    // Asks the server anew on each call, so a change shows up at once. The status is not checked:
    // a body that is no JSON object gives an empty object, and members() is then empty too.
    QJsonObject listing()
    {
        auto reply = send("GET", root + QStringLiteral("permissions"));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    /** "type:id:name:roles" of every listed member. */
    QStringList members()
    {
        QStringList result;
        for (const QJsonValue &entry : listing().value(QLatin1String("value")).toArray()) {
            const QJsonObject permission = entry.toObject();
            const QJsonObject grantee = permission.value(QLatin1String("grantedToV2")).toObject();
            // The grantee object names its kind by its only key, "user" or "group". Joining the
            // keys makes a surprise visible: with both present the type becomes "group+user", the
            // lookup below finds no identity and the comparison in the test fails.
            const QString type = grantee.keys().join(QLatin1Char('+'));
            const QJsonObject identity = grantee.value(type).toObject();
            QStringList roles;
            for (const QJsonValue &role : permission.value(QLatin1String("roles")).toArray()) {
                roles.append(role.toString());
            }
            // One arg() call with four strings fills the places in a single pass, so a "%1" inside
            // a display name would not be replaced again.
            result.append(QStringLiteral("%1:%2:%3:%4").arg(type, identity.value(QLatin1String("id")).toString(),
                identity.value(QLatin1String("displayName")).toString(), roles.join(QLatin1Char(','))));
        }
        return result;
    }

private Q_SLOTS:
    // Runs before every test and every data row, so each starts with a new server and a drive
    // without members.
    void init()
    {
        _net = std::make_unique<NetworkFixture>();
        VX_START_NETWORK(*_net);
        GraphDrive project;
        // This id is the one inside the root constant; the refusal rows use "none" for a drive
        // that was not set.
        project.id = QStringLiteral("proj");
        project.driveType = QStringLiteral("project");
        project.name = QStringLiteral("Proj");
        project.rootPath = QStringLiteral("/dav/spaces/proj/");
        _net->server().graphDrives().setDrives({project});
        auto &admin = _net->server().graphAdmin();
        admin.setEnabled(true);
        admin.addDemoDirectory(QStringLiteral("alice"), QString());
        // Without the granted actions the listing test would have no "create" action to find.
        admin.grantEveryRootAction(QStringLiteral("user-alice"));
    }

    void listingCarriesRolesActionsAndMembers()
    {
        // The grantable roles and actions come with the listing even while the drive has no
        // member.
        const QJsonObject list = listing();
        QCOMPARE(list.value(QLatin1String("@ostrand.permissions.roles.allowedValues")).toArray(), DriveMembers::builtInRoles());
        QCOMPARE(list.value(QLatin1String("value")).toArray(), QJsonArray());
        QVERIFY(list.value(QLatin1String("@ostrand.permissions.actions.allowedValues")).toArray().contains(QStringLiteral("ostrand/driveItem/permissions/create")));
    }

    // Invites a user, a group and the same user again by sign-in name, then removes both of the
    // user's permissions, so that only the group is left.
    void inviteAndRemove()
    {
        auto user = send("POST", root + QStringLiteral("invite"), invitation(QStringLiteral("user-bob"), QStringLiteral("user"), DriveMembers::editorRole));
        QCOMPARE(statusOfDriveMembers(user.get()), 200);
        const QJsonArray created = QJsonDocument::fromJson(user->readAll()).object().value(QLatin1String("value")).toArray();
        QCOMPARE(created.size(), 1);
        // The reply to the invitation carries the id of the new permission; the removals below
        // address the member by it, not by the user's id.
        const QString permissionId = created.first().toObject().value(QLatin1String("id")).toString();
        QVERIFY(!permissionId.isEmpty());
        auto group = send("POST", root + QStringLiteral("invite"), invitation(QStringLiteral("group-staff"), QStringLiteral("group"), DriveMembers::viewerRole));
        QCOMPARE(statusOfDriveMembers(group.get()), 200);
        QCOMPARE(members(), (QStringList{QStringLiteral("user:user-bob:Bob:") + DriveMembers::editorRole,
                                QStringLiteral("group:group-staff:Staff:") + DriveMembers::viewerRole}));

        // The sharee search names users by their sign-in name: the member is the directory's user.
        QCOMPARE(statusOfDriveMembers(send("POST", root + QStringLiteral("invite"), invitation(QStringLiteral("bob"), QStringLiteral("user"), DriveMembers::viewerRole)).get()), 200);
        // A second permission for the same user does not replace the first: the list now holds
        // three entries, and both of Bob's are deleted below with 204 each.
        QCOMPARE(members().last(), QStringLiteral("user:user-bob:Bob:") + DriveMembers::viewerRole);
        const QJsonArray listed = listing().value(QLatin1String("value")).toArray();
        // New members go to the end of the list, so the last entry is the one just invited.
        const QString byName = listed.last().toObject().value(QLatin1String("id")).toString();
        // The temporary reply lives until the end of the whole expression, so the pointer from
        // get() is still good while the status is read.
        QCOMPARE(statusOfDriveMembers(send("DELETE", root + QStringLiteral("permissions/") + byName).get()), 204);

        QCOMPARE(statusOfDriveMembers(send("DELETE", root + QStringLiteral("permissions/") + permissionId).get()), 204);
        QCOMPARE(members().size(), 1);
        // Removing the same permission twice answers 404 the second time and leaves the group's
        // entry alone.
        QCOMPARE(statusOfDriveMembers(send("DELETE", root + QStringLiteral("permissions/") + permissionId).get()), 404);
        QCOMPARE(members().size(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // A valid invitation, so that in the row with the unknown drive only the drive can be the
        // reason for the 404.
        const QByteArray bob = invitation(QStringLiteral("user-bob"), QStringLiteral("user"), DriveMembers::viewerRole);
        QTest::newRow("unknown drive") << QByteArray("GET") << QStringLiteral("/graph/v1beta1/drives/none/root/permissions") << QByteArray() << 404;
        QTest::newRow("invite into unknown drive") << QByteArray("POST") << QStringLiteral("/graph/v1beta1/drives/none/root/invite") << bob << 404;
        QTest::newRow("unknown user") << QByteArray("POST") << root + QStringLiteral("invite")
                                      << invitation(QStringLiteral("user-nobody"), QStringLiteral("user"), DriveMembers::viewerRole) << 404;
        // The user exists, but an id is looked up among the kind the recipient names, so
        // "user-bob" as a group is not found.
        QTest::newRow("user as group") << QByteArray("POST") << root + QStringLiteral("invite")
                                       << invitation(QStringLiteral("user-bob"), QStringLiteral("group"), DriveMembers::viewerRole) << 404;
        // 400 is for a body that is no invitation, 404 for a well-formed one whose drive, user or
        // group does not exist.
        QTest::newRow("no recipients") << QByteArray("POST") << root + QStringLiteral("invite") << QByteArray(R"({"roles":["x"]})") << 400;
        QTest::newRow("unknown permission") << QByteArray("DELETE") << root + QStringLiteral("permissions/perm-9") << QByteArray() << 404;
        // The path is known but not for this method, hence 405 and not 404.
        QTest::newRow("list by POST") << QByteArray("POST") << root + QStringLiteral("permissions") << QByteArray() << 405;
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QCOMPARE(statusOfDriveMembers(send(method, path, body).get()), status);
        // Reads the members of "proj", also in the rows that address the drive "none": no refused
        // request may leave a member behind.
        QCOMPARE(members(), QStringList());
    }
};

VX_TEST_MAIN(TestDriveMembers)
#include "testdrivemembers.moc"
