/*
 * Turns the engine's signals about a run into status announcements, and answers lookups from the
 * same state. Before propagation, the items fill a map of problems and the counts of busy paths. A
 * completion updates the map first and then lowers the count, because the announced status is
 * computed from both and a busy count hides a problem. The end of the run clears the remaining
 * counts, while problems stay until the next run replaces the map. Paths touched between runs are
 * kept as dirty and looked up as syncing until then.
 */
#include "syncfilestatustracker.h"

#include "syncengine.h"

#include "common/asserts.h"
#include "common/filesystembase.h"
#include "common/syncjournaldb.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

namespace VXS {

// The threshold is info, so the debug lines below stay silent until a logging rule enables them.
Q_LOGGING_CATEGORY(lcStatusTracker, "sync.statustracker", QtInfoMsg)

namespace {
    Qt::CaseSensitivity pathCaseSensitivity()
    {
        return Utility::fsCasePreservingButCaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    }

    // Differs from SyncFileItem::hasErrorStatus(): a SoftError or an error text alone does not
    // count here, while a blacklisted item does.
    bool hasErrorStatus(const SyncFileItem &item)
    {
        const auto status = item._status;
        return item.instruction() == CSYNC_INSTRUCTION_ERROR || status == SyncFileItem::FatalError || status == SyncFileItem::NormalError
            || status == SyncFileItem::DetailError || status == SyncFileItem::BlacklistedError || item._hasBlacklistEntry;
    }

    // Conflicts and undone changes share the excluded tag with ignored files. recordProblemOf()
    // asks for errors first, so a conflict with a blacklist entry is recorded as an error.
    bool hasExcludedStatus(const SyncFileItem &item)
    {
        const auto status = item._status;
        return item.instruction() == CSYNC_INSTRUCTION_IGNORE || status == SyncFileItem::Conflict || status == SyncFileItem::FileIgnored
            || status == SyncFileItem::Restoration;
    }

    // Decides whether an item takes part in the busy counts, both when the run starts and when the
    // item completes.
    bool isPropagating(const SyncFileItem &item)
    {
        const auto instruction = item.instruction();
        return instruction != CSYNC_INSTRUCTION_NONE && instruction != CSYNC_INSTRUCTION_UPDATE_METADATA
            && instruction != CSYNC_INSTRUCTION_IGNORE && instruction != CSYNC_INSTRUCTION_ERROR;
    }

    SyncFileStatusTracker::SharedFlag sharedFlagOf(const RemotePermissions &permissions)
    {
        return permissions.hasPermission(RemotePermissions::Shared) ? SyncFileStatusTracker::Shared : SyncFileStatusTracker::NotShared;
    }

    /** The parent directory's path, the root ("") for a top-level path. */
    QString parentPath(const QString &relativePath)
    {
        const auto slash = relativePath.lastIndexOf(QLatin1Char('/'));
        return slash > 0 ? relativePath.left(slash) : QString();
    }

