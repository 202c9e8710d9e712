// The client program against the test server program, both started for real:
// a settings file with one account (its refresh token in the Secret Service)
// and one folder, as a user's earlier sign-in leaves them. The program
// refreshes the token, syncs the folder both ways on its own and ends cleanly
// on a second copy's "--quit"; a refresh token rotated in one run signs the
// next run in.

#include "libsync/account.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/theme.h"

#include "support/programprocess.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

using namespace VXS;

namespace {

constexpr int waitMsClientEndToEnd = 60000;

} // namespace

class TestClientEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QProcess _server;

    QString path(const QString &name) const { return _dir.filePath(name); }

    std::unique_ptr<QProcess> startPavoro(const QStringList &arguments, const QString &hook)
    {
        return Test::ProgramProcess::start(QStringLiteral(VX_BIN_DIR "/pavoro"), arguments, path(hook));
    }

    /** The refresh token the program's account holds in the Secret Service now. */
    static QString storedRefreshToken()
    {
        QSettings settings(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessaryn/tessaryn.cfg"), QSettings::IniFormat);
        Account account(settings.value(QStringLiteral("Accounts/0/uuid")).toUuid(), settings.value(QStringLiteral("Accounts/0/dav_user")).toString(),
            settings.value(QStringLiteral("Accounts/0/url")).toUrl());
        CredentialJob *job = account.credentialManager()->get(QStringLiteral("http/oauthtoken"));
        if (!job) {
            return {};
        }
        QSignalSpy finished(job, &CredentialJob::finished);
        return finished.wait(waitMsClientEndToEnd) ? job->data().toString() : QString();
    }

    QString issuedRefreshToken() const
    {
        return QJsonDocument::fromJson(Test::readFileIfPresent(path(QStringLiteral("ready.json")))).object().value(QStringLiteral("refreshToken")).toString();
    }

    QByteArray logOf(const QString &name) const { return Test::readFileIfPresent(path(name)); }

    /**
     * Starts the server program on the data directory and sets the client up for
     * it, as a user's earlier sign-in leaves it: its settings and the refresh
     * token of the run, in the named ready file.
     */
    void startServerAndSetUp(QProcess &server, const QString &data, const QString &readyName, const QString &syncFolder, const QStringList &extra = {})
    {
        server.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"),
            QStringList{QStringLiteral("--account"), QStringLiteral("--user"), QStringLiteral("alice")} + extra + QStringList{QStringLiteral("0"), data});
        QVERIFY(server.waitForStarted());
        QVERIFY(QTest::qWaitFor([&server] { return server.canReadLine() || server.state() != QProcess::Running; }, waitMsClientEndToEnd));
        const QByteArray ready = server.readLine();
        QVERIFY2(QJsonDocument::fromJson(ready).object().contains(QStringLiteral("refreshToken")), server.readAllStandardError().constData());
        // The ready line holds the run's refresh token: it stays private to this test.
        QFile readyFile(path(readyName));
        QVERIFY(readyFile.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        readyFile.write(ready);
        readyFile.close();

        QProcess setup;
        setup.start(QStringLiteral(VX_BIN_DIR "/vx-clientsetup"), {readyFile.fileName(), path(syncFolder)});
        QVERIFY(setup.waitForFinished(waitMsClientEndToEnd));
        QVERIFY2(setup.exitCode() == 0, setup.readAllStandardError().constData());
    }

    /** Ends the running client through a second copy's "--quit"; the client's exit code. */
    int quitClient(QProcess *client)
    {
        auto second = startPavoro({QStringLiteral("--quit")}, QStringLiteral("quit.hook"));
        if (Test::ProgramProcess::exitCodeOf(second.get()) != 0) {
            return -4;
        }
        return Test::ProgramProcess::exitCodeOf(client);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's names, so that this process finds its settings and credential store entries.
        QCoreApplication::setOrganizationDomain(Theme::instance()->orgDomainName());
        QCoreApplication::setApplicationName(Theme::instance()->appName());
        QVERIFY(_dir.isValid());
        VX_WRITE_FILE(path(QStringLiteral("server/from-server.txt")), "made on the server");
        VX_WRITE_FILE(path(QStringLiteral("server/docs/notes.txt")), "a file one level down");
        startServerAndSetUp(_server, path(QStringLiteral("server")), QStringLiteral("ready.json"), QStringLiteral("sync"));
    }

    void cleanupTestCase()
    {
        _server.terminate();
        _server.waitForFinished();
    }

    void syncsBothWaysAndQuits()
    {
        auto client = startPavoro({QStringLiteral("--logfile"), path(QStringLiteral("pavoro.log"))}, QStringLiteral("client.hook"));
        QVERIFY(client->waitForStarted());

        // Every request below "/remote.php/" wants the access token that only a refresh gives.
        const auto serverTreeArrived = [this] {
            return Test::readFileIfPresent(path(QStringLiteral("sync/docs/notes.txt"))) == "a file one level down"
                && Test::readFileIfPresent(path(QStringLiteral("sync/from-server.txt"))) == "made on the server";
        };
        QVERIFY2(QTest::qWaitFor(serverTreeArrived, waitMsClientEndToEnd), Test::readFileIfPresent(path(QStringLiteral("pavoro.log"))).right(6000).constData());

        VX_WRITE_FILE(path(QStringLiteral("sync/from-client.txt")), "made in the sync folder");
        QVERIFY2(QTest::qWaitFor([this] { return Test::readFileIfPresent(path(QStringLiteral("server/from-client.txt"))) == "made in the sync folder"; }, waitMsClientEndToEnd),
            Test::readFileIfPresent(path(QStringLiteral("pavoro.log"))).right(6000).constData());

        auto second = startPavoro({QStringLiteral("--quit")}, QStringLiteral("second.hook"));
        QCOMPARE(Test::ProgramProcess::exitCodeOf(second.get()), 0);
        QCOMPARE(Test::ProgramProcess::exitCodeOf(client.get()), 0);
        // No box was shown, and the run ended through the event loop's clean-up.
        QCOMPARE(Test::readFileIfPresent(path(QStringLiteral("client.hook"))), QByteArray("aboutToQuit\n"));
        // The refresh rotated the token, and neither token reached the log.
        const QString stored = storedRefreshToken();
        QVERIFY(!stored.isEmpty());
        QVERIFY(stored != issuedRefreshToken());
        const QByteArray log = Test::readFileIfPresent(path(QStringLiteral("pavoro.log")));
        QVERIFY(!log.contains(issuedRefreshToken().toUtf8()));
        QVERIFY(!log.contains(stored.toUtf8()));
    }

    void restartAfterARotationSignsInSilently()
    {
        // A server whose first refresh rotates the token but hands out no access
        // token, and a client set up for it alone.
        VX_WRITE_FILE(path(QStringLiteral("rotating/before-restart.txt")), "made on the server");
        QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessaryn/tessaryn.cfg"));
        QProcess server;
        startServerAndSetUp(server, path(QStringLiteral("rotating")), QStringLiteral("rotating-ready.json"), QStringLiteral("rotating-sync"),
            {QStringLiteral("--first-token-answer"), QStringLiteral("missing-access-token")});
        if (QTest::currentTestFailed()) {
            return;
        }

        // The refresh fails for want of an access token; the new refresh token is the only one the server still takes.
        auto client = startPavoro({QStringLiteral("--logflush"), QStringLiteral("--logfile"), path(QStringLiteral("rotation.log"))}, QStringLiteral("rotation.hook"));
        QVERIFY(client->waitForStarted());
        QVERIFY2(QTest::qWaitFor([this] { return logOf(QStringLiteral("rotation.log")).contains("Token refresh failed"); }, waitMsClientEndToEnd),
            logOf(QStringLiteral("rotation.log")).right(6000).constData());
        // Ended once the store took the token, or after a while, well before the retry 30 s later.
        QTest::qWaitFor([this] { return logOf(QStringLiteral("rotation.log")).contains("http/oauthtoken\" after"); }, 10000);
        QCOMPARE(quitClient(client.get()), 0);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("rotating-sync/before-restart.txt"))));

        // After the restart the stored token signs in without asking anyone, and the folder syncs.
        client = startPavoro({QStringLiteral("--logflush"), QStringLiteral("--logfile"), path(QStringLiteral("restart.log"))}, QStringLiteral("restart.hook"));
        QVERIFY(client->waitForStarted());
        QVERIFY2(QTest::qWaitFor(
                     [this] { return Test::readFileIfPresent(path(QStringLiteral("rotating-sync/before-restart.txt"))) == "made on the server"; }, waitMsClientEndToEnd),
            logOf(QStringLiteral("restart.log")).right(6000).constData());
        QCOMPARE(quitClient(client.get()), 0);
        QVERIFY(!logOf(QStringLiteral("restart.log")).contains("asking user"));
        server.terminate();
        server.waitForFinished();
    }

    void setUpAgainKeepsOneFolderDefinition()
    {
        const auto setUp = [this] {
            QProcess setup;
            setup.start(QStringLiteral(VX_BIN_DIR "/vx-clientsetup"), {path(QStringLiteral("ready.json")), path(QStringLiteral("again"))});
            return setup.waitForFinished(waitMsClientEndToEnd) && setup.exitCode() == 0;
        };
        QVERIFY(setUp());
        QVERIFY(setUp());
        QSettings settings(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessaryn/tessaryn.cfg"), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Accounts/0/Folders"));
        const QStringList ids = settings.childGroups();
        const auto onAgain = std::count_if(ids.cbegin(), ids.cend(),
            [&](const QString &id) { return QDir::cleanPath(settings.value(id + QStringLiteral("/localPath")).toString()) == QDir::cleanPath(path(QStringLiteral("again"))); });
        QCOMPARE(onAgain, 1);
    }
};

VX_TEST_MAIN(TestClientEndToEnd)
#include "testclientendtoend.moc"
