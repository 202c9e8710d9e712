// The OCS share API of the loopback server over its share store: listing an
// item's shares as JSON or XML, creating public links from a form body in the
// personal drive or in a space, the refusals a real server gives, and the
// bearer and request-header protection.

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
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
const QByteArray token = "share-token";
const NetworkFixture::Headers signedIn{{"Authorization", "Bearer " + token}, {"OCS-APIREQUEST", "true"}};

QJsonObject ocsOf(QNetworkReply *reply)
{
    return QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("ocs")).toObject();
}

int ocsCode(const QJsonObject &ocs)
{
    return ocs.value(QLatin1String("meta")).toObject().value(QLatin1String("statuscode")).toInt();
}

int statusOfOcsShares(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
}

class TestOcsShares : public QObject
{
    Q_OBJECT

    std::unique_ptr<NetworkFixture> _net;
    std::unique_ptr<QTemporaryDir> _dirs;

    void plant(const QString &drive, const QString &relative, bool folder)
    {
        const QString local = _dirs->filePath(drive + relative);
        if (folder) {
            QVERIFY(QDir().mkpath(local));
            return;
        }
        QVERIFY(QDir().mkpath(QFileInfo(local).path()));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
    }

    QUrl sharesUrl(const QList<QPair<QString, QString>> &query, bool json = true) const
    {
        QUrlQuery items;
        items.setQueryItems(query);
        if (json) {
            items.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
        }
        QUrl url = _net->tlsUrl(OcsShares::path);
        url.setQuery(items);
        return url;
    }

    std::unique_ptr<QNetworkReply> create(const QByteArray &form, const NetworkFixture::Headers &headers = signedIn)
    {
        auto withType = headers;
        withType.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8")));
        return _net->sendAndWait("POST", sharesUrl({}), form, withType);
    }

private Q_SLOTS:
    void init()
    {
        _net = std::make_unique<NetworkFixture>();
        VX_START_NETWORK(*_net);
        _dirs = std::make_unique<QTemporaryDir>();
        auto &server = _net->server();
        server.setAccessToken(token);
        server.ocsShares().setEnabled(true);
        GraphDrive personal;
        personal.id = QStringLiteral("personal-alice");
        personal.driveType = QStringLiteral("personal");
        personal.rootPath = QStringLiteral("/remote.php/dav/files/alice/");
        GraphDrive project;
        project.id = QStringLiteral("s1");
        project.rootPath = QStringLiteral("/dav/spaces/s1/");
        server.graphDrives().setDrives({personal, project});
        QVERIFY(QDir().mkpath(_dirs->filePath(QStringLiteral("personal"))));
        QVERIFY(QDir().mkpath(_dirs->filePath(QStringLiteral("s1"))));
        server.serveDirectory(personal.rootPath, _dirs->filePath(QStringLiteral("personal")));
        server.serveDirectory(project.rootPath, _dirs->filePath(QStringLiteral("s1")));
        plant(QStringLiteral("personal"), QStringLiteral("/Docs/a b.txt"), false);
        plant(QStringLiteral("s1"), QStringLiteral("/Docs/a.txt"), false);
        plant(QStringLiteral("s1"), QStringLiteral("/Photos"), true);
    }

    void cleanup()
    {
        _net.reset();
        _dirs.reset();
    }