    // Directory statuses announced per turn of the event loop: each costs a
    // journal read and a look at the disk.
    constexpr qsizetype announcementsPerTurn = 256;
}

bool SyncFileStatusTracker::PathComparator::operator()(const QString &lhs, const QString &rhs) const
{
    // Read once and then fixed, because a map's order must not change while it holds entries. It
    // has to agree with _caseSensitivity, which the prefix tests on the same map use.
    static const Qt::CaseSensitivity sensitivity = pathCaseSensitivity();
    return lhs.compare(rhs, sensitivity) < 0;
}

SyncFileStatusTracker::SyncFileStatusTracker(SyncEngine *syncEngine)
    : _syncEngine(syncEngine)
    , _caseSensitivity(pathCaseSensitivity())
    , _announceTimer(new QTimer(this))
{
    _announceTimer->setSingleShot(true);
    // With a zero interval the timer fires on the next pass of the event loop; being single-shot,
    // it must be started again for each further slice.
    _announceTimer->setInterval(0);
    connect(_announceTimer, &QTimer::timeout, this, &SyncFileStatusTracker::announceQueued);
    connect(syncEngine, &SyncEngine::aboutToPropagate, this, &SyncFileStatusTracker::slotAboutToPropagate);
    connect(syncEngine, &SyncEngine::itemCompleted, this, &SyncFileStatusTracker::slotItemCompleted);
    // Connected before slotSyncEngineRunningChanged(), and Qt calls slots in the order of
    // connection, so the counts are already cleared when the root's status is announced at the end
    // of a run.
    connect(syncEngine, &SyncEngine::finished, this, &SyncFileStatusTracker::slotSyncFinished);
    connect(syncEngine, &SyncEngine::started, this, &SyncFileStatusTracker::slotSyncEngineRunningChanged);
    connect(syncEngine, &SyncEngine::finished, this, &SyncFileStatusTracker::slotSyncEngineRunningChanged);
}

// Gives the path's own tag if it has one, otherwise a warning if an error lies below it. With
// errors at "dir x" and "dir/b" and an exclusion at "dir/a", a lookup of "dir" passes over "dir x"
// and "dir/a" and returns the warning at "dir/b".
SyncFileStatus::SyncFileStatusTag SyncFileStatusTracker::lookupProblem(const QString &pathToMatch, const ProblemsMap &problemMap) const
{
    for (auto it = problemMap.lower_bound(pathToMatch); it != problemMap.end(); ++it) {
        const QString &problemPath = it->first;
        if (problemPath.compare(pathToMatch, _caseSensitivity) == 0) {
            return it->second;
        }
        if (!problemPath.startsWith(pathToMatch, _caseSensitivity)) {
            break;
        }
        // A shared prefix is not enough, as "dir x" is a sibling of "dir". The index is in range
        // because an exact match has returned above, so the problem path is longer here. The root
        // has no slash to look for and is tested first.
        const bool isDescendant = pathToMatch.isEmpty() || problemPath.at(pathToMatch.size()) == QLatin1Char('/');
        if (it->second == SyncFileStatus::StatusError && isDescendant) {
            return SyncFileStatus::StatusWarning;
        }
    }
    return SyncFileStatus::StatusNone;
}

SyncFileStatus SyncFileStatusTracker::fileStatus(const QString &relativePath)
{
    return statusOf(relativePath, ExclusionCheck::OnDisk);
}

SyncFileStatus SyncFileStatusTracker::ancestorStatus(const QString &relativePath)
{
    return statusOf(relativePath, ExclusionCheck::ByName);
}

// The order of the tests sets the precedence: a path absent from disk has no status even if a
// problem is recorded for it, exclusion hides a pending change, and a pending change hides
// recorded problems.
SyncFileStatus SyncFileStatusTracker::statusOf(const QString &relativePath, ExclusionCheck exclusionCheck)
{
    VX_ASSERT(!relativePath.endsWith(QLatin1Char('/')));
    if (relativePath.isEmpty()) {
        return resolveSyncAndErrorStatus(QString(), NotShared, PathKnown);
    }
    const QString absolutePath = getSystemDestination(relativePath);
    if (!QFileInfo::exists(absolutePath)) {
        return SyncFileStatus::StatusNone;
    }
    const bool excluded = exclusionCheck == ExclusionCheck::OnDisk ? _syncEngine->isExcluded(absolutePath)
                                                                   : _syncEngine->wouldBeExcluded(absolutePath, ItemTypeDirectory);
    if (excluded) {
        return SyncFileStatus::StatusExcluded;
    }
    if (_dirtyPaths.contains(relativePath)) {
        return SyncFileStatus::StatusSync;
    }
    SyncJournalFileRecord record;
    if (_syncEngine->journal()->getFileRecord(relativePath, &record) && record.isValid()) {
        return resolveSyncAndErrorStatus(relativePath, sharedFlagOf(record._remotePerm), PathKnown);
    }
    // Not in the journal, so the path is not called up to date; it still shows as syncing or with
    // a problem if either applies.
    return resolveSyncAndErrorStatus(relativePath, NotShared, PathUnknown);
}

SyncFileStatus SyncFileStatusTracker::resolveSyncAndErrorStatus(const QString &relativePath, SharedFlag sharedState, PathKnownFlag isPathKnown)
{
    SyncFileStatus status = isPathKnown == PathKnown ? SyncFileStatus::StatusUpToDate : SyncFileStatus::StatusNone;
    // Syncing wins over a problem. A directory with a failed child therefore keeps showing as
    // syncing until its count reaches zero, and the announcement made then brings the warning.
    if (syncCount(relativePath) != 0) {
        status.set(SyncFileStatus::StatusSync);
    } else if (const auto problem = lookupProblem(relativePath, _syncProblems); problem != SyncFileStatus::StatusNone) {
        status.set(problem);
    }
    VX_ASSERT_X(sharedState != UnknownShared, "The shared status needs to have been fetched from a SyncFileItem or the DB at this point.");
    if (sharedState == Shared) {
        status.setShared(true);
    }
    return status;
}

bool SyncFileStatusTracker::hasErrorBelow(const QString &directory) const
{
    // The added slash keeps out the directory's own entry and siblings such as "dir x", so an
    // error of the directory itself is not taken for one below it.
    const QString prefix = directory.isEmpty() ? QString() : directory + QLatin1Char('/');
    // Paths below the directory follow each other in the map, from the prefix on.
    for (auto it = _syncProblems.lower_bound(prefix); it != _syncProblems.end(); ++it) {
        if (!it->first.startsWith(prefix, _caseSensitivity)) {
            break;
        }
        if (it->second == SyncFileStatus::StatusError) {
            return true;
        }
    }
    return false;
}

// A directory that has an error below it shows the warning already, whatever
// another error below adds, and so does every directory above it: the walk
// up ends there.
void SyncFileStatusTracker::invalidateParentPaths(const QString &path)
{
    QString parent = path;
    do {
        parent = parentPath(parent);
        // With an error recorded at "a/b/x", a new one at "a/c/y" queues "a/c" and stops at "a",
        // which shows its warning already.
        if (hasErrorBelow(parent)) {
            return;
        }
        queueAnnouncement(parent);
    } while (!parent.isEmpty());
}

// Runs when _syncProblems already holds the new run's problems, so an error found below a
// directory means its warning stays. If errors at "a/b" and "a/c" are both gone, the first call
// queues "a" and the root, and the second stops at "a".
void SyncFileStatusTracker::invalidateParentPathsOfGoneError(const QString &path, QSet<QString> *seen)
{
    QString parent = path;
    do {
        parent = parentPath(parent);
        // Above a directory seen for an earlier error, everything is seen or keeps its warning.
        if (seen->contains(parent) || hasErrorBelow(parent)) {
            return;
        }
        seen->insert(parent);
        queueAnnouncement(parent);
    } while (!parent.isEmpty());
}

void SyncFileStatusTracker::queueAnnouncement(const QString &relativePath)
{
    if (_queued.contains(relativePath)) {
        return;
    }
    // The set mirrors the list: it makes the duplicate test cheap, while the list keeps the order.
    // Both must change together.
    _queued.insert(relativePath);
    _queuedAnnouncements.append(relativePath);
    if (!_announceTimer->isActive()) {
        _announceTimer->start();
    }
}

void SyncFileStatusTracker::announceQueued()
{
    // 600 queued directories leave in three turns, of 256, 256 and 88.
    for (qsizetype n = 0; n < announcementsPerTurn && !_queuedAnnouncements.isEmpty(); ++n) {
        const QString path = _queuedAnnouncements.takeFirst();
        // Removed before the signal goes out, so a change made while receivers run can queue the
        // same path again.
        _queued.remove(path);
        Q_EMIT fileStatusChanged(getSystemDestination(path), ancestorStatus(path));
    }
    if (!_queuedAnnouncements.isEmpty()) {
        _announceTimer->start();
    }
}

QString SyncFileStatusTracker::getSystemDestination(const QString &relativePath) const
{
    // Plain concatenation, so localPath() has to end with a slash. For the root's empty path that
    // slash is left at the end and is cut off below.
    QString systemPath = _syncEngine->localPath() + relativePath;
    if (systemPath.endsWith(QLatin1Char('/'))) {
        systemPath.chop(1);
    }
    return systemPath;
}

void SyncFileStatusTracker::emitStatusOf(const QString &relativePath, SharedFlag sharedState)
{
    // The shared flag is unknown only for the directories above an item of the run.
    const SyncFileStatus status =
        sharedState == UnknownShared ? ancestorStatus(relativePath) : resolveSyncAndErrorStatus(relativePath, sharedState, PathKnown);
    Q_EMIT fileStatusChanged(getSystemDestination(relativePath), status);
}

int SyncFileStatusTracker::syncCount(const QString &relativePath) const
{
    // value() yields 0 for a path without an entry and does not insert one.
    return (_syncingItems.contains(relativePath) ? 1 : 0) + _syncingChildren.value(relativePath);
}

// The count falls by one whichever part holds it; the source only says which
// part goes first.
bool SyncFileStatusTracker::takeOneFromSyncCount(const QString &relativePath, CountSource source)
{
    const auto children = _syncingChildren.find(relativePath);
    // An own item leaves the set first. A child's change reaches the set only when no child count
    // is left, and an own item missing from the set falls through to the child count.
    if ((source == OwnItem || children == _syncingChildren.end()) && _syncingItems.remove(relativePath)) {
        return true;
    }
    if (children == _syncingChildren.end()) {
        return false;
    }
    // Entries at zero are erased, so a path found in the hash has a count of at least one.
    if (--children.value() == 0) {
        _syncingChildren.erase(children);
    }
    return true;
}

// Climbs to the parent only when the path turns from idle to busy, so a directory counts its busy
// children and not everything below them. If "a/b" turns busy, "a" and the root get 1 each; when
// "a/c" follows, "a" goes to 2 and the climb ends there.
void SyncFileStatusTracker::incSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedState, CountSource source)
{
    VX_ASSERT(!relativePath.endsWith(QLatin1Char('/')));
    const bool wasBusy = syncCount(relativePath) != 0;
    // A second own item for the same path cannot enter the set again, so it is added to the child
    // count and the total stays right.
    if (source == OwnItem && !_syncingItems.contains(relativePath)) {
        _syncingItems.insert(relativePath);
    } else {
        ++_syncingChildren[relativePath];
    }
    if (wasBusy) {
        return;
    }
    emitStatusOf(relativePath, sharedState);
    if (!relativePath.isEmpty()) {
        incSyncCountAndEmitStatusChanged(parentPath(relativePath), UnknownShared, ChildPath);
    }
}

