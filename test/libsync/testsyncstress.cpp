// A seeded, model-based stress run of SyncEngine against the vx-testserver
// program. Each round makes random changes on both sides between runs, as a
// user and another client of the server would: new files, edits, removals,
// renames and moves of files and directories, new and removed directories,
// files that become directories and back, names with blanks and non-ASCII
// letters, drawn from a small set of names so that both sides often touch the
// same paths. Every few rounds one of the hard cases is made on purpose below
// a directory at depth 1 to 3, in a part of the tree both sides hold since the
// round before: the server deletes a directory in which the local side edits a
// file, the local side deletes a directory in which the server edits a file,
// or the server replaces a file by a directory or a directory by a file. Server changes are made in the server's data directory, local
// ones in the folder. Then a quiescent pair of runs (the first with the
// follow-up runs it asks for, as the folder makes them), and the checks:
//  - both trees are equal (local conflict copies aside, and directories kept
//    only for them);
//  - every file holds a version some side wrote, whole;
//  - every version written on either side still exists somewhere (as the file
//    or a conflict copy) unless the side that held it replaced it by a later
//    version or removed it;
//  - the second run of the pair has no item but ignored ones (not even a
//    directory's metadata) and none in error (a path that fails run after run
//    is no quiet pair), asks for no follow-up and changes no journal row;
//  - the journal has a row for every file and directory on the server and
//    none for a path that exists on neither side.
//
// A version is superseded only by what is done to it where it is: an edit on
// one side supersedes the version that side's file held, a removal on one side
// supersedes the versions below the removed path on that side. A removal on
// one side and an edit on the other therefore leave the edit a version that
// must survive.
//
// Settings, read from the environment:
//   VX_STRESS_SEED    the seed (default 61; "random" draws one)
//   VX_STRESS_ROUNDS  how many rounds (default 60)
//   VX_STRESS_KILLS   "1": before each quiescent pair, one or two runs in a child
//                     process that this process kills with SIGKILL after a
//                     random time, with more changes between them; "steps":
//                     the same, but each child kills itself at a random step
//                     (an answered request or a completed item), so that a
//                     replay of the seed kills at the same steps as the
//                     failing run, however fast the machine
//   VX_STRESS_HARD_CASES "0": no hard cases made on purpose, so that a seed
//                     found before they were made replays its operations
//   VX_STRESS_PARTIAL "1": the runs of this process read from disk only the
//                     local paths the rounds changed, as a folder's watcher
//                     reports them (through the folder's tracker of touched
//                     paths); the killed runs in child processes read all, as
//                     a client that starts does, and so does this process's
//                     first run after a killed one (the client started again);
//                     after one that ended before its kill, the runs here go
//                     on as that client: told also what its run handed on
//   VX_STRESS_ENGINE_LOG set: the runs log as the engine does by default, not
//                     only its warnings, those of child processes too (long; for a replay)
//   VX_STRESS_VFS     "1": the folder keeps server files as placeholders (the
//                     virtual-files plug-in), and the local side also pins
//                     files and directories, frees them and asks for
//                     hydrations, often on paths the server changes in the
//                     same round (also between killed runs). A placeholder
//                     stands for the server's version it was made from, while
//                     the server holds it (at its path, or where the server's
//                     file of the placeholder's id is when the user moved the
//                     placeholder), and for nothing after. After the
//                     pair, also: every placeholder has the size and time of
//                     the server's file, every file's row records what is on
//                     disk (a placeholder without its content, or a file),
//                     every pinned file holds the server's
//                     bytes, and every file with content on disk is readable
//                     by its owner (tried by a child without root's
//                     capabilities, since root reads a file of mode 000)
// For example, a long run by hand (Qt Test ends a test function after five
// minutes unless QTEST_FUNCTION_TIMEOUT, in milliseconds, allows more):
//   cd build && QTEST_FUNCTION_TIMEOUT=3600000 VX_STRESS_SEED=random VX_STRESS_ROUNDS=500 VX_STRESS_KILLS=1 ../test/run-test.sh test/bin/testsyncstress
// and the same with VX_STRESS_VFS=1 for virtual files.
// A failing round prints the seed, the round and the operations of every
// round; the same seed and round count make the same operations again (kills
// by time aside, whose timing varies).

#include "endtoendfixture.h"

#include "libsync/filesystem.h"
#include "libsync/localdiscoverytracker.h"

#include "common/pinstate.h"
#include "common/utility.h"
#include "common/vfs.h"

#include "plugins/vfs/win/cfapi/cfdriver.h"
#include "plugins/vfs/win/cfapi/placeholderstate.h"
#include "plugins/vfswinfixture.h"

#include "server/fileids.h"

#include "support/childprocess.h"
#include "support/rawjournaldb.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>


using namespace VXS;
using namespace VXS::Test;

namespace {

constexpr int maxDepth = 3;
// As many follow-up runs as the folder makes when a run asks for one.
constexpr int maxFollowUps = 3;
const QByteArray directoryMark = "<dir>";
// What a local placeholder holds whose server version is gone.
const QByteArray goneVersionMark = "<placeholder of a version gone from the server>";

// Few names, so that both sides often pick the same path; each may name a file or a directory.
const QStringList names = {QStringLiteral("a.txt"), QStringLiteral("b c.txt"), QStringLiteral("\u00fcber.txt"), QStringLiteral("x"),
    QStringLiteral("y z"), QStringLiteral("\u65e5\u672c"), QStringLiteral("d\u00e9j\u00e0 vu")};

int depthOf(const QString &path)
{
    return path.isEmpty() ? 0 : path.count(QLatin1Char('/')) + 1;
}

QString join(const QString &directory, const QString &name)
{
    return directory.isEmpty() ? name : directory + QLatin1Char('/') + name;
}

bool isAtOrBelow(const QString &path, const QString &top)
{
    return path == top || path.startsWith(top + QLatin1Char('/'));
}

bool isInConflictCopy(const QString &path)
{
    const auto segments = QStringView(path).split(QLatin1Char('/'));
    return std::any_of(segments.begin(), segments.end(), [](QStringView segment) { return Utility::isConflictFile(segment); });
}

/** Every version of a file written on either side, by its bytes (each version's bytes are unique). */
class Versions
{
public:
    QByteArray make(const QString &origin, QRandomGenerator &random)
    {
        const qint64 size = random.bounded(10) == 0 ? random.bounded(100000, 600000) : random.bounded(0, 3000);
        const QByteArray bytes = QStringLiteral("version %1: %2\n").arg(++_count).arg(origin).toUtf8() + patternBytes(size, random.generate());
        _live.insert(bytes, origin);
        _all.insert(bytes);
        return bytes;
    }
    void supersede(const QByteArray &bytes) { _live.remove(bytes); }
    bool isKnown(const QByteArray &bytes) const { return _all.contains(bytes); }
    /** The origins of the versions that must exist and are not among those present. */
    QStringList missing(const QSet<QByteArray> &present) const
    {
        QStringList lost;
        for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
            if (!present.contains(it.key())) {
                lost.append(QStringLiteral("version lost: ") + it.value());
            }
        }
        return lost;
    }

private:
    int _count = 0;
    QHash<QByteArray, QString> _live; // not superseded: bytes -> where and when written
    QSet<QByteArray> _all; // ever written
};

