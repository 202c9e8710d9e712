// The application object: the palettes of the three theme modes, the wiring of
// restored and later accounts, the wizard once the last account is gone, the
// ordered clean-up at quit with a restart, and the removal of preview sessions
// that earlier processes left behind.

#include "foldermanfixture.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/clientproxy.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/previewsessions.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/socketapi/socketapi.h"

#include "common/restartmanager.h"
#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/theme.h"
#include "server/testserver.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/modalanswer.h"
#include "support/ocsreplies.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QJsonObject>
#include <QtGui/QDesktopServices>
#include <QtGui/QPalette>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtTest/QSignalSpy>

using namespace VXS;

namespace {
// The test passes this name to the child in its environment. recordRun() spells the same name as a
// literal, so the two must change together.
const QString restartRecordVariable = QStringLiteral("VX_RESTART_RECORD");

// Appends "<pid>\t<arguments joined by |>" to the record; tells whether it was the first run.
bool recordRun()
{
    // The path comes from the environment, so the restarted process has to inherit the variable
    // for its line to land in the same file as the first.
    QFile record(qEnvironmentVariable("VX_RESTART_RECORD"));
    // Append mode creates a missing file and keeps earlier lines. A file that can't be opened
    // counts as "not the first run", so restartingBody() ends at once and asks for no further
    // restart.
    if (!record.open(QIODevice::ReadWrite | QIODevice::Append)) {
        return false;
    }
    // The size must be read before the write below. The first process finds 0 and gets true; the
    // restarted one finds the first line and gets false, which ends the chain after two runs.
    const bool first = record.size() == 0;
    // mid(1) drops the program path. Process 1234 started with "--show" and "a b|c" writes
    // "1234\t--show|a b|c".
    record.write(QStringLiteral("%1\t%2\n")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QCoreApplication::arguments().mid(1).join(QLatin1Char('|')))
                     .toUtf8());
    return first;
}

// The client's body in small: a folder manager, one account, the application
// object; a restart is asked for once the loop runs. Exit 0 when the quit left
// the tray object deleted, the account saved and released and no folder.
int restartingBody(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The restarted process stops here with 0, having only left its record; the rest of the body
    // runs in the first process alone.
    if (!recordRun()) {
        return 0;
    }
    Test::TestServer server;
    if (!server.start()) {
        return 2;
    }
    // Starting from empty settings puts the account added below at index 0, where the check after
    // the loop looks for its URL.
    ConfigFile::makeQSettings().clear();
    // The folder manager and the account exist before the application object, so the account is
    // one that Application finds at its creation, not one added later.
    auto folderMan = FolderMan::createInstance();
    AccountManager::instance()->addAccount(Test::makeTestAccount(server).release());
    auto application = Application::createInstance(nullptr, QString(), false);
    // A QPointer turns null when the dialog is deleted, so it can still be tested after the loop
    // has ended.
    QPointer<SettingsDialog> mainWindow = application->gui()->settingsDialog();

    // A zero timer fires only once app.exec() is processing events. Asked for directly here, the
    // restart would come before there is a running loop to quit.
    QTimer::singleShot(0, [] { RestartManager::requestRestart(); });
    const int loopResult = app.exec();

    // The loop's own exit code stands unless a check fails. Codes 3 to 6 name the first failed
    // check, in order: window or tray object still there, accounts still loaded, account not
    // saved, folders still present. Code 2 above means the server did not start.
    int result = loopResult;
    // These checks come before application.reset(), so they show what the quit itself cleaned up
    // and not what the destructor would do.
    if (application->gui() || mainWindow) {
        result = 3;
    } else if (!AccountManager::instance()->accounts().isEmpty()) {
        // This check and the next belong together: the account must be gone from memory yet still
        // stored, so that the next start can restore it.
        result = 4;
    } else if (ConfigFile::makeQSettings().value(QStringLiteral("Accounts/0/url")).toUrl() != server.url()) {
        result = 5;
    } else if (!folderMan->folders().isEmpty()) {
        result = 6;
    }
    // The application object goes first, while the folder manager it was created on top of still
    // exists.
    application.reset();
    folderMan.reset();
    return result;
}

