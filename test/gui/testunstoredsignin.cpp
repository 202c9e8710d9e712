// A sign-in that the system's credential store does not keep: each child runs
// one client session on a session bus of the test's own whose Secret Service
// is missing, locked or never answers. The account tells the user once per
// write, its status says so, its settings keep a mark for the next start, and
// the token is nowhere in the clear.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/creds/credentials.h"

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/configfile.h"

#include "server/ocsendpoints.h"
#include "support/childprocess.h"
#include "support/privatesessionbus.h"
#include "support/recordingprompt.h"
#include "support/testmain.h"

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

using namespace VXS;
using VXS::Test::ChildProcess;
using VXS::Test::PrivateSessionBus;
using VXS::Test::RecordingPrompt;

namespace {

const QByteArray unstoredRefreshToken = "refresh-token-that-must-stay-secret";
// Two of the store's 5 s warnings: a notice at each would show by then.
constexpr int stallObservedMs = 11000;

/** A port on which nothing listens: the account's connection checks fail at once and quietly. */
quint16 portNobodyListensOn()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

/** "key value" lines of a child's output. */
QMap<QByteArray, QByteArray> childReport(const QByteArray &output)
{
    QMap<QByteArray, QByteArray> report;
    for (const QByteArray &line : output.split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0) {
            report.insert(line.left(space), line.mid(space + 1));
        }
    }
    return report;
}

/** Files below the folder that hold the bytes. */
QStringList filesHoldingBytes(const QString &folder, const QByteArray &bytes)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes)) {
            found.append(file.fileName());
        }
    }
    return found;
}

} // namespace

// One session: a signed-in account writes its refresh token; prints what the user was told.
VX_CHILD_SCENARIO(sessionWithUnstoredSignIn)
{
    QApplication app(argc, argv);
    RecordingPrompt prompt;
    const QUrl url(QStringLiteral("https://127.0.0.1:%1").arg(portNobodyListensOn()));
    auto *account = new Account(QUuid::createUuid(), QStringLiteral("alice"), url);
    // A server with spaces, or the next start would drop the account as unsupported.
    account->setCapabilities(Capabilities(url, Test::OcsEndpoints::standardCapabilities().toVariantMap()));
    auto *credentials = new Credentials(QStringLiteral("access-token"), QString::fromLatin1(unstoredRefreshToken), account);
    account->setCredentials(credentials);
    AccountState *state = AccountManager::instance()->addAccount(account);
    AccountManager::instance()->saveAccount(account);

    QSignalSpy stored(credentials, &Credentials::tokenStored);
    credentials->persist();
    const bool markedAtStart = Credentials::lastTokenWriteUnfinished(account);
    QElapsedTimer elapsed;
    elapsed.start();
    // Until the write failed, or long enough that a store which never answers warned twice.
    while (elapsed.elapsed() < stallObservedMs && !stored.count()
        && !(state->signInNotStored() && !account->credentialManager()->contains(QStringLiteral("http/oauthtoken")))) {
        QTest::qWait(100);
    }
    QTest::qWait(300);

    QTextStream out(stdout);
    out << "group " << account->groupIndex() << "\n";
    out << "markedAtStart " << markedAtStart << "\n";
    out << "tray " << prompt.texts(RecordingPrompt::Kind::TrayMessage).count(account->displayNameWithHost() + QLatin1Char('|') + AccountState::signInNotStoredNotice())
        << "\n";
    out << "told " << prompt.asked().size() << "\n";
    out << "notStored " << state->signInNotStored() << "\n";
    out << "stored " << stored.count() << "\n";
    out << "mark " << Credentials::lastTokenWriteUnfinished(account) << "\n";
    out.flush();
    AccountManager::instance()->shutdown();
    return 0;
}

