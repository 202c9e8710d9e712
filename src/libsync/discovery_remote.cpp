// Discovery, server side: the analysis of a server entry against the journal,
// and the renames made on the server.

#include "discovery.h"

#include "account.h"
#include "discoverylogging.h"
#include "discoveryphase.h"

#include "libsync/networkjobs/requestetagjob.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "common/vfs.h"

#include "csync/vio/csync_vio_local.h"

#include <QtCore/QFileInfo>

namespace VXS {

// Turns one server entry into a sync item by comparing it with the journal row of the same path.
// An entry with a row is judged by type, ETag, permissions and file id; one without a row starts
// as new and may become a rename if the journal knows its file id elsewhere. The result normally
// goes on to the local analysis, but a refused entry is reported at once, and a rename that needs
// the server's word continues in serverRenameChecked when the reply arrives. A detected rename
// rewrites the path tuple, so that later steps work on the old local place, and is recorded in
// _renamedItemsRemote.
void ProcessDirectoryJob::processFileAnalyzeRemoteInfo(
    const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    // Even a refused entry carries the server's data.
    item->_checksumHeader = serverEntry.checksumHeader;
    item->_fileId = serverEntry.fileId;
    item->_remotePerm = serverEntry.remotePerm;
    item->_type = serverEntry.isDirectory ? ItemTypeDirectory : ItemTypeFile;
    item->_etag = Utility::toUtf8Exact(serverEntry.etag);
    item->setDirectDownload(serverEntry.directDownloadUrl, serverEntry.directDownloadCookies);

    // Must come before the journal comparison: an empty ETag, for one, would differ from the
    // stored one and pass for a change on the server.
    if (refuseIncompleteServerEntry(item, serverEntry)) {
        return;
    }

    if (dbEntry.isValid()) {
        const QueryMode serverMode = decideServerChange(item, localEntry, serverEntry, dbEntry);
        processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, serverMode);
        return;
    }

    // Provisional: the rename search below may replace this instruction, and whether it is still
    // NEW afterwards tells the two results apart.
    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Down;
    item->_modtime = serverEntry.modtime;
    item->_size = serverEntry.size;
    // Something already lies at this path on disk, so no rename is looked for and the local
    // analysis decides between the two.
    if (localEntry.isValid()) {
        postProcessServerNew(item, path, localEntry, serverEntry, dbEntry);
        return;
    }

    // Possibly moved on the server: the journal knows the file id at another path.
    bool done = false;
    // Holds the outcome of the candidate that ended the search. Several rows may be offered for
    // one file id; a skipped one lets the next be tried, and after any other outcome the callback
    // returns early for the rest.
    bool checking = false;
    const bool dbOk = _discoveryData->_statedb->getFileRecordsByFileId(serverEntry.fileId, [&](const SyncJournalFileRecord &candidate) {
        if (done || !candidate.isValid()) {
            return;
        }
        const auto outcome = processServerRenameCandidate(item, path, localEntry, serverEntry, dbEntry, candidate);
        done = outcome != CandidateOutcome::Skipped;
        checking = outcome == CandidateOutcome::Checking;
    });
    if (!dbOk) {
        dbError();
        return;
    }
    // The reply handler finishes this item. Going on here would process it a second time.
    if (checking) {
        return;
    }
    if (item->instruction() == CSYNC_INSTRUCTION_NEW) {
        postProcessServerNew(item, path, localEntry, serverEntry, dbEntry);
        return;
    }
    // Reached after a rename settled without a request. The path was changed through the
    // reference, so its _local and _original now name the old place.
    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _queryServer);
}

