// The account model: names and their display, capabilities, its cache folder,
// removal, and the access managers its credentials make.

#include "libsync/abstractnetworkjob.h"
#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/theme.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

#include <algorithm>
#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;

namespace {

// An Account is tested first as a plain model of names, ports, capabilities and cache folders,
// then with TestCredentials and a loopback server for its job queue and its access managers.
// makeAccount() gives an account without credentials, so the tests that send something set these
// first. Managers, replies and jobs are deleted through the event loop, which is why the tests
// hold them in QPointers and wait for null. The common cache root is static: tests that change it
// set it back, and the one on a locked folder constructs its account in a child process.
std::unique_ptr<Account> makeAccount(const QString &url, const QString &user = QStringLiteral("alice"), const QUuid &uuid = QUuid::createUuid())
{
    return std::make_unique<Account>(uuid, user, QUrl(url));
}

// Builds the raw map with only the parts that setCapabilities() below depends on: spaces/enabled
// and the two version strings under core/status. An empty product version is still entered as a
// key with an empty value.
Capabilities capabilities(bool spaces, const QString &version, const QString &productVersion)
{
    const QVariantMap status{{QStringLiteral("version"), version}, {QStringLiteral("productversion"), productVersion}};
    return Capabilities(QUrl(),
        {{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), spaces}}},
            {QStringLiteral("core"), QVariantMap{{QStringLiteral("status"), status}}}});
}

// A GET that waits in the account's queue while it is blocked.
class QueuedJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    // The counter belongs to the test and is only pointed to, so it must outlive the job.
    QueuedJob(Account *account, int *ends)
        : AbstractNetworkJob(account, account->url(), QStringLiteral("/queued"))
        , _ends(ends)
    {
    }
    void start() override
    {
        // The request is made before the base class starts. While the account's queue is blocked
        // it is parked there and nothing reaches the network.
        sendRequest("GET");
        AbstractNetworkJob::start();
    }

protected:
    // Counts the ends of the job, whether by an answer or by an abort, so that a test can tell one
    // end from none or two.
    void finished() override { ++*_ends; }

private:
    int *_ends;
};

} // namespace

// Constructs an account on a cache folder the user may not empty, then removes it.
VX_CHILD_SCENARIO(lockedCacheFolder)
{
    QCoreApplication app(argc, argv);
    // The arguments are the cache root and the account's UUID, in the order in which
    // lockedCacheFolderIsReported() passes them. The static root is changed in this process only.
    Account::setCommonCacheDirectory(QString::fromLocal8Bit(argv[1]));
    Account account(QUuid(QString::fromLocal8Bit(argv[2])), QStringLiteral("alice"), QUrl(QStringLiteral("https://cloud.example.org")));
    // The folder is touched twice: the constructor tries to empty the resources folder and this
    // call tries to remove the whole cache folder. Each failure is only logged, so the process
    // still ends with 0 and the parent reads the log.
    account.cleanupForRemoval();
    return 0;
}

