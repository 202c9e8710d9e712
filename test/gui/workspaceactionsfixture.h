/*
 * Drives workspace actions end to end against an in-process server and records what they emit. A
 * test calls startServer first, since the helpers that touch the server dereference it, then
 * makeActions, which builds account, state and actions on top of one another. showAndRead brings
 * the actions to a settled state with an empty request log, and runToEnd performs one operation
 * and waits for its result. Afterwards requestCount and requestsOf tell what went over the wire,
 * while the recorded signals tell what the actions reported.
 */
#pragma once

// The workspace actions of an account on the loopback server over TLS: the
// server with its demo directory (alice, who may do everything), the actions
// with an injectable clock, and what the tests read back.

#include "gui/accounts/accountstate.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/account.h"

#include "server/testserver.h"
#include "support/testcredentials.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>


namespace VXS::Test {

class WorkspaceActionsFixture : public QObject
{
protected:
    // Upper bound for a single wait, not a delay: the waits end as soon as their condition holds.
    static constexpr int waitMs = 30000;
    static inline const QString selfId = QStringLiteral("user-alice");
    static inline const QString contentRead = QStringLiteral("ostrand/driveItem/content/read");
    // This is under v1.0, while permissionsPath is under v1beta1, so counting requests by one
    // prefix does not pick up those of the other.
    static inline const QString drivesPath = QStringLiteral("/graph/v1.0/drives/");

    // Declared in the order of dependence: state points to the account and actions to the state,
    // so the reverse order of destruction takes the users down before what they use.
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    std::unique_ptr<PavoroWorkspaceActions> _actions;
    std::unique_ptr<QTemporaryDir> _trees;
    // The clock set in makeActions reads this member at each call, so a test moves time by
    // changing it, without real waiting.
    std::chrono::milliseconds _now = std::chrono::seconds(1000);
    QStringList _signals;

    static QString permissionsPath(const QString &id) { return QStringLiteral("/graph/v1beta1/drives/%1/root/permissions").arg(id); }

    // Builds the client-side model from JSON. The deleted facet appears only for a trashed drive
    // and eTag only when one is given, so the defaults describe a live drive without an ETag. With
    // id "p1" the root id is "p1-root" and the name "Name p1".
    static OpenAPI::OAIDrive drive(const QString &id, const QString &type = QStringLiteral("project"), bool trashed = false, const QString &etag = {})
    {
        QJsonObject root{{QStringLiteral("id"), QString(id + QStringLiteral("-root"))}, {QStringLiteral("webDavUrl"), QString(QStringLiteral("https://127.0.0.1/dav/") + id)}};
        if (trashed) {
            root.insert(QStringLiteral("deleted"), QJsonObject{{QStringLiteral("state"), QStringLiteral("trashed")}});
        }
        QJsonObject record{{QStringLiteral("id"), id}, {QStringLiteral("driveType"), type}, {QStringLiteral("name"), QString(QStringLiteral("Name ") + id)},
            {QStringLiteral("root"), root}};
        if (!etag.isEmpty()) {
            record.insert(QStringLiteral("eTag"), etag);
        }
        OpenAPI::OAIDrive result;
        result.fromJsonObject(record);
        return result;
    }