// A file that can't be opened gives an empty list, so a caller can poll before the first run is
// recorded. Skipping empty parts drops the piece after the last newline: "x\ny\n" gives 2 records,
// not 3.
QStringList readRecords(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
}

// Runs in a child process, because the body creates its own QApplication and ends by starting the
// program again. The manager calls restartingBody() with the arguments given here.
VX_CHILD_SCENARIO(restartDuringRun)
{
    RestartManager manager(restartingBody);
    return manager.exec(argc, argv);
}

// Holds a session's active lock until it is killed.
VX_CHILD_SCENARIO(holdActiveLock)
{
    QCoreApplication app(argc, argv);
    QLockFile lock(QCoreApplication::arguments().at(1));
    // With a stale time of 0 the lock's age alone does not make it stale, which suits a lock held
    // for a long time.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        return 2;
    }
    // The parent waits for this line before it kills the process. The flush is needed because
    // stdout to a pipe is buffered, and the text would otherwise stay here during the sleep.
    fputs("locked\n", stdout);
    fflush(stdout);
    // The limit ends the process by itself if the parent never gets to kill it.
    QThread::sleep(60);
    return 0;
}

// Stands in for the system browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // QDesktopServices calls this by its name, "open", so it must remain a slot taking one QUrl.
    // Passing the URL on as a signal lets a QSignalSpy wait for it.
    void open(const QUrl &url) { Q_EMIT opened(url); }

Q_SIGNALS:
    void opened(const QUrl &url);
};

// Qt Test runs the private slots in the order they are declared. Process-wide settings such as the
// proxy and the URL handler outlive an Application object, so the test that sets one also puts it
// back.
class TestApplication : public QObject
{
    Q_OBJECT

