// The account's spaces against the loopback server's Graph drives: the drives
// request, the spaces manager's cycle and signals, the spaces' names and
// images, and the resources cache the images are kept in.

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/graphapi/drives.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/resourcejob.h"
#include "libsync/networkjobs/resources.h"
#include "libsync/theme.h"

#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

#include <memory>

using namespace VXS;
using namespace VXS::GraphApi;
using VXS::Test::GraphDrive;
using VXS::Test::HttpResponse;

namespace {

// Drives a real account against a server running in the same process and judges the spaces code by
// what it emits and requests. Before a test, init() builds a server, a temporary folder tree and
// an account; the test then sets the server's drives or canned replies and calls refreshed(). The
// outcome is read from two records: the ordered signal texts in _log, and the requests the server
// has seen. take() empties the texts, so a later comparison covers just the cycles since the last
// one. Canned replies and handlers stay in force until clearReplies(), so a test must clear them
// before the drives set on the server count again.
constexpr int waitMsSpaces = 30000;
// Shared by serveDirectory() in init() and the root paths made by drive(), so a drive whose id
// matches a folder in the tree has a root the server can really serve.
const QString spacesPrefix = QStringLiteral("/dav/spaces/");
const QString drivesPath = QStringLiteral("/graph/v1.0/me/drives");

// Encodes an 8 by 8 picture in memory. The buffer writes straight into the byte array, so saving
// the image is what fills the result. Different colours give different bytes, which the tests use
// to make a new version of an image file.
QByteArray picture(const char *format, QColor colour = Qt::red)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray jsonSpaces(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

GraphDrive drive(const QString &id, const QString &type, const QString &name, const QString &image = {})
{
    GraphDrive d;
    d.id = id;
    d.driveType = type;
    d.name = name;
    // The root path comes from the id without its dollar signs: "a$b" gives "/dav/spaces/ab/". The
    // copy is needed because remove() changes the string it is called on.
    d.rootPath = spacesPrefix + QString(id).remove(QLatin1Char('$')) + QLatin1Char('/');
    d.image = image;
    return d;
}

/** Every signal of a manager, in order, as short texts. */
struct SignalLog
{
    QStringList events;
    // Counts finished cycles and is left alone by take(), so refreshed() can compare it before and
    // after even when a test has emptied the events in between.
    int updates = 0;

    // Connect before the first refresh, or its signals are missed. The manager is the context
    // object, so the connections end with it; the lambdas hold this log's address, so the log must
    // stay in place while the manager lives.
    void watch(SpacesManager *manager)
    {
        QObject::connect(manager, &SpacesManager::spaceChanged, manager, [this](Space *s) { events.append(QStringLiteral("changed:") + s->driveId()); });
        QObject::connect(manager, &SpacesManager::updated, manager, [this] {
            events.append(QStringLiteral("updated"));
            ++updates;
        });
        QObject::connect(manager, &SpacesManager::ready, manager, [this] { events.append(QStringLiteral("ready")); });
        QObject::connect(manager, &SpacesManager::spaceAdded, manager, [this](const QUuid &, Space *s) { events.append(QStringLiteral("added:") + s->driveId()); });
        QObject::connect(manager, &SpacesManager::spaceAboutToBeRemoved, manager, [this, manager](const QUuid &, Space *s) {
            // The departing space is out of the map already, yet still usable.
            events.append(QStringLiteral("removing:%1:%2").arg(s->driveId(), manager->space(s->driveId()) ? QStringLiteral("listed") : QStringLiteral("gone")));
        });
        QObject::connect(manager, &SpacesManager::spacesAdded, manager, [this](const QUuid &, const QList<Space *> &spaces, int total) {
            // The two numbers are the size of the added batch and the total the manager reports:
            // "spacesAdded:1:3" is one new space and three in all.
            events.append(QStringLiteral("spacesAdded:%1:%2").arg(spaces.size()).arg(total));
        });
        QObject::connect(manager, &SpacesManager::spacesRemoved, manager, [this](const QUuid &, const QStringList &ids, int total) {
            // The removed ids are joined by commas in the order given, followed by the total that
            // remains, as in "spacesRemoved:other:3".
            events.append(QStringLiteral("spacesRemoved:%1:%2").arg(ids.join(QLatin1Char(','))).arg(total));
        });
    }

    // Hands over the events and leaves an empty list behind, so the next comparison starts from
    // nothing.
    QStringList take() { return std::exchange(events, {}); }
};

} // namespace

// Qt Test uses one object for the whole run and calls init() and cleanup() around every test and
// every data row. Members therefore carry over unless these two replace them, and the _data slots
// run before init(), when there is no server or account to ask.
class TestSpaces : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    // The folders the server hands out under the spaces prefix. Writing a file here changes what
    // the server reports for the drive whose root holds it.
    std::unique_ptr<QTemporaryDir> _tree;
    std::unique_ptr<Account> _account;
    // Not owned: it points into the current account and is set again whenever makeAccount()
    // replaces that account.
    VXS::Test::TestCredentials *_credentials = nullptr;
    SignalLog _log;

