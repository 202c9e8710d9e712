#include "propagatorjobs.h"

#include "propagateremotemove.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

void PropagateIgnoreJob::start()
{
    SyncFileItem::Status status = _item->_status;
    if (status == SyncFileItem::NoStatus) {
        if (_item->instruction() == CSYNC_INSTRUCTION_ERROR) {
            status = SyncFileItem::NormalError;
        } else {
            VX_ASSERT(_item->instruction() == CSYNC_INSTRUCTION_IGNORE);
            status = SyncFileItem::FileIgnored;
        }
    }
    done(status, _item->_errorString);
}

void PropagateUpdateMetaDataJob::start()
{
    if (_item->_direction == SyncFileItem::Down) {
        SyncJournalFileRecord record;
        if (propagator()->_journal->getFileRecord(_item->_file, &record) && record.isValid()) {
            if (_item->_checksumHeader.isEmpty()) {
                _item->_checksumHeader = record._checksumHeader;
            }
            _item->_ignoredChildrenRemote |= record._serverHasIgnoredFiles;
        }
    }
    const auto result = propagator()->updateMetadata(*_item);
    if (!result) {
        done(SyncFileItem::FatalError, tr("Could not update file : %1").arg(result.error()));
        return;
    }
    done(SyncFileItem::Success);
}

namespace {
    Q_LOGGING_CATEGORY(lcLocalMkdir, "sync.propagator.localmkdir", QtInfoMsg)
    Q_LOGGING_CATEGORY(lcLocalRemove, "sync.propagator.localremove", QtInfoMsg)
    Q_LOGGING_CATEGORY(lcLocalRename, "sync.propagator.localrename", QtInfoMsg)

    /** Whether the item's local content may still hold edits of the user's: files, not folders or placeholders. */
    bool holdsLocalContent(const SyncFileItem &item)
    {
        return !item.isDirectory() && item._type != ItemTypeVirtualFile && item._type != ItemTypeVirtualFileDownload;
    }
} // namespace

void PropagateLocalMkdir::start()
{
    if (propagator()->_abortRequested) {
        return;
    }
    const QString newDir = QDir::toNativeSeparators(propagator()->fullLocalPath(_item->_file));
    if (!clearFileInTheWay(newDir)) {
        return;
    }
    if (const auto clash = propagator()->localFileNameClash(_item->_file)) {
        qCWarning(lcLocalMkdir) << "New folder to create locally already exists with different case:" << _item;
        done(SyncFileItem::NormalError,
            tr("Can not create local folder %1 because of a local file name clash with %2").arg(newDir, QDir::toNativeSeparators(*clash)));
        return;
    }
    if (!FileSystem::mkpath(propagator()->localPath(), _item->_file)) {
        done(SyncFileItem::NormalError, tr("could not create folder %1").arg(newDir));
        return;
    }

    // The content of a new directory must be listed on the server again.
    SyncFileItem newItem(*_item);
    newItem._etag = QByteArrayLiteral("_invalid_");
    const auto result = propagator()->updateMetadata(newItem);
    if (!result) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return;
    }
    propagator()->_journal->commit(QStringLiteral("localMkdir"));
    const bool conflict = _conflictCopyMade || _item->instruction() == CSYNC_INSTRUCTION_CONFLICT;
    done(conflict ? SyncFileItem::Conflict : SyncFileItem::Success);
}

bool PropagateLocalMkdir::clearFileInTheWay(const QString &newDir)
{
    const QFileInfo info(newDir);
    if (!FileSystem::fileExists(newDir, info) || info.isDir()) {
        return true;
    }
    // An edit made after discovery would be lost with the file: it goes aside instead.
    const bool changedSinceDiscovery = _replaceExisting && FileSystem::fileChanged(info, _item->_previousSize, _item->_previousModtime);
    if (_replaceExisting && !changedSinceDiscovery) {
        qCDebug(lcLocalMkdir) << "deleting existing file" << newDir << "to replace it with a dir";
        QString error;
        if (!FileSystem::remove(newDir, &error)) {
            done(SyncFileItem::NormalError, tr("could not delete file %1, error: %2").arg(newDir, error));
            return false;
        }
    } else if (changedSinceDiscovery || _item->instruction() == CSYNC_INSTRUCTION_CONFLICT) {
        QString error;
        if (isPlaceholder(newDir)) {
            // Moved aside, a placeholder would stay one, closed the way the layer
            // keeps placeholders: what was written into it goes aside as a file of
            // its own, and the placeholder goes.
            if (!propagator()->createConflictCopy(_item, &error) || !FileSystem::remove(newDir, &error)) {
                done(SyncFileItem::SoftError, error);
                return false;
            }
        } else if (!propagator()->createConflict(_item, &error)) {
            done(SyncFileItem::SoftError, error);
            return false;
        }
        _conflictCopyMade = true;
    }
    // Otherwise the file stays, and creating the directory fails.
    return true;
}

