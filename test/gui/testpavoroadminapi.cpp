// The administration client against the loopback server over TLS: the access
// chain and its signal orders, the permission questions, paged lists and their
// limits, every change as the server received it, the refusals that send
// nothing, the reply rules (one repeat after 401, no redirects, size guard)
// and the account events.

#include "gui/accounts/accountstate.h"
#include "gui/networkadapters/pavoroadminapi.h"

#include "libsync/account.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>

#include <functional>
#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper bound for a wait on a signal. The spy returns as soon as the signal arrives, so a passing
// test doesn't spend this time; a signal that never comes costs the full 30 seconds.
constexpr int waitMs = 30000;
// Has to equal the id the demo directory gives alice, because accessChainOrderAndRoles compares it
// with the id the client read from /me. The operations in refusalsSendNothing_data can use it
// without a capture because it lives at namespace scope.
const QString selfId = QStringLiteral("user-alice");
const QString mePath = QStringLiteral("/graph/v1.0/me");
const QString usersPath = QStringLiteral("/graph/v1.0/users");
const QString settingsPath = QStringLiteral("/api/v0/settings/permissions-list");
const QString applicationsPath = QStringLiteral("/graph/v1.0/applications");

using Operation = std::function<bool(PavoroAdminApi &api)>;

HttpResponse jsonReply(const QJsonObject &object, int status = 200)
{
    return HttpResponse::make(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

// Builds one appRoles entry. The name is a QJsonValue so that a test can send a wrong type, such
// as 7. Leaving enabled at Undefined omits isEnabled altogether, which is a different case from
// sending false.
QJsonObject role(const QString &id, const QJsonValue &name, const QJsonValue &enabled = QJsonValue::Undefined)
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), name}};
    if (!enabled.isUndefined()) {
        object.insert(QStringLiteral("isEnabled"), enabled);
    }
    return object;
}

QJsonObject application(const QString &id, const QJsonArray &roles)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("appRoles"), roles}};
}

// Turns a body into an object so that comparisons ignore key order and spacing. Empty or malformed
// input also gives an empty object, so a test that expects no body has to look at bodySize
// instead.
QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a std::function. It has to stand at global scope, outside
// the unnamed namespace that holds the alias.
Q_DECLARE_METATYPE(Operation)

class TestPavoroAdminApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> _server;
    // The account, the state and the client depend on each other in this order: the state takes a
    // raw pointer to the account, and the client takes one to the state. Destruction has to run
    // the other way round, as in cleanup().
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    std::unique_ptr<PavoroAdminApi> _api;
    // The client's signals as text, in the order they were emitted. busyChanged is recorded
    // without its value, so an operation that runs normally shows one "busy" at its start and
    // another at its end.
    QStringList _signals;
    // What the questions answered while accessChanged was being emitted.
    QList<QPair<bool, bool>> _atAccessChanged;

    // Builds account, state and client on the running server and starts recording. Call it once
    // per test: it replaces the account first, while a state and client from an earlier call would
    // still point to the old one. No request is started here, so a test can still adjust
    // capabilities before refreshAccess().
    void makeApi(bool loadRoles = true, bool tls = true)
    {
        _account = makeTestAccount(*_server, tls);
        _state = std::make_unique<AccountState>(_account.get());
        _api = std::make_unique<PavoroAdminApi>(_state.get(), nullptr, loadRoles);
        _signals.clear();
        _atAccessChanged.clear();
        connect(_api.get(), &PavoroAdminApi::busyChanged, this, [this] { _signals.append(QStringLiteral("busy")); });
        connect(_api.get(), &PavoroAdminApi::cleared, this, [this] { _signals.append(QStringLiteral("cleared")); });
        connect(_api.get(), &PavoroAdminApi::accessChanged, this, [this] {
            _signals.append(QStringLiteral("access"));
            // Asked inside the slot because the answers differ at that moment:
            // accessChainOrderAndRoles expects hasPermission() to be still false here while
            // canRead() is already true. After the chain has ended, hasPermission() is true as
            // well.
            _atAccessChanged.append({_api->hasPermission("Accounts.ReadWrite.all"), _api->canRead(PavoroAdminApi::Users)});
        });
        connect(_api.get(), &PavoroAdminApi::recordsLoaded, this, [this](PavoroAdminApi::Resource, const QJsonArray &records) {
            _signals.append(QStringLiteral("records:%1").arg(records.size()));
        });
        connect(_api.get(), &PavoroAdminApi::membersLoaded, this, [this](const QJsonArray &records) {
            _signals.append(QStringLiteral("members:%1").arg(records.size()));
        });
        connect(_api.get(), &PavoroAdminApi::operationFinished, this, [this](bool success, const QString &message) {
            // A success without text is recorded as "finished:true:", with the trailing colon.
            // Both values go into one arg() call, so a percent sign in the message is not taken
            // for another placeholder.
            _signals.append(QStringLiteral("finished:%1:%2").arg(success ? QStringLiteral("true") : QStringLiteral("false"), message));
        });
    }

    /** Runs what starts an operation and waits for its result. */
    bool runToEnd(const std::function<void()> &start)
    {
        // wait() counts only emissions that happen while it runs. The started operation therefore
        // has to report its result through the event loop; a result emitted inside start() would
        // make this wait run out and return false.
        QSignalSpy finished(_api.get(), &PavoroAdminApi::operationFinished);
        start();
        return finished.wait(waitMs);
    }

    /** A client whose access chain has run, with the signal record emptied. */
    void makeReadyApi(bool loadRoles = true)
    {
        // Goes through the real access chain rather than setting permissions on the client, so a
        // test that needs other permissions has to call setPermissions() first. A failed check in
        // here leaves just this helper; the calling test carries on, already marked as failed.
        makeApi(loadRoles);
        QVERIFY(runToEnd([this] { _api->refreshAccess(); }));
        QCOMPARE(_signals.last(), QStringLiteral("finished:true:"));
        // Both records are emptied so that later comparisons see just the tested operation.
        // changes(), for example, expects exactly one request, without the two or three of the
        // access chain.
        _signals.clear();
        _server->clearRequests();
    }

    // Changes what the server will grant, not what the client already knows, so it has to run
    // before refreshAccess(). Entry 0 must be the signed-in user. The list is edited as a local
    // copy and takes effect with setUsers().
    void setPermissions(const QStringList &permissions)
    {
        auto users = _server->graphAdmin().users();
        users[0].permissions = permissions;
        _server->graphAdmin().setUsers(users);
    }

    // Method and path of the recorded requests, in order of arrival. The query is left out; a test
    // that cares about it reads RecordedRequest::query, as paging() does.
    QStringList requestLines() const
    {
        QStringList lines;
        for (const auto &request : _server->requests()) {
            lines.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        }
        return lines;
    }

    // The port is known only once the server of the current row has started, while the _data
    // functions run before init(). Expected values there hold a placeholder that the test replaces
    // with this text.
    QString tlsAuthority() const { return QStringLiteral("127.0.0.1:%1").arg(_server->tlsPort()); }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for every data row, so server, drives
    // and directory start fresh and no row sees the changes of another.
    void init()
    {
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        QList<GraphDrive> drives;
        // The literals differ in length but decay to const char* inside std::tuple. The three
        // tuples thus have one type, which the braced list needs.
        for (const auto &[id, type, name] : {std::tuple{"personal-alice", "personal", "Alice"}, std::tuple{"personal-bob", "personal", "Bob"},
                 std::tuple{"proj-1", "project", "Project"}}) {
            GraphDrive drive;
            drive.id = QString::fromLatin1(id);
            drive.driveType = QString::fromLatin1(type);
            drive.name = QString::fromLatin1(name);
            drive.rootPath = QStringLiteral("/dav/spaces/%1/").arg(drive.id);
            drives.append(drive);
        }
        _server->graphDrives().setDrives(drives);
        _server->graphAdmin().addDemoDirectory(QStringLiteral("alice"), QStringLiteral("personal-alice"));
        auto users = _server->graphAdmin().users();
        // Links the second user to the personal-bob drive created above, the one the personal
        // quota rows address.
        users[1].driveId = QStringLiteral("personal-bob");
        _server->graphAdmin().setUsers(users);
    }

    // Runs after every row, also a failed one. The order follows the raw pointers backwards:
    // client, state, account. The server goes last, so the client side is gone before its peer
    // disappears.
    void cleanup()
    {
        _api.reset();
        _state.reset();
        _account.reset();
        _server.reset();
    }

    void accessChainOrderAndRoles()
    {
        // One role more than the limit of 1000 in a single application, so the limit is reached
        // inside app-3 and not at the border between two applications.
        QJsonArray many;
        for (int i = 0; i < 1001; ++i) {
            many.append(role(QStringLiteral("bulk-%1").arg(i), QStringLiteral("Bulk")));
        }
        // app-1 mixes roles to keep with roles to drop. r1 and r5 stay, so a missing isEnabled
        // counts as enabled. Dropped are r/2 for the slash in its id, r3 for its empty name, r4
        // because it is disabled and r6 because its name is a number. r7 is valid itself but falls
        // with the unsafe id of its application.
        _server->graphAdmin().setApplications({application(QStringLiteral("app-1"),
                                                   {role(QStringLiteral("r1"), QStringLiteral("Admin"), true), role(QStringLiteral("r/2"), QStringLiteral("Unsafe")),
                                                       role(QStringLiteral("r3"), QString()), role(QStringLiteral("r4"), QStringLiteral("Off"), false),
                                                       role(QStringLiteral("r5"), QStringLiteral("Absent")), role(QStringLiteral("r6"), 7)}),
            application(QStringLiteral("app/2"), {role(QStringLiteral("r7"), QStringLiteral("In an unsafe application"))}),
            application(QStringLiteral("app-3"), many)});
        makeApi();
        QVERIFY(runToEnd([this] { _api->refreshAccess(); }));

        // No "cleared" appears, since a successful chain drops nothing. The second "busy" precedes
        // the result.
        QCOMPARE(_signals, (QStringList{"busy", "access", "busy", "finished:true:"}));
        QCOMPARE(_atAccessChanged, (QList<QPair<bool, bool>>{{false, true}}));
        QVERIFY(_api->hasPermission("Accounts.ReadWrite.all"));
        QCOMPARE(_api->selfId(), selfId);
        // The order is fixed by the data: the permission request needs the id from /me, and the
        // role list is fetched only once the permissions are known.
        QCOMPARE(requestLines(), (QStringList{"GET " + mePath, "POST " + settingsPath, "GET " + applicationsPath}));
        const RecordedRequest permissionsRequest = _server->requests().at(1);
        QCOMPARE(parsed(permissionsRequest.body), (QJsonObject{{QStringLiteral("account_uuid"), selfId}}));
        QCOMPARE(permissionsRequest.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(_server->requests().at(0).bodySize, 0);

        const QJsonArray roles = _api->roles();
        // r1 and r5 take two of the 1000 places, which leaves 998 for the bulk roles: bulk-0 to
        // bulk-997. The surplus is cut off and the chain still succeeds, rather than failing on an
        // overlong list. Each kept role also carries the id of its application as resourceId,
        // which assignRole() needs later.
        QCOMPARE(roles.size(), 1000);
        QCOMPARE(roles.at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("r1"));
        QCOMPARE(roles.at(0).toObject().value(QLatin1String("resourceId")).toString(), QStringLiteral("app-1"));
        QCOMPARE(roles.at(1).toObject().value(QLatin1String("id")).toString(), QStringLiteral("r5"));
        QCOMPARE(roles.at(2).toObject().value(QLatin1String("id")).toString(), QStringLiteral("bulk-0"));
        QCOMPARE(roles.last().toObject().value(QLatin1String("id")).toString(), QStringLiteral("bulk-997"));
    }

    void permissionQuestions_data()
    {
        QTest::addColumn<QJsonArray>("permissions");
        QTest::addColumn<QVariantMap>("capabilities");
        // Names of the questions answered with yes. The lists are compared as they stand, so the
        // names have to follow the order of the answers list in permissionQuestions().
        QTest::addColumn<QStringList>("granted");

        const QJsonArray all = QJsonArray::fromStringList(GraphAdmin::allPermissions);
        // The number sits between two valid entries: readGroups in the result shows that reading
        // continues after it instead of stopping or rejecting the whole list.
        QTest::newRow("non-string skipped") << QJsonArray{"Accounts.ReadWrite.all", 5, "Groups.ReadWrite.all"} << QVariantMap()
                                            << QStringList{"readUsers", "readGroups", "createUsers", "deleteUsers", "writeMail"};
        // These differ from real permission names in letter case alone, and none of them may grant
        // anything.
        QTest::newRow("letter case") << QJsonArray{"accounts.readwrite.all", "Groups.ReadWrite.All", "DRIVES.LIST.ALL"} << QVariantMap() << QStringList{};
        // The two switches take away creating and deleting users, but leave reading them and
        // writing their fields.
        QTest::newRow("create and delete disabled")
            << QJsonArray{"Accounts.ReadWrite.all"}
            << QVariantMap{{"create_disabled", true}, {"delete_disabled", true}} << QStringList{"readUsers", "writeMail"};
        // Each attribute removes one answer: user.appRoleAssignments takes roles, drive.quota
        // takes personalQuota and user.mail takes writeMail. The quota of workspaces stays
        // allowed, so drive.quota concerns personal drives only.
        QTest::newRow("read-only attributes")
            << all << QVariantMap{{"read_only_attributes", QStringList{"user.appRoleAssignments", "drive.quota", "user.mail"}}}
            << QStringList{"readUsers", "readGroups", "readWorkspaces", "createUsers", "deleteUsers", "createWorkspaces", "quota"};
        // Neither name equals drive.quota, so all ten answers stay true. A comparison by suffix or
        // substring would lose personalQuota here.
        QTest::newRow("look-alikes of drive.quota")
            << all << QVariantMap{{"read_only_attributes", QStringList{"quota", "user.drive.quota"}}}
            << QStringList{"readUsers", "readGroups", "readWorkspaces", "createUsers", "deleteUsers", "createWorkspaces", "quota", "personalQuota",
                   "roles", "writeMail"};
    }

    void permissionQuestions()
    {
        QFETCH(QJsonArray, permissions);
        QFETCH(QVariantMap, capabilities);
        QFETCH(QStringList, granted);
        // A handler supplies the list because setPermissions() takes strings and could not send
        // the number 5.
        _server->setHandler("POST", settingsPath, [permissions](const RecordedRequest &) { return jsonReply({{QStringLiteral("permissions"), permissions}}); });
        makeApi(false);
        // The capabilities belong to the account, so they can be set only after makeApi() has
        // created it, and they are in place before the questions are asked.
        _account->setCapabilities(Capabilities(_account->url(),
            QVariantMap{{"spaces", QVariantMap{{"enabled", true}}}, {"graph", QVariantMap{{"users", capabilities}}}}));
        QVERIFY(runToEnd([this] { _api->refreshAccess(); }));

        // The answers are gathered into one list so that a failure shows the whole set of granted
        // names and not just the first wrong one.
        const QList<QPair<QString, bool>> answers{{"readUsers", _api->canRead(PavoroAdminApi::Users)},
            {"readGroups", _api->canRead(PavoroAdminApi::Groups)}, {"readWorkspaces", _api->canRead(PavoroAdminApi::Workspaces)},
            {"createUsers", _api->canCreate(PavoroAdminApi::Users)}, {"deleteUsers", _api->canDelete(PavoroAdminApi::Users)},
            {"createWorkspaces", _api->canCreate(PavoroAdminApi::Workspaces)}, {"quota", _api->canSetQuota()},
            {"personalQuota", _api->canSetPersonalQuota()}, {"roles", _api->canAssignRoles()}, {"writeMail", _api->userFieldWritable("mail")}};
        QStringList answeredTrue;
        for (const auto &[name, answer] : answers) {
            if (answer) {
                answeredTrue.append(name);
            }
        }
        QCOMPARE(answeredTrue, granted);
    }

    // Roles are requested from the client here, yet the applications request is not sent, because
    // the user lacks Accounts.ReadWrite.all. The chain still counts as a success after two
    // requests.
    void noApplicationsWithoutUserPermission()
    {
        setPermissions({QStringLiteral("Groups.ReadWrite.all")});
        makeApi(true);
        QVERIFY(runToEnd([this] { _api->refreshAccess(); }));
        QCOMPARE(requestLines(), (QStringList{"GET " + mePath, "POST " + settingsPath}));
        QCOMPARE(_signals.last(), QStringLiteral("finished:true:"));
    }

    void plainHttpServerSendsNothing()
    {
        makeApi(true, false);
        _api->refreshAccess();
        // Nothing is emitted in this case, so there is no signal to wait for. The pause gives a
        // request sent by mistake time to reach the server before the record is checked.
        QTest::qWait(100);
        QVERIFY(!_api->available());
        QVERIFY(_signals.isEmpty());
        QVERIFY(_server->requests().isEmpty());
    }

    void ownIdAndPermissionList_data()
    {
        QTest::addColumn<QJsonObject>("me");
        QTest::addColumn<QJsonObject>("permissionList");
        QTest::addColumn<QStringList>("expected");

        const QJsonObject granted{{"permissions", QJsonArray{"Accounts.ReadWrite.all"}}};
        // The first four entries are what droppedDuringList() expects from clear() in the middle
        // of an operation; the last two close the chain with its failure.
        const QStringList unsafe{"busy", "cleared", "busy", "access", "busy", "finished:false:Could not verify the signed-in account."};
        // 512 characters is the longest id accepted; the next row is one character longer and
        // fails.
        QTest::newRow("512 characters") << QJsonObject{{"id", QString(512, QLatin1Char('a'))}} << granted
                                        << QStringList{"busy", "access", "busy", "finished:true:"};
        QTest::newRow("513 characters") << QJsonObject{{"id", QString(513, QLatin1Char('a'))}} << granted << unsafe;
        QTest::newRow("not a string") << QJsonObject{{"id", 42}} << granted << unsafe;
        // These ids would change the meaning of a URL path or contain blanks or control
        // characters. The last literal is split because "\x7fb" would be read as one longer hex
        // escape.
        for (const char *id : {".", "..", "a b", "a/b", "a\\b", "a%b", "a?b", "a#b", "a\tb", "a\x7f" "b"}) {
            // The id is percent-encoded for the row name, which keeps names with tabs or control
            // characters printable. It is passed as an argument, so its percent signs are not read
            // as a format.
            QTest::addRow("id %s", QByteArray(id).toPercentEncoding().constData()) << QJsonObject{{"id", QString::fromLatin1(id)}} << granted << unsafe;
        }
        // The id was accepted here, so the chain gets as far as the permission request and fails
        // there. The pair "cleared", "access" is the same one replies() expects when a refusal
        // drops the access.
        QTest::newRow("no permissions key") << QJsonObject{{"id", selfId}} << QJsonObject{{"granted", QJsonArray{"Accounts.ReadWrite.all"}}}
                                            << QStringList{"busy", "access", "cleared", "access", "busy",
                                                   "finished:false:The server did not provide administration permissions."};
        QTest::newRow("permissions not an array") << QJsonObject{{"id", selfId}} << QJsonObject{{"permissions", "Accounts.ReadWrite.all"}}
                                                  << QStringList{"busy", "access", "cleared", "access", "busy",
                                                         "finished:false:The server did not provide administration permissions."};
    }

    void ownIdAndPermissionList()
    {
        QFETCH(QJsonObject, me);
        QFETCH(QJsonObject, permissionList);
        QFETCH(QStringList, expected);
        _server->setReply("GET", mePath, jsonReply(me));
        _server->setReply("POST", settingsPath, jsonReply(permissionList));
        makeApi(false);
        QVERIFY(runToEnd([this] { _api->refreshAccess(); }));
        QCOMPARE(_signals, expected);
        const bool success = expected.last() == QLatin1String("finished:true:");
        QCOMPARE(_api->available(), success);
        // The own id must not survive a failed chain, not even when /me delivered a valid one and
        // only the permission list was unusable.
        QCOMPARE(_api->selfId().isEmpty(), !success);
        // An id that failed the check must not travel any further, so the permission request,
        // whose body would contain it, is not sent.
        if (expected.contains(QStringLiteral("finished:false:Could not verify the signed-in account."))) {
            QCOMPARE(requestLines(), QStringList{"GET " + mePath});
        }
    }

    void paging_data()
    {
        QTest::addColumn<QString>("linkTemplate"); // PAGE: the next page's number, PORT: the TLS port
        // Every page holds one record, so the record count in the expected signal equals the
        // number of pages read.
        QTest::addColumn<int>("pages"); // pages the server has; 0: no end
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("requests");

        const QString unsafe = QStringLiteral("finished:false:The server returned an unsafe or excessive pagination link.");
        QTest::newRow("relative") << QStringLiteral("users?$skiptoken=PAGE") << 3 << QStringLiteral("records:3") << 3;
        QTest::newRow("absolute, same server") << QStringLiteral("https://127.0.0.1:PORT/graph/v1.0/users?$skiptoken=PAGE") << 2
                                               << QStringLiteral("records:2") << 2;
        // localhost may well reach the same machine, but a link has to name the host exactly as
        // the account does. This row and the ones after it, up to the fragment, each change one
        // part of the link; the single request shows that the link was not followed.
        QTest::newRow("other host") << QStringLiteral("https://localhost:PORT/graph/v1.0/users?$skiptoken=PAGE") << 2 << unsafe << 1;
        QTest::newRow("other port") << QStringLiteral("https://127.0.0.1:1/graph/v1.0/users?$skiptoken=PAGE") << 2 << unsafe << 1;
        QTest::newRow("other scheme") << QStringLiteral("http://127.0.0.1:PORT/graph/v1.0/users?$skiptoken=PAGE") << 2 << unsafe << 1;
        QTest::newRow("other path") << QStringLiteral("/graph/v1.0/groups?$skiptoken=PAGE") << 2 << unsafe << 1;
        QTest::newRow("user information") << QStringLiteral("https://eve@127.0.0.1:PORT/graph/v1.0/users?$skiptoken=PAGE") << 2 << unsafe << 1;
        QTest::newRow("fragment") << QStringLiteral("users?$skiptoken=PAGE#top") << 2 << unsafe << 1;
        // 100 pages are the limit. Here the last reply has no link and the list is complete; in
        // the next row the 100th reply still has one, so the load fails without a 101st request.
        QTest::newRow("100 pages") << QStringLiteral("users?$skiptoken=PAGE") << 100 << QStringLiteral("records:100") << 100;
        QTest::newRow("no end") << QStringLiteral("users?$skiptoken=PAGE") << 0 << unsafe << 100;
    }

    void paging()
    {
        QFETCH(QString, linkTemplate);
        QFETCH(int, pages);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        makeReadyApi(false);
        const quint16 port = _server->tlsPort();
        _server->setHandler("GET", usersPath, [=](const RecordedRequest &request) {
            // The first request has no $skiptoken, so the missing value converts to 0 and becomes
            // page 0.
            const int page = QUrlQuery(request.query).queryItemValue(QStringLiteral("$skiptoken")).toInt();
            QJsonObject reply{{"value", QJsonArray{QJsonObject{{"id", QStringLiteral("u%1").arg(page)}}}}};
            // With 3 pages, pages 0 and 1 carry a link and page 2 does not, since 2 + 1 < 3 is
            // false. With 0 the link is never left out.
            if (pages == 0 || page + 1 < pages) {
                QString link = linkTemplate;
                link.replace(QLatin1String("PAGE"), QString::number(page + 1)).replace(QLatin1String("PORT"), QString::number(port));
                reply.insert(QStringLiteral("@odata.nextLink"), link);
            }
            return jsonReply(reply);
        });
        QVERIFY(runToEnd([this] { _api->load(PavoroAdminApi::Users); }));
        // On success the records are announced after operationFinished. They are already recorded
        // at this point because the spy's event loop returns only after the code that emitted both
        // signals has finished. On failure no records follow, so the result is the last entry.
        QCOMPARE(_signals.last(), expected);
        QCOMPARE(_server->requests().size(), requests);
        QCOMPARE(_server->requests().first().query, QStringLiteral("$expand=appRoleAssignments,memberOf,drive"));
    }

    void recordLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("10,000") << 10000 << QStringLiteral("records:10000");
        QTest::newRow("10,001") << 10001 << QStringLiteral("finished:false:The administration list is invalid or exceeds 10,000 entries.");
    }

    void recordLimit()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        makeReadyApi(false);
        // Splits the list over two pages, each below the limit on its own, so the total is what
        // counts: 5000 + 5000 passes, 5000 + 5001 fails.
        _server->setHandler("GET", QStringLiteral("/graph/v1.0/groups"), [count](const RecordedRequest &request) {
            // Works because the first request for groups has no query, unlike the one for users
            // with its $expand. If the client added one, the first request would be taken for the
            // second page.
            const bool second = !request.query.isEmpty();
            QJsonArray value;
            for (int i = second ? 5000 : 0; i < (second ? count : 5000); ++i) {
                value.append(QJsonObject{{"id", QStringLiteral("g%1").arg(i)}});
            }
            QJsonObject reply{{"value", value}};
            if (!second) {
                reply.insert(QStringLiteral("@odata.nextLink"), QStringLiteral("groups?$skiptoken=5000"));
            }
            return jsonReply(reply);
        });
        QVERIFY(runToEnd([this] { _api->load(PavoroAdminApi::Groups); }));
        QCOMPARE(_signals.last(), expected);
    }

    void listsOfTheDirectory()
    {
        _server->graphAdmin().setPageSize(1);
        makeReadyApi(false);
        QVERIFY(runToEnd([this] { _api->load(PavoroAdminApi::Workspaces); }));
        // The result comes first and the records after it. Three records match the three drives
        // set in init(), so personal drives are part of the list.
        QCOMPARE(_signals, (QStringList{"busy", "busy", "finished:true:", "records:3"}));
        QVERIFY(runToEnd([this] { _api->loadMembers(QStringLiteral("group-staff")); }));
        QCOMPARE(_signals.last(), QStringLiteral("members:1"));
        QCOMPARE(requestLines().last(), QStringLiteral("GET /graph/v1.0/groups/group-staff/members"));
    }

    void changes_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("requestLine");
        // The JSON the server must have received. An empty object stands for a request without any
        // body.
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");

        using R = PavoroAdminApi;
        const QString saved = QStringLiteral("Changes saved.");
        // An empty id makes save() create an entry with POST on the collection; with an id it
        // sends PATCH to that entry. The operations take the client as a parameter because it does
        // not exist yet when this table is built.
        QTest::newRow("create user") << Operation([](R &api) {
            return api.save(R::Users, {}, {{"onPremisesSamAccountName", "carol"}, {"displayName", "Carol"}, {"passwordProfile", QJsonObject{{"password", "s3cret"}}}});
        }) << "POST /graph/v1.0/users"
                                     << QJsonObject{{"onPremisesSamAccountName", "carol"}, {"displayName", "Carol"}, {"passwordProfile", QJsonObject{{"password", "s3cret"}}}}
                                     << saved;
        QTest::newRow("update user") << Operation([](R &api) { return api.save(R::Users, "user-bob", {{"mail", "b@example.org"}}); })
                                     << "PATCH /graph/v1.0/users/user-bob" << QJsonObject{{"mail", "b@example.org"}} << saved;
        QTest::newRow("remove user") << Operation([](R &api) { return api.remove(R::Users, "user-bob"); }) << "DELETE /graph/v1.0/users/user-bob"
                                     << QJsonObject() << saved;
        QTest::newRow("create group") << Operation([](R &api) { return api.save(R::Groups, {}, {{"displayName", "Ops"}}); })
                                      << "POST /graph/v1.0/groups" << QJsonObject{{"displayName", "Ops"}} << saved;
        QTest::newRow("update group") << Operation([](R &api) { return api.save(R::Groups, "group-staff", {{"description", "All"}}); })
                                      << "PATCH /graph/v1.0/groups/group-staff" << QJsonObject{{"description", "All"}} << saved;
        QTest::newRow("remove group") << Operation([](R &api) { return api.remove(R::Groups, "group-staff"); })
                                      << "DELETE /graph/v1.0/groups/group-staff" << QJsonObject() << saved;
        // The caller gives only a name; the client adds the driveType itself.
        QTest::newRow("create workspace") << Operation([](R &api) { return api.save(R::Workspaces, {}, {{"name", "New"}}); })
                                          << "POST /graph/v1.0/drives" << QJsonObject{{"name", "New"}, {"driveType", "project"}} << saved;
        QTest::newRow("workspace quota") << Operation([](R &api) { return api.save(R::Workspaces, "proj-1", {{"quota", QJsonObject{{"total", 5}}}}); })
                                         << "PATCH /graph/v1.0/drives/proj-1" << QJsonObject{{"quota", QJsonObject{{"total", 5}}}} << saved;
        // For a workspace, remove() is the step that restoreWorkspace() in the next row takes
        // back. That one sends a PATCH with the name, and changes() also expects a Restore header
        // on it.
        QTest::newRow("disable workspace") << Operation([](R &api) { return api.remove(R::Workspaces, "proj-1"); })
                                           << "DELETE /graph/v1.0/drives/proj-1" << QJsonObject() << saved;
        QTest::newRow("restore workspace") << Operation([](R &api) { return api.restoreWorkspace("proj-1", "Project"); })
                                           << "PATCH /graph/v1.0/drives/proj-1" << QJsonObject{{"name", "Project"}}
                                           << QStringLiteral("Workspace enabled.");
        // A member is added by reference: the body holds the absolute URL of the user, with host
        // and port filled in by changes(). Removing one puts the user's id into the path and sends
        // no body.
        QTest::newRow("add member") << Operation([](R &api) { return api.setGroupMember("group-staff", "user-bob", true); })
                                    << "POST /graph/v1.0/groups/group-staff/members/$ref"
                                    << QJsonObject{{"@odata.id", "https://AUTHORITY/graph/v1.0/users/user-bob"}} << QStringLiteral("Group membership updated.");
        QTest::newRow("remove member") << Operation([](R &api) { return api.setGroupMember("group-staff", "user-alice", false); })
                                       << "DELETE /graph/v1.0/groups/group-staff/members/user-alice/$ref" << QJsonObject()
                                       << QStringLiteral("Group membership updated.");
        // Login access has a call of its own; save() refuses the accountEnabled field, as
        // refusalsSendNothing_data() shows.
        QTest::newRow("login") << Operation([](R &api) { return api.setLogin("user-bob", false); }) << "PATCH /graph/v1.0/users/user-bob"
                               << QJsonObject{{"accountEnabled", false}} << QStringLiteral("Login access updated.");
        // Zero is a valid quota and is sent as a number; -1 is refused before anything is sent.
        QTest::newRow("personal quota") << Operation([](R &api) { return api.setPersonalQuota("personal-bob", 0); })
                                        << "PATCH /graph/v1.0/drives/personal-bob" << QJsonObject{{"quota", QJsonObject{{"total", 0}}}}
                                        << QStringLiteral("Personal quota updated.");
        QTest::newRow("personal quota above 2^53") << Operation([](R &api) { return api.setPersonalQuota("personal-bob", 1ll << 40); })
                                                   << "PATCH /graph/v1.0/drives/personal-bob"
                                                   << QJsonObject{{"quota", QJsonObject{{"total", qint64(1) << 40}}}} << QStringLiteral("Personal quota updated.");
        // The role and its application have to be among the roles loaded by the access chain,
        // which is why changes() prepares the client with role loading on. The user's id appears
        // both in the path and as principalId.
        QTest::newRow("role") << Operation([](R &api) { return api.assignRole("user-bob", "role-admin", "app-1"); })
                              << "POST /graph/v1.0/users/user-bob/appRoleAssignments"
                              << QJsonObject{{"principalId", "user-bob"}, {"appRoleId", "role-admin"}, {"resourceId", "app-1"}} << QStringLiteral("User role updated.");
    }

    void changes()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, requestLine);
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        makeReadyApi();
        // The inner check leaves just the lambda. A refused operation would therefore also let the
        // outer wait run out before the test fails.
        QVERIFY(runToEnd([&] { QVERIFY(operation(*_api)); }));
        // A change leaves the access untouched and starts no reload: there is no "access" or
        // "records" entry here, and a single request below.
        QCOMPARE(_signals, (QStringList{"busy", "busy", "finished:true:" + message}));
        QCOMPARE(requestLines(), QStringList{requestLine});
        const RecordedRequest request = _server->requests().constFirst();
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The row is recognised by its name, so renaming it means changing this line too.
        // Comparing with a QByteArray compares the text, not the pointers. The other rows must not
        // send the header.
        QCOMPARE(request.header("Restore"), QByteArray(QTest::currentDataTag() == QByteArray("restore workspace") ? "T" : QByteArray()));
        // Checked by size, because parsed() would give an empty object for a missing body and for
        // "{}" alike.
        if (body.isEmpty()) {
            QCOMPARE(request.bodySize, 0);
        } else {
            // The placeholder is replaced in the serialized text, and both sides are then parsed
            // again so that key order does not matter.
            const QByteArray expected =
                QJsonDocument(body).toJson(QJsonDocument::Compact).replace("AUTHORITY", tlsAuthority().toLatin1());
            QCOMPARE(parsed(request.body), parsed(expected));
        }
        QVERIFY(!_api->busy());
    }

    void passwordNeverLogged()
    {
        makeReadyApi();
        const QString password = QStringLiteral("pw-never-in-a-log");
        // Switches the request log on; without it the password would be absent simply because
        // nothing is written.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.httplogger.info=true"));
        LogCapture log;
        // The outcome is stored instead of checked at once, so that the filter rules are reset
        // before a failing check can leave the function and affect later tests.
        const bool sent = runToEnd([&] {
            QVERIFY(_api->save(PavoroAdminApi::Users, {},
                {{"onPremisesSamAccountName", "erin"}, {"passwordProfile", QJsonObject{{"password", password}}}}));
        });
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(sent);
        // Shows that the password really went out in the body, and the next check that this
        // request was logged. Only then does its absence from the log mean something.
        QVERIFY(_server->requests().constFirst().body.contains(password.toUtf8()));
        QVERIFY2(log.contains(QStringLiteral("[sensitive body omitted]")), qPrintable(log.dump()));
        QVERIFY2(!log.contains(password), qPrintable(log.dump()));
    }

    void refusalsSendNothing_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("sent");

        using R = PavoroAdminApi;
        const QStringList all = GraphAdmin::allPermissions;
        QTest::newRow("remove self") << all << Operation([](R &api) { return api.remove(R::Users, selfId); }) << false;
        QTest::newRow("login of self") << all << Operation([](R &api) { return api.setLogin(selfId, false); }) << false;
        QTest::newRow("role of self") << all << Operation([](R &api) { return api.assignRole(selfId, "role-admin", "app-1"); }) << false;
        // role-admin exists, but in app-1. The pair of role and application has to match a loaded
        // entry, not the role id alone.
        QTest::newRow("unknown role") << all << Operation([](R &api) { return api.assignRole("user-bob", "role-admin", "app-2"); }) << false;
        // One field that is not allowed refuses the whole save; it is not dropped while
        // displayName goes through. The same holds for the last row, where a name accompanies the
        // quota.
        QTest::newRow("accountEnabled in save")
            << all << Operation([](R &api) { return api.save(R::Users, {}, {{"displayName", "Dan"}, {"accountEnabled", true}}); }) << false;
        // Field names are case-sensitive: displayName is accepted in changes_data(), this spelling
        // is not.
        QTest::newRow("key in other case") << all << Operation([](R &api) { return api.save(R::Groups, "group-staff", {{"DisplayName", "X"}}); }) << false;
        QTest::newRow("no fields") << all << Operation([](R &api) { return api.save(R::Groups, "group-staff", {}); }) << false;
        // Placed in the path as it is, this id would lead out of the groups collection.
        QTest::newRow("unsafe id") << all << Operation([](R &api) { return api.remove(R::Groups, "../users"); }) << false;
        QTest::newRow("negative quota") << all << Operation([](R &api) { return api.setPersonalQuota("personal-bob", -1); }) << false;
        // Enough to list workspaces and set their quota, but not to change their other fields. The
        // two rows below differ only in the added name.
        const QStringList quotaOnly{"Drives.List.all", "Drives.ReadWriteProjectQuota.all"};
        QTest::newRow("quota-only: quota") << quotaOnly
                                           << Operation([](R &api) { return api.save(R::Workspaces, "proj-1", {{"quota", QJsonObject{{"total", 1}}}}); })
                                           << true;
        QTest::newRow("quota-only: quota and name")
            << quotaOnly << Operation([](R &api) { return api.save(R::Workspaces, "proj-1", {{"quota", QJsonObject{{"total", 1}}}, {"name", "N"}}); })
            << false;
    }

    void refusalsSendNothing()
    {
        QFETCH(QStringList, permissions);
        QFETCH(Operation, operation);
        QFETCH(bool, sent);
        // Has to come before the access chain, which reads the permissions from the server.
        setPermissions(permissions);
        makeReadyApi();
        if (!sent) {
            // A refusal shows only in the return value. operationFinished is not emitted, so
            // runToEnd() would wait in vain; a short pause catches a request sent by mistake.
            QVERIFY(!operation(*_api));
            QTest::qWait(50);
            QVERIFY(_signals.isEmpty());
            QVERIFY(_server->requests().isEmpty());
            return;
        }
        QVERIFY(runToEnd([&] { QVERIFY(operation(*_api)); }));
        QCOMPARE(_server->requests().size(), 1);
    }

    void oneOperationAtATime()
    {
        makeReadyApi();
        QSignalSpy finished(_api.get(), &PavoroAdminApi::operationFinished);
        QVERIFY(_api->save(PavoroAdminApi::Groups, {}, {{"displayName", "One"}}));
        // Called before the event loop has run again, so the first save is certainly still under
        // way.
        QVERIFY(!_api->save(PavoroAdminApi::Groups, {}, {{"displayName", "Two"}}));
        QVERIFY(finished.wait(waitMs));
        QTest::qWait(50);
        // The refused call must not produce a result of its own, which a listener could mistake
        // for that of the first save.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(_server->requests().size(), 1);
    }

    void replies_data()
    {
        QTest::addColumn<QList<HttpResponse>>("replies"); // one per request; the last one repeats
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::addColumn<bool>("accessKept");

        const HttpResponse unauthorized = HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
        // The request is repeated once after a 401 and the second reply decides. A success on the
        // repeat leaves no trace in the signals and keeps the access.
        QTest::newRow("401 once") << QList<HttpResponse>{unauthorized, HttpResponse::make(204)} << 2 << QString() << true;
        // The single entry is served twice. After the second 401 the client gives up and drops its
        // access.
        QTest::newRow("401 twice") << QList<HttpResponse>{unauthorized} << 2
                                   << QStringLiteral("The administration request failed (HTTP 401). Refresh to check the server before trying again.") << false;
        // The target is on the same server and still is not followed, as the single request shows.
        QTest::newRow("302") << QList<HttpResponse>{HttpResponse::make(302).setHeader("Location", "/graph/v1.0/groups/elsewhere")} << 1
                             << QStringLiteral("The server redirected this request. No administration change was retried.") << true;
        QTest::newRow("403") << QList<HttpResponse>{HttpResponse::make(403)} << 1
                             << QStringLiteral("The server denied this administration request. Your permissions may have changed.") << false;
        QTest::newRow("409") << QList<HttpResponse>{HttpResponse::make(409)} << 1
                             << QStringLiteral("This entry already exists or changed on the server. Refresh and try again.") << true;
        QTest::newRow("500") << QList<HttpResponse>{HttpResponse::make(500)} << 1
                             << QStringLiteral("The administration request failed (HTTP 500). Refresh to check the server before trying again.") << true;
        // Valid JSON, but an array where an object is required. The next row is cut off in the
        // middle. A 204 without a body, in contrast, is a success.
        QTest::newRow("200 []") << QList<HttpResponse>{HttpResponse::make(200, "[]", "application/json")} << 1
                                << QStringLiteral("The server returned an invalid administration response.") << true;
        QTest::newRow("200 not JSON") << QList<HttpResponse>{HttpResponse::make(200, "{\"id\":", "application/json")} << 1
                                      << QStringLiteral("The server returned an invalid administration response.") << true;
        QTest::newRow("204 empty") << QList<HttpResponse>{HttpResponse::make(204)} << 1 << QString() << true;
        // 8 MiB plus 1 MiB, 9,437,184 bytes in all. The status is fine and the size alone makes
        // the request fail, hence the HTTP 200 in the message.
        QTest::newRow("over 8 MiB") << QList<HttpResponse>{HttpResponse::withPattern(200, 8388608 + 1024 * 1024)} << 1
                                    << QStringLiteral("The administration request failed (HTTP 200). Refresh to check the server before trying again.") << true;
    }

    void replies()
    {
        QFETCH(QList<HttpResponse>, replies);
        QFETCH(int, requests);
        QFETCH(QString, message);
        QFETCH(bool, accessKept);
        makeReadyApi();
        int served = 0;
        _server->setHandler("DELETE", QStringLiteral("/graph/v1.0/groups/group-staff"),
            [&](const RecordedRequest &) { return replies.at(qMin<qsizetype>(served++, replies.size() - 1)); });
        QVERIFY(runToEnd([this] { QVERIFY(_api->remove(PavoroAdminApi::Groups, QStringLiteral("group-staff"))); }));
        QCOMPARE(_server->requests().size(), requests);
        const QString outcome = message.isEmpty() ? QStringLiteral("finished:true:Changes saved.") : QStringLiteral("finished:false:") + message;
        // When access is lost, both signals come while the operation is still running, between the
        // two "busy" entries and ahead of the result.
        const QStringList dropped = accessKept ? QStringList() : QStringList{"cleared", "access"};
        QCOMPARE(_signals, (QStringList{"busy"} + dropped + QStringList{"busy", outcome}));
        QCOMPARE(_api->available(), accessKept);
        // The own id survives a 401 or 403 even though the access is dropped. A failed access
        // chain empties it, as ownIdAndPermissionList() checks.
        QCOMPARE(_api->selfId(), selfId);
    }

    void droppedDuringList_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("clear") << false;
        QTest::newRow("sign-out") << true;
    }

    void droppedDuringList()
    {
        QFETCH(bool, signOut);
        makeReadyApi();
        // The stalled reply keeps the load under way until the test drops it. It is set after
        // makeReadyApi(), whose access chain doesn't request the user list.
        _server->addFault("GET", usersPath, HttpResponse::Fault::Stall);
        QSignalSpy received(_server.get(), &TestServer::requestReceived);
        _api->load(PavoroAdminApi::Users);
        // Waits until the server has the request, so that the drop hits an operation in flight and
        // not one that is still to be sent.
        QVERIFY(received.wait(waitMs));
        if (signOut) {
            _state->signOutByUi();
        } else {
            _api->clear();
        }
        // Signing out has to look exactly like clear(). The load ends without operationFinished or
        // records, so a listener learns of its end from "cleared" and "busy" alone.
        QCOMPARE(_signals, (QStringList{"busy", "cleared", "busy", "access"}));
        // Time for a late reply or abort to be handled; it must not add a signal to the four.
        QTest::qWait(200);
        QCOMPARE(_signals.size(), 4);
        QVERIFY(!_api->busy());
        QVERIFY(!_api->available());
    }

    void accountEvents()
    {
        makeReadyApi();
        // A known own id: the credentials still start a chain, the state does not.
        Q_EMIT _account->credentialsFetched();
        // The chain starts within the emission itself, so the signal can be checked without
        // waiting. Its result comes through the event loop, which is why the spy below may be
        // created afterwards.
        QCOMPARE(_signals, QStringList{"busy"});
        QSignalSpy finished(_api.get(), &PavoroAdminApi::operationFinished);
        QVERIFY(finished.wait(waitMs));
        QVERIFY(requestLines().contains("GET " + mePath));

        // Removes the /me request of the first chain; otherwise the check below would find that
        // one.
        _server->clearRequests();
        _server->addFault("GET", usersPath, HttpResponse::Fault::Stall);
        QSignalSpy received(_server.get(), &TestServer::requestReceived);
        _api->load(PavoroAdminApi::Users);
        QVERIFY(received.wait(waitMs));
        // Both events arrive while the stalled load is running. Neither may start a second chain,
        // which would show as a /me request, and neither may end the load, so the client has to
        // stay busy.
        Q_EMIT _state->stateChanged(_state->state());
        Q_EMIT _account->credentialsFetched();
        QTest::qWait(100);
        QVERIFY(!requestLines().contains("GET " + mePath));
        QVERIFY(_api->busy());
        // Ends the stalled load explicitly before cleanup() takes the objects apart.
        _api->clear();
    }
};

// The test class is declared in this source file, so the moc output has to be included below for
// its meta-object to be defined.
VX_TEST_MAIN(TestPavoroAdminApi)
#include "testpavoroadminapi.moc"