    static HttpResponse jsonReply(int status, const QJsonObject &object)
    {
        return HttpResponse::make(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
    }

    void startServer()
    {
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        _server->graphAdmin().addDemoDirectory(QStringLiteral("alice"), QString());
        _server->graphAdmin().grantEveryRootAction(selfId);
        _server->graphAdmin().setWorkspaceNameRequired(true);
    }

    // Goes from the users down to what they point to. The temporary trees go last, after the
    // server that serves them.
    void stopServer()
    {
        _actions.reset();
        _state.reset();
        _account.reset();
        _server.reset();
        _trees.reset();
    }

    // Replaces the whole permission list of the first user rather than adding to it. It edits a
    // copy of the user list, so the change takes effect only through setUsers.
    void setPermissions(const QStringList &permissions)
    {
        auto users = _server->graphAdmin().users();
        users[0].permissions = permissions;
        _server->graphAdmin().setUsers(users);
    }

    // The server-side counterpart of drive(). The ETag carries its quotes as part of the value: id
    // "p1" gives "e-p1" with the quotes included.
    static GraphDrive graphDrive(const QString &id, bool trashed = false)
    {
        GraphDrive d;
        d.id = id;
        d.driveType = QStringLiteral("project");
        d.name = QStringLiteral("Name ") + id;
        d.rootPath = QStringLiteral("/dav/spaces/%1/").arg(id);
        d.etag = QStringLiteral("\"e-%1\"").arg(id);
        d.trashed = trashed;
        return d;
    }

    // Ids in trashed count only if they are in ids too: ids a and b with trashed b give a live a
    // and a trashed b.
    void setServerDrives(const QStringList &ids, const QStringList &trashed = {})
    {
        QList<GraphDrive> drives;
        for (const auto &id : ids) {
            drives.append(graphDrive(id, trashed.contains(id)));
        }
        _server->graphDrives().setDrives(drives);
    }

    /** A directory of the test's own, served as the tree of that drive id; answers its local path. */
    QString serveTree(const QString &id)
    {
        // One temporary directory is made on first use and holds the trees of all drives, each in
        // a subfolder named by its id.
        if (!_trees) {
            _trees = std::make_unique<QTemporaryDir>();
        }
        const QString directory = _trees->filePath(id);
        QDir().mkpath(directory);
        // The same path as rootPath in graphDrive, so a drive listed under this id leads to this
        // tree.
        _server->serveDirectory(QStringLiteral("/dav/spaces/%1/").arg(id), directory);
        return directory;
    }

    /** The drive as the server lists it to the client. */
    OpenAPI::OAIDrive listed(const GraphDrive &d) const
    {
        OpenAPI::OAIDrive result;
        result.fromJsonObject(_server->graphDrives().driveRecord(d, _server->tlsUrl(), [](const QString &) { return QByteArray(); }));
        return result;
    }

    void makeActions()
    {
        _account = makeTestAccount(*_server, true);
        _state = std::make_unique<AccountState>(_account.get());
        _actions = std::make_unique<PavoroWorkspaceActions>(_state.get());
        _actions->setClock([this] { return _now; });
        _signals.clear();
        connect(_actions.get(), &PavoroWorkspaceActions::busyChanged, this, [this] { _signals.append(QStringLiteral("busy")); });
        connect(_actions.get(), &PavoroWorkspaceActions::finished, this, [this](bool success, const QString &message) {
            // Both values are filled in by one arg call, so a percent sign and digit inside the
            // message are not taken for a placeholder. A success with an empty message is recorded
            // as "finished:true:".
            _signals.append(QStringLiteral("finished:%1:%2").arg(success ? QStringLiteral("true") : QStringLiteral("false"), message));
        });
    }

    /** Shows the workspaces and waits until the account permissions and every root permission have been read. */
    void showAndRead(const QList<OpenAPI::OAIDrive> &drives)
    {
        _actions->setWorkspaces(drives);
        // Two drives need at least two GETs under this prefix; with an empty list this holds at
        // once and only the next wait matters.
        QTRY_VERIFY_WITH_TIMEOUT(requestCount("GET", QStringLiteral("/graph/v1beta1/drives/")) >= drives.size(), waitMs);
        // Seen by the server is not yet read by the actions: a busy machine takes longer than any fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(!_actions->readingPermissions(), waitMs);
        // Later counts then cover only what the operation under test sends, not the reads made
        // while settling.
        _server->clearRequests();
    }

    // The path is compared by prefix, so a short prefix also counts the requests to everything
    // below it.
    int requestCount(const QByteArray &method, const QString &prefix) const
    {
        int count = 0;
        for (const auto &request : _server->requests()) {
            count += request.method == method && request.path.startsWith(prefix) ? 1 : 0;
        }
        return count;
    }

    /** The requests of that method, in order. */
    QList<RecordedRequest> requestsOf(const QByteArray &method) const
    {
        QList<RecordedRequest> found;
        for (const auto &request : _server->requests()) {
            if (request.method == method) {
                found.append(request);
            }
        }
        return found;
    }

    /** The message of the operation's finished signal; "refused" when it did not start. */
    QString runToEnd(const std::function<bool()> &start)
    {
        // The spy exists before the start, so a finished signal emitted during start() is caught
        // as well.
        QSignalSpy finished(_actions.get(), &PavoroWorkspaceActions::finished);
        if (!start()) {
            return QStringLiteral("refused");
        }
        // wait() looks for a further emission, so it is called only when none has arrived yet;
        // otherwise a synchronous end would run into the timeout and be reported as "no end".
        if (finished.isEmpty() && !finished.wait(waitMs)) {
            return QStringLiteral("no end");
        }
        // Argument 0 is the success flag and 1 the message, so the result alone does not tell
        // success from failure; the recorded signals do.
        return finished.first().at(1).toString();
    }
};

} // namespace VXS::Test