using Tree = QMap<QString, QByteArray>;

/** The files or the directories of a tree that operations may pick: conflict copies are left alone. */
QStringList pick(const Tree &tree, bool directories)
{
    QStringList paths;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if ((it.value() == directoryMark) == directories && !isInConflictCopy(it.key())) {
            paths.append(it.key());
        }
    }
    return paths;
}

/** Whether the file is a placeholder some of whose data is not on disk. */
bool isPartialPlaceholder(const QString &path)
{
    const auto state = PlaceholderState::read(path);
    return state && state->partial;
}

/** The pin of a local item: its own, or its directory's while it inherits. */
bool isPinned(const QString &root, const QString &relative)
{
    for (QString path = relative; !path.isEmpty(); path = path.section(QLatin1Char('/'), 0, -2)) {
        const auto pin = PlaceholderState::readPinState(root + path);
        if (pin && *pin != CF_PIN_STATE_INHERIT) {
            return *pin == CF_PIN_STATE_PINNED;
        }
        if (!path.contains(QLatin1Char('/'))) {
            break;
        }
    }
    return false;
}

/** The server's files by the ids it gives them (unfinished uploads aside). */
QHash<QByteArray, QString> serverFilesById(const QString &root)
{
    QHash<QByteArray, QString> files;
    const FileIds ids(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (const QByteArray id = ids.storedIdOf(path); !id.isEmpty() && !it.fileName().startsWith(serverUploadPrefix)) {
            files.insert(id, path);
        }
    }
    return files;
}

/** The local files given that this process, without root's capabilities, cannot read: one line each. */
QStringList unreadableByOwner(const QString &listDirectory, const QStringList &paths)
{
    const QString list = listDirectory + QStringLiteral("/files-with-content");
    if (!writeFile(list, paths.join(QLatin1Char('\n')).toUtf8())) {
        return {QStringLiteral("the list of files to read could not be written")};
    }
    const auto outcome = ChildProcess::runWithoutCapabilities(QStringLiteral("readEveryListedFile"), {list});
    if (!outcome.started || outcome.crashed || outcome.exitCode != 0) {
        return {QStringLiteral("the reading child failed: ") + QString::fromLocal8Bit(outcome.standardError)};
    }
    QStringList unreadable;
    for (const QByteArray &line : outcome.standardOutput.split('\n')) {
        if (!line.isEmpty()) {
            unreadable.append(QString::fromUtf8(line));
        }
    }
    return unreadable;
}

/** The journal's rows as text, directories' ETags included. */
QStringList journalRows(const QString &localPath)
{
    RawDb raw(localPath + journalName);
    QStringList rows = raw.rows("SELECT path, type, inode, fileid, remotePerm, modtime || ' ' || filesize || ' ' || md5 || ' ' || "
                                "ifnull(contentChecksum, '') FROM metadata ORDER BY path");
    rows += raw.rows("SELECT 'blacklist', path, errorstring FROM blacklist ORDER BY path");
    rows += raw.rows("SELECT 'conflict', path FROM conflicts ORDER BY path");
    return rows;
}

/** The type each file's row records, by path. */
QHash<QString, int> journalFileTypes(const QString &localPath)
{
    RawDb raw(localPath + journalName);
    QHash<QString, int> types;
    for (const QString &row : raw.rows("SELECT path, type FROM metadata WHERE type != 2")) {
        const qsizetype bar = row.lastIndexOf(QLatin1Char('|'));
        types.insert(row.left(bar), row.mid(bar + 1).toInt());
    }
    return types;
}

QStringList journalPaths(const QString &localPath)
{
    RawDb raw(localPath + journalName);
    return raw.rows("SELECT path FROM metadata");
}

QString instructionOf(const SyncFileItemPtr &item)
{
    return QString::fromLatin1(QMetaEnum::fromType<SyncInstruction>().valueToKey(item->instruction()));
}

/** A run and the follow-up runs it asks for, as the folder makes them: one outcome for all. */
RunResult syncWithFollowUps(const ClientSetup &setup)
{
    RunResult result = syncOnce(setup);
    // As the folder has it: once a run read the whole folder through, the watcher's reports are enough again.
    ClientSetup followUpSetup = setup;
    followUpSetup.readAll = setup.readAll && !result.success;
    for (int followUp = 0; result.anotherSyncNeeded && followUp < maxFollowUps; ++followUp) {
        RunResult next = syncOnce(followUpSetup);
        followUpSetup.readAll = followUpSetup.readAll && !next.success;
        result.success = result.success && next.success;
        result.finished = result.finished && next.finished;
        result.errors += next.errors;
        result.completed += next.completed;
        result.requests += next.requests;
        result.journalWritten = result.journalWritten || next.journalWritten;
        result.anotherSyncNeeded = next.anotherSyncNeeded;
    }
    return result;
}

