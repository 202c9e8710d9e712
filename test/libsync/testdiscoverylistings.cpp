// One directory listed on each side: the server listing against the loopback
// server (real WebDAV tree and scripted replies) and the local listing of real
// directories on the global thread pool.

#include "libsync/account.h"
#include "libsync/discoverysingledirectoryjob.h"
#include "libsync/discoverysinglelocaldirectoryjob.h"
#include "libsync/networkjobs/privatenamespace.h"

#include "server/testserver.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>

using namespace VXS;
using VXS::Test::HttpResponse;

namespace {

// Upper limit in milliseconds for each wait. A wait ends as soon as its condition holds, so a
// passing run does not spend these 30 seconds.
constexpr int waitMs = 30000;
// Content type that scriptListing() sends unless told otherwise. The listing also looks at this
// header: failedRequests() sends a well-formed body as text/xml and gets an error.
const QByteArray xmlType = "application/xml; charset=utf-8";

/** One <d:response> of a multistatus: the raw href and the raw XML of its properties. */
QByteArray response(const QByteArray &href, const QByteArray &props)
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props
        + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// Binds the prefix d to DAV: and vx to the private namespace, so the property snippets passed to
// response() can use both. An empty list still gives well-formed XML, just without any entry.
QByteArray multistatus(const QList<QByteArray> &responses)
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:vx=\"" + QByteArray(privateNamespace) + "\">"
        + responses.join() + "</d:multistatus>";
}

// Properties of a folder's own entry. The quotes belong to the etag as sent; the listing is
// expected to report dir-etag without them.
const QByteArray dirProps = "<d:resourcetype><d:collection/></d:resourcetype><d:getetag>\"dir-etag\"</d:getetag>";

// What one remote listing delivered. The result stays unset until finished arrives, so check
// finishedCount before dereferencing it where a timeout is possible.
struct RemoteOutcome
{
    int finishedCount = 0;
    std::optional<HttpResult<QVector<RemoteInfo>>> result;
    QString etag;
    QByteArray dataFingerprint;
    // A list instead of a single value, so that a test can also check how often the signal came.
    QList<RemotePermissions> firstPermissions;
    bool deletedItself = false;
};

// Flattens an entry into one line, so that a data row can state its expectation as text and a
// mismatch is readable. Null permissions print as "null" to keep them apart from a set that is
// merely empty. A plain file of 7 bytes gives "a.txt dir=0 size=7 perm=null etag= id=".
QString describe(const RemoteInfo &info)
{
    return QStringLiteral("%1 dir=%2 size=%3 perm=%4 etag=%5 id=%6")
        .arg(info.name)
        .arg(info.isDirectory)
        .arg(info.size)
        .arg(info.remotePerm.isNull() ? QStringLiteral("null") : info.remotePerm.toString(), info.etag, QString::fromUtf8(info.fileId));
}

// Keeps the order of the listing, so comparisons against it also check that entries come in the
// order of the reply.
QStringList describeAll(const QVector<RemoteInfo> &infos)
{
    QStringList result;
    for (const auto &info : infos) {
        result.append(describe(info));
    }
    return result;
}

// What one local listing delivered. The handlers append to signal instead of assigning, so two
// closing signals would show up as, say, "finishedfatal", and none at all as an empty string.
struct LocalOutcome
{
    QString signal;
    QVector<LocalInfo> entries;
    QString error;
    QList<SyncFileItemPtr> items;
    bool childIgnored = false;
};

