#pragma once

// A folder kept in step with the vx-testserver program by SyncEngine alone:
// the server in a process of its own with its own data directory, reached over
// HTTPS, and the client in this process or in a child started with the
// "syncFolder" scenario (which exits 0 when its run succeeded). In
// virtual-files mode the folder keeps server files as placeholders through the
// plug-in a folder of that mode loads.

#include "libsync/account.h"
#include "libsync/syncfileitem.h"

#include "common/syncjournaldb.h"

#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QSharedPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

namespace VXS {
class LocalDiscoveryTracker;
class Vfs;
}

namespace VXS::Test {

constexpr int runTimeoutMs = 60000;
inline const QString userName = QStringLiteral("alice");
inline const QString journalName = QStringLiteral(".sync_journal.db");
inline const QString serverUploadPrefix = QStringLiteral(".vxts-upload-");

/** Where a client finds the server: its HTTPS URL and the authority to trust. */
struct ServerAddress
{
    QUrl url;
    QString authorityFile;
};

/**
 * How a client syncs: announcing TUS makes uploads resumable, with chunks of
 * at most tusChunk bytes (0: the server's choice).
 */
struct ClientSetup
{
    QString localPath;
    ServerAddress server;
    bool tus = false;
    quint64 tusChunk = 0;
    // Above 0: the run ends itself by SIGKILL at that step, where each answered
    // request and each completed item is a step: a moment that does not hang on
    // the machine's speed.
    int killAtStep = 0;
    // Set: the run reads from disk only the paths the tracker holds, as a folder
    // whose watcher is reliable has it do, and the tracker hears the run's
    // outcome. Not handed to a child process.
    LocalDiscoveryTracker *tracker = nullptr;
    // With a tracker: the run reads the whole folder all the same, as the first
    // run of a client that starts again does, and the tracker hears its outcome.
    bool readAll = false;
    // Server files arrive as placeholders: each run starts the folder's
    // virtual-files backend, as a client that starts does.
    bool vfs = false;

    QStringList toArguments() const;
    static ClientSetup fromArguments(int argc, char **argv);
};

std::unique_ptr<Account> makeAccount(const ClientSetup &setup);

/**
 * The virtual-files backend of the folder, started over the folder's journal as
 * a starting client starts it, its sync root connected while the session
 * lives: a run in virtual-files mode holds one, and so does a test that pins,
 * frees or fills files between runs (none may live while another process runs
 * the folder).
 */
class VfsSession
{
public:
    explicit VfsSession(const ClientSetup &setup);
    ~VfsSession();
    VfsSession(const VfsSession &) = delete;
    VfsSession &operator=(const VfsSession &) = delete;

    bool isStarted() const { return _started; }
    SyncJournalDb &journal() { return _journal; }
    const QSharedPointer<Vfs> &vfs() const { return _vfs; }

private:
    std::unique_ptr<Account> _account;
    SyncJournalDb _journal;
    QSharedPointer<Vfs> _vfs;
    bool _started = false;
};

/** What one sync run did. */
struct RunResult
{
    bool finished = false;
    bool success = false;
    QStringList errors;
    QList<SyncFileItemPtr> completed;
    QStringList requests; // "VERB path" of every request answered
    // Whether the run committed anything to its journal: each commit that
    // changed a page appends to the write-ahead log, and closing the journal
    // moves the log into the file.
    bool journalWritten = false;
    // Whether the run asked its owner for a follow-up run.
    bool anotherSyncNeeded = false;
    // Answered requests and completed items, the steps of ClientSetup::killAtStep.
    int steps = 0;
};

enum class Halfway {
    Ignore,
    Hold, // print "halfway" once half of the run's bytes are through and stop there
};

/**
 * One engine over a folder, its journal beside it: opened for this run, or
 * kept open over several runs as a sync folder keeps it. Halfway::Hold is for
 * a test that kills the process in the middle of a transfer. In virtual-files
 * mode the run starts the backend over its own journal.
 */
RunResult syncOnce(const ClientSetup &setup, Halfway halfway = Halfway::Ignore, SyncJournalDb *openJournal = nullptr);

/** The steps a "syncFolder" child ran, from its standard output; -1 when it did not say. */
int stepsOfChild(const QByteArray &standardOutput);

/**
 * The local paths a "syncFolder" child's run handed on to the next run of its
 * client (items that failed, pins that wait for a file moved in the run, ...),
 * from its standard output; the client that goes on after the run must read them.
 */
QStringList pathsHandedOnByChild(const QByteArray &standardOutput);

/** Whether the run finished, with its errors and failed items (a conflict copy is no failure). */
QString describe(const RunResult &result);

/** Each completed item as "path:instruction:status". */
QStringList itemsOf(const RunResult &result);

/** The vx-testserver program over a data directory of its own. */
class ServerProcess
{
public:
    explicit ServerProcess(const QString &dataDirectory);
    ~ServerProcess();

    bool isRunning() const { return _process.state() == QProcess::Running && !_address.authorityFile.isEmpty(); }
    ServerAddress address() const { return _address; }

private:
    QProcess _process;
    ServerAddress _address;
};

/** Whether the name is that of a download's temporary file. */
bool isDownloadTemporary(const QString &name);

/**
 * Files below a root by relative path with their bytes ("<dir>" for a
 * directory); the client's journal, download temporaries and the server's
 * uploads in progress left out, and so is a file gone before it was read.
 */
QMap<QString, QByteArray> treeOf(const QString &root);

/**
 * The file's bytes, or nothing when it is gone. The server goes on with
 * the requests a killed client sent just before its end: a removal or a move
 * from them can take a file away between its listing and its reading. Any
 * other failure to read fails the test.
 */
std::optional<QByteArray> bytesIfPresent(const QString &path);

/**
 * The modification and status-change times of every local entry, the journal
 * left out: a run that writes a file, its times, its permissions or one of its
 * tags (extended attributes) changes the status-change time.
 */
QMap<QString, QString> localStampsOf(const QString &root);

/** The names of the first difference between two trees, or an empty text. */
QString firstDifference(const QMap<QString, QByteArray> &left, const QMap<QString, QByteArray> &right);

/** Incompressible bytes of any length, different for each seed. */
QByteArray patternBytes(qint64 size, quint32 seed);

/**
 * Writes a local file a minute old: uploads leave files younger than a few
 * seconds for a later run, as a writer may still be at work on them.
 */
bool writeSettledFile(const QString &path, const QByteArray &bytes);

/** Whether the folder's journal opens and passes SQLite's integrity check. */
bool journalOpensCleanly(const QString &localPath);

/** A server and a local folder in one temporary directory. */
struct Folders
{
    QTemporaryDir dir;
    QString serverData = dir.filePath(QStringLiteral("server"));
    QString local = dir.filePath(QStringLiteral("local")) + QLatin1Char('/');

    Folders();

    QString server(const QString &path) const { return serverData + QLatin1Char('/') + path; }
};

} // namespace VXS::Test