// Mirrors the increase: with "a" at 2, the end of "a/b" leaves it at 1 and announces nothing above
// "a/b". The end of "a/c" takes "a" to 0, announces it and goes on to the root.
void SyncFileStatusTracker::decSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedState, CountSource source)
{
    VX_ASSERT(!relativePath.endsWith(QLatin1Char('/')));
    // Without a count there is nothing to lower, and the parents must keep theirs.
    if (!takeOneFromSyncCount(relativePath, source)) {
        return;
    }
    if (syncCount(relativePath) != 0) {
        return;
    }
    emitStatusOf(relativePath, sharedState);
    if (!relativePath.isEmpty()) {
        decSyncCountAndEmitStatusChanged(parentPath(relativePath), UnknownShared, ChildPath);
    }
}

bool SyncFileStatusTracker::recordProblemOf(const SyncFileItem &item)
{
    const QString destination = item.destination();
    if (hasErrorStatus(item)) {
        // Judged before the error is in the map: which directories above it had one already.
        invalidateParentPaths(destination);
        _syncProblems[destination] = SyncFileStatus::StatusError;
        return true;
    }
    // The directories above are not announced, since lookupProblem() raises a warning for errors
    // alone.
    if (hasExcludedStatus(item)) {
        _syncProblems[destination] = SyncFileStatus::StatusExcluded;
        return true;
    }
    return false;
}