class StressRun
{
public:
    StressRun(quint32 seed, Folders &folders, bool hardCases, const ClientSetup &setup)
        : _random(seed)
        , _hardRandom(seed ^ 0x4a5dU)
        , _hardCases(hardCases)
        , _setup(setup)
        , _folders(folders)
        , _clock(Utility::qDateTimeToTime_t(QDateTime::currentDateTimeUtc()) - 7 * 24 * 3600)
    {
    }

    QRandomGenerator &random() { return _random; }
    const QStringList &log() const { return _log; }
    void startRound(int round)
    {
        _round = round;
        _serverChanged.clear();
        _log.append(QStringLiteral("round %1:").arg(round));
    }
    void note(const QString &line) { _log.append(QStringLiteral("  ") + line); }

    /** Some random operations on one side; false when the file system refused one. */
    bool change(bool local, int count)
    {
        for (int done = 0, tries = 0; done < count && tries < 50; ++tries) {
            const auto outcome = operation(local);
            if (outcome == Outcome::Failed) {
                return false;
            }
            done += outcome == Outcome::Done;
        }
        return true;
    }

    /**
     * Makes the hard case set up in the round before, when its part of the tree
     * is still there on both sides, or sets one up for the next round; false
     * when the file system refused an operation. A generator of its own, so
     * that the other operations draw what they drew before hard cases existed.
     */
    bool hardCase()
    {
        if (!_hardCases) {
            return true;
        }
        if (_hardCase) {
            const HardCase pending = *std::exchange(_hardCase, std::nullopt);
            return makeHardCase(pending);
        }
        return _hardRandom.bounded(2) == 0 || setUpHardCase();
    }

    /**
     * Pins, frees or asks to fill some of the local items at the paths the
     * server changed in this round, as a user does who acts on a file just as
     * another client changes it; false when the backend did not start.
     */
    bool changeAvailabilityWhereServerChanged()
    {
        const Tree tree = treeOfSide(true);
        const QStringList changed = std::exchange(_serverChanged, {});
        for (const QString &path : changed) {
            if (tree.contains(path) && !isInConflictCopy(path) && _random.bounded(2) == 0
                && changeAvailability(path, tree.value(path) == directoryMark) == Outcome::Failed) {
                return false;
            }
        }
        return true;
    }

    /** Ends the backend this process holds for pins and hydrations: a run starts its own, as a client that starts does. */
    void endSession() { _session.reset(); }

    /**
     * Before the quiescent pair: a placeholder moved here stands from now on for
     * the server's file at its new place (the pair moves it there), or for nothing.
     */
    void forgetLocalMoves() { _movedStandIns.clear(); }

    /** Hands the local paths changed since the last call to the tracker, as a folder's watcher would. */
    void reportTouchedPaths(LocalDiscoveryTracker &tracker)
    {
        for (const QString &path : std::as_const(_touched)) {
            tracker.addTouchedPath(path);
        }
        _touched.clear();
    }

    /** What is wrong after a quiescent pair of runs. */
    QStringList check(const RunResult &first, const RunResult &second, const QStringList &journalBefore)
    {
        QStringList problems;
        if (!first.success) {
            problems.append(QStringLiteral("first run failed: ") + describe(first));
        }
        if (!second.success) {
            problems.append(QStringLiteral("second run failed: ") + describe(second));
        }
        if (first.anotherSyncNeeded) {
            problems.append(QStringLiteral("the first run still asks for another run after %1 follow-ups").arg(maxFollowUps));
        }
        if (second.anotherSyncNeeded) {
            problems.append(QStringLiteral("second run asks for another run"));
        }
        const Tree localFiles = treeOf(_folders.local);
        const Tree local = _setup.vfs ? standIns(localFiles) : localFiles;
        const Tree remote = treeOf(_folders.serverData);
        // Not even a directory's metadata: the first run stored what the server
        // held after its own changes.
        for (const auto &item : second.completed) {
            const auto instruction = item->instruction();
            if (instruction != CSYNC_INSTRUCTION_NONE && instruction != CSYNC_INSTRUCTION_IGNORE) {
                problems.append(QStringLiteral("second run did %1 on %2").arg(instructionOf(item), item->_file));
            }
            if (isError(item->_status)) {
                problems.append(QStringLiteral("second run failed on %1: %2").arg(item->_file, item->_errorString.value()));
            }
        }
        if (const QStringList after = journalRows(_folders.local); after != journalBefore) {
            problems.append(QStringLiteral("second run changed the journal: ") + difference(journalBefore, after).join(QStringLiteral("; ")));
        }

        if (const QString diff = firstDifference(synced(local, remote), remote); !diff.isEmpty()) {
            problems.append(QStringLiteral("trees differ (local, server): ") + diff);
        }
        QSet<QByteArray> present;
        for (const Tree *tree : {&local, &remote}) {
            for (auto it = tree->cbegin(); it != tree->cend(); ++it) {
                if (it.value() == directoryMark || it.value() == goneVersionMark) {
                    continue;
                }
                if (!_versions.isKnown(it.value())) {
                    const bool zeros = std::all_of(it.value().cbegin(), it.value().cend(), [](char c) { return c == 0; });
                    problems.append(QStringLiteral("%1 holds bytes no side wrote (%2 bytes%3)")
                                        .arg(it.key())
                                        .arg(it.value().size())
                                        .arg(zeros ? QStringLiteral(", all zero") : QString()));
                }
                present.insert(it.value());
            }
        }
        problems += _versions.missing(present);

        const QStringList rows = journalPaths(_folders.local);
        const QSet<QString> recorded(rows.cbegin(), rows.cend());
        for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
            if (!recorded.contains(it.key())) {
                problems.append(QStringLiteral("no journal row for ") + it.key());
            }
        }
        for (const QString &path : recorded) {
            if (!remote.contains(path) && !local.contains(path)) {
                problems.append(QStringLiteral("journal row for %1, which exists nowhere").arg(path));
            }
        }
        if (_setup.vfs) {
            problems += placeholderProblems(localFiles, remote);
        }
        // The pair carried the moves to the server: a placeholder stands for what the server holds at its path again.
        _movedStandIns.clear();
        return problems;
    }