bool ProcessDirectoryJob::refuseIncompleteServerEntry(const SyncFileItemPtr &item, const RemoteInfo &serverEntry)
{
    QStringList missing;
    // Only -1 counts as unreported; an empty file with size 0 passes. All gaps are gathered first,
    // so a missing size and ETag give "server reported no size, etag".
    if (serverEntry.size == -1) {
        missing.append(QStringLiteral("size"));
    }
    if (serverEntry.remotePerm.isNull()) {
        missing.append(QStringLiteral("permissions"));
    }
    if (serverEntry.etag.isEmpty()) {
        missing.append(QStringLiteral("etag"));
    }
    if (serverEntry.fileId.isEmpty()) {
        missing.append(QStringLiteral("id"));
    }
    if (missing.isEmpty()) {
        return false;
    }
    item->setInstruction(CSYNC_INSTRUCTION_ERROR);
    // Makes applyChildOutcome keep the directory above if it was due for removal.
    _childIgnored = true;
    item->_errorString = tr("server reported no %1").arg(missing.join(QStringLiteral(", ")));
    qCWarning(lcDiscovery).noquote() << item->_errorString;
    Q_EMIT _discoveryData->itemDiscovered(item);
    return true;
}

// The first matching case wins, so a type change outranks a requested download, and that outranks
// a changed ETag. The returned mode tells the caller how the server side below this item is to be
// read.
ProcessDirectoryJob::QueryMode ProcessDirectoryJob::decideServerChange(
    const SyncFileItemPtr &item, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    const auto takeServerTimeAndSize = [&] {
        item->_modtime = serverEntry.modtime;
        item->_size = serverEntry.size;
    };
    const auto decide = [&](SyncInstruction instruction) {
        item->setInstruction(instruction);
        item->_direction = SyncFileItem::Down;
    };
    // With ParentNotChanged an invalid local entry only means that the disk was not read, not that
    // the file is gone.
    const bool localMissing = !localEntry.isValid() && _queryLocal != ParentNotChanged;

    if (dbEntry.isDirectory() != serverEntry.isDirectory) {
        decide(CSYNC_INSTRUCTION_TYPE_CHANGE);
        takeServerTimeAndSize();
        // The journal had a directory and the server now has a file, which arrives as a
        // placeholder unless the path is pinned to stay local.
        if (dbEntry.isDirectory() && vfsMode() != Vfs::Off && _pinState != PinStateEnums::PinState::AlwaysLocal) {
            item->_type = ItemTypeVirtualFile;
        }
    } else if (!serverEntry.isDirectory && (dbEntry._type == ItemTypeVirtualFileDownload || localEntry.type == ItemTypeVirtualFileDownload)
        && (localEntry.isValid() || _queryLocal == ParentNotChanged)) {
        // A pin asks to fill a file: a server directory where a pinned
        // placeholder lies is never fetched as one.
        decide(CSYNC_INSTRUCTION_SYNC);
        // Replaces the plain file type taken from the server entry. As this case precedes the ETag
        // test, the file is filled even when the server's version did not change.
        item->_type = ItemTypeVirtualFileDownload;
        item->_size = serverEntry.size;
    } else if (dbEntry._etag != serverEntry.etag.toUtf8()) {
        // A directory's new ETag only means something inside changed, so the directory itself just
        // has its metadata updated. A file known to be missing on disk is fetched as new, as there
        // is nothing to update.
        decide(serverEntry.isDirectory ? CSYNC_INSTRUCTION_UPDATE_METADATA
                : localMissing         ? CSYNC_INSTRUCTION_NEW
                                       : CSYNC_INSTRUCTION_SYNC);
        takeServerTimeAndSize();
    } else if (dbEntry._remotePerm != serverEntry.remotePerm || dbEntry._fileId != serverEntry.fileId) {
        decide(CSYNC_INSTRUCTION_UPDATE_METADATA);
    } else {
        // Unchanged: the journal stands for the server side of everything below.
        return ParentNotChanged;
    }
    return _queryServer;
}

