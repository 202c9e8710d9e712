/*
 * Runs a sync engine against a server process of its own and records what each run did, for tests
 * that compare folders, kill a client midway or check its journal. A ClientSetup becomes an
 * account, and syncOnce puts an engine, a journal and, in virtual-files mode, a VfsSession around
 * it, gathering their signals into a RunResult. The same run can happen in a child process: the
 * setup travels as arguments, and results come back as lines of standard output, so writer and
 * parser must agree. The other helpers take snapshots of folders, compare them and write test
 * data.
 */
#include "endtoendfixture.h"

#include "libsync/accessmanager.h"
#include "libsync/capabilities.h"
#include "libsync/filesystem.h"
#include "libsync/localdiscoverytracker.h"
#include "libsync/progressdispatcher.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "common/vfs.h"
#include "common/vfspluginmanager.h"

#include "support/childprocess.h"
#include "support/errortextcheck.h"
#include "support/rawjournaldb.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtTest/QSignalSpy>

#include <csignal>
#include <cstdio>
#include <optional>

namespace VXS::Test {

// The order is the contract with fromArguments, which reads the same seven values by position from
// argv[1] on. The tracker and readAll are left out, so a child has to set its own.
QStringList ClientSetup::toArguments() const
{
    return {localPath, server.url.toString(), server.authorityFile, tus ? QStringLiteral("tus") : QStringLiteral("put"),
        QString::number(tusChunk), QString::number(killAtStep), vfs ? QStringLiteral("vfs") : QStringLiteral("full")};
}

ClientSetup ClientSetup::fromArguments(int argc, char **argv)
{
    ClientSetup setup;
    // Five values are required and sit in argv[1] to argv[5]. With fewer, the default setup goes
    // back, and its empty localPath is how syncFolderInChild notices. The step and the mode after
    // them may be missing and then mean no kill and full files.
    if (argc < 6) {
        return setup;
    }
    setup.localPath = QString::fromLocal8Bit(argv[1]);
    setup.server.url = QUrl(QString::fromLocal8Bit(argv[2]));
    setup.server.authorityFile = QString::fromLocal8Bit(argv[3]);
    setup.tus = qstrcmp(argv[4], "tus") == 0;
    setup.tusChunk = QByteArray(argv[5]).toULongLong();
    setup.killAtStep = argc > 6 ? QByteArray(argv[6]).toInt() : 0;
    setup.vfs = argc > 7 && qstrcmp(argv[7], "vfs") == 0;
    return setup;
}

std::unique_ptr<Account> makeAccount(const ClientSetup &setup)
{
    auto account = std::make_unique<Account>(QUuid::createUuid(), userName, setup.server.url);
    account->setCredentials(new TestCredentials(account.get()));
    // value(0) yields a null certificate when the authority file cannot be read, where indexing an
    // empty list would be out of range.
    account->setApprovedCerts({QSslCertificate::fromPath(setup.server.authorityFile).value(0)});
    QVariantMap files;
    // Without TUS the files map stays empty, so the capabilities carry no tus_support entry at
    // all.
    if (setup.tus) {
        files.insert(QStringLiteral("tus_support"),
            QVariantMap{{QStringLiteral("version"), QStringLiteral("1.0.0")}, {QStringLiteral("resumable"), QStringLiteral("1.0.0")},
                {QStringLiteral("extension"), QStringLiteral("creation,creation-with-upload")},
                {QStringLiteral("max_chunk_size"), setup.tusChunk}});
    }
    const QVariantMap capabilities{{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}}},
        {QStringLiteral("checksums"),
            QVariantMap{{QStringLiteral("supportedTypes"), QVariantList{QStringLiteral("SHA1")}}, {QStringLiteral("preferredUploadType"), QStringLiteral("SHA1")}}},
        {QStringLiteral("files"), files}};
    account->setCapabilities(Capabilities(setup.server.url, capabilities));
    return account;
}

