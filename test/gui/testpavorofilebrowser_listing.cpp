// The file browser's folder listing against the loopback server over TLS: the
// request it sends, the rows and status texts of its replies and failures, the
// item-properties request of the details panel, the Deleted files listing of a
// drive's trash, the rows of the workspace catalogue, and the thumbnail pass
// over the rows on screen.

#include "gui/accounts/accountstate.h"
#include "gui/activity/activityitemdelegate.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/versionitemwidget.h"
#include "gui/guiutility.h"
#include "gui/widgets/plaintooltip.h"
#include "gui/workspaces/pavorothumbnails.h"

#include "common/utility.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"
#include "libsync/openapi/oaidrive.h"

#include "server/drivetrash.h"
#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

using namespace VXS;
using namespace VXS::Test;
using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds, not a fixed delay: qWaitFor() and QSignalSpy::wait() return as soon
// as their condition holds, so a passing test spends only the time the reply takes.
constexpr int waitMsPavoroFileBrowserListing = 30000;
// The trailing slash matters: tests append relative paths such as "docs/a.txt" to it directly.
// page() gives the browser the same address without that slash.
const QString spacePathPavoroFileBrowserListing = QStringLiteral("/dav/spaces/s1/");

/** Exposes the connection count of a signal, which QObject keeps to its subclasses. */
struct ConnectionCounter : public QObject
{
    // The signal has to be given through SIGNAL(), the string form receivers() expects. The count
    // covers connections made by anyone, so compare two readings instead of expecting an absolute
    // number.
    static int receiversOf(const QObject *sender, const char *signal)
    {
        return static_cast<const ConnectionCounter *>(sender)->receivers(signal);
    }
};

// Declares the prefixes "d" and "vx" on the root element, so the fragments passed in can use
// <d:...> and <vx:...> without declarations of their own.
QString multistatusPavoroFileBrowserListing(const QString &responses)
{
    return QStringLiteral("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:vx=\"http://owncloud.org/ns\">%1</d:multistatus>").arg(responses);
}

QString responsePavoroFileBrowserListing(const QString &href, const QString &props)
{
    // Both values go in through one arg() call, which does not scan inserted text again. With
    // chained calls an href such as "a%01b" would be taken for place marker 1 and swallow the
    // properties.
    return QStringLiteral("<d:response><d:href>%1</d:href><d:propstat><d:prop>%2</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")
        .arg(href, props);
}

// A multistatus reply with a content type the listing accepts. The type is a parameter so that a
// test can send a well-formed body under the wrong one.
HttpResponse listingReplyPavoroFileBrowserListing(const QString &body, const QByteArray &contentType = "application/xml; charset=utf-8")
{
    return HttpResponse::make(207, body.toUtf8(), contentType);
}

/** A drive as the Graph API sends it, read through the model's own JSON reader. */
OpenAPI::OAIDrive driveFromJson(const QJsonObject &json)
{
    // Goes through JSON text because the model is built from a string here; a key misspelt in the
    // test data is therefore not caught by the compiler.
    return OpenAPI::OAIDrive(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

// One entry of a drive's "permissions" array. The kind becomes the key of the identity, so "user"
// and "group" with the same id give two different identities:
// {"roles":["viewer"],"grantedToIdentities":[{"group":{"id":"u1","displayName":"Group"}}]}.
QJsonObject grant(const QStringList &roles, const QString &kind, const QString &id, const QString &name = {})
{
    return QJsonObject{{QStringLiteral("roles"), QJsonArray::fromStringList(roles)},
        {QStringLiteral("grantedToIdentities"),
            QJsonArray{QJsonObject{{kind, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), name}}}}}}};
}

} // namespace


// Each test gets a fresh served directory, account and account state from init(), builds a browser
// with page(), and then sets and reads the browser's members directly. Replies come from the
// served directory unless a test scripts one for a path with setReply(), setHeldReply() or
// addFault(). The server itself is shared by all tests, so what they script has to be cleared
// between them.
class TestPavoroFileBrowserListing : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // The directory behind the space's address. A file put here during a test shows up in the next
    // listing, which countTexts() relies on.
    std::unique_ptr<QTemporaryDir> _tree;
    std::unique_ptr<Account> _account;
    // Built from the raw pointer held by _account, so it must be destroyed before the account.
    std::unique_ptr<AccountState> _state;

    QString local(const QString &relative) const { return _tree->filePath(relative); }

    /** A page on the space "s1" of the loopback server, in the given folder and section. */
    std::unique_ptr<PavoroFileBrowser> page(const QString &path, PavoroFileBrowser::Section section = PavoroFileBrowser::Section::Personal)
    {
        // The browser also keeps a raw pointer to _state. Tests hold the returned object in a
        // local variable, so it is gone before cleanup() resets the state.
        auto browser = std::make_unique<PavoroFileBrowser>(_state.get());
        browser->setCurrentSection(section);
        // The path is absolute, so resolved() keeps only scheme, host and port of the account's
        // address and replaces its path.
        browser->_spaceDavUrl = _account->url().resolved(QUrl(QStringLiteral("/dav/spaces/s1")));
        browser->_spaceId = QStringLiteral("s1");
        // The drive id selects the trash: in the Trash section the request goes to the trash
        // prefix followed by this id, not to _spaceDavUrl.
        browser->_driveId = QStringLiteral("s1");
        // Relative to the space, without a leading slash; an empty path lists the root of the
        // space.
        browser->_path = path;
        return browser;
    }

    /** Reloads and waits until the listing has ended either way. */
    static bool listed(PavoroFileBrowser &browser)
    {
        browser.refresh();
        // True means only that no job is running any more. That also holds after a failed listing
        // or when refresh() started no job, so callers still have to check the rows or the status
        // text. False means the wait ran out.
        return QTest::qWaitFor([&browser] { return !browser._listingJob; }, waitMsPavoroFileBrowserListing);
    }

    // Reads the source model, so the order is the one in which the entries were appended, not the
    // one the sorting proxy shows.
    static QStringList names(const PavoroFileBrowser &browser)
    {
        QStringList result;
        for (int row = 0; row < browser._fileModel->rowCount(); ++row) {
            result.append(browser._fileModel->index(row, 0).data().toString());
        }
        return result;
    }

    // The recorded requests with this method, in the order the server keeps them. Requests a test
    // sends itself through _net count too, so take first() or last() with that in mind.
    QList<RecordedRequest> requests(const QByteArray &method)
    {
        QList<RecordedRequest> result;
        for (const auto &request : _net.server().requests()) {
            if (request.method == method) {
                result.append(request);
            }
        }
        return result;
    }

    // findItems() matches the whole text of column 0 exactly, so a name like "<b>x<i>.txt" needs
    // no escaping. An unknown name gives an invalid index, whose data() is empty, and of several
    // equal names the first one wins.
    QModelIndex rowNamed(const PavoroFileBrowser &browser, const QString &name) const
    {
        const auto found = browser._fileModel->findItems(name);
        return found.isEmpty() ? QModelIndex() : found.first()->index();
    }

    /** Lists these drives on the server and waits until the account's spaces manager has them. */
    bool serveDrives(const QList<GraphDrive> &drives)
    {
        _net.server().graphDrives().setDrives(drives);
        // The spy is connected before the refresh, so the signal has a listener from the start.
        // wait() needs an emission after it is called, which the reply arriving through the event
        // loop provides.
        QSignalSpy updated(_account->spacesManager(), &GraphApi::SpacesManager::updated);
        _account->spacesManager()->refresh();
        return updated.wait(waitMsPavoroFileBrowserListing);
    }