/** Runs the listing on the calling thread, where every signal arrives directly. */
LocalOutcome listLocally(const QString &path, const QString &relativePath = {})
{
    LocalOutcome outcome;
    DiscoverySingleLocalDirectoryJob job(path, nullptr);
    // The job is a local variable here, so nobody else may delete it. The test with the thread
    // pool leaves this setting alone and hands over a heap object instead.
    job.setAutoDelete(false);
    // Prefix for the paths in discovered items: with "sub/unsearchable", the file inside.txt is
    // reported as "sub/unsearchable/inside.txt".
    job.setRelativePath(relativePath);
    // Without a receiver object the lambdas run on the emitting thread, which is this one. They
    // may hold outcome by reference because job is declared after it and so is destroyed first.
    QObject::connect(&job, &DiscoverySingleLocalDirectoryJob::finished, [&](const QVector<LocalInfo> &entries) {
        outcome.signal += QStringLiteral("finished");
        outcome.entries = entries;
    });
    QObject::connect(&job, &DiscoverySingleLocalDirectoryJob::finishedFatalError, [&](const QString &error) {
        outcome.signal += QStringLiteral("fatal");
        outcome.error = error;
    });
    QObject::connect(&job, &DiscoverySingleLocalDirectoryJob::finishedNonFatalError, [&](const QString &error) {
        outcome.signal += QStringLiteral("nonfatal");
        outcome.error = error;
    });
    QObject::connect(&job, &DiscoverySingleLocalDirectoryJob::itemDiscovered, [&](const SyncFileItemPtr &item) { outcome.items.append(item); });
    QObject::connect(&job, &DiscoverySingleLocalDirectoryJob::childIgnored, [&](bool ignored) { outcome.childIgnored = ignored; });
    // Called directly and not through a pool, so the outcome is complete when it returns.
    job.run();
    return outcome;
}

// Sorts the names because a directory is read in no guaranteed order, and marks entries whose stat
// failed so that one string comparison covers both facts.
QStringList localNames(const QVector<LocalInfo> &entries)
{
    QStringList names;
    for (const auto &e : entries) {
        names.append(e.name + (e.statFailed ? QStringLiteral(" (stat failed)") : QString()));
    }
    names.sort();
    return names;
}

} // namespace

// Lists a directory without read permission and one with read but no search
// permission, as the unprivileged user, and prints what came back.
VX_CHILD_SCENARIO(listClosedDirectories)
{
    // The parent test, closedDirectoriesAsUnprivilegedUser(), compares this output line by line
    // and by position. Changing the order, the wording or the number of lines here means changing
    // it there too.
    QTextStream out(stdout);
    const LocalOutcome closed = listLocally(QString::fromLocal8Bit(argv[1]));
    out << "closed " << closed.signal << " " << closed.error << "\n";
    const LocalOutcome unsearchable = listLocally(QString::fromLocal8Bit(argv[2]), QStringLiteral("sub/unsearchable"));
    out << "unsearchable " << unsearchable.signal << " " << localNames(unsearchable.entries).join(QLatin1Char(',')) << "\n";
    // One line per discovered item. The parent expects a single one, for the file that could be
    // listed but not examined.
    for (const auto &item : unsearchable.items) {
        out << "item " << item->_file << " " << QMetaEnum::fromType<SyncInstruction>().valueToKey(item->instruction()) << " "
            << item->_errorString << "\n";
    }
    out << "childIgnored " << unsearchable.childIgnored << "\n";
    return 0;
}