    void createdLinkIsStoredAndListed()
    {
        auto reply = create("path=%2FDocs%2Fa.txt&shareType=3&permissions=1&name=Unnamed%20link&space_ref=s1%2FDocs%2Fa.txt");
        QCOMPARE(statusOfOcsShares(reply.get()), 200);
        const QJsonObject ocs = ocsOf(reply.get());
        QCOMPARE(ocsCode(ocs), 100);
        const QJsonObject data = ocs.value(QLatin1String("data")).toObject();
        const auto stored = _net->server().shareStore().shares();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].item.spaceId, QStringLiteral("s1"));
        QCOMPARE(stored[0].item.path, QStringLiteral("/Docs/a.txt"));
        QCOMPARE(stored[0].name, QStringLiteral("Unnamed link"));
        QCOMPARE(data.value(QLatin1String("id")).toString(), stored[0].id);
        QCOMPARE(data.value(QLatin1String("share_type")).toInt(), 3);
        QCOMPARE(data.value(QLatin1String("item_type")).toString(), QStringLiteral("file"));
        QCOMPARE(data.value(QLatin1String("url")).toString(), _net->tlsUrl(QStringLiteral("/s/") + stored[0].token).toString());

        auto listed = _net->sendAndWait("GET",
            sharesUrl({{QStringLiteral("path"), QStringLiteral("/Docs/a.txt")}, {QStringLiteral("reshares"), QStringLiteral("true")},
                {QStringLiteral("space_ref"), QStringLiteral("s1/Docs/a.txt")}}),
            {}, signedIn);
        const QJsonObject list = ocsOf(listed.get());
        QCOMPARE(ocsCode(list), 100);
        QCOMPARE(list.value(QLatin1String("meta")).toObject().value(QLatin1String("status")).toString(), QStringLiteral("ok"));
        QCOMPARE(list.value(QLatin1String("data")).toArray(), QJsonArray{data});

        // The same path in the personal drive is another item.
        auto personal = _net->sendAndWait("GET", sharesUrl({{QStringLiteral("path"), QStringLiteral("/Docs/a b.txt")}}), {}, signedIn);
        QCOMPARE(ocsOf(personal.get()).value(QLatin1String("data")).toArray(), QJsonArray());
    }

    void personalDriveWithoutSpaceReference()
    {
        auto reply = create("path=%2FDocs%2Fa+b.txt&shareType=3&permissions=1&name=Mine");
        QCOMPARE(ocsCode(ocsOf(reply.get())), 100);
        const auto stored = _net->server().shareStore().shares();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].item.spaceId, QStringLiteral("personal-alice"));
        QCOMPARE(stored[0].item.path, QStringLiteral("/Docs/a b.txt"));
        auto listed = _net->sendAndWait("GET", sharesUrl({{QStringLiteral("path"), QStringLiteral("/Docs/a b.txt")}}), {}, signedIn);
        QCOMPARE(ocsOf(listed.get()).value(QLatin1String("data")).toArray().size(), 1);
    }

    void userAndGroupShares_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("shareType");
        QTest::addColumn<QString>("shareWith");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<int>("permissions");
        QTest::newRow("user by id") << QByteArray("path=%2FDocs%2Fa.txt&shareType=0&shareWith=u-bob&permissions=15&role=editor&space_ref=s1%2FDocs%2Fa.txt")
                                    << 0 << "u-bob" << "Bob Builder" << 15;
        QTest::newRow("user by name") << QByteArray("path=%2FDocs%2Fa.txt&shareType=0&shareWith=bob&permissions=1&role=viewer&space_ref=s1%2FDocs%2Fa.txt")
                                      << 0 << "bob" << "Bob Builder" << 1;
        QTest::newRow("group") << QByteArray("path=%2FDocs%2Fa.txt&shareType=1&shareWith=g-staff&permissions=1&role=viewer&space_ref=s1%2FDocs%2Fa.txt")
                               << 1 << "g-staff" << "Staff" << 1;
    }

    void userAndGroupShares()
    {
        QFETCH(QByteArray, form);
        QFETCH(int, shareType);
        QFETCH(QString, shareWith);
        QFETCH(QString, displayName);
        QFETCH(int, permissions);
        AdminUser bob;
        bob.id = QStringLiteral("u-bob");
        bob.name = QStringLiteral("bob");
        bob.displayName = QStringLiteral("Bob Builder");
        AdminGroup staff;
        staff.id = QStringLiteral("g-staff");
        staff.displayName = QStringLiteral("Staff");
        _net->server().graphAdmin().setUsers({bob});
        _net->server().graphAdmin().setGroups({staff});
        auto reply = create(form);
        QCOMPARE(ocsCode(ocsOf(reply.get())), 100);
        const auto stored = _net->server().shareStore().shares();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].shareType, shareType);
        QCOMPARE(stored[0].shareWith, shareWith);
        QCOMPARE(stored[0].shareWithDisplayName, displayName);
        QCOMPARE(stored[0].permissions, permissions);
        QVERIFY(stored[0].token.isEmpty());

        auto listed = _net->sendAndWait("GET",
            sharesUrl({{QStringLiteral("path"), QStringLiteral("/Docs/a.txt")}, {QStringLiteral("space_ref"), QStringLiteral("s1/Docs/a.txt")}}), {},
            signedIn);
        const QJsonArray data = ocsOf(listed.get()).value(QLatin1String("data")).toArray();
        QCOMPARE(data.size(), 1);
        const QJsonObject entry = data.first().toObject();
        QCOMPARE(entry.value(QLatin1String("share_type")).toInt(), shareType);
        QCOMPARE(entry.value(QLatin1String("share_with")).toString(), shareWith);
        QCOMPARE(entry.value(QLatin1String("share_with_displayname")).toString(), displayName);
        QVERIFY(!entry.contains(QLatin1String("url")));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("code");
        QTest::newRow("no path") << QByteArray("shareType=3&permissions=1") << 404;
        QTest::newRow("relative path") << QByteArray("path=Docs%2Fa.txt&shareType=3&permissions=1&space_ref=s1Docs%2Fa.txt") << 404;
        QTest::newRow("missing item") << QByteArray("path=%2Fnone&shareType=3&permissions=1&space_ref=s1%2Fnone") << 404;
        QTest::newRow("dot dot") << QByteArray("path=%2F..%2Fpersonal%2FDocs&shareType=3&permissions=1&space_ref=s1%2F..%2Fpersonal%2FDocs") << 404;
        QTest::newRow("double slash") << QByteArray("path=%2F%2FDocs&shareType=3&permissions=1&space_ref=s1%2F%2FDocs") << 404;
        QTest::newRow("unknown space") << QByteArray("path=%2FDocs&shareType=3&permissions=1&space_ref=s9%2FDocs") << 404;
        QTest::newRow("reference of another path") << QByteArray("path=%2FDocs&shareType=3&permissions=1&space_ref=s1%2FPhotos") << 400;
        QTest::newRow("reference without space") << QByteArray("path=%2FDocs&shareType=3&permissions=1&space_ref=%2FDocs") << 400;
        QTest::newRow("unknown user") << QByteArray("path=%2FDocs&shareType=0&shareWith=bob&permissions=1&space_ref=s1%2FDocs") << 404;
        QTest::newRow("unknown group") << QByteArray("path=%2FDocs&shareType=1&shareWith=staff&permissions=1&space_ref=s1%2FDocs") << 404;
        QTest::newRow("no recipient") << QByteArray("path=%2FDocs&shareType=0&permissions=1&space_ref=s1%2FDocs") << 404;
        QTest::newRow("federated share") << QByteArray("path=%2FDocs&shareType=6&shareWith=bob&permissions=1&space_ref=s1%2FDocs") << 400;
        QTest::newRow("no permissions") << QByteArray("path=%2FDocs&shareType=3&space_ref=s1%2FDocs") << 400;
        QTest::newRow("permissions 32") << QByteArray("path=%2FDocs&shareType=3&permissions=32&space_ref=s1%2FDocs") << 400;
    }

    void refusals()
    {
        QFETCH(QByteArray, form);
        QFETCH(int, code);
        auto reply = create(form);
        QCOMPARE(statusOfOcsShares(reply.get()), 200);
        const QJsonObject ocs = ocsOf(reply.get());
        QCOMPARE(ocsCode(ocs), code);
        QCOMPARE(ocs.value(QLatin1String("meta")).toObject().value(QLatin1String("status")).toString(), QStringLiteral("failure"));
        QVERIFY(!ocs.value(QLatin1String("meta")).toObject().value(QLatin1String("message")).toString().isEmpty());
        QVERIFY(_net->server().shareStore().shares().isEmpty());
    }

    void protection_data()
    {
        QTest::addColumn<NetworkFixture::Headers>("headers");
        QTest::newRow("no token") << NetworkFixture::Headers{{"OCS-APIREQUEST", "true"}};
        QTest::newRow("other token") << NetworkFixture::Headers{{"Authorization", "Bearer other"}, {"OCS-APIREQUEST", "true"}};
        QTest::newRow("no OCS header") << NetworkFixture::Headers{{"Authorization", "Bearer " + token}};
    }

    void protection()
    {
        QFETCH(NetworkFixture::Headers, headers);
        auto reply = create("path=%2FDocs%2Fa.txt&shareType=3&permissions=1&space_ref=s1%2FDocs%2Fa.txt", headers);
        QCOMPARE(statusOfOcsShares(reply.get()), 401);
        QCOMPARE(ocsCode(ocsOf(reply.get())), 997);
        QVERIFY(_net->server().shareStore().shares().isEmpty());
        auto listed = _net->sendAndWait("GET", sharesUrl({{QStringLiteral("path"), QStringLiteral("/Docs/a.txt")}}), {}, headers);
        QCOMPARE(statusOfOcsShares(listed.get()), 401);
    }

    void xmlUnlessJsonIsAsked()
    {
        StoredShare share;
        share.item = {QStringLiteral("s1"), QStringLiteral("/Photos"), true};
        share.name = QStringLiteral("Holiday");
        _net->server().shareStore().add(share);
        auto reply = _net->sendAndWait("GET",
            sharesUrl({{QStringLiteral("path"), QStringLiteral("/Photos")}, {QStringLiteral("space_ref"), QStringLiteral("s1/Photos")}}, false), {},
            signedIn);
        QCOMPARE(statusOfOcsShares(reply.get()), 200);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/xml")));
        const QByteArray body = reply->readAll();
        QVERIFY2(body.contains("<statuscode>100</statuscode>"), body.constData());
        QVERIFY2(body.contains("<data><element>"), body.constData());
        QVERIFY2(body.contains("<name>Holiday</name>"), body.constData());
        QVERIFY2(body.contains("<item_type>folder</item_type>"), body.constData());
    }

    void changeAndRemoveById_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("permissions"); // of the user share afterwards; -1: removed
        QTest::addColumn<int>("links"); // shares left beside it
        QTest::newRow("edit") << QByteArray("PUT") << "2" << QByteArray("permissions=15") << 100 << 15 << 1;
        QTest::newRow("view") << QByteArray("PUT") << "2" << QByteArray("permissions=1") << 100 << 1 << 1;
        QTest::newRow("no permissions") << QByteArray("PUT") << "2" << QByteArray("name=x") << 400 << 17 << 1;
        QTest::newRow("bad permissions") << QByteArray("PUT") << "2" << QByteArray("permissions=64") << 400 << 17 << 1;
        QTest::newRow("unknown id") << QByteArray("PUT") << "9" << QByteArray("permissions=1") << 404 << 17 << 1;
        QTest::newRow("delete") << QByteArray("DELETE") << "2" << QByteArray() << 100 << -1 << 1;
        QTest::newRow("delete unknown") << QByteArray("DELETE") << "9" << QByteArray() << 404 << 17 << 1;
        QTest::newRow("delete twice-encoded") << QByteArray("DELETE") << "%32" << QByteArray() << 404 << 17 << 1;
    }

    void changeAndRemoveById()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, id);
        QFETCH(QByteArray, form);
        QFETCH(int, code);
        QFETCH(int, permissions);
        QFETCH(int, links);
        auto &store = _net->server().shareStore();
        StoredShare link;
        link.item = {QStringLiteral("s1"), QStringLiteral("/Docs/a.txt"), false};
        store.add(link);
        StoredShare user = link;
        user.shareType = 0;
        user.shareWith = QStringLiteral("bob");
        user.shareWithDisplayName = QStringLiteral("Bob");
        user.permissions = 17;
        QCOMPARE(store.add(user), QStringLiteral("2"));

        QUrl url = _net->tlsUrl(OcsShares::path + QLatin1Char('/'));
        url.setPath(url.path() + QUrl::toPercentEncoding(id), QUrl::TolerantMode);
        url.setQuery(QStringLiteral("format=json"));
        auto headers = signedIn;
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8")));
        auto reply = _net->sendAndWait(method, url, form, headers);
        QCOMPARE(statusOfOcsShares(reply.get()), 200);
        const QJsonObject ocs = ocsOf(reply.get());
        QCOMPARE(ocsCode(ocs), code);
        const StoredShare *stored = store.find(QStringLiteral("2"));
        QCOMPARE(stored ? stored->permissions : -1, permissions);
        QCOMPARE(store.shares().size(), links + (stored ? 1 : 0));
        if (method == "PUT" && code == 100) {
            const QJsonObject data = ocs.value(QLatin1String("data")).toObject();
            QCOMPARE(data.value(QLatin1String("id")).toString(), QStringLiteral("2"));
            QCOMPARE(data.value(QLatin1String("permissions")).toInt(), permissions);
            QCOMPARE(data.value(QLatin1String("share_with_displayname")).toString(), QStringLiteral("Bob"));
        }
    }

    void linkAttributes_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expiration");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QString stored = QStringLiteral("2030-01-02 00:00:00");
        QTest::newRow("rename") << QByteArray("name=Team%20link") << 100 << "Team link" << stored << "old Pass1" << "OK";
        QTest::newRow("expiry") << QByteArray("expireDate=2031-05-06") << 100 << "Link" << "2031-05-06 00:00:00" << "old Pass1" << "OK";
        QTest::newRow("expiry removed") << QByteArray("expireDate=") << 100 << "Link" << "" << "old Pass1" << "OK";
        QTest::newRow("bad date") << QByteArray("expireDate=06.05.2031") << 400 << "Link" << stored << "old Pass1"
                                  << "Invalid date, date format must be YYYY-MM-DD";
        QTest::newRow("password kept as sent") << QByteArray("password=%20New%20Pass42%20") << 100 << "Link" << stored << " New Pass42 " << "OK";
        QTest::newRow("password removed") << QByteArray("password=") << 100 << "Link" << stored << "" << "OK";
        QTest::newRow("password refused")
            << QByteArray("password=short") << 400 << "Link" << stored << "old Pass1"
            << "Password at least 10 characters are required\nat least 2 numbers are required\nat least 1 uppercase letters are required";
        QTest::newRow("password lacks digits") << QByteArray("password=Longer%20Pass1") << 400 << "Link" << stored << "old Pass1"
                                               << "at least 2 numbers are required";
    }

    void linkAttributes()
    {
        QFETCH(QByteArray, form);
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, expiration);
        QFETCH(QString, password);
        QFETCH(QString, message);
        auto &server = _net->server();
        server.ocsShares().setPasswordPolicy({10, 2, 1});
        StoredShare link;
        link.item = {QStringLiteral("s1"), QStringLiteral("/Docs/a.txt"), false};
        link.name = QStringLiteral("Link");
        link.expiration = QStringLiteral("2030-01-02 00:00:00");
        link.password = QStringLiteral("old Pass1");
        link.passwordProtected = true;
        const QString id = server.shareStore().add(link);
        auto withType = signedIn;
        withType.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        QUrl url = _net->tlsUrl(OcsShares::path + QLatin1Char('/') + id);
        url.setQuery(QStringLiteral("format=json"));
        auto reply = _net->sendAndWait("PUT", url, form, withType);
        const QJsonObject ocs = ocsOf(reply.get());
        QCOMPARE(ocsCode(ocs), code);
        QCOMPARE(ocs.value(QLatin1String("meta")).toObject().value(QLatin1String("message")).toString(), message);
        const StoredShare *stored = server.shareStore().find(id);
        QCOMPARE(stored->name, name);
        QCOMPARE(stored->expiration, expiration);
        QCOMPARE(stored->password, password);
        QCOMPARE(stored->passwordProtected, !password.isEmpty());
        if (code == 100) {
            QCOMPARE(ocs.value(QLatin1String("data")).toObject().value(QLatin1String("password_protected")).toBool(), !password.isEmpty());
        }
    }

    void shareeSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("exact"); // "<type>:<id>"
        QTest::addColumn<QStringList>("others");
        QTest::newRow("name part") << "bo" << QStringList() << QStringList{"0:bob", "0:bobby", "1:g-board"};
        QTest::newRow("exact id beside partial ones") << "bob" << QStringList{"0:bob"} << QStringList{"0:bobby"};
        QTest::newRow("exact display name, any case") << "staff" << QStringList{"1:g-staff"} << QStringList();
        QTest::newRow("mail") << "bob@example.org" << QStringList{"0:bob"} << QStringList();
        QTest::newRow("per page") << "o&perPage=2" << QStringList() << QStringList{"0:bob", "0:bobby"};
        QTest::newRow("users only") << "bo&shareType[]=0" << QStringList() << QStringList{"0:bob", "0:bobby"};
        QTest::newRow("nobody") << "zz" << QStringList() << QStringList();
    }

    void shareeSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, exact);
        QFETCH(QStringList, others);
        auto &admin = _net->server().graphAdmin();
        AdminUser bob;
        bob.id = QStringLiteral("u-1");
        bob.name = QStringLiteral("bob");
        bob.displayName = QStringLiteral("Bob Builder");
        bob.mail = QStringLiteral("bob@example.org");
        AdminUser bobby = bob;
        bobby.id = QStringLiteral("u-2");
        bobby.name = QStringLiteral("bobby");
        bobby.displayName = QStringLiteral("Bobby Tables");
        bobby.mail = QString();
        admin.setUsers({bob, bobby});
        AdminGroup board;
        board.id = QStringLiteral("g-board");
        board.displayName = QStringLiteral("Board");
        AdminGroup staff;
        staff.id = QStringLiteral("g-staff");
        staff.displayName = QStringLiteral("Staff");
        admin.setGroups({board, staff});
        QUrl url = _net->tlsUrl(OcsShares::shareesPath);
        url.setQuery(QStringLiteral("format=json&search=") + query);
        auto reply = _net->sendAndWait("GET", url, {}, signedIn);
        const QJsonObject ocs = ocsOf(reply.get());
        QCOMPARE(ocsCode(ocs), 100);
        const QJsonObject data = ocs.value(QLatin1String("data")).toObject();
        const auto keysOf = [](const QJsonObject &section) {
            QStringList keys;
            for (const QString &kind : {QStringLiteral("users"), QStringLiteral("groups")}) {
                for (const auto &entry : section.value(kind).toArray()) {
                    const QJsonObject value = entry.toObject().value(QLatin1String("value")).toObject();
                    keys.append(QString::number(value.value(QLatin1String("shareType")).toInt()) + QLatin1Char(':')
                        + value.value(QLatin1String("shareWith")).toString());
                }
            }
            return keys;
        };
        QCOMPARE(keysOf(data.value(QLatin1String("exact")).toObject()), exact);
        QCOMPARE(keysOf(data), others);
        if (query.contains(QLatin1Char('@'))) {
            const QJsonObject entry = data.value(QLatin1String("exact")).toObject().value(QLatin1String("users")).toArray().first().toObject();
            QCOMPARE(entry.value(QLatin1String("label")).toString(), QStringLiteral("Bob Builder"));
            QCOMPARE(entry.value(QLatin1String("value")).toObject().value(QLatin1String("shareWithAdditionalInfo")).toString(),
                QStringLiteral("bob@example.org"));
        }
    }

    void otherMethodsRefused()
    {
        auto reply = _net->sendAndWait("PATCH", sharesUrl({}), {}, signedIn);
        QCOMPARE(statusOfOcsShares(reply.get()), 405);
    }

    void programServesSharesForAnAccount_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<int>("status");
        QTest::newRow("account") << true << 401;
        QTest::newRow("files only") << false << 404;
    }

    void programServesSharesForAnAccount()
    {
        QFETCH(bool, account);
        QFETCH(int, status);
        QProcess program;
        program.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"),
            (account ? QStringList{QStringLiteral("--account")} : QStringList()) + QStringList{QStringLiteral("0"), _dirs->filePath(QStringLiteral("personal"))});
        QVERIFY(program.waitForStarted());
        QVERIFY(QTest::qWaitFor([&program] { return program.canReadLine() || program.state() != QProcess::Running; }, 30000));
        const int port = QJsonDocument::fromJson(program.readLine()).object().value(QLatin1String("http")).toInt();
        QVERIFY2(port > 0, program.readAllStandardError().constData());
        QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port) + OcsShares::path);
        url.setQuery(QStringLiteral("path=%2FDocs&format=json"));
        // Without the account's token: refused by the share API, not unknown.
        auto reply = _net->sendAndWait("GET", url, {}, {{"OCS-APIREQUEST", "true"}});
        QCOMPARE(statusOfOcsShares(reply.get()), status);
        if (account) {
            QCOMPARE(ocsCode(ocsOf(reply.get())), 997);
        }
        program.terminate();
        QVERIFY(program.waitForFinished());
    }

    void offUntilEnabled()
    {
        _net->server().ocsShares().setEnabled(false);
        auto reply = create("path=%2FDocs%2Fa.txt&shareType=3&permissions=1&space_ref=s1%2FDocs%2Fa.txt");
        QCOMPARE(statusOfOcsShares(reply.get()), 404);
    }
};


VX_TEST_MAIN(TestOcsShares)
#include "testocsshares.moc"
