// The file browser's Favorites section and the favorite mark against the
// loopback server over TLS: the report it sends, how each reported entry finds
// the space that holds it, the status texts, the order of the rows, and the
// star that changes at once and goes back when the server refuses.

#include "filebrowserfixture.h"

#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/networkadapters/urlsecurity.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/graphapi/space.h"
#include "libsync/networkjobs/privatenamespace.h"

#include "support/screenshot.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

using namespace VXS;
using namespace VXS::Test;

namespace {

constexpr int waitMsPavoroFileBrowserFavorites = FileBrowserFixture::waitMs;
// The trailing slash matters in these three paths: cases append a relative name directly, as in
// projectTree + "plan.txt", and the rows' base URLs are compared with the slash in place.
const QString accountRoot = QStringLiteral("/remote.php/dav/files/alice/");
const QString personalTree = QStringLiteral("/dav/spaces/personal/");
const QString projectTree = QStringLiteral("/dav/spaces/p1/");
// Serves two purposes: it is the type of the canned XML replies and also the Content-Type the
// browser's own REPORT and PROPPATCH requests are compared with.
const QByteArray xmlType = "application/xml; charset=utf-8";

QString multistatus(const QString &responses)
{
    // Both values go into one arg() call, which replaces the markers in a single pass, so percent
    // signs inside the responses are left alone. The responses are inserted as raw markup without
    // escaping.
    return QStringLiteral("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:vx=\"%1\">%2</d:multistatus>")
        .arg(QString::fromLatin1(VXS::privateNamespace), responses);
}

QString response(const QString &href, const QString &props, const QString &status = QStringLiteral("HTTP/1.1 200 OK"))
{
    // The status sits inside the propstat, so it speaks for the properties and not for the whole
    // exchange: a 207 reply can carry an entry whose only property is marked 404 or 403.
    return QStringLiteral("<d:response><d:href>%1</d:href><d:propstat><d:prop>%2</d:prop><d:status>%3</d:status></d:propstat></d:response>")
        .arg(href, props, status);
}

/** What the server reports of a favourite file, with its drive id when one is given. */
QString fileProps(const QString &spaceId = {}, qint64 size = 4, const QString &modified = QStringLiteral("Mon, 01 Jun 2020 10:00:00 GMT"))
{
    // An empty resourcetype is how WebDAV describes a plain file; a folder would hold a collection
    // element. The two chained arg() calls fill size first and date second, the lowest marker
    // number going first.
    QString props = QStringLiteral("<d:resourcetype/><d:getcontentlength>%1</d:getcontentlength><d:getlastmodified>%2</d:getlastmodified>"
                                   "<vx:favorite>1</vx:favorite><vx:permissions>RDNVW</vx:permissions>")
                        .arg(size)
                        .arg(modified);
    // The element is left out altogether when no id is given, so that the entry has to find its
    // space by its href alone.
    if (!spaceId.isEmpty()) {
        props += QStringLiteral("<vx:spaceid>%1</vx:spaceid>").arg(spaceId);
    }
    return props;
}

HttpResponse reportReply(const QString &responses)
{
    return HttpResponse::make(207, multistatus(responses).toUtf8(), xmlType);
}

// A drive with a root id is expected in the rows under that id: "personal" with the root
// "personal-root" shows up as personal-root, while p1, which has no root id, shows up as p1.
GraphDrive drive(const QString &id, const QString &type, const QString &rootPath, const QString &rootId = {})
{
    GraphDrive result = FileBrowserFixture::graphDrive(id, type);
    result.rootPath = rootPath;
    result.rootId = rootId;
    return result;
}

} // namespace


// Drives a real browser widget and looks at its internal members as well as its signals. Before
// each case init() builds new directories, drives and a browser; the case then either marks files
// on the server or installs a canned reply, loads a listing, and compares rows, status text and
// recorded requests. Helpers that wait do so by watching the browser's job members, which become
// empty once a job is over, whether it succeeded or not. cleanup() takes everything down again in
// an order that matters.
class TestPavoroFileBrowserFavorites : public QObject
{
    Q_OBJECT

    FileBrowserFixture _f;
    // Held by pointer so that init() can start each case with an empty directory and cleanup() can
    // delete it at a chosen moment.
    std::unique_ptr<QTemporaryDir> _dirs;
    // Built from the raw pointer to the fixture's account state, so it has to be destroyed before
    // the fixture releases that state.
    std::unique_ptr<PavoroFileBrowser> _browser;

