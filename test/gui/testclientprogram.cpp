// The pavoro program started for real, with this test's HOME and XDG
// directories: its exit codes, the settings version check, a second copy
// handing its arguments to the running one, and the single-instance channel.
// Message boxes in the program are answered by a preloaded hook that records
// them (support/boxanswer.cpp).

#include "common/version.h"
#include "gui/main/commandlineoptions.h"
#include "gui/main/singleinstance.h"

#include "support/programprocess.h"
#include "support/rawjournaldb.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalSocket>
#include <QtNetwork/QTcpServer>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;
using namespace std::chrono_literals;

// Sends one message to the socket given as argument; 0 once it was acknowledged.
VX_CHILD_SCENARIO(sendToPrimary)
{
    QCoreApplication app(argc, argv);
    return SingleInstance::sendMessageTo(QString::fromLocal8Bit(argv[argc - 1]), "from the scenario", 3s) ? 0 : 1;
}

namespace {

constexpr int waitMs = 60000;

const QString pavoroPath = QStringLiteral(VX_BIN_DIR "/pavoro");
const QString newerSettingsText =
    QStringLiteral("Some settings were configured in newer versions of this client and use features that are not available in this version");

/** The settings directory is named from the application name "Tessaryn", whatever the program file is called. */
QString settingsDirectory()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessaryn");
}

QString settingsFile()
{
    return settingsDirectory() + QStringLiteral("/tessaryn.cfg");
}

QString autostartFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Tessaryn.desktop");
}

QStringList settingsBackups()
{
    return QDir(settingsDirectory()).entryList({QStringLiteral("tessaryn.cfg.backup_*")}, QDir::Files);
}

QString storedClientVersion()
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("clientVersion")).toString();
}