    // Replaces the account, so a test may call it again to get HTTPS or another capability. The
    // log is emptied after the old account is gone and connected last, so nothing from the old
    // manager or from the setup is left in it.
    void makeAccount(bool tls = false, bool hasManySpaces = false)
    {
        _account = VXS::Test::makeTestAccount(*_server, tls);
        _credentials = qobject_cast<VXS::Test::TestCredentials *>(_account->credentials());
        const QVariantMap spaces{{QStringLiteral("enabled"), true}, {QStringLiteral("has_multiple_personal_spaces"), hasManySpaces}};
        _account->setCapabilities(Capabilities(_account->url(), {{QStringLiteral("spaces"), spaces}}));
        _log = {};
        _log.watch(manager());
    }

    // Asked from the account each time, because makeAccount() swaps the account and
    // cleanupForRemoval() leaves it without a manager.
    SpacesManager *manager() const { return _account->spacesManager(); }

    QString local(const QString &relative) const { return _tree->filePath(relative); }

    // Compares the path alone, so the pages of one drive list are counted together: three drives
    // at one per page count as three requests.
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const auto &request : _server->requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    /** Refreshes and waits for the answer (and every page of it). */
    bool refreshed()
    {
        // The count is read before the refresh, so an update that arrives at once is not missed.
        // True means that a cycle has ended, not that it succeeded: error replies and unusable
        // bodies emit updated as well.
        const int before = _log.updates;
        manager()->refresh();
        return QTest::qWaitFor([&] { return _log.updates > before; }, waitMsSpaces);
    }

    /** Waits until no image download of the account is under way. */
    bool imagesSettled()
    {
        // Image downloads hang below the manager through its spaces and their images, and
        // findChildren() searches the whole tree. Call this after refreshed(): with no job made
        // yet it returns true at once.
        return QTest::qWaitFor([&] { return manager()->findChildren<SimpleNetworkJob *>().isEmpty(); }, waitMsSpaces);
    }

