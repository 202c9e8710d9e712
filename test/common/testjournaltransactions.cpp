// The journal's batches: what is written between two commits is stored whole or
// not at all, also once a COMMIT has failed because the disk was full.
//
// A child process writes the batches and dies in the middle of the last one.
// As root the disk is a small tmpfs, mounted in a mount namespace of its own by
// a host child that reads the journal afterwards; without that, the child runs
// under a file-size limit, which refuses writes the way a full disk does.

#include "common/syncjournaldb.h"

#include "support/childprocess.h"
#include "support/testmain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace VXS;

namespace {

const QStringList batches = {QStringLiteral("before"), QStringLiteral("failed"), QStringLiteral("after"), QStringLiteral("abandoned")};
constexpr int recordsPerBatch = 20;
constexpr char fillerName[] = "filler";

QString journalPath(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral(".sync_test.db"));
}

// Records with a large file id, so that a batch must grow the write-ahead log.
void writeBatch(SyncJournalDb &journal, const QString &batch)
{
    for (int i = 0; i < recordsPerBatch; ++i) {
        SyncJournalFileRecord record;
        record._path = batch.toUtf8() + '/' + QByteArray::number(i);
        record._type = ItemTypeFile;
        record._etag = "etag";
        record._fileId = QByteArray(4000, 'f') + QByteArray::number(i);
        record._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WD"));
        if (!journal.setFileRecord(record)) {
            qWarning("writing %s failed", record._path.constData());
        }
    }
}

/** "batch=count" for every batch, as stored in the journal now. */
QString storedBatches(const QString &dir)
{
    SyncJournalDb journal(journalPath(dir));
    QStringList counts;
    for (const auto &batch : batches) {
        int count = 0;
        if (!journal.getFilesBelowPath(batch.toUtf8(), [&count](const SyncJournalFileRecord &) { ++count; })) {
            return QStringLiteral("<journal failed>");
        }
        counts.append(batch + QLatin1Char('=') + QString::number(count));
    }
    return counts.join(QLatin1Char(' '));
}

// The two ways to run out of space, and to get it back.
bool fillFileSystem(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(QDir(dir).filePath(QLatin1String(fillerName))).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), block.size()) == block.size()) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool limitFileSize(const QString &dir)
{
    // Nothing may grow past the largest file the journal has now.
    qint64 largest = 0;
    for (const auto &info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        largest = qMax(largest, info.size());
    }
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(largest);
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool giveSpaceBack(const QString &dir, bool fileSystemFull)
{
    if (fileSystemFull) {
        return QFile::remove(QDir(dir).filePath(QLatin1String(fillerName)));
    }
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}

// Arguments: the folder, and "tmpfs" or "fsize". Ends without committing its
// last batch, as a process that is killed does.
VX_CHILD_SCENARIO(writeBatchesThroughFullDisk)
{
    if (argc < 3) {
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const bool fileSystemFull = qstrcmp(argv[2], "tmpfs") == 0;

    SyncJournalDb journal(journalPath(dir));
    if (!journal.open()) {
        return 5;
    }
    journal.commitIfNeededAndStartNewTransaction(QStringLiteral("before"));
    writeBatch(journal, batches.at(0));
    journal.commit(QStringLiteral("before"));

    if (!(fileSystemFull ? fillFileSystem(dir) : limitFileSize(dir))) {
        return 3;
    }
    journal.commitIfNeededAndStartNewTransaction(QStringLiteral("failed"));
    writeBatch(journal, batches.at(1));
    journal.commit(QStringLiteral("failed"));

    if (!giveSpaceBack(dir, fileSystemFull)) {
        return 4;
    }
    journal.commitIfNeededAndStartNewTransaction(QStringLiteral("after"));
    writeBatch(journal, batches.at(2));
    journal.commit(QStringLiteral("after"));

    journal.commitIfNeededAndStartNewTransaction(QStringLiteral("abandoned"));
    writeBatch(journal, batches.at(3));
    ::_exit(0);
}

// Argument: the folder. Mounts a small tmpfs on it, visible to this process and
// its children only, runs the batches there and prints, after the child's own
// output, the line "stored: " and what the journal holds. Exits 10 when no
// private tmpfs can be had.
VX_CHILD_SCENARIO(fullTmpfsHost)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const QByteArray dir = argv[1];
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=1m") != 0) {
        fprintf(stderr, "no private tmpfs: %s\n", strerror(errno));
        return 10;
    }
    const auto outcome = Test::ChildProcess::run(QStringLiteral("writeBatchesThroughFullDisk"), {QString::fromLocal8Bit(dir), QStringLiteral("tmpfs")});
    fwrite(outcome.standardError.constData(), 1, outcome.standardError.size(), stderr);
    printf("exit: %d\nstored: %s\n", outcome.exitCode, qPrintable(storedBatches(QString::fromLocal8Bit(dir))));
    ::umount(dir.constData());
    return 0;
}

class TestJournalTransactions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void batchesAreAtomicAgainOnceSpaceIsBack_data()
    {
        QTest::addColumn<bool>("fileSystemFull");
        QTest::newRow("full tmpfs") << true;
        QTest::newRow("file size limit") << false;
    }
    void batchesAreAtomicAgainOnceSpaceIsBack()
    {
        QFETCH(bool, fileSystemFull);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        int exitCode = -1;
        QString stored;
        QByteArray childLog;
        if (fileSystemFull && ::geteuid() == 0) {
            const auto host = Test::ChildProcess::run(QStringLiteral("fullTmpfsHost"), {dir.path()});
            childLog = host.standardError;
            if (host.exitCode == 0) {
                const QString output = QString::fromLocal8Bit(host.standardOutput);
                exitCode = output.section(QLatin1String("exit: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
                stored = output.section(QLatin1String("stored: "), 1).trimmed();
            } else {
                qWarning("%s; the disk fills up through a file-size limit instead", host.standardError.constData());
                fileSystemFull = false;
            }
        } else if (fileSystemFull) {
            qWarning("not root: the disk fills up through a file-size limit instead");
            fileSystemFull = false;
        }
        if (!fileSystemFull) {
            const auto child = Test::ChildProcess::run(QStringLiteral("writeBatchesThroughFullDisk"), {dir.path(), QStringLiteral("fsize")});
            childLog = child.standardError;
            exitCode = child.exitCode;
            stored = storedBatches(dir.path());
        }

        QVERIFY2(exitCode == 0, childLog.constData());
        // The full disk really refused a commit, and the batch it held is gone
        // whole; the batch that died uncommitted left nothing either.
        QVERIFY2(childLog.contains("ERROR committing to the database:"), childLog.constData());
        QCOMPARE(stored, QStringLiteral("before=20 failed=0 after=20 abandoned=0"));
        QVERIFY2(!childLog.contains("no transaction is active"), childLog.constData());
    }
};

VX_TEST_MAIN(TestJournalTransactions)
#include "testjournaltransactions.moc"