    PavoroFileBrowser &browser() { return *_browser; }
    QString origin() { return QStringLiteral("https://127.0.0.1:%1").arg(_f.net.server().tlsPort()); }
    QString local(const QString &relative) const { return _dirs->filePath(relative); }

    /** Shows the Favorites section and waits until its report has been answered. */
    bool loadFavorites()
    {
        // Entering the section loads it; a page already there loads again.
        browser().setCurrentSection(PavoroFileBrowser::Section::Favorites);
        // No job at this point means that the section was already the current one and the call
        // above started nothing, so the reload is asked for explicitly. Refreshing in both cases
        // could send a second report.
        if (!browser()._secondaryListingJob) {
            browser().refresh();
        }
        // A true result says only that the job is over. Cases with failing replies rely on this
        // and check the outcome through the status text and _listingComplete.
        return QTest::qWaitFor([this] { return !browser()._secondaryListingJob; }, waitMsPavoroFileBrowserFavorites);
    }

    /** Shows the folder listing of the project space and waits for it. */
    bool listProject()
    {
        // Points the browser at the project space by setting its fields directly instead of
        // navigating there. All three must be set before refresh(). The section is not changed, so
        // the cases call this on the newly built browser, before they enter Favorites.
        browser()._spaceDavUrl = _f.net.tlsUrl(projectTree).adjusted(QUrl::StripTrailingSlash);
        browser()._spaceId = QStringLiteral("p1");
        browser()._driveId = QStringLiteral("p1");
        browser().refresh();
        return QTest::qWaitFor([this] { return !browser()._listingJob; }, waitMsPavoroFileBrowserFavorites);
    }

    /** Row names as the page shows them. */
    QStringList shownNames()
    {
        // Reads through the proxy model, so the result reflects the sort order on screen; the
        // source model could hold the rows in another order.
        QStringList names;
        for (int row = 0; row < browser()._filesProxy->rowCount(); ++row) {
            names.append(browser()._filesProxy->index(row, 0).data().toString());
        }
        return names;
    }

    // Gives an index of the source model, not of the proxy. With duplicate names the first match
    // wins, and an unknown name gives an invalid index, whose data() is empty, so a missing row
    // shows up as a failed comparison.
    QModelIndex sourceRow(const QString &name)
    {
        const auto found = browser()._fileModel->findItems(name);
        return found.isEmpty() ? QModelIndex() : found.first()->index();
    }

    // The browser's selection works on proxy indexes, hence the mapping from the source row.
    void select(const QString &name) { browser().selectIndex(browser()._filesProxy->mapFromSource(sourceRow(name))); }

    QList<RecordedRequest> requestsOf(const QByteArray &method)
    {
        QList<RecordedRequest> found;
        for (const auto &request : _f.net.server().requests()) {
            if (request.method == method) {
                found.append(request);
            }
        }
        return found;
    }

    /** The favorite values the model took for the row of that name, in order. */
    std::shared_ptr<QList<bool>> recordFavorite(const QString &name)
    {
        // The list is shared between the caller and the connected lambda, so it stays valid for
        // both. The connection has the browser as its context and ends with it.
        auto seen = std::make_shared<QList<bool>>();
        // A persistent index follows the row when others are inserted or moved, and becomes
        // invalid when the row is removed. The record therefore stops at a reload that replaces
        // the row. It also means that the row must exist before this is called.
        const QPersistentModelIndex row(sourceRow(name));
        connect(browser()._fileModel, &QAbstractItemModel::dataChanged, _browser.get(),
            [seen, row](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                // Counts only signals that name FavoriteRole and whose range covers the row. A
                // dataChanged with an empty role list, which in Qt means that anything may have
                // changed, is not recorded.
                if (row.isValid() && roles.contains(FavoriteRole) && from.row() <= row.row() && row.row() <= to.row()) {
                    seen->append(row.data(FavoriteRole).toBool());
                }
            });
        return seen;
    }

