// The restart manager starts the program again, detached, with its own arguments.

#include "common/restartmanager.h"
#include "common/version.h"

#include "support/childprocess.h"
#include "support/testmain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

using namespace VXS;

namespace {
// Each run of a scenario appends "<pid>\t<program>\t<arguments joined by |>" to
// the file named by VX_RESTART_RECORD.
int appendRunRecord()
{
    QFile record(qEnvironmentVariable("VX_RESTART_RECORD"));
    if (!record.open(QIODevice::ReadWrite | QIODevice::Append)) {
        // The caller treats any result but 0 as a later run, so a record that cannot be opened
        // leads to no restart rather than to an endless chain of them.
        return 2;
    }
    // The size has to be read before this run's own line is written, or the first run would
    // already look like a second one.
    const int previousRuns = record.size() > 0 ? 1 : 0;
    // The paths and arguments go in through a single two-string arg() call, so a percent sign in
    // the program path is not taken for a placeholder. mid(1) leaves out the program name, which
    // has its own field.
    record.write(QStringLiteral("%1\t%2\t%3\n")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1).join(QLatin1Char('|')))
                     .toUtf8());
    return previousRuns;
}

int body(int argc, char **argv, bool restart)
{
    // The application object must exist before the record is written, as the path and arguments in
    // it are read from QCoreApplication.
    QCoreApplication app(argc, argv);
    const bool firstRun = appendRunRecord() == 0;
    if (restart && firstRun) {
        // The zero timer fires once exec() is running. A quit asked for before the event loop
        // starts would have no effect.
        QTimer::singleShot(0, [] { RestartManager::requestRestart(); });
        return app.exec();
    }
    // The restarted run, and a run without restart, end here without an event loop, so no process
    // is left behind.
    return 0;
}
}

VX_CHILD_SCENARIO(restartOnce)
{
    // The manager receives the program body as a callable and runs it from exec(), so a request
    // made inside the body has a manager to reach.
    RestartManager manager([](int c, char **v) { return body(c, v, true); });
    return manager.exec(argc, argv);
}

VX_CHILD_SCENARIO(noRestart)
{
    RestartManager manager([](int c, char **v) { return body(c, v, false); });
    return manager.exec(argc, argv);
}

// Notes whether the application was asked to quit.
class QuitWatch : public QObject
{
public:
    bool quitAsked = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once set, the flag stays set, whatever events follow.
        quitAsked = quitAsked || event->type() == QEvent::Quit;
        // The base class returns false, so the event still reaches its target and watching does
        // not alter what the application does.
        return QObject::eventFilter(watched, event);
    }
};

// No manager in this process: a restart request must not ask the application
// to quit. Exit code 7: not asked; 3: asked.
VX_CHILD_SCENARIO(requestWithoutManager)
{
    QCoreApplication app(argc, argv);
    QuitWatch watch;
    // Quit events are delivered to the application object, so that is where the filter belongs.
    app.installEventFilter(&watch);
    QTimer::singleShot(0, [&watch] {
        RestartManager::requestRestart();
        // The second zero timer lets the loop turn once more, so a quit posted by the request can
        // be noticed first. Code 7 also differs from the 0 that an ordinary quit would give.
        QTimer::singleShot(0, [&watch] { QCoreApplication::exit(watch.quitAsked ? 3 : 7); });
    });
    return app.exec();
}

// Runs the scenarios above in child processes and judges them from outside by exit code, standard
// error and the lines in the record file. That keeps a restart from touching the test program's
// own run.
class TestRestartManager : public QObject
{
    Q_OBJECT

    static QStringList readRecords(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            // A file that does not exist yet counts as no records, which lets a caller poll before
            // the first run has written.
            return {};
        }
        // Each record ends in a newline, so two runs would split into three parts, the last one
        // empty, if empty parts were kept.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void requestedRestartStartsSameProgramWithSameArguments()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("runs"));
        // The logging rule turns on the manager's debug messages, which the checks on standard
        // error below depend on.
        const auto outcome = Test::ChildProcess::run(QStringLiteral("restartOnce"), {QStringLiteral("--logdebug"), QStringLiteral("-s")},
            {{QStringLiteral("VX_RESTART_RECORD"), record}, {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sync.restartmanager.debug=true")}});
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.standardError.contains("Restarting application with PID"), outcome.standardError.constData());
        QVERIFY2(outcome.standardError.contains("Successfully restarted. New process PID"), outcome.standardError.constData());

        // The new process is detached: wait for it to record its run.
        QTRY_COMPARE_WITH_TIMEOUT(readRecords(record).size(), 2, 30000);
        const QStringList runs = readRecords(record);
        const QStringList first = runs[0].split(QLatin1Char('\t'));
        const QStringList second = runs[1].split(QLatin1Char('\t'));
        // The field counts are checked before the fields are indexed, so a malformed line fails
        // the test instead of reading out of range.
        QCOMPARE(first.size(), 3);
        QCOMPARE(second.size(), 3);
        // Different process ids with the same program path show a new process of the same program,
        // not a second pass through the body.
        QVERIFY(first[0] != second[0]);
        QCOMPARE(second[1], first[1]);
        QCOMPARE(second[2], QStringLiteral("--logdebug|-s"));
        // Ties the id the manager logged to the process that really wrote the second record.
        QVERIFY(outcome.standardError.contains(QStringLiteral("New process PID %1").arg(second[0]).toUtf8()));
    }

    void noRequestStartsNothing()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("runs"));
        const auto outcome = Test::ChildProcess::run(QStringLiteral("noRestart"), {QStringLiteral("-s")},
            {{QStringLiteral("VX_RESTART_RECORD"), record}, {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sync.restartmanager.debug=true")}});
        QCOMPARE(outcome.exitCode, 0);
        // A start would have been attempted, and logged, before the child ended.
        QVERIFY2(!outcome.standardError.contains("Detaching"), outcome.standardError.constData());
        QVERIFY(!outcome.standardError.contains("Restarting application"));
        QCOMPARE(readRecords(record).size(), 1);
    }

    void requestWithoutManagerDoesNothing()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("requestWithoutManager"), {},
            {{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sync.restartmanager.debug=true")}});
        QVERIFY(outcome.started && !outcome.crashed);
        QCOMPARE(outcome.exitCode, 7);
        QVERIFY2(!outcome.standardError.contains("Restarting application"), outcome.standardError.constData());
    }

    void versionValues()
    {
        // The version belongs to the same small service.
        QCOMPARE(Version::displayString(), QStringLiteral("7.1.1"));
        QCOMPARE(Version::version().toString(), Version::displayString());
        // The fourth segment is the build number; the first three must equal the plain version, as
        // checked below. A version change means updating the literal text and the major number in
        // this test.
        QCOMPARE(Version::versionWithBuildNumber().segmentCount(), 4);
        QCOMPARE(Version::versionWithBuildNumber().normalized().majorVersion(), 7);
        QCOMPARE(QVersionNumber(Version::versionWithBuildNumber().segments().mid(0, 3)), Version::version());
        QVERIFY(Version::suffix().isEmpty());
        // The anchors demand exactly 40 lowercase hex digits, so an empty or shortened hash fails.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(Version::gitSha()).hasMatch());
    }
};

VX_TEST_MAIN(TestRestartManager)
#include "testrestartmanager.moc"