bool PropagateLocalMkdir::isPlaceholder(const QString &path) const
{
    Vfs *vfs = propagator()->syncOptions()._vfs.data();
    return vfs && vfs->mode() != Vfs::Off && vfs->isDehydratedPlaceholder(path);
}

void PropagateLocalRemove::start()
{
    _moveToTrash = propagator()->syncOptions()._moveFilesToTrash;
    if (propagator()->_abortRequested) {
        return;
    }
    const QString filename = propagator()->fullLocalPath(_item->_file);
    qCDebug(lcLocalRemove) << filename;

    if (const auto clash = propagator()->localFileNameClash(_item->_file)) {
        done(SyncFileItem::NormalError,
            tr("Could not remove %1 because of a local file name clash with %2!")
                .arg(QDir::toNativeSeparators(filename), QDir::toNativeSeparators(*clash)));
        return;
    }
    // Nothing on disk: the removal is done already.
    if (FileSystem::fileExists(filename) && !removeFromDisk(filename)) {
        return;
    }
    propagator()->reportProgress(*_item, 0);
    // Nothing is left below a removed path either: rows there (a killed run may
    // have left some below a file that was a directory) would never be visited again.
    propagator()->_journal->deleteFileRecord(propagator()->recordPath(_item->_originalFile), true);
    propagator()->_journal->commit(QStringLiteral("Local remove"));
    done(SyncFileItem::Success);
}

bool PropagateLocalRemove::removeFromDisk(const QString &filename)
{
    if (FileSystem::isFileLocked(filename, FileSystem::LockMode::Exclusive)) {
        Q_EMIT propagator()->seenLockedFile(filename, FileSystem::LockMode::Exclusive);
        done(SyncFileItem::SoftError, tr("%1 the file is currently in use").arg(QDir::toNativeSeparators(filename)));
        return false;
    }
    // An edit made after discovery would be lost with the file; the next run uploads it instead.
    if (holdsLocalContent(*_item) && FileSystem::fileChanged(QFileInfo(filename), _item->_previousSize, _item->_previousModtime)) {
        propagator()->_anotherSyncNeeded = true;
        done(SyncFileItem::SoftError, tr("File has changed since discovery"));
        return false;
    }
    if (_moveToTrash) {
        if (!QFile::moveToTrash(filename)) {
            done(SyncFileItem::NormalError, tr("Could not move '%1' to the trash bin").arg(filename));
            return false;
        }
        return true;
    }
    if (_item->isDirectory()) {
        return removeFolderTree(filename);
    }
    QString error;
    if (!FileSystem::remove(filename, &error)) {
        done(SyncFileItem::NormalError, error);
        return false;
    }
    return true;
}

bool PropagateLocalRemove::removeFolderTree(const QString &absolute)
{
    QList<FileSystem::RemoveEntry> removed;
    QList<FileSystem::RemoveEntry> locked;
    QList<FileSystem::RemoveError> errors;
    if (FileSystem::removeRecursively(absolute, removed, locked, errors)) {
        return true;
    }
    forgetRemovedEntries(removed);

    QStringList messages;
    if (!errors.isEmpty()) {
        for (const auto &error : std::as_const(errors)) {
            messages.append(tr("%1 failed with: %2").arg(QDir::toNativeSeparators(error.entry.path), error.error));
        }
        done(SyncFileItem::NormalError, messages.join(QLatin1String(", ")));
        return false;
    }
    for (const auto &entry : std::as_const(locked)) {
        Q_EMIT propagator()->seenLockedFile(entry.path, FileSystem::LockMode::Exclusive);
        messages.append(tr("%1 the file is currently in use").arg(QDir::toNativeSeparators(entry.path)));
    }
    done(SyncFileItem::SoftError, messages.join(QLatin1String(", ")));
    return false;
}

void PropagateLocalRemove::forgetRemovedEntries(const QList<FileSystem::RemoveEntry> &removed)
{
    const QString localPath = propagator()->localPath();
    QString lastRemovedDir;
    for (const auto &entry : removed) {
        if (!entry.path.startsWith(localPath, Qt::CaseSensitive)) {
            continue;
        }
        // The recursive deletion of that directory's records covered this one.
        if (!lastRemovedDir.isEmpty() && entry.path.startsWith(lastRemovedDir + QLatin1Char('/'), Qt::CaseSensitive)) {
            continue;
        }
        if (entry.isDir) {
            lastRemovedDir = entry.path;
        }
        propagator()->_journal->deleteFileRecord(entry.path.mid(localPath.size()), entry.isDir);
    }
}

PropagatorJob::JobParallelism PropagateLocalRename::parallelism() const
{
    // The jobs of the directory's content need its new place.
    return _item->isDirectory() ? WaitForFinished : FullParallelism;
}

