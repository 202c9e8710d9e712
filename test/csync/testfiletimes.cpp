// Setting file times with c_utimes on real files: given times read back
// exactly, null times mean now, links are followed, and failures tell a missing
// file from a missing folder and from a refused change.

#include "csync/std/c_time.h"
#include "csync/vio/csync_vio_local.h"

#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;

namespace {

// Uses lstat rather than stat, so a symbolic link reports its own times and not those of its
// target. followsSymbolicLinks depends on this to tell the two apart.
struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

} // namespace

// Tries to change the times of the file given, once to set times and once to now.
VX_CHILD_SCENARIO(changeForeignFileTimes)
{
    // This body runs in the child process that refusedForAnotherUsersFile starts, with the file's
    // path as the first argument.
    const QString path = QString::fromLocal8Bit(argv[1]);
    const struct timeval times[2] = {{1000, 0}, {2000, 0}};
    QTextStream out(stdout);
    // The result is stored first so that the call has finished before the next statement reads
    // errno.
    const int setRc = c_utimes(path, times);
    out << "set " << setRc << " " << errno << "\n";
    const int nowRc = c_utimes(path, nullptr);
    out << "now " << nowRc << " " << errno << "\n";
    // Refused changes still exit with 0, because the parent judges them by the printed lines and
    // takes another exit code as a broken run.
    return 0;
}

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Every test builds its own temporary folder, so none depends on another's
// files.
class TestFileTimes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setsGivenTimes_data()
    {
        QTest::addColumn<qint64>("accessSeconds");
        QTest::addColumn<qint64>("accessMicros");
        QTest::addColumn<qint64>("modSeconds");
        QTest::addColumn<qint64>("modMicros");
        // What the file system holds afterwards, and the listing's whole seconds.
        QTest::addColumn<qint64>("expectedModSeconds");
        // Times go in as microseconds and are read back as nanoseconds, so 500000 becomes
        // 500000000.
        QTest::addColumn<qint64>("expectedModNanos");
        QTest::addColumn<qint64>("expectedAccessSeconds");

        QTest::newRow("half a second") << qint64(1600000000) << qint64(0) << qint64(1700000000) << qint64(500000)
                                       << qint64(1700000000) << qint64(500000000) << qint64(1600000000);
        // The fraction counts forward from the whole second even below zero: -86401 s plus 250000
        // µs is the moment -86400.75, held as -86401 and 250000000 ns.
        QTest::newRow("before 1970") << qint64(-100) << qint64(0) << qint64(-86401) << qint64(250000)
                                     << qint64(-86401) << qint64(250000000) << qint64(-100);
        // 10 s plus 1500000 µs is 11.5 s, and the access time of 5 s plus 2000000 µs becomes 7 s.
        QTest::newRow("microseconds carry into seconds") << qint64(5) << qint64(2000000) << qint64(10) << qint64(1500000)
                                                         << qint64(11) << qint64(500000000) << qint64(7);
        // 10 s minus 250000 µs is 9.75 s, so one second is borrowed to keep the nanoseconds
        // positive.
        QTest::newRow("negative microseconds borrow") << qint64(5) << qint64(0) << qint64(10) << qint64(-250000)
                                                      << qint64(9) << qint64(750000000) << qint64(5);
        // Zero is a real time here and must not be taken for "not given".
        QTest::newRow("the epoch") << qint64(0) << qint64(0) << qint64(0) << qint64(0)
                                   << qint64(0) << qint64(0) << qint64(0);
    }

    void setsGivenTimes()
    {
        QFETCH(qint64, accessSeconds);
        QFETCH(qint64, accessMicros);
        QFETCH(qint64, modSeconds);
        QFETCH(qint64, modMicros);
        QFETCH(qint64, expectedModSeconds);
        QFETCH(qint64, expectedModNanos);
        QFETCH(qint64, expectedAccessSeconds);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.txt"));
        VX_WRITE_FILE(path, "content");

        struct timeval times[2] = {};
        // Index 0 holds the access time and index 1 the modification time, the order utimes uses.
        times[0].tv_sec = accessSeconds;
        times[0].tv_usec = accessMicros;
        times[1].tv_sec = modSeconds;
        times[1].tv_usec = modMicros;
        QCOMPARE(c_utimes(path, times), 0);

        const struct stat info = statOf(path);
        QCOMPARE(qint64(info.st_mtim.tv_sec), expectedModSeconds);
        QCOMPARE(qint64(info.st_mtim.tv_nsec), expectedModNanos);
        QCOMPARE(qint64(info.st_atim.tv_sec), expectedAccessSeconds);

        // The sync code's own stat must agree on the whole seconds, rounded down: 9.75 s is listed
        // as 9.
        csync_file_stat_t record;
        QCOMPARE(csync_vio_local_stat(path, &record), 0);
        QCOMPARE(record.modtime, expectedModSeconds);
    }

    void nullTimesMeanNow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.txt"));
        VX_WRITE_FILE(path, "content");
        // The file was only just written, so its times are already close to now. Moving them back
        // to 1000 first means a call that does nothing cannot pass.
        const struct timeval old[2] = {{1000, 0}, {1000, 0}};
        QCOMPARE(c_utimes(path, old), 0);

        const qint64 before = std::time(nullptr);
        QCOMPARE(c_utimes(path, nullptr), 0);
        const qint64 after = std::time(nullptr);

        // File times come from the kernel's coarse clock, which may trail ours a little.
        const struct stat info = statOf(path);
        QVERIFY2(info.st_mtim.tv_sec >= before - 1 && info.st_mtim.tv_sec <= after, qPrintable(QString::number(info.st_mtim.tv_sec)));
        QVERIFY2(info.st_atim.tv_sec >= before - 1 && info.st_atim.tv_sec <= after, qPrintable(QString::number(info.st_atim.tv_sec)));
    }

    void followsSymbolicLinks()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString link = dir.filePath(QStringLiteral("link"));
        VX_WRITE_FILE(target, "content");
        QVERIFY(QFile::link(target, link));
        // UTIME_OMIT leaves the link's access time alone, and AT_SYMLINK_NOFOLLOW puts 3000 on the
        // link itself. That differs from the 2000 set below, so a change landing on the link would
        // show.
        const struct timespec linkTimes[2] = {{0, UTIME_OMIT}, {3000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), linkTimes, AT_SYMLINK_NOFOLLOW) == 0);

        const struct timeval times[2] = {{1000, 0}, {2000, 0}};
        QCOMPARE(c_utimes(link, times), 0);
        QCOMPARE(statOf(target).st_mtim.tv_sec, time_t(2000));
        QCOMPARE(statOf(link).st_mtim.tv_sec, time_t(3000));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expectedErrno");
        QTest::newRow("missing file") << "missing.txt" << ENOENT;
        // The system reports ENOENT for a missing parent folder too, so c_utimes has to make this
        // distinction itself: ENOENT when only the last part is missing, ENOTDIR when its folder
        // is.
        QTest::newRow("missing folder") << "missing/file.txt" << ENOTDIR;
        QTest::newRow("missing folders") << "missing/deeper/file.txt" << ENOTDIR;
        QTest::newRow("file as folder") << "file.txt/inner" << ENOTDIR;
        // The link exists in an existing folder but its target does not, so this counts as a
        // missing file.
        QTest::newRow("link to nowhere") << "dangling" << ENOENT;
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, expectedErrno);

        QTemporaryDir dir;
        VX_WRITE_FILE(dir.filePath(QStringLiteral("file.txt")), "content");
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));

        Test::LogCapture log;
        const struct timeval times[2] = {{1000, 0}, {2000, 0}};
        // Cleared so that a value left by the setup cannot satisfy the check. errno is then
        // compared before the log is searched, since later calls may change it.
        errno = 0;
        QCOMPARE(c_utimes(dir.filePath(path), times), -1);
        QCOMPARE(errno, expectedErrno);
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("failed with error:")), qPrintable(log.dump()));
        QVERIFY(log.contains(dir.filePath(path)));
    }

    void refusedForAnotherUsersFile()
    {
        // QTemporaryDir creates a folder only its owner can enter. Opening it to 0755 lets the
        // other user reach the file, so the refusal comes from the file and not from the path.
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const QString path = dir.filePath(QStringLiteral("foreign.txt"));
        VX_WRITE_FILE(path, "content");
        // Readable by all, writable by the owner only.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        const struct stat before = statOf(path);

        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("changeForeignFileTimes"), {path});
        QVERIFY2(outcome.started && outcome.exitCode == 0, outcome.standardError.constData());
        // For a file owned by someone else, the system refuses set times with EPERM but "now" with
        // EACCES. The test expects EACCES from c_utimes in both cases, so callers see one code for
        // a refused change.
        const QByteArray refused = " -1 " + QByteArray::number(EACCES) + "\n";
        QCOMPARE(outcome.standardOutput, "set" + refused + "now" + refused);
        QCOMPARE(statOf(path).st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
};

VX_TEST_MAIN(TestFileTimes)
#include "testfiletimes.moc"
