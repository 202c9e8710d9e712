// The application log: line format, header, rotation by size and by log
// directory with gzip compression and clean-up, the crash log, the temporary
// log folder, logging rules and logging from many threads.
// Registered once more with QT_LOGGING_RULES set (read once per process).

#include "libsync/configfile.h"
#include "libsync/logger.h"
#include "libsync/theme.h"

#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace VXS;
using VXS::Test::readFile;

// The category starts at info level, so its debug lines stay off until the logger's debug setting
// or a rule turns them on; lineFormat() checks both states.
Q_LOGGING_CATEGORY(lcLogTest, "sync.logtest", QtInfoMsg)

namespace {
// In bytes, 100 * 1024 * 1024. A log of exactly this size stays; the line that takes it beyond the
// value causes the rotation.
constexpr qint64 rotationSize = 104857600;
const QString appName = QStringLiteral("Tessaryn");
// Matches a line up to the opening bracket, such as "26-06-21 12:30:05:007 [ ", and stops before
// the type. Tests that need more append to pattern(), so the expression must not end in "$".
const QRegularExpression timeAndType(QStringLiteral("^\\d{2}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3} \\[ "));

// Returns the unpacked content, or an empty array if the file cannot be opened. A damaged file
// gives the part that could be read before the error, so callers compare the whole content.
QByteArray gunzip(const QString &path)
{
    QByteArray result;
    gzFile in = gzopen(path.toUtf8().constData(), "rb");
    if (!in) {
        return result;
    }
    char buffer[65536];
    int n = 0;
    // gzread() returns 0 at the end and -1 on an error; both end the loop.
    while ((n = gzread(in, buffer, sizeof(buffer))) > 0) {
        result.append(buffer, n);
    }
    gzclose(in);
    return result;
}

// Gives bare file names, not paths, in ascending order. As the stamp in a name runs from month
// down to millisecond, the last entry is the latest one, which cleanUpKeepsTheNewest() relies on.
QStringList compressedLogs(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.log.gz")}, QDir::Files, QDir::Name);
}

// The first line expected in a new log, without its newline. Tests that compare a whole file add
// the newline themselves.
QString headerLine()
{
    return Theme::instance()->aboutVersions(Theme::OneLiner) + QLatin1Char(' ') + appName;
}

// Rotated logs are compressed on the global thread pool, so a directory listed before the pool is
// idle may still show a half-finished state. The wait has no time limit: do not call it while a
// pool job runs that ends only on a later signal.
void waitForCompression()
{
    QThreadPool::globalInstance()->waitForDone();
}

// Logs a few lines, then a fatal message.
VX_CHILD_SCENARIO(fatalMessage)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(appName);
    Logger::instance();
    // The line count is the last argument, whatever the child helper puts before it. Text that is
    // no number gives 0, and then just the fatal message is logged.
    const int lines = QString::fromLatin1(argv[argc - 1]).toInt();
    for (int i = 1; i <= lines; ++i) {
        qCInfo(lcLogTest) << "line" << i;
    }
    // qFatal() aborts the process, which the parent sees as a crash rather than as an exit code.
    qFatal("the end");
}

// A log that cannot be opened: said on standard error, and not claimed.
VX_CHILD_SCENARIO(unopenableLog)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(appName);
    Logger::instance()->setLogFile(QStringLiteral("/nonexistent/folder/Tessaryn.log"));
    // The exit code carries the answer to the parent: 0 when the logger admits that it has no
    // file, 1 when it claims one.
    return Logger::instance()->isLoggingToFile() ? 1 : 0;
}

// The file name "-" stands for standard output, which the parent captures and reads.
VX_CHILD_SCENARIO(consoleLog)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(appName);
    Logger::instance()->setLogFile(QStringLiteral("-"));
    qCInfo(lcLogTest) << "to the console";
    return 0;
}
} // namespace

// All tests work on the one Logger of the process, so settings made by one are still there for the
// next unless cleanup() or the test itself puts them back. Files go below _dir, except for the
// crash log and the temporary log folder, whose places under the system's temporary path are
// fixed.
class TestLogger : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Removes what an earlier data row left under the same name, and does not create the folder
    // again. Tests that put files there first call mkpath(); the others leave the creation to
    // setLogDir().
    QString freshDir(const QString &name)
    {
        const QString path = _dir.filePath(name);
        QDir(path).removeRecursively();
        return path;
    }