void ProcessDirectoryJob::postProcessServerNew(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    // Tests for ItemTypeFile exactly, so a download type that processServerRenameCandidate took
    // over from a candidate row survives and the file is not made a placeholder.
    if (!localEntry.isValid() && item->_type == ItemTypeFile && vfsMode() != Vfs::Off && _pinState != PinStateEnums::PinState::AlwaysLocal) {
        item->_type = ItemTypeVirtualFile;
    }
    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _queryServer);
}

// Skipped lets the search try the next row, while NoRename ends it and leaves the item new. The
// journal and disk tests come first, so a request is sent only for a candidate that passed them
// all.
ProcessDirectoryJob::CandidateOutcome ProcessDirectoryJob::processServerRenameCandidate(const SyncFileItemPtr &item, PathTuple &path,
    const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, const SyncJournalFileRecord &candidate)
{
    if (candidate._type == ItemTypeVirtualFileDownload) {
        item->_type = ItemTypeVirtualFileDownload;
        return CandidateOutcome::NoRename;
    }
    if (candidate._type == ItemTypeVirtualFileDehydration) {
        return CandidateOutcome::NoRename;
    }
    if (candidate.isDirectory() != serverEntry.isDirectory) {
        qCInfo(lcDiscovery) << "file types different, not a rename";
        return CandidateOutcome::NoRename;
    }
    // A rename moves the local content as it is, so a file whose content also changed must be
    // fetched as new. Directories are exempt, since their ETag may differ merely because of a
    // change inside.
    if (!serverEntry.isDirectory && candidate._etag != serverEntry.etag.toUtf8()) {
        qCInfo(lcDiscovery) << "file etag different, not a rename";
        return CandidateOutcome::NoRename;
    }
    const QString oldPath = QString::fromUtf8(candidate._path);
    if (_discoveryData->isRenamed(oldPath)) {
        qCInfo(lcDiscovery) << "folder already has a rename entry, skipping";
        return CandidateOutcome::Skipped;
    }
    if (_discoveryData->isParkedDeletionStarted(oldPath)) {
        qCInfo(lcDiscovery) << "the deletion of the old path was worked through already, not a rename";
        return CandidateOutcome::Skipped;
    }
    if (_discoveryData->isTakenByAnotherServerItem(oldPath)) {
        qCInfo(lcDiscovery) << "another server item took the old path in this run, not a rename";
        return CandidateOutcome::Skipped;
    }
    if (!serverRenameSourceOnDisk(candidate, oldPath)) {
        return CandidateOutcome::Skipped;
    }

    if (!candidate.isDirectory()) {
        // What lies at the old place moves, and its row says what that is: a run
        // cut short may have freed or filled it before the journal knew.
        item->_type = fileTypeOnDisk(_discoveryData->adjustRenamedPath(oldPath, SyncFileItem::Up));
    }
    // Finding something to cancel for the old path settles the rename without a request. Otherwise
    // the old path may simply not have been reached yet, so the server is asked.
    if (_discoveryData->findAndCancelDeletedJob(oldPath).first) {
        postProcessServerRename(item, path, candidate);
        return CandidateOutcome::Renamed;
    }
    if (!_discoveryData->_account) {
        Q_EMIT _discoveryData->fatalError(tr("account was deleted. Unable to continue"));
        return CandidateOutcome::Skipped;
    }
    // Whether the old path is gone on the server decides between a rename and a second copy.
    ++_pendingAsyncJobs;
    // The counter raised just above keeps processSubJobs from ending this job while the reply is
    // outstanding.
    auto *job = new RequestEtagJob(_discoveryData->_account, _discoveryData->_baseUrl, _discoveryData->_remoteFolder + oldPath, this);
    // Captures by value, because the caller's references no longer hold when the reply comes.
    connect(job, &AbstractNetworkJob::finishedSignal, this, [=, this] {
        serverRenameChecked(job->httpStatusCode(), item, path, localEntry, serverEntry, dbEntry, candidate);
    });
    job->start();
    return CandidateOutcome::Checking;
}

