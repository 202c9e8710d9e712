// Platform services: the shut-down watcher with real signals sent to a child
// process, the TLS configuration beside the program and the QML style.

#include "libsync/platform.h"
#include "libsync/platform_win.h"

#include "support/testmain.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>
#include <QtQuickControls2/QQuickStyle>

#include <csignal>
#include <cstdio>

using namespace VXS;

namespace {
// Linux shows one directory per live thread of the process here, so the number of entries is the
// number of threads, the main thread included.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Counts the threads that carry the watcher's name. A thread's comm file ends in a newline, hence
// the trimming, and Linux keeps at most 15 characters of a thread name: "vxShutdownWatch" has
// exactly 15, a longer one would be cut and no longer match. A thread that ends before its file is
// opened is passed over.
int watcherThreadCount()
{
    int count = 0;
    QDirIterator it(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile comm(it.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "vxShutdownWatch") {
            ++count;
        }
    }
    return count;
}

// Writes a stage to stderr, the stream in which shutdown() looks for the stages. The flush puts
// the line out at once, so that its place among the other messages there is the order of events.
void say(const char *line)
{
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

class AskingWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Said before the box opens, so the line is in the log however the box's own event loop
        // ends.
        say("asked whether to close");
        if (QMessageBox::question(this, QStringLiteral("Close?"), QStringLiteral("Really close?")) != QMessageBox::Yes) {
            event->ignore();
        }
    }
};

// Starts the watcher in a GUI application and reports the stages of its end on
// stderr. With the argument "quit" the application quits by itself.
VX_CHILD_SCENARIO(quitOnSignal)
{
    // The last argument selects the variant; the check of argc keeps the program's own path from
    // being taken for it.
    const bool quitByItself = argc > 1 && qstrcmp(argv[argc - 1], "quit") == 0;
    const bool windowAsks = argc > 1 && qstrcmp(argv[argc - 1], "asking-window") == 0;
    // Created before the application and declared outside its block, so it outlives the
    // application: the block's end destroys first the window, then app, and only then is the
    // platform deleted.
    std::unique_ptr<Platform> platform = Platform::create();
    int exitCode = -1;
    {
        QApplication app(argc, argv);
        platform->setApplication(&app);
        platform->startServices();
        // A window that asks before it closes, as a wizard does, in a modal loop of its own.
        std::unique_ptr<AskingWindow> window;
        if (windowAsks) {
            window = std::make_unique<AskingWindow>();
            window->show();
        }
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say("about to quit"); });
        // The timer fires only once exec() runs the event loop. A quit() called before that would
        // have no effect and the child would run on; likewise "ready" tells the parent that the
        // services are started and the loop is running.
        QTimer::singleShot(0, &app, [quitByItself] {
            if (quitByItself) {
                QCoreApplication::quit();
            } else {
                std::puts("ready");
                // Stdout is a pipe here and buffered in full; without the flush the parent would
                // wait for "ready" while the child waits for a signal.
                std::fflush(stdout);
            }
        });
        exitCode = app.exec();
        say(qPrintable(QStringLiteral("event loop returned %1").arg(exitCode)));
    }
    platform.reset();
    say("platform deleted");
    return exitCode;
}