    /** Lists the drives as a server would that gives the drive "far" its address without a port. */
    bool serveDrivesWithPortlessSpace(bool secondPersonal)
    {
        auto &drives = _f.net.server().graphDrives();
        const auto etagOf = [](const QString &) { return QByteArray("e1"); };
        // The records are assembled by hand because they need different base addresses: the
        // server's own TLS URL for most drives, and one without a port for "far".
        QJsonArray records;
        QList<GraphDrive> own{drive(QStringLiteral("personal"), QStringLiteral("personal"), personalTree, QStringLiteral("personal-root")),
            drive(QStringLiteral("p1"), QStringLiteral("project"), projectTree)};
        // A second personal space makes the account's own path ambiguous, which is what the "two
        // personal spaces" rows test.
        if (secondPersonal) {
            own.append(drive(QStringLiteral("personal2"), QStringLiteral("personal"), QStringLiteral("/dav/spaces/personal2/")));
        }
        GraphDrive old = drive(QStringLiteral("old"), QStringLiteral("project"), QStringLiteral("/dav/spaces/old/"));
        // This drive is listed but disabled, so that a favourite can name a space which the
        // account knows of and yet cannot use.
        old.trashed = true;
        own.append(old);
        for (const auto &d : std::as_const(own)) {
            records.append(drives.driveRecord(d, _f.net.tlsUrl(), etagOf));
        }
        records.append(drives.driveRecord(drive(QStringLiteral("far"), QStringLiteral("project"), QStringLiteral("/dav/spaces/far/")),
            QUrl(QStringLiteral("https://127.0.0.1")), etagOf));
        _f.net.server().setReply("GET", GraphDrives::path,
            HttpResponse::make(200, QJsonDocument(QJsonObject{{QStringLiteral("value"), records}}).toJson(), "application/json"));
        // The spy is created before the refresh so that the signal cannot be missed.
        QSignalSpy updated(_f.account->spacesManager(), &GraphApi::SpacesManager::updated);
        _f.account->spacesManager()->refresh();
        // Finding "far" proves that this list was taken over: init() serves only "personal" and
        // "p1", so an update from an earlier request would not contain it.
        return updated.wait(waitMsPavoroFileBrowserFavorites) && _f.account->spacesManager()->space(QStringLiteral("far"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The data functions of statusTexts and starRestoredWhenRefused keep HttpResponse values
        // in their columns, which are stored by meta type.
        qRegisterMetaType<HttpResponse>();
        VX_START_NETWORK(_f.net);
    }

    void init()
    {
        // Runs before every data row as well as every plain case, so replies, marks and selections
        // of one row are not meant to reach the next.
        _f.reset();
        _dirs = std::make_unique<QTemporaryDir>();
        QVERIFY(_dirs->isValid());
        VX_WRITE_FILE(local(QStringLiteral("personal/a.txt")), "A");
        VX_WRITE_FILE(local(QStringLiteral("personal/docs/b.txt")), "BB");
        VX_WRITE_FILE(local(QStringLiteral("project/plan.txt")), "plan");
        VX_WRITE_FILE(local(QStringLiteral("project/folder/x.txt")), "x");
        // The personal drive is reached through the account's own WebDAV path as well.
        _f.net.server().serveDirectory(accountRoot, local(QStringLiteral("personal")));
        _f.net.server().serveDirectory(personalTree, local(QStringLiteral("personal")));
        _f.net.server().serveDirectory(projectTree, local(QStringLiteral("project")));
        // One drive has a root id and the other has none, so both ways of naming a space occur in
        // the cases. The drives are in place before the browser is created.
        QVERIFY(_f.serveDrives({drive(QStringLiteral("personal"), QStringLiteral("personal"), personalTree, QStringLiteral("personal-root")),
            drive(QStringLiteral("p1"), QStringLiteral("project"), projectTree)}));
        _browser = std::make_unique<PavoroFileBrowser>(_f.state.get());
        _browser->resize(1000, 620);
        _browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(_browser.get()));
    }

    void cleanup()
    {
        // The browser goes first because it was given a pointer to the account state. The trees
        // stop being served next, and their directories are deleted last.
        _browser.reset();
        for (const auto &tree : {accountRoot, personalTree, projectTree}) {
            _f.net.server().stopServing(tree);
        }
        _f.release();
        _dirs.reset();
    }

    void favoritesAcrossSpaces()
    {
        // Two marks lie in the project space and one in a subfolder of the personal space, and one
        // of the three is a folder, so a single load covers several spaces, nesting and both kinds
        // of row.
        QVERIFY(_f.net.server().setFavorite(personalTree + QStringLiteral("docs/b.txt"), true));
        QVERIFY(_f.net.server().setFavorite(projectTree + QStringLiteral("plan.txt"), true));
        QVERIFY(_f.net.server().setFavorite(projectTree + QStringLiteral("folder"), true));
        QVERIFY(loadFavorites());

        // One report to the account's own path has to return the favourites of every space; a
        // request per space would fail the count.
        const auto sent = requestsOf("REPORT");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, accountRoot);
        QVERIFY(sent.first().tls);
        QCOMPARE(sent.first().header("Content-Type"), xmlType);
        // The body is compared byte for byte, so adding a property, or just reordering them, needs
        // the same change here.
        QCOMPARE(sent.first().body,
            QByteArray("<?xml version=\"1.0\"?><vx:filter-files xmlns:d=\"DAV:\" xmlns:vx=\"") + VXS::privateNamespace
                + "\"><d:prop><d:resourcetype/><d:getcontentlength/><d:getlastmodified/><d:getetag/><vx:permissions/><vx:favorite/>"
                  "<vx:privatelink/><vx:spaceid/><vx:size/><vx:fileid/><vx:id/></d:prop><vx:filter-rules><vx:favorite>1</vx:favorite>"
                  "</vx:filter-rules></vx:filter-files>");

        // The folder comes first although "b.txt" sorts before it by name; the files follow in
        // alphabetical order.
        QCOMPARE(shownNames(), (QStringList{QStringLiteral("folder"), QStringLiteral("b.txt"), QStringLiteral("plan.txt")}));
        const QModelIndex b = sourceRow(QStringLiteral("b.txt"));
        QCOMPARE(b.data(SpaceIdRole).toString(), QStringLiteral("personal-root"));
        // Base URL and item path together give the address of the item: the base keeps its
        // trailing slash and the path is relative, here "docs/b.txt" below the personal tree.
        QCOMPARE(b.data(BaseUrlRole).toUrl(), _f.net.tlsUrl(personalTree));
        QCOMPARE(b.data(ItemPathRole).toString(), QStringLiteral("docs/b.txt"));
        // The location is the space's name followed by the parent folder. For an item at the top
        // of its space, such as plan.txt below, only the name remains.
        QCOMPARE(b.data(LocationRole).toString(), QStringLiteral("Personal / docs"));
        QVERIFY(b.data(FavoriteRole).toBool());
        QVERIFY(b.data(FavoriteKnownRole).toBool());
        const QModelIndex plan = sourceRow(QStringLiteral("plan.txt"));
        QCOMPARE(plan.data(SpaceIdRole).toString(), QStringLiteral("p1"));
        QCOMPARE(plan.data(ItemPathRole).toString(), QStringLiteral("plan.txt"));
        QCOMPARE(plan.data(LocationRole).toString(), QStringLiteral("Name p1"));
        QVERIFY(sourceRow(QStringLiteral("folder")).data(IsFolderRole).toBool());
        QCOMPARE(browser()._statusText, QStringLiteral("3 favorite(s)"));
        QVERIFY(!browser()._fileTable->header()->isSectionHidden(3));
        QVERIFY(browser()._listingComplete);
        QVERIFY(!saveScreenshot(_browser.get(), QStringLiteral("favorites")).isEmpty());
    }