// The next start: the accounts come back from the settings; prints whether the mark came with them.
VX_CHILD_SCENARIO(nextStart)
{
    QApplication app(argc, argv);
    RecordingPrompt prompt;
    if (!AccountManager::instance()->restore() || AccountManager::instance()->accounts().size() != 1) {
        return 2;
    }
    Account *account = AccountManager::instance()->accounts().first()->account();
    QTextStream(stdout) << "group " << account->groupIndex() << "\nmark " << Credentials::lastTokenWriteUnfinished(account) << "\n";
    AccountManager::instance()->shutdown();
    return 0;
}

class TestUnstoredSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInThatCannotBeStored_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no secret service") << int(PrivateSessionBus::Absent) << true;
        QTest::newRow("locked collection") << int(PrivateSessionBus::Locked) << true;
        QTest::newRow("store that never answers") << int(PrivateSessionBus::Silent) << false;
    }

    void signInThatCannotBeStored()
    {
        QFETCH(int, condition);
        QFETCH(bool, fails);
        QFile::remove(ConfigFile::configFile());
        PrivateSessionBus bus;
        QVERIFY2(bus.start(PrivateSessionBus::Condition(condition)), qPrintable(bus.error()));

        const auto session = ChildProcess::run(QStringLiteral("sessionWithUnstoredSignIn"), {}, bus.environment());
        QVERIFY2(session.started && !session.crashed && session.exitCode == 0, session.standardError.right(3000).constData());
        const auto report = childReport(session.standardOutput);
        // Told once, on the tray and in the account's status, however often the store's log warns.
        QCOMPARE(report.value("tray"), QByteArray("1"));
        QCOMPARE(report.value("told"), QByteArray("1"));
        QCOMPARE(report.value("notStored"), QByteArray("1"));
        QCOMPARE(report.value("stored"), QByteArray("0"));
        QCOMPARE(report.value("markedAtStart"), QByteArray("1"));
        QCOMPARE(report.value("mark"), QByteArray("1"));
        if (fails) {
            QVERIFY2(session.standardError.contains("Failed to set:"), session.standardError.right(3000).constData());
        } else {
            QVERIFY2(session.standardError.count("has not yet finished.") >= 2, session.standardError.right(3000).constData());
        }

        // Never in the clear: not in the settings, the log or any other file of the user's.
        QVERIFY(!session.standardError.contains(unstoredRefreshToken));
        QVERIFY(!session.standardOutput.contains(unstoredRefreshToken));
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QStringList holding = filesHoldingBytes(qEnvironmentVariable(variable), unstoredRefreshToken);
            QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char(' '))));
        }

        // The next start finds the mark with the account; its sign-in page then says why it asks.
        const auto next = ChildProcess::run(QStringLiteral("nextStart"));
        QVERIFY2(next.started && !next.crashed && next.exitCode == 0, next.standardError.right(3000).constData());
        const auto nextReport = childReport(next.standardOutput);
        QCOMPARE(nextReport.value("group"), report.value("group"));
        QCOMPARE(nextReport.value("mark"), QByteArray("1"));
    }

    // The same session on a store that answers: nothing told, no mark left.
    void storedSignInLeavesNoMark()
    {
        QFile::remove(ConfigFile::configFile());
        PrivateSessionBus bus;
        QVERIFY2(bus.start(PrivateSessionBus::Unlocked), qPrintable(bus.error()));
        const auto session = ChildProcess::run(QStringLiteral("sessionWithUnstoredSignIn"), {}, bus.environment());
        QVERIFY2(session.started && !session.crashed && session.exitCode == 0, session.standardError.right(3000).constData());
        const auto report = childReport(session.standardOutput);
        QCOMPARE(report.value("stored"), QByteArray("1"));
        QCOMPARE(report.value("markedAtStart"), QByteArray("1"));
        QCOMPARE(report.value("mark"), QByteArray("0"));
        QCOMPARE(report.value("told"), QByteArray("0"));
        QCOMPARE(report.value("notStored"), QByteArray("0"));
    }
};

VX_TEST_MAIN(TestUnstoredSignIn)
#include "testunstoredsignin.moc"