private Q_SLOTS:
    // The application name must be set before any log opens, because "Tessaryn.log" and the header
    // are built from it. With flushing on, a test can read a line back from the file right after
    // logging it.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(appName);
        QVERIFY(_dir.isValid());
        Logger::instance()->setLogFlush(true);
    }

    // Runs after every test function and data row, failed ones included. It detaches the logger
    // from the test's files, turns flushing back on for tests that switched it off, and waits
    // last, so that no compression job reaches into the next test.
    void cleanup()
    {
        Logger *logger = Logger::instance();
        logger->setLogDir(QString());
        logger->setLogFile(QString());
        logger->setLogFlush(true);
        waitForCompression();
    }

    void lineFormat()
    {
        Logger *logger = Logger::instance();
        const QString path = _dir.filePath(QStringLiteral("format.log"));
        logger->setLogFile(path);
        QVERIFY(logger->isLoggingToFile());
        logger->setLogDebug(true);
        QVERIFY(logger->logDebug());
        qCInfo(lcLogTest) << "an info line";
        qCDebug(lcLogTest) << "a debug line";
        qCWarning(lcLogTest) << "a warning line";
        logger->setLogDebug(false);
        qCDebug(lcLogTest) << "not shown";
        // Ends the logging before the file is read, and the next check makes sure that the logger
        // reports it.
        logger->setLogFile(QString());
        QVERIFY(!logger->isLoggingToFile());

        const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), headerLine());
        // The log ends with a newline, so splitting at newlines leaves one empty part at the end.
        QVERIFY(lines.last().isEmpty());
        // Finds the first line ending in the text, since the message comes last in a line. No
        // match gives a null string, which fails the format checks and is what the "not shown"
        // check wants.
        const auto find = [&lines](const QString &text) {
            for (const QString &line : lines) {
                if (line.endsWith(text)) {
                    return line;
                }
            }
            return QString();
        };
        const QString info = find(QStringLiteral("an info line"));
        // An info line has no function: the bracket with type and category is followed by a colon
        // and a tab.
        QVERIFY2(QRegularExpression(timeAndType.pattern() + QStringLiteral("info sync\\.logtest \\]:\\tan info line$")).match(info).hasMatch(),
            qPrintable(info));
        const QString debug = find(QStringLiteral("a debug line"));
        // A debug line has a tab and a second bracket with the function between category and
        // message, and the colon moves behind that second bracket.
        QVERIFY2(QRegularExpression(timeAndType.pattern() + QStringLiteral("debug sync\\.logtest \\]\\t\\[ .*lineFormat.* \\]:\\ta debug line$"))
                     .match(debug)
                     .hasMatch(),
            qPrintable(debug));
        QVERIFY(find(QStringLiteral("a warning line")).contains(QStringLiteral(" [ warning sync.logtest ]:\t")));
        QVERIFY(find(QStringLiteral("not shown")).isEmpty());
    }

    void ownFormattingIsTheToolkits_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("function");
        // One-digit month, second and millisecond values show missing zero padding: the text must
        // be "26-06-21 12:30:05:007".
        const QDateTime midsummer(QDate(2026, 6, 21), QTime(12, 30, 5, 7));
        // The rows that are not debug lines carry a function too, so that a formatter which
        // wrongly prints it for them is noticed.
        const QByteArray here(Q_FUNC_INFO);
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("sync.logtest") << QStringLiteral("an info line") << midsummer << here;
        QTest::newRow("warning, last millisecond before midnight") << int(QtWarningMsg) << QByteArray("sync.logtest") << QStringLiteral("two\nlines")
                                                                     << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)) << here;
        QTest::newRow("critical, first of a year") << int(QtCriticalMsg) << QByteArray("gui.x") << QStringLiteral("ünïcode ✓")
                                                    << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 0)) << here;
        // 7 + 990 ms gives 12:30:05:997, still in the second of the first row, so the milliseconds
        // must change while the kept text of the second may be used again. The null category
        // reaches the formatter as a null pointer.
        QTest::newRow("no category, empty message") << int(QtInfoMsg) << QByteArray() << QString() << midsummer.addMSecs(990) << here;
        // Times before 1970 are negative milliseconds, where plain division rounds the wrong way:
        // -1500 ms lies in second -2 with 500 ms to go on top, not in second -1.
        QTest::newRow("before 1970") << int(QtInfoMsg) << QByteArray("sync.logtest") << QStringLiteral("old") << QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40, 250))
                                     << here;
        // Debug lines name their function, shortened as the toolkit does.
        QTest::newRow("debug of a member function") << int(QtDebugMsg) << QByteArray("sync.propagator.upload.tus") << QStringLiteral("offset: 0 chunk: 100000")
                                                    << midsummer << QByteArray("void VXS::PropagateUploadFileTUS::startNextChunk()");
        // The message holds the same "]:" and tab that end the line's prefix; it must come through
        // unchanged.
        QTest::newRow("debug of a function with arguments and a return type")
            << int(QtDebugMsg) << QByteArray("sync.logtest") << QStringLiteral("[ brackets ]:\t in the message") << midsummer
            << QByteArray("static QString VXS::Logger::formatLine(QtMsgType, const QMessageLogContext&, const QString&, qint64)");
        QTest::newRow("debug of a lambda") << int(QtDebugMsg) << QByteArray("gui.netinfo") << QStringLiteral("backend") << midsummer
                                           << QByteArray("VXS::{anonymous}::loadBackend()::<lambda(const QString&)>");
        QTest::newRow("debug of a template") << int(QtDebugMsg) << QByteArray("sync.logtest") << QStringLiteral("t") << midsummer
                                             << QByteArray("void VXS::f(T) [with T = QMap<QString, int>]");
        // A null array becomes a null function pointer in the context, which is what a build
        // without function information delivers.
        QTest::newRow("debug without a function") << int(QtDebugMsg) << QByteArray("sync.logtest") << QStringLiteral("none") << midsummer << QByteArray();
    }

    // The logger formats lines itself for speed; they must read as the toolkit's formatting with the logger's pattern makes them.
    void ownFormattingIsTheToolkits()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, message);
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, function);
        // The context keeps bare pointers into function and category, so both arrays must live as
        // long as it is used. Null arrays are passed on as null pointers, not as empty strings.
        QMessageLogContext context(__FILE__, __LINE__, function.isNull() ? nullptr : function.constData(), category.isNull() ? nullptr : category.constData());
        const auto msgType = static_cast<QtMsgType>(type);
        // The toolkit's line after its time field, which is as long as its format.
        const QString timeFormat = QStringLiteral("yy-MM-dd hh:mm:ss:zzz");
        // The toolkit stamps the line with the current time, which no test can predict. The first
        // 21 characters, the length of "yy-MM-dd hh:mm:ss:zzz", are therefore cut off and replaced
        // by the row's own time in the comparison.
        const QString rest = qFormatLogMessage(msgType, context, message).mid(timeFormat.size());
        // Twice: the second line of the same second comes from the kept text of the second (and of the function).
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(Logger::formatLine(msgType, context, message, time.toMSecsSinceEpoch()), time.toString(timeFormat) + rest);
        }
        // Guards the cut above: if the toolkit's time field were not 21 characters long, the rest
        // would not begin with the blank that follows the time.
        QVERIFY(rest.startsWith(QLatin1Char(' ')));
    }

    // With flushing off, info lines may wait in a buffer, but a warning must bring itself and
    // everything logged before it to the file at once. Nothing here runs the event loop until the
    // last check, so a timer cannot be what wrote the first two lines.
    void linesReachTheFilePromptly()
    {
        Logger *logger = Logger::instance();
        logger->setLogFlush(false);
        const QString path = _dir.filePath(QStringLiteral("prompt.log"));
        logger->setLogFile(path);
        qCInfo(lcLogTest) << "an info line";
        qCWarning(lcLogTest) << "a warning line";
        QElapsedTimer sinceWarning;
        sinceWarning.start();
        // Before the next event-loop turn: what a hang or crash leaves behind.
        QVERIFY(readFile(path).contains("a warning line"));
        QVERIFY(readFile(path).contains("an info line"));

        qCInfo(lcLogTest) << "a later info line";
        // On a slow machine the later line may rightly have been written by now, so its absence is
        // checked only within half a second of the warning.
        if (sinceWarning.elapsed() < 500) {
            // Not a write of its own per line.
            QVERIFY(!readFile(path).contains("a later info line"));
        }
        // This macro keeps processing events while it waits, which gives a delayed write its
        // chance to happen.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(path).contains("a later info line"), 3000);
    }

    // No log directory is set here, as cleanup() has cleared it, so there is nowhere to rotate to
    // and the file simply grows.
    void namedFileIsNeverRotated()
    {
        const QString dir = freshDir(QStringLiteral("named"));
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/named.log");
        Logger::instance()->setLogFile(path);
        // Grows the file with zero bytes by its path while the logger has it open, which spares
        // the test logging 100 MB line by line.
        QVERIFY(QFile::resize(path, rotationSize + 10));
        qCInfo(lcLogTest) << "beyond the limit";
        waitForCompression();
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("named.log")});
        // The size can only have grown if the line went to the new end of the file. Written at the
        // logger's old position, it would have landed inside the zero bytes.
        QVERIFY(QFileInfo(path).size() > rotationSize + 10);
    }

    void rotationBySize()
    {
        Logger *logger = Logger::instance();
        const QString dir = freshDir(QStringLiteral("bysize"));
        logger->setLogDir(dir);
        const QString path = dir + QStringLiteral("/Tessaryn.log");
        QVERIFY(QFileInfo::exists(path));

        // Every "probe" line is as long as any other.
        const qint64 before = QFileInfo(path).size();
        qCInfo(lcLogTest) << "probe";
        // Measured rather than computed, so the test does not depend on the length of the line
        // format. It needs flushing on, or the size would not have changed yet.
        const qint64 lineSize = QFileInfo(path).size() - before;
        QVERIFY(lineSize > 0);

        // Exactly at the limit: no rotation yet.
        QVERIFY(QFile::resize(path, rotationSize - lineSize));
        // Brings the file from rotationSize - lineSize to exactly 104857600 bytes.
        qCInfo(lcLogTest) << "probe";
        QCOMPARE(QFileInfo(path).size(), rotationSize);
        waitForCompression();
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("Tessaryn.log")});

        // The first line beyond it rotates, right after it is written.
        qCInfo(lcLogTest) << "probe";
        waitForCompression();
        const QStringList compressed = compressedLogs(dir);
        QCOMPARE(compressed.size(), 1);
        // The stamp is month and day as four digits, an underscore, then hours, minutes, seconds
        // and milliseconds, such as "Tessaryn-0621_12.30.05.007.log.gz".
        QVERIFY2(QRegularExpression(QStringLiteral("^Tessaryn-\\d{4}_\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}\\.log\\.gz$")).match(compressed.first()).hasMatch(),
            qPrintable(compressed.first()));
        // The new log and the compressed old one; a third file would be an uncompressed copy left
        // behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
        // The new log holds just its header: the line that went beyond the limit stayed in the old
        // file.
        QCOMPARE(readFile(path), headerLine().toUtf8() + '\n');
    }

    void namedFileThenLogDirectory()
    {
        Logger *logger = Logger::instance();
        const QString dir = freshDir(QStringLiteral("both"));
        logger->setLogDir(dir);
        const QString named = _dir.filePath(QStringLiteral("named-with-dir.log"));
        logger->setLogFile(named);
        qCInfo(lcLogTest) << "into the named file";
        QVERIFY(readFile(named).contains("into the named file"));

        // Past the limit the log moves to the directory; the named file stays as it is.
        QVERIFY(QFile::resize(named, rotationSize + 1));
        // The size is checked after writing, so this line still goes to the named file although
        // that is already one byte past the limit. The next line is the first to go to the
        // directory.
        qCInfo(lcLogTest) << "the last line of the named file";
        const qint64 namedSize = QFileInfo(named).size();
        qCInfo(lcLogTest) << "into the directory";
        QCOMPARE(QFileInfo(named).size(), namedSize);
        QVERIFY(readFile(dir + QStringLiteral("/Tessaryn.log")).contains("into the directory"));
        waitForCompression();
        QFile::remove(named);
    }

    void rotationOnSetLogDir()
    {
        Logger *logger = Logger::instance();
        const QString dir = freshDir(QStringLiteral("bydir"));
        logger->setLogDir(dir);
        qCInfo(lcLogTest) << "old content";
        const QString path = dir + QStringLiteral("/Tessaryn.log");
        // Kept before the next call renames the log, to compare byte for byte with the unpacked
        // archive, header included.
        const QByteArray old = readFile(path);
        QVERIFY(old.contains("old content"));

        // Setting the same directory again is enough to rotate a log that has content.
        logger->setLogDir(dir);
        waitForCompression();
        const QStringList compressed = compressedLogs(dir);
        QCOMPARE(compressed.size(), 1);
        QCOMPARE(gunzip(dir + QLatin1Char('/') + compressed.first()), old);
        // The log is named after the moment it was opened.
        const QString stamp = compressed.first().mid(appName.size() + 1, 17);
        const QDateTime named = QDateTime::fromString(stamp, QStringLiteral("MMdd_hh.mm.ss.zzz"));
        QVERIFY2(named.isValid(), qPrintable(stamp));
        QCOMPARE(readFile(path), headerLine().toUtf8() + '\n');
    }

    // An existing log of 0 bytes is taken over as it is: it gets a header, and no empty archive
    // appears beside it.
    void emptyLogKeepsItsName()
    {
        const QString dir = freshDir(QStringLiteral("empty"));
        QDir().mkpath(dir);
        QFile(dir + QStringLiteral("/Tessaryn.log")).open(QIODevice::WriteOnly);
        Logger::instance()->setLogDir(dir);
        waitForCompression();
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("Tessaryn.log")});
        QCOMPARE(readFile(dir + QStringLiteral("/Tessaryn.log")), headerLine().toUtf8() + '\n');
    }

    void cleanUpKeepsTheNewest_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("maxLogFiles");
        QTest::addColumn<int>("kept");
        // First: the value the logger started with (setting 0, at least 5).
        QTest::newRow("default") << 0 << -1 << 4;
        // 3 is raised to the minimum of 5, hence 4 again; 10 is above the minimum and leaves 9.
        QTest::newRow("asked for 3") << 0 << 3 << 4;
        QTest::newRow("asked for 10") << 0 << 10 << 9;
        // A setting other than 0 wins over the value asked for: 7 leaves 6, although 3 was
        // requested.
        QTest::newRow("setting 7") << 7 << 3 << 6;
    }

    void cleanUpKeepsTheNewest()
    {
        QFETCH(int, setting);
        QFETCH(int, maxLogFiles);
        QFETCH(int, kept);
        ConfigFile().setAutomaticDeleteOldLogs(setting);
        // -1 means that setMaxLogFiles() is not called. The logger keeps the value between rows,
        // so the "default" row has to come before the ones that change it.
        if (maxLogFiles >= 0) {
            Logger::instance()->setMaxLogFiles(maxLogFiles);
        }
        const QString dir = freshDir(QStringLiteral("cleanup"));
        QDir().mkpath(dir);
        // Older logs, named to sort below any real date: names carry no year and
        // sort by month, day and time.
        QStringList names;
        // Twelve old logs, "Tessaryn-0001_..." to "Tessaryn-0012_...", are more than the 9 that
        // the largest row keeps, so each row has something to delete.
        for (int day = 1; day <= 12; ++day) {
            names.append(QStringLiteral("Tessaryn-00%1_00.00.00.000.log.gz").arg(day, 2, 10, QLatin1Char('0')));
            QFile(dir + QLatin1Char('/') + names.last()).open(QIODevice::WriteOnly);
        }
        // Does not begin with the application's name, so the clean-up must neither delete nor
        // count it.
        QFile(dir + QStringLiteral("/other.log.gz")).open(QIODevice::WriteOnly);
        QFile current(dir + QStringLiteral("/Tessaryn.log"));
        QVERIFY(current.open(QIODevice::WriteOnly));
        // The current log needs content, because an empty one would not be rotated and the newest
        // archive would be missing.
        current.write("earlier run\n");
        current.close();

        Logger::instance()->setLogDir(dir);
        waitForCompression();
        QStringList remaining = compressedLogs(dir);
        QVERIFY(remaining.removeOne(QStringLiteral("other.log.gz")));
        QCOMPARE(remaining.size(), kept);
        // The newest: the latest of the older ones, then the log just rotated.
        std::sort(names.begin(), names.end(), std::greater<QString>());
        // One of the kept places belongs to the log just rotated. With 4 kept, the old ones left
        // are 0012, 0011 and 0010.
        QStringList expected = names.mid(0, kept - 1);
        std::sort(expected.begin(), expected.end());
        QCOMPARE(remaining.mid(0, kept - 1), expected);
        // Real months run from 01 to 12, so the log just rotated sorts behind all the names with
        // month 00.
        QVERIFY(!remaining.last().startsWith(QStringLiteral("Tessaryn-00")));
        ConfigFile().setAutomaticDeleteOldLogs(0);
    }

    void crashLog_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("expectedLines");
        // The fatal message is a line too: 3 + 1 gives 4.
        QTest::newRow("fewer than 20 lines") << 3 << 4;
        QTest::newRow("more than 20 lines") << 25 << 20;
    }

    void crashLog()
    {
        QFETCH(int, lines);
        QFETCH(int, expectedLines);
        const QString crashLog = QDir::tempPath() + QStringLiteral("/Tessaryn-crash.log");
        // A crash log from an earlier run must not be taken for the one this child writes.
        QFile::remove(crashLog);
        const auto outcome = Test::ChildProcess::run(QStringLiteral("fatalMessage"), {QString::number(lines)});
        QVERIFY(outcome.crashed);

        const QStringList logged = QString::fromUtf8(readFile(crashLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(logged.size(), expectedLines);
        // qFatal() was called without a category, which the toolkit names "default".
        QVERIFY2(logged.last().contains(QStringLiteral(" [ fatal default ]:\tthe end")), qPrintable(logged.last()));
        QVERIFY(logged.at(logged.size() - 2).endsWith(QStringLiteral("line %1").arg(lines)));
        // Masks out the read bits of group and others; none of them may be set, since log lines
        // can hold private details.
        QCOMPARE(QFileInfo(crashLog).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void crashLogNeverGoesThroughAPlantedFile_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("symbolic link") << QStringLiteral("link");
        QTest::newRow("another user's file") << QStringLiteral("foreign");
        QTest::newRow("fifo without reader") << QStringLiteral("fifo");
    }

    void crashLogNeverGoesThroughAPlantedFile()
    {
        QFETCH(QString, planted);
        const QString crashLog = QDir::tempPath() + QStringLiteral("/Tessaryn-crash.log");
        const QString victim = _dir.filePath(QStringLiteral("victim"));
        QFile::remove(crashLog);
        QFile::remove(victim);
        if (planted == QLatin1String("fifo")) {
            // Opening a fifo for writing normally blocks until a reader turns up, and here none
            // ever does. A crash log that opened it that way would hang the dying process.
            QCOMPARE(::mkfifo(QFile::encodeName(crashLog).constData(), 0666), 0);
        } else {
            // For the link row the text goes into the file the link will point to; for the foreign
            // row it goes into the crash log itself, which then changes hands.
            QFile file(planted == QLatin1String("link") ? victim : crashLog);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me\n");
            file.close();
        }
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, crashLog));
        } else if (planted == QLatin1String("foreign")) {
            if (::geteuid() != 0) {
                QSKIP("handing a file to another user needs root");
            }
            QVERIFY(::chown(QFile::encodeName(crashLog).constData(), 65534, 65534) == 0);
            // Qt's permission flags are hexadecimal, and 0x7777 sets read, write and execute for
            // everybody. The mode thus forbids nothing, and the owner is the one reason left to
            // refuse the file.
            QVERIFY(QFile::setPermissions(crashLog, QFile::Permissions(0x7777)));
        }

        // Started here rather than through the child helper, which ends a child
        // that does not finish: a child stuck in the crash log must show as such.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable selects the scenario in the started test program, and the last argument
        // asks for 2 lines.
        env.insert(QStringLiteral("VX_TEST_CHILD_SCENARIO"), QStringLiteral("fatalMessage"));
        child.setProcessEnvironment(env);
        child.start(VXS::Test::ChildProcess::programPath(), {QStringLiteral("2")});
        QVERIFY(child.waitForStarted());
        // Two minutes are far more than the child needs; false means that it is still running. It
        // is then killed before the check fails, so that it does not outlive the test.
        const bool ended = child.waitForFinished(120000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the fatal message never ended the process");
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The fifo row has no content to compare: it passes when the child has ended by its own
        // abort.
        if (planted == QLatin1String("link")) {
            QCOMPARE(readFile(victim), QByteArray("keep me\n"));
            QVERIFY(QFileInfo(crashLog).isSymLink());
        } else if (planted == QLatin1String("foreign")) {
            QCOMPARE(readFile(crashLog), QByteArray("keep me\n"));
        }
        // Takes away the link itself, not its target, and leaves the name free for the next row.
        QFile::remove(crashLog);
    }

    void consoleLog()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("consoleLog"));
        QCOMPARE(outcome.exitCode, 0);
        const QStringList lines = QString::fromUtf8(outcome.standardOutput).split(QLatin1Char('\n'));
        // The console gets the same header as a file, ahead of the first message.
        QCOMPARE(lines.first(), headerLine());
        QVERIFY2(outcome.standardOutput.contains(" [ info sync.logtest ]:\tto the console\n"), outcome.standardOutput.constData());
    }

    void logThatCannotBeOpened()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("unopenableLog"));
        // Exit code 0 is the scenario's way of saying that isLoggingToFile() returned false.
        QVERIFY2(!outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        QVERIFY2(outcome.standardError.contains("Failed to open the log file\n"), outcome.standardError.constData());
    }

    void temporaryFolder()
    {
        Logger *logger = Logger::instance();
        const QString dir = logger->temporaryFolderLogDirPath();
        QCOMPARE(dir, QDir::tempPath() + QStringLiteral("/Tessaryn-logdir"));
        // The folder must be missing at the start, so that the permissions checked below are those
        // the logger gave it.
        QDir(dir).removeRecursively();

        logger->setupTemporaryFolderLogDir();
        QVERIFY(logger->isLoggingToFile());
        QVERIFY(logger->logDebug());
        // Neither group nor others may read or write there, as the folder lies in the shared
        // temporary directory under a name that can be predicted.
        QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
        qCDebug(lcLogTest) << "debug into the temporary folder";
        QVERIFY(readFile(dir + QStringLiteral("/Tessaryn.log")).contains("debug into the temporary folder"));

        // Has to undo both effects of the set-up, the log file and the debug level.
        logger->disableTemporaryFolderLogDir();
        QVERIFY(!logger->isLoggingToFile());
        QVERIFY(!logger->logDebug());
        QDir(dir).removeRecursively();
    }

    void plantedTemporaryFolderIsRefused_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("symbolic link") << QStringLiteral("link");
        QTest::newRow("another user's folder") << QStringLiteral("foreign");
        // Others could plant a link under the log's name there.
        QTest::newRow("own folder writable by others") << QStringLiteral("open");
    }

    void plantedTemporaryFolderIsRefused()
    {
        QFETCH(QString, planted);
        Logger *logger = Logger::instance();
        const QString dir = logger->temporaryFolderLogDirPath();
        QDir(dir).removeRecursively();
        // QFile::remove() handles a link or plain file under that name; on a folder it just fails.
        QFile::remove(dir);
        const QString elsewhere = freshDir(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, dir));
        } else {
            QVERIFY(QDir().mkdir(dir));
            if (planted == QLatin1String("foreign")) {
                if (::geteuid() != 0) {
                    QSKIP("handing a folder to another user needs root");
                }
                QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
            }
            // chmod() sets the exact mode, which the umask would have reduced at creation. With
            // 0757 the folder is the user's own and only others gain write access, not the group;
            // with 0777 the foreign folder could be written to, so the refusal must come from its
            // owner.
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), planted == QLatin1String("open") ? 0757 : 0777) == 0);
        }

        logger->setupTemporaryFolderLogDir();
        QVERIFY(!logger->isLoggingToFile());
        QVERIFY(!logger->logDebug());
        // Refusing also means leaving no trace: no file in the folder, nor in the one the link
        // points to.
        QVERIFY(QDir(planted == QLatin1String("link") ? elsewhere : dir).entryList(QDir::Files).isEmpty());
        // One of these two calls fits what was planted, a link or a folder, and the other fails
        // without effect.
        QFile::remove(dir);
        QDir().rmdir(dir);
    }

    // A link at the log's name is neither moved aside, compressed nor written
    // through: what it points to stays as it was and stays out of the logs.
    void rotationNeverFollowsALink_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("to a file with content") << QByteArray("private key\n");
        // An empty log is not rotated but opened and continued, so a link to an empty file takes
        // another route than one to a file with content.
        QTest::newRow("to an empty file") << QByteArray();
    }

    void rotationNeverFollowsALink()
    {
        QFETCH(QByteArray, secret);
        const QString dir = freshDir(QStringLiteral("planted"));
        QVERIFY(QDir().mkpath(dir));
        const QString victim = _dir.filePath(QStringLiteral("secret"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(secret);
        file.close();
        const QString logPath = dir + QStringLiteral("/Tessaryn.log");
        QVERIFY(QFile::link(victim, logPath));

        Logger::instance()->setLogDir(dir);
        qCInfo(lcLogTest) << "not into the link";
        waitForCompression();
        // The link blocks the log's name, so the logger must go without a file rather than write
        // through it.
        QVERIFY(!Logger::instance()->isLoggingToFile());
        QCOMPARE(readFile(victim), secret);
        QVERIFY(QFileInfo(logPath).isSymLink());
        // System entries are listed too, so a link whose target has vanished would still show up.
        // The link being the sole entry rules out an archive or a renamed copy.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("Tessaryn.log")});
    }

    void rules()
    {
        Logger *logger = Logger::instance();
        const QString environment = qEnvironmentVariable("QT_LOGGING_RULES");
        // Changes the environment after the process has read it. The rule must therefore have no
        // effect, which the check of the "late" category confirms further down.
        qputenv("QT_LOGGING_RULES", "sync.late.info=false");
        {
            Test::LogCapture log;
            logger->setLogRules({QStringLiteral("sync.probe.debug=true")});
            // The logger joins its own rules and the environment's with newlines, while the
            // environment variable separates them with semicolons.
            QString expected = QStringLiteral("sync.probe.debug=true\n") + QString(environment).replace(QLatin1Char(';'), QLatin1Char('\n'));
            // Debug output of a string is quoted and shows a newline as a backslash and an "n", so
            // the expected text is brought into that form.
            expected.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            QVERIFY2(log.contains(QtDebugMsg, QLatin1Char('"') + expected + QLatin1Char('"')), qPrintable(log.dump()));
        }
        // Starts at info level, so debug can be on here only through a rule.
        const QLoggingCategory probe("sync.probe", QtInfoMsg);
        const QLoggingCategory late("sync.late", QtInfoMsg);
        // The environment's rules come last and win.
        QCOMPARE(probe.isDebugEnabled(), !environment.contains(QStringLiteral("sync.probe.debug=false")));
        QVERIFY(late.isInfoEnabled());

        // Unlike the environment's late change, a rule given to the logger acts at once on a
        // category that already exists, and removing it restores the former state.
        logger->addLogRule({QStringLiteral("sync.late.info=false")});
        QVERIFY(!late.isInfoEnabled());
        logger->removeLogRule({QStringLiteral("sync.late.info=false")});
        QVERIFY(late.isInfoEnabled());
        logger->setLogRules({});
        QVERIFY(!probe.isDebugEnabled());
        qputenv("QT_LOGGING_RULES", environment.toUtf8());
    }

    void threadsNeverInterleave()
    {
        const QString path = _dir.filePath(QStringLiteral("threads.log"));
        Logger *logger = Logger::instance();
        logger->setLogFlush(false);
        logger->setLogFile(path);
        constexpr int threads = 8;
        constexpr int linesPerThread = 400;
        // Makes each line over 300 characters long, so the 3200 lines come to nearly a megabyte
        // and the buffered output has to be written out many times while threads compete.
        const QString padding(300, QLatin1Char('x'));
        QList<QFuture<void>> running;
        for (int t = 0; t < threads; ++t) {
            running.append(QtConcurrent::run([t, padding] {
                for (int i = 0; i < linesPerThread; ++i) {
                    // Without noquote() the string would appear in quotation marks and the
                    // expression below would not match.
                    qCInfo(lcLogTest).noquote() << QStringLiteral("thread %1 line %2 %3 end").arg(t).arg(i).arg(padding);
                }
            }));
        }
        for (auto &future : running) {
            future.waitForFinished();
        }
        // Closing the log writes out what is still buffered; flushing was off, so reading earlier
        // could miss the last lines.
        logger->setLogFile(QString());

        const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QRegularExpression line(timeAndType.pattern() + QStringLiteral("info sync\\.logtest \\]:\\tthread (\\d) line (\\d+) x{300} end$"));
        QList<int> perThread(threads, 0);
        for (const QString &text : lines.mid(1)) {
            const auto match = line.match(text);
            // Lines logged by others are passed over. A torn line does not match either, but it is
            // not lost from view: its thread's numbering then has a gap or its count falls short.
            if (!match.hasMatch()) {
                continue;
            }
            const int t = match.captured(1).toInt();
            // perThread holds the next number due for each thread. Lines of different threads may
            // mix in any order, but those of one thread must keep theirs.
            QCOMPARE(match.captured(2).toInt(), perThread[t]);
            ++perThread[t];
        }
        QCOMPARE(perThread, QList<int>(threads, linesPerThread));
    }

    void logDirChangesWhileThreadsLog()
    {
        Logger *logger = Logger::instance();
        logger->setLogFlush(false);
        const QString dir = freshDir(QStringLiteral("busy"));
        // The jobs hold a reference to this variable, so they must all have finished before the
        // function returns.
        std::atomic<bool> stop{false};
        QList<QFuture<void>> running;
        for (int t = 0; t < 4; ++t) {
            running.append(QtConcurrent::run([&stop] {
                while (!stop.load()) {
                    qCInfo(lcLogTest) << "busy";
                }
            }));
        }
        // Each call rotates the log under the writers, so a line may meet a file that is being
        // closed, renamed or opened.
        for (int i = 0; i < 20; ++i) {
            logger->setLogDir(dir);
        }
        stop = true;
        // The writers must end before anything waits for compression, since both use the global
        // pool and the writers run until stop is set.
        for (auto &future : running) {
            future.waitForFinished();
        }
        logger->setLogDir(QString());
        logger->setLogFile(QString());
        // Reads the log opened last; the earlier ones have been rotated away.
        const QStringList lines = QString::fromUtf8(readFile(dir + QStringLiteral("/Tessaryn.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), headerLine());
        // A line cut in two by a rotation would show here as a fragment without its time or
        // without its ending.
        for (const QString &text : lines.mid(1)) {
            QVERIFY2(timeAndType.match(text).hasMatch() && text.endsWith(QStringLiteral("busy")), qPrintable(text));
        }
    }
};

VX_TEST_MAIN(TestLogger)
#include "testlogger.moc"