    void mapping_data()
    {
        // An empty "space" column means that the entry must be dropped. The "spaceId" column is
        // what the server reports, which may be missing or may contradict the href.
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("spaceId");
        QTest::addColumn<bool>("secondPersonal");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("path");

        const QString none;
        const QString personal = QStringLiteral("personal-root");
        const QString p1 = QStringLiteral("p1");
        const QString plan = QStringLiteral("plan.txt");
        const QString b = QStringLiteral("docs/b.txt");
        // "%o" is the server's origin, with its port.
        QTest::newRow("space path") << "/dav/spaces/p1/plan.txt" << none << false << p1 << plan;
        QTest::newRow("absolute /remote.php/dav URL") << "%o/remote.php/dav/spaces/p1/plan.txt" << none << false << p1 << plan;
        QTest::newRow("/remote.php/dav path") << "/remote.php/dav/spaces/p1/plan.txt" << none << false << p1 << plan;
        QTest::newRow("drive path with its id") << "/dav/p1/plan.txt" << p1 << false << p1 << plan;
        // A path of the form /dav/<id>/ counts only when the reported drive id agrees with it: the
        // row above has the id and is matched, while this one without an id and the next with a
        // different id are dropped.
        QTest::newRow("drive path without id") << "/dav/p1/plan.txt" << none << false << none << none;
        QTest::newRow("drive path with another id") << "/dav/p1/plan.txt" << QStringLiteral("personal") << false << none << none;
        QTest::newRow("account path") << "/remote.php/dav/files/alice/docs/b.txt" << none << false << personal << b;
        // The personal space may be reported by its drive id or by its root id; either way the row
        // ends up under personal-root.
        QTest::newRow("account path, personal drive id") << "/remote.php/dav/files/alice/docs/b.txt" << QStringLiteral("personal") << false << personal << b;
        QTest::newRow("account path, personal root id") << "/dav/files/alice/docs/b.txt" << personal << false << personal << b;
        // The path points to the personal space and the id to p1. With the two in conflict the
        // entry is dropped rather than assigned to either.
        QTest::newRow("account path, another space") << "/remote.php/dav/files/alice/docs/b.txt" << p1 << false << none << none;
        QTest::newRow("absolute account URL") << "%o/remote.php/dav/files/alice/docs/b.txt" << none << false << personal << b;
        // With two personal spaces the account path no longer says which one is meant. The next
        // row shows that a path naming the space itself still resolves.
        QTest::newRow("account path, two personal spaces") << "/remote.php/dav/files/alice/docs/b.txt" << none << true << none << none;
        QTest::newRow("space path, two personal spaces") << "/dav/spaces/personal/docs/b.txt" << none << true << personal << b;
        // In this row and the three that follow, the path is one that would match p1, so only the
        // host, port, scheme or user info can be the reason for dropping the entry.
        QTest::newRow("foreign host") << "https://example.org/dav/spaces/p1/plan.txt" << none << false << none << none;
        QTest::newRow("foreign port") << "https://127.0.0.1:1/dav/spaces/p1/plan.txt" << none << false << none << none;
        QTest::newRow("plain http") << "http://127.0.0.1/dav/spaces/p1/plan.txt" << none << false << none << none;
        QTest::newRow("user info") << "https://eve@127.0.0.1:%p/dav/spaces/p1/plan.txt" << none << false << none << none;
        QTest::newRow("origin without path") << "%o" << none << false << none << none;
        // The "far" space has an address without a port, which for https means 443, so an explicit
        // 443 matches it and the 8443 of the next row does not.
        QTest::newRow("space without port, explicit 443") << "https://127.0.0.1:443/dav/spaces/far/x.txt" << none << false << QStringLiteral("far")
                                                         << QStringLiteral("x.txt");
        QTest::newRow("space without port, port 8443") << "https://127.0.0.1:8443/dav/spaces/far/x.txt" << none << false << none << none;
        // Path and id both name the disabled space, and the entry is still dropped.
        QTest::newRow("disabled space") << "/dav/spaces/old/gone.txt" << QStringLiteral("old") << false << none << none;
    }