void SyncFileStatusTracker::slotAboutToPropagate(const SyncFileItemSet &items)
{
    VX_ASSERT(_syncingItems.isEmpty() && _syncingChildren.isEmpty());
    ProblemsMap oldProblems;
    // The new run starts with an empty map, so statuses announced in the loop reflect its own
    // problems. The old map is kept to find the problems that are gone.
    std::swap(_syncProblems, oldProblems);

    for (const auto &item : items) {
        qCDebug(lcStatusTracker) << "Investigating" << item->destination() << item->_status << item->instruction();
        _dirtyPaths.remove(item->destination());
        // A renamed item may have been touched under either name, so both are cleared.
        _dirtyPaths.remove(item->_originalFile);
        recordProblemOf(*item);
        if (isPropagating(*item)) {
            incSyncCountAndEmitStatusChanged(item->destination(), sharedFlagOf(item->_remotePerm), OwnItem);
        } else {
            emitStatusOf(item->destination(), sharedFlagOf(item->_remotePerm));
        }
    }

    // Emptied before the loop, because statusOf() reports any path still in the set as syncing.
    // What is left was touched but has no item in this run, and gets its real status back here.
    const QSet<QString> oldDirtyPaths = std::exchange(_dirtyPaths, {});
    for (const auto &path : oldDirtyPaths) {
        Q_EMIT fileStatusChanged(getSystemDestination(path), fileStatus(path));
    }

    QSet<QString> seenParents;
    for (const auto &[path, tag] : oldProblems) {
        // Still a problem in this run, so the loop over the items has announced it already.
        if (_syncProblems.count(path) != 0) {
            continue;
        }
        if (tag == SyncFileStatus::StatusError) {
            invalidateParentPathsOfGoneError(path, &seenParents);
        }
        Q_EMIT fileStatusChanged(getSystemDestination(path), fileStatus(path));
    }
}

