// The sync-run log against golden files: a new log with its header, runs
// appended to an existing one, the move aside past 10 MiB, the item line's
// fields and the items that leave no line. Times are in UTC whatever the zone
// (one registration runs in a zone far from UTC).

#include "gui/folders/syncrunlog.h"

#include "libsync/syncfileitem.h"

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Checks SyncRunLog by writing logs into a temporary folder and reading the files back. The
// helpers build sync items, write a fixed run from start to finish, and put placeholders where the
// text differs from one execution to the next, so that the rest can be compared with a stored
// text. The new and the appended log are checked this way, while the tests for an empty file, the
// size limit and the start time look at the raw text. Before each test or data row, init() makes a
// separate folder, so no log carries over.
SyncFileItem item(const QString &file, CSyncEnums::SyncInstruction instruction, SyncFileItem::Direction direction)
{
    SyncFileItem i;
    i._file = file;
    i.setInstruction(instruction);
    i._direction = direction;
    return i;
}

SyncFileItem downloadedReport()
{
    auto i = item(QStringLiteral("Documents/report.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down);
    i._status = SyncFileItem::Success;
    // The setter takes the time and the request ID together, so this call hands back the current
    // ID and the later one hands back the time set here.
    i.setReplyStamp("Fri, 03 May 2024 10:15:04 GMT", i.requestId());
    i._modtime = 1714730100;
    i._etag = "7f3e21";
    i._size = 2048;
    i._fileId = "000123ab";
    i._httpErrorCode = 200;
    i.setReplyStamp(i.responseTimeStamp(), "4c1d9a");
    return i;
}

/** The run of the golden file: a download, a move, an error, an odd status, and two items that leave no line. */
void logRun(SyncRunLog &log, const QString &folder)
{
    log.start(folder);
    log.logLap(QStringLiteral("Propagation starts"));
    log.logItem(downloadedReport());

    auto moved = item(QStringLiteral("a/x.txt"), CSYNC_INSTRUCTION_RENAME, SyncFileItem::Up);
    moved._renameTarget = QStringLiteral("b/x.txt");
    moved._status = SyncFileItem::Success;
    moved._modtime = 1714730000;
    moved._etag = "e2";
    moved._size = 3;
    moved._fileId = "000124ab";
    moved._httpErrorCode = 201;
    moved._previousSize = 3;
    moved._previousModtime = 1714730000;
    moved.setReplyStamp(moved.responseTimeStamp(), "4c1d9b");
    log.logItem(moved);

    // This item has a real direction and the next one a real instruction, so each covers a
    // different reason for leaving no line.
    auto ignored = item(QStringLiteral("ignored.tmp"), CSYNC_INSTRUCTION_IGNORE, SyncFileItem::Up);
    log.logItem(ignored);
    auto directionless = item(QStringLiteral("nowhere.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::None);
    log.logItem(directionless);

    auto failed = item(QStringLiteral("bad.txt"), CSYNC_INSTRUCTION_SYNC, SyncFileItem::Up);
    // Text that cannot be parsed as a date, to fix in the golden file what the log makes of it.
    failed.setReplyStamp("not a date", failed.requestId());
    failed._status = SyncFileItem::NormalError;
    failed._errorString = QStringLiteral("Server said no");
    failed._httpErrorCode = 500;
    failed._modtime = 1714730001;
    failed._size = 5;
    failed._previousSize = 4;
    failed._previousModtime = 1714730000;
    failed.setReplyStamp(failed.responseTimeStamp(), "4c1d9c");
    log.logItem(failed);

    auto odd = item(QStringLiteral("from.txt"), CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Down);
    // A rename target on an item whose instruction is not a rename, unlike the moved item above.
    odd._renameTarget = QStringLiteral("moved/to.txt");
    odd.setReplyStamp("Fri, 03 May 2024 10:15:04 GMT", odd.requestId());
    odd._status = static_cast<SyncFileItem::Status>(20);
    log.logItem(odd);
    log.finish();
}

/** The log with the folder, the times and the durations of the run lines replaced by placeholders. */
QString normalised(const QByteArray &log, const QString &folder)
{
    QString text = QString::fromUtf8(log);
    // The folder ends in a slash, so the placeholder has one too and the paths behind it stay
    // intact.
    text.replace(folder, QStringLiteral("<folder>/"));
    // Only lines that begin with the run marker match, so the times in item lines are still
    // compared. "#=#=#=# Syncrun started 2024-05-03T10:15:04Z" becomes "#=#=#=# Syncrun started
    // <utc>". A time without the final Z is left alone and makes the comparison fail.
    static const QRegularExpression runLineTime(QStringLiteral("^(#=#=#=#.*) \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"),
        QRegularExpression::MultilineOption);
    text.replace(runLineTime, QStringLiteral("\\1 <utc>"));
    static const QRegularExpression duration(QStringLiteral("(step:|total:) \\d+ msec"));
    text.replace(duration, QStringLiteral("\\1 <n> msec"));
    return text;
}

QString golden(const QString &name)
{
    return QString::fromUtf8(readFile(QStringLiteral(VX_TEST_DATA_DIR "/gui/syncrunlog/") + name));
}

} // namespace

class TestSyncRunLog : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _folder;

    QString logFile() const { return SyncRunLog::fileName(_folder); }

private Q_SLOTS:
    void init()
    {
        // The temporary directory lasts for the whole test object, so the name joins the row's tag
        // and the function's name. Without the tag, the second row of a data-driven test would
        // find the first row's log.
        _folder = _dir.filePath(QStringLiteral("folder-%1/").arg(QTest::currentDataTag() + QString::fromLatin1(QTest::currentTestFunction())));
        QVERIFY(QDir().mkpath(_folder));
    }

    void newLogMatchesTheGoldenFile()
    {
        SyncRunLog log;
        logRun(log, _folder);
        QCOMPARE(logFile(), _folder + QStringLiteral(".tessarynsync.log"));
        QCOMPARE(normalised(readFile(logFile()), _folder), golden(QStringLiteral("newfolder.log")));
    }

    void laterRunsAppendWithoutHeader()
    {
        {
            // The inner scope destroys the first log, so the second object can learn of the
            // earlier run only from the file.
            SyncRunLog log;
            logRun(log, _folder);
        }
        SyncRunLog log;
        log.start(_folder);
        log.logLap(QStringLiteral("Propagation starts"));
        log.logItem(downloadedReport());
        log.finish();
        QCOMPARE(normalised(readFile(logFile()), _folder), golden(QStringLiteral("appended.log")));
    }

    void emptyLogOfTheWatcherGetsNoHeader()
    {
        VX_WRITE_FILE(logFile(), QByteArray());
        SyncRunLog log;
        log.start(_folder);
        log.finish();
        const QString text = QString::fromUtf8(readFile(logFile()));
        QVERIFY2(text.startsWith(QStringLiteral("#=#=#=# Syncrun started ")), qPrintable(text));
        // The start line and one more: a header would raise the count.
        QCOMPARE(text.count(QLatin1Char('\n')), 2);
    }

    void largeLogIsMovedAside_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("moved");
        // 10 * 1024 * 1024 = 10485760, so the limit itself is still allowed and only a larger file
        // moves.
        QTest::newRow("exactly 10 MiB stays") << qint64(10485760) << false;
        QTest::newRow("one byte more moves") << qint64(10485761) << true;
    }
    void largeLogIsMovedAside()
    {
        QFETCH(qint64, size);
        QFETCH(bool, moved);
        const QByteArray old(size, 'x');
        VX_WRITE_FILE(logFile(), old);
        // An earlier copy is already in place: a move has to replace it, and a log that stays must
        // leave it untouched.
        VX_WRITE_FILE(logFile() + QStringLiteral(".1"), "an older copy");

        SyncRunLog log;
        log.start(_folder);
        log.finish();

        const QByteArray now = readFile(logFile());
        if (moved) {
            QCOMPARE(readFile(logFile() + QStringLiteral(".1")), old);
            QVERIFY(now.startsWith(QByteArray("Log for:" + _folder.toUtf8() + "\n# timestamp | duration |")));
        } else {
            QCOMPARE(readFile(logFile() + QStringLiteral(".1")), QByteArray("an older copy"));
            // The old content has no line end, so the run line follows directly after its last
            // byte.
            QVERIFY(now.startsWith(QByteArray(old + "#=#=#=# Syncrun started ")));
        }
    }

    void startLineIsInUtc()
    {
        SyncRunLog log;
        // The stamp is compared with a margin because whole seconds drop the fraction:
        // 10:15:04.900 would be logged as 10:15:04, before the moment it was taken.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        log.start(_folder);
        log.finish();
        const QString text = QString::fromUtf8(readFile(logFile()));
        static const QRegularExpression started(QStringLiteral("#=#=#=# Syncrun started (\\S+)\\n"));
        const auto match = started.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        // The Z also makes the parser below read the stamp as UTC. A local time wrongly marked
        // with Z would miss the window by the zone's offset.
        QVERIFY(match.captured(1).endsWith(QLatin1Char('Z')));
        const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODate);
        QVERIFY(stamp >= before.addSecs(-1) && stamp <= QDateTime::currentDateTimeUtc().addSecs(1));
    }
};

VX_TEST_MAIN(TestSyncRunLog)
#include "testsyncrunlog.moc"