// A directory only has to exist, as its contents are judged one by one later. A file must match
// its row: with 100 bytes in the journal and 120 on disk it was edited, and moving it would pass
// the edit off as the server's version.
bool ProcessDirectoryJob::serverRenameSourceOnDisk(const SyncJournalFileRecord &candidate, const QString &oldPath) const
{
    // Where the old file lies now, after the local renames of its parents found so far.
    const QString adjustedOldPath = _discoveryData->adjustRenamedPath(oldPath, SyncFileItem::Up);
    const QString localPath = _discoveryData->_localDir + adjustedOldPath;
    if (candidate.isDirectory()) {
        if (!QFileInfo(localPath).isDir()) {
            qCInfo(lcDiscovery) << "Local directory does not exist anymore." << adjustedOldPath;
            return false;
        }
        return true;
    }
    csync_file_stat_t buf;
    if (csync_vio_local_stat(localPath, &buf) != 0) {
        qCInfo(lcDiscovery) << "Local file does not exist anymore." << adjustedOldPath;
        return false;
    }
    if (buf.modtime != candidate._modtime || buf.size != candidate._fileSize || QFileInfo(localPath).isDir()) {
        qCInfo(lcDiscovery) << "File has changed locally, not a rename." << oldPath;
        return false;
    }
    return true;
}

void ProcessDirectoryJob::postProcessServerRename(const SyncFileItemPtr &item, PathTuple &path, const SyncJournalFileRecord &candidate)
{
    const QString oldPath = QString::fromUtf8(candidate._path);
    const QString adjusted = _discoveryData->adjustRenamedPath(oldPath, SyncFileItem::Up);
    // Keyed by the journal path, not by the adjusted one.
    _discoveryData->_renamedItemsRemote.insert(oldPath, path._target);
    item->_modtime = candidate._modtime;
    item->_inode = candidate._inode;
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Down;
    item->_renameTarget = path._target;
    // Example: the journal has "a/x", "a" was renamed locally to "b", and the server moved the
    // file to "c/x". Then _file is "b/x", _renameTarget "c/x" and _originalFile "a/x".
    item->_file = adjusted;
    item->_originalFile = oldPath;
    // Once _original differs from _target, processFileFinalize also turns otherwise unchanged
    // items below a moved directory into renames.
    path._original = oldPath;
    path._local = adjusted;
    qCInfo(lcDiscovery).nospace().noquote() << "Rename detected (down) " << item->_file << " -> " << item->_renameTarget;
}

void ProcessDirectoryJob::serverRenameChecked(int httpStatus, const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, const SyncJournalFileRecord &candidate)
{
    asyncCheckDone();
    const QString oldPath = QString::fromUtf8(candidate._path);
    // The claims are tested before the 404, since other items were analysed while the request ran.
    // If two entries waited on the same old path, both could get 404, yet only one may take the
    // local file.
    if (httpStatus == 207 || _discoveryData->isRenamed(oldPath) || _discoveryData->isTakenByAnotherServerItem(oldPath)) {
        // The old path is still there, or claimed meanwhile: a new entry beside it.
        postProcessServerNew(item, path, localEntry, serverEntry, dbEntry);
    } else if (httpStatus == 404) {
        // The removal of the old path may have been found during the wait; left standing, it would
        // compete with the move for the same file.
        _discoveryData->findAndCancelDeletedJob(oldPath);
        postProcessServerRename(item, path, candidate);
        // The local analysis is skipped here, yet the move still arrives in this directory: a local file
        // that replaced it must give way as it would for any other server change inside.
        _childModified = true;
        processFileFinalize(item, path, item->isDirectory(), NormalQuery, _queryServer);
    } else {
        // Any other status says neither that the old path exists nor that it is gone, so the run
        // is stopped instead of choosing between a move and a second copy.
        Q_EMIT _discoveryData->fatalError(tr("Error while doing a rename, unhandled status code: %1").arg(httpStatus));
    }
}

} // namespace VXS
