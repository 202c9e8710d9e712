// The stored debug-log setting applied at start-up: a log file of the command
// line wins, the setting on logs into the temporary log folder with debug
// messages, off ends exactly that logging. And the "Debug logging" window whose
// controls store and apply these settings at once.

#include "gui/app/logbrowser.h"

#include "libsync/configfile.h"
#include "libsync/logger.h"
#include "support/readability.h"
#include "support/screenshot.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThreadPool>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

using namespace VXS;

namespace {
// The QtInfoMsg threshold leaves debug messages of this category off by default. A debug line can
// thus reach a log only after debug logging has been switched on, while info lines pass without
// it.
Q_LOGGING_CATEGORY(lcProbe, "gui.probe", QtInfoMsg)
}

// The name has to match the object name set in the window; findChild() returns null for an unknown
// one.
QCheckBox *checkBox(const QWidget *window, const QString &name)
{
    return window->findChild<QCheckBox *>(name);
}

QSpinBox *logsToKeep(const QWidget *window)
{
    return window->findChild<QSpinBox *>(QStringLiteral("spinBox_numberOflogsToKeep"));
}

QByteArray readAll(const QString &path)
{
    // A file that is missing or cannot be opened reads as empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool anyMessageBox()
{
    const auto windows = QApplication::topLevelWidgets();
    // The cast yields null for other widgets, and the pointer converts to the bool that any_of
    // expects.
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) { return qobject_cast<const QMessageBox *>(window); });
}

// The tests share the settings file, the Logger singleton and the temporary log folder. init()
// clears what is on disk and cleanup() stops the logging, so each test begins with default
// settings and no log file.
class TestLogBrowser : public QObject
{
    Q_OBJECT

    QString temporaryLogDir() const { return Logger::instance()->temporaryFolderLogDirPath(); }

private Q_SLOTS:
    void init()
    {
        QFile::remove(ConfigFile::configFile());
        QDir(temporaryLogDir()).removeRecursively();
        // Covers the case where a plain file stands in the folder's place, as
        // unusableLogFolderKeepsTheSettingSilently() leaves it; removeRecursively() handles a real
        // folder.
        QFile::remove(temporaryLogDir());
    }

    void cleanup()
    {
        // The setting is switched off first, so that applying it ends the logging into the
        // temporary folder. A log file set as if by the command line is not touched by that and
        // needs the empty name below.
        ConfigFile().setAutomaticLogDir(false);
        LogBrowser::setupLoggingFromConfig();
        Logger::instance()->setLogFile(QString());
        // Work still queued in the global pool could otherwise touch the log folder while the next
        // init() deletes it.
        QThreadPool::globalInstance()->waitForDone();
    }

    void freshSettingsShowBothOffAndFiveLogs()
    {
        LogBrowser window;
        QCOMPARE(window.objectName(), QStringLiteral("VXS__LogBrowser"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Debug logging"));
        QVERIFY(!checkBox(&window, QStringLiteral("enableLoggingButton"))->isChecked());
        QVERIFY(!checkBox(&window, QStringLiteral("httpLogButton"))->isChecked());
        QCOMPARE(logsToKeep(&window)->value(), 5);
        QCOMPARE(logsToKeep(&window)->minimum(), 5);
        QCOMPARE(logsToKeep(&window)->maximum(), 99);
        auto *location = window.findChild<QLineEdit *>(QStringLiteral("locationField"));
        QCOMPARE(location->text(), QDir::toNativeSeparators(temporaryLogDir()));
        QVERIFY(location->isReadOnly());
        QCOMPARE(window.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->text(), QStringLiteral("Close"));

        // Opening the window stored nothing.
        QVERIFY(!ConfigFile().makeQSettings().contains(QStringLiteral("numberOfLogsToKeep")));
        QVERIFY(!ConfigFile().makeQSettings().contains(QStringLiteral("logToTemporaryLogDir")));
    }

    void storedValuesAreShown_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        // The spin box ranges from 5 to 99, so a stored 3 is shown as 5, while 17 lies within the
        // range and is shown unchanged.
        QTest::newRow("below the minimum") << 3 << 5;
        QTest::newRow("within the range") << 17 << 17;
    }

    void storedValuesAreShown()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        // Stored before the window is constructed, because the checks expect it to show these
        // values from the start.
        ConfigFile().setAutomaticDeleteOldLogs(stored);
        ConfigFile().configureHttpLogging(true);
        LogBrowser window;
        QCOMPARE(logsToKeep(&window)->value(), shown);
        QVERIFY(checkBox(&window, QStringLiteral("httpLogButton"))->isChecked());
        // Showing a value below the minimum does not store the minimum.
        QCOMPARE(ConfigFile().automaticDeleteOldLogs(), stored);
        // cleanup() resets the log folder setting but not this one, so the test switches it off
        // itself.
        ConfigFile().configureHttpLogging(false);
    }