void PropagateLocalRename::start()
{
    if (propagator()->_abortRequested) {
        return;
    }
    // Where the item is now: a parent moved earlier in this run has carried it along.
    const QString origin = propagator()->adjustRenamedPath(_item->_file);
    if (origin != _item->_renameTarget && !moveOnDisk(origin)) {
        return;
    }
    if (!moveBookkeeping(origin)) {
        return;
    }
    propagator()->_journal->commit(QStringLiteral("localRename"));
    propagator()->moveOutDone(*_item);
    done(SyncFileItem::Success);
}

bool PropagateLocalRename::moveOnDisk(const QString &origin)
{
    const QString &target = _item->_renameTarget;
    const QString existingFile = propagator()->fullLocalPath(origin);
    const QString targetFile = propagator()->fullLocalPath(target);
    propagator()->reportProgress(*_item, 0);
    qCDebug(lcLocalRename) << "MOVE " << existingFile << " => " << targetFile;

    // A new letter case or a new normalisation of the same name is no clash with itself.
    const bool otherName = origin.normalized(QString::NormalizationForm_C) != target.normalized(QString::NormalizationForm_C)
        && origin.compare(target, Qt::CaseInsensitive) != 0;
    if (otherName && propagator()->localFileNameClash(target)) {
        done(SyncFileItem::NormalError,
            tr("File %1 can not be renamed to %2 because of a local file name clash")
                .arg(QDir::toNativeSeparators(_item->_file), QDir::toNativeSeparators(target)));
        return false;
    }
    if (FileSystem::isFileLocked(existingFile, FileSystem::LockMode::Exclusive)) {
        Q_EMIT propagator()->seenLockedFile(existingFile, FileSystem::LockMode::Exclusive);
        done(SyncFileItem::SoftError, tr("Could not rename %1 to %2, the file is currently in use").arg(existingFile, targetFile));
        return false;
    }
    QString error;
    if (!FileSystem::rename(existingFile, targetFile, &error)) {
        done(SyncFileItem::NormalError, error);
        return false;
    }
    return true;
}

bool PropagateLocalRename::moveBookkeeping(const QString &origin)
{
    SyncJournalDb *journal = propagator()->_journal;
    // A parent's move carried the record along already.
    const QString oldRecordPath = propagator()->recordPath(_item->_originalFile);
    SyncJournalFileRecord oldRecord;
    journal->getFileRecord(oldRecordPath, &oldRecord);
    journal->deleteFileRecord(oldRecordPath);

    // Options made without a virtual-files object mean plain files, which have no pin state.
    Vfs *vfs = propagator()->syncOptions()._vfs.data();
    const auto pinState = vfs ? vfs->pinState(_item->_originalFile) : Optional<PinState>();
    if (vfs) {
        vfs->setPinState(_item->_originalFile, PinState::Inherited);
    }

    if (_item->isDirectory()) {
        propagator()->_renamedDirectories.insert(_item->_file, _item->_renameTarget);
        // The block list followed the parent's move already: its entries stand at origin now.
        if (!propagator()->moveRecordsBelow(*_item) || !PropagateRemoteMove::adjustSelectiveSync(journal, origin, _item->_renameTarget)) {
            done(SyncFileItem::FatalError, tr("Failed to rename file"));
            return false;
        }
        // The directory's new record is written once its content is done. Until
        // then its old record stands at the new path, over the rows just moved
        // there, with the ETag it had: a run that ends before the content is done
        // leaves no rows without their directory, and the next run still lists
        // the server's copy.
        if (oldRecord.isValid()) {
            oldRecord._path = _item->_renameTarget.value().toUtf8();
            if (const auto stored = journal->setFileRecord(oldRecord); !stored) {
                done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(stored.error()));
                return false;
            }
        }
    } else {
        // The content did not change: the old checksum stays valid.
        SyncFileItem newItem(*_item);
        if (oldRecord.isValid()) {
            newItem._checksumHeader = oldRecord._checksumHeader;
        }
        const auto result = propagator()->updateMetadata(newItem);
        if (!result) {
            done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
            return false;
        }
    }
    if (pinState && *pinState != PinState::Inherited && !vfs->setPinState(_item->_renameTarget, *pinState)) {
        done(SyncFileItem::NormalError, tr("Error setting pin state"));
        return false;
    }
    if (vfs && pinAwaitsTheMovedFile(*vfs)) {
        // A move is no download nor a free: the run after this one serves the pin.
        propagator()->_anotherSyncNeeded = true;
        _item->_pinWaits = true;
    }
    return true;
}

bool PropagateLocalRename::pinAwaitsTheMovedFile(Vfs &vfs) const
{
    if (_item->isDirectory()) {
        return false;
    }
    const auto pinState = vfs.pinState(_item->_renameTarget);
    return pinState
        && ((*pinState == PinState::AlwaysLocal && _item->_type == ItemTypeVirtualFile)
            || (*pinState == PinState::OnlineOnly && _item->_type == ItemTypeFile));
}

} // namespace VXS
