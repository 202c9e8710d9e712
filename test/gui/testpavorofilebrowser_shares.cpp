// The Shares section of the file browser page against the loopback server over
// TLS: the shared-with-me and shared-by-me lists as rows of the file model, the
// checks of their items, the people of each row, the fallback to the folder
// listing on a server without the list, the view switching, the share filters
// and the column layout of the section's overview.

#include "gui/accounts/accountstate.h"
#include "gui/app/application.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "gui/filebrowser/shareidentities.h"
#include "gui/mainwindow/pavorostylesheet.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/plaintooltip.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/jsonjob.h"

#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/readability.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QScopeGuard>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QTreeView>

#include <algorithm>

using namespace VXS;
using namespace VXS::Test;


namespace {

// Upper bound for the waits on the server, in milliseconds. The QTRY macros poll and go on as soon
// as their condition holds, so the large value costs time only when a test is about to fail.
constexpr int waitMsPavoroFileBrowserShares = 30000;
// Used both to register a reply and to count recorded requests in requestsTo, so a path has to
// match what the page asks for exactly. View 0 reads the first list, views 1 and 2 share the
// second.
const QString withMePath = QStringLiteral("/graph/v1beta1/me/drive/sharedWithMe");
const QString byMePath = QStringLiteral("/graph/v1beta1/me/drive/sharedByMe");
/** Read when needed: the server's constant may not be set up yet while this file's constants are. */
QString sharesDrive()
{
    return GraphDrives::sharesDriveId;
}

// The drive that init() registers and that byMe() puts into the id and parent reference of its
// items. A row of such an item is expected to carry this id in SpaceIdRole.
const QString personalDrive = QStringLiteral("personal-alice");
// Compared word for word with the tooltip of a row whose NotSyncableRole is set; a change of the
// page's wording has to be made here too.
const QString unsyncedTip = QStringLiteral("Open this share on the web to enable syncing with this device.");

// The kind is the outer key, "user" or "group", so one shape serves sharers and recipients. The
// tests expect the key of a sharer to be kind, colon and id: person("user", "carol", "Carol") is
// found again as "user:carol".
QJsonObject person(const QString &kind, const QString &id, const QString &name)
{
    return QJsonObject{{kind, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), name}}}};
}

// A permission that names who shared the item, not who received it. switchingViews adds a
// grantedToV2 to the same object to get a permission that carries both sides.
QJsonObject invitedBy(const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("invitation"), QJsonObject{{QStringLiteral("invitedBy"), person(QStringLiteral("user"), id, name)}}}};
}

/** A usable shared-with-me item in the Shares drive, shared by bob, synchronised, a folder. */
QJsonObject withMe(const QString &name, const QString &sharerId = QStringLiteral("bob"), const QString &sharerName = QStringLiteral("Bob"))
{
    // The id has to be the drive id, "!" and something more, with the same drive in
    // parentReference; the item checks refuse a mismatch. withMe("a") gives the Shares drive's id
    // followed by "!a". Tests that need a faulty item start from this one and replace a single
    // field.
    return QJsonObject{{QStringLiteral("id"), QString(sharesDrive() + QStringLiteral("!") + name)}, {QStringLiteral("name"), name},
        {QStringLiteral("parentReference"), QJsonObject{{QStringLiteral("driveId"), sharesDrive()}}},
        {QStringLiteral("remoteItem"), QJsonObject{{QStringLiteral("folder"), QJsonObject()}, {QStringLiteral("permissions"), QJsonArray{invitedBy(sharerId, sharerName)}}}},
        {QStringLiteral("@client.synchronize"), true}};
}

// A permission without a person. View 2 shows it as "People with the link"; view 1 leaves it out,
// so an item with nothing but this permission has no row there.
QJsonObject linkPermission()
{
    return QJsonObject{{QStringLiteral("link"), QJsonObject{{QStringLiteral("type"), QStringLiteral("view")}}}};
}

// The recipient side of a permission. The id decides the order among recipients of one kind and
// the name is what the row shows, see recipientsInKeyOrder.
QJsonObject grantTo(const QString &kind, const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("grantedToV2"), person(kind, id, name)}};
}

// A recipient known by address alone, with neither id nor display name, so the address itself is
// expected as the text shown.
QJsonObject emailInvitation(const QString &address)
{
    return QJsonObject{{QStringLiteral("invitation"), QJsonObject{{QStringLiteral("email"), address}}}};
}

/** A shared-by-me item of the personal drive below parentPath with these permissions. */
QJsonObject byMe(const QString &name, const QJsonArray &permissions, const QJsonValue &parentPath = QStringLiteral("/"))
{
    QJsonObject parent{{QStringLiteral("driveId"), personalDrive}};
    // An undefined parentPath leaves the key out altogether, which is what the "absent" row of
    // parentPaths needs. The default "/" places the item at the top of the drive, giving the item
    // path "f" for a file "f".
    if (!parentPath.isUndefined()) {
        parent.insert(QStringLiteral("path"), parentPath);
    }
    return QJsonObject{{QStringLiteral("id"), QString(personalDrive + QStringLiteral("!") + name)}, {QStringLiteral("name"), name},
        {QStringLiteral("parentReference"), parent}, {QStringLiteral("file"), QJsonObject()}, {QStringLiteral("permissions"), permissions}};
}

// The lists are expected as an object with an array under "value". Tests of malformed replies
// write their bodies by hand instead of going through here.
QByteArray listBody(const QJsonArray &value)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("value"), value}}).toJson(QJsonDocument::Compact);
}

HttpResponse listReply(const QJsonArray &value)
{
    return HttpResponse::make(200, listBody(value), "application/json");
}

} // namespace