    void enablingLogsDebugLinesIntoTheTemporaryFolder()
    {
        Logger *logger = Logger::instance();
        // With flushing on, a line can be read back from the file while the logger still has it
        // open. It is switched off again at the end, as the logger outlives the test.
        logger->setLogFlush(true);
        LogBrowser window;
        auto *enable = checkBox(&window, QStringLiteral("enableLoggingButton"));

        // click() runs the connected slots before it returns, so the setting and the logger can be
        // checked without an event loop.
        enable->click();
        QVERIFY(ConfigFile().automaticLogDir());
        QVERIFY(logger->isLoggingToFile());
        QVERIFY(logger->logDebug());
        qCDebug(lcProbe) << "a debug line for the temporary folder";
        // The current log carries the application name without a date; twelveLogsAreKept() tells
        // it from the compressed ones in the same way.
        const QString log = QDir(temporaryLogDir()).filePath(QCoreApplication::applicationName() + QStringLiteral(".log"));
        QVERIFY(readAll(log).contains("a debug line for the temporary folder"));

        enable->click();
        QVERIFY(!ConfigFile().automaticLogDir());
        QVERIFY(!logger->isLoggingToFile());
        QVERIFY(!logger->logDebug());
        // An info message passes the category's threshold even with debug off, so its absence from
        // the file shows that the log was closed, not that the message was filtered out.
        qCInfo(lcProbe) << "after the log was closed";
        QVERIFY(!readAll(log).contains("after the log was closed"));
        logger->setLogFlush(false);
    }

    void httpTrafficSwitchStoresAndAppliesTheRule()
    {
        LogBrowser window;
        checkBox(&window, QStringLiteral("httpLogButton"))->click();
        QVERIFY(ConfigFile().logHttp());
        // A category object built here takes on the filter rules in force at this moment, so it
        // shows that the click applied the rule and did not merely store it.
        QVERIFY(QLoggingCategory("sync.httplogger").isInfoEnabled());
        checkBox(&window, QStringLiteral("httpLogButton"))->click();
        QVERIFY(!ConfigFile().logHttp());
    }

    void twelveLogsAreKept()
    {
        const QString dir = temporaryLogDir();
        LogBrowser window;
        checkBox(&window, QStringLiteral("enableLoggingButton"))->click();
        // setValue() emits the change signal at once, so the new number is stored before the next
        // line reads it.
        logsToKeep(&window)->setValue(12);
        QCOMPARE(ConfigFile().automaticDeleteOldLogs(), 12);
        // Lets work started by switching the logging on finish before the older logs are laid out,
        // so that it cannot interfere with them.
        QThreadPool::globalInstance()->waitForDone();

        // Older compressed logs, named to sort below any real date.
        const QString appName = QCoreApplication::applicationName();
        // The day is padded to two digits, so 7 gives a name with "-0007_00.00.00.000.log.gz" and
        // the order of names is the order of days. Opening for writing creates each file empty,
        // which is enough because they are counted, not read.
        for (int day = 1; day <= 20; ++day) {
            QFile(QStringLiteral("%1/%2-00%3_00.00.00.000.log.gz").arg(dir, appName).arg(day, 2, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
        }
        qCInfo(lcProbe) << "a line to rotate";

        // The next rotation keeps the current log and 11 compressed ones: 12 logs.
        Logger::instance()->setLogDir(dir);
        // Compressing and removing old logs may still be running in the pool, so the folder is
        // listed after it has finished.
        QThreadPool::globalInstance()->waitForDone();
        const auto compressed = QDir(dir).entryList({QStringLiteral("*%1-*.log.gz").arg(appName)}, QDir::Files);
        // 20 older logs were laid out, more than the limit allows, so a count of 11 shows that old
        // ones were removed. With the current log it makes the 12 set above.
        QCOMPARE(compressed.size(), 11);
        QVERIFY(QFileInfo::exists(QDir(dir).filePath(appName + QStringLiteral(".log"))));
    }

    void unusableLogFolderKeepsTheSettingSilently()
    {
        // A plain file where the log folder belongs.
        QFile blocker(temporaryLogDir());
        // init() has removed the log folder, so its path is free for a file. Creating the folder
        // must then fail when logging is switched on.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();

        LogBrowser window;
        window.show();
        checkBox(&window, QStringLiteral("enableLoggingButton"))->click();
        // The stored wish and the actual state differ here: the setting stays on although neither
        // the file log nor debug messages were started.
        QVERIFY(ConfigFile().automaticLogDir());
        QVERIFY(!Logger::instance()->isLoggingToFile());
        QVERIFY(!Logger::instance()->logDebug());
        // Gives a message box opened through a queued call the chance to appear before the check
        // for one.
        QCoreApplication::processEvents();
        QVERIFY(!anyMessageBox());
        QCOMPARE(readAll(temporaryLogDir()), QByteArray("not a folder"));
    }

    void openFolderCreatesAndOpensIt()
    {
        // Set up before the click so that it collects the "file" address the button opens, which
        // is compared below.
        VXS::Test::UrlRecorder recorder({QStringLiteral("file")});
        // Makes sure the folder is absent beforehand, so that finding it afterwards proves the
        // click created it.
        QVERIFY(!QFileInfo::exists(temporaryLogDir()));
        LogBrowser window;
        window.findChild<QPushButton *>(QStringLiteral("openFolderButton"))->click();
        QVERIFY(QFileInfo(temporaryLogDir()).isDir());
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(temporaryLogDir())});
    }

