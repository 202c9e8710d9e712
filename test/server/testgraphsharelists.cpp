// The Graph lists of shares with and by the signed-in user over the server's
// share store: who sees what, the shape of the items the client reads, one
// item per shared item, and the bearer protection.

#include "support/networkfixture.h"
#include "support/testmain.h"
#include "testserver.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
// Reads the two Graph lists of shares, with the user and by the user, that the server builds from
// its share store. Before each test init() starts a new server, signs in "me" as a member of
// "staff" and adds the same six shares. Shares of one item are folded into one record with several
// permissions, and records and permissions appear in the order the shares were added, so a change
// to that order in init() also changes what the tests must expect.
const QByteArray tokenGraphShareLists = "lists-token";
// Must stay below the token: constants of one source file are initialised in the order they are
// defined.
const NetworkFixture::Headers signedInGraphShareLists{{"Authorization", "Bearer " + tokenGraphShareLists}};

// Types 0, 1 and 3 come back below as a user grant, a group grant and a link. Display names are
// the ids in capitals, so a test can tell which of the two the server sent: "bob" is the id, "BOB"
// the name.
StoredShare share(int type, const QString &drive, const QString &path, bool folder, const QString &owner, const QString &with)
{
    StoredShare stored;
    stored.shareType = type;
    stored.item = SharedItem{drive, path, folder};
    stored.owner = owner;
    stored.ownerDisplayName = owner.toUpper();
    stored.shareWith = with;
    stored.shareWithDisplayName = with.toUpper();
    return stored;
}

// A body without a "value" array gives an empty array, so the size checks of the tests fail on it.
QJsonArray valueOf(QNetworkReply *reply)
{
    return QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("value")).toArray();
}
}

class TestGraphShareLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<NetworkFixture> _net;

    QJsonArray list(const QString &path)
    {
        auto reply = _net->sendAndWait("GET", _net->tlsUrl(path), {}, signedInGraphShareLists);
        // On failure QCOMPARE does a plain return, which this function can't have because it
        // returns an array. The lambda takes that return; the failure is recorded and list() goes
        // on.
        [&] { QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200); }();
        return valueOf(reply.get());
    }