// Blocks until the backend reports a start or an error, or the timeout passes; a failure shows
// only in isStarted(), which the caller must check. The backend gets raw pointers to the account
// and the journal, so both are declared before it in the class and are destroyed after it.
VfsSession::VfsSession(const ClientSetup &setup)
    : _account(makeAccount(setup))
    , _journal(setup.localPath + journalName)
{
    // The plug-in lies in the build tree's program folder, not beside the test.
    QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    _vfs.reset(VfsPluginManager::instance().createVfsFromPlugin(Vfs::WindowsCfApi).release());
    if (!_vfs) {
        return;
    }
    VfsSetupParams params(_account.get(), _account->davUrl(), nullptr);
    params.localRootPath = setup.localPath;
    params.remoteRootPath = QStringLiteral("/");
    params.journal = &_journal;
    params.providerName = QStringLiteral("Pavoro");
    params.providerDisplayName = QStringLiteral("Pavoro Desktop");
    params.providerVersion = QVersionNumber(7, 1, 1);
    // The backend may answer from another thread; the loop hears of it on its own.
    QEventLoop loop;
    // The loop is the receiver, so these connections end with it when the constructor returns and
    // the captured reference cannot outlive it.
    QObject::connect(_vfs.get(), &Vfs::started, &loop, [this, &loop] {
        _started = true;
        loop.quit();
    });
    QObject::connect(_vfs.get(), &Vfs::error, &loop, &QEventLoop::quit);
    QTimer::singleShot(runTimeoutMs, &loop, &QEventLoop::quit);
    _vfs->start(params);
    loop.exec();
}

VfsSession::~VfsSession()
{
    // The folder stays registered, as when a client quits.
    if (_vfs) {
        _vfs->stop();
    }
}