void writeSettings(const QVariantMap &values)
{
    QDir().mkpath(settingsDirectory());
    QSettings settings(settingsFile(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

/** A port on which nothing listens. */
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

/**
 * A first copy in this process, listening on a thread of its own, so that the
 * test can wait in blocking calls (a child process) while it answers.
 */
struct ThreadedPrimary
{
    explicit ThreadedPrimary(const QString &name, const QString &runtimeDirectory = {})
        : savedRuntime(qgetenv("XDG_RUNTIME_DIR"))
    {
        const QString directory = runtimeDirectory.isEmpty() ? runtime.path() : runtimeDirectory;
        ::chmod(QFile::encodeName(directory).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(directory));
        worker.start();
        context.moveToThread(&worker);
        QMetaObject::invokeMethod(&context, [this, &name] {
            instance = std::make_unique<SingleInstance>(name);
            QObject::connect(instance.get(), &SingleInstance::messageReceived, [this] { ++received; });
        }, Qt::BlockingQueuedConnection);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
    ~ThreadedPrimary()
    {
        QMetaObject::invokeMethod(&context, [this] { instance.reset(); }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    }

    QTemporaryDir runtime{QDir::tempPath() + QStringLiteral("/vxruntime-XXXXXX")};
    const QByteArray savedRuntime;
    QThread worker;
    QObject context;
    std::unique_ptr<SingleInstance> instance;
    std::atomic<int> received{0};
};

class TestClientProgram : public QObject
{
    Q_OBJECT

    struct Outcome
    {
        int exitCode = -2;
        QString out;
        QString err;
    };

    std::unique_ptr<QTemporaryDir> _dir;
    QString _accountUrl;

    QString hookLog(const QString &name) const { return _dir->filePath(name + QStringLiteral(".hook")); }
    QString logFile() const { return _dir->filePath(QStringLiteral("pavoro.log")); }

    /** What the hook saw in the named run: one list of fields per line. */
    QList<QStringList> hookLines(const QString &name) const
    {
        QList<QStringList> lines;
        for (const QString &line : QString::fromUtf8(Test::readFileIfPresent(hookLog(name))).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            lines.append(line.split(QLatin1Char('\t')));
        }
        return lines;
    }

    QString log() const { return QString::fromUtf8(Test::readFileIfPresent(logFile())); }

    std::unique_ptr<QProcess> start(const QStringList &arguments, const QString &name)
    {
        return Test::ProgramProcess::start(pavoroPath, arguments, hookLog(name));
    }

    static Outcome finish(QProcess *process)
    {
        Outcome outcome;
        outcome.exitCode = Test::ProgramProcess::exitCodeOf(process, waitMs);
        outcome.out = QString::fromUtf8(process->readAllStandardOutput());
        outcome.err = QString::fromUtf8(process->readAllStandardError());
        return outcome;
    }

    Outcome run(const QStringList &arguments, const QString &name = QStringLiteral("secondary")) { return finish(start(arguments, name).get()); }

    /** Starts the first copy, logging to logFile(), and waits until it holds the instance lock. */
    std::unique_ptr<QProcess> startPrimary(const QStringList &arguments = {})
    {
        QFile::remove(logFile());
        auto primary = start(QStringList{QStringLiteral("--logflush"), QStringLiteral("--logfile"), logFile()} + arguments, QStringLiteral("primary"));
        QTest::qWaitFor([this, &primary] { return log().contains(QLatin1String("Arguments:")) || primary->state() == QProcess::NotRunning; }, waitMs);
        return primary;
    }

    /** Ends the first copy through a second one's "--quit"; its exit code. */
    int quitPrimary(QProcess *primary)
    {
        const Outcome second = run({QStringLiteral("--quit")});
        if (second.exitCode != 0) {
            qWarning() << "the second copy ended with" << second.exitCode << second.err;
        }
        return finish(primary).exitCode;
    }

    /** One account against a closed port, with the given further settings. */
    void writeAccount(QVariantMap values = {}) const
    {
        const QVariantMap capabilities{{QStringLiteral("core"), QVariantMap{{QStringLiteral("status"), QVariantMap{{QStringLiteral("productversion"), QStringLiteral("7.1.0")}}}}},
            {QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}, {QStringLiteral("version"), QStringLiteral("1.0.0")}}}};
        values.insert({{QStringLiteral("Accounts/0/url"), _accountUrl}, {QStringLiteral("Accounts/0/dav_user"), QStringLiteral("alice")},
            {QStringLiteral("Accounts/0/uuid"), QUuid::createUuid()}, {QStringLiteral("Accounts/0/capabilities"), capabilities}});
        writeSettings(values);
    }

    /** The account, with one folder whose journal a newer client wrote. */
    void writeAccountWithNewerJournal()
    {
        const QString folder = _dir->filePath(QStringLiteral("sync"));
        QDir().mkpath(folder);
        {
            Test::RawDb journal(folder + QStringLiteral("/.sync_journal.db"));
            QCOMPARE(journal.exec("CREATE TABLE version(major INTEGER, minor INTEGER, patch INTEGER, custom VARCHAR(256));"
                                  "INSERT INTO version VALUES(99, 0, 0, '');"),
                SQLITE_OK);
        }
        writeAccount({{QStringLiteral("Accounts/0/Folders/1/localPath"), folder}, {QStringLiteral("Accounts/0/Folders/1/journalPath"), QStringLiteral(".sync_journal.db")},
            {QStringLiteral("Accounts/0/Folders/1/spaceId"), QStringLiteral("personal")},
            {QStringLiteral("Accounts/0/Folders/1/davUrl"), QUrl(_accountUrl + QStringLiteral("remote.php/dav/files/alice/"))}});
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _accountUrl = QStringLiteral("https://127.0.0.1:%1/").arg(closedPort());
        QDir(settingsDirectory()).removeRecursively();
        QFile::remove(autostartFile());
    }

    void helpAndVersion()
    {
        Outcome outcome = run({QStringLiteral("--version")});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains(VXS::Version::displayString()), qPrintable(outcome.out));

        outcome = run({QStringLiteral("--help")});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains(QStringLiteral("Pavoro version 7.1.1\r\nFile synchronization desktop utility.")), qPrintable(outcome.out));
        for (const char *option : {"--show", "--quit", "--logfile <filename>", "--logdir <name>", "--logflush", "--logdebug", "--debug", "--version"}) {
            QVERIFY2(outcome.out.contains(QLatin1String(option)), option);
        }
        QVERIFY(!outcome.out.contains(QLatin1String("showsettings")));
        // Neither starts the client: no settings are written.
        QVERIFY(!QFileInfo::exists(settingsFile()));
    }

    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("File synchronization desktop utility.");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << VXS::Version::displayString();
        QTest::newRow("logfile with logdir") << QStringList{QStringLiteral("--logfile"), QStringLiteral("a.log"), QStringLiteral("--logdir"), QStringLiteral("d")}
                                             << 1 << QStringLiteral("--logfile and --logdir are mutually exclusive\n");
    }
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        // As from a console without a graphical session: no platform chosen, no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}) {
            environment.remove(name);
        }
        const Outcome outcome = finish(Test::ProgramProcess::start(pavoroPath, arguments, hookLog(QStringLiteral("console")), environment).get());
        QVERIFY2(outcome.exitCode == exitCode, qPrintable(QString::number(outcome.exitCode) + outcome.err));
        QVERIFY2(outcome.out.contains(printed), qPrintable(outcome.out));
        QVERIFY(!QFileInfo::exists(settingsFile()));
    }

    void commandLineErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // on the console and in the box; empty: the parser's own
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--no-such-option")} << QString();
        QTest::newRow("missing value") << QStringList{QStringLiteral("--logdir")} << QString();
        QTest::newRow("logfile with logdir") << QStringList{QStringLiteral("--logfile"), QStringLiteral("a.log"), QStringLiteral("--logdir"), QStringLiteral("d")}
                                         << QStringLiteral("--logfile and --logdir are mutually exclusive");
    }
    void commandLineErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // A running copy does not matter: the command line is refused before the instance check.
        // Its account spares it the wizard that a start without one opens.
        writeAccount();
        auto primary = startPrimary();
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!outcome.err.contains(QLatin1String("Already running")));
        const auto boxes = hookLines(QStringLiteral("secondary"));
        if (message.isEmpty()) {
            QVERIFY(boxes.isEmpty());
        } else {
            QCOMPARE(outcome.out, message + QLatin1Char('\n'));
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].value(1), QStringLiteral("Pavoro"));
            QCOMPARE(boxes[0].value(2),
                QStringLiteral("<qt><pre style='white-space:pre-wrap'>%1</pre><pre>%2</pre></qt>").arg(message, QString(80, QLatin1Char(' '))));
        }
        QCOMPARE(quitPrimary(primary.get()), 0);
        // Only the message that ended the first copy reached it.
        QCOMPARE(log().count(QLatin1String("MSG_PARSEOPTIONS:")), 1);
    }

    void startRefused()
    {
        // A newer major version: the warning, and no log before it.
        writeSettings({{QStringLiteral("clientVersion"), QStringLiteral("99.0.0.1")}});
        Outcome outcome = run({QStringLiteral("--logfile"), logFile()}, QStringLiteral("newer"));
        QCOMPARE(outcome.exitCode, 255);
        QCOMPARE(hookLines(QStringLiteral("newer")), (QList<QStringList>{{QStringLiteral("box"), QStringLiteral("Pavoro"), newerSettingsText}}));
        QVERIFY(!QFileInfo::exists(logFile()));
        QCOMPARE(storedClientVersion(), QStringLiteral("99.0.0.1"));

        // Accounts that cannot be read: the settings file is no file.
        QDir(settingsDirectory()).removeRecursively();
        QVERIFY(QDir().mkpath(settingsFile()));
        outcome = run({QStringLiteral("--logfile"), logFile()}, QStringLiteral("unreadable"));
        QCOMPARE(outcome.exitCode, 255);
        QCOMPARE(hookLines(QStringLiteral("unreadable")),
            (QList<QStringList>{{QStringLiteral("box"), QStringLiteral("Error accessing the configuration file"),
                QStringLiteral("There was an error while accessing the configuration file at %1.").arg(settingsFile())}}));
        QVERIFY(log().contains(QLatin1String("Could not read the account settings, quitting")));

        // A folder journal of a newer client: the warning, and the event loop never runs.
        QDir(settingsDirectory()).removeRecursively();
        writeAccountWithNewerJournal();
        outcome = run({QStringLiteral("--logfile"), logFile()}, QStringLiteral("journal"));
        QCOMPARE(outcome.exitCode, 255);
        QCOMPARE(hookLines(QStringLiteral("journal")), (QList<QStringList>{{QStringLiteral("box"), QStringLiteral("Pavoro"), newerSettingsText}}));
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("stored"); // null: no settings file
        QTest::addColumn<bool>("rewritten");
        const QString current = VXS::Version::versionWithBuildNumber().toString();
        const auto &v = VXS::Version::versionWithBuildNumber();
        QTest::newRow("first run") << QString() << true;
        QTest::newRow("equal") << current << false;
        QTest::newRow("higher minor") << QStringLiteral("%1.%2.0.0").arg(v.majorVersion()).arg(v.minorVersion() + 1) << true;
        QTest::newRow("three parts") << QStringLiteral("%1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion()) << true;
        QTest::newRow("older major") << QStringLiteral("%1.0.0.0").arg(v.majorVersion() - 1) << true;
    }
    void versionCheck()
    {
        QFETCH(QString, stored);
        QFETCH(bool, rewritten);
        const bool firstRun = stored.isNull();
        if (!firstRun) {
            // With the hidden-files setting the program writes as it starts when it is missing, so that
            // what the version check does is all that can change the file, however late the check runs.
            writeSettings({{QStringLiteral("clientVersion"), stored}, {QStringLiteral("ignoreHiddenFiles"), true}});
        }
        const QByteArray before = Test::readFileIfPresent(settingsFile());

        auto primary = startPrimary();
        QCOMPARE(primary->state(), QProcess::Running);
        // Checked while the program runs: its shut-down saves what it holds.
        QCOMPARE(storedClientVersion(), VXS::Version::versionWithBuildNumber().toString());
        // Nothing went to a directory named from the program file.
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/pavoro")));
        if (rewritten) {
            QCOMPARE(settingsBackups().size(), firstRun ? 0 : 1);
            if (!firstRun) {
                QCOMPARE(Test::readFileIfPresent(settingsDirectory() + QLatin1Char('/') + settingsBackups().first()), before);
                QVERIFY(settingsBackups().first().endsWith(QLatin1Char('_') + stored));
            }
        } else {
            QVERIFY(settingsBackups().isEmpty());
            QCOMPARE(Test::readFileIfPresent(settingsFile()), before);
        }
        QCOMPARE(quitPrimary(primary.get()), 0);
        QCOMPARE(QFileInfo::exists(autostartFile()), firstRun);
        // Without an account the wizard opens over the main window once the event loop runs.
        QVERIFY2(log().contains(QLatin1String("Account wizard requested")), qPrintable(log()));
        const auto seen = hookLines(QStringLiteral("primary"));
        QVERIFY(seen.contains(QStringList{QStringLiteral("shown"), QStringLiteral("VXS::SettingsDialog")}));
        QVERIFY(seen.contains(QStringList{QStringLiteral("dialog"), QStringLiteral("VXS::NewAccountWizard")}));
        const QString banner = log().section(QLatin1String("##################"), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(banner.contains(QLatin1String("Tessaryn")) && banner.contains(QLatin1String("locale:")) && banner.contains(QLatin1String("version:")),
            qPrintable(banner));
    }

    void secondCopy()
    {
        // With an account: no wizard shows the main window before "--show" does.
        writeAccount();
        auto primary = startPrimary();
        QCOMPARE(primary->state(), QProcess::Running);
        const auto messagesLogged = [this] { return log().count(QLatin1String("MSG_PARSEOPTIONS:")); };

        // No arguments: nothing to hand over.
        Outcome outcome = finish(start({}, QStringLiteral("bare")).get());
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains(QLatin1String("Already running, exiting...")), qPrintable(outcome.err));
        QCOMPARE(messagesLogged(), 0);

        // "--show" raises the main window; the log options of the sender are only logged.
        outcome = run({QStringLiteral("--show"), QStringLiteral("--logdebug"), QStringLiteral("--logfile"), QStringLiteral("x|y")});
        QCOMPARE(outcome.exitCode, 0);
        QTRY_COMPARE(messagesLogged(), 1);
        QVERIFY2(log().contains(QStringLiteral(R"(MSG_PARSEOPTIONS:["%1","--show","--logdebug","--logfile","x|y"])").arg(pavoroPath)), qPrintable(log()));
        QVERIFY2(log().contains(QStringLiteral(R"(Not applied to the running copy: QList("--logfile", "--logdebug"))")), qPrintable(log()));
        QTRY_VERIFY(hookLines(QStringLiteral("primary")).contains(QStringList{QStringLiteral("shown"), QStringLiteral("VXS::SettingsDialog")}));

        // A foreign sender without the prefix: logged, nothing else.
        const QString socket = QStringLiteral("%1/Tessaryn.socket").arg(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QVERIFY(VXS::SingleInstance::sendMessageTo(socket, "hello there", 10s));
        // The running copy acknowledges on arrival, before it logs the message.
        QTRY_VERIFY(log().contains(QLatin1String("hello there")));
        QCOMPARE(primary->state(), QProcess::Running);

        // "-q" ends the run.
        outcome = run({QStringLiteral("-q")});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(finish(primary.get()).exitCode, 0);

        // "-q" with no running copy: this copy is the first and starts normally;
        // "--show --quit" then raises its window first and ends the run after.
        QFile::remove(hookLog(QStringLiteral("primary")));
        primary = startPrimary({QStringLiteral("-q")});
        QCOMPARE(primary->state(), QProcess::Running);
        outcome = run({QStringLiteral("--show"), QStringLiteral("--quit")});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(finish(primary.get()).exitCode, 0);
        QCOMPARE(hookLines(QStringLiteral("primary")),
            (QList<QStringList>{{QStringLiteral("shown"), QStringLiteral("VXS::SettingsDialog")}, {QStringLiteral("aboutToQuit")}}));

        // Nobody listens any more: sending fails.
        QVERIFY(!VXS::SingleInstance::sendMessageTo(socket, "late", 1s));
    }

    void messagesNeverEndTheRunningCopy_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("ignored"); // in the running copy's warning
        const auto message = [](const QStringList &arguments) { return instanceMessage(QStringList{pavoroPath} + arguments); };
        QTest::newRow("help") << message({QStringLiteral("--help")}) << QStringLiteral("--help");
        QTest::newRow("version") << message({QStringLiteral("--version")}) << QStringLiteral("--version");
        QTest::newRow("an option of a newer copy") << message({QStringLiteral("--no-such-option")}) << QStringLiteral("--no-such-option");
        QTest::newRow("a value holding | and an option") << message({QStringLiteral("--logfile"), QStringLiteral("x|--quit")}) << QString();
        QTest::newRow("a value holding | and another log option")
            << message({QStringLiteral("--logfile"), QStringLiteral("a.log|--logdir|d")}) << QString();
        QTest::newRow("logfile with logdir") << message({QStringLiteral("--logfile"), QStringLiteral("a"), QStringLiteral("--logdir"), QStringLiteral("d")})
                                             << QString();
        QTest::newRow("a missing value") << message({QStringLiteral("--logdir")}) << QStringLiteral("Missing value after '--logdir'.");
        QTest::newRow("a positional argument") << message({QStringLiteral("stray")}) << QStringLiteral("stray");
        QTest::newRow("the old form, split at |") << QByteArray("MSG_PARSEOPTIONS:" + pavoroPath.toUtf8() + "|--quit") << QString();
    }

    void messagesNeverEndTheRunningCopy()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, ignored);
        writeAccount();
        auto primary = startPrimary();
        QCOMPARE(primary->state(), QProcess::Running);
        const QString socket = QStringLiteral("%1/Tessaryn.socket").arg(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QVERIFY(SingleInstance::sendMessageTo(socket, message, 10s));
        // Acknowledged as soon as it arrived: had the handler ended the copy, it would have ended within this second.
        QVERIFY(!primary->waitForFinished(1000));
        QCOMPARE(primary->state(), QProcess::Running);
        QVERIFY2(hookLines(QStringLiteral("primary")).isEmpty(), Test::readFileIfPresent(hookLog(QStringLiteral("primary"))).constData());
        if (!ignored.isEmpty()) {
            QVERIFY2(log().contains(QStringLiteral("Ignored in a message of a second copy:")) && log().contains(ignored), qPrintable(log()));
        }
        // The running copy still takes the next message.
        QVERIFY(SingleInstance::sendMessageTo(socket, instanceMessage({pavoroPath, QStringLiteral("--show")}), 10s));
        QVERIFY(QTest::qWaitFor(
            [this] { return hookLines(QStringLiteral("primary")).contains(QStringList{QStringLiteral("shown"), QStringLiteral("VXS::SettingsDialog")}); },
            waitMs));
        QCOMPARE(quitPrimary(primary.get()), 0);
    }

    void quitWhileTheWizardWaitsForAnAnswer()
    {
        // No account: the wizard opens, and nobody answers it or any question over it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VX_HOOK_KEEP_MODALS"), QStringLiteral("1"));
        QFile::remove(logFile());
        auto primary = Test::ProgramProcess::start(
            pavoroPath, {QStringLiteral("--logflush"), QStringLiteral("--logfile"), logFile()}, hookLog(QStringLiteral("primary")), environment);
        const QStringList wizardOpen{QStringLiteral("dialog"), QStringLiteral("VXS::NewAccountWizard")};
        QVERIFY(QTest::qWaitFor([this, &wizardOpen] { return hookLines(QStringLiteral("primary")).contains(wizardOpen); }, waitMs));

        // The request is taken at once and carried out without a question that could keep the client.
        const Outcome second = run({QStringLiteral("--quit")});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QCOMPARE(finish(primary.get()).exitCode, 0);
        QList<QStringList> seen = hookLines(QStringLiteral("primary"));
        seen.removeIf([](const QStringList &line) { return line.first() == QLatin1String("shown"); });
        QCOMPARE(seen, (QList<QStringList>{wizardOpen, {QStringLiteral("aboutToQuit")}}));
    }

    void twoDefinitionsOnOneFolderStartAtOnce()
    {
        const QString folder = _dir->filePath(QStringLiteral("sync"));
        QDir().mkpath(folder);
        QVariantMap values;
        for (const QString &id : {QStringLiteral("1"), QStringLiteral("2")}) {
            const QString group = QStringLiteral("Accounts/0/Folders/%1/").arg(id);
            values.insert(group + QStringLiteral("localPath"), folder);
            values.insert(group + QStringLiteral("journalPath"), QStringLiteral(".sync_journal.db"));
            values.insert(group + QStringLiteral("spaceId"), QString(QStringLiteral("personal-") + id));
            values.insert(group + QStringLiteral("davUrl"), QUrl(_accountUrl + QStringLiteral("remote.php/dav/files/alice/")));
        }
        writeAccount(values);
        auto primary = startPrimary();
        QCOMPARE(primary->state(), QProcess::Running);
        QVERIFY(QTest::qWaitFor([this] { return log().contains(QLatin1String("Setup folders from settings file")); }, waitMs));

        // The second definition would wait minutes for the first folder's journal lock.
        QElapsedTimer answered;
        answered.start();
        const Outcome second = run({QStringLiteral("--quit")});
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(primary->waitForFinished(5000), qPrintable(QString::number(answered.elapsed())));
        QVERIFY2(answered.elapsed() < 5000, qPrintable(QString::number(answered.elapsed())));
        QCOMPARE(primary->exitCode(), 0);
        QVERIFY2(log().contains(QLatin1String("refused: its local folder")), qPrintable(log()));
        // The settings keep both definitions.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Accounts/0/Folders"));
        QCOMPARE(settings.childGroups().size(), 2);
    }

    void terminationSignalEndsAWizardRun()
    {
        // No box hook here: nothing may be answered on the program's behalf.
        QProcess pavoro;
        pavoro.setProcessChannelMode(QProcess::MergedChannels);
        QFile::remove(logFile());
        pavoro.start(pavoroPath, {QStringLiteral("--logflush"), QStringLiteral("--logfile"), logFile()});
        QVERIFY(pavoro.waitForStarted());
        QVERIFY2(QTest::qWaitFor([this] { return log().contains(QLatin1String("Account wizard requested")); }, waitMs), qPrintable(log()));
        // The wizard's own loop runs.
        QTest::qWait(300);
        const QByteArray settingsBefore = Test::readFileIfPresent(settingsFile());
        QVERIFY(!settingsBefore.isEmpty());

        QCOMPARE(::kill(pid_t(pavoro.processId()), SIGTERM), 0);
        QVERIFY2(pavoro.waitForFinished(5000), qPrintable(log().right(3000)));
        QCOMPARE(pavoro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pavoro.exitCode(), 0);
        QCOMPARE(storedClientVersion(), VXS::Version::versionWithBuildNumber().toString());
        QVERIFY(QSettings(settingsFile(), QSettings::IniFormat).status() == QSettings::NoError);
    }

    void peersOfAnotherUserRefused()
    {
        if (::geteuid() != 0) {
            QSKIP("Only root can start the peer of another user here (setpriv)");
        }
        ThreadedPrimary primary(QStringLiteral("peertest"));
        QVERIFY(primary.instance->isPrimary());
        const QString socket = primary.instance->socketPath();

        QCOMPARE(Test::ChildProcess::run(QStringLiteral("sendToPrimary"), {socket}).exitCode, 0);
        QTRY_COMPARE(primary.received.load(), 1);

        // Open the way for the other user: only the credentials of the connection refuse it.
        QVERIFY(::chmod(QFile::encodeName(primary.runtime.path()).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(socket).constData(), 0777) == 0);
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("sendToPrimary"), {socket});
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(primary.received.load(), 1);
    }

    void staleSocketAndOversizedMessage()
    {
        // A socket file a crashed copy left behind does not keep the next one from listening.
        QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/vxruntime-XXXXXX"));
        VX_WRITE_FILE(runtime.filePath(QStringLiteral("stale.socket")), "left behind");
        ThreadedPrimary primary(QStringLiteral("stale"), runtime.path());
        QVERIFY(primary.instance->isPrimary());
        QVERIFY(SingleInstance::sendMessageTo(primary.instance->socketPath(), "after the crash", 10s));
        QTRY_COMPARE(primary.received.load(), 1);

        // The lock is held: a second instance of the name is no primary.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const bool secondIsPrimary = SingleInstance(QStringLiteral("stale")).isPrimary();
        qputenv("XDG_RUNTIME_DIR", primary.savedRuntime);
        QVERIFY(!secondIsPrimary);

        // A frame longer than any message is refused before it is read.
        QLocalSocket socket;
        socket.connectToServer(primary.instance->socketPath());
        QVERIFY(socket.waitForConnected(10000));
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(SingleInstance::MaxMessageSize + 1, header.data());
        socket.write(header + QByteArray(64, 'x'));
        QVERIFY(socket.waitForBytesWritten(10000));
        QVERIFY(socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(10000));
        QCOMPARE(primary.received.load(), 1);
    }
};

VX_TEST_MAIN(TestClientProgram)
#include "testclientprogram.moc"