    void mapping()
    {
        QFETCH(QString, href);
        QFETCH(QString, spaceId);
        QFETCH(bool, secondPersonal);
        QFETCH(QString, space);
        QFETCH(QString, path);
        QVERIFY(serveDrivesWithPortlessSpace(secondPersonal));
        href.replace(QLatin1String("%o"), origin()).replace(QLatin1String("%p"), QString::number(_f.net.server().tlsPort()));
        _f.net.server().setReply("REPORT", accountRoot, reportReply(response(href, fileProps(spaceId))));
        QVERIFY(loadFavorites());

        // A dropped entry leaves no row but is not passed over in silence: the status text tells
        // the user that something is missing.
        if (space.isEmpty()) {
            QCOMPARE(browser()._fileModel->rowCount(), 0);
            QCOMPARE(browser()._statusText, QStringLiteral("0 Favorites shown; some items are no longer available."));
            return;
        }
        QCOMPARE(browser()._fileModel->rowCount(), 1);
        const QModelIndex row = browser()._fileModel->index(0, 0);
        const GraphApi::Space *holder = nullptr;
        for (const auto *candidate : _f.account->spacesManager()->spaces()) {
            if (candidate->id() == space) {
                holder = candidate;
            }
        }
        QVERIFY(holder);
        QCOMPARE(row.data(SpaceIdRole).toString(), space);
        // The row must carry the address of the space itself, whatever form the href had. A
        // favourite reported below /remote.php/dav/files/alice/ therefore becomes the personal
        // space's URL plus "docs/b.txt".
        QCOMPARE(row.data(BaseUrlRole).toUrl(), holder->webDavUrl());
        QCOMPARE(row.data(ItemPathRole).toString(), path);
        QCOMPARE(browser()._statusText, QStringLiteral("1 favorite(s)"));
    }