// The environment and QML style a console or (with the argument "gui") a GUI
// application gets from the platform object.
VX_CHILD_SCENARIO(applicationSetUp)
{
    const bool gui = argc > 1 && qstrcmp(argv[argc - 1], "gui") == 0;
    std::unique_ptr<QCoreApplication> app(gui ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    auto platform = Platform::create();
    platform->setApplication(app.get());
    std::printf("OPENSSL_CONF=%s\nstyle=%s\n", qgetenv("OPENSSL_CONF").constData(), qPrintable(QQuickStyle::name()));
    return 0;
}

// Starts this program or a copy of it as a child that runs the named scenario. The OpenSSL path
// and the "Basic" style are markers: if they come back in the child's output, the platform left
// them alone. The process is returned without waiting for its start.
QProcess *startScenario(const QString &program, const QString &scenario, const QStringList &arguments, QObject *parent)
{
    auto *process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VX_TEST_CHILD_SCENARIO"), scenario);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sync.utility.debug=true"));
    env.insert(QStringLiteral("OPENSSL_CONF"), QStringLiteral("/nonexistent/system-choice.cnf"));
    env.insert(QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Basic"));
    process->setProcessEnvironment(env);
    process->start(program, arguments);
    return process;
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a signal, 0 for none, with the messages expected in that order. The row's
    // name matters too: shutdown() opens the asking window for a name that contains "asks".
    void shutdown_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QStringList>("stages");
        const auto stagesFor = [](const QString &name) {
            return QStringList{QStringLiteral("Received %1 quitting").arg(name), QStringLiteral("about to quit"),
                QStringLiteral("event loop returned 0"), QStringLiteral("app closed"),
                QStringLiteral("%1 successfully shut down").arg(name), QStringLiteral("platform deleted")};
        };
        QTest::newRow("SIGTERM") << SIGTERM << stagesFor(QStringLiteral("SIGTERM"));
        QTest::newRow("SIGHUP") << SIGHUP << stagesFor(QStringLiteral("SIGHUP"));
        QTest::newRow("SIGINT") << SIGINT << stagesFor(QStringLiteral("SIGINT"));
        QTest::newRow("SIGTERM, a window that asks on close") << SIGTERM << stagesFor(QStringLiteral("SIGTERM"));
        QTest::newRow("no signal") << 0
                                   << QStringList{QStringLiteral("about to quit"), QStringLiteral("event loop returned 0"),
                                          QStringLiteral("app closed"), QStringLiteral("platform deleted")};
    }

    void shutdown()
    {
        QFETCH(int, signalNumber);
        QFETCH(QStringList, stages);

        const bool windowAsks = QByteArray(QTest::currentDataTag()).contains("asks");
        // The window is decided first, since its row has a signal as well. A plain signal row
        // passes no argument, and signal 0 passes "quit", without which that child would never
        // end.
        QProcess *child = startScenario(VXS::Test::ChildProcess::programPath(), QStringLiteral("quitOnSignal"),
            windowAsks ? QStringList{QStringLiteral("asking-window")} : signalNumber ? QStringList() : QStringList{QStringLiteral("quit")}, this);
        QVERIFY(child->waitForStarted());
        if (signalNumber) {
            // Data may arrive without a whole line, so it waits until one is complete. A signal
            // sent before the child is ready could meet the default action and kill it.
            while (!child->canReadLine()) {
                QVERIFY2(child->waitForReadyRead(60000), child->readAllStandardError().constData());
            }
            QCOMPARE(child->readLine().trimmed(), QByteArray("ready"));
            QCOMPARE(::kill(pid_t(child->processId()), signalNumber), 0);
        }
        QVERIFY(child->waitForFinished(60000));
        const QString log = QString::fromUtf8(child->readAllStandardError());
        // A child killed by the signal itself would be reported as CrashExit; this demands that it
        // came to its end through its own code.
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);

        // Each stage follows the one before it.
        qsizetype position = 0;
        for (const QString &stage : std::as_const(stages)) {
            // The search begins behind the previous match. "Received SIGTERM quitting" has 25
            // characters, so if found at 0 the next stage is looked for from 25 on, and one logged
            // earlier counts as missing.
            const qsizetype found = log.indexOf(stage, position);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing or out of order: %1\n%2").arg(stage, log)));
            position = found + stage.size();
        }
        // A signal ends the session: nobody is asked.
        QVERIFY2(!log.contains(QStringLiteral("asked whether to close")), qPrintable(log));
        QCOMPARE(log.contains(QStringLiteral("Shutting down Pavoro")), signalNumber != 0);
        QVERIFY(!log.contains(QStringLiteral("successfully shut down")) || signalNumber != 0);
        delete child;
    }

    void oneWatcherThread()
    {
        QCOMPARE(watcherThreadCount(), 0);
        auto platform = Platform::create();
        platform->startServices();
        // Polls, as a new thread may not carry its name at once. The total is taken only
        // afterwards, as the baseline for the checks below.
        QTRY_COMPARE(watcherThreadCount(), 1);
        const int threads = threadCount();

        // Neither a second call nor a second platform object starts another thread.
        platform->startServices();
        // This temporary is destroyed at the end of the statement, so the counts below also show
        // that its end leaves the first object's watcher running.
        WinPlatform().startServices();
        // Compares all threads, so an extra one under another name would show as well.
        QCOMPARE(threadCount(), threads);
        QCOMPARE(watcherThreadCount(), 1);
    }

    void applicationSetUp_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<bool>("gui");
        QTest::addColumn<QString>("style");
        // A console application keeps the style its environment chose.
        QTest::newRow("console, shipped") << true << false << "Basic";
        QTest::newRow("console, not shipped") << false << false << "Basic";
        QTest::newRow("gui, shipped") << true << true << "Fusion";
        QTest::newRow("gui, not shipped") << false << true << "Fusion";
    }

    void applicationSetUp()
    {
        QFETCH(bool, shipped);
        QFETCH(bool, gui);
        QFETCH(QString, style);
        // A copy of this program in a folder of its own, with or without the TLS configuration beside it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("program"));
        // The copy keeps the file's permissions and so can be executed.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        const QString config = dir.filePath(QStringLiteral("openssl.cnf"));
        if (shipped) {
            // The file is closed, and its content written out, at the end of this block, before
            // the child starts.
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("openssl_conf = default_conf\n");
        }

        // The test object as parent still frees the process when a failed check returns before the
        // delete.
        QProcess *child = startScenario(program, QStringLiteral("applicationSetUp"),
            gui ? QStringList{QStringLiteral("gui")} : QStringList(), this);
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
        // Without the file the system's choice stays.
        const QString expected = shipped ? config : QStringLiteral("/nonexistent/system-choice.cnf");
        // The whole output is compared, so the scenario may print nothing else to stdout.
        QCOMPARE(child->readAllStandardOutput(), QStringLiteral("OPENSSL_CONF=%1\nstyle=%2\n").arg(expected, style).toUtf8());
        delete child;
    }
};

VX_TEST_MAIN(TestPlatform)
#include "testplatform.moc"