    void editionLookFollowsTheThemeMode_data()
    {
        QTest::addColumn<ConfigFile::ThemeMode>("mode");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("privacyText");
        QTest::newRow("light") << ConfigFile::ThemeMode::Light << QStringLiteral("#FFFFFF") << QStringLiteral("#775312");
        QTest::newRow("dark") << ConfigFile::ThemeMode::Dark << QStringLiteral("#202222") << QStringLiteral("#F2D8A7");
    }

    void editionLookFollowsTheThemeMode()
    {
        QFETCH(ConfigFile::ThemeMode, mode);
        QFETCH(QString, background);
        QFETCH(QString, privacyText);
        // The mode is stored before the window is built, since the style sheet is examined
        // straight after construction.
        ConfigFile().setThemeMode(mode);
        LogBrowser window;
        QVERIFY(window.styleSheet().startsWith(QStringLiteral("QDialog { background: %1; }").arg(background)));
        QVERIFY(window.styleSheet().contains(QStringLiteral("QFrame#privacyCard .QLabel { color: %1; }").arg(privacyText)));
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("warningIcon"))->pixmap().isNull());
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("openFolderButton"))->icon().isNull());
        window.show();
        // The window has to be on screen before the picture is taken. The data row's tag, "light"
        // or "dark", goes along as the name and keeps the two pictures apart.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!VXS::Test::saveScreenshot(&window, QString::fromLatin1(QTest::currentDataTag())).isEmpty());
        // The plain labels' rule is not one of a tooltip's label: a tooltip over any widget draws itself.
        const QStringList faults = VXS::Test::tooltipFaultsWithin(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void closeButtonClosesTheWindow()
    {
        LogBrowser window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
        QVERIFY(!window.isVisible());
    }

    void storedSettingYieldsToTheCommandLine()
    {
        Logger *logger = Logger::instance();
        // This local hides the member function of the same name, which is why the name is used
        // without parentheses below.
        const QString temporaryLogDir = logger->temporaryFolderLogDirPath();
        // A directory apart from the temporary log folder, so that a folder appearing there can
        // come only from the setting.
        QTemporaryDir dir;
        const QString commandLineLog = dir.filePath(QStringLiteral("client.log"));

        // Off by default: nothing starts, nothing of the command line's is touched.
        logger->setLogFile(commandLineLog);
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(logger->isLoggingToFile());

        ConfigFile().setAutomaticLogDir(true);
        LogBrowser::setupLoggingFromConfig();
        // With a log file already open, the setting being on must change nothing: no folder is
        // created and debug messages stay off.
        QVERIFY(!QFileInfo::exists(temporaryLogDir));
        QVERIFY(!logger->logDebug());
        qCInfo(lcProbe) << "still in the command line's file";
        // The empty name closes the file, so the line just written is on disk before it is read.
        // It also leaves the logger without a file, which the next step needs.
        logger->setLogFile(QString());
        QFile log(commandLineLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("still in the command line's file"));

        // Without a log of the command line, the setting starts the temporary folder's.
        QVERIFY(!logger->isLoggingToFile());
        // The same call with the same stored setting as before; the outcome differs because no log
        // file is open now.
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(logger->isLoggingToFile());
        QVERIFY(logger->logDebug());
        QVERIFY(!QDir(temporaryLogDir).isEmpty());

        // This time the open log was started by the setting, so applying "off" closes it and ends
        // the debug messages, unlike the first call of this test, which left the command line's
        // file open.
        ConfigFile().setAutomaticLogDir(false);
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(!logger->isLoggingToFile());
        QVERIFY(!logger->logDebug());
    }
};

VX_TEST_MAIN(TestLogBrowser)
#include "testlogbrowser.moc"
