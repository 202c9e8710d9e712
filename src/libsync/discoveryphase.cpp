/*
 * Runs the discovery as a chain of root jobs, one at a time, and keeps the records that decide
 * what happens to deleted, renamed and replaced paths. Each finished root job hands over its
 * directory item and makes room for the next parked directory; finished() goes out once none is
 * parked. A parked directory moves from _queuedDeletedDirectories to _startedDeletedDirectories
 * just before its job starts: until then its job can still be dropped, afterwards only its item
 * can be changed. New items that took a placeholder's place are tracked beside these maps, and
 * several lookups change their answer at that same moment.
 */
#include "discoveryphase.h"

#include "account.h"
#include "discovery.h"
#include "discoverylogging.h"

#include "common/asserts.h"
#include "common/utility.h"

#include <QtCore/QMetaEnum>

namespace VXS {

// Info and warnings of this category show by default; debug output has to be switched on.
Q_LOGGING_CATEGORY(lcDiscovery, "sync.discovery", QtInfoMsg)

namespace {
    // The states in which a recorded deletion may be reset to NONE. Besides a plain REMOVE these
    // are a virtual file or a restoration marked NEW, and a blacklisted item marked IGNORE.
    // reportInconsistentDeletion logs the same conditions one by one, so change both together.
    bool isAllowedCancelledInstruction(const SyncFileItem &item)
    {
        const auto instruction = item.instruction();
        return instruction == CSYNC_INSTRUCTION_REMOVE || (item._type == ItemTypeVirtualFile && instruction == CSYNC_INSTRUCTION_NEW)
            || (item._isRestoration && instruction == CSYNC_INSTRUCTION_NEW)
            || (item._hasBlacklistEntry && instruction == CSYNC_INSTRUCTION_IGNORE);
    }