    static bool isConnected(AccountState *state, tessarynGui *gui, FolderMan *folderMan)
    {
        // True only if all four connections existed, and they are gone afterwards, so a second
        // call gives false. The first missing one stops the chain and leaves the later ones in
        // place. A nullptr method matches whatever the receiver has bound to that signal.
        Account *account = state->account();
        // disconnect() answers whether such a connection existed.
        return QObject::disconnect(state, &AccountState::stateChanged, gui, &tessarynGui::slotComputeOverallSyncStatus)
            && QObject::disconnect(account, &Account::serverVersionChanged, gui, nullptr)
            && QObject::disconnect(state, &AccountState::isConnectedChanged, folderMan, &FolderMan::slotIsConnectedChanged)
            && QObject::disconnect(account, &Account::serverVersionChanged, folderMan, nullptr);
    }

private Q_SLOTS:
    void lightThenDarkThenSystemRestoresTheFirstPalette()
    {
        // Taken before a theme is applied, this copy is the reference for the Link checks and for
        // the final comparison.
        const QPalette system = QGuiApplication::palette();

        Application::applyApplicationTheme(ConfigFile::ThemeMode::Light);
        QPalette palette = QGuiApplication::palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Highlight), QColor(QStringLiteral("#00856B")));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Text), QColor(QStringLiteral("#2B3035")));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(QStringLiteral("#7D8781")));
        // The light theme leaves the link colour alone, so the system's value must show through.
        QCOMPARE(palette.color(QPalette::Active, QPalette::Link), system.color(QPalette::Active, QPalette::Link));

        Application::applyApplicationTheme(ConfigFile::ThemeMode::Dark);
        // palette() returns a copy, so it has to be read again after each change of theme.
        palette = QGuiApplication::palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(QStringLiteral("#12351D")));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Highlight), QColor(QStringLiteral("#40D979")));
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::Window), QColor(QStringLiteral("#202020")));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(QStringLiteral("#939D97")));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Base), QColor(QStringLiteral("#292929")));
        // The fourth number is the alpha: 128 of 255, about half transparent.
        QCOMPARE(palette.color(QPalette::Active, QPalette::PlaceholderText), QColor(0xED, 0xEE, 0xF0, 128));
        // Dark starts from the system palette, not from the light one.
        QCOMPARE(palette.color(QPalette::Active, QPalette::Link), system.color(QPalette::Active, QPalette::Link));

        Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
        // Compares the whole palette, so a role left over from either theme fails here even if it
        // was not sampled above.
        QVERIFY(QGuiApplication::palette() == system);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight), system.color(QPalette::Active, QPalette::Highlight));
    }

    void storedProxyIsAppliedAtStartWithItsStoredPassword()
    {
        // The stored settings hold the type, host, port, the need to log in and the user, but not
        // the password, which goes to the credential store below. Both must be in place before the
        // Application is created.
        ConfigFile().setProxyType(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128, true, QStringLiteral("alice"));
        {
            CredentialManager store;
            QKeychain::WritePasswordJob *write = store.set(ClientProxy::passwordCredentialKey(), QStringLiteral("secret"));
            QVERIFY(write);
            // The write finishes asynchronously. Without the wait, the Application could look for
            // the password before it is stored.
            QSignalSpy written(write, &QKeychain::Job::finished);
            QVERIFY(written.wait(30000));
            QCOMPARE(write->error(), QKeychain::NoError);
        }
        // Switched on first, so that the check after the start proves that Application switched it
        // off.
        QNetworkProxyFactory::setUseSystemConfiguration(true);

        auto application = Application::createInstance(nullptr, QString(), false);
        QVERIFY(!QNetworkProxyFactory::usesSystemConfiguration());
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(proxy.port(), quint16(3128));
        QCOMPARE(proxy.user(), QStringLiteral("alice"));
        // The password is read asynchronously and may arrive after the other proxy fields, so this
        // one value is polled.
        QTRY_COMPARE_WITH_TIMEOUT(QNetworkProxy::applicationProxy().password(), QStringLiteral("secret"), 30000);

        application.reset();
        ConfigFile().setProxyType(QNetworkProxy::DefaultProxy);
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }

    void languageIsStoredAsAskedAndShownAsResolved()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        application->applyLanguage(QStringLiteral("km"));
        QCOMPARE(application->displayLanguage(), QStringLiteral("km"));
        QCOMPARE(ConfigFile().uiLanguage(), QStringLiteral("km"));

        // Empty means the system's language: stored empty, resolved for display.
        application->applyLanguage(QString());
        // Relies on the test environment's system language resolving to en_US.
        QCOMPARE(application->displayLanguage(), QStringLiteral("en_US"));
        // Checks the key itself, since an empty result from uiLanguage() need not tell a stored
        // empty value from a missing one.
        QVERIFY(ConfigFile::makeQSettings().contains(QStringLiteral("uiLanguage")));
        QCOMPARE(ConfigFile().uiLanguage(), QString());
    }

    void autoRunIsOnlyEverSwitchedOn()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        // The test needs a configuration folder without this entry. The file is named after
        // appName(), while the Name line inside carries appNameGUI().
        const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/%1.desktop").arg(Theme::instance()->appName());
        QVERIFY(!QFileInfo::exists(entry));
        application->updateAutoRun(false);
        QVERIFY(!QFileInfo::exists(entry));
        application->updateAutoRun(true);
        QVERIFY(Utility::hasLaunchOnStartup(Theme::instance()->appName()));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray name = "Name=" + Theme::instance()->appNameGUI().toUtf8();
        QVERIFY(file.readAll().contains(name));
        // Passing false leaves an existing entry alone, just as it created none above.
        application->updateAutoRun(false);
        QVERIFY(Utility::hasLaunchOnStartup(Theme::instance()->appName()));
    }

    void restoredAndLaterAccountsAreWiredAndTheLastRemovalAsksForTheWizard()
    {
        // The fixture's account exists before the Application is created and stands for a restored
        // one. The account added afterwards must be wired through the account manager's notice
        // instead.
        Test::FolderManFixture fixture;
        QVERIFY(fixture.start());
        AccountState *restored = fixture.accountState();
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = application->gui();

        AccountState *later = AccountManager::instance()->addAccount(Test::makeTestAccount(*fixture.server()).release());

        // A server of no known version gets the tray's warning (not the optional kind).
        ConfigFile().setOptionalDesktopNotifications(false);
        QSignalSpy warned(gui, &tessarynGui::showTrayMessageRequested);
        Q_EMIT later->account()->serverVersionChanged();
        // Exactly one message: an account wired twice would give two.
        QCOMPARE(warned.count(), 1);
        QCOMPARE(warned.at(0).at(0).toString(), QStringLiteral("Unsupported Server Version"));
        QVERIFY(warned.at(0).at(1).toString().contains(later->account()->displayNameWithHost()));

        // Checked before the removals: the check takes the connections away.
        QVERIFY(isConnected(restored, gui, fixture.folderMan()));
        QVERIFY(isConnected(later, gui, fixture.folderMan()));
        // The call above took the connections away, so this proves that the helper does notice
        // missing ones.
        QVERIFY(!isConnected(later, gui, fixture.folderMan()));

        Test::LogCapture log;
        // One account is still left after this removal, so no wizard may be asked for.
        AccountManager::instance()->deleteAccount(later);
        QCOMPARE(log.count(QStringLiteral("Account wizard requested")), 0);
        // The wizard opens once the removal has returned.
        Test::ModalAnswer wizard(Test::ModalAnswer::dismiss());
        // The answer is armed before the last removal because the wizard is modal. The count is
        // still 0 right after the call, and wizard.wait() lets the event loop run the request.
        AccountManager::instance()->deleteAccount(restored);
        QCOMPARE(log.count(QStringLiteral("Account wizard requested")), 0);
        QVERIFY(wizard.wait());
        QCOMPARE(wizard.className(), QStringLiteral("VXS::NewAccountWizard"));
        QCOMPARE(log.count(QStringLiteral("Account wizard requested")), 1);

        application.reset();
        fixture.stop();
    }

    void shareCommandOpensTheSharingDetailsOfTheItem()
    {
        Test::FolderManFixture fixture;
        QVERIFY(fixture.start());
        QJsonObject capabilities = Test::serverCapabilities();
        capabilities.insert(QStringLiteral("files"), QJsonObject{{QStringLiteral("privateLinks"), true}});
        capabilities.insert(QStringLiteral("files_sharing"), QJsonObject{{QStringLiteral("api_enabled"), true}});
        // The reply must be set before connectAccount(), so that the account learns of private
        // links and sharing when it connects.
        fixture.server()->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), Test::capabilitiesReply(capabilities));
        QVERIFY(fixture.connectAccount());
        Folder *folder = fixture.addFolder(QStringLiteral("f"), QStringLiteral("space"));
        QVERIFY(folder);
        // Opening the temporary QFile for writing creates an empty a.txt, and its destruction
        // closes the file at once. The server then offers it under the folder's WebDAV path.
        QVERIFY(QFile(fixture.path(QStringLiteral("server/dav/a.txt"))).open(QIODevice::WriteOnly));
        fixture.server()->serveDirectory(folder->webDavUrl().path(), fixture.path(QStringLiteral("server/dav")));
        auto application = Application::createInstance(nullptr, QString(), false);

        UrlRecorder browser;
        // Sends http links to the recorder, so no real browser opens.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QSignalSpy opened(&browser, &UrlRecorder::opened);
        // Emitting the signal by hand takes the place of a request from a file manager's
        // extension. The link comes later, hence the wait.
        Q_EMIT fixture.folderMan()->socketApi()->shareCommandReceived(QStringLiteral("/a.txt"), folder->path() + QStringLiteral("a.txt"));
        QVERIFY(opened.wait(20000));
        const QUrl link = opened.at(0).at(0).toUrl();
        QVERIFY2(link.path().startsWith(QLatin1String("/f/")), qPrintable(link.toString()));
        QCOMPARE(link.query(), QStringLiteral("details=sharing"));

        Test::LogCapture log;
        // This path lies in no sync folder. The warning is expected before the emit returns, so
        // nothing waits here.
        Q_EMIT fixture.folderMan()->socketApi()->shareCommandReceived(QStringLiteral("/a.txt"), fixture.path(QStringLiteral("elsewhere/a.txt")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Could not open browser share page for")));
        QVERIFY(log.contains(QStringLiteral("no responsible folder found")));
        // The recorder is a local object, so the handler must be removed before it goes out of
        // scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

        application.reset();
        fixture.stop();
    }

    void restartDuringTheRunCleansUpAndStartsTheProgramAgain()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("runs"));
        // The space shows that arguments survive the restart whole: split at it, the record would
        // read "--show|a|b|c" and not "--show|a b|c".
        const QStringList arguments{QStringLiteral("--show"), QStringLiteral("a b|c")};
        const auto outcome = Test::ChildProcess::run(QStringLiteral("restartDuringRun"), arguments, {{restartRecordVariable, record}});
        QVERIFY2(outcome.started && !outcome.crashed, outcome.standardError.constData());
        // The exit code is that of the first process, so 0 means that none of the checks in
        // restartingBody() failed.
        QCOMPARE(outcome.exitCode, 0);

        // The new process is detached: wait until it has recorded its run.
        QTRY_COMPARE_WITH_TIMEOUT(readRecords(record).size(), 2, 30000);
        const QStringList runs = readRecords(record);
        const QStringList first = runs.at(0).split(QLatin1Char('\t'));
        const QStringList second = runs.at(1).split(QLatin1Char('\t'));
        // Different process ids show that a new process ran, not the body a second time in the old
        // one.
        QVERIFY(first.at(0) != second.at(0));
        QCOMPARE(second.at(1), first.at(1));
        QCOMPARE(second.at(1), arguments.join(QLatin1Char('|')));
    }

    void sessionsOfGoneProcessesAreRemovedWithoutFollowingLinks()
    {
        const QString root = previewSessionsDirectory();
        QVERIFY(!root.isEmpty());
        // Only the group and other bits are tested: the root must give no access to anyone but its
        // owner.
        const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(!(QFile::permissions(root) & othersMay));
        QTemporaryDir outside;
        QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("kept"))));
        // If the clean-up followed a link into "kept", this file would disappear.
        QVERIFY(QFile(outside.filePath(QStringLiteral("kept/file"))).open(QIODevice::WriteOnly));

        // A session of a process that was killed, with a link to a folder elsewhere.
        const QString gone = root + QStringLiteral("/session-gone");
        QVERIFY(QDir().mkpath(gone + QStringLiteral("/preview-abc")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("kept")), gone + QStringLiteral("/preview-abc/link")));
        auto holder = Test::ChildProcess::start(QStringLiteral("holdActiveLock"), {gone + QStringLiteral("/active.lock")});
        QVERIFY(holder);
        // Waiting for "locked" makes sure the lock file exists before the kill. Killed, the
        // process can't remove it, so a lock with a dead owner stays behind.
        QVERIFY(holder->waitForReadyRead(30000));
        QCOMPARE(holder->readAll(), QByteArray("locked\n"));
        Test::ChildProcess::kill(holder.get());

        // A session of this running process.
        const QString live = root + QStringLiteral("/session-live");
        QVERIFY(QDir().mkpath(live));
        // The owner of this lock is alive, so the clean-up must fail to take it and leave the
        // session alone, although it runs in the same process.
        QLockFile liveLock(live + QStringLiteral("/active.lock"));
        liveLock.setStaleLockTime(0);
        QVERIFY(liveLock.tryLock(0));

        // A session whose active lock is a link, and a session name that is a link.
        const QString linkedLock = root + QStringLiteral("/session-linkedlock");
        QVERIFY(QDir().mkpath(linkedLock));
        // The target "nolock" is never created, so the link dangles. The session must be kept and
        // not treated as one without an owner.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("nolock")), linkedLock + QStringLiteral("/active.lock")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("kept")), root + QStringLiteral("/session-link")));

        // Creating the Application runs the clean-up once; further down it is called directly.
        auto application = Application::createInstance(nullptr, QString(), false);
        QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("kept/file"))));
        QVERIFY(QFileInfo(live).isDir());
        QVERIFY(QFileInfo(linkedLock).isDir());
        QVERIFY(QFileInfo(root + QStringLiteral("/session-link")).isSymLink());

        // While another process maintains the root, nothing is touched.
        liveLock.unlock();
        // With its own lock released, the live session could now be removed, so only the
        // maintenance lock can be what keeps it.
        QLockFile maintenance(root + QStringLiteral("/maintenance.lock"));
        QVERIFY(maintenance.tryLock(0));
        cleanUpPreviewSessions();
        QVERIFY(QFileInfo(live).isDir());
        maintenance.unlock();
        // The same call now removes the session, which shows that the earlier one was held back by
        // the maintenance lock alone.
        cleanUpPreviewSessions();
        QVERIFY(!QFileInfo::exists(live));
    }
};

// Both QObject classes are declared in a source file, so the moc output has to be included after
// them.
VX_TEST_MAIN(TestApplication)
#include "testapplication.moc"
