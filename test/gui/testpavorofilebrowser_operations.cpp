// The file browser's changes on the server against the loopback server over
// TLS: the requests each operation sends, the one gate and its refusals, the
// reply rules and texts, the guards of the callers, the empty-trash run, the
// confirmation dialogs and the single retry after an authentication challenge.

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/deleteconfirmdialog.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"

#include "server/testserver.h"
#include "support/modalanswer.h"
#include "support/networkfixture.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper limit in milliseconds (30 s) for the waits that depend on a reply from the server. Those
// waits return as soon as their condition holds, so a passing run does not spend the time; a
// missing reply does.
constexpr int waitMsPavoroFileBrowserOperations = 30000;
// Ends with a slash so that a test can append an item path directly: with "docs/a.txt" it gives
// "/dav/spaces/p/docs/a.txt". spaceUrl() cuts that slash off again, so both must change together.
const QString spacePrefix = QStringLiteral("/dav/spaces/p/");
// Followed by the key of a deleted item, not by its former path. The segment "p" has to match the
// drive ID that init() gives the page and the drive name passed to trashBin().
const QString trashPrefix = QStringLiteral("/dav/spaces/trash-bin/p/");
const QString itemChanged = QStringLiteral("The selected item changed. Review it and confirm again.");
// Expected when the listing is already unfit before a confirmation opens. A listing that changes
// while the confirmation is open leads to a different text, checked in
// emptyTrashAcceptedAfterAChange().
const QString trashChanged = QStringLiteral("Deleted files changed. Refresh and try again.");

// The tests fill this by position, so the order of the members is part of its use. Members left
// out at the end keep their defaults: {"a.txt", "a.txt", false, "\"e1\""} is a file outside the
// trash without an origin.
struct Row
{
    QString name;
    // Relative to the space, without a leading slash. For a trash row it holds the key of the
    // deleted item instead.
    QString path;
    bool folder = false;
    // Kept with its quotes, exactly as wireShape() expects it in If-Match. Empty means that the
    // request must carry no If-Match at all.
    QString etag;
    bool inTrash = false;
    // Path in the space from which a deleted item came. restoreItem() takes no argument, so this
    // value is what decides the Destination of a restore.
    QString origin;
};

// Builds the body of a 207 reply with one response element for each status line. The default ns
// binds the prefix d to DAV:. Passing an empty string leaves the prefix unbound, which is how the
// "207 not DAV" row gets a body that looks right but is not WebDAV. An empty list gives a
// multistatus without a status.
QByteArray multistatusPavoroFileBrowserOperations(const QStringList &statuses, const QString &ns = QStringLiteral(" xmlns:d=\"DAV:\""))
{
    QString responses;
    for (const auto &status : statuses) {
        responses += QStringLiteral("<d:response><d:href>/a</d:href><d:propstat><d:prop/><d:status>%1</d:status></d:propstat></d:response>").arg(status);
    }
    // The two-argument arg() replaces both places in one pass, so a percent sequence inside the
    // collected responses is not mistaken for a place marker.
    return QStringLiteral("<?xml version=\"1.0\"?><d:multistatus%1>%2</d:multistatus>").arg(ns, responses).toUtf8();
}

} // namespace

// Lets retryAfterAChallenge_data() use a list of replies as a column type. The macro specialises a
// Qt template and therefore has to stand outside the anonymous namespace and the class.
Q_DECLARE_METATYPE(QList<VXS::Test::HttpResponse>)