    // Needs an enum known to Qt's meta-object system; a value without a declared key gives a null
    // pointer.
    template <typename Enum>
    const char *enumName(Enum value)
    {
        return QMetaEnum::fromType<Enum>().valueToKey(value);
    }
}

// Replaces the nearest renamed ancestor, trying the longest prefix first. With "a" renamed to "b",
// "a/x/f" tries "a/x", then "a", and becomes "b/x/f". The path itself is not looked up, only the
// directories above it; without a match it comes back unchanged.
QString adjustRenamedPath(const QHash<QString, QString> &renamedItems, const QString &path)
{
    qsizetype slashPos = path.size();
    while ((slashPos = path.lastIndexOf(QLatin1Char('/'), slashPos - 1)) > 0) {
        const auto it = renamedItems.constFind(path.left(slashPos));
        if (it != renamedItems.cend()) {
            return *it + path.mid(slashPos);
        }
    }
    return path;
}

DiscoveryPhase::DiscoveryPhase(Account *account, const SyncOptions &options, const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , _syncOptions(options)
    , _baseUrl(baseUrl)
    , _account(account)
{
}

void DiscoveryPhase::startJob(ProcessDirectoryJob *job)
{
    // A second root job would overwrite the pointer to the first, so the previous one must have
    // finished.
    VX_ENFORCE(!_currentRootJob);
    connect(job, &ProcessDirectoryJob::finished, this, &DiscoveryPhase::currentRootJobFinished);
    // Set before start(), so that the job is already known as the current one when its work
    // begins.
    _currentRootJob = job;
    job->start();
}

void DiscoveryPhase::currentRootJobFinished()
{
    auto *job = qobject_cast<ProcessDirectoryJob *>(sender());
    VX_ENFORCE(_currentRootJob == sender());
    // Cleared before the next startJob(), which enforces that no root job is current.
    _currentRootJob = nullptr;
    if (job->_dirItem) {
        Q_EMIT itemDiscovered(job->_dirItem);
    }
    // Deferred, because the job is still emitting the signal that led here.
    job->deleteLater();

    if (_queuedDeletedDirectories.isEmpty()) {
        Q_EMIT finished();
        return;
    }
    const QString path = nextParkedDirectory();
    // Taking the job out of the queue keeps findAndCancelDeletedJob() and keepOnServerUntilMoved()
    // from deleting it while it runs.
    auto *next = _queuedDeletedDirectories.take(path);
    // From here on a new item at this path no longer waits for a placeholder's move, and its item
    // stays reachable for keepOnServerUntilMoved().
    _startedDeletedDirectories.insert(path, next->_dirItem);
    startJob(next);
}

// Expects at least one parked directory. Say "a" was removed here, "b" is a new item waiting for a
// move and "c" was removed by the server: "c" runs first, then "b", then "a".
QString DiscoveryPhase::nextParkedDirectory() const
{
    // QMap keeps its keys in code-unit order: the smallest path of each kind runs first.
    if (_newItemsInPlaceholdersPlace.isEmpty()) {
        // Nothing waits for a move: no look at every parked directory for each one started.
        return _queuedDeletedDirectories.firstKey();
    }
    const QList<QString> paths = _queuedDeletedDirectories.keys();
    const auto waitsForMove = [this](const QString &path) { return newItemWaitsForMoveOfPlaceholder(path); };
    if (std::none_of(paths.cbegin(), paths.cend(), waitsForMove)) {
        return paths.first();
    }
    // A placeholder moved into a directory the server removed turns up only in
    // that directory's job: it must claim its old place before a new directory
    // waiting there gives up waiting. A directory removed here holds nothing
    // the user moved, so its job finds no move; a new item's job may find one
    // that claims that directory as its source (the user moved it into the new
    // item), and runs before it.
    const auto goneHere = [this](const QString &path) {
        const SyncFileItem &item = *_queuedDeletedDirectories.value(path)->_dirItem;
        return item.instruction() == CSYNC_INSTRUCTION_REMOVE && item._direction == SyncFileItem::Up;
    };
    for (const QString &path : paths) {
        if (!waitsForMove(path) && !goneHere(path)) {
            return path;
        }
    }
    for (const QString &path : paths) {
        if (waitsForMove(path)) {
            return path;
        }
    }
    return paths.first();
}

void DiscoveryPhase::scheduleMoreJobs()
{
    // At least one job may run, even when the option is zero or negative. With a limit of 6 and 4
    // active jobs, 2 more are asked for.
    const int limit = qMax(1, _syncOptions._parallelNetworkJobs);
    if (_currentRootJob && _currentlyActiveJobs < limit) {
        _currentRootJob->processSubJobs(limit - _currentlyActiveJobs);
    }
}

// Withdraws the deletion recorded for exactly this path, whether as an item or as a parked job.
// Returns whether there was one, and its etag; if both exist, the parked job's etag wins.
std::pair<bool, QByteArray> DiscoveryPhase::findAndCancelDeletedJob(const QString &originalPath)
{
    bool found = false;
    QByteArray oldEtag;
    if (const auto it = _deletedItem.find(originalPath); it != _deletedItem.end()) {
        SyncFileItem &item = **it;
        // An ignored virtual file keeps its instruction; only its entry is dropped.
        const bool virtualFileKeepsIgnore = item.instruction() == CSYNC_INSTRUCTION_IGNORE && item._type == ItemTypeVirtualFile;
        if (!virtualFileKeepsIgnore) {
            if (isAllowedCancelledInstruction(item)) {
                item.setInstruction(CSYNC_INSTRUCTION_NONE);
            } else {
                // This returns normally, so the entry is still erased and reported as found.
                reportInconsistentDeletion(originalPath, item);
            }
        }
        oldEtag = item._etag;
        _deletedItem.erase(it);
        found = true;
    }
    // A job parked for a waiting new item is no deletion and must stay queued.
    if (!newItemWaitsForMoveOfPlaceholder(originalPath)) {
        if (auto *job = _queuedDeletedDirectories.take(originalPath)) {
            // Read before the delete, which ends the job's hold on its item.
            oldEtag = job->_dirItem->_etag;
            delete job;
            found = true;
        }
    }
    return {found, oldEtag};
}

// Withdraws what would remove the path, or something below it, on the server, so that a later run
// can still move it from there. Returns true if anything was withdrawn.
bool DiscoveryPhase::keepOnServerUntilMoved(const QString &path)
{
    bool kept = findAndCancelDeletedJob(path).first;
    // The slash keeps siblings out: for "a", "a/x" matches but "ab" does not.
    const QString below = path + QLatin1Char('/');
    const auto removesOnServer = [](const SyncFileItem &item) {
        return item.instruction() == CSYNC_INSTRUCTION_REMOVE && item._direction == SyncFileItem::Up;
    };
    for (auto it = _deletedItem.begin(); it != _deletedItem.end();) {
        if (it.key().startsWith(below) && removesOnServer(**it)) {
            (*it)->setInstruction(CSYNC_INSTRUCTION_NONE);
            // Erasing invalidates the iterator, so the loop goes on from the one erase() returns.
            it = _deletedItem.erase(it);
            kept = true;
        } else {
            ++it;
        }
    }
    for (auto it = _queuedDeletedDirectories.begin(); it != _queuedDeletedDirectories.end();) {
        if (it.key().startsWith(below) && !newItemWaitsForMoveOfPlaceholder(it.key())) {
            delete it.value();
            it = _queuedDeletedDirectories.erase(it);
            kept = true;
        } else {
            ++it;
        }
    }
    // A parked directory's removal, reported already, still waits for the
    // propagation: one that would take the path along on the server stays.
    for (auto it = _startedDeletedDirectories.cbegin(); it != _startedDeletedDirectories.cend(); ++it) {
        const QString &started = it.key();
        // For path "a/b" this matches "a/b" itself, "a/b/c" below it and "a" above it, but not
        // "a/bc".
        const bool holdsOrIsHeld = started == path || started.startsWith(below) || path.startsWith(started + QLatin1Char('/'));
        if (holdsOrIsHeld && removesOnServer(**it)) {
            qCInfo(lcDiscovery) << "The removal of" << started << "waits: what moved from" << path << "moves in a later run";
            (*it)->setInstruction(CSYNC_INSTRUCTION_NONE);
            kept = true;
        }
    }
    return kept;
}

bool DiscoveryPhase::holdsForbiddenDelete(const QString &directory) const
{
    // Entries end in '/': the first one after the directory's own is below it, if any is.
    const QString below = directory + QLatin1Char('/');
    // upper_bound() skips the directory's own entry. With "a/", "a/b/" and "b/" in the set, "a"
    // finds "a/b/" and gives true, while "b" reaches the end and gives false.
    const auto it = _forbiddenDeletes.upper_bound(below);
    return it != _forbiddenDeletes.cend() && it->startsWith(below);
}

namespace {
    /** As for a file of the user's that meets a server directory: the file goes aside, the directory stays. */
    void keepServerDirectoryFromFile(SyncFileItem &item)
    {
        // Only an upload that turns a directory into a file is changed. Once changed, the item no
        // longer passes this check, so repeated calls do no harm.
        if (item.instruction() != CSYNC_INSTRUCTION_TYPE_CHANGE || item._direction != SyncFileItem::Up || item.isDirectory()) {
            return;
        }
        qCInfo(lcDiscovery) << "The file in place of the directory" << item._file << "goes aside: a source below it stays on the server";
        // Instruction, type and direction change together: the item now stands for the server's
        // directory coming down, no longer for the file going up.
        item.setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        item._type = ItemTypeDirectory;
        item._direction = SyncFileItem::Down;
    }
}

// Deletes already forbidden below the path take effect at once; for later ones
// keepServerDirectoriesAbove() finds the item through this map.
void DiscoveryPhase::noteDirectoryMadeFile(const QString &path, const SyncFileItemPtr &item)
{
    _directoriesMadeFiles.insert(path, item);
    if (holdsForbiddenDelete(path)) {
        keepServerDirectoryFromFile(*item);
    }
}

void DiscoveryPhase::keepServerDirectoriesAbove(const QString &path)
{
    if (_directoriesMadeFiles.isEmpty()) {
        return;
    }
    // Visits every ancestor without stopping at the first match: "a/b/c" looks up "a/b" and "a".
    // Stopping at slash 0 also keeps the start index from going negative, which would count from
    // the end.
    for (auto slash = path.lastIndexOf(QLatin1Char('/')); slash > 0; slash = path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        if (const auto it = _directoriesMadeFiles.constFind(path.left(slash)); it != _directoriesMadeFiles.cend()) {
            keepServerDirectoryFromFile(**it);
        }
    }
}

// A later call for the same path replaces the earlier entry. An item that gives way waits only
// until its parked job starts; one that doesn't holds the place from the beginning.
void DiscoveryPhase::noteNewItemInPlaceholdersPlace(const QString &path, const SyncFileItemPtr &item, bool givesWay)
{
    _newItemsInPlaceholdersPlace.insert(path, {item, givesWay});
}

// For a noted path, exactly one of this and newItemWaitsForMoveOfPlaceholder() is true; for any
// other path both are false.
bool DiscoveryPhase::newItemKeepsPlaceholdersPlace(const QString &path) const
{
    const auto it = _newItemsInPlaceholdersPlace.constFind(path);
    return it != _newItemsInPlaceholdersPlace.cend() && (!it->givesWay || isParkedDeletionStarted(path));
}

bool DiscoveryPhase::newItemWaitsForMoveOfPlaceholder(const QString &path) const
{
    const auto it = _newItemsInPlaceholdersPlace.constFind(path);
    return it != _newItemsInPlaceholdersPlace.cend() && it->givesWay && !isParkedDeletionStarted(path);
}

void DiscoveryPhase::giveNewItemsPlaceToMovedPlaceholder(const QString &path)
{
    if (!newItemWaitsForMoveOfPlaceholder(path)) {
        return;
    }
    // A directory's job never starts: nothing below it is looked at in this run.
    delete _queuedDeletedDirectories.take(path);
    // Taking the entry out ends the waiting, so a second call for this path returns early.
    _newItemsInPlaceholdersPlace.take(path).item->setInstruction(CSYNC_INSTRUCTION_NONE);
    qCInfo(lcDiscovery) << "The new item at" << path << "goes up in the next run, after the placeholder's move";
    // The new item is left out of this run, so another one has to pick it up.
    _anotherSyncNeeded = true;
}

// Looks among the recorded items first, then among the parked directories. A waiting new item is
// passed over, as its id is not that of something deleted. Empty if nothing is found.
QByteArray DiscoveryPhase::deletedFileId(const QString &originalPath) const
{
    if (const auto it = _deletedItem.constFind(originalPath); it != _deletedItem.cend()) {
        return (*it)->_fileId;
    }
    if (const auto *job = _queuedDeletedDirectories.value(originalPath); job && !newItemWaitsForMoveOfPlaceholder(originalPath)) {
        return job->_dirItem->_fileId;
    }
    return {};
}

// Consults the recorded items only; a parked directory's etag comes from
// findAndCancelDeletedJob().
QByteArray DiscoveryPhase::deletedFileEtag(const QString &originalPath) const
{
    const auto it = _deletedItem.constFind(originalPath);
    return it != _deletedItem.cend() ? QByteArray((*it)->_etag) : QByteArray();
}

void DiscoveryPhase::reportInconsistentDeletion(const QString &path, const SyncFileItem &item)
{
    const auto instruction = item.instruction();
    qCWarning(lcDiscovery) << "VX_ENFORCE(FAILING)" << path;
    qCWarning(lcDiscovery) << "instruction == CSYNC_INSTRUCTION_REMOVE" << (instruction == CSYNC_INSTRUCTION_REMOVE);
    qCWarning(lcDiscovery) << "(item->_type == ItemTypeVirtualFile && instruction == CSYNC_INSTRUCTION_NEW)"
                           << (item._type == ItemTypeVirtualFile && instruction == CSYNC_INSTRUCTION_NEW);
    qCWarning(lcDiscovery) << "(item->_isRestoration && instruction == CSYNC_INSTRUCTION_NEW)"
                           << (item._isRestoration && instruction == CSYNC_INSTRUCTION_NEW);
    qCWarning(lcDiscovery) << "(item->_hasBlacklistEntry && instruction == CSYNC_INSTRUCTION_IGNORE)"
                           << (item._hasBlacklistEntry && instruction == CSYNC_INSTRUCTION_IGNORE);
    qCWarning(lcDiscovery) << "instruction" << enumName(instruction);
    qCWarning(lcDiscovery) << "item->_type" << enumName(item._type);
    qCWarning(lcDiscovery) << "item->_isRestoration " << item._isRestoration;
    qCWarning(lcDiscovery) << "item->_remotePerm" << item._remotePerm.toString();
    // One run's inconsistent decision must not end the client: this run stops, the next one starts afresh.
    Q_EMIT fatalError(tr("Internal error: the discovery of \"%1\" reached inconsistent decisions").arg(path));
}

// Down looks in the remote renames, any other direction in the local ones. The qualified call is
// needed because this member hides the free function of the same name.
QString DiscoveryPhase::adjustRenamedPath(const QString &path, SyncFileItem::Direction direction) const
{
    return VXS::adjustRenamedPath(direction == SyncFileItem::Down ? _renamedItemsRemote : _renamedItemsLocal, path);
}

// Matches the exact path only; a renamed parent does not count.
bool DiscoveryPhase::isRenamed(const QString &path) const
{
    return _renamedItemsLocal.contains(path) || _renamedItemsRemote.contains(path);
}

// Stays true after the job has finished, and also covers new directories that were parked, not
// just deletions.
bool DiscoveryPhase::isParkedDeletionStarted(const QString &path) const
{
    return _startedDeletedDirectories.contains(path);
}

void DiscoveryPhase::setSelectiveSyncBlackList(const QStringList &list)
{
    // Kept sorted for the search in isInSelectiveSyncBlackList(), which compares against entries
    // ending in '/'.
    _selectiveSyncBlackList = std::set<QString>(list.cbegin(), list.cend());
}

// Replaces the former set with the directories above each given path. "a/b/c" adds "a/b" and "a";
// a path ending in '/' adds itself too, without the slash.
void DiscoveryPhase::setDirectoriesWithInvalidEtag(const QByteArrayList &directories)
{
    _listedWhateverTheirEtag.clear();
    for (const QByteArray &directory : directories) {
        QString path = QString::fromUtf8(directory);
        for (auto slash = path.lastIndexOf(QLatin1Char('/')); slash > 0; slash = path.lastIndexOf(QLatin1Char('/'))) {
            path.truncate(slash);
            // Holds because a path is never added without its ancestors: after "a/b/c", "a/d"
            // stops at "a".
            if (_listedWhateverTheirEtag.contains(path)) {
                break; // and so are the directories above it
            }
            _listedWhateverTheirEtag.insert(path);
        }
    }
}

bool DiscoveryPhase::isInSelectiveSyncBlackList(const QString &path) const
{
    if (_selectiveSyncBlackList.empty()) {
        return false;
    }
    // A lone "/" covers everything. It needs its own check, since keys have no leading slash to
    // match it by prefix.
    if (_selectiveSyncBlackList.size() == 1 && *_selectiveSyncBlackList.begin() == QLatin1String("/")) {
        return true;
    }
    const QString key = path + QLatin1Char('/');
    // Finds the first entry not smaller than the key. If that is no exact match, an entry covering
    // the path sorts before it. With "a/" and "c/" listed, "a/b" gives the key "a/b/", lands on
    // "c/" and matches the "a/" before it; "ab" also steps back to "a/", but "ab/" does not start
    // with that.
    const auto it = _selectiveSyncBlackList.lower_bound(key);
    if (it != _selectiveSyncBlackList.end() && *it == key) {
        return true;
    }
    if (it == _selectiveSyncBlackList.begin()) {
        return false;
    }
    return key.startsWith(*std::prev(it));
}

// True if the base URL lies outside the account's WebDAV URL. Without an account the answer is
// false.
bool DiscoveryPhase::isSpace() const
{
    if (!_account) {
        return false;
    }
    const QUrl davUrl = _account->davUrl();
    // Checked separately, because isParentOf() is false for equal URLs and the account's own root
    // would otherwise count as a space.
    if (Utility::urlEqual(davUrl, _baseUrl)) {
        return false;
    }
    return !davUrl.isParentOf(_baseUrl);
}

} // namespace VXS