namespace {

/** The journal's write-ahead log; empty while there is none. */
QByteArray journalLogOf(const ClientSetup &setup)
{
    // SQLite names the log after the database with "-wal" appended.
    QFile log(setup.localPath + journalName + QStringLiteral("-wal"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QString verbOf(const QNetworkReply *reply)
{
    switch (reply->operation()) {
    case QNetworkAccessManager::HeadOperation:
        return QStringLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:
        return QStringLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QStringLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QStringLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QStringLiteral("DELETE");
    // Qt has no operation of its own for WebDAV verbs such as PROPFIND or MOVE; they are sent as
    // custom requests, and the verb is kept in an attribute.
    default:
        return QString::fromLatin1(reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray());
    }
}

} // namespace

// The account and the journals are declared ahead of the engine, which works with pointers to
// them, so that they outlive it.
RunResult syncOnce(const ClientSetup &setup, Halfway halfway, SyncJournalDb *openJournal)
{
    const auto account = makeAccount(setup);
    std::optional<VfsSession> vfs;
    std::optional<SyncJournalDb> ownJournal;
    if (setup.vfs) {
        vfs.emplace(setup);
        if (!vfs->isStarted()) {
            RunResult failed;
            // Marked as finished so that describe() gives "finished: the virtual-files backend did
            // not start" and not a run that hung; success stays false.
            failed.finished = true;
            failed.errors.append(QStringLiteral("the virtual-files backend did not start"));
            return failed;
        }
    } else if (!openJournal) {
        ownJournal.emplace(setup.localPath + journalName);
    }
    // The session's journal comes first, even when the caller passed an open one. ownJournal is
    // filled in just the case where neither of the others exists, so the last branch never reads
    // an empty optional.
    SyncJournalDb &journal = vfs ? vfs->journal() : openJournal ? *openJournal : *ownJournal;
    // Taken after the backend has started, so that what its start had written by then does not
    // count as the run's.
    const QByteArray logBefore = journalLogOf(setup);
    SyncEngine engine(account.get(), account->davUrl(), setup.localPath, QString(), &journal);
    if (vfs) {
        engine.setSyncOptions(SyncOptions(vfs->vfs()));
    }
    // The star also covers the files SQLite keeps beside the journal, such as its log; without it
    // they would be treated as the user's files.
    engine.addManualExclude(journalName + QLatin1Char('*'));
    // What the exclude list installed with the client holds for the temporary
    // files of downloads ("]": removable with their directory).
    engine.addManualExclude(QStringLiteral("]*.~*"));
    VXS::Test::failOnErrorsWithoutText(&engine);
    RunResult result;
    const auto step = [&result, &setup] {
        // Requests and items share this one counter, raised before the comparison: with killAtStep
        // 3 the third event of either kind ends the process, and with 0 none does, as the count
        // starts at 1. SIGKILL cannot be caught, so no destructor runs and the journal stays as a
        // crash leaves it. It ends the calling process, so a setup with a step belongs in a child.
        if (++result.steps == setup.killAtStep) {
            ::raise(SIGKILL);
        }
    };
    QObject::connect(&engine, &SyncEngine::itemCompleted, &engine, [&result, step](const SyncFileItemPtr &item) {
        result.completed.append(item);
        step();
    });
    QObject::connect(&engine, &SyncEngine::syncError, &engine, [&result](const QString &message) { result.errors.append(message); });
    QObject::connect(account->accessManager(), &QNetworkAccessManager::finished, &engine, [&result, step](QNetworkReply *reply) {
        result.requests.append(verbOf(reply) + QLatin1Char(' ') + reply->url().path());
        step();
    });
    if (halfway == Halfway::Hold) {
        QObject::connect(&engine, &SyncEngine::transmissionProgress, &engine, [](const ProgressInfo &info) {
            // Without the check for a total above 0, a first report of 0 of 0 bytes would already
            // count as half. With a total of 10000, 4999 bytes do not hold the run (9998) and 5000
            // do.
            if (info.totalSize() > 0 && info.completedSize() * 2 >= info.totalSize()) {
                std::printf("halfway\n");
                // Output to a pipe is buffered, so without the flush the parent would not see the
                // line while this thread sleeps.
                std::fflush(stdout);
                // The upload's data comes from this thread: holding it here keeps the
                // rest of the body from reaching a fast loopback server before the
                // killer's signal lands. The sleep only ends a run nobody kills.
                QThread::msleep(runTimeoutMs);
            }
        });
    }
    if (setup.tracker && setup.readAll) {
        engine.setLocalDiscoveryOptions(LocalDiscoveryStyle::ReadFilesystem);
        setup.tracker->startSyncFullDiscovery();
    } else if (setup.tracker) {
        // The paths are read before the tracker is told that a run starts, so the engine gets the
        // set as it stood ahead of this run.
        engine.setLocalDiscoveryOptions(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, setup.tracker->localDiscoveryPaths());
        setup.tracker->startSyncPartialDiscovery();
    }
    // Connected before startSync(), so that the tracker misses no item and no early end.
    if (setup.tracker) {
        QObject::connect(&engine, &SyncEngine::itemCompleted, setup.tracker, &LocalDiscoveryTracker::slotItemCompleted);
        QObject::connect(&engine, &SyncEngine::finished, setup.tracker, &LocalDiscoveryTracker::slotSyncFinished);
    }
    // The spy must exist before the start, since the run may end inside startSync(). wait() sees
    // only later signals, so the spy is checked first; otherwise such a run would sit out the
    // timeout and count as unfinished.
    QSignalSpy finished(&engine, &SyncEngine::finished);
    engine.startSync();
    result.finished = !finished.isEmpty() || finished.wait(runTimeoutMs);
    // Checking finished first keeps first() off an empty list after a timeout.
    result.success = result.finished && finished.first().first().toBool();
    result.anotherSyncNeeded = engine.isAnotherSyncNeeded();
    // Read while the journal is still open.
    result.journalWritten = journalLogOf(setup) != logBefore;
    return result;
}

int stepsOfChild(const QByteArray &standardOutput)
{
    // Multiline matching finds the count between other lines: "halfway", then "steps 12", gives
    // 12. A child killed during its run never prints the line, which gives -1.
    static const QRegularExpression pattern(QStringLiteral("^steps (\\d+)$"), QRegularExpression::MultilineOption);
    const auto match = pattern.match(QString::fromUtf8(standardOutput));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

namespace {
    // Written by syncFolderInChild and looked for by pathsHandedOnByChild; the space at its end
    // belongs to the mark, so the path starts right after it.
    const QByteArray handedOnMark = "next run reads ";
}

QStringList pathsHandedOnByChild(const QByteArray &standardOutput)
{
    QStringList paths;
    for (const QByteArray &line : standardOutput.split('\n')) {
        if (line.startsWith(handedOnMark)) {
            paths.append(QUrl::fromPercentEncoding(line.mid(handedOnMark.size())));
        }
    }
    return paths;
}

QString describe(const RunResult &result)
{
    QStringList lines = result.errors;
    for (const auto &item : result.completed) {
        // Every other status counts as a failure here, also those of items that were skipped or
        // put off.
        if (item->_status != SyncFileItem::Success && item->_status != SyncFileItem::NoStatus && item->_status != SyncFileItem::Conflict) {
            lines.append(item->_file + QStringLiteral(": ") + item->_errorString.value());
        }
    }
    return (result.finished ? QStringLiteral("finished: ") : QStringLiteral("did not finish: ")) + lines.join(QStringLiteral("; "));
}

QStringList itemsOf(const RunResult &result)
{
    QStringList items;
    for (const auto &item : result.completed) {
        // valueToKey() gives null for a value without a name, which leaves that part empty, as in
        // "a.txt::Success".
        items.append(item->_file + QLatin1Char(':') + QString::fromLatin1(QMetaEnum::fromType<SyncInstruction>().valueToKey(item->instruction()))
            + QLatin1Char(':') + QString::fromLatin1(QMetaEnum::fromType<SyncFileItem::Status>().valueToKey(item->_status)));
    }
    return items;
}

ServerProcess::ServerProcess(const QString &dataDirectory)
{
    // Errors go straight to the test's own error output, while standard output stays readable here
    // for the line that announces the server.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"), {QStringLiteral("--user"), userName, QStringLiteral("0"), dataDirectory});
    // On failure the address stays empty, so isRunning() is false; the constructor reports nothing
    // else.
    if (!_process.waitForStarted() || !_process.waitForReadyRead(30000)) {
        return;
    }
    // The server's first line is a JSON object with its port and authority file. A line that does
    // not parse gives an empty object, hence an empty authorityFile, and isRunning() says no.
    const QJsonObject ready = QJsonDocument::fromJson(_process.readLine()).object();
    _address.url.setScheme(QStringLiteral("https"));
    _address.url.setHost(QStringLiteral("127.0.0.1"));
    _address.url.setPort(ready.value(QStringLiteral("https")).toInt());
    _address.authorityFile = ready.value(QStringLiteral("authority")).toString();
}

ServerProcess::~ServerProcess()
{
    _process.terminate();
    // The server has ten seconds to end by itself before it is killed; the second wait lets the
    // killed process go before the QProcess is destroyed.
    if (!_process.waitForFinished(10000)) {
        _process.kill();
        _process.waitForFinished();
    }
}

bool isDownloadTemporary(const QString &name)
{
    // Needs a leading dot, a name, then ".~" and lowercase hex digits: ".a.txt.~1f" matches,
    // "a.txt.~1f" and ".a.txt.~1F" do not.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.~[0-9a-f]+$"));
    return pattern.match(name).hasMatch();
}

QMap<QString, QByteArray> treeOf(const QString &root)
{
    QMap<QString, QByteArray> tree;
    // Hidden entries are listed too, or a difference in a dot file would go unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // A download killed before it could record its temporary file leaves
        // that file behind, excluded from the sync; the server keeps unfinished
        // uploads apart from the tree, where no listing shows them.
        if (relative.startsWith(journalName) || isDownloadTemporary(it.fileName()) || it.fileName().startsWith(serverUploadPrefix)) {
            continue;
        }
        if (it.fileInfo().isDir()) {
            tree.insert(relative, QByteArray("<dir>"));
            continue;
        }
        if (const auto bytes = bytesIfPresent(path)) {
            tree.insert(relative, *bytes);
        }
    }
    return tree;
}

std::optional<QByteArray> bytesIfPresent(const QString &path)
{
    QFile file(path);
    // Opening comes before the existence check: asking first would leave a gap in which the file
    // could vanish and fail the test for nothing.
    if (file.open(QIODevice::ReadOnly)) {
        return file.readAll();
    }
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    // There but unreadable: the strict reader fails the test with the reason.
    return readFile(path);
}

QMap<QString, QString> localStampsOf(const QString &root)
{
    QMap<QString, QString> stamps;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Unlike treeOf, this keeps download temporaries, and it skips the journal's name at any
        // depth.
        if (it.fileName().startsWith(journalName)) {
            continue;
        }
        const QFileInfo info = it.fileInfo();
        stamps.insert(QDir(root).relativeFilePath(it.filePath()),
            QStringLiteral("%1 %2").arg(info.lastModified().toMSecsSinceEpoch()).arg(info.metadataChangeTime().toMSecsSinceEpoch()));
    }
    return stamps;
}

QString firstDifference(const QMap<QString, QByteArray> &left, const QMap<QString, QByteArray> &right)
{
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        // Presence is checked before the bytes, since value() gives empty bytes for a missing key,
        // which would equal an empty file. The second loop then needs to look only for names
        // missing on the left.
        if (!right.contains(it.key())) {
            return it.key() + QStringLiteral(" only on the left");
        }
        if (right.value(it.key()) != it.value()) {
            return it.key() + QStringLiteral(" differs (%1 and %2 bytes)").arg(it.value().size()).arg(right.value(it.key()).size());
        }
    }
    for (auto it = right.cbegin(); it != right.cend(); ++it) {
        if (!left.contains(it.key())) {
            return it.key() + QStringLiteral(" only on the right");
        }
    }
    return {};
}

QByteArray patternBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // The buffer starts uninitialized, so both steps together must cover it: for 10 bytes, two
    // 32-bit words fill 0 to 7 and the loop fills 8 and 9. The same seed and size give the same
    // bytes again.
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.generate());
    }
    return bytes;
}