class TestPavoroFileBrowserOperations : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // Folder on disk that the server offers as the space. init() replaces it, so files written by
    // one test do not show up in the next.
    std::unique_ptr<QTemporaryDir> _served;
    // The state is built on this account and the page on the state, both through raw pointers.
    // Declared in this order, the three are also destroyed from the page back to the account.
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    std::unique_ptr<PavoroFileBrowser> _browser;

    // Dereferences the pointer without a check, so it may be used only between init() and
    // cleanup().
    PavoroFileBrowser &browser() { return *_browser; }
    // Removes the final slash, giving ".../dav/spaces/p" on the TLS port. runOperation() receives
    // this base and the item path as separate arguments.
    QUrl spaceUrl() const { return _net.tlsUrl(spacePrefix.chopped(1)); }

    /** Adds a row to the browser's model and makes it the only selected one. */
    QModelIndex addRow(const Row &row, bool select = true)
    {
        auto *item = new QStandardItem(row.name);
        item->setData(row.path, ItemPathRole);
        item->setData(row.folder, IsFolderRole);
        item->setData(row.etag, ETagRole);
        item->setData(row.inTrash, InTrashRole);
        item->setData(row.origin, TrashOriginRole);
        QList<QStandardItem *> items{item};
        // Columns 1 to 4 get empty items, so that the row has five columns. appendRow() hands the
        // items to the model, which deletes them later.
        for (int column = 1; column < 5; ++column) {
            items.append(new QStandardItem);
        }
        browser()._fileModel->appendRow(items);
        const QModelIndex index = browser()._fileModel->indexFromItem(item);
        if (select) {
            // Selection works on the proxy's indexes, while the new row is known by its index in
            // the source model. Without the mapping the index would belong to the wrong model.
            browser().selectIndex(browser()._filesProxy->mapFromSource(index));
        }
        // This is an index of the source model, so callers map it before selecting. It is a plain
        // QModelIndex and must not be kept across a reload of the list.
        return index;
    }

    /** The requests that change something; listings the page may send are left out. */
    QList<RecordedRequest> changes()
    {
        QList<RecordedRequest> sent;
        for (const auto &request : _net.server().requests()) {
            // The filter looks at the method, not at the sender. A DELETE that a test sends itself
            // with sendAndWait() passes too, which is why restoreAndPurgeListedItems() reads the
            // last entry instead of comparing the size.
            if (request.method != "PROPFIND" && request.method != "GET") {
                sent.append(request);
            }
        }
        return sent;
    }

    /** Runs start and waits for the one operationFinished it leads to: (success, message). */
    QVariantList finishOf(const std::function<bool()> &start)
    {
        // The spy has to exist before start runs. Its wait() counts signals that arrive during the
        // wait, so this helper suits operations that finish after start has returned; one that
        // finished inside start would run into the time limit.
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        if (!start()) {
            // A refusal and a timeout both give an empty list. Callers read it with value(0),
            // compare its size or compare the whole list, so both cases fail the test instead of
            // reading past the end.
            return {};
        }
        if (!finished.wait(waitMsPavoroFileBrowserOperations)) {
            return {};
        }
        return finished.first();
    }

    /** Puts files into the server's trash of drive "p"; their keys in order. */
    QStringList trashFiles(int count)
    {
        QStringList keys;
        for (int i = 0; i < count; ++i) {
            const QString local = _served->filePath(QStringLiteral("gone%1.txt").arg(i));
            QFile file(local);
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
                // A file that could not be written makes the whole list empty, never a shorter
                // one, so comparing the size is enough to notice it.
                return {};
            }
            // Closing writes the buffered byte to disk before the trash is given the file by its
            // path.
            file.close();
            keys.append(_net.server().trashBin().trash(QStringLiteral("p"), local));
        }
        return keys;
    }

    /** Shows the trash of "p" listing those keys, as the listing would have loaded it. */
    void showTrashRows(const QStringList &keys)
    {
        // Set directly instead of through the page's navigation, so that no listing replaces the
        // rows added below.
        browser()._section = PavoroFileBrowser::Section::Trash;
        for (const auto &key : keys) {
            // The key serves as name, path and origin, since these tests do not look at names. The
            // ETag is read back from the server's trash so that the If-Match sent with a deletion
            // fits what the server holds. Nothing is selected, as emptying works on the whole
            // list.
            addRow({key, key, false, QString::fromUtf8(_net.server().trashBin().etag(QStringLiteral("p"), key)), true, key}, false);
        }
        // No listing runs here, so the flag that a finished one leaves behind is set by hand after
        // the rows are in place.
        browser()._listingComplete = true;
    }

    /**
     * Lists the folder of the space as the page does when the user opens it: the
     * New actions follow the folder's own permissions from that listing.
     */
    bool listFolder(const QString &folder)
    {
        // The folder has to exist on disk before the server can list it. For "x/y" both levels are
        // created; an empty name stands for the root and is turned into "." for mkpath().
        if (!QDir(_served->path()).mkpath(folder.isEmpty() ? QStringLiteral(".") : folder)) {
            return false;
        }
        // refresh() takes no folder, so the path must be set first or the previous folder would be
        // listed.
        browser()._path = folder;
        browser().refresh();
        // An empty job pointer only says that the listing ended. The second flag tells a complete
        // listing from one that failed.
        return QTest::qWaitFor([this] { return !browser()._listingJob; }, waitMsPavoroFileBrowserOperations) && browser()._listingComplete;
    }

    /** Opens the empty-trash confirmation and accepts it. */
    bool confirmEmptyTrash()
    {
        // The rows were put straight into the model, so the button has not been enabled by a
        // listing. It is enabled by hand before the confirmation is requested.
        browser()._emptyTrashButton->setEnabled(true);
        browser().confirmEmptyTrash();
        // The page refuses by not opening a dialog. Returning false here lets finishOf() report
        // that as an operation that did not start.
        if (!openConfirmation()) {
            return false;
        }
        // accept() emits its signal directly, so the first deletion is already under way when this
        // returns. stopBetweenTwoDeletions() relies on that and reads the running job right
        // afterwards.
        openConfirmation()->accept();
        return true;
    }

    // Null both when no confirmation is open and when the open one is of another type, so one test
    // on the result covers both.
    DeleteConfirmDialog *openConfirmation() const { return qobject_cast<DeleteConfirmDialog *>(_browser->_confirmation.data()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Makes the reply type known to Qt's meta-type system before the data functions use it as
        // a column and QFETCH reads it back.
        qRegisterMetaType<HttpResponse>();
        // The server is started once for the whole run; what a test configures on it is undone in
        // init() and cleanup().
        VX_START_NETWORK(_net);
    }

    void init()
    {
        // Comes first, so that the folder and the account set up below start from a clean server.
        _net.reset();
        _served = std::make_unique<QTemporaryDir>();
        QVERIFY(_served->isValid());
        _net.server().serveDirectory(spacePrefix, _served->path());
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
        _browser = std::make_unique<PavoroFileBrowser>(_state.get());
        // These three values take the place of choosing a space in the page. The ID "p" must agree
        // with spacePrefix and trashPrefix, or the requests would go to paths the tests do not
        // check.
        _browser->_spaceDavUrl = spaceUrl();
        _browser->_driveId = QStringLiteral("p");
        _browser->_title = QStringLiteral("Personal");
        _browser->resize(900, 600);
        _browser->show();
        // Some tests ask isVisible() on buttons of the page, which is true only when the window
        // that holds them is shown as well.
        QVERIFY(QTest::qWaitForWindowExposed(_browser.get()));
    }

    void cleanup()
    {
        // The page goes first because it works with the state, and the state before the account it
        // points to. Another order would leave pointers to deleted objects while destructors run.
        _browser.reset();
        _state.reset();
        _account.reset();
        _net.server().stopServing(spacePrefix);
        // Removes replies set by the test. Otherwise the blanket 201 from wireShape() would also
        // answer requests of the tests that follow.
        _net.server().clearReplies();
    }

    // The meaning of "argument" depends on the operation: the new name for copy, rename and mkcol,
    // the target folder for move, and the origin of the row for restore. Paths and destinations
    // are written decoded; wireShape() decodes what was sent before comparing.
    void wireShape_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("itemPath");
        QTest::addColumn<QString>("etag");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("destination");
        // Holds a space, a "#", a non-ASCII letter and the literal text "%25". The last one shows
        // double decoding: decoded once from the wire it must still read "%25", and a second pass
        // would turn it into "%".
        const QString odd = QStringLiteral("docs/a b#1 %25ü.txt");
        // Only the last segment is replaced, so the copy stays in "docs".
        QTest::newRow("copy beside the item") << QStringLiteral("copy") << QString() << odd << QStringLiteral("\"e1\"") << QStringLiteral("copy #2 ü%.txt")
                                              << QByteArray("COPY") << spacePrefix + odd << spacePrefix + QStringLiteral("docs/copy #2 ü%.txt");
        // Without an ETag the request must go out without If-Match, and an item without a parent
        // folder must not gain a stray slash in its destination.
        QTest::newRow("copy at the root, no ETag") << QStringLiteral("copy") << QString() << QStringLiteral("report.txt") << QString()
                                                   << QStringLiteral("copy.txt") << QByteArray("COPY") << spacePrefix + QStringLiteral("report.txt")
                                                   << spacePrefix + QStringLiteral("copy.txt");
        QTest::newRow("rename") << QStringLiteral("rename") << QString() << odd << QStringLiteral("\"e2\"") << QStringLiteral("ö #.txt") << QByteArray("MOVE")
                                << spacePrefix + odd << spacePrefix + QStringLiteral("docs/ö #.txt");
        // A single slash means the root of the space, so "docs/" disappears from the destination
        // and the name stays.
        QTest::newRow("move to the root") << QStringLiteral("move") << QString() << odd << QStringLiteral("\"e3\"") << QStringLiteral("/") << QByteArray("MOVE")
                                          << spacePrefix + odd << spacePrefix + QStringLiteral("a b#1 %25ü.txt");
        // Slashes around the target folder are dropped: "/x y/ü/" and the item name give "x y/ü/a
        // b#1 %25ü.txt", without a doubled slash.
        QTest::newRow("move into a folder") << QStringLiteral("move") << QString() << odd << QStringLiteral("\"e3\"") << QStringLiteral("/x y/ü/")
                                            << QByteArray("MOVE") << spacePrefix + odd << spacePrefix + QStringLiteral("x y/ü/a b#1 %25ü.txt");
        // A new folder is named by the request path itself, so the expected destination is empty
        // and no Destination header may be sent.
        QTest::newRow("new folder at the root") << QStringLiteral("mkcol") << QString() << QString() << QString() << QStringLiteral("a") << QByteArray("MKCOL")
                                                << spacePrefix + QStringLiteral("a") << QString();
        QTest::newRow("new folder in x/y") << QStringLiteral("mkcol") << QStringLiteral("x/y") << QString() << QString() << QStringLiteral("a #%ü")
                                           << QByteArray("MKCOL") << spacePrefix + QStringLiteral("x/y/a #%ü") << QString();
        QTest::newRow("to Deleted files") << QStringLiteral("trash") << QString() << odd << QStringLiteral("\"e4\"") << QString() << QByteArray("DELETE")
                                          << spacePrefix + odd << QString();
        // Uses the same method as the row above; the two differ in the prefix, which decides
        // whether the item goes to Deleted files or is gone for good.
        QTest::newRow("delete permanently") << QStringLiteral("purge") << QString() << QStringLiteral("k #1") << QStringLiteral("\"t\"") << QString()
                                            << QByteArray("DELETE") << trashPrefix + QStringLiteral("k #1") << QString();
        QTest::newRow("restore") << QStringLiteral("restore") << QString() << QStringLiteral("k1") << QStringLiteral("\"t\"") << QStringLiteral("docs/ü #%.txt")
                                 << QByteArray("MOVE") << trashPrefix + QStringLiteral("k1") << spacePrefix + QStringLiteral("docs/ü #%.txt");
    }

    void wireShape()
    {
        QFETCH(QString, operation);
        QFETCH(QString, folder);
        QFETCH(QString, itemPath);
        QFETCH(QString, etag);
        QFETCH(QString, argument);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, destination);
        if (operation == QLatin1String("mkcol")) {
            QVERIFY(listFolder(folder));
        }
        // Set after listFolder(), because the wildcard also matches PROPFIND and would answer the
        // listing with an empty 201.
        _net.server().setReply("*", QStringLiteral("/dav/*"), HttpResponse::make(201));
        browser()._path = folder;
        const bool inTrash = operation == QLatin1String("purge") || operation == QLatin1String("restore");
        if (inTrash) {
            browser()._section = PavoroFileBrowser::Section::Trash;
        }
        if (!itemPath.isEmpty()) {
            // The name is the last segment of the path. The argument is passed as the origin as
            // well, since that is the way restoreItem() receives its target.
            addRow({itemPath.section(QLatin1Char('/'), -1), itemPath, false, etag, inTrash, argument});
        }
        const QVariantList result = finishOf([&] {
            if (operation == QLatin1String("copy")) {
                return browser().copyItem(argument);
            }
            if (operation == QLatin1String("rename")) {
                return browser().renameItem(argument);
            }
            if (operation == QLatin1String("move")) {
                return browser().moveItem(argument);
            }
            if (operation == QLatin1String("mkcol")) {
                return browser().createNewFolder(argument);
            }
            if (operation == QLatin1String("restore")) {
                return browser().restoreItem();
            }
            // An argument of 1 asks for permanent deletion and 0 for the move to Deleted files. No
            // request is sent until the dialog is accepted.
            browser().confirmDelete(operation == QLatin1String("purge") ? 1 : 0);
            if (!openConfirmation()) {
                return false;
            }
            openConfirmation()->accept();
            return true;
        });
        QCOMPARE(result.value(0).toBool(), true);

        const auto sent = changes();
        // Exactly one changing request: neither a second attempt nor a preparing change is
        // expected.
        QCOMPARE(sent.size(), 1);
        const RecordedRequest &request = sent.first();
        QVERIFY(request.tls);
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        const QByteArray sentDestination = request.header("Destination");
        if (destination.isEmpty()) {
            // The header has to be absent, not just empty, so this asks for its presence rather
            // than its value.
            QVERIFY(!request.hasHeader("Destination"));
        } else {
            // Fully encoded: nothing a proxy or server could split or read differently.
            for (const char c : sentDestination) {
                // Both bounds are needed. Where char is signed, the bytes of an unencoded "ü" are
                // negative and fail the lower bound; where it is unsigned, they are above 127 and
                // fail the upper one.
                QVERIFY2(c > ' ' && c < 127 && c != '#', sentDestination.constData());
            }
            // Strict mode rejects a malformed percent sequence instead of repairing it. Such a
            // header gives an invalid URL and fails the comparisons below.
            const QUrl url = QUrl::fromEncoded(sentDestination, QUrl::StrictMode);
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QCOMPARE(url.port(), int(_net.server().tlsPort()));
            // Full decoding is applied once, so a literal "%25" in the name must have been sent as
            // "%2525".
            QCOMPARE(url.path(QUrl::FullyDecoded), destination);
            // With "F" a WebDAV server answers 412 when the destination exists instead of
            // replacing it. replies_data() covers the text shown for that answer.
            QCOMPARE(request.header("Overwrite"), QByteArray("F"));
        }
        // A restore is sent without If-Match even though its row has an ETag, and a new folder has
        // no earlier version to compare with. The remaining operations send the condition whenever
        // the row has an ETag.
        const bool wantsIfMatch = !etag.isEmpty() && operation != QLatin1String("restore") && operation != QLatin1String("mkcol");
        QCOMPARE(request.hasHeader("If-Match"), wantsIfMatch);
        if (wantsIfMatch) {
            QCOMPARE(request.header("If-Match"), etag.toUtf8());
        }
        // Depth is expected on COPY, where "infinity" takes a folder's contents along. On the
        // other methods the header must be missing or empty.
        QCOMPARE(request.header("Depth"), method == "COPY" ? QByteArray("infinity") : QByteArray());
    }

    // The base column describes a change to a good URL: a leading "?" adds a query, "#" adds a
    // fragment, "http" switches to the unencrypted port. "busy" leaves the URL alone and sets a
    // state flag. An empty base keeps the URL, so that the path alone is the reason for the
    // refusal.
    void refusedRequestsDeleteTheirBody_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::newRow("query") << QStringLiteral("?x=1") << QStringLiteral("a.txt");
        QTest::newRow("fragment") << QStringLiteral("#top") << QStringLiteral("a.txt");
        QTest::newRow("http") << QStringLiteral("http") << QStringLiteral("a.txt");
        QTest::newRow("empty path") << QString() << QString();
        QTest::newRow("dot dot") << QString() << QStringLiteral("../a.txt");
        QTest::newRow("busy") << QStringLiteral("busy") << QStringLiteral("a.txt");
    }

    void refusedRequestsDeleteTheirBody()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QUrl url = spaceUrl();
        if (base == QLatin1String("http")) {
            url = _net.url(spacePrefix);
        } else if (base.startsWith(QLatin1Char('?'))) {
            url.setQuery(base.mid(1));
        } else if (base.startsWith(QLatin1Char('#'))) {
            url.setFragment(base.mid(1));
        } else if (base == QLatin1String("busy")) {
            // Marks an empty-trash run as active without starting one; the flag alone must be
            // enough to turn a new operation away.
            browser()._emptyingTrash = true;
        }
        // The guarded pointer becomes null when the buffer is deleted, which makes the ownership
        // visible: runOperation() takes over the body even when it refuses the request.
        QPointer<QBuffer> body = new QBuffer;
        body->setData("upload");
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        QVERIFY(!browser().runOperation("PUT", url, path, QNetworkRequest(), QStringLiteral("File uploaded."), body));
        // Checked before the event loop runs again, so the body has to be gone by the time the
        // call returns; a postponed deletion would fail here.
        QVERIFY(body.isNull());
        QVERIFY(!browser()._operationJob);
        QVERIFY(!browser()._uploading);
        // Gives a request sent by mistake time to reach the server; without the pause the next
        // check could pass too early.
        QTest::qWait(50);
        QVERIFY(changes().isEmpty());
        // A refused start is reported through the return value alone. The signal belongs to
        // operations that really began.
        QVERIFY(finished.isEmpty());
    }

    // An asterisk in an expected message stands for text that the test leaves open. replies() then
    // compares the part before it and the part after it.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("inTrash");
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("Operation failed: ");
        const QString unconfirmed =
            QStringLiteral("The server did not confirm that all items succeeded. Some changes may have completed. Refresh to check the result.");
        const QString xml = QStringLiteral("application/xml");
        QTest::newRow("201") << QByteArray("MOVE") << false << HttpResponse::make(201) << true << QStringLiteral("Done.");
        QTest::newRow("204") << QByteArray("DELETE") << false << HttpResponse::make(204) << true << QStringLiteral("Done.");
        QTest::newRow("207, all 2xx") << QByteArray("COPY") << false
                                      << HttpResponse::make(207, multistatusPavoroFileBrowserOperations({QStringLiteral("HTTP/1.1 200 OK"), QStringLiteral("HTTP/1.1 201 Created")}))
                                      << true << QStringLiteral("Done.");
        // The outer 207 does not count as success by itself. One 423 beside a 204 is enough to
        // report the whole operation as unconfirmed.
        QTest::newRow("207 holding a 423") << QByteArray("DELETE") << false
                                           << HttpResponse::make(207, multistatusPavoroFileBrowserOperations({QStringLiteral("HTTP/1.1 204 No Content"), QStringLiteral("HTTP/1.1 423 Locked")}))
                                           << false << unconfirmed;
        // The statuses are fine, but the prefix is not bound to DAV:, so they must not be taken as
        // a confirmation.
        QTest::newRow("207 not DAV") << QByteArray("DELETE") << false << HttpResponse::make(207, multistatusPavoroFileBrowserOperations({QStringLiteral("HTTP/1.1 200 OK")}, QString()))
                                     << false << unconfirmed;
        // A multistatus that names no result confirms nothing, so the absence of failures must not
        // be read as success.
        QTest::newRow("207 without a status") << QByteArray("DELETE") << false << HttpResponse::make(207, multistatusPavoroFileBrowserOperations({})) << false << unconfirmed;
        // For PROPPATCH a plain 200 is a failure, since the result of the property change is
        // expected inside a 207.
        QTest::newRow("PROPPATCH 200") << QByteArray("PROPPATCH") << false << HttpResponse::make(200) << false << failed + QStringLiteral("*(HTTP 200)");
        QTest::newRow("PROPPATCH 207, 2xx") << QByteArray("PROPPATCH") << false << HttpResponse::make(207, multistatusPavoroFileBrowserOperations({QStringLiteral("HTTP/1.1 200 OK")}))
                                            << true << QStringLiteral("Done.");
        QTest::newRow("PROPPATCH 207, 403") << QByteArray("PROPPATCH") << false
                                            << HttpResponse::make(207, multistatusPavoroFileBrowserOperations({QStringLiteral("HTTP/1.1 403 Forbidden")})) << false
                                            << QStringLiteral("The server did not confirm the Favorite change. Refresh to check the result.");
        QTest::newRow("412") << QByteArray("MOVE") << false << HttpResponse::make(412) << false
                             << QStringLiteral("A file already exists or this item changed. Refresh and try again. Nothing was overwritten.");
        // The text about the missing parent needs both a MOVE and the Trash section. The next two
        // rows each remove one of these conditions and expect the general text.
        QTest::newRow("409 restoring in Trash") << QByteArray("MOVE") << true << HttpResponse::make(409) << false
                                                << QStringLiteral("The original parent folder is missing. Restore or recreate that folder first.");
        QTest::newRow("409 elsewhere") << QByteArray("MOVE") << false << HttpResponse::make(409) << false << failed + QStringLiteral("*(HTTP 409)");
        QTest::newRow("409 of a copy in Trash") << QByteArray("COPY") << true << HttpResponse::make(409) << false << failed + QStringLiteral("*(HTTP 409)");
        QTest::newRow("500") << QByteArray("DELETE") << false << HttpResponse::make(500, "<oops/>", xml.toUtf8()) << false
                             << failed + QStringLiteral("*(HTTP 500)");
    }

    void replies()
    {
        QFETCH(QByteArray, verb);
        QFETCH(bool, inTrash);
        QFETCH(HttpResponse, reply);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        _net.server().setReply(verb, spacePrefix + QStringLiteral("a.txt"), reply);
        if (inTrash) {
            browser()._section = PavoroFileBrowser::Section::Trash;
        }
        const QVariantList result = finishOf(
            [&] { return browser().runOperation(verb, spaceUrl(), QStringLiteral("a.txt"), QNetworkRequest(), QStringLiteral("Done."), nullptr); });
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.at(0).toBool(), ok);
        const QString text = result.at(1).toString();
        if (message.contains(QLatin1Char('*'))) {
            // For "Operation failed: *(HTTP 409)" the text must start with "Operation failed: "
            // and end with "(HTTP 409)"; the words between them are free.
            QVERIFY2(text.startsWith(message.section(QLatin1Char('*'), 0, 0)) && text.endsWith(message.section(QLatin1Char('*'), 1)), qPrintable(text));
        } else {
            QCOMPARE(text, message);
        }
        // The page shows the same words that the signal carries, so the two must not drift apart.
        QCOMPARE(browser()._statusText, text);
        QVERIFY(!browser()._operationJob);
        // One request for each of these replies, failures included: none of the codes in the table
        // leads to a second attempt.
        QCOMPARE(changes().size(), 1);
    }

    void staleReplyIsIgnored()
    {
        // The server keeps this reply back until releaseHeldReplies(), which leaves the operation
        // open for as long as the test needs.
        _net.server().setHeldReply("MOVE", spacePrefix + QStringLiteral("a.txt"), HttpResponse::make(201));
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        QVERIFY(browser().runOperation("MOVE", spaceUrl(), QStringLiteral("a.txt"), QNetworkRequest(), QStringLiteral("Done."), nullptr));
        QCOMPARE(browser()._statusText, QStringLiteral("Working…"));
        // Only one change at a time.
        QVERIFY(!browser().runOperation("DELETE", spaceUrl(), QStringLiteral("b.txt"), QNetworkRequest(), QStringLiteral("Done."), nullptr));
        // Waits until the request has arrived and its reply is being held. Canceling earlier could
        // stop it before it was sent, and no late reply would exist to test.
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 1, waitMsPavoroFileBrowserOperations);
        browser().cancelOperation();
        // The signal is expected from within cancelOperation(), without a turn of the event loop
        // in between.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("Operation canceled. Refresh to check the server."));
        _net.server().releaseHeldReplies();
        // Time for the released reply to arrive. If the page still listened to the canceled job, a
        // second signal would be counted below.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
    }

    // For "move" the argument is the target folder, for the other operations the name typed into
    // the prompt. An empty item path means that no row is added, as a new folder needs none.
    void callerGuards_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("itemPath");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message");
        const QString badDestination = QStringLiteral("Choose a valid destination folder. Existing files will not be overwritten.");
        const QString badName = QStringLiteral("Choose a different, valid name.");
        QTest::newRow("folder into itself") << QStringLiteral("move") << QStringLiteral("x/f") << true << QStringLiteral("x/f") << badDestination;
        // The slashes around the target must be removed before comparing: "/x/f/g/" is "x/f/g",
        // which lies under "x/f".
        QTest::newRow("folder into its subfolder") << QStringLiteral("move") << QStringLiteral("x/f") << true << QStringLiteral("/x/f/g/") << badDestination;
        QTest::newRow("where it is") << QStringLiteral("move") << QStringLiteral("x/a.txt") << false << QStringLiteral("x") << badDestination;
        // An empty target is the root, where "a.txt" already lies, so this is the same case as the
        // row above with no parent folder.
        QTest::newRow("root item to the root") << QStringLiteral("move") << QStringLiteral("a.txt") << false << QString() << badDestination;
        // The path is refused as it stands and not resolved to "y".
        QTest::newRow("unsafe destination") << QStringLiteral("move") << QStringLiteral("a.txt") << false << QStringLiteral("x/../y") << badDestination;
        QTest::newRow("rename to the same name") << QStringLiteral("rename") << QStringLiteral("x/a.txt") << false << QStringLiteral("a.txt") << badName;
        QTest::newRow("rename with a slash") << QStringLiteral("rename") << QStringLiteral("a.txt") << false << QStringLiteral("b/c") << badName;
        QTest::newRow("copy under the same name") << QStringLiteral("copy") << QStringLiteral("x/a.txt") << false << QStringLiteral("a.txt") << badName;
        QTest::newRow("copy with a slash") << QStringLiteral("copy") << QStringLiteral("x/a.txt") << false << QStringLiteral("b/c") << badName;
        QTest::newRow("new folder ..") << QStringLiteral("mkcol") << QString() << false << QStringLiteral("..")
                                       << QStringLiteral("Enter a valid new folder name.");
    }

    void callerGuards()
    {
        QFETCH(QString, operation);
        QFETCH(QString, itemPath);
        QFETCH(bool, folder);
        QFETCH(QString, argument);
        QFETCH(QString, message);
        if (!itemPath.isEmpty()) {
            addRow({itemPath.section(QLatin1Char('/'), -1), itemPath, folder, QStringLiteral("\"e\"")});
        }
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        if (operation == QLatin1String("move")) {
            // Calls the handler of the move dialog directly with the URL and path of the selected
            // item, as if the dialog had just been closed with this target.
            browser().onMoveDialogFinished(browser().selectedUrl(), itemPath, argument);
        } else {
            // The user types the name into the prompt of the action.
            ModalAnswer answer(ModalAnswer::lookThen(
                [&argument](QWidget *modal) { modal->findChild<QLineEdit *>(QStringLiteral("inputDialogField"))->setText(argument); },
                ModalAnswer::accept()));
            if (operation == QLatin1String("mkcol")) {
                browser().promptNewFolder();
            } else {
                browser().promptRenameOrCopy(operation == QLatin1String("copy"));
            }
            // Fails when no prompt was answered, so a text left over from elsewhere cannot stand
            // in for a real refusal.
            QVERIFY(answer.wait());
        }
        QCOMPARE(browser()._statusText, message);
        QTest::qWait(50);
        QVERIFY(changes().isEmpty());
        // These guards act before an operation begins. They show a text in the page but do not
        // emit operationFinished.
        QVERIFY(finished.isEmpty());
    }

    // The origin comes from the server's listing and becomes a destination, so it is checked like
    // one. An absolute path is refused here, although a target typed for a move may start with a
    // slash.
    void restoreNeedsASafeOrigin_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::newRow("none") << QString();
        QTest::newRow("dot dot") << QStringLiteral("../etc/passwd");
        QTest::newRow("absolute") << QStringLiteral("/a.txt");
    }

    void restoreNeedsASafeOrigin()
    {
        QFETCH(QString, origin);
        browser()._section = PavoroFileBrowser::Section::Trash;
        addRow({QStringLiteral("a.txt"), QStringLiteral("k1"), false, QString(), true, origin});
        // This refusal is silent. The text is stored first so that the end of the test can show
        // that it stayed as it was.
        const QString status = browser()._statusText;
        QVERIFY(!browser().restoreItem());
        // The button must lead to the same result as the direct call: no request and no new text.
        browser()._restoreButton->click();
        QTest::qWait(50);
        QVERIFY(changes().isEmpty());
        QCOMPARE(browser()._statusText, status);
    }

    void emptyTrashDeletesOneAfterAnother()
    {
        const QStringList keys = trashFiles(3);
        QCOMPARE(keys.size(), 3);
        showTrashRows(keys);
        // Each deletion starts from the event loop, never inside the handler of the one before.
        QList<bool> startedInsideHandler;
        // Other requests (a listing) may arrive while one deletion runs: each job is watched once.
        QPointer<AbstractNetworkJob> watched;
        // Both connections end with the page at the end of this test.
        connect(&_net.server(), &TestServer::requestReceived, _browser.get(), [&] {
            // Read while a request arrives at the server, when the page still has its job. A
            // listing arriving meanwhile finds the same job again, and the comparison with watched
            // keeps it from being connected twice.
            AbstractNetworkJob *job = browser()._operationJob;
            if (job && job != watched.data()) {
                watched = job;
                // Notes whether the page holds a running job at the moment the deletion reports
                // its end. A successor started from inside the handler would show up as true.
                connect(job, &AbstractNetworkJob::finishedSignal, _browser.get(), [&] { startedInsideHandler.append(!browser()._operationJob.isNull()); });
            }
        });
        const QVariantList result = finishOf([&] { return confirmEmptyTrash(); });
        QCOMPARE(result, (QVariantList{true, QStringLiteral("Permanently deleted 3 item(s).")}));
        const auto sent = changes();
        QCOMPARE(sent.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent.at(i).method, QByteArray("DELETE"));
            QCOMPARE(sent.at(i).path, trashPrefix + keys.at(i));
            // The condition carries the ETag that showTrashRows() copied from the server, so an
            // item replaced under the same key would not be deleted.
            QVERIFY(sent.at(i).header("If-Match").startsWith("\"trash-"));
            QVERIFY(!_net.server().trashBin().contains(QStringLiteral("p"), keys.at(i)));
        }
        // Three entries also prove that each of the three deletions was watched once.
        QCOMPARE(startedInsideHandler, (QList<bool>{false, false, false}));
        QVERIFY(!browser()._emptyingTrash);
        QVERIFY(browser()._transferProgress->isHidden());
        QVERIFY(browser()._cancelDownloadButton->isHidden());
    }

    void emptyTrashFailureCounts()
    {
        const QStringList keys = trashFiles(3);
        showTrashRows(keys);
        // Overrides the answer for the second key only. The first deletion still reaches the
        // server's trash and succeeds, so the run fails in the middle.
        _net.server().setReply("DELETE", trashPrefix + keys.at(1), HttpResponse::make(500));
        const QVariantList result = finishOf([&] { return confirmEmptyTrash(); });
        // The first number counts deletions confirmed before the failure: one of three here. The
        // failing item is not included, as its outcome is unknown.
        QCOMPARE(result,
            (QVariantList{false,
                QStringLiteral("Could not empty trash (HTTP 500). 1 of 3 items were confirmed deleted. Some changes may have completed; remaining items "
                               "were not processed.")}));
        QTest::qWait(100);
        const auto sent = changes();
        // The confirmed deletion and the failed one. The third key must not be requested after the
        // failure, and the server must still hold its item.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).path, trashPrefix + keys.at(1));
        QVERIFY(_net.server().trashBin().contains(QStringLiteral("p"), keys.at(2)));
    }

    void stopBetweenTwoDeletions()
    {
        const QStringList keys = trashFiles(3);
        showTrashRows(keys);
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        QVERIFY(confirmEmptyTrash());
        QVERIFY(browser()._emptyingTrash);
        QVERIFY(browser()._cancelDownloadButton->isVisible());
        QCOMPARE(browser()._cancelDownloadButton->text(), QStringLiteral("Stop"));
        // Stop once the first deletion is confirmed and before the next one starts.
        AbstractNetworkJob *first = browser()._operationJob;
        // Accepting the confirmation started the first deletion, so its job must already be there
        // for the connection below.
        QVERIFY(first);
        QString shownAtStop;
        // The end of the first job is the one moment with no deletion running and the next still
        // to come. A click at this point has no request to abort, so the run itself has to notice
        // the stop.
        connect(first, &AbstractNetworkJob::finishedSignal, this, [this, &shownAtStop] {
            browser()._cancelDownloadButton->click();
            // Read at once, because the reload that follows a stop may put another text there.
            shownAtStop = browser()._statusText;
        });
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, waitMsPavoroFileBrowserOperations);
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        // The signal carries the general cancel text, while the page showed the text about the
        // emptied trash. The two differ on purpose in this test.
        QCOMPARE(finished.first(), (QVariantList{false, QStringLiteral("Operation canceled. Refresh to check the server.")}));
        QCOMPARE(changes().size(), 1);
        QCOMPARE(shownAtStop, QStringLiteral("Empty trash stopped. Some items may already have been permanently deleted."));
        QVERIFY(!browser()._emptyingTrash);
        QVERIFY(browser()._transferProgress->isHidden());
        // The stop reloads Deleted files, which then show what is left there.
        QTRY_VERIFY_WITH_TIMEOUT(!browser()._listingJob && browser()._listingComplete, waitMsPavoroFileBrowserOperations);
        QStringList listed;
        for (int row = 0; row < browser()._fileModel->rowCount(); ++row) {
            listed.append(browser()._fileModel->index(row, 0).data(ItemPathRole).toString());
        }
        // The first key was deleted before the stop; the other two must be listed again, this time
        // from the server's own listing.
        QVERIFY2(!listed.contains(keys.at(0)) && listed.contains(keys.at(1)) && listed.contains(keys.at(2)), qPrintable(listed.join(u' ')));
    }

    /** The listed Deleted files row of that original name, invalid when there is none. */
    QModelIndex trashRowNamed(const QString &name)
    {
        for (int row = 0; row < browser()._fileModel->rowCount(); ++row) {
            const QModelIndex index = browser()._fileModel->index(row, 0);
            // data() without a role gives the displayed name. The result is an index of the source
            // model, so callers map it to the proxy before selecting.
            if (index.data().toString() == name) {
                return index;
            }
        }
        return {};
    }

    // Deleted on the server, listed in Deleted files, then restored or deleted
    // for good from there: the page uses the keys, ETags and origins the listing gave.
    void restoreAndPurgeListedItems()
    {
        // From here on a DELETE below this prefix moves the file into the trash of "p" instead of
        // removing it, which gives the page real entries to list.
        QVERIFY(_net.server().enableTrash(QStringLiteral("p"), spacePrefix));
        for (const QString &path : {QStringLiteral("docs/a.txt"), QStringLiteral("docs/b.txt")}) {
            VX_WRITE_FILE(_served->filePath(path), "x");
            // Sent past the page, directly to the server. The page learns of these deletions only
            // through its listing.
            const auto reply = _net.sendAndWait("DELETE", _net.tlsUrl(spacePrefix + path));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        }
        browser()._section = PavoroFileBrowser::Section::Trash;
        // With the section set to Trash, the refresh inside listFolder() loads the deleted items,
        // including the keys and origins that the server chose.
        QVERIFY(listFolder(QString()));
        const QModelIndex a = trashRowNamed(QStringLiteral("a.txt"));
        QVERIFY(a.isValid());
        QCOMPARE(a.data(TrashOriginRole).toString(), QStringLiteral("docs/a.txt"));
        browser().selectIndex(browser()._filesProxy->mapFromSource(a));
        QCOMPARE(finishOf([this] { return browser().restoreItem(); }), (QVariantList{true, QStringLiteral("Item restored to its original location.")}));
        QVERIFY(QFile::exists(_served->filePath(QStringLiteral("docs/a.txt"))));

        // The restore reloaded the list.
        QTRY_VERIFY_WITH_TIMEOUT(!browser()._listingJob && browser()._listingComplete, waitMsPavoroFileBrowserOperations);
        QVERIFY(!trashRowNamed(QStringLiteral("a.txt")).isValid());
        // Looked up after the reload, because the rows of the earlier listing have been replaced
        // and an index taken from them could not be used.
        const QModelIndex b = trashRowNamed(QStringLiteral("b.txt"));
        QVERIFY(b.isValid());
        // Key and ETag are copied into strings before the deletion, since the row they come from
        // may be gone when they are compared.
        const QString key = b.data(ItemPathRole).toString();
        const QString etag = b.data(ETagRole).toString();
        QCOMPARE(etag.toUtf8(), _net.server().trashBin().etag(QStringLiteral("p"), key));
        browser().selectIndex(browser()._filesProxy->mapFromSource(b));
        const QVariantList purged = finishOf([this] {
            browser().confirmDelete(1);
            if (!openConfirmation()) {
                return false;
            }
            openConfirmation()->accept();
            return true;
        });
        QCOMPARE(purged, (QVariantList{true, QStringLiteral("Item permanently deleted.")}));
        // The last change is the permanent deletion. The two deletions sent by the test and the
        // MOVE of the restore come before it.
        QCOMPARE(changes().last().header("If-Match"), etag.toUtf8());
        QVERIFY(!_net.server().trashBin().contains(QStringLiteral("p"), key));
        QVERIFY(!QFile::exists(_served->filePath(QStringLiteral("docs/b.txt"))));
    }

    void emptyTrashEndsWhenTheSectionChanged()
    {
        const QStringList keys = trashFiles(2);
        showTrashRows(keys);
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        QVERIFY(confirmEmptyTrash());
        // Taken right after the acceptance, while the first of the two deletions is still waiting
        // for its reply.
        AbstractNetworkJob *first = browser()._operationJob;
        QVERIFY(first);
        // Left without a cancel: the next step sees it and ends the run.
        connect(first, &AbstractNetworkJob::finishedSignal, this, [this] { browser()._section = PavoroFileBrowser::Section::Personal; });
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, waitMsPavoroFileBrowserOperations);
        // Because cancelOperation() was not called, the signal carries the text of the emptied
        // trash and not the general cancel text.
        QCOMPARE(finished.first(), (QVariantList{false, QStringLiteral("Empty trash stopped. Some items may already have been permanently deleted.")}));
        // The second key must not be requested, since the rows no longer belong to the section the
        // page is in.
        QCOMPARE(changes().size(), 1);
    }

    void emptyTrashRefusals_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a trash row") << QStringLiteral("not trash") << trashChanged;
        QTest::newRow("unsafe path") << QStringLiteral("unsafe") << trashChanged;
        QTest::newRow("repeated path") << QStringLiteral("repeated") << trashChanged;
        // An empty expected message means that the status text has to stay unchanged.
        QTest::newRow("empty listing") << QStringLiteral("empty") << QString();
    }

    void emptyTrashRefusals()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        browser()._section = PavoroFileBrowser::Section::Trash;
        browser()._emptyTrashButton->setEnabled(true);
        if (change != QLatin1String("empty")) {
            // A row without a fault comes first, so the refusals show that a single bad row blocks
            // the whole run.
            addRow({QStringLiteral("a"), QStringLiteral("k1"), false, QString(), true}, false);
            // Each change spoils one thing only. With "repeated" both rows have the path "k1";
            // with "not trash" the path "k2" is fine and the flag is wrong.
            addRow({QStringLiteral("b"), change == QLatin1String("unsafe") ? QStringLiteral("k/../x") : change == QLatin1String("repeated") ? QStringLiteral("k1") : QStringLiteral("k2"),
                       false, QString(), change != QLatin1String("not trash")},
                false);
        }
        const QString before = browser()._statusText;
        browser().confirmEmptyTrash();
        // The refusal comes before the user is asked, so no dialog may be open.
        QVERIFY(!browser()._confirmation);
        // An empty listing has nothing to confirm and says nothing.
        QCOMPARE(browser()._statusText, message.isEmpty() ? before : message);
    }

    void emptyTrashAcceptedAfterAChange()
    {
        const QStringList keys = trashFiles(2);
        showTrashRows(keys);
        browser()._emptyTrashButton->setEnabled(true);
        // The helper confirmEmptyTrash() of this class accepts at once. Here the page's own
        // function is called, so that the list can change between opening and accepting.
        browser().confirmEmptyTrash();
        QVERIFY(openConfirmation());
        // The path stays the same and only the ETag differs, as after a change on the server. That
        // has to be enough to void the confirmation.
        browser()._fileModel->item(1)->setData(QStringLiteral("\"new\""), ETagRole);
        openConfirmation()->accept();
        QCOMPARE(browser()._statusText, QStringLiteral("Deleted files changed. Review them and confirm again."));
        QVERIFY(!browser()._emptyingTrash);
        QTest::qWait(50);
        QVERIFY(changes().isEmpty());
    }

    void deleteConfirmation()
    {
        addRow({QStringLiteral("a.txt"), QStringLiteral("a.txt"), false, QStringLiteral("\"e1\"")});
        browser().confirmDelete(0);
        QPointer<DeleteConfirmDialog> first = openConfirmation();
        QVERIFY(first);
        // A second Delete while the first confirmation is open does nothing.
        browser().confirmDelete(1);
        browser().confirmDelete(0);
        // The dialog must be the same object and the only one of its kind; the attempts must not
        // replace it or stack another on top.
        QCOMPARE(openConfirmation(), first.data());
        QCOMPARE(browser().findChildren<DeleteConfirmDialog *>().size(), 1);
        // The item changed on the server meanwhile: nothing is deleted.
        browser()._fileModel->item(0)->setData(QStringLiteral("\"e2\""), ETagRole);
        first->accept();
        QCOMPARE(browser()._statusText, itemChanged);
        // The dialog is deleted once the event loop runs again, not inside accept(), hence the
        // repeated check.
        QTRY_VERIFY(!first);
        QVERIFY(!browser()._confirmation);
        QTest::qWait(50);
        QVERIFY(changes().isEmpty());
    }

    void deleteConfirmationChecksAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("other row selected") << QStringLiteral("selection");
        QTest::newRow("renamed") << QStringLiteral("name");
        QTest::newRow("now a folder") << QStringLiteral("folder");
        QTest::newRow("section") << QStringLiteral("section");
        QTest::newRow("action disabled") << QStringLiteral("action");
        QTest::newRow("signed out") << QStringLiteral("signed out");
    }

    void deleteConfirmationChecksAgain()
    {
        QFETCH(QString, change);
        addRow({QStringLiteral("a.txt"), QStringLiteral("a.txt"), false, QStringLiteral("\"e1\"")});
        // A second row for the "selection" case, added without selecting it so that the
        // confirmation opens for the first row.
        const QModelIndex other = addRow({QStringLiteral("b.txt"), QStringLiteral("b.txt"), false, QString()}, false);
        browser().selectIndex(browser()._filesProxy->mapFromSource(browser()._fileModel->index(0, 0)));
        browser().confirmDelete(0);
        QPointer<DeleteConfirmDialog> dialog = openConfirmation();
        QVERIFY(dialog);
        // One condition is changed per row while the dialog is open. Each must be noticed on
        // acceptance, as the question was asked about the earlier state.
        if (change == QLatin1String("selection")) {
            browser().selectIndex(browser()._filesProxy->mapFromSource(other));
        } else if (change == QLatin1String("name")) {
            browser()._fileModel->item(0)->setText(QStringLiteral("c.txt"));
        } else if (change == QLatin1String("folder")) {
            browser()._fileModel->item(0)->setData(true, IsFolderRole);
        } else if (change == QLatin1String("section")) {
            browser()._section = PavoroFileBrowser::Section::Favorites;
        } else if (change == QLatin1String("action")) {
            browser()._trashAction->setEnabled(false);
        } else if (change == QLatin1String("signed out")) {
            _state->signOutByUi();
        }
        dialog->accept();
        QCOMPARE(browser()._statusText, itemChanged);
        QTest::qWait(50);
        QVERIFY(changes().isEmpty());
    }

    // A count of 0 means a single item, where the two flags choose the texts. A count above 0
    // turns the dialog into the empty-trash question.
    void dialogTexts_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("message");
        QTest::newRow("file to Deleted files") << false << false << 0 << QStringLiteral("Move to Deleted files") << QStringLiteral("Delete")
                                               << QStringLiteral("Move “n” to Deleted files?")
                                               << QStringLiteral("This item will be moved to Deleted files. You can restore it anytime.");
        QTest::newRow("folder to Deleted files") << false << true << 0 << QStringLiteral("Move to Deleted files") << QStringLiteral("Delete")
                                                 << QStringLiteral("Move “n” to Deleted files?")
                                                 << QStringLiteral("All contents inside this folder will also be moved to Deleted files. You can restore them anytime.");
        QTest::newRow("file permanently") << true << false << 0 << QStringLiteral("Delete permanently") << QStringLiteral("Delete permanently")
                                          << QStringLiteral("Permanently delete “n”?")
                                          << QStringLiteral("This item will be permanently deleted. This action cannot be undone.");
        QTest::newRow("folder permanently") << true << true << 0 << QStringLiteral("Delete permanently") << QStringLiteral("Delete permanently")
                                            << QStringLiteral("Permanently delete “n”?")
                                            << QStringLiteral("This folder and all of its contents will be permanently deleted. This action cannot be undone.");
        const QString all = QStringLiteral("All %1 item(s) in this space’s Deleted files will be permanently deleted, including items hidden by search and the "
                                           "contents of deleted folders. This action cannot be undone.");
        QTest::newRow("empty trash of one") << true << false << 1 << QStringLiteral("Empty trash") << QStringLiteral("Empty trash")
                                            << QStringLiteral("Empty Deleted files in “n”?") << all.arg(1);
        // Both flags are the reverse of the row above, yet the texts differ only in the number, so
        // the count takes precedence over them.
        QTest::newRow("empty trash of 12, folder ignored") << false << true << 12 << QStringLiteral("Empty trash") << QStringLiteral("Empty trash")
                                                           << QStringLiteral("Empty Deleted files in “n”?") << all.arg(12);
    }

    void dialogTexts()
    {
        QFETCH(bool, permanently);
        QFETCH(bool, folder);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, heading);
        QFETCH(QString, message);
        DeleteConfirmDialog dialog(QStringLiteral("n"), folder, nullptr, permanently, count);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.objectName(), QStringLiteral("deleteConfirmDialog"));
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("confirmTitle"))->text(), heading);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("confirmMessage"))->text(), message);
        auto *confirm = dialog.findChild<QPushButton *>(QStringLiteral("confirmDeleteButton"));
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelDeleteButton"));
        QCOMPARE(confirm->text(), button);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // With Cancel as the default button, pressing Return by habit cannot delete anything. The
        // key press below checks the effect and not just the property.
        QVERIFY(cancel->isDefault());
        QVERIFY(!confirm->isDefault());
        QVERIFY(dialog.minimumWidth() >= 440);
        // Return alone cancels.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(accepted.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // The window colour of the palette decides which background the dialog picks: a light one
    // leads to white, a dark one to the dark grey.
    void dialogColours_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("background");
        QTest::newRow("light") << QStringLiteral("#F0F0F0") << QStringLiteral("#FFFFFF");
        QTest::newRow("dark") << QStringLiteral("#202124") << QStringLiteral("#242528");
    }

    void dialogColours()
    {
        QFETCH(QString, window);
        QFETCH(QString, background);
        const QPalette before = QGuiApplication::palette();
        QPalette palette = before;
        palette.setColor(QPalette::Window, QColor(window));
        // Set for the whole application before the dialog is built, so that it finds this palette
        // from the start.
        QApplication::setPalette(palette);
        DeleteConfirmDialog dialog(QStringLiteral("Quarterly report.pdf"), false, nullptr, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = dialog.grab().toImage();
        // Restored as soon as the picture is taken and ahead of the colour checks. A failing check
        // leaves the function at once and would otherwise pass the changed palette on to later
        // tests.
        QApplication::setPalette(before);
        QVERIFY(dialog.styleSheet().startsWith(QStringLiteral("QDialog#deleteConfirmDialog { background-color: %1; }").arg(background)));
        // A point close to the corner, away from the labels and buttons, shows what was painted
        // and not just what the style sheet says.
        QCOMPARE(image.pixelColor(4, 4), QColor(background));
        // The row's name goes into the file name, so the light and the dark picture do not
        // overwrite each other.
        QVERIFY(!saveScreenshot(image, QStringLiteral("deleteconfirm-") + QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }

    void downloadTargetChecksAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("saved");
        QTest::newRow("unchanged") << QString() << true;
        QTest::newRow("selection changed") << QStringLiteral("selection") << false;
        QTest::newRow("folder changed") << QStringLiteral("folder") << false;
        QTest::newRow("signed out") << QStringLiteral("signed out") << false;
    }

    void downloadTargetChecksAgain()
    {
        QFETCH(QString, change);
        QFETCH(bool, saved);
        addRow({QStringLiteral("report ü.txt"), QStringLiteral("docs/report ü.txt"), false, QString()});
        const QModelIndex other = addRow({QStringLiteral("b.txt"), QStringLiteral("docs/b.txt"), false, QString()}, false);
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Makes sure that the download folder lies under the home directory before the test
        // creates it.
        QVERIFY(downloads.startsWith(QDir::homePath()));
        QVERIFY(QDir().mkpath(downloads));
        const QString chosen = QDir(downloads).filePath(QStringLiteral("saved.txt"));
        QString title;
        QStringList proposed;
        ModalAnswer answer(ModalAnswer::lookThen(
            [&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                title = dialog->windowTitle();
                proposed = dialog->selectedFiles();
                // The change happens while the file dialog is open, after the page has proposed a
                // name and before the user's choice is accepted.
                if (change == QLatin1String("selection")) {
                    browser().selectIndex(browser()._filesProxy->mapFromSource(other));
                } else if (change == QLatin1String("folder")) {
                    browser()._path = QStringLiteral("docs");
                } else if (change == QLatin1String("signed out")) {
                    _state->signOutByUi();
                }
                // The same file is chosen in each row, so a missing target can only come from the
                // change made above.
                dialog->selectFile(chosen);
            },
            ModalAnswer::accept()));
        browser().chooseDownloadTarget(true);
        QVERIFY(answer.wait());
        QCOMPARE(title, QStringLiteral("Download and open file"));
        // The proposal joins the download folder with the item's name; its folder "docs" in the
        // space is left out.
        QCOMPARE(proposed, QStringList{QDir(downloads).filePath(QStringLiteral("report ü.txt"))});
        // If the selection, the folder or the sign-in changed meanwhile, the chosen file is
        // dropped and the target stays empty.
        QCOMPARE(browser()._downloadTarget, saved ? chosen : QString());
    }

    void retryAfterAChallenge_data()
    {
        QTest::addColumn<QList<HttpResponse>>("answers");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("ok");
        // A 401 with a Bearer challenge, the one answer in this table after which the request is
        // sent again.
        const HttpResponse challenge = HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
        HttpResponse redirect = HttpResponse::make(307);
        redirect.setHeader("Location", "/dav/spaces/p/elsewhere");
        QTest::newRow("401 once") << QList<HttpResponse>{challenge, HttpResponse::make(201)} << 2 << true;
        // The third answer would succeed, but it must not be fetched: the second challenge ends
        // the operation after two requests.
        QTest::newRow("401 twice") << QList<HttpResponse>{challenge, challenge, HttpResponse::make(201)} << 2 << false;
        QTest::newRow("500") << QList<HttpResponse>{HttpResponse::make(500), HttpResponse::make(201)} << 1 << false;
        // The redirect leads to a path that would answer as well. One request and a failure show
        // that the change is not carried on to another address.
        QTest::newRow("redirect") << QList<HttpResponse>{redirect, HttpResponse::make(201)} << 1 << false;
    }

    void retryAfterAChallenge()
    {
        QFETCH(QList<HttpResponse>, answers);
        QFETCH(int, requests);
        QFETCH(bool, ok);
        int answered = 0;
        // Hands out the answers in order, whichever path is asked, and counts the calls. Beyond
        // the end of the list it answers 201, so an unwanted extra request is counted rather than
        // left without a reply.
        const auto handler = [&answered, answers](const RecordedRequest &) { return answers.value(answered++, HttpResponse::make(201)); };
        _net.server().setHandler("MOVE", spacePrefix + QStringLiteral("a.txt"), handler);
        // Without a handler on the redirect target, a followed redirect would not be counted in
        // answered.
        _net.server().setHandler("MOVE", spacePrefix + QStringLiteral("elsewhere"), handler);
        const QVariantList result = finishOf(
            [&] { return browser().runOperation("MOVE", spaceUrl(), QStringLiteral("a.txt"), QNetworkRequest(), QStringLiteral("Done."), nullptr); });
        QCOMPARE(result.value(0).toBool(), ok);
        // Leaves time for a further attempt after the result was reported, so that the counts
        // below would include it.
        QTest::qWait(100);
        QCOMPARE(changes().size(), requests);
        QCOMPARE(answered, requests);
    }
};

VX_TEST_MAIN(TestPavoroFileBrowserOperations)
#include "testpavorofilebrowser_operations.moc"