// One server lives as long as the class, while the account, its state and the page are made anew
// for each test and each data row. The tests set and read the page's underscore members directly,
// so a renamed or repurposed member has to be followed up here.
class TestPavoroFileBrowserShares : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // Both are owned here; the state and the pages are built on raw pointers to them. A page is a
    // local of its test and is therefore gone before cleanup() runs.
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;

    // The type doubles as the drive's name, since no check in this class looks at the name.
    static GraphDrive drive(const QString &id, const QString &type, const QString &rootPath)
    {
        GraphDrive graphDrive;
        graphDrive.id = id;
        graphDrive.driveType = type;
        graphDrive.name = type;
        graphDrive.rootPath = rootPath;
        return graphDrive;
    }

    // Counts by exact path over the requests recorded so far. Tests that expect an absolute
    // number, such as 1, depend on the record starting empty, which is why init() resets the
    // fixture first; switchingViews compares against an earlier count instead.
    int requestsTo(const QString &path)
    {
        const auto requests = _net.server().requests();
        return static_cast<int>(std::count_if(requests.cbegin(), requests.cend(), [&path](const RecordedRequest &request) { return request.path == path; }));
    }

    /** A page whose notifier stays quiet: it would ask for the same list. */
    std::unique_ptr<PavoroFileBrowser> newPage()
    {
        auto browser = std::make_unique<PavoroFileBrowser>(_state.get());
        // Both the flag and the timer are switched off: a poll of the notifier would add to the
        // count of requests for the shared-with-me path, which several tests compare exactly. The
        // object itself stays usable, and newIncomingShareReloadsAnIdleList emits its signal by
        // hand.
        browser->_incomingSharesNotifier->_enabled = false;
        browser->_incomingSharesNotifier->_pollTimer->stop();
        return browser;
    }

    /** A page in the Shares section, at the top of the view, with its list loaded from the server. */
    std::unique_ptr<PavoroFileBrowser> sharesPage(int view)
    {
        auto browser = newPage();
        // Set as a plain member before setSharesView, so that the view call finds the page already
        // in Shares and is the step that starts the load.
        browser->_section = PavoroFileBrowser::Section::Shares;
        browser->setSharesView(view);
        // The QTRY macros return without a value when they fail, which does not compile in a
        // function that returns a pointer; the lambda gives them a void function to leave. After a
        // timeout the failure is recorded but the page is still returned, so the caller's checks
        // run on it as it is.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!browser->_secondaryListingJob, waitMsPavoroFileBrowserShares); }();
        return browser;
    }

    // The reply is registered before the page exists, because sharesPage starts the load at once.
    // It stays in place for later loads, and switchingViews relies on that: its three loads are
    // served by one registration.
    std::unique_ptr<PavoroFileBrowser> pageWithList(int view, const QJsonArray &value)
    {
        _net.server().setReply("GET", view == 0 ? withMePath : byMePath, listReply(value));
        return sharesPage(view);
    }

    // Reads the source model, so filters and sorting of the proxy do not show here. Use
    // visibleNames for what the user sees after filtering.
    static QStringList names(const PavoroFileBrowser &browser)
    {
        QStringList result;
        for (int row = 0; row < browser._fileModel->rowCount(); ++row) {
            result.append(browser._fileModel->item(row, 0)->text());
        }
        return result;
    }

    // Reads through the proxy. A row found by names() but not here is one that a filter has taken
    // out.
    static QStringList visibleNames(const PavoroFileBrowser &browser)
    {
        QStringList result;
        for (int row = 0; row < browser._filesProxy->rowCount(); ++row) {
            result.append(browser._filesProxy->index(row, 0).data().toString());
        }
        return result;
    }