    void sameOriginRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");
        // Scheme, host and effective port decide, and the path is ignored. A missing port counts
        // as the scheme's default: 443 for https and 80 for http.
        QTest::newRow("https default port") << "https://h.example" << "https://h.example:443/x" << true;
        QTest::newRow("explicit 443 against none") << "https://h.example:443" << "https://h.example" << true;
        QTest::newRow("http default port") << "http://h.example:80" << "http://h.example/" << true;
        QTest::newRow("http is not 443") << "http://h.example:443" << "http://h.example" << false;
        QTest::newRow("other port") << "https://h.example:8443" << "https://h.example" << false;
        QTest::newRow("other scheme") << "http://h.example" << "https://h.example" << false;
        QTest::newRow("other host") << "https://g.example" << "https://h.example" << false;
        QTest::newRow("host case") << "https://H.Example" << "https://h.example" << true;
        // Host, scheme and port all agree here; the user info alone makes the comparison fail.
        QTest::newRow("user info") << "https://u@h.example" << "https://h.example" << false;
        // 99999 is above the highest port number, 65535, so QUrl treats the whole address as
        // invalid.
        QTest::newRow("invalid") << "https://h.example:99999" << "https://h.example" << false;
    }

    void sameOriginRules()
    {
        QFETCH(QString, url);
        QFETCH(QString, other);
        QFETCH(bool, same);
        QCOMPARE(sameOrigin(QUrl(url), QUrl(other)), same);
    }

    void statusTexts_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("text");
        // When "withError" is set, "text" is only the beginning of the status, and a description
        // of the error has to follow it.
        QTest::addColumn<bool>("withError");

        const QString plan = response(QStringLiteral("/dav/spaces/p1/plan.txt"), fileProps());
        const QString b = response(QStringLiteral("/dav/spaces/personal/docs/b.txt"), fileProps());
        const QString lost = response(QStringLiteral("/dav/spaces/gone/x.txt"), fileProps());
        // Its path names no known space either, yet it must not count as lost: an entry without
        // any usable property is skipped before that matters, so "plan" with it still reads "1
        // favorite(s)".
        const QString bare = response(QStringLiteral("/dav/spaces/gone/y.txt"), QStringLiteral("<vx:favorite/>"), QStringLiteral("HTTP/1.1 404 Not Found"));
        const QString failed = QStringLiteral("Could not load Favorites. ");
        QTest::newRow("two") << reportReply(plan + b) << 2 << QStringLiteral("2 favorite(s)") << false;
        QTest::newRow("one") << reportReply(plan) << 1 << QStringLiteral("1 favorite(s)") << false;
        QTest::newRow("none") << reportReply(QString()) << 0 << QStringLiteral("No Favorites yet. Use Actions to add a file or folder.") << false;
        QTest::newRow("one no longer available") << reportReply(plan + lost) << 1
                                                 << QStringLiteral("1 Favorites shown; some items are no longer available.") << false;
        QTest::newRow("empty property map") << reportReply(plan + bare) << 1 << QStringLiteral("1 favorite(s)") << false;
        QTest::newRow("only an empty property map") << reportReply(bare) << 0 << QStringLiteral("No Favorites yet. Use Actions to add a file or folder.")
                                                    << false;
        // A reply that arrived whole but is no listing has no transfer error of its own.
        const QString unusable = failed + QStringLiteral("Unknown error");
        // The body is a valid listing; the status code alone disqualifies it, since a multistatus
        // answer has to come as 207.
        QTest::newRow("200") << HttpResponse::make(200, multistatus(plan).toUtf8(), xmlType) << 0 << unusable << false;
        // Cutting 8 bytes leaves the closing tag as "</d:mult", after a complete entry. No row may
        // appear, so a listing is taken whole or not at all.
        QTest::newRow("broken XML after a row") << HttpResponse::make(207, multistatus(plan).toUtf8().chopped(8), xmlType) << 0 << unusable << false;
        QTest::newRow("no multistatus") << HttpResponse::make(207, "<?xml version=\"1.0\"?><x/>", xmlType) << 0 << unusable << false;
        QTest::newRow("500") << HttpResponse::make(500) << 0 << failed + QStringLiteral("Server replied \"500 Internal Server Error\"") << true;
        QTest::newRow("connection closed") << HttpResponse::withFault(HttpResponse::Fault::Close) << 0 << failed << true;
    }

    void statusTexts()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(int, rows);
        QFETCH(QString, text);
        QFETCH(bool, withError);
        _f.net.server().setReply("REPORT", accountRoot, reply);
        QVERIFY(loadFavorites());
        QCOMPARE(browser()._fileModel->rowCount(), rows);
        if (withError) {
            // The wording of a transfer error comes from elsewhere, so the check asks only for the
            // right beginning and at least three more characters.
            QVERIFY2(browser()._statusText.startsWith(text) && browser()._statusText.size() > text.size() + 2, qPrintable(browser()._statusText));
        } else {
            QCOMPARE(browser()._statusText, text);
        }
        // Entries that could not be placed still leave the listing complete; only the "Could not
        // load" outcomes make it incomplete.
        QCOMPARE(browser()._listingComplete, !text.startsWith(QLatin1String("Could not")));
    }

    void rowsFollowTheSortMode_data()
    {
        // The mode is the number setSortMode() takes. The four expected orders differ from each
        // other and from the server's b, c, a, so neither an unsorted list nor a wrong mode can
        // pass.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("A-Z") << 1 << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
        QTest::newRow("Z-A") << 2 << QStringList{QStringLiteral("c.txt"), QStringLiteral("b.txt"), QStringLiteral("a.txt")};
        // The dates are 2022 for c, 2021 for a and 2020 for b.
        QTest::newRow("newest") << 3 << QStringList{QStringLiteral("c.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")};
        // The sizes are 30 for b, 20 for a and 10 for c.
        QTest::newRow("largest") << 5 << QStringList{QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("c.txt")};
    }

    void rowsFollowTheSortMode()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, order);
        // The server's order is none of the sort modes.
        _f.net.server().setReply("REPORT", accountRoot,
            reportReply(response(QStringLiteral("/dav/spaces/p1/b.txt"), fileProps({}, 30, QStringLiteral("Wed, 01 Jan 2020 10:00:00 GMT")))
                + response(QStringLiteral("/dav/spaces/p1/c.txt"), fileProps({}, 10, QStringLiteral("Sat, 01 Jan 2022 10:00:00 GMT")))
                + response(QStringLiteral("/dav/spaces/p1/a.txt"), fileProps({}, 20, QStringLiteral("Fri, 01 Jan 2021 10:00:00 GMT")))));
        // Set before loading, so the rows have to arrive in this order without any later change of
        // mode.
        browser().setSortMode(mode, false);
        QVERIFY(loadFavorites());
        QCOMPARE(shownNames(), order);
        // A change of mode reorders the rows shown.
        browser().setSortMode(mode == 1 ? 2 : 1, false);
        // Mode 1 switches to 2 and puts c.txt first; the others switch to 1 and put a.txt first.
        // Nothing is waited for, so the reordering has to happen within the call.
        QCOMPARE(shownNames().first(), mode == 1 ? QStringLiteral("c.txt") : QStringLiteral("a.txt"));
    }

    void starOnTheServer()
    {
        // The demo's way: a star set in a folder, then the item under Favorites.
        QVERIFY(listProject());
        select(QStringLiteral("plan.txt"));
        QVERIFY(browser()._favoriteAction->isEnabled());
        // Must come after the listing and before the trigger: it binds to the existing row and
        // records only later changes.
        const auto seen = recordFavorite(QStringLiteral("plan.txt"));
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        browser()._favoriteAction->trigger();
        // No event loop has run since the trigger, so the star changed before any answer could
        // arrive.
        QCOMPARE(*seen, QList<bool>{true});
        QVERIFY(finished.wait(waitMsPavoroFileBrowserFavorites));
        QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("Added to Favorites.")}));
        // Success adds no second change to this row: the early mark simply stands.
        QCOMPARE(*seen, QList<bool>{true});

        const auto patches = requestsOf("PROPPATCH");
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().path, projectTree + QStringLiteral("plan.txt"));
        QCOMPARE(patches.first().header("Content-Type"), xmlType);
        QCOMPARE(patches.first().body, QByteArray("<?xml version=\"1.0\"?><d:propertyupdate xmlns:d=\"DAV:\" xmlns:vx=\"") + VXS::privateNamespace
                + "\"><d:set><d:prop><vx:favorite>true</vx:favorite></d:prop></d:set></d:propertyupdate>");
        // The folder is listed again, with the server's mark.
        QVERIFY(QTest::qWaitFor([this] { return !browser()._listingJob && sourceRow(QStringLiteral("plan.txt")).isValid(); }, waitMsPavoroFileBrowserFavorites));
        QVERIFY(sourceRow(QStringLiteral("plan.txt")).data(FavoriteRole).toBool());

        QVERIFY(loadFavorites());
        QCOMPARE(shownNames(), QStringList{QStringLiteral("plan.txt")});
        // Unmarked under Favorites, the item leaves the list.
        select(QStringLiteral("plan.txt"));
        // Without this, first() below would still return the result of adding the star.
        finished.clear();
        browser().toggleFavorite();
        QVERIFY(finished.wait(waitMsPavoroFileBrowserFavorites));
        QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("Removed from Favorites.")}));
        // A successful removal makes the browser load Favorites again, and the row is gone only
        // after that load has ended.
        QVERIFY(QTest::qWaitFor([this] { return !browser()._secondaryListingJob; }, waitMsPavoroFileBrowserFavorites));
        QVERIFY(shownNames().isEmpty());
        QVERIFY(requestsOf("PROPPATCH").last().body.contains("<vx:favorite>false</vx:favorite>"));
    }

    void starRestoredWhenRefused_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("message");
        // The message is compared as a beginning only, so details may follow it.
        QTest::newRow("403") << HttpResponse::make(403) << QStringLiteral("Operation failed");
        // The request as a whole succeeds with 207 while the property inside it is refused, so the
        // browser has to read the body before it may report success.
        QTest::newRow("207 with a refused property")
            << HttpResponse::make(207, multistatus(response(projectTree + QStringLiteral("plan.txt"), QStringLiteral("<vx:favorite/>"),
                                                         QStringLiteral("HTTP/1.1 403 Forbidden")))
                                           .toUtf8(),
                   xmlType)
            << QStringLiteral("The server did not confirm the Favorite change. Refresh to check the result.");
        QTest::newRow("connection closed") << HttpResponse::withFault(HttpResponse::Fault::Close) << QStringLiteral("Operation failed");
    }

    void starRestoredWhenRefused()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, message);
        _f.net.server().setReply("PROPPATCH", projectTree + QStringLiteral("plan.txt"), reply);
        QVERIFY(listProject());
        select(QStringLiteral("plan.txt"));
        const auto seen = recordFavorite(QStringLiteral("plan.txt"));
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        browser()._favoriteAction->trigger();
        QCOMPARE(*seen, QList<bool>{true});
        QVERIFY(finished.wait(waitMsPavoroFileBrowserFavorites));
        QVERIFY(!finished.first().at(0).toBool());
        QVERIFY2(finished.first().at(1).toString().startsWith(message), qPrintable(finished.first().at(1).toString()));
        // Exactly two changes: set at once, then taken back once when the failure is reported.
        QCOMPARE(*seen, (QList<bool>{true, false}));
        QVERIFY(!sourceRow(QStringLiteral("plan.txt")).data(FavoriteRole).toBool());
        QCOMPARE(browser()._favoriteAction->text(), QStringLiteral("Add to Favorites"));
    }

    void starRestoredAtOnceWhenTheGateRefuses()
    {
        QVERIFY(listProject());
        select(QStringLiteral("plan.txt"));
        // A space address without TLS: the operation gate sends nothing there.
        const QModelIndex row = sourceRow(QStringLiteral("plan.txt"));
        browser()._fileModel->setData(row, _f.net.url(projectTree), BaseUrlRole);
        // Writing to the model directly does not count on the actions being updated, so this is
        // asked for. The action stays enabled: the refusal comes only when the change is
        // attempted.
        browser().updateActions();
        QVERIFY(browser()._favoriteAction->isEnabled());
        const auto seen = recordFavorite(QStringLiteral("plan.txt"));
        QVERIFY(!browser().setFavorite(true));
        // Both changes have happened by the time setFavorite() returns, with no waiting, unlike a
        // refusal by the server.
        QCOMPARE(*seen, (QList<bool>{true, false}));
        QVERIFY(requestsOf("PROPPATCH").isEmpty());
        QVERIFY(!browser()._operationJob);

        // The restorer went with the refusal: a later failure leaves a newer mark alone.
        browser()._fileModel->setData(row, true, FavoriteRole);
        // Emitted by hand to stand for the failure of some later operation. A restorer still
        // connected would set the mark back to false.
        Q_EMIT browser().operationFinished(false, QStringLiteral("Operation failed"));
        QVERIFY(row.data(FavoriteRole).toBool());

        // Nothing selected: nothing changes, nothing is sent.
        browser()._fileTable->selectionModel()->clearSelection();
        browser().updateActions();
        QVERIFY(!browser()._favoriteAction->isEnabled());
        // Asks for false while the row is marked true, so a change made in spite of the empty
        // selection would be visible in the next check.
        QVERIFY(!browser().setFavorite(false));
        QVERIFY(row.data(FavoriteRole).toBool());
        QVERIFY(requestsOf("PROPPATCH").isEmpty());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file
// instead of a header.
VX_TEST_MAIN(TestPavoroFileBrowserFavorites)
#include "testpavorofilebrowser_favorites.moc"