private:
    enum class Outcome { Done, NotApplicable, Failed };

    static bool sameSizeAndTime(const QFileInfo &one, const QFileInfo &other)
    {
        return one.size() == other.size() && one.lastModified().toSecsSinceEpoch() == other.lastModified().toSecsSinceEpoch();
    }

    static bool isError(SyncFileItem::Status status)
    {
        return status == SyncFileItem::BlacklistedError
            || std::find(SyncFileItem::ErrorStatusItems.cbegin(), SyncFileItem::ErrorStatusItems.cend(), status) != SyncFileItem::ErrorStatusItems.cend();
    }

    /**
     * What is wrong with the local files in virtual-files mode after a quiescent
     * pair: placeholders that do not match the server's file, pinned files
     * without the server's bytes, and files with content their owner cannot read.
     */
    QStringList placeholderProblems(const Tree &localFiles, const Tree &remote)
    {
        QStringList problems;
        QStringList withContent;
        const QHash<QString, int> rowTypes = journalFileTypes(_folders.local);
        for (auto it = localFiles.cbegin(); it != localFiles.cend(); ++it) {
            if (it.value() == directoryMark) {
                continue;
            }
            const QString path = _folders.local + it.key();
            const auto state = PlaceholderState::read(path);
            const bool holdsContent = !state || !state->partial || _versions.isKnown(it.value());
            if (holdsContent) {
                withContent.append(path);
            }
            if (const auto row = rowTypes.constFind(it.key()); row != rowTypes.cend()) {
                // A placeholder without its content is recorded as one, any other file as a file.
                const int wanted = state && state->partial ? ItemTypeVirtualFile : ItemTypeFile;
                if (*row != wanted) {
                    problems.append(QStringLiteral("the row of %1 records type %2, the file on disk is of type %3").arg(it.key()).arg(*row).arg(wanted));
                }
            }
            if (isInConflictCopy(it.key())) {
                // Its server file is no longer at this path: nothing can ever fill it.
                if (!holdsContent) {
                    problems.append(QStringLiteral("placeholder without content in a conflict copy: ") + it.key());
                }
                continue;
            }
            const QFileInfo here(path);
            const QFileInfo there(_folders.server(it.key()));
            if (state && (!there.isFile() || !sameSizeAndTime(here, there))) {
                problems.append(QStringLiteral("placeholder %1 has %2 bytes of %3, the server's file %4 bytes of %5")
                                    .arg(it.key())
                                    .arg(here.size())
                                    .arg(here.lastModified().toString(Qt::ISODate))
                                    .arg(there.size())
                                    .arg(there.lastModified().toString(Qt::ISODate)));
            }
            if (isPinned(_folders.local, it.key()) && (!holdsContent || it.value() != remote.value(it.key()))) {
                problems.append(QStringLiteral("pinned file %1 does not hold the server's bytes").arg(it.key()));
            }
        }
        for (const QString &line : unreadableByOwner(_folders.dir.path(), withContent)) {
            problems.append(QStringLiteral("not readable by its owner: ") + line);
        }
        return problems;
    }

    /**
     * The local tree with what each placeholder without content of its own
     * stands for: the server's version it was made from while the server's file
     * (at its path, or of its id after a move) has its size and time, else
     * nothing. Bytes written into a placeholder are the writer's version.
     */
    Tree standIns(Tree tree) const
    {
        std::optional<QHash<QByteArray, QString>> serverFiles;
        for (auto it = tree.begin(); it != tree.end(); ++it) {
            const QString path = _folders.local + it.key();
            if (it.value() == directoryMark || _versions.isKnown(it.value())) {
                continue;
            }
            const auto state = PlaceholderState::read(path);
            if (!state) {
                continue;
            }
            const QFileInfo here(path);
            QFileInfo there(_folders.server(it.key()));
            if (!there.isFile() || !sameSizeAndTime(here, there)) {
                // Moved by the user, it still stands for the server's file it was made from, wherever that is.
                if (!serverFiles) {
                    serverFiles = serverFilesById(_folders.serverData);
                }
                there = QFileInfo(serverFiles->value(state->identity));
            }
            const auto served = there.isFile() && sameSizeAndTime(here, there)
                ? bytesIfPresent(there.filePath())
                : std::nullopt;
            // Moved here in this round, it still stands for the version it stood for at its old place.
            it.value() = served ? *served : _movedStandIns.value(it.key(), goneVersionMark);
        }
        return tree;
    }

    /** A side's files; a local placeholder holds what it stands for in virtual-files mode. */
    Tree treeOfSide(bool local) const { return local && _setup.vfs ? standIns(treeOf(rootOf(true))) : treeOf(rootOf(local)); }

    /** The backend of the folder, held between runs for pins and hydrations; null when it did not start. */
    VfsSession *session()
    {
        if (!_session) {
            _session = std::make_unique<VfsSession>(_setup);
        }
        return _session->isStarted() ? _session.get() : nullptr;
    }

    /** As the platform fills a placeholder when a program opens it; whether the content came. */
    bool requestHydration(const QString &path)
    {
        CfDriver::HydrateOptions options;
        options.timeoutMs = 10000;
        const QString full = rootOf(true) + path;
        return fromAnotherThread([&full, &options] { return CfDriver::hydrate(full, options); }).succeeded();
    }

    /** The user pins the item, frees it, or opens a file (which fills a placeholder). */
    Outcome changeAvailability(const QString &path, bool directory)
    {
        if (!session()) {
            return done(true, QStringLiteral("start of the virtual-files backend"), false);
        }
        touch(true, path);
        const int choice = _random.bounded(directory ? 2 : 3);
        if (choice == 2) {
            const bool partial = isPartialPlaceholder(rootOf(true) + path);
            const QString outcome = !partial ? QStringLiteral("on disk already") : requestHydration(path) ? QStringLiteral("filled") : QStringLiteral("not filled");
            note(QStringLiteral("local opens \"%1\": %2").arg(path, outcome));
            return Outcome::Done;
        }
        const PinState pin = choice == 0 ? PinState::AlwaysLocal : PinState::OnlineOnly;
        const bool set = _session->vfs()->setPinState(path, pin);
        note(QStringLiteral("local %1 \"%2\"%3")
                 .arg(choice == 0 ? QStringLiteral("pins") : QStringLiteral("frees"), path, set ? QString() : QStringLiteral(" (refused)")));
        return Outcome::Done;
    }

    /** A rename as the platform makes it: a placeholder's provider is asked first. */
    bool renameLocal(const QString &from, const QString &to)
    {
        const QString source = rootOf(true) + from;
        const QString target = rootOf(true) + to;
        if (!_setup.vfs || !PlaceholderState::read(source)) {
            return QDir().rename(source, target);
        }
        return session() && fromAnotherThread([&source, &target] { return CfDriver::rename(source, target); }).result == S_OK;
    }

    /**
     * An edit of a placeholder without its content: a program that opens it has
     * it filled first (and gets nothing when that fails), an editor's atomic save
     * puts a new file in its place, or its owner opens it for writing as it is.
     */
    Outcome editPlaceholder(const Tree &tree, const QString &path)
    {
        switch (_random.bounded(3)) {
        case 0:
            if (!session()) {
                return done(true, QStringLiteral("start of the virtual-files backend"), false);
            }
            if (!requestHydration(path)) {
                note(QStringLiteral("local opens \"%1\" to edit it: not filled, not edited").arg(path));
                return Outcome::Done;
            }
            _versions.supersede(tree.value(path));
            // The fill brings what the server holds now, which may be a later
            // version than the one the placeholder stood for: the edit replaces
            // what the file held.
            if (const auto filled = bytesIfPresent(rootOf(true) + path)) {
                _versions.supersede(*filled);
            }
            return done(true, QStringLiteral("edit \"%1\" once filled").arg(path), write(true, path, QStringLiteral("edit once filled")));
        case 1: {
            _versions.supersede(tree.value(path));
            const QString saved = path + QStringLiteral(".saving");
            const bool ok = write(true, saved, QStringLiteral("atomic save of \"%1\"").arg(path))
                && std::rename(QFile::encodeName(rootOf(true) + saved).constData(), QFile::encodeName(rootOf(true) + path).constData()) == 0;
            touch(true, path);
            return done(true, QStringLiteral("atomic save of \"%1\"").arg(path), ok);
        }
        default:
            _versions.supersede(tree.value(path));
            return done(true, QStringLiteral("edit \"%1\" in place, not filled").arg(path), write(true, path, QStringLiteral("edit in place")));
        }
    }

    enum class HardCaseKind { ServerDeletesLocalEdits, LocalDeletesServerEdits, ServerFileBecomesDirectory, ServerDirectoryBecomesFile };
    struct HardCase
    {
        HardCaseKind kind;
        QString directory; // the deleted directory, or the item that changes its type
        QString file; // the edited file below it, or the file in the directory
    };

    QString hardName() { return names.at(_hardRandom.bounded(int(names.size()))); }

    /** A part of the tree for a hard case below a directory at depth 1 to 3, made on the server only. */
    bool setUpHardCase()
    {
        const Tree local = treeOfSide(true);
        const Tree remote = treeOf(rootOf(false));
        const auto kind = HardCaseKind(_hardRandom.bounded(4));
        QString parent;
        for (int depth = _hardRandom.bounded(1, 4); depth > 0; --depth) {
            parent = join(parent, hardName());
            // Each directory above is one already, or new on both sides.
            for (const Tree *tree : {&local, &remote}) {
                if (tree->contains(parent) && tree->value(parent) != directoryMark) {
                    return true;
                }
            }
        }
        const HardCase made{kind, join(parent, hardName()), QString()};
        if (local.contains(made.directory) || remote.contains(made.directory)) {
            return true;
        }
        HardCase pending = made;
        bool ok = true;
        if (kind == HardCaseKind::ServerFileBecomesDirectory) {
            ok = QDir().mkpath(rootOf(false) + parent) && write(false, made.directory, QStringLiteral("file for a hard case"), _hardRandom);
        } else {
            pending.file = join(made.directory, hardName());
            ok = QDir().mkpath(rootOf(false) + made.directory) && write(false, pending.file, QStringLiteral("file for a hard case"), _hardRandom);
        }
        note(QStringLiteral("server sets up a hard case at \"%1\"%2").arg(made.directory, ok ? QString() : QStringLiteral(" FAILED")));
        _hardCase = pending;
        return ok;
    }

    bool makeHardCase(HardCase hard)
    {
        const Tree local = treeOfSide(true);
        const Tree remote = treeOf(rootOf(false));
        const bool isFile = hard.kind == HardCaseKind::ServerFileBecomesDirectory;
        for (const Tree *tree : {&local, &remote}) {
            const bool present = isFile ? tree->contains(hard.directory) && tree->value(hard.directory) != directoryMark
                                        : tree->value(hard.directory) == directoryMark && tree->contains(hard.file)
                    && tree->value(hard.file) != directoryMark;
            if (!present) {
                note(QStringLiteral("hard case at \"%1\" left out: the round changed its part of the tree").arg(hard.directory));
                return true;
            }
        }
        switch (hard.kind) {
        case HardCaseKind::ServerDeletesLocalEdits: {
            supersedeAt(remote, hard.directory);
            const bool removed = removeAt(false, hard.directory, true);
            _versions.supersede(local.value(hard.file));
            const bool edited = removed && write(true, hard.file, QStringLiteral("edit in a directory the server deletes"), _hardRandom);
            return done(false, QStringLiteral("hard case: removes directory \"%1\", local edits \"%2\"").arg(hard.directory, hard.file), edited) == Outcome::Done;
        }
        case HardCaseKind::LocalDeletesServerEdits: {
            supersedeAt(local, hard.directory);
            const bool removed = removeAt(true, hard.directory, true);
            _versions.supersede(remote.value(hard.file));
            const bool edited = removed && write(false, hard.file, QStringLiteral("edit in a directory the local side deletes"), _hardRandom);
            return done(true, QStringLiteral("hard case: removes directory \"%1\", server edits \"%2\"").arg(hard.directory, hard.file), edited) == Outcome::Done;
        }
        case HardCaseKind::ServerFileBecomesDirectory: {
            supersedeAt(remote, hard.directory);
            const QString inside = join(hard.directory, hardName());
            const bool ok = removeAt(false, hard.directory, false) && QDir().mkdir(rootOf(false) + hard.directory)
                && write(false, inside, QStringLiteral("file in a directory in place of a file"), _hardRandom);
            return done(false, QStringLiteral("hard case: file \"%1\" becomes a directory with a file \"%2\"").arg(hard.directory, inside), ok) == Outcome::Done;
        }
        case HardCaseKind::ServerDirectoryBecomesFile: {
            supersedeAt(remote, hard.directory);
            const bool ok = removeAt(false, hard.directory, true)
                && write(false, hard.directory, QStringLiteral("file in place of a directory"), _hardRandom);
            return done(false, QStringLiteral("hard case: directory \"%1\" becomes a file").arg(hard.directory), ok) == Outcome::Done;
        }
        }
        return true;
    }

    void touch(bool local, const QString &path)
    {
        (local ? _touched : _serverChanged).append(path);
    }

    QString sideName(bool local) const { return local ? QStringLiteral("local") : QStringLiteral("server"); }
    QString rootOf(bool local) const { return local ? _folders.local : _folders.serverData + QLatin1Char('/'); }

    Outcome operation(bool local)
    {
        const Tree tree = treeOfSide(local);
        const QStringList files = pick(tree, false);
        const QStringList directories = pick(tree, true);
        if (local && _setup.vfs && _random.bounded(4) == 0) {
            const QString path = any(files + directories);
            return path.isEmpty() ? Outcome::NotApplicable : changeAvailability(path, tree.value(path) == directoryMark);
        }
        switch (_random.bounded(10)) {
        case 0:
        case 1:
            return newFile(local, tree, directories);
        case 2:
            return editFile(local, tree, files);
        case 3:
            return remove(local, tree, files);
        case 4:
            return move(local, tree, files, directories);
        case 5:
            return newDirectory(local, tree, directories);
        case 6:
            return remove(local, tree, directories);
        case 7:
            return move(local, tree, directories, directories);
        case 8:
            return changeType(local, tree, files);
        default:
            return changeType(local, tree, directories);
        }
    }

    template <typename List>
    QString any(const List &list)
    {
        return list.isEmpty() ? QString() : list.at(_random.bounded(int(list.size())));
    }

    /** A path not in the tree, in one of its directories (or the root), not deeper than allowed. */
    QString freePath(const Tree &tree, QStringList directories)
    {
        directories.append(QString());
        directories.removeIf([](const QString &d) { return depthOf(d) >= maxDepth; });
        const QString path = join(any(directories), any(names));
        return tree.contains(path) ? QString() : path;
    }

    bool write(bool local, const QString &path, const QString &what) { return write(local, path, what, _random); }

    bool write(bool local, const QString &path, const QString &what, QRandomGenerator &random)
    {
        touch(local, path);
        const QByteArray bytes = _versions.make(QStringLiteral("%1 %2 of \"%3\" in round %4").arg(sideName(local), what, path).arg(_round), random);
        // Every write has a modification time of its own, so that no change hides
        // behind an equal size and time, well in the past, so that no upload waits
        // for a writer that might still be at work.
        const QString full = rootOf(local) + path;
        // A placeholder without its content has no permissions: its owner opens it up to write into it.
        if (local && _setup.vfs && isPartialPlaceholder(full)) {
            QFile::setPermissions(full, QFile::permissions(full) | QFile::ReadOwner | QFile::WriteOwner);
        }
        return writeFile(full, bytes) && FileSystem::setModTime(full, ++_clock);
    }

    /** Supersedes the versions at and below the path on that side: they are removed or replaced on purpose. */
    void supersedeAt(const Tree &tree, const QString &path)
    {
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            if (isAtOrBelow(it.key(), path) && it.value() != directoryMark) {
                _versions.supersede(it.value());
            }
        }
    }

    Outcome done(bool local, const QString &what, bool ok)
    {
        note(sideName(local) + QLatin1Char(' ') + what + (ok ? QString() : QStringLiteral(" FAILED")));
        return ok ? Outcome::Done : Outcome::Failed;
    }

    /** Sometimes a file in a directory just made; what was written, for the log. */
    QString fill(bool local, const QString &directory, bool made)
    {
        if (!made || depthOf(directory) >= maxDepth || _random.bounded(2) == 0) {
            return QString();
        }
        const QString path = join(directory, any(names));
        return write(local, path, QStringLiteral("new file in a new directory")) ? QStringLiteral(" with a file \"%1\"").arg(path)
                                                                                 : QStringLiteral(" (writing \"%1\" FAILED)").arg(path);
    }

    Outcome newFile(bool local, const Tree &tree, const QStringList &directories)
    {
        const QString path = freePath(tree, directories);
        if (path.isEmpty()) {
            return Outcome::NotApplicable;
        }
        return done(local, QStringLiteral("new file \"%1\"").arg(path), write(local, path, QStringLiteral("new file")));
    }

    Outcome editFile(bool local, const Tree &tree, const QStringList &files)
    {
        const QString path = any(files);
        if (path.isEmpty()) {
            return Outcome::NotApplicable;
        }
        if (local && _setup.vfs && isPartialPlaceholder(rootOf(true) + path)) {
            return editPlaceholder(tree, path);
        }
        _versions.supersede(tree.value(path));
        return done(local, QStringLiteral("edit \"%1\"").arg(path), write(local, path, QStringLiteral("edit")));
    }

    Outcome newDirectory(bool local, const Tree &tree, const QStringList &directories)
    {
        const QString path = freePath(tree, directories);
        if (path.isEmpty()) {
            return Outcome::NotApplicable;
        }
        touch(local, path);
        const bool ok = QDir().mkdir(rootOf(local) + path);
        return done(local, QStringLiteral("new directory \"%1\"%2").arg(path, fill(local, path, ok)), ok);
    }

    /** A rename or a move of a file or a directory to a free path, never into itself. */
    Outcome move(bool local, const Tree &tree, const QStringList &sources, const QStringList &directories)
    {
        const QString from = any(sources);
        if (from.isEmpty()) {
            return Outcome::NotApplicable;
        }
        QStringList targets = directories;
        targets.removeIf([&from](const QString &d) { return isAtOrBelow(d, from); });
        const QString to = freePath(tree, targets);
        int deepest = 0;
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            if (isAtOrBelow(it.key(), from)) {
                deepest = qMax(deepest, depthOf(it.key()) - depthOf(from));
            }
        }
        if (to.isEmpty() || depthOf(to) + deepest > maxDepth) {
            return Outcome::NotApplicable;
        }
        touch(local, from);
        touch(local, to);
        const bool moved = local ? renameLocal(from, to) : QDir().rename(rootOf(local) + from, rootOf(local) + to);
        if (moved && local && _setup.vfs) {
            noteMovedStandIns(tree, from, to);
        }
        return done(local, QStringLiteral("move \"%1\" to \"%2\"").arg(from, to), moved);
    }

    /** What the placeholders at and below from stood for, now at to: a removal or an edit there supersedes it. */
    void noteMovedStandIns(const Tree &tree, const QString &from, const QString &to)
    {
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            if (isAtOrBelow(it.key(), from) && it.value() != directoryMark && it.value() != goneVersionMark) {
                _movedStandIns.insert(to + it.key().mid(from.size()), it.value());
            }
        }
    }

    bool removeAt(bool local, const QString &path, bool directory)
    {
        touch(local, path);
        const QString full = rootOf(local) + path;
        return directory ? QDir(full).removeRecursively() : QFile::remove(full);
    }

    Outcome remove(bool local, const Tree &tree, const QStringList &paths)
    {
        const QString path = any(paths);
        if (path.isEmpty()) {
            return Outcome::NotApplicable;
        }
        const bool directory = tree.value(path) == directoryMark;
        supersedeAt(tree, path);
        return done(local, QStringLiteral("remove %1 \"%2\"").arg(directory ? QStringLiteral("directory") : QStringLiteral("file"), path),
            removeAt(local, path, directory));
    }

    /** A file that becomes a directory (sometimes with a file in it), or a directory that becomes a file. */
    Outcome changeType(bool local, const Tree &tree, const QStringList &paths)
    {
        const QString path = any(paths);
        if (path.isEmpty()) {
            return Outcome::NotApplicable;
        }
        const bool directory = tree.value(path) == directoryMark;
        supersedeAt(tree, path);
        if (directory) {
            const bool ok = removeAt(local, path, true) && write(local, path, QStringLiteral("file in place of a directory"));
            return done(local, QStringLiteral("directory \"%1\" becomes a file").arg(path), ok);
        }
        touch(local, path);
        const bool ok = removeAt(local, path, false) && QDir().mkdir(rootOf(local) + path);
        return done(local, QStringLiteral("file \"%1\" becomes a directory%2").arg(path, fill(local, path, ok)), ok);
    }

    /**
     * The local tree as the server should have it: conflict copies stay local,
     * and so do directories that only they keep.
     */
    static Tree synced(const Tree &local, const Tree &remote)
    {
        Tree result = local;
        result.removeIf([](const auto &entry) { return isInConflictCopy(entry.key()); });
        for (auto it = local.cbegin(); it != local.cend(); ++it) {
            if (!Utility::isConflictFile(QStringView(it.key()).mid(it.key().lastIndexOf(QLatin1Char('/')) + 1))) {
                continue;
            }
            for (QString directory = it.key().section(QLatin1Char('/'), 0, -2); !directory.isEmpty() && !remote.contains(directory);
                 directory = directory.section(QLatin1Char('/'), 0, -2)) {
                result.remove(directory);
            }
        }
        return result;
    }

    static QStringList difference(const QStringList &before, const QStringList &after)
    {
        QStringList lines;
        for (const auto &row : before) {
            if (!after.contains(row)) {
                lines.append(QStringLiteral("- ") + row);
            }
        }
        for (const auto &row : after) {
            if (!before.contains(row)) {
                lines.append(QStringLiteral("+ ") + row);
            }
        }
        return lines;
    }

    QRandomGenerator _random;
    QRandomGenerator _hardRandom;
    bool _hardCases;
    std::optional<HardCase> _hardCase; // set up in this round, made in the next
    const ClientSetup _setup;
    std::unique_ptr<VfsSession> _session; // open between runs only
    Folders &_folders;
    qint64 _clock;
    int _round = 0;
    Versions _versions;
    QStringList _log;
    QStringList _touched; // local paths changed and not yet reported
    QStringList _serverChanged; // server paths changed in this round
    Tree _movedStandIns; // local paths of placeholders moved since the last pair -> what they stood for before
};