    // Looks among the manager's direct children, so timers that belong to objects deeper in the
    // tree, such as running jobs, are not taken for the refresh timer.
    QTimer *refreshTimer() const { return manager()->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly); }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<VXS::Test::TestServer>();
        // The server must be listening before makeAccount(), which takes the account's address
        // from it.
        QVERIFY(_server->start());
        _tree = std::make_unique<QTemporaryDir>();
        QVERIFY(_tree->isValid());
        _server->serveDirectory(spacesPrefix, _tree->path());
        // These names are the drive ids used by most tests; drive() turns each into the matching
        // folder below the prefix.
        for (const char *folder : {"personal", "project", "other", "shared"}) {
            QVERIFY(QDir(_tree->path()).mkpath(QString::fromLatin1(folder)));
        }
        makeAccount();
    }

    void cleanup()
    {
        // The account goes first so that its requests end while the server still exists. The zero
        // wait runs one round of events, including deferred deletions, before the server and then
        // the folder it serves are removed.
        _account.reset();
        QTest::qWait(0);
        _server.reset();
        _tree.reset();
    }

    // Holds the first drives request open, asks for three more refreshes and expects them to
    // become a single second request. Ending the first one by hand keeps the test short, since its
    // transfer timeout is as long as the test's own wait limit.
    void refreshCallsDuringARequestFoldIntoOne()
    {
        _server->graphDrives().setDrives({drive(QStringLiteral("personal"), QStringLiteral("personal"), QStringLiteral("Alice"))});
        _server->addFault("GET", drivesPath, HttpResponse::Fault::Stall);
        manager()->refresh();
        // Wait until the server has the first request; otherwise the following calls would not be
        // known to meet one that is under way.
        QVERIFY(QTest::qWaitFor([&] { return requestsTo(drivesPath) == 1; }, waitMsSpaces));
        manager()->refresh();
        manager()->refresh();
        manager()->refresh();
        const auto replies = _account->accessManager()->findChildren<QNetworkReply *>();
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first()->request().transferTimeout(), 30000);
        // The next periodic refresh is not scheduled while a request is running; it is checked
        // again below, once both cycles are over.
        QVERIFY(!refreshTimer()->isActive());

        // The stalled request ends by its abort; the folded refresh goes out at once.
        replies.first()->abort();
        QVERIFY(QTest::qWaitFor([&] { return _log.updates == 2; }, waitMsSpaces));
        QCOMPARE(requestsTo(drivesPath), 2);
        // The lone first "updated" is the aborted request, which brought no spaces. The rest comes
        // from the folded refresh, the first to deliver a list, which is why "ready" appears
        // there.
        QCOMPARE(_log.take(), QStringList({"updated", "added:personal", "ready", "spacesAdded:1:1", "updated"}));
        QVERIFY(refreshTimer()->isActive());
        QVERIFY(refreshTimer()->isSingleShot());
        QCOMPARE(refreshTimer()->interval(), 30000);
        // Three calls were folded. The short wait would reveal a third request if they had been
        // queued one by one.
        QTest::qWait(100);
        QCOMPARE(requestsTo(drivesPath), 2);
    }

    // Neither refresh() nor the fetched signal may send a request while the credentials are not
    // ready. Once they are, fetched alone starts the cycle, with no further call to refresh().
    void noRequestWithoutReadyCredentials()
    {
        _server->graphDrives().setDrives({});
        _credentials->setReady(false);
        manager()->refresh();
        Q_EMIT _credentials->fetched();
        QTest::qWait(100);
        QCOMPARE(requestsTo(drivesPath), 0);
        QVERIFY(_log.events.isEmpty());

        _credentials->setReady(true);
        Q_EMIT _credentials->fetched();
        QVERIFY(QTest::qWaitFor([&] { return _log.updates == 1; }, waitMsSpaces));
        // An empty list still makes the manager ready, but with nothing added there is no
        // "spacesAdded".
        QCOMPARE(_log.take(), QStringList({"ready", "updated"}));
        QVERIFY(manager()->isReady());
    }

    void refreshOverHttps()
    {
        // Replaces the plain HTTP account from init(), since the choice of scheme is made when the
        // account is built.
        makeAccount(true);
        _server->graphDrives().setDrives({drive(QStringLiteral("p1"), QStringLiteral("project"), QStringLiteral("Marketing"))});
        QVERIFY(refreshed());
        QCOMPARE(manager()->spacesCount(), 1);
        const Space *space = manager()->space(QStringLiteral("p1"));
        QVERIFY(space);
        QCOMPARE(space->webDavUrl(), _server->tlsUrl(spacesPrefix + QStringLiteral("p1/")));
        QVERIFY(_server->requests().last().tls);
    }

    // One long sequence in which every step builds on the spaces left by the step before, so a
    // step cannot be moved or dropped without changing the expected signals after it.
    void addChangeAndRemove()
    {
        auto &drives = _server->graphDrives();
        QVERIFY(!manager()->isReady());
        drives.setDrives({drive(QStringLiteral("personal"), QStringLiteral("personal"), QStringLiteral("Alice")),
            drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("Marketing")),
            drive(QStringLiteral("other"), QStringLiteral("project"), QStringLiteral("Sales"))});
        QVERIFY(refreshed());
        QCOMPARE(_log.take(),
            QStringList({"added:personal", "added:project", "added:other", "ready", "spacesAdded:3:3", "updated"}));

        // Unchanged records: nothing but updated.
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"updated"}));

        // A new file changes the project's ETag; "other" goes, "shared" comes.
        VX_WRITE_FILE(local(QStringLiteral("project/new.txt")), "x");
        drives.setDrives({drive(QStringLiteral("personal"), QStringLiteral("personal"), QStringLiteral("Alice")),
            drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("Marketing")),
            drive(QStringLiteral("shared"), QStringLiteral("project"), QStringLiteral("Shared"))});
        // Guarded, because the space is deleted by this refresh or soon after; the pointer turns
        // null at that moment.
        QPointer<Space> other = manager()->space(QStringLiteral("other"));
        QVERIFY(refreshed());
        // Both totals describe the end of the cycle: three spaces plus "shared" minus "other" is
        // 3, even in "spacesAdded", which is emitted before "spacesRemoved". The space is already
        // missing from the lookup when its removal is announced.
        QCOMPARE(_log.take(),
            QStringList({"changed:project", "added:shared", "removing:other:gone", "spacesAdded:1:3", "spacesRemoved:other:3", "updated"}));
        // Deletion may come later than the signals, so receivers can still use the departing space
        // while handling them.
        QVERIFY(QTest::qWaitFor([&] { return other.isNull(); }, waitMsSpaces));

        // A drive listed twice is one space; its second record goes through setDrive.
        auto list = drives.drives();
        auto renamed = list[2];
        renamed.name = QStringLiteral("Shared twice");
        // The shift operator appends to the list itself, so it now holds four records. The last
        // one is taken off again below before the list is reused.
        drives.setDrives(list << renamed);
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"changed:shared", "updated"}));
        QCOMPARE(manager()->spacesCount(), 3);
        QCOMPARE(manager()->space(QStringLiteral("shared"))->displayName(), QStringLiteral("Shared twice"));
        list.removeLast();

        // A trashed root removes the space and lists the drive as disabled; restored, it comes back as new.
        list[1].trashed = true;
        drives.setDrives(list);
        QVERIFY(refreshed());
        // "shared" changes as well, because the list without the extra record gives it its former
        // name again.
        QCOMPARE(_log.take(), QStringList({"changed:shared", "removing:project:gone", "spacesRemoved:project:2", "updated"}));
        QCOMPARE(manager()->disabledDrives().size(), 1);
        QCOMPARE(manager()->disabledDrives().first().getId(), QStringLiteral("project"));
        list[1].trashed = false;
        drives.setDrives(list);
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"added:project", "spacesAdded:1:3", "updated"}));
        QVERIFY(manager()->disabledDrives().isEmpty());

        // Another status changes nothing, also not the disabled drives.
        list[1].trashed = true;
        drives.setDrives(list);
        QVERIFY(refreshed());
        // Drops the signals of the second trashing, which were checked above, so that the next
        // comparison sees the failed cycle alone.
        _log.take();
        _server->setReply("GET", drivesPath, HttpResponse::make(503));
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"updated"}));
        // "personal" and "shared" remain as spaces and "project" stays listed as disabled, just as
        // before the failed request.
        QCOMPARE(manager()->spacesCount(), 2);
        QCOMPARE(manager()->disabledDrives().size(), 1);

        // An empty list is an answer: every space goes.
        _server->clearReplies();
        drives.setDrives({});
        QVERIFY(refreshed());
        // The spaces go in no defined order.
        QStringList events = _log.take();
        // Two removals, one summary and one update. The removals are checked by count and the
        // summary in both id orders, because the order is not fixed.
        QCOMPARE(events.size(), 4);
        QCOMPARE(QStringList(events.mid(0, 2)).join(QLatin1Char(' ')).count(QLatin1String(":gone")), 2);
        QVERIFY(events[2] == QLatin1String("spacesRemoved:personal,shared:0") || events[2] == QLatin1String("spacesRemoved:shared,personal:0"));
        QCOMPARE(events[3], QStringLiteral("updated"));
        QCOMPARE(manager()->spacesCount(), 0);
    }

    // All of these come with status 200, so the status alone does not make a body a drive list.
    // The last one is valid JSON, yet an array where an object is needed.
    void bodiesWithoutADriveListChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("portal page") << QByteArray("<html><body>Sign in to the hotel network</body></html>") << QByteArray("text/html");
        QTest::newRow("empty") << QByteArray() << QByteArray("application/json");
        QTest::newRow("no value") << jsonSpaces({{QStringLiteral("error"), QStringLiteral("x")}}) << QByteArray("application/json");
        QTest::newRow("value not a list") << jsonSpaces({{QStringLiteral("value"), QStringLiteral("x")}}) << QByteArray("application/json");
        QTest::newRow("array") << QByteArray("[]") << QByteArray("application/json");
    }

    // Tried from both sides: a manager that has had no list must not become ready, and one that
    // already has a space must keep it.
    void bodiesWithoutADriveListChangeNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        _server->setReply("GET", drivesPath, HttpResponse::make(200, body, type));
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"updated"}));
        QVERIFY(!manager()->isReady());
        // A useless answer still schedules the next refresh, so the manager recovers by itself
        // once the server gives a proper list.
        QVERIFY(refreshTimer()->isActive());

        _server->clearReplies();
        _server->graphDrives().setDrives({drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("P"))});
        QVERIFY(refreshed());
        _log.take();
        _server->setReply("GET", drivesPath, HttpResponse::make(200, body, type));
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"updated"}));
        QCOMPARE(manager()->spacesCount(), 1);
    }

    void pagesMakeOneList()
    {
        auto &drives = _server->graphDrives();
        drives.setDrives({drive(QStringLiteral("personal"), QStringLiteral("personal"), QStringLiteral("A")),
            drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("B")),
            drive(QStringLiteral("other"), QStringLiteral("project"), QStringLiteral("C"))});
        drives.setPageSize(1);
        QVERIFY(refreshed());
        // Three drives at one per page take three requests, yet the signals below come as a single
        // batch after the last page.
        QCOMPARE(requestsTo(drivesPath), 3);
        QCOMPARE(_log.take(), QStringList({"added:personal", "added:project", "added:other", "ready", "spacesAdded:3:3", "updated"}));

        // A page that fails keeps every space, also those of the pages before it.
        _server->clearRequests();
        drives.setPageSize(2);
        int seen = 0;
        // With two drives per page the first page is answered properly and the second request gets
        // a 500. No space is removed, although the one page received does not mention "other".
        _server->setHandler("GET", drivesPath, [&](const VXS::Test::RecordedRequest &request) {
            return ++seen == 2 ? HttpResponse::make(500) : drives.respond(request, _server->url(), [](const QString &) { return QByteArray(); });
        });
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"updated"}));
        QCOMPARE(manager()->spacesCount(), 3);
    }

    // The middle row is just a marker: the ports are not known here, as this slot runs before
    // init() has started the server.
    void pageLinksStayOnTheAccountsServer_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("other host") << QStringLiteral("http://elsewhere.invalid/graph/v1.0/me/drives?$skiptoken=1");
        QTest::newRow("other port") << QStringLiteral("other port");
        QTest::newRow("endless") << drivesPath + QStringLiteral("?$skiptoken=1");
    }

    void pageLinksStayOnTheAccountsServer()
    {
        QFETCH(QString, link);
        if (link == QLatin1String("other port")) {
            // Swaps in the server's own TLS port, so a wrongly followed link would reach this
            // server and show up in its request count.
            link = _server->url(drivesPath).toString().replace(QString::number(_server->port()), QString::number(_server->tlsPort()));
        }
        _server->graphDrives().setDrives({drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("P"))});
        QVERIFY(refreshed());
        _log.take();
        _server->clearRequests();
        // The page itself lists no drives. If it were accepted without the rest, the known space
        // would be removed, so the remaining count of one shows that the whole list was dropped.
        const QJsonObject page{{QStringLiteral("value"), QJsonArray()}, {QStringLiteral("@odata.nextLink"), link}};
        _server->setReply("GET", drivesPath, HttpResponse::make(200, jsonSpaces(page), "application/json"));
        QVERIFY(refreshed());
        QCOMPARE(_log.take(), QStringList({"updated"}));
        QCOMPARE(manager()->spacesCount(), 1);
        // The relative link leads back to a page with the same link and is followed until the page
        // limit. The two absolute ones name another host or port and must end after the first
        // request.
        const int expected = link.startsWith(QLatin1Char('/')) ? SpacesManager::maxPages : 1;
        QCOMPARE(_server->requests().size(), expected);
    }

    // With one personal space per user, the personal and shares spaces get fixed names; with
    // several, the server's name is kept. The priority does not depend on that setting, and the
    // type is compared with its exact case, so "Personal" is treated like a project.
    void namesAndPriorities_data()
    {
        QTest::addColumn<bool>("hasManySpaces");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<uint>("priority");
        const QString shares = Space::sharesDriveId;
        QCOMPARE(shares.size(), 73);
        QTest::newRow("personal") << false << QStringLiteral("personal") << QStringLiteral("personal") << QStringLiteral("Personal") << QStringLiteral("Personal") << 100u;
        QTest::newRow("shares") << false << shares << QStringLiteral("virtual") << QStringLiteral("Shares") << QStringLiteral("Shares") << 50u;
        QTest::newRow("project") << false << QStringLiteral("project") << QStringLiteral("project") << QStringLiteral("Server name") << QStringLiteral("Server name") << 0u;
        QTest::newRow("Personal in another case") << false << QStringLiteral("other") << QStringLiteral("Personal") << QStringLiteral("Server name") << QStringLiteral("Server name") << 0u;
        QTest::newRow("many: personal") << true << QStringLiteral("personal") << QStringLiteral("personal") << QStringLiteral("Server name") << QStringLiteral("Server name") << 100u;
        QTest::newRow("many: shares") << true << shares << QStringLiteral("virtual") << QStringLiteral("Server name") << QStringLiteral("Server name") << 50u;
    }

    void namesAndPriorities()
    {
        QFETCH(bool, hasManySpaces);
        QFETCH(QString, id);
        QFETCH(QString, type);
        // The setting is part of the account's capabilities, so the account from init() is
        // replaced by one that has the row's value.
        makeAccount(false, hasManySpaces);
        // The two mount records have ids that differ in case, so the lookups below can tell which
        // of them became a space.
        _server->graphDrives().setDrives({drive(id, type, QStringLiteral("Server name")),
            drive(QStringLiteral("mount"), QStringLiteral("mountpoint"), QStringLiteral("M")),
            drive(QStringLiteral("Mount"), QStringLiteral("Mountpoint"), QStringLiteral("M2"))});
        QVERIFY(refreshed());
        // Only the exact type "mountpoint" is no space.
        QVERIFY(!manager()->space(QStringLiteral("mount")));
        QVERIFY(manager()->space(QStringLiteral("Mount")));
        const Space *space = manager()->space(id);
        QVERIFY(space);
        QTEST(space->displayName(), "displayName");
        QTEST(space->defaultFolderName(), "folderName");
        QTEST(uint(space->sortPriority()), "priority");
        QCOMPARE(space->id(), id);
        QCOMPARE(space->accountId(), _account->uuid());
        QVERIFY(!space->disabled());
    }

    void imageAddresses_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QJsonValue>("rootUrl");
        QTest::addColumn<QString>("expected"); // below the account URL unless absolute; empty: no image
        const QJsonObject image{{QStringLiteral("name"), QStringLiteral("image")}};
        // Adds the marker that makes an item the space's image to the given fields, so a row
        // spells out just what differs. The last two rows build their items by hand because they
        // must not match.
        const auto item = [&](const QJsonObject &fields) {
            QJsonObject result = fields;
            result.insert(QStringLiteral("specialFolder"), image);
            return result;
        };
        const QString absolute = QStringLiteral("http://127.0.0.1:1/a/pic.png");
        QTest::newRow("absolute") << item({{QStringLiteral("webDavUrl"), absolute}}) << QJsonValue() << absolute;
        QTest::newRow("relative") << item({{QStringLiteral("webDavUrl"), QStringLiteral("dav/x/pic.png")}}) << QJsonValue() << QStringLiteral("dav/x/pic.png");
        // A bare file name is looked up in the ".space" folder: root ".../spaces/r" and name
        // "pic.jpg" give ".../spaces/r/.space/pic.jpg".
        QTest::newRow("name below root") << item({{QStringLiteral("name"), QStringLiteral("pic.jpg")}}) << QJsonValue(QStringLiteral("http://127.0.0.1:1/dav/spaces/r"))
                                         << QStringLiteral("http://127.0.0.1:1/dav/spaces/r/.space/pic.jpg");
        // A name that already holds a folder is used as it is, and a root ending in a slash does
        // not get a second one.
        QTest::newRow("name with folder") << item({{QStringLiteral("name"), QStringLiteral(".space/x.png")}})
                                          << QJsonValue(QStringLiteral("http://127.0.0.1:1/dav/spaces/r/")) << QStringLiteral("http://127.0.0.1:1/dav/spaces/r/.space/x.png");
        QTest::newRow("relative root") << item({}) << QJsonValue(QStringLiteral("dav/spaces/r")) << QStringLiteral("dav/spaces/r/.space/image.png");
        // With neither a name nor a root address, the path is built from the root's id, and
        // "image.png" is the default file name.
        QTest::newRow("nothing") << item({}) << QJsonValue() << QStringLiteral("dav/spaces/rootid/.space/image.png");
        QTest::newRow("readme item") << QJsonObject{{QStringLiteral("specialFolder"), QJsonObject{{QStringLiteral("name"), QStringLiteral("readme")}}}}
                                       << QJsonValue() << QString();
        QTest::newRow("Image") << QJsonObject{{QStringLiteral("specialFolder"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Image")}}}}
                               << QJsonValue() << QString();
    }

    void imageAddresses()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QJsonValue, rootUrl);
        QFETCH(QString, expected);
        QJsonObject root{{QStringLiteral("id"), QStringLiteral("rootid")}};
        // A row with a null value leaves the field out of the record altogether, which is the case
        // where the address must come from the root's id.
        if (!rootUrl.isNull()) {
            root.insert(QStringLiteral("webDavUrl"), rootUrl);
        }
        const QJsonObject record{{QStringLiteral("id"), QStringLiteral("d")}, {QStringLiteral("driveType"), QStringLiteral("project")},
            {QStringLiteral("root"), root}, {QStringLiteral("special"), QJsonArray{item}}};
        _server->setReply("GET", drivesPath, HttpResponse::make(200, jsonSpaces({{QStringLiteral("value"), QJsonArray{record}}}), "application/json"));
        QVERIFY(refreshed());
        const Space *space = manager()->space(QStringLiteral("d"));
        QVERIFY(space);
        const QUrl url = space->image()->url();
        if (expected.isEmpty()) {
            QVERIFY(url.isEmpty());
        } else {
            // Relative expectations are resolved against the account's address here, since the
            // port is not known when the rows are made.
            QCOMPARE(url, expected.startsWith(QLatin1String("http:")) ? QUrl(expected) : _account->url().resolved(QUrl(expected)));
        }
        // No picture has been stored yet at this point, so the placeholder is expected even when
        // an address is known.
        QCOMPARE(space->image()->qmlImageUrl(), QStringLiteral("image://space/placeholder"));
        QVERIFY(imagesSettled());
    }

    // Follows one image through failure, success, a failed new version, a new version and removal.
    // The imageChanged count runs through the whole test: it rises when what is shown changes and
    // stays put on failed or needless downloads.
    void imagesFollowTheirVersion()
    {
        const QString imageFile = local(QStringLiteral("project/.space/image.png"));
        VX_WRITE_FILE(imageFile, picture("PNG"));
        _server->graphDrives().setDrives({drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("P"), QStringLiteral(".space/image.png"))});
        const QString imagePath = spacesPrefix + QStringLiteral("project/.space/image.png");

        // The first download fails: nothing is shown, and the unchanged record looks again.
        _server->setReply("GET", imagePath, HttpResponse::make(500));
        QVERIFY(refreshed());
        Space *space = manager()->space(QStringLiteral("project"));
        // The space exists only since the refresh above, so this is the first moment the spy can
        // be attached. The image request is still to be answered.
        QSignalSpy imageChanged(space, &Space::imageChanged);
        QVERIFY(imagesSettled());
        QVERIFY(space->image()->image().isNull());
        // The empty tag marks the image as not loaded, so the next cycle tries again although the
        // drive record is the same.
        QVERIFY(space->image()->etag().isEmpty());
        _server->clearReplies();
        _log.take();
        QVERIFY(refreshed());
        QVERIFY(imagesSettled());
        // No "changed" text, yet a second image request: the retry does not depend on a changed
        // record.
        QCOMPARE(_log.take(), QStringList({"updated"}));
        QCOMPARE(requestsTo(imagePath), 2);
        QCOMPARE(imageChanged.size(), 1);
        QVERIFY(!space->image()->image().isNull());
        const QString firstTag = space->image()->etag();
        QVERIFY(!firstTag.isEmpty());
        // The tag is part of the address, so a new version gets a new address and QML does not
        // show the picture it has cached under the old one.
        QCOMPARE(space->image()->qmlImageUrl(), QStringLiteral("image://space/%1/project").arg(firstTag));

        // Shown and current: no second download.
        QVERIFY(refreshed());
        QVERIFY(imagesSettled());
        QCOMPARE(requestsTo(imagePath), 2);

        // A new version that fails keeps the old picture.
        VX_WRITE_FILE(imageFile, picture("PNG", Qt::blue) + QByteArray(10, 0));
        _server->setReply("GET", imagePath, HttpResponse::make(404));
        QVERIFY(refreshed());
        QVERIFY(imagesSettled());
        // The 404 emits nothing; the picture from the first version stays on show.
        QCOMPARE(imageChanged.size(), 1);
        QVERIFY(!space->image()->image().isNull());

        // It comes with the next update, under its new tag.
        _server->clearReplies();
        QVERIFY(refreshed());
        QVERIFY(imagesSettled());
        QCOMPARE(imageChanged.size(), 2);
        QVERIFY(space->image()->etag() != firstTag);
        QCOMPARE(space->image()->qmlImageUrl(), QStringLiteral("image://space/%1/project").arg(space->image()->etag()));
        // The network is always asked, never the cached copy of an earlier version.
        QVERIFY(!_server->requests().last().hasHeader("If-None-Match"));
        QVERIFY(!_server->requests().last().hasHeader("If-Modified-Since"));

        // No image item any more: one reset, and nothing on the next update.
        auto drives = _server->graphDrives().drives();
        // The list is a copy, so clearing the image has no effect until it is given back to the
        // server.
        drives[0].image.clear();
        _server->graphDrives().setDrives(drives);
        QVERIFY(refreshed());
        QCOMPARE(imageChanged.size(), 3);
        QCOMPARE(space->image()->qmlImageUrl(), QStringLiteral("image://space/placeholder"));
        QVERIFY(refreshed());
        QCOMPARE(imageChanged.size(), 3);
    }

    // Starts a download for one version, lets a newer version finish first and then ends the old
    // download. Its late error must neither touch the newer tag nor announce a change.
    void anOvertakenDownloadIsDropped()
    {
        VX_WRITE_FILE(local(QStringLiteral("project/.space/image.png")), picture("PNG"));
        auto &drives = _server->graphDrives();
        drives.setDrives({drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("P"), QStringLiteral(".space/image.png"))});
        const QString imagePath = spacesPrefix + QStringLiteral("project/.space/image.png");
        // The first version is fetched over HTTPS, on a connection of its own, and stalls there.
        _account->setApprovedCerts({QSslCertificate::fromPath(_server->authorityFile()).value(0)});
        // Answers with the same drives, but with addresses on the TLS port and "v1" as the
        // version.
        _server->setHandler("GET", drivesPath, [&](const VXS::Test::RecordedRequest &request) {
            return drives.respond(request, _server->tlsUrl(), [](const QString &) { return QByteArray("v1"); });
        });
        _server->addFault("GET", imagePath, HttpResponse::Fault::Stall);
        QVERIFY(refreshed());
        Space *space = manager()->space(QStringLiteral("project"));
        // The download must have reached the server and be held there before the list changes;
        // otherwise it would not be overtaken.
        QVERIFY(QTest::qWaitFor([&] { return requestsTo(imagePath) == 1; }, waitMsSpaces));
        const auto first = space->image()->findChildren<SimpleNetworkJob *>();
        QCOMPARE(first.size(), 1);

        // The drives now come with the plain address and the version of the real folder, which
        // starts a second download on another connection.
        _server->clearReplies();
        QVERIFY(refreshed());
        QVERIFY(QTest::qWaitFor([&] { return !space->image()->image().isNull(); }, waitMsSpaces));
        const QString tag = space->image()->etag();
        // Attached after the newer picture has arrived, so anything it counts comes from the
        // stalled download.
        QSignalSpy imageChanged(space, &Space::imageChanged);
        // The stalled first download ends with an error now: it must not clear the newer tag.
        QPointer<SimpleNetworkJob> stalled = first.first();
        stalled->abort();
        QVERIFY(QTest::qWaitFor([&] { return stalled.isNull(); }, waitMsSpaces));
        QCOMPARE(space->image()->etag(), tag);
        QCOMPARE(imageChanged.size(), 0);
    }

    void resourceCacheFiles()
    {
        ResourcesCache *cache = _account->resourcesCache();
        QVERIFY(cache);
        QCOMPARE(cache->account(), _account.get());
        // Runs one job to its end and tells whether it gave no icon. By default it goes to the
        // network, because a stored reply that is still fresh would otherwise hide the server's
        // new one.
        const auto download = [&](const QString &path, QNetworkRequest::CacheLoadControl control = QNetworkRequest::AlwaysNetwork) {
            ResourceJob *job = cache->makeGetJob(_server->url(path), nullptr);
            job->setCacheLoadControl(control);
            bool isNull = true;
            // The icon is read inside the signal handler because the job is gone once the wait is
            // over. The flag starts as true, so a job that does not finish counts as having no
            // icon.
            QObject::connect(job, &AbstractNetworkJob::finishedSignal, job, [&isNull, job] { isNull = job->asIcon().isNull(); });
            QPointer<ResourceJob> alive(job);
            job->start();
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return alive.isNull(); }, waitMsSpaces);
            return isNull;
        };
        const QString urlHash = QString::fromLatin1(QCryptographicHash::hash(_server->url(QStringLiteral("/p")).toString().toLatin1(), QCryptographicHash::Md5).toHex());
        // The ETag is hashed together with its quotation marks; without them the expected file
        // name would not match.
        const QString etagHash = QString::fromLatin1(QCryptographicHash::hash("\"v1\"", QCryptographicHash::Md5).toHex());
        // The folder is not asked for directly: the path of a made-up file name is taken and its
        // last part cut off.
        const QDir folder(QFileInfo(cache->path(QStringLiteral("x"))).path());
        QVERIFY(folder.path().startsWith(_account->cacheDirectory() + QStringLiteral("/resources/tmp.")));

        // Named by URL, ETag and type; kept in the network cache for an hour.
        _server->setReply("GET", QStringLiteral("/p"),
            HttpResponse::make(200, picture("PNG"), "image/png").setHeader("ETag", "\"v1\"").setHeader("Cache-Control", "max-age=3600"));
        QVERIFY(!download(QStringLiteral("/p")));
        const QString name = QStringLiteral("%1-%2.png").arg(urlHash, etagHash);
        QCOMPARE(folder.entryList(QDir::Files), QStringList{name});

        // A network-cache hit is not written again.
        VX_WRITE_FILE(folder.filePath(name), "kept");
        download(QStringLiteral("/p"), QNetworkRequest::PreferCache);
        QCOMPARE(requestsTo(QStringLiteral("/p")), 1);
        QCOMPARE(VXS::Test::readFile(folder.filePath(name)), QByteArray("kept"));

        // A new ETag is a new file; the type comes from the data when the header names none.
        _server->setReply("GET", QStringLiteral("/p"), HttpResponse::make(200, picture("JPEG")).setHeader("ETag", "\"v2\""));
        download(QStringLiteral("/p"));
        const QString jpeg = QStringLiteral("%1-%2.jpg").arg(urlHash, QString::fromLatin1(QCryptographicHash::hash("\"v2\"", QCryptographicHash::Md5).toHex()));
        QVERIFY2(folder.exists(jpeg), qPrintable(folder.entryList().join(QLatin1Char(' '))));
        // These four bytes fit no known file type, so the file gets the ending ".unknown".
        _server->setReply("GET", QStringLiteral("/q"), HttpResponse::make(200, QByteArray("\x01\x02\x03\xff")));
        download(QStringLiteral("/q"));
        QCOMPARE(folder.entryList(QDir::Files).filter(QStringLiteral(".unknown")).size(), 1);
        // The PNG, the JPEG and the unknown file: the file for the older ETag is kept beside the
        // newer one.
        QCOMPARE(folder.entryList(QDir::Files).size(), 3);

        // A failed reply: no file and no icon.
        _server->setReply("GET", QStringLiteral("/r"), HttpResponse::make(404, picture("PNG"), "image/png"));
        QVERIFY(download(QStringLiteral("/r")));
        QCOMPARE(folder.entryList(QDir::Files).size(), 3);
    }

    // The types are registered so that QML can name them but not create them. Checking the message
    // as well as the error makes sure that it fails for this reason and not because the module or
    // type is unknown.
    void qmlCreatesNoSpaces()
    {
        registerLibSyncQmlTypes();
        QQmlEngine engine;
        const QList<QPair<QByteArray, QString>> types{
            {"Space", QStringLiteral("Spaces can only be created by the SpacesManager")}, {"SpaceImage", QStringLiteral("C++ only")}};
        for (const auto &[type, reason] : types) {
            QQmlComponent component(&engine);
            component.setData("import org.Tessaryn.libsync 1.0\n" + type + " {}\n", QUrl(QStringLiteral("qrc:/spaces.qml")));
            QVERIFY(component.isError());
            QVERIFY2(component.errorString().contains(reason), qPrintable(component.errorString()));
        }
    }

    // The guarded pointers and the folder path are taken beforehand, since neither can be asked
    // for afterwards.
    void cleanupForRemovalDeletesSpacesAndCache()
    {
        _server->graphDrives().setDrives({drive(QStringLiteral("project"), QStringLiteral("project"), QStringLiteral("P"))});
        QVERIFY(refreshed());
        QPointer<SpacesManager> spaces = manager();
        QPointer<ResourcesCache> cache = _account->resourcesCache();
        const QString folder = QFileInfo(cache->path(QStringLiteral("x"))).path();
        // Shows that the folder was there, without which its absence at the end would prove
        // nothing.
        QVERIFY(QFileInfo(folder).isDir());
        _account->cleanupForRemoval();
        // There is no wait in between, so the manager and the cache must be deleted before the
        // call returns. The account itself lives on and hands out null for both.
        QVERIFY(spaces.isNull());
        QVERIFY(cache.isNull());
        QVERIFY(!_account->spacesManager());
        QVERIFY(!_account->resourcesCache());
        QVERIFY(!QFileInfo::exists(folder));
    }
};

// The moc file is included below because a class with Q_OBJECT that is defined in a source file
// needs its generated code in the same file.
VX_TEST_MAIN(TestSpaces)
#include "testspaces.moc"