private Q_SLOTS:
    void init()
    {
        _net = std::make_unique<NetworkFixture>();
        VX_START_NETWORK(*_net);
        auto &server = _net->server();
        server.setAccessToken(tokenGraphShareLists);
        // Shares reach the user either by the name "me" or through the group "staff".
        server.graphShareLists().setUser(QStringLiteral("me"), {QStringLiteral("staff")});
        server.graphShareLists().setEnabled(true);
        auto &store = server.shareStore();
        // This share and the next name the same item, but with different owners and recipients.
        store.add(share(0, QStringLiteral("d-bob"), QStringLiteral("/Photos"), true, QStringLiteral("bob"), QStringLiteral("me")));
        store.add(share(1, QStringLiteral("d-bob"), QStringLiteral("/Photos"), true, QStringLiteral("carol"), QStringLiteral("staff")));
        store.add(share(0, QStringLiteral("d-bob"), QStringLiteral("/Other"), true, QStringLiteral("bob"), QStringLiteral("eve")));
        // A link has no recipient, so the last argument is empty. The next share is of the same
        // file.
        store.add(share(3, QStringLiteral("d-me"), QStringLiteral("/a/b.txt"), false, QStringLiteral("me"), {}));
        store.add(share(0, QStringLiteral("d-me"), QStringLiteral("/a/b.txt"), false, QStringLiteral("me"), QStringLiteral("bob")));
        store.add(share(1, QStringLiteral("d-me"), QStringLiteral("/Top"), true, QStringLiteral("me"), QStringLiteral("staff")));
    }

    void cleanup() { _net.reset(); }

    void sharedWithMeListsWhatReachesTheUser()
    {
        const QJsonArray value = list(GraphShareLists::sharedWithMePath);
        // The folder /Top, shared by "me" with "staff", must not appear either: the user is in
        // that group but owns the share.
        QCOMPARE(value.size(), 1); // the user share and the group share of one item; not eve's
        const QJsonObject item = value.first().toObject();
        const QString id = item.value(QLatin1String("id")).toString();
        QVERIFY(id.startsWith(GraphDrives::sharesDriveId + QLatin1Char('!')));
        // Something must follow the "!", so the id names an item and not just the drive.
        QVERIFY(!id.endsWith(QLatin1Char('!')));
        QCOMPARE(item.value(QLatin1String("name")).toString(), QStringLiteral("Photos"));
        QCOMPARE(item.value(QLatin1String("parentReference")).toObject().value(QLatin1String("driveId")).toString(), GraphDrives::sharesDriveId);
        QCOMPARE(item.value(QLatin1String("@client.synchronize")), QJsonValue(true));
        QCOMPARE(item.value(QLatin1String("@UI.Hidden")), QJsonValue(false));
        const QJsonObject remote = item.value(QLatin1String("remoteItem")).toObject();
        QVERIFY(remote.contains(QLatin1String("folder")));
        // For a received item the permissions sit in remoteItem; in the list of own shares they
        // sit on the item itself.
        const QJsonArray permissions = remote.value(QLatin1String("permissions")).toArray();
        QCOMPARE(permissions.size(), 2);
        QStringList inviters;
        for (const auto &permission : permissions) {
            inviters.append(permission.toObject()
                                .value(QLatin1String("invitation")).toObject()
                                .value(QLatin1String("invitedBy")).toObject()
                                .value(QLatin1String("user")).toObject()
                                .value(QLatin1String("displayName")).toString());
        }
        QCOMPARE(inviters, (QStringList{QStringLiteral("BOB"), QStringLiteral("CAROL")}));
        // The two shares have different owners, yet the item names one creator: the owner of the
        // share added first.
        QCOMPARE(item.value(QLatin1String("createdBy")).toObject().value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString(),
            QStringLiteral("bob"));
    }

    void sharedByMeListsTheUsersOwnShares()
    {
        const QJsonArray value = list(GraphShareLists::sharedByMePath);
        // Three shares on two items: the link and the grant to bob are both for b.txt, and /Top is
        // the second.
        QCOMPARE(value.size(), 2);
        const QJsonObject file = value.at(0).toObject();
        QCOMPARE(file.value(QLatin1String("name")).toString(), QStringLiteral("b.txt"));
        QVERIFY(file.contains(QLatin1String("file")));
        const QJsonObject parent = file.value(QLatin1String("parentReference")).toObject();
        QCOMPARE(parent.value(QLatin1String("driveId")).toString(), QStringLiteral("d-me"));
        // The path /a/b.txt is split into the parent "/a" and the name "b.txt".
        QCOMPARE(parent.value(QLatin1String("path")).toString(), QStringLiteral("/a"));
        QVERIFY(file.value(QLatin1String("id")).toString().startsWith(QStringLiteral("d-me!")));
        const QJsonArray permissions = file.value(QLatin1String("permissions")).toArray();
        QCOMPARE(permissions.size(), 2);
        QVERIFY(permissions.at(0).toObject().value(QLatin1String("link")).isObject());
        QCOMPARE(permissions.at(1).toObject().value(QLatin1String("grantedToV2")).toObject().value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString(),
            QStringLiteral("bob"));
        const QJsonObject top = value.at(1).toObject();
        // An item at the top of the drive has "/" as its parent path, not an empty string.
        QCOMPARE(top.value(QLatin1String("parentReference")).toObject().value(QLatin1String("path")).toString(), QStringLiteral("/"));
        QCOMPARE(top.value(QLatin1String("permissions")).toArray().first().toObject().value(QLatin1String("grantedToV2")).toObject().value(QLatin1String("group")).toObject().value(QLatin1String("displayName")).toString(),
            QStringLiteral("STAFF"));
    }

    void listsWantTheBearerToken()
    {
        auto reply = _net->sendAndWait("GET", _net->tlsUrl(GraphShareLists::sharedWithMePath));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        // Sent with the valid token, so the answer is about the method (405) and not about a
        // missing sign-in (401).
        auto post = _net->sendAndWait("POST", _net->tlsUrl(GraphShareLists::sharedByMePath), "{}", signedInGraphShareLists);
        QCOMPARE(post->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
    }
};

VX_TEST_MAIN(TestGraphShareLists)

#include "testgraphsharelists.moc"