// Has no init() or cleanup(), so each test makes the accounts and servers it needs. The common
// cache directory is what could leak from one test into the next.
class TestAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void davUrl_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("davUrl");
        QTest::newRow("root") << "https://cloud.example.org" << "u" << "https://cloud.example.org/remote.php/dav/files/u/";
        // With or without the slash at its end, "/sub" has to give the same URL, joined with
        // exactly one slash.
        QTest::newRow("path with slash") << "https://cloud.example.org/sub/" << "u" << "https://cloud.example.org/sub/remote.php/dav/files/u/";
        QTest::newRow("path without slash") << "https://cloud.example.org/sub" << "u" << "https://cloud.example.org/sub/remote.php/dav/files/u/";
        QTest::newRow("query dropped") << "https://cloud.example.org/sub?x=1" << "u" << "https://cloud.example.org/sub/remote.php/dav/files/u/";
        QTest::newRow("port kept") << "http://127.0.0.1:8080/" << "bob" << "http://127.0.0.1:8080/remote.php/dav/files/bob/";
    }
    void davUrl()
    {
        QFETCH(QString, serverUrl);
        QFETCH(QString, user);
        QFETCH(QString, davUrl);
        const auto account = makeAccount(serverUrl, user);
        QCOMPARE(account->davPath(), QStringLiteral("/remote.php/dav/files/%1/").arg(user));
        QCOMPARE(account->davUrl(), QUrl(davUrl));
        QVERIFY(!account->davUrl().hasQuery());
    }

    // Port 80 and port 443 are left out of the name with host, other ports are shown. The initials
    // take the first character of each word.
    void names_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("withHost");
        QTest::addColumn<QString>("initials");
        QTest::newRow("no port") << "https://cloud.example.org" << "Anna" << "Anna@cloud.example.org" << "A";
        QTest::newRow("port 443") << "https://cloud.example.org:443" << "Anna" << "Anna@cloud.example.org" << "A";
        QTest::newRow("port 80") << "http://cloud.example.org:80/" << "Anna" << "Anna@cloud.example.org" << "A";
        QTest::newRow("port 8080") << "http://cloud.example.org:8080" << "Anna" << "Anna@cloud.example.org:8080" << "A";
        QTest::newRow("port 8443") << "https://cloud.example.org:8443/sub" << "Anna" << "Anna@cloud.example.org:8443" << "A";
        // Words are split at blanks and empty parts are ignored, so the double blank adds nothing
        // and three words give "amB".
        QTest::newRow("double blanks") << "https://h.example" << "anna maria  Berg" << "anna maria  Berg@h.example" << "amB";
        QTest::newRow("outer blanks") << "https://h.example" << " anna " << " anna @h.example" << "a";
        QTest::newRow("blanks only") << "https://h.example" << "   " << "   @h.example" << "";
        // The emoji takes two UTF-16 units. Cutting off the first QChar would leave half a
        // character, so the initials have to be taken by whole code points.
        QTest::newRow("wide character") << "https://h.example" << "😀 x" << "😀 x@h.example" << "😀x";
        // An empty display name falls back to the user name "alice" that makeAccount() sets, for
        // the name with host and the initial alike.
        QTest::newRow("empty: user name") << "https://h.example:8080" << "" << "alice@h.example:8080" << "a";
    }
    void names()
    {
        QFETCH(QString, url);
        QFETCH(QString, displayName);
        QFETCH(QString, withHost);
        QFETCH(QString, initials);
        const auto account = makeAccount(url);
        account->setDavDisplayName(displayName);
        QCOMPARE(account->davDisplayName(), displayName.isEmpty() ? QStringLiteral("alice") : displayName);
        QCOMPARE(account->displayNameWithHost(), withHost);
        QCOMPARE(account->initials(), initials);
        QString debugForm;
        // The temporary QDebug is destroyed at the end of the statement, which completes the text
        // in the string. The blank it puts after each value is the reason for trimmed() below.
        QDebug(&debugForm) << account.get();
        QCOMPARE(debugForm.trimmed(), QStringLiteral("VXS::Account(%1)").arg(withHost));
    }

    void displaySignalsAndGradient()
    {
        const auto account = makeAccount(QStringLiteral("https://cloud.example.org:8443"));
        QSignalSpy named(account.get(), &Account::displayNameChanged);
        QSignalSpy pictured(account.get(), &Account::avatarChanged);
        account->setDavDisplayName(QStringLiteral("Anna"));
        account->setDavDisplayName(QStringLiteral("Anna"));
        // Setting the name it already has is no change, so two calls give one signal.
        QCOMPARE(named.count(), 1);

        QVERIFY(!account->hasAvatar());
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        account->setAvatar(QIcon(pixmap));
        account->setAvatar(QIcon(pixmap));
        // Unlike the name, a picture is announced on every call: QIcon has no comparison that
        // could tell an equal one.
        QCOMPARE(pictured.count(), 2);
        QVERIFY(account->hasAvatar());

        // The colour follows the text only: another account of the same name and server shares it.
        const auto twin = makeAccount(QStringLiteral("https://cloud.example.org:8443/other"), QStringLiteral("bob"));
        twin->setDavDisplayName(QStringLiteral("Anna"));
        QCOMPARE(twin->avatarGradient(), account->avatarGradient());
        QVERIFY(account->avatarGradient() >= 1 && account->avatarGradient() <= 181);
        // Reads the value through the meta-object, the way QML gets at it, and expects what the
        // C++ getter returns.
        QCOMPARE(account->property("avatarGradient").value<QGradient::Preset>(), account->avatarGradient());

        QVERIFY(!account->hasDefaultSyncRoot());
        account->setDefaultSyncRoot(QStringLiteral("/home/anna/Cloud"));
        // An empty path does not clear the folder that was set before.
        account->setDefaultSyncRoot(QString());
        QCOMPARE(account->defaultSyncRoot(), QStringLiteral("/home/anna/Cloud"));
    }

    void qmlCannotCreateAccounts()
    {
        registerLibSyncQmlTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The source is compiled from memory. Creating the type is refused at this stage, so no
        // object has to be made to see the error.
        component.setData("import org.Tessaryn.libsync\nAccount {}\n", QUrl());
        QVERIFY(component.isError());
        // isError() alone would also be true for a failed import. The text shows that the type was
        // found and that only its creation is forbidden.
        QVERIFY2(component.errorString().contains(QLatin1String("Only created in the C++ code")), qPrintable(component.errorString()));
    }

    void setCapabilities()
    {
        const auto account = makeAccount(QStringLiteral("https://cloud.example.org"));
        QSignalSpy changed(account.get(), &Account::serverVersionChanged);
        QCOMPARE(account->serverSupportLevel(), Account::ServerSupportLevel::Unknown);

        // Empty capabilities leave the account as one that has none, and they send no signal: the
        // count is still only 1 after the next call.
        account->setCapabilities(Capabilities(QUrl(), {}));
        QVERIFY(!account->hasCapabilities());

        account->setCapabilities(capabilities(true, QStringLiteral("10.0.1"), QString()));
        QCOMPARE(changed.count(), 1);
        // Version 10.0.1 without a product version counts as unsupported. Below, the same version
        // with product version 1.0 counts as supported, so the product version decides.
        QCOMPARE(account->serverSupportLevel(), Account::ServerSupportLevel::Unsupported);

        {
            VXS::Test::LogCapture log;
            // Both version numbers differ from the stored ones, so accepting this object would
            // change the version and send a signal. It is refused because spaces are off; the
            // stored 10.0.1 and the count of 1 confirm it.
            account->setCapabilities(capabilities(false, QStringLiteral("11.0"), QStringLiteral("2.0")));
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("trying to set capabilities instance that doesn't support spaces - aborting")));
        }
        QCOMPARE(account->capabilities().status().versionNumber, QVersionNumber(10, 0, 1));
        QCOMPARE(changed.count(), 1);

        account->setCapabilities(capabilities(true, QStringLiteral("10.0.1"), QStringLiteral("1.0")));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(account->serverSupportLevel(), Account::ServerSupportLevel::Supported);

        // Same versions: stored all the same (the TUS switch shows it), without a signal.
        Capabilities same = capabilities(true, QStringLiteral("10.0.1"), QStringLiteral("1.0"));
        // Starts from the same versions and adds one key, so that the comparison of the raw maps
        // further down can tell the new object from the old one.
        QVariantMap raw = same.raw();
        raw.insert(QStringLiteral("files"), QVariantMap{{QStringLiteral("tus_support"), QVariantMap{{QStringLiteral("version"), QStringLiteral("1.0.0")}}}});
        account->setCapabilities(Capabilities(QUrl(), raw));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(account->capabilities().raw(), raw);

        // A version with another number of segments is another version.
        account->setCapabilities(capabilities(true, QStringLiteral("10.0.1.0"), QStringLiteral("1.0")));
        QCOMPARE(changed.count(), 3);
    }

    void resourcesFolderEmptiedAtConstruction()
    {
        const QString root = QDir::tempPath() + QStringLiteral("/cache-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        Account::setCommonCacheDirectory(root);
        const QUuid uuid = QUuid::createUuid();
        const QString accountCache = root + QStringLiteral("/accounts/") + uuid.toString(QUuid::WithoutBraces);
        // This account lives only for the statement. It shows where the folder lies, under
        // accounts and the UUID without braces, before old files are put there for the next
        // account with the same UUID.
        QCOMPARE(makeAccount(QStringLiteral("https://h.example"), QStringLiteral("alice"), uuid)->cacheDirectory(), accountCache);

        // Two leftovers of an earlier session: the constructor has to delete the one under
        // resources and leave the one under network alone.
        VX_WRITE_FILE(accountCache + QStringLiteral("/resources/space/image.png"), "old");
        VX_WRITE_FILE(accountCache + QStringLiteral("/network/data"), "kept");
        const auto account = makeAccount(QStringLiteral("https://h.example"), QStringLiteral("alice"), uuid);
        QVERIFY(QDir(accountCache + QStringLiteral("/resources")).exists());
        // Nothing old is left: the one entry is the new resources cache's own empty folder.
        const QDir resources(accountCache + QStringLiteral("/resources"));
        const QStringList entries = resources.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries.first().startsWith(QLatin1String("tmp.")), qPrintable(entries.first()));
        QVERIFY(QDir(resources.filePath(entries.first())).isEmpty());
        QVERIFY(QFile::exists(accountCache + QStringLiteral("/network/data")));

        // Removes the whole folder, network part included, although the account object still
        // exists.
        account->cleanupForRemoval();
        QVERIFY(!QDir(accountCache).exists());
        Account::setCommonCacheDirectory(QString());
    }

    void lockedCacheFolderIsReported()
    {
        const QString root = QDir::tempPath() + QStringLiteral("/locked-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString resources = root + QStringLiteral("/accounts/") + uuid + QStringLiteral("/resources");
        VX_WRITE_FILE(resources + QStringLiteral("/image.png"), "old");
        // The child runs as another user, who needs the execute bit on every folder along the path
        // to reach the file. Others get no write permission on any of them.
        for (const QString &folder : QStringList{root, root + QStringLiteral("/accounts"), root + QStringLiteral("/accounts/") + uuid}) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }
        // Nothing in it may be deleted, by anyone but root.
        QVERIFY(QFile::setPermissions(resources, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

        // Root is not held back by permission bits, so the scenario has to run without privileges
        // even when the tests themselves run as root.
        const auto outcome = VXS::Test::ChildProcess::runUnprivileged(QStringLiteral("lockedCacheFolder"), {root, uuid});
        QVERIFY(outcome.started && !outcome.crashed);
        QCOMPARE(outcome.exitCode, 0);
        // This message belongs to the constructor; the two checked after it come from
        // cleanupForRemoval(). Together they show that both steps ran and that the first failure
        // did not stop the second.
        QVERIFY2(outcome.standardError.contains("Resources cache was not fully cleaned"), outcome.standardError.constData());
        QVERIFY2(outcome.standardError.contains("Cache directory"), outcome.standardError.constData());
        QVERIFY2(outcome.standardError.contains("was not fully removed"), outcome.standardError.constData());
        QVERIFY(QFile::exists(resources + QStringLiteral("/image.png")));
        // Gives the owner the write permission back, without which image.png could not be deleted
        // later.
        QFile::setPermissions(resources, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanupForRemovalAbortsParkedJobs()
    {
        VXS::Test::TestServer server;
        QVERIFY(server.start());
        const auto account = makeAccount(server.url().toString());
        auto *credentials = new VXS::Test::TestCredentials(account.get());
        account->setCredentials(credentials);
        // Emitted by the test in place of a real sign-in. It blocks the account's queue, so the
        // two jobs started below are parked and not sent.
        Q_EMIT credentials->authenticationStarted();

        int ends = 0;
        int finishedSignals = 0;
        QPointer<QueuedJob> jobs[2];
        for (auto &job : jobs) {
            job = new QueuedJob(account.get(), &ends);
            connect(job, &AbstractNetworkJob::finishedSignal, [&finishedSignals] { ++finishedSignals; });
            job->start();
        }
        QCOMPARE(account->jobQueue()->size(), 2);

        // Lifts the block and ends the parked jobs without sending them: each finishes exactly
        // once, and the server must not have seen a request.
        account->cleanupForRemoval();
        QVERIFY(!account->jobQueue()->isBlocked());
        // The jobs are deleted later from the event loop, so the pointers have to be waited for.
        QTRY_VERIFY(!jobs[0] && !jobs[1]);
        QCOMPARE(ends, 2);
        QCOMPARE(finishedSignals, 2);
        QVERIFY(server.requests().isEmpty());
        // The guard let go of its block with the queue: the next refresh blocks again.
        Q_EMIT credentials->authenticationStarted();
        QVERIFY(account->jobQueue()->isBlocked());
    }

    void replacedAccessManagerOutlivesItsReplies()
    {
        VXS::Test::TestServer server;
        QVERIFY(server.start());
        // 32 MiB, or 33,554,432 bytes, so that the download is still under way when the
        // credentials are replaced after its first bytes.
        constexpr qint64 size = 32 * 1024 * 1024;
        server.setReply("GET", QStringLiteral("/big"), HttpResponse::withPattern(200, size));
        const QString root = QDir::tempPath() + QStringLiteral("/am-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        Account::setCommonCacheDirectory(root);
        auto account = makeAccount(server.url().toString());
        // The special root is needed for the construction only; from here on the path is taken
        // from the account itself.
        Account::setCommonCacheDirectory(QString());
        const QString networkCache = account->cacheDirectory() + QStringLiteral("/network/");

        account->setCredentials(new VXS::Test::TestCredentials(account.get()));
        QPointer<AccessManager> first = account->accessManager();
        QPointer<QNetworkReply> reply = account->sendRawRequest("GET", server.url(QStringLiteral("/big")));
        qint64 received = 0;
        QByteArray head;
        connect(reply, &QNetworkReply::readyRead, [&] {
            const QByteArray chunk = reply->readAll();
            if (head.size() < 1024) {
                // Keeps the first 1024 bytes for comparison and merely counts the rest. With 1000
                // bytes held, for example, 24 more are taken from the next chunk.
                head += chunk.left(1024 - head.size());
            }
            received += chunk.size();
        });
        QTRY_VERIFY(received > 0);
        QVERIFY(reply->isRunning());

        account->setCredentials(new VXS::Test::TestCredentials(account.get()));
        QPointer<AccessManager> second = account->accessManager();
        QVERIFY(second != first);
        // The account already uses the second manager, but the first must live on, because
        // deleting it would take the running reply along.
        QVERIFY(first);
        // One disk cache on the network folder at a time: the new manager gets its own once the old one is gone.
        QVERIFY(!second->cache());

        QSignalSpy done(reply.data(), &QNetworkReply::finished);
        QVERIFY(done.wait(60000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Bytes that came in after the last readyRead are still in the reply. Without this line
        // the total could fall short of the size.
        received += reply->readAll().size();
        QCOMPARE(received, size);
        QCOMPARE(head, HttpResponse::pattern(0, 1024));

        // The old manager goes after its reply has finished, through the event loop, and the reply
        // goes with it. Only then is the network folder free for the second manager's cache.
        QTRY_VERIFY(!first);
        QVERIFY(!reply);
        auto *cache = qobject_cast<QNetworkDiskCache *>(second->cache());
        QVERIFY(cache);
        QCOMPARE(QDir(cache->cacheDirectory()).absolutePath(), QDir(networkCache).absolutePath());

        // Replacing an idle manager lets it go at once; the last one goes with the account.
        account->setCredentials(new VXS::Test::TestCredentials(account.get()));
        // Checked without a turn of the event loop: an idle manager gives up its disk cache within
        // the call, so its successor has one immediately. The old object itself goes a little
        // later, hence the wait for the second pointer.
        QVERIFY(account->accessManager()->cache());
        QPointer<AccessManager> last = account->accessManager();
        QTRY_VERIFY(!second);
        QPointer<QNetworkReply> lastReply = account->sendRawRequest("GET", server.url(QStringLiteral("/big")));
        QSignalSpy lastDone(lastReply.data(), &QNetworkReply::finished);
        account->cleanupForRemoval();
        // The account is destroyed during a download. The manager must outlive it until the reply
        // ends, and then delete itself with no account left to do so.
        account.reset();
        QVERIFY(last);
        QVERIFY(lastDone.wait(60000));
        QCOMPARE(lastReply->error(), QNetworkReply::NoError);
        QTRY_VERIFY(!last);
    }

    void fileTransfersSpreadOverSeveralManagersWithOneSetOfSettings()
    {
        VXS::Test::TestServer server;
        QVERIFY(server.start());
        server.setReply("GET", QStringLiteral("/a"), HttpResponse::make(200, "a"));
        server.setReply("GET", QStringLiteral("/b"), HttpResponse::make(200, "b").setHeader("Set-Cookie", "fromTransfer=2; Path=/"));
        server.setReply("GET", QStringLiteral("/c"), HttpResponse::make(200, "c"));
        // Every answer is held back by 300 ms, so the requests overlap and a manager with a
        // transfer is still busy when the next one is sent.
        server.setReplyDelay(300);
        auto account = makeAccount(server.url().toString());
        account->setCredentials(new VXS::Test::TestCredentials(account.get()));
        AccessManager *own = account->accessManager();
        const QUrl url = server.url(QStringLiteral("/"));
        // Set before the first transfer, through the account's own manager only; the cookie has to
        // appear in the requests of the other managers too.
        own->cookieJar()->setCookiesFromUrl({QNetworkCookie("session", "1")}, url);

        // Three transfers at once, as a sync runs them, go through three managers,
        // the first through the account's own. A plain request always takes the
        // account's own. The managers own their replies and take them along when they go.
        QList<QPointer<QNetworkReply>> transfers;
        for (const char *path : {"/a", "/b", "/a"}) {
            transfers.append(account->sendTransferRequest("GET", server.url(QString::fromLatin1(path))));
        }
        QPointer<QNetworkReply> plain = account->sendRawRequest("GET", server.url(QStringLiteral("/c")));
        QCOMPARE(transfers.first()->manager(), own);
        QList<AccessManager *> others;
        for (const auto &reply : std::as_const(transfers)) {
            auto *manager = qobject_cast<AccessManager *>(reply->manager());
            QVERIFY(manager);
            // A manager other than the account's own may carry only one of the transfers. With
            // exactly two others among three transfers, the own manager is left with one.
            QVERIFY(manager == own || !others.contains(manager));
            if (manager != own) {
                others.append(manager);
            }
        }
        QCOMPARE(others.size(), 2);
        QCOMPARE(plain->manager(), own);
        QTRY_VERIFY(std::all_of(transfers.cbegin(), transfers.cend(), [](const auto &reply) { return reply->isFinished(); }) && plain->isFinished());
        for (const auto &reply : std::as_const(transfers)) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
        }

        // One jar: what any manager sends and receives is the account's.
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 4);
        for (const auto &request : requests) {
            // Tested with contains(), since the cookie that /b sets may stand beside this one in
            // the header.
            QVERIFY2(request.header("Cookie").contains("session=1"), qPrintable(request.path));
        }
        const auto names = [](const QList<QNetworkCookie> &cookies) {
            QStringList result;
            for (const auto &cookie : cookies) {
                result.append(QString::fromUtf8(cookie.name()));
            }
            // Sorted because the order in which a jar returns its cookies is not part of what is
            // tested.
            result.sort();
            return result;
        };
        // The answer for /b arrived through a transfer, yet its cookie is found in the jar of the
        // account's own manager.
        QCOMPARE(names(own->cookieJar()->cookiesForUrl(url)), QStringList({QStringLiteral("fromTransfer"), QStringLiteral("session")}));
        account->clearCookieJar();
        // Added after clearing and through one manager only. The others must see this cookie and
        // no earlier one, which shows that they moved to the new jar as well and hold no copies.
        own->cookieJar()->setCookiesFromUrl({QNetworkCookie("later", "3")}, url);
        for (AccessManager *other : std::as_const(others)) {
            QCOMPARE(names(other->cookieJar()->cookiesForUrl(url)), QStringList({QStringLiteral("later")}));
        }

        // Proxy and approved certificates hold for all.
        const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.invalid"), 3128);
        account->setProxy(proxy);
        QCOMPARE(own->proxy(), proxy);
        const QSet<QSslCertificate> approved{server.clientSslConfiguration().caCertificates().constFirst()};
        account->setApprovedCerts(approved);
        for (AccessManager *other : std::as_const(others)) {
            QCOMPARE(other->proxy(), proxy);
            QCOMPARE(other->customTrustedCaCertificates(), approved);
        }

        // New credentials replace them all; a busy transfer manager finishes its reply first.
        account->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        // Occupies the account's own manager, so that the next transfer has to go to another one.
        // The result is not kept, as the manager owns the reply.
        account->sendTransferRequest("GET", server.url(QStringLiteral("/a")));
        QPointer<QNetworkReply> fourth = account->sendTransferRequest("GET", server.url(QStringLiteral("/a")));
        QPointer<QNetworkAccessManager> busy = fourth->manager();
        QVERIFY(busy != account->accessManager());
        QByteArray body;
        // The body is read as soon as the reply finishes, because afterwards the reply is deleted
        // together with its manager.
        connect(fourth, &QNetworkReply::finished, this, [&] { body = fourth->readAll(); });
        account->setCredentials(new VXS::Test::TestCredentials(account.get()));
        // The replaced transfer manager is still there right after the change, since its reply is
        // running; it goes once that has finished.
        QVERIFY(busy);
        QTRY_VERIFY(!busy);
        QCOMPARE(body, QByteArray("a"));
        QVERIFY(!fourth);
        // The approved certificates belong to the account and are handed to the manager made for
        // the new credentials.
        QCOMPARE(account->accessManager()->customTrustedCaCertificates(), approved);
    }
};

VX_TEST_MAIN(TestAccount)
#include "testaccount.moc"