void SyncFileStatusTracker::slotItemCompleted(const SyncFileItemPtr &item)
{
    qCDebug(lcStatusTracker) << "Item completed" << item->destination() << item->_status << item->instruction();
    if (!recordProblemOf(*item)) {
        // Clears an error or exclusion recorded earlier for this destination. It has to happen
        // before the announcement below, which reads the map.
        _syncProblems.erase(item->destination());
    }
    if (isPropagating(*item)) {
        decSyncCountAndEmitStatusChanged(item->destination(), sharedFlagOf(item->_remotePerm), OwnItem);
    } else {
        emitStatusOf(item->destination(), sharedFlagOf(item->_remotePerm));
    }
}

void SyncFileStatusTracker::slotPathTouched(const QString &fileName)
{
    const QString folderPath = _syncEngine->localPath();
    VX_ASSERT(fileName.startsWith(folderPath));
    // Stores the path relative to the folder: with "/sync/" as the local path, "/sync/a/b" becomes
    // "a/b". It stays in the set until the next slotAboutToPropagate().
    _dirtyPaths.insert(fileName.mid(folderPath.size()));
    Q_EMIT fileStatusChanged(fileName, SyncFileStatus::StatusSync);
}

void SyncFileStatusTracker::slotAddSilentlyExcluded(const QString &folderPath)
{
    // Recorded first, so that the status computed for the signal finds the entry.
    _syncProblems[folderPath] = SyncFileStatus::StatusExcluded;
    Q_EMIT fileStatusChanged(getSystemDestination(folderPath), resolveSyncAndErrorStatus(folderPath, NotShared, PathKnown));
}

void SyncFileStatusTracker::slotSyncFinished()
{
    // Both containers are emptied before any status is computed, otherwise fileStatus() would
    // still report these paths as syncing. They hold the paths whose count did not fall to zero
    // during the run.
    const QSet<QString> oldItems = std::exchange(_syncingItems, {});
    const QHash<QString, int> oldChildren = std::exchange(_syncingChildren, {});
    for (const auto &path : oldItems) {
        Q_EMIT fileStatusChanged(getSystemDestination(path), fileStatus(path));
    }
    for (auto it = oldChildren.cbegin(); it != oldChildren.cend(); ++it) {
        // A directory can be in both containers and is announced once.
        if (!oldItems.contains(it.key())) {
            Q_EMIT fileStatusChanged(getSystemDestination(it.key()), fileStatus(it.key()));
        }
    }
}

void SyncFileStatusTracker::slotSyncEngineRunningChanged()
{
    // Announces the folder itself both when a run starts and when it ends, whether or not an item
    // changed its count.
    Q_EMIT fileStatusChanged(getSystemDestination(QString()), resolveSyncAndErrorStatus(QString(), NotShared, PathKnown));
}

} // namespace VXS