bool writeSettledFile(const QString &path, const QByteArray &bytes)
{
    // The time is set after the write, which would otherwise reset it; a failure of either step
    // gives false.
    return writeFile(path, bytes) && FileSystem::setModTime(path, Utility::qDateTimeToTime_t(QDateTime::currentDateTimeUtc()) - 60);
}

bool journalOpensCleanly(const QString &localPath)
{
    {
        SyncJournalDb journal(localPath + journalName);
        if (!journal.open()) {
            return false;
        }
    }
    // The block above has closed the first connection by now, so the check reads the database
    // through a connection of its own. SQLite answers with the single row "ok" or with one row for
    // each problem.
    RawDb raw(localPath + journalName);
    return raw.rows("PRAGMA integrity_check") == QStringList{QStringLiteral("ok")};
}

// The local path ends in a slash, which syncOnce relies on when it appends the journal's name
// directly.
Folders::Folders()
{
    QDir().mkpath(serverData);
    QDir().mkpath(local);
}

namespace {

// A client run in a process of its own, for the kill tests: exits 0 when the
// run succeeded.
int syncFolderInChild(int argc, char **argv, Halfway halfway)
{
    QCoreApplication app(argc, argv);
    ClientSetup setup = ClientSetup::fromArguments(argc, argv);
    if (setup.localPath.isEmpty()) {
        std::fprintf(stderr, "syncFolder: missing arguments\n");
        // 2 tells a wrong call apart from a run that failed, which exits with 1.
        return 2;
    }
    // The run of a client that starts: it reads the whole folder, and its
    // folder's tracker keeps what it hands on to the client's next run.
    LocalDiscoveryTracker tracker;
    setup.tracker = &tracker;
    setup.readAll = true;
    const RunResult result = syncOnce(setup, halfway);
    // The description goes to the error output, so that standard output holds only the lines the
    // parent parses.
    std::fprintf(stderr, "%s\n", qPrintable(describe(result)));
    std::printf("steps %d\n", result.steps);
    // Read after syncOnce, when the tracker has heard the run's outcome. Percent-encoding keeps
    // each path on one line even if its name holds a line break, and slashes stay as they are: "a
    // b/c" becomes "a%20b/c".
    for (const QString &path : tracker.localDiscoveryPaths()) {
        std::printf("%s%s\n", handedOnMark.constData(), QUrl::toPercentEncoding(path, "/").constData());
    }
    return result.success ? 0 : 1;
}

VX_CHILD_SCENARIO(syncFolder)
{
    return syncFolderInChild(argc, argv, Halfway::Ignore);
}

VX_CHILD_SCENARIO(syncFolderHeldHalfway)
{
    return syncFolderInChild(argc, argv, Halfway::Hold);
}

} // namespace

} // namespace VXS::Test
