// The workspace actions against the loopback server over TLS: the name and
// reply checks, the permission matrix and its freshness, the root-permission
// reads, the catalogue, batches of workspace changes with their failure texts,
// cancelling, and a routine access re-read that leaves a running operation be.

#include "gui/networkadapters/serverchecks.h"

#include "support/testmain.h"
#include "workspaceactionsfixture.h"

using namespace VXS;
using namespace VXS::Test;
using namespace std::chrono_literals;
using OpenAPI::OAIDrive;

// Runs a PavoroWorkspaceActions object against a local test server and compares what it permits,
// sends and reports with expected values. init() starts the server with five workspaces before a
// test, and cleanup() stops it afterwards. Replies and permissions that the first reads depend on
// are set before makeActions(); then the workspaces are handed over with setWorkspaces() or
// showAndRead(). Changes are started through _actions, and their outcome is read from _signals,
// from the requests the server recorded and from the server's own drive list. _now is the clock
// the permission answers age by, so a test can make them stale without waiting.
class TestPavoroWorkspaceActions : public WorkspaceActionsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startServer();
        // rootReads() uses all five; tests that need workspaces disabled on the server put their
        // own list in place of this one.
        setServerDrives({QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p4"), QStringLiteral("p5")});
    }

    void cleanup() { stopServer(); }

    // Ids follow stricter rules than names. Both refuse the empty text, "." and "..", slashes of
    // either kind and control characters. An id is also refused for %, ? and #, which have a
    // meaning of their own in a URL, and for being longer than 512 characters.
    void nameAndIdRules_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("id_ok");
        QTest::newRow("512") << QString(512, QLatin1Char('a')) << true << true;
        // Together with the row before, this pins the limit from both sides: 513 characters still
        // pass as a name but no longer as an id.
        QTest::newRow("513") << QString(513, QLatin1Char('a')) << true << false;
        QTest::newRow("dot") << QStringLiteral(".") << false << false;
        QTest::newRow("dotdot") << QStringLiteral("..") << false << false;
        QTest::newRow("percent") << QStringLiteral("a%b") << true << false;
        QTest::newRow("question") << QStringLiteral("a?b") << true << false;
        QTest::newRow("hash") << QStringLiteral("a#b") << true << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << false << false;
        QTest::newRow("delete") << QStringLiteral("a\x7f") << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("space") << QStringLiteral("a b") << true << true;
    }

    void nameAndIdRules()
    {
        QFETCH(QString, id);
        QFETCH(bool, name);
        QFETCH(bool, id_ok);
        QCOMPARE(validName(id), name);
        QCOMPARE(validId(id), id_ok);
    }

    // A body passes when it is a DAV: multistatus that reports a 2xx status. The shared head
    // leaves the response element open, so a row built on it has to close both response and
    // multistatus itself.
    void multistatus_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        const QByteArray head = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/a</d:href>";
        // Blanks before the protocol and a double blank before the code are tolerated. The letter
        // case of HTTP is not, as the lower-case row shows.
        QTest::newRow("all 2xx") << head + "<d:status> HTTP/1.1  201 Created</d:status></d:response></d:multistatus>" << true;
        QTest::newRow("423") << head + "<d:status>HTTP/1.1 423 Locked</d:status></d:response></d:multistatus>" << false;
        // A response that carries no status counts as a failure, not as a success by default.
        QTest::newRow("no status") << head + "</d:response></d:multistatus>" << false;
        QTest::newRow("lower-case http") << head + "<d:status>http/1.1 200 OK</d:status></d:response></d:multistatus>" << false;
        // The elements belong to urn:x and not to DAV:, so the 200 inside them does not count.
        QTest::newRow("other namespace") << QByteArray("<m:multistatus xmlns:m=\"urn:x\"><m:status>HTTP/1.1 200 OK</m:status></m:multistatus>") << false;
        QTest::newRow("not xml") << QByteArray("{}") << false;
    }

    void multistatus()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QCOMPARE(multistatusOk(body), ok);
    }

    // A row gives the account's permissions, the root permissions on the workspace, its state,
    // type and id, and the actions expected. The expected actions must follow the order of the
    // list in canTable(), because the two lists are compared as they stand and not as sets.
    void canTable_data()
    {
        QTest::addColumn<QStringList>("account");
        QTest::addColumn<QStringList>("root");
        QTest::addColumn<bool>("trashed");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("allowed");
        const QStringList none;
        // Granted in each row that has a project workspace with a valid id, whatever the
        // permissions and the state are.
        const QStringList always{QStringLiteral("details"), QStringLiteral("web"), QStringLiteral("link")};
        // Managing through the account gives rename and subtitle but not description, image or
        // icon. The next row shows that those three come with the root permission.
        QTest::newRow("account manage alone") << QStringList{QStringLiteral("Drives.ReadWrite.all")} << none << false << QStringLiteral("project")
                                              << QStringLiteral("p1") << always + QStringList{QStringLiteral("open"), QStringLiteral("disable"), QStringLiteral("rename"), QStringLiteral("subtitle")};
        QTest::newRow("root manage alone") << none << QStringList{QStringLiteral("ostrand/driveItem/permissions/delete")} << false << QStringLiteral("project")
                                           << QStringLiteral("p1")
                                           << always + QStringList{QStringLiteral("open"), QStringLiteral("disable"), QStringLiteral("rename"), QStringLiteral("subtitle"), QStringLiteral("description"), QStringLiteral("image"), QStringLiteral("icon")};
        // Three read permissions bring three more actions: members, trash and download.
        // rootReads() ties contentRead to download.
        QTest::newRow("root reads") << none << QStringList{QStringLiteral("ostrand/driveItem/permissions/read"), QStringLiteral("ostrand/driveItem/deleted/read"), contentRead} << false
                                    << QStringLiteral("project") << QStringLiteral("p1")
                                    << always + QStringList{QStringLiteral("open"), QStringLiteral("members"), QStringLiteral("trash"), QStringLiteral("download")};
        // contentRead gave download but no duplicate in the row above; with Drives.Create.all
        // beside it, duplicate joins.
        QTest::newRow("duplicate") << QStringList{QStringLiteral("Drives.Create.all")} << QStringList{contentRead} << false << QStringLiteral("project") << QStringLiteral("p1")
                                   << always + QStringList{QStringLiteral("open"), QStringLiteral("download"), QStringLiteral("duplicate")};
        // Even with full permissions a disabled workspace loses open and the editing and reading
        // actions; restore and delete appear instead.
        QTest::newRow("disabled, everything") << GraphAdmin::allPermissions << GraphAdmin::allRootActions << true << QStringLiteral("project") << QStringLiteral("p1")
                                              << always + QStringList{QStringLiteral("restore"), QStringLiteral("delete"), QStringLiteral("quota")};
        QTest::newRow("quota on active") << QStringList{QStringLiteral("Drives.ReadWriteProjectQuota.all")} << none << false << QStringLiteral("project")
                                         << QStringLiteral("p1") << always + QStringList{QStringLiteral("open"), QStringLiteral("quota")};
        // Quota is granted in both states. Compared with the active workspace, just open falls
        // away.
        QTest::newRow("quota on disabled") << QStringList{QStringLiteral("Drives.ReadWriteProjectQuota.all")} << none << true << QStringLiteral("project")
                                           << QStringLiteral("p1") << always + QStringList{QStringLiteral("quota")};
        QTest::newRow("delete all on disabled") << QStringList{QStringLiteral("Drives.Delete.all")} << none << true << QStringLiteral("project") << QStringLiteral("p1")
                                                << always + QStringList{QStringLiteral("delete")};
        // Full permissions do not help in the last two rows: a personal drive, and an id that
        // validId() refuses, get no action at all, not even the three in always.
        QTest::newRow("personal drive") << GraphAdmin::allPermissions << GraphAdmin::allRootActions << false << QStringLiteral("personal") << QStringLiteral("p1") << none;
        QTest::newRow("percent in id") << GraphAdmin::allPermissions << GraphAdmin::allRootActions << false << QStringLiteral("project") << QStringLiteral("p%1") << none;
    }

    // Asks can() about the whole action list twice, once with fresh permission answers and once
    // after the clock has passed their lifetime.
    void canTable()
    {
        QFETCH(QStringList, account);
        QFETCH(QStringList, root);
        QFETCH(bool, trashed);
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QStringList, allowed);
        setPermissions(account);
        _server->graphAdmin().grantEveryRootAction(QString());
        _server->graphAdmin().setRootPermissions(id, selfId, root);
        makeActions();
        const OAIDrive shown = drive(id, type, trashed);
        _actions->setWorkspaces({shown});
        // A root-permission read is expected just for a project with a valid id. The other rows
        // would wait for it in vain, so they wait for the account's settings request instead.
        const bool readsRoot = validId(id) && type == QLatin1String("project");
        QTRY_VERIFY_WITH_TIMEOUT(readsRoot ? requestCount("GET", permissionsPath(id)) == 1 : requestCount("POST", GraphAdmin::settingsPath) == 1, waitMs);
        // The condition above sees the request arrive, not its reply being handled. The pause lets
        // the reply reach the actions object; without it the grants could be asked for too early.
        QTest::qWait(200);
        // "unknown" stands in no expected list, so an action name that the code does not know has
        // to be refused.
        const QStringList actions{QStringLiteral("details"), QStringLiteral("web"), QStringLiteral("link"), QStringLiteral("open"), QStringLiteral("restore"),
            QStringLiteral("delete"), QStringLiteral("quota"), QStringLiteral("disable"), QStringLiteral("rename"), QStringLiteral("subtitle"),
            QStringLiteral("description"), QStringLiteral("image"), QStringLiteral("icon"), QStringLiteral("members"), QStringLiteral("trash"),
            QStringLiteral("download"), QStringLiteral("duplicate"), QStringLiteral("unknown")};
        QStringList granted;
        for (const auto &action : actions) {
            if (_actions->can(action, shown)) {
                granted.append(action);
            }
        }
        QCOMPARE(granted, allowed);

        // Past 60 s only what needs no permission read still answers.
        _now += 61s;
        granted.clear();
        for (const auto &action : actions) {
            if (_actions->can(action, shown)) {
                granted.append(action);
            }
        }
        // The expectation shrinks to the row's own share of details, web, link and open. The first
        // row goes from seven actions to four, a disabled workspace keeps three because it had no
        // open before, and the rows that expect none stay empty.
        QStringList unmanaged = allowed;
        unmanaged.removeIf([](const QString &a) { return !QStringList{QStringLiteral("details"), QStringLiteral("web"), QStringLiteral("link"), QStringLiteral("open")}.contains(a); });
        QCOMPARE(granted, unmanaged);
    }

    // A refresh takes the old access away at once instead of using it until the new answer
    // arrives. Holding the settings reply makes that gap long enough to look at.
    void canCreateFalseWhileAccessRefreshes()
    {
        makeActions();
        _actions->setWorkspaces({drive(QStringLiteral("p1"))});
        QTRY_VERIFY_WITH_TIMEOUT(_actions->canCreate(), waitMs);
        _server->setHeldReply("POST", GraphAdmin::settingsPath, jsonReply(200, {{QStringLiteral("permissions"), QJsonArray::fromStringList(GraphAdmin::allPermissions)}}));
        _actions->refreshCatalog();
        // No event has been processed since the call, so canCreate() has to turn false inside
        // refreshCatalog() itself.
        QVERIFY(!_actions->canCreate());
        // One waiting reply shows that refreshCatalog() asks for the account's permissions again,
        // because the settings request is the one being held.
        QTRY_COMPARE_WITH_TIMEOUT(_server->waitingReplies(), 1, waitMs);
        QVERIFY(!_actions->canCreate());
        _server->releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(_actions->canCreate(), waitMs);
    }

    // Four partial or unusable answers come before a good one for p5. A failed read must neither
    // stop the queue nor touch what the account itself grants.
    void rootReads()
    {
        _server->graphAdmin().grantEveryRootAction(QString());
        // Every answer waits a little, so that overlapping reads would be counted.
        _server->setReplyDelay(30);
        // The 7 is not a string and is passed over. The contentRead beside it still counts, which
        // is why download is granted on p1 further down.
        _server->setReply("GET", permissionsPath(QStringLiteral("p1")),
            jsonReply(200, {{QStringLiteral("@ostrand.permissions.actions.allowedValues"), QJsonArray{contentRead, 7}}}));
        _server->setReply("GET", permissionsPath(QStringLiteral("p2")), HttpResponse::make(200, "not json", "application/json"));
        // One byte more than 8 MiB, since 8 * 1024 * 1024 is 8388608. This read yields no
        // permissions, like the two beside it.
        _server->setReply("GET", permissionsPath(QStringLiteral("p3")), HttpResponse::withPattern(200, 8388609));
        _server->setReply("GET", permissionsPath(QStringLiteral("p4")), HttpResponse::make(500));
        _server->graphAdmin().setRootPermissions(QStringLiteral("p5"), selfId, GraphAdmin::allRootActions);
        makeActions();
        const QList<OAIDrive> shown{drive(QStringLiteral("p1")), drive(QStringLiteral("p2")), drive(QStringLiteral("p3")), drive(QStringLiteral("p4")), drive(QStringLiteral("p5"))};
        _actions->setWorkspaces(shown);
        // p5 is read last, so its members grant also tells that the four reads before it are over.
        QTRY_VERIFY_WITH_TIMEOUT(_actions->can(QStringLiteral("members"), shown[4]), waitMs);
        // One at a time, in the order shown, each once.
        QCOMPARE(_server->maxWaitingReplies(), 1);
        QStringList reads;
        for (const auto &request : _server->requests()) {
            if (request.path.startsWith(QLatin1String("/graph/v1beta1/"))) {
                // Splitting at the slashes gives an empty field 0 before the leading one, which
                // makes the workspace id field 4.
                reads.append(request.path.section(QLatin1Char('/'), 4, 4));
            }
        }
        QCOMPARE(reads, (QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p4"), QStringLiteral("p5")}));
        QVERIFY(_actions->can(QStringLiteral("download"), shown[0]));
        QVERIFY(!_actions->can(QStringLiteral("members"), shown[0]));
        // i runs over p2, p3 and p4, whose reads failed. description needs the root permission, as
        // the canTable() rows show, while rename can also come from the account.
        for (int i = 1; i < 4; ++i) {
            QVERIFY(!_actions->can(QStringLiteral("description"), shown[i]));
            QVERIFY(_actions->can(QStringLiteral("rename"), shown[i])); // the account still grants it
        }

        // A workspace taken off the list loses its answers; shown again, it is read again.
        _server->clearRequests();
        _actions->setWorkspaces({shown[0]});
        // Asked right after the call: the answers for p5 go as soon as the list no longer holds
        // it, not at some later clean-up.
        QVERIFY(!_actions->can(QStringLiteral("members"), shown[4]));
        _actions->setWorkspaces({shown[0], shown[4]});
        QTRY_VERIFY_WITH_TIMEOUT(_actions->can(QStringLiteral("members"), shown[4]), waitMs);
        // One read for two workspaces: p1 stayed on the list and kept its answers, so p5 alone is
        // asked for again.
        QCOMPARE(requestCount("GET", QStringLiteral("/graph/v1beta1/")), 1);
    }

    // A 401 on the read of one workspace costs the access of the whole account. Compare p4 in
    // rootReads(), where a 500 costs just that workspace's root permissions.
    void unauthorizedRootReadClearsAccess()
    {
        _server->setReply("GET", permissionsPath(QStringLiteral("p1")), HttpResponse::make(401));
        makeActions();
        _actions->setWorkspaces({drive(QStringLiteral("p1"))});
        // At least one and not exactly one, so that a repeat of the read after the 401 does not
        // fail the test.
        QTRY_VERIFY_WITH_TIMEOUT(requestCount("GET", permissionsPath(QStringLiteral("p1"))) >= 1, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_actions->canCreate(), waitMs);
        // The second look after a pause makes sure that the access stays away and is not brought
        // back by a later reply.
        QTest::qWait(100);
        QVERIFY(!_actions->canCreate());
        QVERIFY(!_actions->can(QStringLiteral("rename"), drive(QStringLiteral("p1"))));
    }

    // failing is the 1-based place of the workspace that gets the row's reply, even where that
    // reply is a success. message is the whole text the operation ends with.
    void batches_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("failing");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("message");
        // With the second of three refused, one was done before it, hence the count of 1. The
        // count is left out when nothing was completed: the single 404 below ends without it.
        QTest::newRow("delete, 403 on the second of three") << QStringLiteral("remove") << 3 << 2 << HttpResponse::make(403)
                                                            << QStringLiteral("Permission denied by the server. 1 workspace(s) completed before the error.");
        QTest::newRow("rename, 412 on the third of five") << QStringLiteral("patch") << 5 << 3 << HttpResponse::make(412)
                                                          << QStringLiteral("The workspace changed. Refresh and try again. 2 workspace(s) completed before the error.");
        QTest::newRow("delete answered 204") << QStringLiteral("remove") << 2 << 1 << HttpResponse::make(204) << QStringLiteral("Workspaces deleted.");
        QTest::newRow("delete answered 404") << QStringLiteral("remove") << 1 << 1 << HttpResponse::make(404) << QStringLiteral("Workspace operation failed (HTTP 404).");
        // Restoring accepts 200 but not 204, while deleting accepts 204, so the codes that mean
        // success depend on the operation.
        QTest::newRow("restore answered 200") << QStringLiteral("restore") << 1 << 1 << HttpResponse::make(200, "{}") << QStringLiteral("Workspace changes saved.");
        QTest::newRow("restore answered 204") << QStringLiteral("restore") << 1 << 1 << HttpResponse::make(204) << QStringLiteral("Workspace operation failed (HTTP 204).");
        HttpResponse redirect = HttpResponse::make(302);
        // The target is not followed; the 302 itself is reported as the failure.
        redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("https://127.0.0.1:1/elsewhere")));
        QTest::newRow("redirect") << QStringLiteral("disable") << 1 << 1 << redirect << QStringLiteral("Workspace operation failed (HTTP 302).");
        // The size limit is inclusive: a body of 8388608 bytes passes, and the next row with a
        // single byte more is refused although its status is 200 too.
        QTest::newRow("exactly 8 MiB") << QStringLiteral("disable") << 1 << 1 << HttpResponse::withPattern(200, 8388608) << QStringLiteral("Workspace changes saved.");
        QTest::newRow("one byte more") << QStringLiteral("disable") << 1 << 1 << HttpResponse::withPattern(200, 8388609) << QStringLiteral("The workspace response is too large.");
        // The 401 answers both the first try and the repeat seen in
        // unauthorizedOnceThenAccepted(), after which the operation gives up.
        QTest::newRow("401 twice") << QStringLiteral("disable") << 1 << 1 << HttpResponse::make(401) << QStringLiteral("Workspace operation failed (HTTP 401).");
    }

    void batches()
    {
        QFETCH(QString, operation);
        QFETCH(int, count);
        QFETCH(int, failing);
        QFETCH(HttpResponse, reply);
        QFETCH(QString, message);
        // remove and restore are refused for active workspaces, as refusalsSendNothing() shows, so
        // both the server's drives and the local ones have to start out disabled.
        const bool disabled = operation == QLatin1String("remove") || operation == QLatin1String("restore");
        QStringList ids;
        for (int i = 1; i <= count; ++i) {
            ids.append(QStringLiteral("p%1").arg(i));
        }
        setServerDrives(ids, disabled ? ids : QStringList());
        // failing counts from 1 and ids from 0: a 2 picks ids[1], which is p2. The star covers
        // whichever method the operation sends.
        _server->setReply("*", drivesPath + ids[failing - 1], reply);
        makeActions();
        QList<OAIDrive> drives;
        for (const auto &id : ids) {
            drives.append(drive(id, QStringLiteral("project"), disabled, QStringLiteral("\"e-%1\"").arg(id)));
        }
        showAndRead(drives);
        // The lambda returns whether the operation was started; runToEnd() gives back the text it
        // ended with.
        const QString result = runToEnd([&] {
            if (operation == QLatin1String("remove")) {
                return _actions->remove(drives);
            }
            if (operation == QLatin1String("patch")) {
                return _actions->patch(drives, {{QStringLiteral("description"), QStringLiteral("new")}});
            }
            // disable() works both ways: true as the second argument restores, false disables.
            return _actions->disable(drives, operation == QLatin1String("restore"));
        });
        QCOMPARE(result, message);
        QCOMPARE(_signals.first(), QStringLiteral("busy"));
        // The closing busy signal comes before finished, so receivers have heard of the busy
        // change by the time they get the result.
        QCOMPARE(_signals.at(_signals.size() - 2), QStringLiteral("busy"));
        QVERIFY(_signals.last().startsWith(QStringLiteral("finished:")));
        // A failing batch stops: nothing is sent for the workspaces after the failure.
        if (message.contains(QLatin1String("completed before"))) {
            // As a 0-based index, failing is already the workspace after the refused one: with the
            // second of three refused, just ids[2], p3, is checked. Both methods are counted
            // because deleting sends DELETE and patching sends PATCH.
            for (int i = failing; i < count; ++i) {
                QCOMPARE(requestCount("DELETE", drivesPath + ids[i]) + requestCount("PATCH", drivesPath + ids[i]), 0);
            }
        }
    }

    // A single 401 is made good by repeating the request, and the operation ends with its normal
    // success text.
    void unauthorizedOnceThenAccepted()
    {
        int answered = 0;
        _server->setHandler("DELETE", drivesPath + QStringLiteral("p1"), [&answered](const RecordedRequest &) {
            // The counter is raised before the comparison, so the first request sees 1 and is
            // refused, and later ones get the 204.
            return ++answered == 1 ? HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer realm=\"test\"") : HttpResponse::make(204);
        });
        makeActions();
        const OAIDrive shown = drive(QStringLiteral("p1"));
        showAndRead({shown});
        QCOMPARE(runToEnd([&] { return _actions->disable({shown}, false); }), QStringLiteral("Workspace changes saved."));
        // Two DELETE requests for one workspace: the refused one and its repeat.
        QCOMPARE(requestCount("DELETE", drivesPath), 2);
        // The refusal that was mended by the retry leaves the access as it was.
        QVERIFY(_actions->canCreate());
    }

    // Checks headers and bodies as the server received them, and the server's drives after the
    // changes. The steps build on each other: p1 has to be disabled before it can be deleted at
    // the end.
    void requestsAsSent()
    {
        setServerDrives({QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}, {QStringLiteral("p3")});
        makeActions();
        // Built without an eTag, so the request for p2 must carry no If-Match value, while p1
        // sends its own.
        OAIDrive withoutEtag = drive(QStringLiteral("p2"));
        const QList<OAIDrive> shown{drive(QStringLiteral("p1"), QStringLiteral("project"), false, QStringLiteral("\"e-p1\"")), withoutEtag,
            drive(QStringLiteral("p3"), QStringLiteral("project"), true, QStringLiteral("\"e-p3\""))};
        showAndRead(shown);
        QCOMPARE(runToEnd([&] { return _actions->patch({shown[0], shown[1]}, {{QStringLiteral("quota"), QJsonObject{{QStringLiteral("total"), 5}}}}); }),
            QStringLiteral("Workspace changes saved."));
        const auto patches = _server->requests();
        // showAndRead() leaves the record of requests empty, so these two are the whole batch: one
        // PATCH for each workspace, in the order given.
        QCOMPARE(patches.size(), 2);
        QCOMPARE(patches[0].header("If-Match"), QByteArray("\"e-p1\""));
        QVERIFY(patches[1].header("If-Match").isEmpty());
        // The current name is put into the body although the caller changed nothing but the quota.
        QCOMPARE(QJsonDocument::fromJson(patches[0].body).object(),
            (QJsonObject{{QStringLiteral("name"), QStringLiteral("Name p1")}, {QStringLiteral("quota"), QJsonObject{{QStringLiteral("total"), 5}}}}));
        QCOMPARE(patches[0].header("Content-Type"), QByteArray("application/json"));
        _server->clearRequests();

        QCOMPARE(runToEnd([&] { return _actions->disable({shown[2]}, true); }), QStringLiteral("Workspace changes saved."));
        // A restore is marked by the Restore header with the value T, and its body carries the
        // name alone.
        QCOMPARE(_server->requests().first().header("Restore"), QByteArray("T"));
        QCOMPARE(QJsonDocument::fromJson(_server->requests().first().body).object(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Name p3")}}));
        QVERIFY(!_server->graphDrives().drives().at(2).trashed);
        _server->clearRequests();

        // A stale eTag is refused by the server with 412.
        QCOMPARE(runToEnd([&] { return _actions->disable({drive(QStringLiteral("p1"), QStringLiteral("project"), false, QStringLiteral("\"old\""))}, false); }),
            QStringLiteral("The workspace changed. Refresh and try again."));
        // The refused try left p1 active, so the same step with the eTag the server knows goes
        // through.
        QCOMPARE(runToEnd([&] { return _actions->disable({shown[0]}, false); }), QStringLiteral("Workspace changes saved."));
        QVERIFY(_server->graphDrives().drives().at(0).trashed);
        // shown[0] still says active, and remove() goes by the value it is handed, so a new one
        // marked as disabled is built here.
        QCOMPARE(runToEnd([&] { return _actions->remove({drive(QStringLiteral("p1"), QStringLiteral("project"), true)}); }), QStringLiteral("Workspaces deleted."));
        // p1 is gone from the server altogether, not just disabled; p2 and p3 remain.
        QCOMPARE(_server->graphDrives().drives().size(), 2);
    }

    // A refused call returns false at once, with no signal and no request, so a caller must not
    // wait for finished after it.
    void refusalsSendNothing()
    {
        setServerDrives({QStringLiteral("p1"), QStringLiteral("p2")}, {QStringLiteral("p2")});
        makeActions();
        const OAIDrive activeDrive = drive(QStringLiteral("p1"));
        const OAIDrive disabledDrive = drive(QStringLiteral("p2"), QStringLiteral("project"), true);
        showAndRead({activeDrive, disabledDrive});
        // An empty change is refused, and so is one with a key that may not be patched, here
        // driveAlias.
        QVERIFY(!_actions->patch({activeDrive}, {}));
        QVERIFY(!_actions->patch({activeDrive}, {{QStringLiteral("driveAlias"), QStringLiteral("x")}}));
        // The state has to fit the step: disabling takes an active workspace, while restoring and
        // deleting take a disabled one.
        QVERIFY(!_actions->disable({disabledDrive}, false));
        QVERIFY(!_actions->disable({activeDrive}, true));
        QVERIFY(!_actions->remove({activeDrive}));
        // An empty list is refused as well, instead of finishing at once with a success text.
        QVERIFY(!_actions->remove({}));
        QVERIFY(_signals.isEmpty());
        QVERIFY(_server->requests().isEmpty());
    }

    // cancel() has to end an operation once, and a reply that comes in afterwards must change
    // nothing. With no operation running it stays silent.
    void cancelling()
    {
        makeActions();
        const OAIDrive shown = drive(QStringLiteral("p1"));
        showAndRead({shown});
        _actions->cancel();
        QVERIFY(_signals.isEmpty());

        // Holding the reply stops the operation at a known point: the server has the request and
        // the client has no answer yet.
        _server->setHeldReply("DELETE", drivesPath + QStringLiteral("p1"), HttpResponse::make(204));
        QVERIFY(_actions->disable({shown}, false));
        QTRY_COMPARE_WITH_TIMEOUT(_server->waitingReplies(), 1, waitMs);
        _actions->cancel();
        // The signals are there before the event loop runs again, so cancel() emits them itself.
        // The request had already reached the server, so the client cannot know whether it was
        // carried out, and the text asks for a refresh.
        QCOMPARE(_signals, (QStringList{QStringLiteral("busy"), QStringLiteral("busy"), QStringLiteral("finished:false:Operation canceled. Refresh to check the server.")}));
        _server->releaseHeldReplies();
        QTest::qWait(200);
        // Still the same three signals: the late 204 brings no second finished.
        QCOMPARE(_signals.size(), 3);
        QVERIFY(!_actions->busy());

        // Signing out ends a running operation the same way.
        _signals.clear();
        // The held reply stays set after a release, so this second DELETE is caught too. shown
        // still describes an active workspace, which lets disable() accept it.
        QVERIFY(_actions->disable({shown}, false));
        QTRY_COMPARE_WITH_TIMEOUT(_server->waitingReplies(), 1, waitMs);
        _state->signOutByUi();
        QCOMPARE(_signals.last(), QStringLiteral("finished:false:Operation canceled. Refresh to check the server."));
        _server->releaseHeldReplies();
    }

    // Two re-reads of the access during a running operation: one that succeeds leaves the
    // operation alone, one that meets a 401 cancels it.
    void routineAccessReadLeavesOperationRunning()
    {
        makeActions();
        const OAIDrive shown = drive(QStringLiteral("p1"));
        showAndRead({shown});
        _server->setHeldReply("DELETE", drivesPath + QStringLiteral("p1"), HttpResponse::make(204));
        QVERIFY(_actions->disable({shown}, false));
        QTRY_COMPARE_WITH_TIMEOUT(_server->waitingReplies(), 1, waitMs);
        QSignalSpy changed(_actions.get(), &PavoroWorkspaceActions::permissionsChanged);
        // Emitting the signal by hand starts the re-read without a real renewal of the
        // credentials. The two checks after it run before a reply can be handled, so they see the
        // access taken away at once.
        Q_EMIT _account->credentialsFetched();
        QVERIFY(!changed.isEmpty());
        QVERIFY(!_actions->canCreate());
        QTRY_VERIFY_WITH_TIMEOUT(_actions->canCreate(), waitMs);
        // The access is back while the DELETE is still held, so the gap in between has not ended
        // the operation.
        QVERIFY(_actions->busy());
        _server->releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(_signals.last(), QStringLiteral("finished:true:Workspace changes saved."), waitMs);

        // A 401 on a root-permission read drops the access, and that does stop it.
        _signals.clear();
        _server->setReply("GET", permissionsPath(QStringLiteral("p1")), HttpResponse::make(401));
        // The DELETE reply is held again, which keeps the operation running until the 401 arrives.
        QVERIFY(_actions->disable({shown}, false));
        QTRY_COMPARE_WITH_TIMEOUT(_server->waitingReplies(), 1, waitMs);
        Q_EMIT _account->credentialsFetched();
        QTRY_COMPARE_WITH_TIMEOUT(_signals.last(), QStringLiteral("finished:false:Operation canceled. Refresh to check the server."), waitMs);
        _server->releaseHeldReplies();
    }

    // The catalogue lists disabled project workspaces. Of the three drives p1 is active and h is
    // personal, which leaves p2.
    void catalogue()
    {
        QList<GraphDrive> drives;
        for (const auto &[id, type, trashed] : {std::tuple{"p1", "project", false}, std::tuple{"p2", "project", true}, std::tuple{"h", "personal", true}}) {
            GraphDrive d;
            d.id = QString::fromLatin1(id);
            d.driveType = QString::fromLatin1(type);
            d.name = d.id;
            d.rootPath = QStringLiteral("/dav/spaces/%1/").arg(d.id);
            d.trashed = trashed;
            drives.append(d);
        }
        _server->graphDrives().setDrives(drives);
        makeActions();
        QSignalSpy changed(_actions.get(), &PavoroWorkspaceActions::catalogChanged);
        _actions->refreshAccess();
        _actions->refreshAccess(); // asked for during the first: runs once more afterwards
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, waitMs);
        QCOMPARE(_actions->catalog().size(), 1);
        QCOMPARE(_actions->catalog().first().getId(), QStringLiteral("p2"));
        // The pause would let a third run that nobody asked for show up in the two counts below.
        QTest::qWait(200);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(requestCount("GET", QStringLiteral("/graph/v1.0/drives")), 2);

        // With Drives.Create.all alone the catalogue is emptied rather than left at its last
        // content, and this is signalled as a change.
        setPermissions({QStringLiteral("Drives.Create.all")});
        _actions->refreshAccess();
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, waitMs);
        QVERIFY(_actions->catalog().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the moc output has
// to be included below it.
VX_TEST_MAIN(TestPavoroWorkspaceActions)
#include "testpavoroworkspaceactions.moc"
