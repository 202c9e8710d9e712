// Discovery, final rules: what an analysed item finally becomes (permissions,
// exclusions, deselected paths) and the directory jobs below it.

#include "discovery.h"

#include "discoverylogging.h"
#include "discoveryphase.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"

#include "csync/csync_exclude.h"

#include <QtCore/QTimer>

namespace VXS {

namespace {
    /**
     * A placeholder that takes the server's metadata. Below a renamed directory
     * it is written at its new place: as a rename it would keep its old size and
     * time while its row took the server's, and the next run would take it for
     * a placeholder another program wrote into.
     */
    bool updatesPlaceholderFromServer(const SyncFileItem &item)
    {
        return item.instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA && item._direction == SyncFileItem::Down && item._type == ItemTypeVirtualFile;
    }

    /**
     * A file found to be the server's new version: an upload the server took
     * before a run cut short could record it, found by its checksum or, where
     * the server sends none, by size and time.
     * Below a renamed directory its row is written at its new place: a rename
     * would keep the old row's size and checksum beside the new ETag, and the
     * next run would take the file for an edit and upload it again.
     */
    bool recordsServersNewVersion(const SyncFileItem &item)
    {
        return item.instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA && item._matchesServersNewVersion;
    }
}

void ProcessDirectoryJob::processFileFinalize(
    const SyncFileItemPtr &item, PathTuple path, bool recurse, QueryMode recurseQueryLocal, QueryMode recurseQueryServer)
{
    if (path._original != path._target && !updatesPlaceholderFromServer(*item) && !recordsServersNewVersion(*item)
        && (item->instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA || item->instruction() == CSYNC_INSTRUCTION_NONE)) {
        VX_ASSERT(_dirItem && _dirItem->instruction() == CSYNC_INSTRUCTION_RENAME);
        item->setInstruction(CSYNC_INSTRUCTION_RENAME);
        item->_renameTarget = path._target;
        if (_dirItem) {
            item->_direction = _dirItem->_direction;
        }
    }

    qCInfo(lcDiscovery) << "Discovered" << item->_file << item->instruction() << item->_direction << item->_type;

    if (item->isDirectory() && item->instruction() == CSYNC_INSTRUCTION_SYNC) {
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
    }
    const bool removed = item->instruction() == CSYNC_INSTRUCTION_REMOVE;
    if (recurseQueryServer == ParentNotChanged && _discoveryData->mustListOnServer(path._original)) {
        // A directory below has an invalid ETag: it is looked at in this
        // listing. That holds for a moved directory too, whose rows below would
        // otherwise all move along as if the server had them: a directory that
        // stayed only locally (for a conflict copy, say) would then count as
        // moved on the server, and nothing would make it there.
        recurseQueryServer = NormalQuery;
    }
    const bool permitted = checkPermissions(item);
    if (!permitted && item->isDirectory() && item->instruction() == CSYNC_INSTRUCTION_ERROR) {
        // A local directory refused on the server is not looked into: the
        // placeholders moved into it do not go there, and their sources stay.
        keepSourcesOfPlaceholdersMovedInto(path);
    }
    if (permitted && (recurse || (item->_isRestoration && item->isDirectory()))) {
        if (journalStandsForSubtree(*item, path, recurseQueryLocal, recurseQueryServer)) {
            qCDebug(lcDiscovery) << "Unchanged on both sides, not looked into:" << item->_file;
            Q_EMIT _discoveryData->itemDiscovered(item);
            return;
        }
        auto *job = new ProcessDirectoryJob(path, item, recurseQueryLocal, recurseQueryServer, this);
        if (removed || _discoveryData->newItemWaitsForMoveOfPlaceholder(path._original)) {
            // Runs after the main tree, so that a rename found there can still
            // claim the directory, or the placeholder's place a new one took.
            job->setParent(_discoveryData.data());
            _discoveryData->_queuedDeletedDirectories[path._original] = job;
        } else {
            addSubJob(job);
        }
        return;
    }
    if (removed || (item->_type == ItemTypeVirtualFile && item->instruction() == CSYNC_INSTRUCTION_NEW)) {
        _discoveryData->_deletedItem[path._original] = item;
    }
    Q_EMIT _discoveryData->itemDiscovered(item);
}

bool ProcessDirectoryJob::journalStandsForSubtree(const SyncFileItem &item, const PathTuple &path, QueryMode queryLocal, QueryMode queryServer) const
{
    // Its server ETag is the one of the last run, so nothing below it changed on
    // the server. When no path the run was told of lies at, below or above it,
    // the folder vouches that nothing below it changed on disk either: every
    // row there would be decided "nothing to do" from the journal alone. What
    // could still say otherwise is handled elsewhere: a hydration request marks
    // its path for local discovery (a single file) or takes the stored ETags of
    // its directories (a whole tree); a changed exclude list, a watcher that
    // lost events and the periodic check make the folder read everything, and
    // items that failed are handed to the next run as paths to read.
    if (queryServer != ParentNotChanged || (queryLocal != NormalQuery && queryLocal != ParentNotChanged)) {
        return false;
    }
    if (item.instruction() != CSYNC_INSTRUCTION_NONE && item.instruction() != CSYNC_INSTRUCTION_UPDATE_METADATA) {
        return false;
    }
    // Below a rename the rows move to their new paths: each must be seen.
    if (item._isRestoration || path._original != path._target || path._original != path._local || path._original != path._server) {
        return false;
    }
    if (queryLocal == ParentNotChanged) {
        return true;
    }
    const auto &shouldDiscover = _discoveryData->_shouldDiscoverLocally;
    return shouldDiscover && !shouldDiscover(path._local);
}

bool ProcessDirectoryJob::checkPermissions(const SyncFileItemPtr &item)
{
    if (item->_direction != SyncFileItem::Up) {
        return true;
    }
    switch (item->instruction()) {
    case CSYNC_INSTRUCTION_TYPE_CHANGE:
    case CSYNC_INSTRUCTION_NEW: {
        const RemotePermissions perms = !_rootPermissions.isNull() ? _rootPermissions : _dirItem ? _dirItem->_remotePerm : RemotePermissions();
        if (perms.isNull()) {
            return true;
        }
        if (item->isDirectory() && !perms.hasPermission(RemotePermissions::MayAddSubdirectory)) {
            qCWarning(lcDiscovery) << "checkForPermission: ERROR" << item->_file;
            item->setInstruction(CSYNC_INSTRUCTION_ERROR);
            item->_errorString = tr("Not allowed because you don't have permission to add subfolders to that folder");
            return false;
        }
        if (!item->isDirectory() && !perms.hasPermission(RemotePermissions::MayAddFile)) {
            qCWarning(lcDiscovery) << "checkForPermission: ERROR" << item->_file;
            item->setInstruction(CSYNC_INSTRUCTION_ERROR);
            item->_errorString = tr("Not allowed because you don't have permission to add files in that folder");
            return false;
        }
        return true;
    }
    case CSYNC_INSTRUCTION_SYNC: {
        const RemotePermissions perms = item->_remotePerm;
        if (perms.isNull() || perms.hasPermission(RemotePermissions::MayWrite)) {
            return true;
        }
        item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        item->_errorString = tr("Not allowed to upload this file because it is read-only on the server, restoring");
        item->_direction = SyncFileItem::Down;
        item->_isRestoration = true;
        qCWarning(lcDiscovery) << "checkForPermission: RESTORING" << item->_file << item->_errorString;
        // The item now stands for the server's version.
        std::swap(item->_size, item->_previousSize);
        std::swap(item->_modtime, item->_previousModtime);
        return false;
    }
    case CSYNC_INSTRUCTION_REMOVE: {
        const auto &forbidden = _discoveryData->_forbiddenDeletes;
        const auto isForbidden = [&forbidden](const QString &path) {
            // Entries are folder paths ending in '/'. Every ancestor is looked up: the nearest entry sorting before
            // the path need not hold it ("a/b/" sorts between "a/" and "a/c/x/", yet only "a/" holds "a/c/x").
            for (qsizetype end = path.size(); end > 0; end = path.lastIndexOf(QLatin1Char('/'), end - 1)) {
                if (forbidden.count(path.left(end) + QLatin1Char('/')) != 0) {
                    return true;
                }
            }
            return false;
        };
        // Sources are kept by their journal path, which below a directory renamed in this run is not where the item goes.
        if (isForbidden(item->_file) || (item->_originalFile != item->_file && isForbidden(item->_originalFile))) {
            restoreFromServer(item, tr("Moved to invalid target, restoring"));
            return true;
        }
        const RemotePermissions perms = item->_remotePerm;
        if (!perms.isNull() && !perms.hasPermission(RemotePermissions::MayDelete)) {
            restoreFromServer(item, tr("Not allowed to remove, restoring"));
        }
        return true;
    }
    default:
        return true;
    }
}

void ProcessDirectoryJob::restoreFromServer(const SyncFileItemPtr &item, const QString &reason)
{
    // The directory that holds it must come back with it, or stay.
    _childModified = true;
    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Down;
    item->_isRestoration = true;
    item->_errorString = reason;
    qCWarning(lcDiscovery) << "checkForPermission: RESTORING" << item->_file << item->_errorString;
}

bool ProcessDirectoryJob::handleExcluded(const QString &path, const QString &localName, bool isDirectory, bool isHidden, bool isSymlink)
{
    auto excluded = _discoveryData->_excludes
        ? _discoveryData->_excludes->traversalPatternMatch(path, isDirectory ? ItemTypeDirectory : ItemTypeFile)
        : CSYNC_EXCLUDE_NONE;

    bool isInvalidPattern = false;
    if (excluded == CSYNC_EXCLUDE_NONE && !_discoveryData->_invalidFilenameRx.pattern().isEmpty()
        && path.contains(_discoveryData->_invalidFilenameRx)) {
        excluded = CSYNC_EXCLUDE_INVALID_NAME;
        isInvalidPattern = true;
    }
    if (excluded == CSYNC_EXCLUDE_SILENT || excluded == CSYNC_EXCLUDE_REMOVABLE) {
        Q_EMIT _discoveryData->silentlyExcluded(path);
        return true;
    }
    if (excluded == CSYNC_EXCLUDE_REPORTED) {
        Q_EMIT _discoveryData->excluded(path);
        return true;
    }
    if (excluded == CSYNC_EXCLUDE_NONE) {
        if (_discoveryData->_ignoreHiddenFiles && isHidden) {
            excluded = CSYNC_EXCLUDE_HIDDEN;
        } else if (!localName.isEmpty() && _discoveryData->_serverBlacklistedFiles.contains(localName)) {
            excluded = CSYNC_EXCLUDE_SERVER_FORBIDDEN;
            isInvalidPattern = true;
        } else if (!isSymlink) {
            return false;
        }
    }

    auto item = SyncFileItemPtr::create();
    item->_file = path;
    item->_originalFile = path;
    item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    if (isSymlink) {
        item->_errorString = tr("Symbolic links are not supported in syncing.");
    } else {
        switch (excluded) {
        case CSYNC_EXCLUDE_NONE:
        case CSYNC_EXCLUDE_SILENT:
        case CSYNC_EXCLUDE_REMOVABLE:
        case CSYNC_EXCLUDE_REPORTED:
            qFatal("These were handled earlier");
        case CSYNC_EXCLUDE_PATTERN:
            item->_errorString = tr("File is listed on the ignore list.");
            item->_status = SyncFileItem::Excluded;
            break;
        case CSYNC_EXCLUDE_INVALID_NAME:
            item->_errorString = invalidNameReason(item->_file, isInvalidPattern);
            if (item->_errorString == tr("The file name is a reserved name on this file system.") && !localName.isEmpty()) {
                item->_status = SyncFileItem::Excluded;
            }
            break;
        case CSYNC_EXCLUDE_TRAILING_SPACE:
            item->_errorString = tr("Filename contains trailing spaces.");
            break;
        case CSYNC_EXCLUDE_NAME_TOO_LONG:
            item->_errorString = tr("Filename is too long.");
            break;
        case CSYNC_EXCLUDE_HIDDEN:
            item->_errorString = tr("File/Folder is ignored because it's hidden.");
            item->_status = SyncFileItem::Excluded;
            break;
        case CSYNC_EXCLUDE_STAT_FAILED:
            item->_errorString = tr("Stat failed.");
            break;
        case CSYNC_EXCLUDE_CONFLICT_FILE:
            item->_errorString = tr("Conflict: Server version downloaded, local copy renamed and not uploaded.");
            item->_status = SyncFileItem::Conflict;
            break;
        case CSYNC_EXCLUDE_NOT_ENCODABLE:
            item->_errorString = tr("The filename cannot be encoded on your file system.");
            break;
        case CSYNC_EXCLUDE_SERVER_FORBIDDEN:
            item->_errorString = tr("The filename is blacklisted on the server.");
            break;
        }
    }
    _childIgnored = true;
    Q_EMIT _discoveryData->itemDiscovered(item);
    return true;
}

QString ProcessDirectoryJob::invalidNameReason(const QString &file, bool isInvalidPattern)
{
    if (file.endsWith(QLatin1Char('.'))) {
        return tr("File names ending with a period are not supported on this file system.");
    }
    for (const QChar c : QStringLiteral("\\:?*\"<>|")) {
        if (file.contains(c)) {
            return tr("File names containing the character '%1' are not supported on this file system.").arg(c);
        }
    }
    if (isInvalidPattern) {
        return tr("File name contains at least one invalid character");
    }
    return tr("The file name is a reserved name on this file system.");
}

void ProcessDirectoryJob::processBlacklisted(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry)
{
    if (!localEntry.isValid()) {
        return;
    }
    auto item = SyncFileItem::fromSyncJournalFileRecord(dbEntry);
    item->_file = path._target;
    item->_originalFile = path._original;
    item->_inode = localEntry.inode;
    item->_isSelectiveSync = true;
    const bool unchanged = dbEntry.isValid()
        && ((dbEntry._modtime == localEntry.modtime && dbEntry._fileSize == localEntry.size)
            || (localEntry.isDirectory && dbEntry.isDirectory()));
    if (unchanged) {
        // The synchronised copy of a deselected path goes; nothing is lost, the server keeps it.
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::Down;
    } else {
        item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
        item->_status = SyncFileItem::FileIgnored;
        item->_errorString = tr("SelectiveSync: Ignored because its path is deselected");
        _childIgnored = true;
    }
    qCInfo(lcDiscovery) << "Discovered (blacklisted) " << item->_file << item->instruction() << item->_direction << item->isDirectory();

    if (item->isDirectory() && item->instruction() != CSYNC_INSTRUCTION_IGNORE) {
        addSubJob(new ProcessDirectoryJob(path, item, NormalQuery, InBlackList, this));
    } else {
        Q_EMIT _discoveryData->itemDiscovered(item);
    }
}

void ProcessDirectoryJob::addSubJob(ProcessDirectoryJob *job)
{
    connect(job, &ProcessDirectoryJob::finished, this, &ProcessDirectoryJob::subJobFinished);
    _queuedJobs.enqueue(job);
}

int ProcessDirectoryJob::processSubJobs(int nbJobs)
{
    if (_queuedJobs.isEmpty() && _runningJobs.isEmpty() && _pendingAsyncJobs == 0) {
        _pendingAsyncJobs = -1;
        adjustDirItemToChildren();
        carryOutcomeToAncestors();
        Q_EMIT finished();
        return 0;
    }

    int started = 0;
    const auto running = _runningJobs;
    for (ProcessDirectoryJob *child : running) {
        started += child->processSubJobs(nbJobs - started);
        if (started >= nbJobs) {
            return started;
        }
    }
    while (started < nbJobs && !_queuedJobs.isEmpty()) {
        ProcessDirectoryJob *job = _queuedJobs.dequeue();
        _runningJobs.append(job);
        job->start();
        ++started;
    }
    return started;
}

void ProcessDirectoryJob::adjustDirItemToChildren()
{
    if (_dirItem) {
        applyChildOutcome(_dirItem, _childModified, _childIgnored);
    }
}

void ProcessDirectoryJob::applyChildOutcome(const SyncFileItemPtr &item, bool childModified, bool childIgnored)
{
    SyncFileItem &dirItem = *item;
    if (childModified && dirItem.instruction() == CSYNC_INSTRUCTION_NONE && _discoveryData && _discoveryData->_removalsHeldBack.remove(item)) {
        // Kept only for ignored content so far, it is still gone on the other side.
        dirItem.setInstruction(CSYNC_INSTRUCTION_REMOVE);
    }
    if (childModified && dirItem.instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Deleted on one side while something inside changed on the other: recreate it there.
        dirItem.setInstruction(CSYNC_INSTRUCTION_NEW);
        dirItem._direction = dirItem._direction == SyncFileItem::Up ? SyncFileItem::Down : SyncFileItem::Up;
    }
    if (childModified && dirItem.instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && dirItem._type != ItemTypeDirectory) {
        const bool localDirectoryGoesAside = dirItem._direction == SyncFileItem::Down;
        dirItem.setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        if (dirItem._direction == SyncFileItem::Up) {
            dirItem._type = ItemTypeDirectory;
            dirItem._direction = SyncFileItem::Down;
        }
        if (localDirectoryGoesAside) {
            // Placeholders moved into a new directory below it were not looked at:
            // that directory was not descended into.
            PathTuple place = _currentFolder;
            if (item != _dirItem) {
                place._original = place._target = place._server = place._local = dirItem._file;
            }
            keepSourcesOfPlaceholdersMovedInto(place);
        }
    }
    if (childIgnored && dirItem.instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Ignored contents stay on disk, and so must the directory holding them.
        dirItem.setInstruction(CSYNC_INSTRUCTION_NONE);
        if (_discoveryData) {
            _discoveryData->_removalsHeldBack.insert(item);
            if (dirItem._direction == SyncFileItem::Down) {
                // The server has it no more, yet its row stays: its invalid ETag has
                // every run list its parent, which finds it gone again, while the
                // ETags above stay what the server holds. The row still stands where
                // it was: a server move of a directory above carries it along only
                // when the move is propagated.
                _discoveryData->_statedb->invalidateDirectoryEtag(dirItem._originalFile);
            }
        }
    }
}

void ProcessDirectoryJob::carryOutcomeToAncestors()
{
    // A job with a parent job passes its flags on in subJobFinished. A parked job
    // runs after its ancestors ended: without this, a change two levels below a
    // deleted directory would be deleted along with it. Nothing has been
    // propagated yet, so the reported items may still change.
    if (qobject_cast<ProcessDirectoryJob *>(parent()) || (!_childModified && !_childIgnored)) {
        return;
    }
    for (const auto &ancestor : std::as_const(_ancestorItems)) {
        const bool wasNothingToDo = ancestor->instruction() == CSYNC_INSTRUCTION_NONE;
        applyChildOutcome(ancestor, _childModified, _childIgnored);
        // An item reported with nothing to do was passed over: report it again now that it has work.
        if (wasNothingToDo && ancestor->instruction() != CSYNC_INSTRUCTION_NONE && _discoveryData) {
            Q_EMIT _discoveryData->itemDiscovered(ancestor);
        }
    }
}

void ProcessDirectoryJob::subJobFinished()
{
    auto *child = qobject_cast<ProcessDirectoryJob *>(sender());
    VX_ASSERT(child);
    if (!child) {
        return;
    }
    _childIgnored |= child->_childIgnored;
    _childModified |= child->_childModified;
    if (child->_dirItem) {
        Q_EMIT _discoveryData->itemDiscovered(child->_dirItem);
    }
    const auto count = _runningJobs.removeAll(child);
    VX_ASSERT(count == 1);
    child->deleteLater();
    QTimer::singleShot(0, _discoveryData.data(), &DiscoveryPhase::scheduleMoreJobs);
}

} // namespace VXS
