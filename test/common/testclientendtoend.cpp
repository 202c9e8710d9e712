// The client program against the test server program, both started for real:
// a settings file with one account (its refresh token in the Secret Service)
// and one folder, as a user's earlier sign-in leaves them. The program
// refreshes the token, syncs the folder both ways on its own and ends cleanly
// on a second copy's "--quit".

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

constexpr int waitMs = 60000;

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
        return finished.wait(waitMs) ? job->data().toString() : QString();
    }

    QString issuedRefreshToken() const
    {
        return QJsonDocument::fromJson(Test::readFileIfPresent(path(QStringLiteral("ready.json")))).object().value(QStringLiteral("refreshToken")).toString();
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
        _server.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"),
            {QStringLiteral("--account"), QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("0"), path(QStringLiteral("server"))});
        QVERIFY(_server.waitForStarted());
        QVERIFY(QTest::qWaitFor([this] { return _server.canReadLine() || _server.state() != QProcess::Running; }, waitMs));
        const QByteArray ready = _server.readLine();
        QVERIFY2(QJsonDocument::fromJson(ready).object().contains(QStringLiteral("refreshToken")), _server.readAllStandardError().constData());
        // The ready line holds the run's refresh token: it stays private to this test.
        QFile readyFile(path(QStringLiteral("ready.json")));
        QVERIFY(readyFile.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        readyFile.write(ready);
        readyFile.close();

        QProcess setup;
        setup.start(QStringLiteral(VX_BIN_DIR "/vx-clientsetup"), {readyFile.fileName(), path(QStringLiteral("sync"))});
        QVERIFY(setup.waitForFinished(waitMs));
        QVERIFY2(setup.exitCode() == 0, setup.readAllStandardError().constData());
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
        QVERIFY2(QTest::qWaitFor(serverTreeArrived, waitMs), Test::readFileIfPresent(path(QStringLiteral("pavoro.log"))).right(6000).constData());

        VX_WRITE_FILE(path(QStringLiteral("sync/from-client.txt")), "made in the sync folder");
        QVERIFY2(QTest::qWaitFor([this] { return Test::readFileIfPresent(path(QStringLiteral("server/from-client.txt"))) == "made in the sync folder"; }, waitMs),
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
};

VX_TEST_MAIN(TestClientEndToEnd)
#include "testclientendtoend.moc"