private Q_SLOTS:
    // Qt Test runs this once, before the first test.
    void initTestCase() { VX_START_NETWORK(_net); }

    // Qt Test runs this before each test and each data row. The order matters: the account needs
    // the clean server, the state needs the account, and the drives have to be on the server
    // before the refresh fetches them.
    void init()
    {
        _net.reset();
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
        // Two spaces are known to the account: the personal one and the Shares one. The root path
        // of the second is where unsyncedShares expects the base URL of a synchronised share to
        // come from.
        _net.server().graphDrives().setDrives({drive(personalDrive, QStringLiteral("personal"), QStringLiteral("/remote.php/dav/files/alice/")),
            drive(sharesDrive(), QStringLiteral("virtual"), QStringLiteral("/dav/spaces/shares/"))});
        // The page looks up the space of an item in the spaces manager, so the test must not begin
        // until the drives have arrived. Otherwise an item of the Shares drive could look like one
        // without an enabled space.
        QSignalSpy updated(_account->spacesManager(), &GraphApi::SpacesManager::updated);
        _account->spacesManager()->refresh();
        QVERIFY(updated.wait(waitMsPavoroFileBrowserShares));
    }

    void cleanup()
    {
        // The state holds a plain pointer to the account and goes first, so it does not outlive
        // what it points to.
        _state.reset();
        _account.reset();
    }

    void sharedWithMeChecksItems_data()
    {
        QTest::addColumn<QJsonArray>("value");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");
        // The placeholder is the number of rows shown, not of items refused: one good and one
        // refused item give "1 shared items shown; ...", a single refused item gives "0 shared
        // items shown; ...".
        const QString some = QStringLiteral("%1 shared items shown; some items are no longer available.");
        // Inserting under an existing key replaces its value, so the item is usable but for that
        // one field, and a refusal can be traced to it.
        auto bad = [](const QString &key, const QJsonValue &value) {
            QJsonObject item = withMe(QStringLiteral("bad"));
            item.insert(key, value);
            return item;
        };
        // An empty list has its own text. A list whose items were all refused says "0 shared items
        // shown; ..." instead, so the two cases can be told apart.
        QTest::newRow("empty") << QJsonArray() << QStringList() << QStringLiteral("No shares");
        // The same id twice gives one row, and the plain "1 item(s)" shows that the repeat is not
        // reported as an item that is no longer available.
        QTest::newRow("duplicate listed once, not counted") << QJsonArray{withMe(QStringLiteral("a")), withMe(QStringLiteral("a"))}
                                                            << QStringList{QStringLiteral("a")} << QStringLiteral("1 item(s)");
        // The right prefix with nothing after it: checking only how the id begins would let this
        // through.
        QTest::newRow("id is drive and separator") << QJsonArray{withMe(QStringLiteral("a")), bad(QStringLiteral("id"), QString(sharesDrive() + QStringLiteral("!")))}
                                                   << QStringList{QStringLiteral("a")} << some.arg(1);
        // Here the id names another drive than parentReference does, and the item is refused.
        // unsyncedShares changes both together, and that item is listed.
        QTest::newRow("id of another drive") << QJsonArray{withMe(QStringLiteral("a")), bad(QStringLiteral("id"), QStringLiteral("other!x"))}
                                             << QStringList{QStringLiteral("a")} << some.arg(1);
        QTest::newRow("remote item not an object") << QJsonArray{bad(QStringLiteral("remoteItem"), QJsonArray())} << QStringList() << some.arg(0);
        QTest::newRow("name with a slash") << QJsonArray{bad(QStringLiteral("name"), QStringLiteral("a/b"))} << QStringList() << some.arg(0);
    }

    void sharedWithMeChecksItems()
    {
        QFETCH(QJsonArray, value);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        auto browser = pageWithList(0, value);
        QCOMPARE(names(*browser), rows);
        QCOMPARE(browser->_statusText, status);
        // Refused items do not make the load a failure: the list still counts as complete and its
        // metadata as available, which keeps the share filters usable.
        QVERIFY(browser->_shareMetadataAvailable);
        QVERIFY(browser->_listingComplete);
    }

    void sharedWithMeStopsAtAThousandRows()
    {
        QJsonArray value;
        // Counts from 0 to 1000 inclusive, so 1001 distinct items, one more than the page takes.
        // The row count stops at 1000 and the item left over is reported through the same text as
        // refused ones.
        for (int i = 0; i <= 1000; ++i) {
            value.append(withMe(QStringLiteral("f%1").arg(i)));
        }
        auto browser = pageWithList(0, value);
        QCOMPARE(browser->_fileModel->rowCount(), 1000);
        QCOMPARE(browser->_statusText, QStringLiteral("1000 shared items shown; some items are no longer available."));
    }

    // The rows separate two questions: whether the item lies in a known Shares space, which
    // decides its base URL and space id, and whether it can be synchronised, which decides its
    // mark and tooltip.
    void unsyncedShares_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("inSharesSpace");
        QTest::addColumn<bool>("unsynced");
        const QJsonObject good = withMe(QStringLiteral("a"));
        QJsonObject otherDrive = good;
        // The drive and the id change together, so the item passes the check that the two agree
        // and gets a row. What it lacks is a space: init() registers no drive called "other".
        otherDrive.insert(QStringLiteral("parentReference"), QJsonObject{{QStringLiteral("driveId"), QStringLiteral("other")}});
        otherDrive.insert(QStringLiteral("id"), QStringLiteral("other!a"));
        QJsonObject notSynchronised = good;
        notSynchronised.insert(QStringLiteral("@client.synchronize"), false);
        QJsonObject synchronisedMissing = good;
        // A missing flag has to behave like false; a share is taken as synchronised only when the
        // server says so.
        synchronisedMissing.remove(QStringLiteral("@client.synchronize"));
        QJsonObject kindUnknown = good;
        // Replacing the whole remote item drops the folder mark and leaves an item of unknown
        // kind. It is still listed, but not as syncable.
        kindUnknown.insert(QStringLiteral("remoteItem"), QJsonObject{{QStringLiteral("permissions"), QJsonArray()}});
        QTest::newRow("synchronised folder") << good << true << false;
        QTest::newRow("no enabled Shares space") << otherDrive << false << true;
        QTest::newRow("synchronize false") << notSynchronised << true << true;
        QTest::newRow("synchronize missing") << synchronisedMissing << true << true;
        QTest::newRow("neither folder nor file") << kindUnknown << true << true;
    }

    void unsyncedShares()
    {
        QFETCH(QJsonObject, item);
        QFETCH(bool, inSharesSpace);
        QFETCH(bool, unsynced);
        auto browser = pageWithList(0, QJsonArray{item});
        QCOMPARE(browser->_fileModel->rowCount(), 1);
        // The model owns the item; the pointer is good while the browser lives and its list is not
        // loaded again.
        const QStandardItem *row = browser->_fileModel->item(0, 0);
        QCOMPARE(row->data(NotSyncableRole).toBool(), unsynced);
        QCOMPARE(row->toolTip(), unsynced ? unsyncedTip : plainToolTip(QStringLiteral("a")));
        QCOMPARE(row->data(ItemPathRole).toString(), QStringLiteral("a"));
        // For the Shares space this is its root path "/dav/spaces/shares/" without the last slash.
        // An item without a known space falls back to the account's own URL and has an empty space
        // id.
        const QUrl expectedBase = inSharesSpace ? _net.server().tlsUrl(QStringLiteral("/dav/spaces/shares")) : _account->url();
        QCOMPARE(row->data(BaseUrlRole).toUrl().path(), withoutTrailingSlash(expectedBase.path()));
        QCOMPARE(row->data(SpaceIdRole).toString(), inSharesSpace ? sharesDrive() : QString());
    }

    // Two spellings of the mark can occur in one item. An undefined value in a column means that
    // hiddenMark() leaves the key out, which is not the same as sending false.
    void hiddenMark_data()
    {
        QTest::addColumn<QJsonValue>("upper");
        QTest::addColumn<QJsonValue>("lower");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("Hidden false wins over hidden true") << QJsonValue(false) << QJsonValue(true) << false;
        QTest::newRow("Hidden absent, hidden true") << QJsonValue(QJsonValue::Undefined) << QJsonValue(true) << true;
        // The text "true" is not a boolean and does not hide the share, so a malformed mark leaves
        // the row in view.
        QTest::newRow("Hidden not a boolean") << QJsonValue(QStringLiteral("true")) << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("Hidden true") << QJsonValue(true) << QJsonValue(false) << true;
    }

    void hiddenMark()
    {
        QFETCH(QJsonValue, upper);
        QFETCH(QJsonValue, lower);
        QFETCH(bool, hidden);
        QJsonObject item = withMe(QStringLiteral("a"));
        if (!upper.isUndefined()) {
            item.insert(QStringLiteral("@UI.Hidden"), upper);
        }
        if (!lower.isUndefined()) {
            item.insert(QStringLiteral("@UI.hidden"), lower);
        }
        auto browser = pageWithList(0, QJsonArray{item});
        QCOMPARE(browser->_fileModel->item(0, 0)->data(HiddenShareRole).toBool(), hidden);
        // The list shows the visible shares until the hidden ones are asked for.
        QCOMPARE(visibleNames(*browser).size(), hidden ? 0 : 1);
        // The button swaps the two groups instead of adding the hidden ones. With one item in the
        // list the count goes from 1 to 0 for a visible share and from 0 to 1 for a hidden one.
        browser->_hiddenSharesFilterButton->click();
        QCOMPARE(visibleNames(*browser).size(), hidden ? 1 : 0);
    }

    // These three statuses are taken to mean that the server does not offer the list at all. Other
    // failures, such as 500, are covered by failuresKeepTheRowsAndSayWhy and leave the list in
    // use.
    void serverWithoutTheListFallsBackForGood_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("405") << 405;
        QTest::newRow("501") << 501;
    }

    void serverWithoutTheListFallsBackForGood()
    {
        QFETCH(int, status);
        _net.server().setReply("GET", withMePath, HttpResponse::make(status));
        auto browser = sharesPage(0);
        QVERIFY(!browser->_sharedWithMeSupported);
        QVERIFY(!browser->_shareMetadataAvailable);
        QCOMPARE(requestsTo(withMePath), 1);
        // Signing out and in again, a refresh and choosing the view are three occasions on which
        // the page could ask for the list again. The fallback has to outlast them for the life of
        // this page.
        _state->signOutByUi();
        _state->signIn();
        browser->refresh();
        browser->setSharesView(0);
        // Nothing is expected to happen, so there is no condition to wait for; the short pause
        // gives an unwanted request time to reach the server before the count is compared.
        QTest::qWait(50);
        QCOMPARE(requestsTo(withMePath), 1);
        // Brings the filter buttons in line with the missing metadata: without it there is nothing
        // to filter by, and the tooltip tells the user why they are disabled.
        browser->updateSharesModeButtons();
        QVERIFY(!browser->_hiddenSharesFilterButton->isEnabled());
        QVERIFY(!browser->_sharesFilterButton->isEnabled());
        QCOMPARE(browser->_hiddenSharesFilterButton->toolTip(), QStringLiteral("Share metadata is not available from this server."));
    }

    void failuresKeepTheRowsAndSayWhy_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("prefix");
        const QString withMeFailure = QStringLiteral("Could not load files shared with you. ");
        const QString byMeFailure = QStringLiteral("Could not load files shared by you. ");
        QTest::newRow("with me 500") << 0 << HttpResponse::make(500) << withMeFailure;
        QTest::newRow("with me value not an array") << 0 << HttpResponse::make(200, R"({"value":{}})", "application/json") << withMeFailure;
        // A 404 on the shared-by-me list is an ordinary failure with a message. On the
        // shared-with-me list the same status switches to the folder listing.
        QTest::newRow("by me 404") << 1 << HttpResponse::make(404) << byMeFailure;
        QTest::newRow("by me value not an array") << 2 << HttpResponse::make(200, R"({"value":7})", "application/json") << byMeFailure;
    }

    void failuresKeepTheRowsAndSayWhy()
    {
        QFETCH(int, view);
        QFETCH(HttpResponse, reply);
        QFETCH(QString, prefix);
        _net.server().setReply("GET", view == 0 ? withMePath : byMePath, reply);
        auto browser = sharesPage(view);
        QVERIFY2(browser->_statusText.startsWith(prefix), qPrintable(browser->_statusText));
        // The page is new and had no rows before, so 0 shows that the failed reply added none.
        QCOMPARE(browser->_fileModel->rowCount(), 0);
        QVERIFY(!browser->_shareMetadataAvailable);
        // A failure of this sort must not turn the list off: the page goes on treating it as
        // supported, so a later load can ask for it again.
        QVERIFY(browser->_sharedWithMeSupported);
    }

    void oversizedReplyIsAbortedWhileItArrives()
    {
        // A valid list that would only end after 4 MiB: the client gives up before reading it whole.
        QByteArray body = "{\"value\":[" + QJsonDocument(withMe(QStringLiteral("a"))).toJson(QJsonDocument::Compact) + "],\"padding\":\"";
        // The padding alone is 1 KiB over 4 MiB. The item stands before it and the JSON is well
        // formed, so neither a parse error nor an empty list can explain the missing row; what is
        // left is the size.
        body += QByteArray(4 * 1024 * 1024 + 1024, 'x');
        body += "\"}";
        _net.server().setReply("GET", withMePath, HttpResponse::make(200, body, "application/json"));
        auto browser = sharesPage(0);
        QVERIFY2(browser->_statusText.startsWith(QStringLiteral("Could not load files shared with you. ")), qPrintable(browser->_statusText));
        QCOMPARE(browser->_fileModel->rowCount(), 0);
    }

    // Covers a reply that was asked for in one view and arrives in another. The row "a" it carries
    // must not appear under the new view, nor may it touch the status text or the metadata flag.
    void replyAfterLeavingTheViewIsIgnored()
    {
        HttpResponse held = listReply(QJsonArray{withMe(QStringLiteral("a"))});
        _net.server().setHeldReply("GET", withMePath, held);
        auto page = newPage();
        PavoroFileBrowser &browser = *page;
        browser._section = PavoroFileBrowser::Section::Shares;
        browser.setSharesView(0);
        // The request has to be at the server before the view changes; otherwise the test would
        // not have a running load to leave behind.
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 1, waitMsPavoroFileBrowserShares);
        // A QPointer turns null when the job is deleted, so waiting for that below means the late
        // reply has been dealt with before the checks are made.
        QPointer<AbstractNetworkJob> job = browser._secondaryListingJob;
        QVERIFY(job);
        // Another view without a new load: the running reply no longer belongs here.
        browser._sharesView = 1;
        browser._listingOwnShares = true;
        // A recognisable status text: a stale reply that still reported its result would overwrite
        // it.
        browser.setActivity(QStringLiteral("elsewhere"));
        _net.server().releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!job, waitMsPavoroFileBrowserShares);
        QCOMPARE(browser._fileModel->rowCount(), 0);
        QCOMPARE(browser._statusText, QStringLiteral("elsewhere"));
        QVERIFY(!browser._shareMetadataAvailable);
    }

    void sharedByMeViewsKeepTheirPermissions()
    {
        // One item with a link, one with a link and a person, one with a group. View 1 drops the
        // first and view 2 the last; "both" appears in the two views with different people, "Uma"
        // in one and "People with the link" in the other.
        const QJsonArray value{byMe(QStringLiteral("linkOnly"), {linkPermission()}),
            byMe(QStringLiteral("both"), {linkPermission(), grantTo(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Uma"))}),
            byMe(QStringLiteral("personOnly"), {grantTo(QStringLiteral("group"), QStringLiteral("g1"), QStringLiteral("Team"))})};
        // Maps the name of each row to its people, so the comparison does not depend on the order
        // of the rows.
        auto people = [](const PavoroFileBrowser &browser) {
            QMap<QString, QStringList> result;
            for (int row = 0; row < browser._fileModel->rowCount(); ++row) {
                result.insert(browser._fileModel->item(row, 0)->text(), browser._fileModel->item(row, 0)->data(PeopleRole).toStringList());
            }
            return result;
        };
        auto byMeView = pageWithList(1, value);
        const QMap<QString, QStringList> expectedByMe{
            {QStringLiteral("both"), {QStringLiteral("Uma")}}, {QStringLiteral("personOnly"), {QStringLiteral("Team")}}};
        QCOMPARE(people(*byMeView), expectedByMe);
        QCOMPARE(byMeView->_statusText, QStringLiteral("2 item(s)"));
        auto linkView = pageWithList(2, value);
        const QMap<QString, QStringList> expectedLinks{
            {QStringLiteral("both"), {QStringLiteral("People with the link")}}, {QStringLiteral("linkOnly"), {QStringLiteral("People with the link")}}};
        QCOMPARE(people(*linkView), expectedLinks);
        // An item left out because it belongs to the other view is not a refused one. The list
        // ends up empty, and the status says so in the words of this view instead of speaking of
        // unavailable items.
        QCOMPARE(pageWithList(1, QJsonArray{byMe(QStringLiteral("linkOnly"), {linkPermission()})})->_statusText, QStringLiteral("No files shared by you yet."));
    }

    // Recipients follow their keys, neither the order of the reply nor their names: the address,
    // the group, the link, then the users. Zed comes before Amy because "u1" sorts before "u2".
    // Amy's permission carries an email address as well, yet she is listed once, by name.
    void recipientsInKeyOrder()
    {
        const QJsonArray permissions{grantTo(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Zed")),
            QJsonObject{{QStringLiteral("grantedToV2"), person(QStringLiteral("user"), QStringLiteral("u2"), QStringLiteral("Amy"))},
                {QStringLiteral("invitation"), QJsonObject{{QStringLiteral("email"), QStringLiteral("amy@example.org")}}}},
            emailInvitation(QStringLiteral("b@example.org")), grantTo(QStringLiteral("group"), QStringLiteral("g1"), QStringLiteral("Team")),
            linkPermission()};
        const QStringList all{QStringLiteral("b@example.org"), QStringLiteral("Team"), QStringLiteral("People with the link"), QStringLiteral("Zed"),
            QStringLiteral("Amy")};
        QCOMPARE(sharedWith(QJsonObject{{QStringLiteral("permissions"), permissions}}), all);

        // The same permissions through the page in view 1: the order stays, and the entry for the
        // link is gone.
        auto browser = pageWithList(1, QJsonArray{byMe(QStringLiteral("f"), permissions)});
        const QStringList people{QStringLiteral("b@example.org"), QStringLiteral("Team"), QStringLiteral("Zed"), QStringLiteral("Amy")};
        // One list in three forms that have to agree: the role as separate names, column 3 joined
        // with commas, and its tooltip with one name to a line.
        QCOMPARE(browser->_fileModel->item(0, 0)->data(PeopleRole).toStringList(), people);
        QCOMPARE(browser->_fileModel->item(0, 3)->text(), people.join(QStringLiteral(", ")));
        QCOMPARE(browser->_fileModel->item(0, 3)->toolTip(), plainToolTip(people.join(QLatin1Char('\n'))));
    }

    void recipientLimits()
    {
        QJsonArray permissions;
        for (int i = 0; i < 300; ++i) {
            // The number is padded to three digits, "u000" to "u299", so the 300 ids are distinct
            // and of equal length. The name has 300 characters, which lets one list test both
            // limits: 256 recipients are kept, and a name is cut to 256 characters.
            permissions.append(grantTo(QStringLiteral("user"), QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), QString(300, QLatin1Char('n'))));
        }
        const QStringList recipients = sharedWith(QJsonObject{{QStringLiteral("permissions"), permissions}});
        QCOMPARE(recipients.size(), 256);
        QCOMPARE(recipients.first().size(), 256);
        QMap<QString, QString> sharers;
        // An id of 1025 characters is one over the limit and the sharer is dropped, not shortened:
        // a cut id could stand for someone else.
        collectSharerIdentities(sharers, person(QStringLiteral("user"), QString(1025, QLatin1Char('x')), QStringLiteral("Long")));
        QVERIFY(sharers.isEmpty());
        // At 1024 characters the id is still accepted. With an empty name the id serves as the
        // name, at its full length; the cut to 256 seen for recipients does not apply here.
        collectSharerIdentities(sharers, person(QStringLiteral("user"), QString(1024, QLatin1Char('x')), QString()));
        QCOMPARE(sharers.value(QStringLiteral("user:") + QString(1024, QLatin1Char('x'))), QString(1024, QLatin1Char('x')));
    }

    void parentPaths_data()
    {
        QTest::addColumn<QJsonValue>("parent");
        QTest::addColumn<QString>("path"); // empty: unavailable
        // This row and the next two are spellings of the top of the drive, and they have to give
        // the bare name without a leading slash or "./".
        QTest::newRow("empty") << QJsonValue(QString()) << QStringLiteral("f");
        QTest::newRow("slash") << QJsonValue(QStringLiteral("/")) << QStringLiteral("f");
        QTest::newRow("dot") << QJsonValue(QStringLiteral(".")) << QStringLiteral("f");
        QTest::newRow("dot slash") << QJsonValue(QStringLiteral("./a/b")) << QStringLiteral("a/b/f");
        QTest::newRow("absolute") << QJsonValue(QStringLiteral("/a/b")) << QStringLiteral("a/b/f");
        // A path with ".." is refused outright and not resolved to "b/f", so an item path cannot
        // climb out of its folder.
        QTest::newRow("dot dot") << QJsonValue(QStringLiteral("/a/../b")) << QString();
        QTest::newRow("number") << QJsonValue(7) << QString();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
    }

    void parentPaths()
    {
        QFETCH(QJsonValue, parent);
        QFETCH(QString, path);
        // The address gives the item a recipient, so view 1 has a reason to list it and the
        // outcome depends on the parent path alone.
        auto browser = pageWithList(1, QJsonArray{byMe(QStringLiteral("f"), {emailInvitation(QStringLiteral("a@example.org"))}, parent)});
        if (path.isEmpty()) {
            QCOMPARE(browser->_fileModel->rowCount(), 0);
            // An item without a usable path is counted as unavailable, so the user learns that the
            // list is not complete.
            QCOMPARE(browser->_statusText, QStringLiteral("0 shared items shown; some items are no longer available."));
            return;
        }
        QCOMPARE(browser->_fileModel->rowCount(), 1);
        QCOMPARE(browser->_fileModel->item(0, 0)->data(ItemPathRole).toString(), path);
        QCOMPARE(browser->_fileModel->item(0, 0)->data(SpaceIdRole).toString(), personalDrive);
    }

    void sharerFallbacks()
    {
        // The permission says who received the file but not who shared it. In the shared-by-me
        // views the account itself then stands in as sharer, under a key made from its uuid and
        // with a fixed label.
        auto byMeView = pageWithList(1, QJsonArray{byMe(QStringLiteral("f"), {grantTo(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Uma"))})});
        const QString accountKey = QStringLiteral("account:") + _account->uuid().toString(QUuid::WithBraces);
        QCOMPARE(byMeView->_fileModel->item(0, 0)->data(SharerIdsRole).toStringList(), QStringList{accountKey});
        QCOMPARE(byMeView->_sharerNames.value(accountKey), QStringLiteral("Shared by me"));

        QJsonObject created = withMe(QStringLiteral("a"));
        // Replacing the remote item removes the permissions and with them the inviter that
        // withMe() put there. createdBy is then the next source for the sharer.
        created.insert(QStringLiteral("remoteItem"), QJsonObject{{QStringLiteral("file"), QJsonObject()}});
        created.insert(QStringLiteral("createdBy"), person(QStringLiteral("user"), QStringLiteral("carol"), QStringLiteral("Carol")));
        // Neither an inviter nor a creator: the row stays, with no sharer ids and an empty column
        // 3.
        QJsonObject nobody = withMe(QStringLiteral("b"));
        nobody.insert(QStringLiteral("remoteItem"), QJsonObject{{QStringLiteral("file"), QJsonObject()}});
        auto withMeView = pageWithList(0, QJsonArray{created, nobody});
        QCOMPARE(withMeView->_fileModel->item(0, 0)->data(SharerIdsRole).toStringList(), QStringList{QStringLiteral("user:carol")});
        QCOMPARE(withMeView->_fileModel->item(0, 3)->text(), QStringLiteral("Carol"));
        QCOMPARE(withMeView->_fileModel->item(1, 0)->data(SharerIdsRole).toStringList(), QStringList());
        QCOMPARE(withMeView->_fileModel->item(1, 3)->text(), QString());
    }

    void sharerFilter()
    {
        // Two sharers with one name are ordered by key; a sharer without a name shows its id.
        auto browser = pageWithList(0,
            QJsonArray{withMe(QStringLiteral("a"), QStringLiteral("zed"), QStringLiteral("Sam")), withMe(QStringLiteral("b"), QStringLiteral("amy"), QStringLiteral("Sam")),
                withMe(QStringLiteral("c"), QStringLiteral("xeno"), QString())});
        PavoroComboBox *combo = browser->_sharedByCombo;
        QStringList entries;
        // Text and key are joined, "Sam=user:amy", because the two entries called Sam differ in
        // the key alone. "Anyone" has an empty key.
        for (int i = 0; i < combo->count(); ++i) {
            entries.append(combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString());
        }
        QCOMPARE(entries, (QStringList{QStringLiteral("Anyone="), QStringLiteral("Sam=user:amy"), QStringLiteral("Sam=user:zed"),
                              QStringLiteral("xeno=user:xeno")}));
        QVERIFY(combo->isEnabled());
        // Chosen by key, since the text "Sam" would not tell the two sharers apart.
        combo->setCurrentIndex(combo->findData(QStringLiteral("user:zed")));
        QCOMPARE(visibleNames(*browser), QStringList{QStringLiteral("a")});
        // Hidden shares of that sharer only: the visible row of the sharer goes too.
        browser->_hiddenSharesFilterButton->click();
        QCOMPARE(visibleNames(*browser), QStringList());
        // Resets both filters at once, the sharer and the hidden mark; with one of them left on,
        // fewer than the three rows would be visible.
        browser->resetShareFilters();
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(visibleNames(*browser).size(), 3);
    }

    void switchingViews()
    {
        // Inviter and recipient sit in one permission: the inviter gives the combo box the entry
        // "user:me" and Uma puts the item into view 1. The extra link permission puts it into view
        // 2 as well, so one reply serves both views.
        QJsonObject grant = invitedBy(QStringLiteral("me"), QStringLiteral("Me"));
        grant.insert(QStringLiteral("grantedToV2"), person(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Uma")));
        auto browser = pageWithList(1, QJsonArray{byMe(QStringLiteral("f"), {grant, linkPermission()})});
        browser->_sharedByCombo->setCurrentIndex(browser->_sharedByCombo->findData(QStringLiteral("user:me")));
        // findData gives -1 for an unknown key and 0 is "Anyone"; an index above 0 shows that a
        // sharer really was chosen before the test looks at whether the choice is kept.
        QVERIFY(browser->_sharedByCombo->currentIndex() > 0);
        const int before = requestsTo(byMePath);

        // The same view again: a new load, the sharer kept.
        browser->setSharesView(1);
        // One load: choosing the Shares space again is what reloads, and nothing loads a second time.
        QCOMPARE(browser->findChildren<JsonJob *>(Qt::FindDirectChildrenOnly).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->_secondaryListingJob, waitMsPavoroFileBrowserShares);
        QCOMPARE(requestsTo(byMePath), before + 1);
        QCOMPARE(browser->_sharedByCombo->currentData().toString(), QStringLiteral("user:me"));

        // Another view: the sharer filter back to "Anyone", and a new load.
        browser->setSharesView(2);
        // Checked before the wait: the filter goes back at the moment of the switch, not when the
        // new list arrives.
        QCOMPARE(browser->_sharedByCombo->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->_secondaryListingJob, waitMsPavoroFileBrowserShares);
        QCOMPARE(requestsTo(byMePath), before + 2);
        QVERIFY(browser->_sharedViaLinkButton->isChecked());
        QVERIFY(!browser->_sharedWithOthersButton->isChecked());
        QCOMPARE(browser->_shareDirectionButton->text(), QStringLiteral("Shared via link"));
        QCOMPARE(browser->_fileModel->item(0, 0)->data(PeopleRole).toStringList(), QStringList{QStringLiteral("People with the link")});
    }

    void newIncomingShareReloadsAnIdleList()
    {
        auto browser = pageWithList(0, QJsonArray{withMe(QStringLiteral("a"))});
        QCOMPARE(requestsTo(withMePath), 1);
        _net.server().setReply("GET", withMePath, listReply(QJsonArray{withMe(QStringLiteral("a")), withMe(QStringLiteral("b"))}));
        // Stands in for the notifier, whose polling newPage() switched off.
        Q_EMIT browser->_incomingSharesNotifier->incomingSharesUpdated();
        // The old row goes at once, before the reply is in; the check has to come before the wait,
        // which lets the new rows arrive.
        QCOMPARE(browser->_fileModel->rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->_secondaryListingJob, waitMsPavoroFileBrowserShares);
        QCOMPARE(names(*browser), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(requestsTo(withMePath), 2);

        // While a load runs the report changes nothing.
        _net.server().setHeldReply("GET", withMePath, listReply(QJsonArray{withMe(QStringLiteral("c"))}));
        browser->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 1, waitMsPavoroFileBrowserShares);
        Q_EMIT browser->_incomingSharesNotifier->incomingSharesUpdated();
        _net.server().releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!browser->_secondaryListingJob, waitMsPavoroFileBrowserShares);
        QTest::qWait(50);
        // The three requests are the first load, the one after the report and the refresh. A
        // fourth would mean that the second report was queued and acted on once the running load
        // had ended.
        QCOMPARE(requestsTo(withMePath), 3);
        QCOMPARE(names(*browser), QStringList{QStringLiteral("c")});
    }

    void listedSharesCountAsKnown()
    {
        auto browser = pageWithList(0, QJsonArray{withMe(QStringLiteral("a")), withMe(QStringLiteral("b"))});
        // The page's own load has to feed the notifier, whose polling is off here. Shares the user
        // can already see are then known to it and not taken for new ones.
        QCOMPARE(browser->_incomingSharesNotifier->_knownIds,
            (QSet<QString>{sharesDrive() + QStringLiteral("!a"), sharesDrive() + QStringLiteral("!b")}));
        QVERIFY(browser->_incomingSharesNotifier->_initialised);
    }

    void overviewColumns_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("title");
        QTest::newRow("with me") << 0 << QStringLiteral("Shared by");
        QTest::newRow("by me") << 1 << QStringLiteral("Shared with");
        QTest::newRow("via link") << 2 << QStringLiteral("Shared with");
    }

    void overviewColumns()
    {
        QFETCH(int, view);
        QFETCH(QString, title);
        // The same list is registered whichever view is asked for. The checks below concern the
        // columns, not which of the two items gets a row.
        auto browser = pageWithList(view,
            QJsonArray{withMe(QStringLiteral("Project plan")),
                byMe(QStringLiteral("Report.pdf"), {grantTo(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Uma Uhl")), linkPermission(),
                                                      emailInvitation(QStringLiteral("guest@example.org"))})});
        QTreeView *table = browser->_fileTable;
        QHeaderView *header = table->header();
        QVERIFY(table->property(BrowserNames::sharesOverviewProperty).toBool());
        QVERIFY(header->isSectionHidden(1));
        QVERIFY(header->isSectionHidden(2));
        QVERIFY(!header->isSectionHidden(3));
        QCOMPARE(browser->_fileModel->headerData(3, Qt::Horizontal).toString(), title);
        QCOMPARE(header->sectionSize(3), 130);
        QCOMPARE(header->sectionSize(4), 70);
        QCOMPARE(header->sectionResizeMode(3), QHeaderView::Fixed);
        // Needed for the screenshot, which is taken once the window is on screen.
        browser->resize(900, 400);
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        QVERIFY(!saveScreenshot(browser.get(), QStringLiteral("shares-view-%1").arg(view)).isEmpty());

        // Below the top of the section the usual columns come back.
        browser->_path = QStringLiteral("Project plan");
        browser->updateFileColumns();
        QVERIFY(!table->property(BrowserNames::sharesOverviewProperty).toBool());
        QVERIFY(!header->isSectionHidden(1));
        // Below the top, column 3 turns from the people into "Location": it is hidden in the view
        // of shares received and stays visible in the two shared-by-me views.
        QCOMPARE(header->isSectionHidden(3), view == 0);
        QCOMPARE(browser->_fileModel->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Location"));
        QCOMPARE(header->sectionSize(4), 154);
    }

    void checkedTabsAndChipsAreWhole_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The style sheet draws a chosen tab and a checked chip in weight 600: their text must fit in that weight.
    // The browser sits in the main window's frame ("page" around the page "stack", the look's palette), whose
    // background its transparent tabs show; there every tab reads on that background and no filter is cut.
    void checkedTabsAndChipsAreWhole()
    {
        QFETCH(bool, dark);
        Application::applyApplicationTheme(dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light);
        // The theme belongs to the whole application. The guard puts it back even when a failed
        // check returns early, so later tests do not inherit it.
        auto systemLook = qScopeGuard([] { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); });
        auto browser = pageWithList(0, QJsonArray{withMe(QStringLiteral("Documents"))});
        QWidget window;
        window.setObjectName(QStringLiteral("page"));
        window.setStyleSheet(PavoroStyleSheet::styleSheet(dark));
        auto *stack = new QStackedWidget(&window);
        stack->setObjectName(QStringLiteral("stack"));
        stack->addWidget(browser.get());
        // Adding the browser to the stack makes the stack its parent, while the unique_ptr still
        // owns it. Without this the window would delete it and the pointer would do so again. The
        // guard is declared after the window and therefore runs before the window is destroyed.
        auto detach = qScopeGuard([&browser, stack] {
            stack->removeWidget(browser.get());
            browser->setParent(nullptr);
        });
        (new QVBoxLayout(&window))->addWidget(stack);
        browser->setCurrentSection(PavoroFileBrowser::Section::Shares);
        const QString mode = QLatin1String(dark ? "dark" : "light");
        // The smallest size the layout asks for is where text is cut first; the large one shows
        // the page with room to spare. The window is the same for both, so the loop has to leave
        // the page as it found it.
        for (const QSize &size : {window.minimumSizeHint(), QSize(1600, 1000)}) {
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The chips first: they belong to the first tab's list.
            for (const QString &name : {BrowserNames::shareFilterShares, BrowserNames::shareFilterHidden, BrowserNames::sharedWithMeButton,
                     BrowserNames::sharedWithOthersButton, BrowserNames::sharedViaLinkButton}) {
                auto *button = browser->findChild<QPushButton *>(name);
                QVERIFY2(button, qPrintable(name));
                button->setChecked(true);
                // Lets pending layout and style changes take effect before the text is measured.
                QCoreApplication::processEvents();
                QVERIFY2(button->isChecked(), qPrintable(name));
                if (!button->isVisible()) {
                    continue; // a chip the chosen list does not offer
                }
                QVERIFY2(heavyTextFits(*button), qPrintable(name));
            }
            for (const QString &name : {BrowserNames::shareTypeFilter, BrowserNames::shareByFilter}) {
                auto *combo = browser->findChild<QComboBox *>(name);
                QVERIFY2(combo, qPrintable(name));
                QVERIFY2(combo->isVisible(), qPrintable(name));
                // The room belongs to the box, not to an entry, so it is measured once and the
                // widest entry decides. The entries are measured in the box's own font, not in the
                // heavier weight.
                const int room = comboTextRoom(*combo);
                for (int item = 0; item < combo->count(); ++item) {
                    const int needed = combo->fontMetrics().horizontalAdvance(combo->itemText(item));
                    QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 \"%2\": %3 < %4").arg(name, combo->itemText(item)).arg(room).arg(needed)));
                }
            }
            // Each tab's label stands out from the background it is drawn on, chosen or not.
            for (const QString &name : {BrowserNames::sharedWithMeButton, BrowserNames::sharedWithOthersButton, BrowserNames::sharedViaLinkButton}) {
                auto *tab = browser->findChild<QPushButton *>(name);
                tab->click();
                QCoreApplication::processEvents();
                for (const QString &other : {BrowserNames::sharedWithMeButton, BrowserNames::sharedWithOthersButton, BrowserNames::sharedViaLinkButton}) {
                    auto *shown = browser->findChild<QPushButton *>(other);
                    const double contrast = buttonLabelContrast(*shown);
                    // The chosen tab is body text; the others are muted, as large hints are.
                    const double least = shown->isChecked() ? 4.5 : 3.0;
                    QVERIFY2(contrast >= least, qPrintable(QStringLiteral("%1 %2 (chosen: %3): contrast %4 < %5").arg(mode, other, name).arg(contrast).arg(least)));
                }
            }
            // The first tab again, as a user comes to the page.
            for (const QString &name : {BrowserNames::sharedWithMeButton, BrowserNames::shareFilterShares}) {
                // A button that is checked already is left alone, so the click neither switches it
                // off nor starts another load.
                if (auto *button = browser->findChild<QPushButton *>(name); !button->isChecked()) {
                    button->click();
                }
            }
            // The clicks above have started loads. The first tab's list, with its single row, has
            // to be in before the screenshot is taken and the next size begins.
            QTRY_VERIFY_WITH_TIMEOUT(!browser->_secondaryListingJob && browser->_fileModel->rowCount() == 1, waitMsPavoroFileBrowserShares);
            // The crumb of the place shown is drawn in that weight as well.
            QVERIFY(browser->_rootButton->property(BrowserNames::breadcrumbCurrentProperty).toBool());
            QVERIFY2(heavyTextFits(*browser->_rootButton), qPrintable(browser->_rootButton->text()));
            QVERIFY(!saveScreenshot(&window, QStringLiteral("shares-%1-%2x%3").arg(mode).arg(size.width()).arg(size.height())).isEmpty());
        }
    }

private:
    /** Whether the button's text and icon fit its contents in weight 600, as the style sheet draws a chosen tab, chip or crumb. */
    static bool heavyTextFits(const QPushButton &button)
    {
        // The style's answer depends on the option. initFrom fills in just the general state of
        // the widget, so text, icon and icon size are added by hand.
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        option.icon = button.icon();
        option.iconSize = button.iconSize();
        // Has the style treat the button as checked whatever its real state, so the padding of the
        // chosen look counts. The crumb, for example, is measured this way as well.
        option.state |= QStyle::State_On;
        QFont heavy = button.font();
        // The weight is set here because the button's own font need not show the one the style
        // sheet applies to a chosen state. Heavier text is usually wider.
        heavy.setWeight(QFont::DemiBold);
        // An icon takes its width and a gap of 4 pixels: one 16 pixels wide adds 20 to what the
        // text needs. Without an icon nothing is added.
        const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
        const int needed = QFontMetrics(heavy).horizontalAdvance(button.text()) + icon;
        const int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
        if (room < needed) {
            // The caller's failure message names the button but not the widths, so they are logged
            // here.
            qWarning() << button.objectName() << button.text() << room << "<" << needed;
        }
        return room >= needed;
    }

    /** The width a combo box gives its current text in the look it is drawn in. */
    static int comboTextRoom(const QComboBox &combo)
    {
        // Asks the style for the edit field's rectangle, which leaves out the arrow and the frame.
        // Going through the widget's own style takes the padding of the style sheet into account.
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        option.editable = combo.isEditable();
        option.currentText = combo.currentText();
        return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width();
    }
};

VX_TEST_MAIN(TestPavoroFileBrowserShares)
#include "testpavorofilebrowser_shares.moc"