// Each test function, and each data row, works on its own server, account and temporary tree.
// Remote tests either put files into the tree, which the server exposes under /dav/, or script a
// PROPFIND reply for one path and then call listRemotely().
class TestDiscoveryListings : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    std::unique_ptr<Account> _account;
    std::unique_ptr<QTemporaryDir> _tree;

    QUrl baseUrl() const { return _server->url(QStringLiteral("/dav/")); }

    // Runs one listing to its end while spinning the event loop: first until finished arrives,
    // then until the job has deleted itself. The second wait also protects the lambdas, which
    // refer to the local outcome; once the job is gone, its connections are gone with it.
    RemoteOutcome listRemotely(const QString &path, bool root = false, Account *account = nullptr)
    {
        RemoteOutcome outcome;
        auto *job = new DiscoverySingleDirectoryJob(account ? account : _account.get(), baseUrl(), path);
        // Has to be set before start(), because a root listing asks for one more property, the
        // data fingerprint.
        if (root) {
            job->setIsRootPath();
        }
        connect(job, &DiscoverySingleDirectoryJob::firstDirectoryPermissions, this,
            [&outcome](RemotePermissions p) { outcome.firstPermissions.append(p); });
        connect(job, &DiscoverySingleDirectoryJob::etag, this, [&outcome](const QString &etag) { outcome.etag = etag; });
        // The fingerprint is a member of the job and not part of the result, so it is copied here
        // while the job still exists.
        connect(job, &DiscoverySingleDirectoryJob::finished, this, [&outcome, job](const HttpResult<QVector<RemoteInfo>> &result) {
            ++outcome.finishedCount;
            outcome.result.emplace(result);
            outcome.dataFingerprint = job->_dataFingerprint;
        });
        // Becomes null when the job is destroyed, which is how the self-deletion is observed
        // without touching a dangling pointer.
        QPointer<DiscoverySingleDirectoryJob> guard(job);
        job->start();
        (void)QTest::qWaitFor([&] { return outcome.finishedCount > 0; }, waitMs);
        outcome.deletedItself = QTest::qWaitFor([&] { return guard.isNull(); }, waitMs);
        return outcome;
    }

    // Replaces the server's answer to PROPFIND for one path. The default status 207 is
    // Multi-Status, the normal WebDAV success for a listing. A subfolder is scripted without a
    // trailing slash ("/dav/f"), the root with one ("/dav/").
    void scriptListing(const QString &path, const QByteArray &body, const QByteArray &contentType = xmlType, int status = 207)
    {
        _server->setReply("PROPFIND", path, HttpResponse::make(status, body, contentType));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The server is started first
    // because the account is built from its URL.
    void init()
    {
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        _tree = std::make_unique<QTemporaryDir>();
        _server->serveDirectory(QStringLiteral("/dav/"), _tree->path());
        _account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), _server->url());
        _account->setCredentials(new VXS::Test::TestCredentials(_account.get()));
    }

    void cleanup()
    {
        // Teardown runs against the order of use: the account goes first, then pending events and
        // deferred deletions get a turn while the server still exists, then the server, and last
        // the tree it was serving.
        _account.reset();
        QTest::qWait(0);
        _server.reset();
        _tree.reset();
    }

    void listsARealServerDirectory()
    {
        VX_WRITE_FILE(_tree->filePath(QStringLiteral("Docs/a.txt")), "abc");
        VX_WRITE_FILE(_tree->filePath(QStringLiteral("Docs/sub/x.txt")), "12345");
        const RemoteOutcome outcome = listRemotely(QStringLiteral("Docs"));
        QCOMPARE(outcome.finishedCount, 1);
        QVERIFY(outcome.deletedItself);
        QVERIFY(*outcome.result);
        QStringList names;
        for (const auto &info : outcome.result->get()) {
            // Name, a slash for folders and the size are joined without a separator: "a.txt" with
            // 3 bytes becomes "a.txt3", and the folder "sub" with size 0 becomes "sub/0".
            names.append(info.name + (info.isDirectory ? QStringLiteral("/") : QString()) + QString::number(info.size));
        }
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a.txt3"), QStringLiteral("sub/0")}));
        QVERIFY(!outcome.etag.isEmpty());
        // The fingerprint is requested for the root only, so a subfolder listing must leave it
        // empty.
        QVERIFY(outcome.dataFingerprint.isEmpty());

        // The properties asked for, in their order; the root adds the data fingerprint as the eleventh.
        const QByteArray ns = privateNamespace;
        QByteArray body = _server->requests().last().body;
        // The expected text runs up to the closing prop tag, which proves that share-types is the
        // last property asked for in a subfolder.
        QVERIFY(body.contains(QByteArray("<d:resourcetype/><d:getlastmodified/><d:getcontentlength/><d:getetag/><id xmlns=\"" + ns
            + "\"/><downloadURL xmlns=\"" + ns + "\"/><dDC xmlns=\"" + ns + "\"/><permissions xmlns=\"" + ns + "\"/><checksums xmlns=\""
            + ns + "\"/><share-types xmlns=\"" + ns + "\"/></d:prop>")));
        listRemotely(QString(), true);
        body = _server->requests().last().body;
        QVERIFY(body.contains(QByteArray("<share-types xmlns=\"" + ns + "\"/><data-fingerprint xmlns=\"" + ns + "\"/></d:prop>")));
    }

    // Each row holds a reply body, the expected error and the expected entries. An empty error
    // means success, and "*" means that the listing must fail while its message is left open. On
    // failure the entries column is not looked at.
    void scriptedListings_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("entries");

        // The folder's own entry, which comes first in a reply. It supplies the etag and the
        // folder's permissions but is not listed as a child.
        const QByteArray self = response("/dav/f/", dirProps);
        const QByteArray file = response("/dav/f/a.txt", "<d:getcontentlength>7</d:getcontentlength>");
        const QString invalid = QStringLiteral("Server returned an invalid file name.");

        QTest::newRow("only its own entry") << multistatus({self}) << QString() << QStringList();
        // The request is for "f", so an entry for "F" must not be accepted as the folder itself.
        QTest::newRow("first entry differs in case") << multistatus({response("/dav/F/", dirProps)}) << QStringLiteral("*")
                                                     << QStringList();
        // A valid sibling is included here and in some rows below, before or after the bad entry,
        // to show that one bad name fails the whole listing wherever it stands.
        QTest::newRow("child named .") << multistatus({self, file, response("/dav/f/.", "")}) << invalid << QStringList();
        QTest::newRow("child named ..") << multistatus({self, response("/dav/f/..", ""), file}) << invalid << QStringList();
        QTest::newRow("child holding NUL") << multistatus({self, response("/dav/f/a%00b", "")}) << invalid << QStringList();
        // "%2F" is not a separator in the raw href, but the decoded name would be "a/b.txt", which
        // is not a single path component.
        QTest::newRow("encoded slash") << multistatus({self, response("/dav/f/a%2Fb.txt", "")}) << invalid << QStringList();
        QTest::newRow("encoded escape") << multistatus({self, response("/dav/f/..%2F..%2Fescape.txt", "")}) << invalid << QStringList();
        // Bytes that are no UTF-8 name no file: never a name of replacement characters.
        QTest::newRow("child not UTF-8") << multistatus({self, file, response("/dav/f/%FF%FE.txt", "")}) << invalid << QStringList();
        // Decoded leniently, both names would turn into the same two replacement characters, so
        // two different files would collide under one name.
        QTest::newRow("two children not UTF-8") << multistatus({self, response("/dav/f/%FF%FE.txt", ""), response("/dav/f/%FE%FF.txt", "")})
                                                << invalid << QStringList();
        // The counterpart to the rows above: %C3%A4 and %E2%82%AC are valid UTF-8 for U+00E4 and
        // U+20AC and must come through. The size is -1 because the reply gives none.
        QTest::newRow("UTF-8 child") << multistatus({self, response("/dav/f/%C3%A4%E2%82%AC.txt", "")}) << QString()
                                     << QStringList{QStringLiteral("\u00e4\u20ac.txt dir=0 size=-1 perm=null etag= id=")};
        // Only direct children may appear in a listing. An entry from a deeper level is an error,
        // and is neither skipped nor shortened to its last component.
        QTest::newRow("two levels below") << multistatus({self, response("/dav/f/sub/deep.txt", "")}) << invalid << QStringList();
        // The second entry lacks the trailing slash and still means the folder itself, so it must
        // not turn up as a child.
        QTest::newRow("folder listed twice") << multistatus({self, file, response("/dav/f", dirProps)}) << QString()
                                             << QStringList{QStringLiteral("a.txt dir=0 size=7 perm=null etag= id=")};
        // The XML is well-formed, but without an entry for the folder itself the reply is refused,
        // with the same message as for a wrong content type.
        QTest::newRow("no entry at all") << multistatus({}) << QStringLiteral("Server error: PROPFIND reply is not XML formatted!")
                                         << QStringList();
        // Three different outcomes: a missing length stays at -1 for unknown, a negative one is
        // raised to 0, and a directory reports 0 even though the server sent 99.
        QTest::newRow("sizes absent, negative, directories")
            << multistatus({self, response("/dav/f/none", ""), response("/dav/f/neg", "<d:getcontentlength>-5</d:getcontentlength>"),
                   response("/dav/f/d", "<d:resourcetype><d:collection/></d:resourcetype><d:getcontentlength>99</d:getcontentlength>")})
            << QString()
            << QStringList{QStringLiteral("none dir=0 size=-1 perm=null etag= id="), QStringLiteral("neg dir=0 size=0 perm=null etag= id="),
                   QStringLiteral("d dir=1 size=0 perm=null etag= id=")};
        // A share type adds S to permissions that are present, so WD becomes WDS. Without
        // permissions they stay null and a warning is logged. An empty share-types element adds
        // nothing, so W stays W. scriptedListings() finds this row by the start of its name to
        // check for the warning, so keep that prefix.
        QTest::newRow("share types with and without permissions")
            << multistatus({self, response("/dav/f/s", "<vx:share-types><vx:share-type>0</vx:share-type></vx:share-types><vx:permissions>WD</vx:permissions>"),
                   response("/dav/f/n", "<vx:share-types><vx:share-type>0</vx:share-type></vx:share-types>"),
                   response("/dav/f/e", "<vx:share-types></vx:share-types><vx:permissions>W</vx:permissions><vx:id>42</vx:id>")})
            << QString()
            << QStringList{QStringLiteral("s dir=0 size=-1 perm=WDS etag= id="), QStringLiteral("n dir=0 size=-1 perm=null etag= id="),
                   QStringLiteral("e dir=0 size=-1 perm=W etag= id=42")};
        // When the folder itself carries M, an M on a child is turned into m: WDM becomes WDm. A
        // child without M keeps its WD unchanged.
        QTest::newRow("M below a mount point")
            << multistatus({response("/dav/f/", dirProps + "<vx:permissions>RM</vx:permissions>"),
                   response("/dav/f/m", "<vx:permissions>WDM</vx:permissions><d:getetag>\"c\"</d:getetag>"),
                   response("/dav/f/p", "<vx:permissions>WD</vx:permissions>")})
            << QString() << QStringList{QStringLiteral("m dir=0 size=-1 perm=WDm etag=c id="), QStringLiteral("p dir=0 size=-1 perm=WD etag= id=")};
        // The folder has only R here, so the child's M is kept as it is. Together with the row
        // above this shows that the folder's own permissions decide.
        QTest::newRow("M outside a mount point")
            << multistatus({response("/dav/f/", dirProps + "<vx:permissions>R</vx:permissions>"), response("/dav/f/m", "<vx:permissions>WDM</vx:permissions>")})
            << QString() << QStringList{QStringLiteral("m dir=0 size=-1 perm=WDM etag= id=")};
    }

    void scriptedListings()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QStringList, entries);
        // Has to exist before the listing runs, so that the warning checked at the end is
        // captured.
        VXS::Test::LogCapture log;
        scriptListing(QStringLiteral("/dav/f"), body);
        const RemoteOutcome outcome = listRemotely(QStringLiteral("f"));
        QCOMPARE(outcome.finishedCount, 1);
        if (error.isEmpty()) {
            QVERIFY2(*outcome.result, qPrintable(outcome.result->error().message));
            QCOMPARE(describeAll(outcome.result->get()), entries);
            QCOMPARE(outcome.etag, QStringLiteral("dir-etag"));
        } else {
            QVERIFY(outcome.result->isError());
            if (error != QLatin1String("*")) {
                QCOMPARE(outcome.result->error().message, error);
                // Code 0 marks an error found in the content of the reply; the HTTP request itself
                // succeeded with 207.
                QCOMPARE(outcome.result->error().code, 0);
            }
            // A failed listing must not announce an etag, even in the rows where the folder's own
            // entry has one.
            QVERIFY(outcome.etag.isEmpty());
        }
        if (QByteArray(QTest::currentDataTag()).startsWith("share types")) {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Server returned a share type, but no permissions?")));
        }
    }

    void directoryPermissionsAndFingerprint()
    {
        // The fingerprint element is present but empty. That has to differ from a missing one, so
        // it is reported as "[empty]". RDM comes back as DRM because toString() writes the letters
        // in its own order, not in that of the server.
        scriptListing(QStringLiteral("/dav/"),
            multistatus({response("/dav", dirProps + "<vx:permissions>RDM</vx:permissions><vx:data-fingerprint></vx:data-fingerprint>")}));
        const RemoteOutcome outcome = listRemotely(QString(), true);
        QVERIFY(*outcome.result);
        QCOMPARE(outcome.firstPermissions.size(), 1);
        QCOMPARE(outcome.firstPermissions.first().toString(), QStringLiteral("DRM"));
        QCOMPARE(outcome.dataFingerprint, QByteArray("[empty]"));

        scriptListing(QStringLiteral("/dav/"), multistatus({response("/dav/", "<vx:data-fingerprint>fp1</vx:data-fingerprint>")}));
        QCOMPARE(listRemotely(QString(), true).dataFingerprint, QByteArray("fp1"));
    }

    // Three ways to fail outside the entries: a refused content type, an HTTP error, and an
    // account that is already gone. In the first the code stays at 207, because the server did
    // answer with that status.
    void failedRequests()
    {
        scriptListing(QStringLiteral("/dav/f"), multistatus({response("/dav/f/", dirProps)}), "text/xml");
        RemoteOutcome outcome = listRemotely(QStringLiteral("f"));
        QCOMPARE(outcome.finishedCount, 1);
        QCOMPARE(outcome.result->error().code, 207);
        QCOMPARE(outcome.result->error().message, QStringLiteral("Server error: PROPFIND reply is not XML formatted!"));

        // Nothing is scripted for this path and the tree has no such folder, so the 404 comes from
        // the served directory.
        outcome = listRemotely(QStringLiteral("missing"));
        QCOMPARE(outcome.result->error().code, 404);
        QVERIFY(!outcome.result->error().message.isEmpty());

        // The account went away before the start: still exactly one finished.
        auto gone = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("bob"), _server->url());
        QPointer<Account> guard(gone.get());
        RemoteOutcome noAccount;
        // Built by hand and not through listRemotely(), because the account must be destroyed
        // between construction and start().
        auto *job = new DiscoverySingleDirectoryJob(gone.get(), baseUrl(), QStringLiteral("f"));
        gone.reset();
        connect(job, &DiscoverySingleDirectoryJob::finished, this, [&](const HttpResult<QVector<RemoteInfo>> &r) {
            ++noAccount.finishedCount;
            noAccount.result.emplace(r);
        });
        job->start();
        // Checked without waiting: with no account there is no request to wait for, and finished
        // is emitted from within start().
        QCOMPARE(noAccount.finishedCount, 1);
        QCOMPARE(noAccount.result->error().message, QStringLiteral("The account was deleted before we could start the propfind job"));
        QCOMPARE(noAccount.result->error().code, 0);
    }

    void aNameOnlyAnEncodedSlashCouldMakeCreatesNothing()
    {
        // The listing fails as a whole: nothing of it reaches anyone who could create it on disk.
        scriptListing(QStringLiteral("/dav/f"), multistatus({response("/dav/f/", dirProps), response("/dav/f/ok.txt", ""),
                                                     response("/dav/f/..%2F..%2Fescape.txt", "")}));
        const RemoteOutcome outcome = listRemotely(QStringLiteral("f"));
        QVERIFY(outcome.result->isError());
        QCOMPARE(outcome.result->error().message, QStringLiteral("Server returned an invalid file name."));
        QVERIFY(!QFileInfo::exists(_tree->filePath(QStringLiteral("escape.txt"))));
    }

    // The request goes to /dav/, but the server may name the root "/dav". That entry must still be
    // recognized as the folder itself, leaving a.txt as the only child.
    void rootEntryWithoutTrailingSlash()
    {
        scriptListing(QStringLiteral("/dav/"), multistatus({response("/dav", dirProps), response("/dav/a.txt", "")}));
        const RemoteOutcome outcome = listRemotely(QString(), true);
        QVERIFY2(*outcome.result, qPrintable(outcome.result->error().message));
        QCOMPARE(outcome.result->get().size(), 1);
        QCOMPARE(outcome.result->get().first().name, QStringLiteral("a.txt"));
    }

    void localListings()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(empty));
        // An empty directory is a normal result: finished with no entries, not an error.
        LocalOutcome outcome = listLocally(empty);
        QCOMPARE(outcome.signal, QStringLiteral("finished"));
        QVERIFY(outcome.entries.isEmpty());

        const QString full = dir.filePath(QStringLiteral("full"));
        VX_WRITE_FILE(full + QStringLiteral("/file.txt"), "12345");
        VX_WRITE_FILE(full + QStringLiteral("/.hidden"), "");
        QVERIFY(QDir().mkpath(full + QStringLiteral("/sub")));
        QVERIFY(QFile::link(QStringLiteral("file.txt"), full + QStringLiteral("/link")));
        // A named pipe is neither file, folder nor link. It is missing from the expected names
        // below and the signal is still plain finished, so it is left out without an error.
        QCOMPARE(::mkfifo(QFile::encodeName(full + QStringLiteral("/fifo")).constData(), 0644), 0);
        // A trailing slash on the path must make no difference to the names or flags.
        for (const QString &path : QStringList{full, full + QLatin1Char('/')}) {
            outcome = listLocally(path);
            QCOMPARE(outcome.signal, QStringLiteral("finished"));
            QCOMPARE(localNames(outcome.entries), (QStringList{QStringLiteral(".hidden"), QStringLiteral("file.txt"), QStringLiteral("link"), QStringLiteral("sub")}));
            for (const auto &e : outcome.entries) {
                QCOMPARE(e.isDirectory, e.name == QLatin1String("sub"));
                QCOMPARE(e.isSymLink, e.name == QLatin1String("link"));
                QCOMPARE(e.isHidden, e.name == QLatin1String(".hidden"));
                QVERIFY(!e.isVirtualFile && !e.statFailed && e.inode != 0);
                if (e.name == QLatin1String("file.txt")) {
                    QCOMPARE(e.size, qint64(5));
                }
            }
        }

        const QString missing = dir.filePath(QStringLiteral("missing"));
        // A missing directory is a fatal error that carries the path. It is not reported as an
        // empty listing, nor as the non-fatal error that a closed directory gives.
        outcome = listLocally(missing);
        QCOMPARE(outcome.signal, QStringLiteral("fatal"));
        QCOMPARE(outcome.error, QStringLiteral("Directory not found: %1").arg(missing));
    }

    void localListingReportsThroughTheThreadPool()
    {
        QTemporaryDir dir;
        VX_WRITE_FILE(dir.filePath(QStringLiteral("a.txt")), "x");
        // Allocated on the heap and handed to the pool, which runs it on a worker thread;
        // auto-delete is not switched off as it is in listLocally().
        auto *job = new DiscoverySingleLocalDirectoryJob(dir.path(), nullptr);
        QSignalSpy finished(job, &DiscoverySingleLocalDirectoryJob::finished);
        QThread *receivedOn = nullptr;
        // Passing this as receiver matters: it lives in the test thread, so a signal emitted on a
        // worker is queued and the lambda runs here. Without a receiver it would run on the
        // worker.
        connect(job, &DiscoverySingleLocalDirectoryJob::finished, this, [&] { receivedOn = QThread::currentThread(); });
        QThreadPool::globalInstance()->start(job);
        // Spins the event loop while waiting, which queued signals need in order to be delivered.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, waitMs);
        QCOMPARE(receivedOn, QThread::currentThread());
        QCOMPARE(finished.first().first().value<QVector<LocalInfo>>().size(), 1);
    }

    void closedDirectoriesAsUnprivilegedUser()
    {
        // QTemporaryDir creates its directory for the owner only. It is opened to 0755 so that the
        // unprivileged child can reach the two directories inside.
        QTemporaryDir base;
        ::chmod(QFile::encodeName(base.path()).constData(), 0755);
        const QString closed = base.filePath(QStringLiteral("closed"));
        const QString unsearchable = base.filePath(QStringLiteral("unsearchable"));
        // The files are written before the modes change. Mode 0000 then denies even reading the
        // directory, while 0444 lets its names be read but not the entries examined.
        for (const QString &d : {closed, unsearchable}) {
            VX_WRITE_FILE(d + QStringLiteral("/inside.txt"), "data");
        }
        ::chmod(QFile::encodeName(closed).constData(), 0000);
        ::chmod(QFile::encodeName(unsearchable).constData(), 0444);
        // A separate unprivileged process is used because permission bits do not hold back root,
        // under which the test itself may run.
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("listClosedDirectories"), {closed, unsearchable});
        ::chmod(QFile::encodeName(closed).constData(), 0755);
        ::chmod(QFile::encodeName(unsearchable).constData(), 0755);
        // Checked only after the modes are restored: a failed check leaves the function at once,
        // and an ordinary user could not clean up the closed directories.
        QVERIFY2(outcome.started && outcome.exitCode == 0, outcome.standardError.constData());
        const QList<QByteArray> lines = outcome.standardOutput.trimmed().split('\n');
        // value() yields an empty array for a missing line, so short output fails the comparison
        // and does not index out of range. The final size check catches surplus lines.
        QCOMPARE(lines.value(0), QByteArray("closed nonfatal Directory not accessible on client, permission denied"));
        // Read but not examined: kept, so that it does not look deleted, and reported as ignored.
        QCOMPARE(lines.value(1), QByteArray("unsearchable finished inside.txt (stat failed)"));
        QCOMPARE(lines.value(2), QByteArray("item sub/unsearchable/inside.txt CSYNC_INSTRUCTION_IGNORE Stat failed."));
        QCOMPARE(lines.value(3), QByteArray("childIgnored 1"));
        QCOMPARE(lines.size(), 4);
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a source
// file and not in a header.
VX_TEST_MAIN(TestDiscoveryListings)
#include "testdiscoverylistings.moc"