private Q_SLOTS:
    // Runs once for the whole class, while init() and cleanup() run around every test and every
    // data row.
    void initTestCase() { VX_START_NETWORK(_net); }

    void init()
    {
        // Drops what the previous test left on the shared server before anything new is set up.
        _net.reset();
        _tree = std::make_unique<QTemporaryDir>();
        QVERIFY(_tree->isValid());
        // The sizes matter later: "hello" is 5 bytes, "abc" 3 and "deep" 4, and the status text of
        // docs adds them up. docs/empty has no content and serves the text for an empty folder.
        VX_WRITE_FILE(local(QStringLiteral("docs/a.txt")), "hello");
        VX_WRITE_FILE(local(QStringLiteral("docs/<b>x<i>.txt")), "abc");
        VX_WRITE_FILE(local(QStringLiteral("docs/sub/deep.txt")), "deep");
        QVERIFY(QDir().mkpath(local(QStringLiteral("docs/empty"))));
        // Maps the space's address to the temporary directory; PROPFIND, GET and DELETE below this
        // prefix then work on real files.
        _net.server().serveDirectory(spacePathPavoroFileBrowserListing, _tree->path());
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
    }

    // QtTest calls this after a failed test as well, so the next one starts clean.
    void cleanup()
    {
        // The server stops using the directory before the directory is deleted. After that the
        // state goes before the account it points to.
        _net.server().stopServing(spacePathPavoroFileBrowserListing);
        _state.reset();
        _account.reset();
        _tree.reset();
    }

    void listingRequestAndRows()
    {
        // Set on the server before the listing, so that the favorite flag of a.txt can only come
        // from the reply. "sub" below is the counterpart without it.
        QVERIFY(_net.server().setFavorite(spacePathPavoroFileBrowserListing + QStringLiteral("docs/a.txt"), true));
        auto browser = page(QStringLiteral("docs"));
        QVERIFY(listed(*browser));

        const auto sent = requests("PROPFIND");
        // One listing costs exactly one request, with no separate one for the folder's own
        // properties.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, spacePathPavoroFileBrowserListing + QStringLiteral("docs"));
        QVERIFY(sent.first().tls);
        // Depth 1 asks for the folder itself and its direct children, which is why the folder's
        // permissions come with the same reply.
        QCOMPARE(sent.first().header("Depth"), QByteArray("1"));
        QCOMPARE(sent.first().header("Prefer"), QByteArray("return=minimal"));
        // Closes the element as well as naming its namespace: "<size " + ns gives <size
        // xmlns="..."/>. These properties declare the namespace one by one, while the DAV: ones
        // use the prefix "d".
        const QByteArray ns = QByteArray("xmlns=\"") + VXS::privateNamespace + "\"/>";
        // Compared byte for byte, including the order of the properties and the final newline. A
        // property added to the listing has to be added here at the same place.
        QCOMPARE(sent.first().body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getcontentlength/>"
            "<d:getlastmodified/><d:getetag/><size "
                + ns + "<permissions " + ns + "<favorite " + ns + "<privatelink " + ns + "<trashbin-original-filename " + ns
                + "<trashbin-original-location " + ns + "<trashbin-delete-datetime " + ns + "<fileid " + ns + "<id " + ns
                + "</d:prop></d:propfind>\n");

        // Direct children only; the folder's own entry gives its permissions.
        QCOMPARE(names(*browser), (QStringList{QStringLiteral("<b>x<i>.txt"), QStringLiteral("a.txt"), QStringLiteral("empty"), QStringLiteral("sub")}));
        QCOMPARE(browser->_folderPermissions, QStringLiteral("RDNVCK"));
        QVERIFY(browser->_folderPermissionsKnown);
        QVERIFY(browser->_listingComplete);
        const QModelIndex a = rowNamed(*browser, QStringLiteral("a.txt"));
        QVERIFY(a.data(FavoriteRole).toBool());
        QVERIFY(a.data(FavoriteKnownRole).toBool());
        // The path is relative to the space, not to the listed folder, so it can be appended to
        // the space address for a request on the item.
        QCOMPARE(a.data(ItemPathRole).toString(), QStringLiteral("docs/a.txt"));
        QCOMPARE(a.data(PermissionsRole).toString(), QStringLiteral("RDNVW"));
        QVERIFY(!a.data(ETagRole).toString().isEmpty());
        QVERIFY(!a.data(FileIdRole).toString().isEmpty());
        // The sort key is the plain number of bytes, 5 for "hello". Sorting by the displayed text
        // would put "10 kB" before "9 kB".
        QCOMPARE(a.siblingAtColumn(1).data(SortKeyRole).toLongLong(), 5);
        QVERIFY(!rowNamed(*browser, QStringLiteral("sub")).data(FavoriteRole).toBool());
        // A name that looks like markup is shown as text in its tooltip.
        const QModelIndex markup = rowNamed(*browser, QStringLiteral("<b>x<i>.txt"));
        QCOMPARE(markup.data(Qt::ToolTipRole).toString(), plainToolTip(QStringLiteral("<b>x<i>.txt")));
        // Guards the line above: if plainToolTip() itself stopped escaping, both sides there would
        // still be equal.
        QVERIFY(!markup.data(Qt::ToolTipRole).toString().contains(QLatin1String("<b>")));

        // The 4 bytes are those of sub/deep.txt: the size the server reports for a folder counts
        // towards the total, though its content is not listed.
        const QString total = Utility::octetsToString(5 + 3 + 4);
        QCOMPARE(browser->_statusText, QStringLiteral("4 item(s) (%1)").arg(total));
    }

    // The total is left out when it is zero, whether the rows are folders without content or files
    // without bytes. A folder without entries gets a sentence instead of "0 item(s)".
    void countTexts_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty folder") << QStringLiteral("docs/empty") << QStringLiteral("This folder is empty.");
        QTest::newRow("only folders") << QStringLiteral("folders") << QStringLiteral("2 item(s)");
        QTest::newRow("files of total 0") << QStringLiteral("zeros") << QStringLiteral("2 item(s)");
    }

    void countTexts()
    {
        QFETCH(QString, folder);
        QFETCH(QString, text);
        // Every data row creates all these folders and then lists just the one it names.
        QVERIFY(QDir().mkpath(local(QStringLiteral("folders/one"))));
        QVERIFY(QDir().mkpath(local(QStringLiteral("folders/two"))));
        VX_WRITE_FILE(local(QStringLiteral("zeros/a")), "");
        VX_WRITE_FILE(local(QStringLiteral("zeros/b")), "");
        auto browser = page(folder);
        QVERIFY(listed(*browser));
        QCOMPARE(browser->_statusText, text);
    }

    // A listing belongs to the job that is current when its result arrives. The first half shows
    // this with a real late reply, the second by calling the handlers directly.
    void staleRepliesIgnored()
    {
        // The listing of docs is held back while the user goes up to the root.
        _net.server().setHeldReply("PROPFIND", spacePathPavoroFileBrowserListing + QStringLiteral("docs"), listingReplyPavoroFileBrowserListing(multistatusPavoroFileBrowserListing(responsePavoroFileBrowserListing(
            spacePathPavoroFileBrowserListing + QStringLiteral("docs/late.txt"), QString()))));
        auto browser = page(QStringLiteral("docs"));
        browser->refresh();
        // Waits until the request has reached the server. Without this the browser could move on
        // before the first listing was really under way.
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroFileBrowserListing));
        QPointer<AbstractNetworkJob> first = browser->_listingJob;
        // Sets the path to the root without going through the navigation; the refresh() in
        // listed() then replaces the pending job.
        browser->_path.clear();
        QVERIFY(listed(*browser));
        _net.server().releaseHeldReplies();
        // A fixed wait, because a reply that is ignored gives no signal to wait for. It leaves the
        // released reply time to arrive and be dropped.
        QTest::qWait(200);
        QVERIFY(!names(*browser).contains(QStringLiteral("late.txt")));
        QCOMPARE(names(*browser), QStringList{QStringLiteral("docs")});

        // A job that is not the current one changes nothing, whichever handler it reaches.
        PropfindJob stale(_account.get(), browser->_spaceDavUrl, QString(), PropfindJob::Depth::One);
        const QString status = browser->_statusText;
        // The three ways a job reports: an entry, a failure and the end. An accepted entry would
        // add x.txt, and an accepted failure would empty the list and replace the status text.
        browser->onListingEntry(&stale, spacePathPavoroFileBrowserListing + QStringLiteral("x.txt"), {});
        browser->onListingFailed(&stale);
        browser->onListingFinished(&stale);
        QCOMPARE(names(*browser), QStringList{QStringLiteral("docs")});
        QCOMPARE(browser->_statusText, status);
    }

    void failuresEmptyTheList_data()
    {
        // A reply that would be accepted as it stands: the folder itself and one child. The rows
        // below change one thing each, so the failure has a single cause.
        const QString good = responsePavoroFileBrowserListing(spacePathPavoroFileBrowserListing + QStringLiteral("docs/"), QString())
            + responsePavoroFileBrowserListing(spacePathPavoroFileBrowserListing + QStringLiteral("docs/a.txt"), QStringLiteral("<d:getcontentlength>5</d:getcontentlength>"));
        const QString invalid = QStringLiteral("The server did not return a valid folder listing.");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("text");
        // The stars are wildcards: only the start of the message and the status code are fixed,
        // and the wording between them is left open.
        QTest::newRow("404") << HttpResponse::make(404) << QStringLiteral("Could not load this folder: *404*");
        QTest::newRow("207 as text/xml") << listingReplyPavoroFileBrowserListing(multistatusPavoroFileBrowserListing(good), "text/xml") << invalid;
        // The foreign entry comes after two good ones, so this also shows that rows already read
        // are thrown away when a later href is outside the folder.
        QTest::newRow("href outside the folder") << listingReplyPavoroFileBrowserListing(multistatusPavoroFileBrowserListing(good + responsePavoroFileBrowserListing(QStringLiteral("/dav/spaces/s2/evil.txt"), QString())))
                                                 << invalid;
        // The closing multistatus tag has 16 characters, so cutting 20 also takes the last 4 of
        // the final "</d:response>". The folder's own entry is still complete, and the error comes
        // only after it.
        QTest::newRow("broken XML") << listingReplyPavoroFileBrowserListing(multistatusPavoroFileBrowserListing(good).chopped(20)) << invalid;
    }

    void failuresEmptyTheList()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, text);
        auto browser = page(QStringLiteral("docs"));
        _net.server().setReply("PROPFIND", spacePathPavoroFileBrowserListing + QStringLiteral("docs"), reply);
        // listed() is true here as well, since a failure also ends the job. The checks below tell
        // the two outcomes apart.
        QVERIFY(listed(*browser));
        QCOMPARE(browser->_fileModel->rowCount(), 0);
        // This flag separates a failed listing from a folder that is really empty; both have no
        // rows.
        QVERIFY(!browser->_listingComplete);
        // The expected text is used as a pattern for all rows, with everything but the stars taken
        // literally. Unanchored means it may match anywhere in the status text. A star does not
        // cross a path separator, so "404" has to come before any slash in the message.
        QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(text, QRegularExpression::UnanchoredWildcardConversion))
                     .match(browser->_statusText)
                     .hasMatch(),
            qPrintable(browser->_statusText));
    }

    void scriptedEntriesFiltered()
    {
        // Two levels down, ".", "..", a control character: the list shows only the plain child.
        const QString docs = spacePathPavoroFileBrowserListing + QStringLiteral("docs/");
        // The first entry is the folder itself and supplies the permissions "R" without becoming a
        // row. "a%01b" decodes to a name with the character U+0001 in it.
        _net.server().setReply("PROPFIND", spacePathPavoroFileBrowserListing + QStringLiteral("docs"),
            listingReplyPavoroFileBrowserListing(multistatusPavoroFileBrowserListing(responsePavoroFileBrowserListing(docs, QStringLiteral("<vx:permissions>R</vx:permissions>")) + responsePavoroFileBrowserListing(docs + QStringLiteral("sub/b.txt"), QString())
                + responsePavoroFileBrowserListing(docs + QStringLiteral("."), QString()) + responsePavoroFileBrowserListing(docs + QStringLiteral(".."), QString())
                + responsePavoroFileBrowserListing(docs + QStringLiteral("a%01b"), QString()) + responsePavoroFileBrowserListing(docs + QStringLiteral("ok.txt"), QString()))));
        auto browser = page(QStringLiteral("docs"));
        QVERIFY(listed(*browser));
        // ok.txt comes without a single property and is still listed. As it has no size, the
        // status text has no total either.
        QCOMPARE(names(*browser), QStringList{QStringLiteral("ok.txt")});
        QCOMPARE(browser->_folderPermissions, QStringLiteral("R"));
        QCOMPARE(browser->_statusText, QStringLiteral("1 item(s)"));
    }

    void stallIsBoundedByTheListingTimeout()
    {
        _net.server().addFault("PROPFIND", spacePathPavoroFileBrowserListing + QStringLiteral("docs"), HttpResponse::Fault::Stall);
        auto browser = page(QStringLiteral("docs"));
        // refresh() instead of listed(): the server does not answer, so waiting for the end would
        // take the full timeout.
        browser->refresh();
        QVERIFY(browser->_listingJob);
        // Checks the limit set on the job instead of waiting for it to expire, which keeps the
        // test short.
        QCOMPARE(browser->_listingJob->timeoutSec(), 30s);
        QCOMPARE(browser->_statusText, QStringLiteral("Loading files…"));
        // Ends the stalled listing at once, so the test does not leave it to run into its 30
        // seconds.
        browser->cancelLoading();
    }

    void nothingSentWithoutAUsableSpace_data()
    {
        // A keyword that the test body turns into one change to a browser that would otherwise
        // list normally.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("text");
        QTest::newRow("http space URL") << QStringLiteral("http") << QStringLiteral("The server returned an invalid space address.");
        QTest::newRow("space URL with a query") << QStringLiteral("query") << QStringLiteral("The server returned an invalid space address.");
        QTest::newRow("space URL with a fragment") << QStringLiteral("fragment") << QStringLiteral("The server returned an invalid space address.");
        QTest::newRow("no space yet") << QStringLiteral("none") << QStringLiteral("Waiting for your spaces. Use Sync to check your connection.");
        // The drive id is not empty in this case but "../s1", which is not a single path segment.
        // The page answers as it does when the trash cannot be addressed at all.
        QTest::newRow("trash without drive id") << QStringLiteral("trash") << QStringLiteral("Deleted files are not available for this space.");
        QTest::newRow("signed out") << QStringLiteral("signed out")
                                    << QStringLiteral("Sign in to browse your files. You can open synced folders from Sync.");
    }

    void nothingSentWithoutAUsableSpace()
    {
        QFETCH(QString, change);
        QFETCH(QString, text);
        auto browser = page(QStringLiteral("docs"));
        // Works on a copy that is written back for every row. For "trash" and "signed out" it
        // stays unchanged, so there the refusal cannot come from the space address.
        QUrl url = browser->_spaceDavUrl;
        if (change == QLatin1String("http")) {
            url.setScheme(QStringLiteral("http"));
        } else if (change == QLatin1String("query")) {
            url.setQuery(QStringLiteral("x=1"));
        } else if (change == QLatin1String("fragment")) {
            url.setFragment(QStringLiteral("f"));
        } else if (change == QLatin1String("none")) {
            url.clear();
        } else if (change == QLatin1String("trash")) {
            browser->setCurrentSection(PavoroFileBrowser::Section::Trash);
            browser->_driveId = QStringLiteral("../s1");
        } else if (change == QLatin1String("signed out")) {
            _state->signOutByUi();
        }
        browser->_spaceDavUrl = url;
        // Only requests made from here on count.
        _net.server().clearRequests();
        browser->refresh();
        // Checked right after refresh(), without running the event loop: the refusal happens
        // before a job is created, not when one fails.
        QVERIFY(!browser->_listingJob);
        QCOMPARE(browser->_statusText, text);
        // Gives a request sent against expectation time to reach the server and be recorded before
        // the list is checked.
        QTest::qWait(100);
        QVERIFY(requests("PROPFIND").isEmpty());
    }

    void trashListing()
    {
        // Has to come before the deletions, so that the server keeps the deleted items instead of
        // losing them.
        QVERIFY(_net.server().enableTrash(QStringLiteral("s1"), spacePathPavoroFileBrowserListing));
        for (const QString &path : {QStringLiteral("docs/a.txt"), QStringLiteral("docs/sub")}) {
            // The deletions are sent by the fixture, not by the browser, so the test depends on
            // nothing but the trash listing itself.
            const auto reply = _net.sendAndWait("DELETE", _net.tlsUrl(spacePathPavoroFileBrowserListing + path));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        }
        // The served directory shows what a client sees: the items are gone from it.
        QVERIFY(!QFile::exists(local(QStringLiteral("docs/a.txt"))));
        QVERIFY(!QFile::exists(local(QStringLiteral("docs/sub"))));
        QCOMPARE(_net.server().trash(QStringLiteral("s1"))->items().size(), 2);

        auto browser = page(QStringLiteral("docs"), PavoroFileBrowser::Section::Trash);
        QVERIFY(listed(*browser));
        // The folder "docs" given to page() plays no part here: the request goes to the root of
        // the drive's trash.
        QCOMPARE(requests("PROPFIND").last().path, DriveTrash::pathPrefix + QStringLiteral("s1"));
        QCOMPARE(names(*browser), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub")}));
        const QModelIndex a = browser->_fileModel->index(0, 0);
        QVERIFY(a.data(InTrashRole).toBool());
        // The place it was deleted from, where a restore puts it back.
        QCOMPARE(a.data(TrashOriginRole).toString(), QStringLiteral("docs/a.txt"));
        // In this section column 3 shows the original location, and column 2 sorts by the time of
        // deletion.
        QCOMPARE(a.siblingAtColumn(3).data().toString(), QStringLiteral("docs/a.txt"));
        // Trash keys are not the names.
        QVERIFY(a.data(ItemPathRole).toString() != QLatin1String("a.txt"));
        const QDateTime deleted = a.siblingAtColumn(2).data(SortKeyRole).toDateTime();
        QVERIFY(deleted.isValid());
        // Ten minutes of tolerance either way: close enough to prove the time is that of this run,
        // wide enough for a slow machine.
        QVERIFY(qAbs(deleted.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        QVERIFY(browser->_fileModel->index(1, 0).data(IsFolderRole).toBool());

        // Depth 0 of the trash root answers the root alone.
        const auto root = _net.sendAndWait("PROPFIND", _net.tlsUrl(DriveTrash::pathPrefix + QStringLiteral("s1")), QByteArray(), {{"Depth", "0"}});
        const QByteArray body = root->readAll();
        QCOMPARE(root->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 207);
        QCOMPARE(body.count("<d:response>"), 1);
        QVERIFY(!body.contains("trashbin-original-filename"));
    }

    void itemProperties()
    {
        auto browser = page(QStringLiteral("docs"));
        QVERIFY(listed(*browser));
        const QModelIndex a = rowNamed(*browser, QStringLiteral("a.txt"));
        // The listing has already filled in correct values. They are overwritten with wrong ones,
        // so that a correct value afterwards can only come from the item's own request.
        browser->_fileModel->setData(a, QStringLiteral("R"), PermissionsRole);
        browser->_fileModel->setData(a, QStringLiteral("\"old\""), ETagRole);
        // loadItemProperties() works on the row in _detailsIndex; setting it directly stands for
        // opening the details panel on that row.
        browser->_detailsIndex = a;
        browser->loadItemProperties();
        QVERIFY(browser->_itemPropertiesJob);
        QCOMPARE(browser->_itemPropertiesJob->timeoutSec(), 15s);
        // The flag is set once the reply has been handled, so the values can be read as soon as it
        // is true. The plain index stays valid because no rows are added or removed meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return a.data(PropertiesLoadedRole).toBool(); }, waitMsPavoroFileBrowserListing));
        QCOMPARE(a.data(PermissionsRole).toString(), QStringLiteral("RDNVW"));
        QVERIFY(a.data(ETagRole).toString() != QLatin1String("\"old\""));
        // The last request, since the first PROPFIND was the listing. Depth 0 asks for the item
        // alone, even if it were a folder.
        const auto sent = requests("PROPFIND").last();
        QCOMPARE(sent.header("Depth"), QByteArray("0"));
        QCOMPARE(sent.path, spacePathPavoroFileBrowserListing + QStringLiteral("docs/a.txt"));
    }

    // An answer without permissions is not used in part: the new ETag beside the empty element is
    // dropped too, and the row keeps what the listing gave it. It is still marked as loaded.
    void itemPropertiesNeedPermissions()
    {
        auto browser = page(QStringLiteral("docs"));
        QVERIFY(listed(*browser));
        const QModelIndex a = rowNamed(*browser, QStringLiteral("a.txt"));
        const QString etag = a.data(ETagRole).toString();
        _net.server().setReply("PROPFIND", spacePathPavoroFileBrowserListing + QStringLiteral("docs/a.txt"),
            listingReplyPavoroFileBrowserListing(multistatusPavoroFileBrowserListing(responsePavoroFileBrowserListing(spacePathPavoroFileBrowserListing + QStringLiteral("docs/a.txt"),
                QStringLiteral("<vx:permissions></vx:permissions><d:getetag>\"new\"</d:getetag>")))));
        browser->_detailsIndex = a;
        browser->loadItemProperties();
        QVERIFY(QTest::qWaitFor([&] { return a.data(PropertiesLoadedRole).toBool(); }, waitMsPavoroFileBrowserListing));
        QCOMPARE(a.data(ETagRole).toString(), etag);
        QCOMPARE(a.data(PermissionsRole).toString(), QStringLiteral("RDNVW"));
    }

    void itemPropertiesForALeftRowIgnored()
    {
        auto browser = page(QStringLiteral("docs"));
        QVERIFY(listed(*browser));
        const QModelIndex a = rowNamed(*browser, QStringLiteral("a.txt"));
        const QModelIndex other = rowNamed(*browser, QStringLiteral("sub"));
        // The held reply would change the permissions from "RDNVW" to "RW", which makes a wrongly
        // applied reply visible.
        _net.server().setHeldReply("PROPFIND", spacePathPavoroFileBrowserListing + QStringLiteral("docs/a.txt"),
            listingReplyPavoroFileBrowserListing(multistatusPavoroFileBrowserListing(responsePavoroFileBrowserListing(spacePathPavoroFileBrowserListing + QStringLiteral("docs/a.txt"), QStringLiteral("<vx:permissions>RW</vx:permissions>")))));
        browser->_detailsIndex = a;
        browser->loadItemProperties();
        // A QPointer turns null when its object is destroyed. It thus shows that this job is gone,
        // whatever the browser's own member points to by then.
        QPointer<AbstractNetworkJob> job = browser->_itemPropertiesJob;
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroFileBrowserListing));
        // The details panel moves to another row while the reply is under way. The result must go
        // neither to the row that asked nor to the one now shown.
        browser->_detailsIndex = other;
        _net.server().releaseHeldReplies();
        QVERIFY(QTest::qWaitFor([&] { return !job; }, waitMsPavoroFileBrowserListing));
        // The row that was left is not marked as loaded, so its missing properties are not taken
        // for present ones.
        QVERIFY(!a.data(PropertiesLoadedRole).toBool());
        QVERIFY(!other.data(PropertiesLoadedRole).toBool());
        QCOMPARE(a.data(PermissionsRole).toString(), QStringLiteral("RDNVW"));
    }

    void workspaceRows_data()
    {
        QTest::addColumn<QJsonObject>("drive");
        QTest::addColumn<QStringList>("texts"); // columns 1 to 3
        QTest::addColumn<bool>("disabled");
        const QJsonObject root{{QStringLiteral("id"), QStringLiteral("root-1")}, {QStringLiteral("webDavUrl"), QStringLiteral("https://127.0.0.1/dav/spaces/w1")}};
        // Merges the first argument into the drive's "root" object and the second into the drive
        // itself; a key given twice takes the later value. "deleted" and "permissions" belong to
        // the root, "quota" to the drive.
        const auto withRoot = [&root](const QJsonObject &extra, const QJsonObject &driveExtra = {}) {
            QJsonObject r = root;
            for (auto it = extra.begin(); it != extra.end(); ++it) {
                r.insert(it.key(), it.value());
            }
            QJsonObject drive{{QStringLiteral("id"), QStringLiteral("w1")}, {QStringLiteral("name"), QStringLiteral("W")},
                {QStringLiteral("description"), QStringLiteral("<b>x</b>")}, {QStringLiteral("root"), r}};
            for (auto it = driveExtra.begin(); it != driveExtra.end(); ++it) {
                drive.insert(it.key(), it.value());
            }
            return drive;
        };
        // The em dash, shown in a cell that has no value.
        const QString none = QString(QChar(0x2014));
        QTest::newRow("trashed root") << withRoot({{QStringLiteral("deleted"), QJsonObject{{QStringLiteral("state"), QStringLiteral("trashed")}}}})
                                      << QStringList{none, none, none} << true;
        // User u1 appears twice under different roles and counts once. Group u1 counts separately
        // despite the same id, and the user without an id is left out of both columns. That gives
        // three members, u1, u2 and the group, and the managers sorted by name: "Anna, bea".
        const QJsonArray people{grant({QStringLiteral("manager")}, QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("bea")),
            grant({QStringLiteral("312c0871-5ef7-4b3a-85b6-0e4074c64049")}, QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("bea")),
            grant({QStringLiteral("manager")}, QStringLiteral("user"), QStringLiteral("u2"), QStringLiteral("Anna")),
            grant({QStringLiteral("viewer")}, QStringLiteral("group"), QStringLiteral("u1"), QStringLiteral("Group")),
            grant({QStringLiteral("manager")}, QStringLiteral("user"), QString(), QStringLiteral("No id"))};
        // 999999 / 1024 = 976.56, shown without decimals as "977 kB".
        QTest::newRow("manager through two permissions")
            << withRoot({{QStringLiteral("permissions"), people}}, {{QStringLiteral("quota"), QJsonObject{{QStringLiteral("remaining"), 999999}}}})
            << QStringList{QStringLiteral("Anna, bea"), QStringLiteral("3"), QStringLiteral("977 kB")} << false;
        // 1572864 / 1048576 = 1.5; megabytes are shown with one decimal.
        QTest::newRow("a megabyte and a half remaining") << withRoot({}, {{QStringLiteral("quota"), QJsonObject{{QStringLiteral("remaining"), 1572864}}}})
                                                        << QStringList{none, none, QStringLiteral("1.5 MB")} << false;
        // A negative amount is treated as unknown and gives the dash, not "-3 bytes" or zero.
        QTest::newRow("negative remaining") << withRoot({}, {{QStringLiteral("quota"), QJsonObject{{QStringLiteral("remaining"), -3}}}})
                                            << QStringList{none, none, none} << false;
    }

    void workspaceRows()
    {
        QFETCH(QJsonObject, drive);
        QFETCH(QStringList, texts);
        QFETCH(bool, disabled);
        auto browser = page(QString());
        // The shown name is passed separately and wins over the drive's own "W".
        browser->appendWorkspace(driveFromJson(drive), QStringLiteral("Shown name"));
        QCOMPARE(browser->_workspaceModel->rowCount(), 1);
        QCOMPARE(browser->_workspaceModel->columnCount(), 6);
        const QModelIndex name = browser->_workspaceModel->index(0, 0);
        QCOMPARE(name.data().toString(), QStringLiteral("Shown name"));
        QCOMPARE(name.data(RootIdRole).toString(), QStringLiteral("root-1"));
        QCOMPARE(name.data(DriveIdRole).toString(), QStringLiteral("w1"));
        QCOMPARE(name.data(RootDavUrlRole).toUrl(), QUrl(QStringLiteral("https://127.0.0.1/dav/spaces/w1")));
        QCOMPARE(name.data(DisabledRole).toBool(), disabled);
        QCOMPARE(name.data(DescriptionRole).toString(), QStringLiteral("<b>x</b>"));
        // The row carries the complete drive, so later actions can read it from the model without
        // asking the spaces manager again.
        QCOMPARE(name.data(DriveRole).value<OpenAPI::OAIDrive>().getId(), QStringLiteral("w1"));
        // For a disabled workspace the state replaces the description in the tooltip; the
        // description itself stays available through its role.
        QCOMPARE(name.data(Qt::ToolTipRole).toString(), disabled ? QStringLiteral("Disabled") : plainToolTip(QStringLiteral("<b>x</b>")));
        for (int column = 1; column <= 3; ++column) {
            const QModelIndex cell = browser->_workspaceModel->index(0, column);
            QCOMPARE(cell.data().toString(), texts.at(column - 1));
            // Columns that show no value have no sort key, except the manager text.
            QCOMPARE(cell.data(SortKeyRole).isValid(), column == 1 || cell.data().toString() != QString(QChar(0x2014)));
        }
        // None of the test drives has a value for column 4, so it shows the dash throughout.
        QCOMPARE(browser->_workspaceModel->index(0, 4).data().toString(), QString(QChar(0x2014)));
    }

    // The rows are rebuilt whenever the catalogue changes, but the Space object outlives them. A
    // new connection per rebuild would run the handler once more for each one when the image
    // changes.
    void workspaceImageConnectedOnce()
    {
        GraphDrive drive;
        drive.id = QStringLiteral("w1");
        drive.name = QStringLiteral("Projects");
        drive.rootPath = spacePathPavoroFileBrowserListing;
        QVERIFY(serveDrives({drive}));
        GraphApi::Space *space = _account->spacesManager()->space(QStringLiteral("w1"));
        QVERIFY(space);
        auto browser = page(QString());
        // Read after the browser exists, so connections made by its constructor or by other
        // objects are part of the baseline.
        const int before = ConnectionCounter::receiversOf(space, SIGNAL(imageChanged()));
        const OpenAPI::OAIDrive model = space->drive();
        for (int rebuild = 0; rebuild < 3; ++rebuild) {
            // Removing the rows does not disconnect anything from the Space, so appendWorkspace()
            // has to recognise a space it is already connected to.
            browser->_workspaceModel->removeRows(0, browser->_workspaceModel->rowCount());
            browser->appendWorkspace(model, space->displayName());
        }
        // Exactly one more: no increase would mean the image is not followed, and three would be
        // one for each rebuild.
        QCOMPARE(ConnectionCounter::receiversOf(space, SIGNAL(imageChanged())), before + 1);
    }

    void thumbnailsOfVisibleRows()
    {
        // Previews stay on their way, so that what was asked for can be counted.
        _net.server().setHeldReply("GET", spacePathPavoroFileBrowserListing + QStringLiteral("*"), HttpResponse::make(404));
        auto browser = page(QString());
        // Of the 60 rows, 1, 21 and 41 are folders, and the 12 with a remainder of 2 by 5 are text
        // files. The two sets do not overlap, which leaves 45 images, more than fit on the screen.
        for (int row = 0; row < 60; ++row) {
            QString name = QStringLiteral("img%1.png").arg(row, 2, 10, QLatin1Char('0'));
            // Folders sort first: a few of them, so that the screen also shows files.
            const bool folder = row % 20 == 1;
            if (row % 5 == 2) {
                name = QStringLiteral("img%1.txt").arg(row, 2, 10, QLatin1Char('0'));
            }
            // The items are filled with the roles the thumbnail pass needs, as a listing would do
            // it. appendRow() hands them over to the model, which deletes them.
            auto *item = new QStandardItem(name);
            item->setData(name, ItemPathRole);
            item->setData(folder, IsFolderRole);
            item->setData(name, SortKeyRole);
            item->setData(browser->_spaceDavUrl, BaseUrlRole);
            item->setData(QStringLiteral("\"e\""), ETagRole);
            browser->_fileModel->appendRow({item, new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem});
        }
        browser->resize(900, 600);
        browser->show();
        // Row positions are only meaningful once the window is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        QTreeView *view = browser->_fileTable;
        QVERIFY(view->isVisible());

        QSignalSpy passes(browser->_thumbnailTimer, &QTimer::timeout);
        // The five scroll steps and the return to the top happen without the event loop running in
        // between. They must be gathered into one pass of the timer, not one each.
        for (int step = 1; step <= 5; ++step) {
            view->verticalScrollBar()->setValue(step);
        }
        view->verticalScrollBar()->setValue(0);
        QVERIFY(passes.wait(waitMsPavoroFileBrowserListing));
        // Leaves time for a second pass, which would show up in the count below.
        QTest::qWait(200);
        QCOMPARE(passes.size(), 1);

        // Only rows on screen, no folders, only image suffixes.
        int expected = 0;
        int lastVisible = -1;
        for (int row = 0; row < browser->_filesProxy->rowCount(); ++row) {
            const QModelIndex index = browser->_filesProxy->index(row, 0);
            const QRect rect = view->visualRect(index);
            // A row that is partly visible counts as on screen; it is skipped only if it lies
            // entirely below or above the viewport.
            if (rect.top() >= view->viewport()->height() || rect.bottom() < 0) {
                continue;
            }
            lastVisible = row;
            if (!index.data(IsFolderRole).toBool() && PavoroThumbnails::supportsSuffix(index.data().toString())) {
                ++expected;
            }
        }
        // Without these two checks the comparison could hold for the wrong reason: with no image
        // in view, or with all 60 rows visible and nothing to leave out.
        QVERIFY(expected > 0);
        QVERIFY(lastVisible < browser->_filesProxy->rowCount() - 1);
        // Since the server holds back the previews, none has finished, and the pending ones are
        // exactly those asked for.
        QCOMPARE(browser->_thumbnails->pendingCount(), expected);

        // A thumbnail shown on a row that then scrolls away gives the type icon back.
        const QModelIndex first = browser->_filesProxy->mapToSource(browser->_filesProxy->index(0, 0));
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        browser->onThumbnailReady(first, pixmap);
        QVERIFY(first.data(HasThumbnailRole).toBool());
        QCOMPARE(browser->_thumbnailRows.size(), 1);
        view->scrollToBottom();
        // Runs the pass directly instead of waiting for the timer that the scrolling starts.
        browser->requestVisibleThumbnails();
        QVERIFY(!first.data(HasThumbnailRole).toBool());
        // The list of rows with a thumbnail shrinks together with the flag, so it stays bounded by
        // what is on screen and not by the size of the folder.
        QVERIFY(browser->_thumbnailRows.isEmpty());
        // A thumbnail arriving for a row off screen is dropped.
        browser->onThumbnailReady(first, pixmap);
        QVERIFY(!first.data(HasThumbnailRole).toBool());
    }

    void listedFolderLooks()
    {
        auto browser = page(QStringLiteral("docs"));
        browser->resize(1000, 640);
        // The window is on screen before the listing starts, so the picture shows rows that
        // arrived in a visible view.
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
        QVERIFY(listed(*browser));
        QCOMPARE(browser->_fileModel->rowCount(), 4);
        // Only checks that a picture was saved; its content is not compared with anything.
        QVERIFY(!saveScreenshot(browser.get(), QStringLiteral("filebrowser-listing")).isEmpty());
    }

    // One date format and one size unit system across the windows: each entry
    // point that shows a size or a moment gives the text of the one helper.
    void oneFormatAcrossTheWindows_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("shortDate");
        const QDateTime morning(QDate(2026, 12, 17), QTime(3, 6));
        // 1413 / 1024 = 1.38, shown without decimals as "1 kB"; 1698693 / 1048576 = 1.62 in the
        // next row keeps one decimal as "1.6 MB".
        QTest::newRow("1.38 KiB") << qint64(1413) << morning << QStringLiteral("1 kB") << QStringLiteral("12/17/26 3:06 AM");
        // Seven days and twelve hours after the first moment, so that both the AM and the PM form
        // are covered.
        QTest::newRow("1.62 MiB") << qint64(1698693) << morning.addDays(7).addSecs(12 * 3600)
                                  << QStringLiteral("1.6 MB") << QStringLiteral("12/24/26 3:06 PM");
        QTest::newRow("nothing") << qint64(0) << morning << QStringLiteral("0 bytes") << QStringLiteral("12/17/26 3:06 AM");
    }

    void oneFormatAcrossTheWindows()
    {
        QFETCH(qint64, bytes);
        QFETCH(QDateTime, moment);
        QFETCH(QString, sizeText);
        QFETCH(QString, shortDate);
        // The program's default locale follows its language; English (United States) here.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // QCOMPARE leaves the function on failure, so only a scope guard restores the locale in
        // that case too. It is declared after "before", which it refers to, and so runs while that
        // still exists.
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        QCOMPARE(Utility::octetsToString(bytes), sizeText);
        const QString shown = Utility::dateTimeToString(moment);
        // Some locale data puts a narrow no-break space (U+202F) before AM or PM, some a plain
        // one. Only this comparison evens that out; "shown" keeps the original character for the
        // checks below.
        QCOMPARE(QString(shown).replace(QChar(0x202F), QLatin1Char(' ')), shortDate);

        // The browser's listing row.
        auto browser = page(QStringLiteral("docs"));
        // Adds a row from a property map as a PROPFIND reply would give it, without a server. The
        // date travels as an RFC 1123 string, which has whole seconds; the test moments have no
        // fraction, so nothing is lost.
        browser->appendEntry(QStringLiteral("/dav/spaces/s1/docs/x.txt"),
            {{QStringLiteral("getcontentlength"), QString::number(bytes)}, {QStringLiteral("getlastmodified"), Utility::formatRFC1123Date(moment)}},
            QUrl(), QString(), false);
        const QModelIndex row = rowNamed(*browser, QStringLiteral("x.txt"));
        QVERIFY(row.isValid());
        QCOMPARE(row.siblingAtColumn(1).data().toString(), sizeText);
        QCOMPARE(row.siblingAtColumn(2).data().toString(), shown);
        // The cell shows the short format and its tooltip the long one of the same moment.
        QCOMPARE(row.siblingAtColumn(2).data(Qt::ToolTipRole).toString(), Utility::dateTimeToString(moment, QLocale::LongFormat));

        // The version rows of the details panel.
        PavoroFileBrowser::FileVersionItem version;
        version.size = bytes;
        version.lastModified = moment;
        QVERIFY(VersionItemWidget::labelText(version, QStringLiteral("#111827"), QStringLiteral("#6B7280")).contains(QStringLiteral("- ") + sizeText));

        // The Activity tables' time column holds the moment; its painter writes it.
        ActivityItemDelegate delegate;
        // The delegate receives the moment itself and not a text, so the table can sort by time
        // while the painter formats it.
        QCOMPARE(delegate.displayText(moment.toLocalTime(), QLocale()), shown);

        // The link expiry editor writes the day in the same order, with the year in full.
        QCOMPARE(moment.date().toString(Utility::dateEditFormat()), moment.toString(QStringLiteral("M/d/yyyy")));
        // The part before the first space of the short text is the date alone, such as "12/17/26".
        QCOMPARE(Utility::dateToString(moment.date()), shortDate.section(QLatin1Char(' '), 0, 0));
    }
};

// The moc include has to follow the class: it is needed because the Q_OBJECT class is defined in a
// .cpp file, and the generated code refers to the complete class.
VX_TEST_MAIN(TestPavoroFileBrowserListing)
#include "testpavorofilebrowser_listing.moc"