quint32 seedFromEnvironment()
{
    const QByteArray value = qgetenv("VX_STRESS_SEED");
    if (value == "random") {
        return QRandomGenerator::global()->generate();
    }
    bool ok = false;
    const quint32 seed = value.toUInt(&ok);
    return ok ? seed : 61;
}

// Reads every file named in the list file and prints each one it cannot read.
VX_CHILD_SCENARIO(readEveryListedFile)
{
    QFile list(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no list of files\n");
        return 2;
    }
    for (const QByteArray &path : list.readAll().split('\n')) {
        QFile file(QString::fromUtf8(path));
        if (!path.isEmpty() && (!file.open(QIODevice::ReadOnly) || (file.readAll(), file.error() != QFileDevice::NoError))) {
            std::printf("%s: %s\n", path.constData(), qPrintable(file.errorString()));
        }
    }
    return 0;
}

} // namespace

class TestSyncStress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Hundreds of runs: only the engine's warnings, and the rounds' report.
        if (!qEnvironmentVariableIsSet("VX_STRESS_ENGINE_LOG")) {
            QLoggingCategory::setFilterRules(QStringLiteral("sync.*.info=false\nsync.*.debug=false"));
        }
    }

    void randomChangesOnBothSidesLoseNothing()
    {
        const quint32 seed = seedFromEnvironment();
        const int rounds = qEnvironmentVariableIsSet("VX_STRESS_ROUNDS") ? qEnvironmentVariableIntValue("VX_STRESS_ROUNDS") : 60;
        const bool stepKills = qgetenv("VX_STRESS_KILLS") == "steps";
        const bool kills = qgetenv("VX_STRESS_KILLS") == "1" || stepKills;
        const bool partial = qgetenv("VX_STRESS_PARTIAL") == "1";
        const bool hardCases = qgetenv("VX_STRESS_HARD_CASES") != "0";
        const bool vfs = qgetenv("VX_STRESS_VFS") == "1";
        qInfo("stress seed %u, %d rounds%s%s%s", seed, rounds, stepKills ? ", with kills at steps" : kills ? ", with kills" : "",
            partial ? ", runs told the changed paths" : "", vfs ? ", virtual files" : "");

        Folders f;
        ServerProcess server(f.serverData);
        QVERIFY(server.isRunning());
        ClientSetup setup{f.local, server.address(), false, 64 * 1024};
        setup.vfs = vfs;
        StressRun run(seed, f, hardCases, setup);
        LocalDiscoveryTracker tracker;
        int runMs = 500;
        int runSteps = 50;
        QElapsedTimer total;
        total.start();

        for (int round = 1; round <= rounds; ++round) {
            run.startRound(round);
            setup.tus = run.random().bounded(2) == 1;
            run.note(setup.tus ? QStringLiteral("uploads by TUS") : QStringLiteral("uploads by PUT"));
            QVERIFY2(run.change(true, run.random().bounded(1, 6)) && run.change(false, run.random().bounded(1, 6)), qPrintable(run.log().join('\n')));
            QVERIFY2(!vfs || run.changeAvailabilityWhereServerChanged(), qPrintable(run.log().join('\n')));
            QVERIFY2(run.hardCase(), qPrintable(run.log().join('\n')));

            // A client killed in its run starts again, and its first run reads the
            // whole folder: what the killed run wrote, no watcher reported and the
            // journal may not know.
            bool restarted = false;
            for (int kill = kills ? run.random().bounded(1, 3) : 0; kill > 0; --kill) {
                run.endSession();
                const int killStep = stepKills ? run.random().bounded(1, runSteps + 1) : 0;
                setup.killAtStep = killStep;
                const auto child = ChildProcess::start(QStringLiteral("syncFolder"), setup.toArguments());
                setup.killAtStep = 0;
                QVERIFY(child);
                QElapsedTimer runTime;
                runTime.start();
                const int killAfterMs = stepKills ? 0 : run.random().bounded(0, runMs);
                ChildProcess::Outcome outcome;
                if (stepKills) {
                    // The child ends itself at its step, or runs to its end.
                    outcome = ChildProcess::wait(child.get(), runTimeoutMs);
                    if (!outcome.crashed) {
                        runSteps = qMax(1, stepsOfChild(outcome.standardOutput));
                    }
                } else {
                    child->waitForFinished(killAfterMs);
                    outcome = ChildProcess::kill(child.get());
                }
                if (!outcome.crashed) {
                    runMs = qMax<int>(50, runTime.elapsed());
                }
                restarted = outcome.crashed;
                if (!outcome.crashed) {
                    // The client whose run ended goes on: its next run reads what that run handed on.
                    for (const QString &path : pathsHandedOnByChild(outcome.standardOutput)) {
                        tracker.addTouchedPath(path);
                    }
                }
                if (qEnvironmentVariableIsSet("VX_STRESS_ENGINE_LOG")) {
                    std::fprintf(stderr, "--- log of the run in a child process ---\n%s--- end of the child's log ---\n", outcome.standardError.constData());
                }
                const QString moment = stepKills ? QStringLiteral("at step %1").arg(killStep) : QStringLiteral("after %1 ms").arg(killAfterMs);
                run.note(QStringLiteral("a run %1 %2").arg(outcome.crashed ? QStringLiteral("killed") : QStringLiteral("ended before its kill"), moment));
                QVERIFY2(journalOpensCleanly(f.local), qPrintable(run.log().join('\n')));
                QVERIFY(run.change(true, run.random().bounded(0, 3)) && run.change(false, run.random().bounded(0, 3)));
            }

            run.endSession();
            run.forgetLocalMoves();
            if (partial) {
                run.reportTouchedPaths(tracker);
                setup.tracker = &tracker;
                setup.readAll = restarted;
            }
            const RunResult first = syncWithFollowUps(setup);
            setup.readAll = false;
            const QStringList journalBefore = journalRows(f.local);
            const RunResult second = syncOnce(setup);
            setup.tracker = nullptr;
            const QStringList problems = run.check(first, second, journalBefore);
            if (!problems.isEmpty()) {
                const QString report = QStringLiteral("stress seed %1 failed in round %2 of %3; replay with VX_STRESS_SEED=%1 VX_STRESS_ROUNDS=%2\n%4\n"
                                                      "first run of the pair: %5\nsecond run of the pair: %6\n")
                                           .arg(seed)
                                           .arg(round)
                                           .arg(rounds)
                                           .arg(run.log().join(QLatin1Char('\n')), itemsOf(first).join(QLatin1Char(' ')), itemsOf(second).join(QLatin1Char(' ')));
                // Part of the failure message, not a warning: a long run's engine
                // warnings can use up the test's warning cap and hide it.
                QFAIL(qPrintable(QStringLiteral("seed %1, round %2:\n").arg(seed).arg(round) + problems.join(QLatin1Char('\n')) + QLatin1Char('\n') + report));
            }
        }
        qInfo("%d rounds in %lld ms", rounds, total.elapsed());
    }
};

VX_TEST_MAIN(TestSyncStress)
#include "testsyncstress.moc"
