// Discovery, local side: the analysis of a local entry against the journal and
// the server, the renames made locally, and conflicts.

#include "discovery.h"

#include "account.h"
#include "discoverylogging.h"
#include "discoveryphase.h"

#include "filesystem.h"

#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/requestetagjob.h"

#include "common/asserts.h"
#include "common/checksums.h"
#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "common/vfs.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <memory>

namespace VXS {

namespace {
    /** The file's checksum, by the algorithm the header names, into the item's header; false when none results. */
    bool computeLocalChecksum(const QByteArray &header, const QString &path, const SyncFileItemPtr &item)
    {
        const auto parsed = ChecksumHeader::parseChecksumHeader(header);
        if (!parsed.isValid()) {
            return false;
        }
        const QByteArray checksum = ComputeChecksum::computeNowOnFile(path, parsed.type());
        if (checksum.isEmpty()) {
            return false;
        }
        item->_checksumHeader = ChecksumHeader(parsed.type(), checksum).makeChecksumHeader();
        return true;
    }

    /** A placeholder, recorded as one, whose time or size is no longer what its row says. */
    bool placeholderMovedFromItsRecord(const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry)
    {
        return localEntry.isValid() && localEntry.isVirtualFile && !localEntry.isDirectory && dbEntry.isValid() && dbEntry.isVirtualFile()
            && (dbEntry._modtime != localEntry.modtime || dbEntry._fileSize != localEntry.size);
    }

    /** A placeholder moved by its user where the journal records a file of theirs, which holds none of that file's bytes. */
    bool placeholderOverARecordedFile(const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry)
    {
        return localEntry.isValid() && localEntry.isVirtualFile && !localEntry.isDirectory && dbEntry.isValid() && !dbEntry.isDirectory()
            && !dbEntry.isVirtualFile() && localEntry.inode != dbEntry._inode;
    }

    /** A placeholder that a run cut short made before it recorded it. */
    bool unrecordedPlaceholder(const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry)
    {
        return localEntry.isValid() && localEntry.isVirtualFile && !localEntry.isDirectory && !dbEntry.isValid();
    }

    /** A file the user put where a placeholder was: a file of its own, whatever the journal recorded there. */
    bool isRealFile(const LocalInfo &localEntry)
    {
        return localEntry.isValid() && !localEntry.isDirectory && !localEntry.isVirtualFile;
    }
}

void ProcessDirectoryJob::processFileAnalyzeLocalInfo(const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, QueryMode recurseQueryServer)
{
    const bool noServerEntry =
        (_queryServer != ParentNotChanged && !serverEntry.isValid()) || (_queryServer == ParentNotChanged && !dbEntry.isValid());
    const auto instruction = item->instruction();
    bool serverModified = instruction == CSYNC_INSTRUCTION_NEW || instruction == CSYNC_INSTRUCTION_SYNC || instruction == CSYNC_INSTRUCTION_RENAME
        || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE;
    const bool hasLocalVirtual = localEntry.isVirtualFile || (_queryLocal == ParentNotChanged && dbEntry.isVirtualFile());
    const bool virtualFileDownload = item->_type == ItemTypeVirtualFileDownload || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE;

    if (noServerEntry) {
        recurseQueryServer = ParentDontExist;
    }
    if (keepWrittenIntoPlaceholderAside(item, path, localEntry, dbEntry, noServerEntry)) {
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (serverModified && !virtualFileDownload && hasLocalVirtual && !item->isDirectory()) {
        // A placeholder only needs the server's new metadata (a server directory is no metadata of a file).
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        item->_type = ItemTypeVirtualFile;
        serverModified = false;
    }
    if (dbEntry.isVirtualFile() && !virtualFileDownload) {
        // Recorded as virtual, it may have been replaced by a file (an editor's
        // atomic save): that file's row must not say placeholder, or the server's
        // next version would be made a placeholder over it.
        item->_type = isRealFile(localEntry) ? ItemTypeFile : ItemTypeVirtualFile;
    }
    _childModified |= serverModified;

    if (!localEntry.isValid()) {
        const bool journalStandsForLocal = _queryLocal == ParentNotChanged && dbEntry.isValid();
        if (!journalStandsForLocal && noServerEntry) {
            qCInfo(lcDiscovery) << "Stale DB entry";
            _discoveryData->_statedb->deleteFileRecord(path._original, true);
            return;
        }
        analyzeLocalAbsent(item, dbEntry, noServerEntry, serverModified);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }

    item->_inode = localEntry.inode;
    if (localEntry.isVirtualFile && item->_type == ItemTypeVirtualFileDownload) {
        // The download checks the placeholder as it is here, which need not be the
        // one its row describes (the user may have moved another over it): without
        // bytes written into it (those went aside above), it holds nothing to keep.
        item->_previousSize = localEntry.size;
        item->_previousModtime = localEntry.modtime;
    }
    if (dbEntry.isValid()) {
        analyzeLocalWithRecord(item, path, localEntry, serverEntry, dbEntry, noServerEntry, serverModified);
        noteNewItemInPlaceholdersPlace(item, path, localEntry, dbEntry, instruction == CSYNC_INSTRUCTION_NONE && !noServerEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (localEntry.isVirtualFile && !noServerEntry && !item->isDirectory()) {
        VX_ASSERT(item->instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA);
        VX_ASSERT(item->_type == ItemTypeVirtualFile);
        keepSourceOfMovedPlaceholder(path, localEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (serverModified) {
        processFileConflict(item, path, localEntry, serverEntry, dbEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }

    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Up;
    item->_checksumHeader.clear();
    item->_size = localEntry.size;
    item->_modtime = localEntry.modtime;
    item->_type = localEntry.isDirectory ? ItemTypeDirectory : localEntry.isVirtualFile ? ItemTypeVirtualFile : ItemTypeFile;
    _childModified = true;
    detectLocalRename(item, path, localEntry, serverEntry, recurseQueryServer);
}

bool ProcessDirectoryJob::keepWrittenIntoPlaceholderAside(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry, bool noServerEntry)
{
    // A dirty placeholder still waits for the metadata its row already holds. One
    // without a row is dealt with once the server's listing says what is there.
    const bool serverListed = _queryServer == NormalQuery || _queryServer == ParentDontExist;
    // Bytes of a free cut short before they went, whose time or size moved since, were written by the owner,
    // or by a fill cut short: neither is the full file its row records, and they are kept as any written bytes.
    const bool writtenAfterAFreeCutShort =
        freedBeforeItsBytesWent(path, localEntry, dbEntry) && (dbEntry._modtime != localEntry.modtime || dbEntry._fileSize != localEntry.size);
    const bool candidate = placeholderMovedFromItsRecord(localEntry, dbEntry) || placeholderOverARecordedFile(localEntry, dbEntry)
        || (unrecordedPlaceholder(localEntry, dbEntry) && (!noServerEntry || serverListed)) || writtenAfterAFreeCutShort;
    if (!candidate || dbEntry._hasDirtyPlaceholder) {
        return false;
    }
    // Only bytes on disk were written: a placeholder that holds none has nothing to keep.
    if (!FileSystem::holdsDataOnDisk(_discoveryData->_localDir + path._local)) {
        return false;
    }
    if (localEntry.inode != dbEntry._inode) {
        // Moved here by its owner: its bytes go aside here, so the server's
        // version it stood for does not move with them and stays at the source.
        keepSourceOfMovedPlaceholder(path, localEntry);
    }
    qCWarning(lcDiscovery) << "Placeholder" << item->_file << "was written into while not downloaded: modtime" << dbEntry._modtime
                           << localEntry.modtime << "size" << dbEntry._fileSize << localEntry.size;
    // What the propagation checks the file against before it moves or copies it aside.
    item->_previousSize = localEntry.size;
    item->_previousModtime = localEntry.modtime;
    // The server made it a directory (or, for a placeholder without a row, lists a directory in its place).
    const bool serverMadeItADirectory = item->isDirectory();
    item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
    if (serverMadeItADirectory) {
        // The server made it a directory: no placeholder stands there any more.
        // The written file goes aside and the directory comes down in this run,
        // as for any file of the user's that meets a server directory.
        item->_direction = SyncFileItem::None;
        _childModified = true;
        return true;
    }
    item->_direction = SyncFileItem::Down;
    item->_type = ItemTypeVirtualFileDehydration;
    if (noServerEntry) {
        // The server's file is gone (removed, or moved away): no placeholder
        // stands for it once the bytes are aside, nor a row.
        item->_etag.clear();
    }
    // Like any edit, the bytes keep the directories above: one the other side
    // removed is made again there, never removed here with them inside.
    _childModified = true;
    return true;
}

void ProcessDirectoryJob::analyzeLocalAbsent(
    const SyncFileItemPtr &item, const SyncJournalFileRecord &dbEntry, bool noServerEntry, bool serverModified)
{
    if (_queryLocal == ParentNotChanged && dbEntry.isValid()) {
        // The folder was not read again: the journal stands for the local side.
        if (noServerEntry) {
            item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
            item->_direction = SyncFileItem::Down;
        } else if (dbEntry._type == ItemTypeVirtualFileDehydration && !serverChangedType(*item)) {
            item->setInstruction(CSYNC_INSTRUCTION_SYNC);
            item->_direction = SyncFileItem::Down;
            item->_type = ItemTypeVirtualFileDehydration;
        }
        return;
    }
    if (serverModified || dbEntry._serverHasIgnoredFiles) {
        return;
    }
    if (_dirItem && _dirItem->_isRestoration && _dirItem->instruction() == CSYNC_INSTRUCTION_NEW) {
        // The server refused to delete the folder and it comes back: so does everything in it.
        item->setInstruction(CSYNC_INSTRUCTION_NEW);
        item->_direction = SyncFileItem::Down;
        item->_isRestoration = true;
        return;
    }
    item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
    item->_direction = SyncFileItem::Up;
}

void ProcessDirectoryJob::analyzeLocalWithRecord(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, bool noServerEntry, bool serverModified)
{
    const bool typeChange = localEntry.isDirectory != dbEntry.isDirectory();
    const bool localUnchanged =
        (dbEntry._modtime == localEntry.modtime && dbEntry._fileSize == localEntry.size) || localEntry.isDirectory;
    const auto decide = [&](SyncInstruction instruction, SyncFileItem::Direction direction) {
        item->setInstruction(instruction);
        item->_direction = direction;
    };
    // A run cut short recorded the file as freed and ended before its bytes
    // went: unchanged since, the file is still the full file its row records.
    const bool bytesLeftByAFreeCutShort = !typeChange && freedBeforeItsBytesWent(path, localEntry, dbEntry);
    const bool freeToFinish = bytesLeftByAFreeCutShort && localUnchanged && freeWanted(path, dbEntry);

    // A run cut short while it carried out a server change can leave a
    // placeholder in a recorded directory's place: it holds nothing to upload.
    const bool placeholderInDirectorysPlace = typeChange && localEntry.isVirtualFile && !localEntry.isDirectory
        && !FileSystem::holdsDataOnDisk(_discoveryData->_localDir + path._local);
    if (placeholderInDirectorysPlace) {
        keepSourceOfMovedPlaceholder(path, localEntry);
        if (noServerEntry) {
            decide(CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down);
            item->_type = ItemTypeVirtualFile;
        } else if (item->isDirectory()) {
            // The server still has the directory (a user may have deleted it
            // and moved a placeholder into its place): the placeholder stands
            // for nothing here and gives way, and the directory comes back.
            decide(CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Down);
            item->_previousSize = localEntry.size;
            item->_previousModtime = localEntry.modtime;
        } else if (item->_type == ItemTypeVirtualFile || item->_type == ItemTypeFile) {
            // The placeholder the server's file would become is there already: it
            // takes the server's metadata, and its row the directory's place. A
            // pinned one is filled by the run after this one, as any pinned
            // placeholder is.
            if (item->_type == ItemTypeFile) {
                item->_type = ItemTypeVirtualFile;
                item->_pinWaits = true;
                _discoveryData->_anotherSyncNeeded = true;
            }
            decide(CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
        }
    } else if (!typeChange && localEntry.isVirtualFile && !bytesLeftByAFreeCutShort) {
        // A placeholder's time or size may have moved from its row without a
        // byte written: a fill checks the file against what is on disk now.
        item->_previousSize = localEntry.size;
        item->_previousModtime = localEntry.modtime;
        if (localEntry.inode != dbEntry._inode) {
            keepSourceOfMovedPlaceholder(path, localEntry);
        }
        if (noServerEntry) {
            decide(CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down);
        } else if (item->instruction() == CSYNC_INSTRUCTION_NONE && placeholderMovedFromItsRecord(localEntry, dbEntry)) {
            // Its time or size moved without a byte written: it takes its row's again.
            decide(CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
        } else if (freedBeforeItsRowWasWritten(path, localEntry, dbEntry) && item->_type == ItemTypeFile) {
            // A run cut short freed the file and ended before its row said so:
            // whatever else the run does to it, the row records a placeholder.
            item->_type = ItemTypeVirtualFile;
            if (item->instruction() == CSYNC_INSTRUCTION_NONE) {
                decide(CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
            }
        } else if (item->instruction() == CSYNC_INSTRUCTION_NONE && placeholderOverARecordedFile(localEntry, dbEntry)) {
            // It stands where a removed file of the user's was, whose server
            // version nobody changed: it becomes the placeholder of that version.
            decide(CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
            item->_type = ItemTypeVirtualFile;
        }
    } else if (!typeChange && localUnchanged) {
        if (noServerEntry) {
            decide(CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down);
        } else if ((dbEntry._type == ItemTypeVirtualFileDehydration || localEntry.type == ItemTypeVirtualFileDehydration || freeToFinish)
            && !serverChangedType(*item)) {
            decide(CSYNC_INSTRUCTION_SYNC, SyncFileItem::Down);
            item->_type = ItemTypeVirtualFileDehydration;
        } else if (!serverModified && (dbEntry._inode != localEntry.inode || needsMetadataUpdate(*item) || dbEntry.isVirtualFile())) {
            // A row that still says placeholder for a filled one: a run or a
            // fill cut short before it recorded the content.
            decide(CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
        }
    } else if (serverModified) {
        processFileConflict(item, path, localEntry, serverEntry, dbEntry);
    } else if (typeChange) {
        if (localEntry.inode != dbEntry._inode) {
            // A placeholder moved here and written into: its bytes go up in
            // the directory's place, never the server's version it stood for.
            keepSourceOfMovedPlaceholder(path, localEntry);
        }
        decide(CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Up);
        item->_checksumHeader.clear();
        item->_size = localEntry.size;
        item->_modtime = localEntry.modtime;
        item->_type = localEntry.isDirectory ? ItemTypeDirectory : ItemTypeFile;
        _childModified = true;
        if (!localEntry.isDirectory && !noServerEntry) {
            // Only a directory the server still has can hold a source that stays
            // there: one it removed leaves the file nothing to give way to.
            _discoveryData->noteDirectoryMadeFile(path._original, item);
        }
    } else {
        analyzeLocalModified(item, path, localEntry, dbEntry, noServerEntry);
    }
}

void ProcessDirectoryJob::noteNewItemInPlaceholdersPlace(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const SyncJournalFileRecord &dbEntry, bool serverKeptRecordedVersion)
{
    if (!dbEntry.isVirtualFile() || !localEntry.isValid() || localEntry.isVirtualFile || localEntry.inode == dbEntry._inode) {
        return;
    }
    // The placeholder held nothing an editor could have saved over: moved
    // elsewhere, it takes the server's version along, and the new item must not
    // go up over that version first.
    const auto instruction = item->instruction();
    const bool goesUpOverIt = item->_direction == SyncFileItem::Up
        && (instruction == CSYNC_INSTRUCTION_SYNC || instruction == CSYNC_INSTRUCTION_NEW || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE);
    const bool overKeptVersion = serverKeptRecordedVersion && goesUpOverIt;
    // Moved into a directory that took its place, it cannot: no move on the
    // server puts a file into a directory at the file's own path.
    const auto placeKept = [&] {
        return _discoveryData->_placesKeptFromNewItems.contains(path._original)
            || (localEntry.isDirectory && directoryHolds(path._local, dbEntry._inode));
    };
    if (overKeptVersion && placeKept()) {
        putNewItemAside(*item);
        return;
    }
    _discoveryData->noteNewItemInPlaceholdersPlace(path._original, item, overKeptVersion);
}

bool ProcessDirectoryJob::directoryHolds(const QString &localPath, quint64 inode) const
{
    QDirIterator it(_discoveryData->_localDir + localPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        quint64 found = 0;
        if (FileSystem::getInode(it.next(), &found) && found == inode) {
            return true;
        }
    }
    return false;
}

void ProcessDirectoryJob::keepPlaceFromNewItem(const QString &basePath)
{
    // The placeholder may go in this run before the new item goes aside: a run
    // cut short in between would leave the record with the new item alone,
    // which the next run would take for an edit saved over the placeholder and
    // send over the server's version.
    awaitServerVersionAtSource(basePath);
    if (!_discoveryData->newItemWaitsForMoveOfPlaceholder(basePath)) {
        if (!_discoveryData->_newItemsInPlaceholdersPlace.contains(basePath)) {
            // Not decided yet: it goes aside when it is.
            _discoveryData->_placesKeptFromNewItems.insert(basePath);
        }
        return;
    }
    const SyncFileItemPtr item = _discoveryData->_newItemsInPlaceholdersPlace.take(basePath).item;
    putNewItemAside(*item);
    if (auto *job = _discoveryData->_queuedDeletedDirectories.take(basePath)) {
        // A directory that goes aside is not looked into, and its item was not reported yet.
        delete job;
        PathTuple place;
        place._original = place._target = place._server = place._local = basePath;
        keepSourcesOfPlaceholdersMovedInto(place);
        Q_EMIT _discoveryData->itemDiscovered(item);
    }
}

void ProcessDirectoryJob::putNewItemAside(SyncFileItem &item)
{
    qCInfo(lcDiscovery) << "The new item at" << item._file << "goes aside: the version of the placeholder recorded there stays";
    item.setInstruction(CSYNC_INSTRUCTION_CONFLICT);
    item._direction = SyncFileItem::None;
    item._type = ItemTypeVirtualFileDownload;
    // The item stands for the server's version now, checked against what is on disk.
    std::swap(item._size, item._previousSize);
    std::swap(item._modtime, item._previousModtime);
}

void ProcessDirectoryJob::giveNewItemsPlaceToMovedPlaceholder(const QString &basePath)
{
    if (!_discoveryData->newItemWaitsForMoveOfPlaceholder(basePath)) {
        return;
    }
    const bool directory = _discoveryData->_newItemsInPlaceholdersPlace.value(basePath).item->isDirectory();
    _discoveryData->giveNewItemsPlaceToMovedPlaceholder(basePath);
    if (directory) {
        keepSourcesOfItemsMovedInto(_discoveryData->adjustRenamedPath(basePath, SyncFileItem::Up));
    }
}

void ProcessDirectoryJob::keepSourcesOfItemsMovedInto(const QString &directoryPath)
{
    const QString &root = _discoveryData->_localDir;
    if (quint64 inode = 0; FileSystem::getInode(root + directoryPath, &inode)) {
        // The directory itself may have moved here, from a place whose removal was decided already.
        SyncJournalFileRecord source;
        if (_discoveryData->_statedb->getFileRecordByInode(inode, &source) && source.isValid() && source.isDirectory()) {
            keepSourceOfItemMovedInto(QString::fromUtf8(source._path), directoryPath);
        }
    }
    keepSourcesOfEntriesMovedInto(directoryPath);
}

void ProcessDirectoryJob::keepSourceOfItemMovedInto(const QString &sourcePath, const QString &directoryPath)
{
    const QString &root = _discoveryData->_localDir;
    if (sourcePath == directoryPath || _discoveryData->isRenamed(sourcePath) || QFileInfo::exists(root + sourcePath)) {
        return;
    }
    qCInfo(lcDiscovery) << "Moved from" << sourcePath << "into" << directoryPath << "which waits for the next run, its source stays";
    _discoveryData->keepServerDirectoriesAbove(sourcePath);
    if (!_discoveryData->keepOnServerUntilMoved(sourcePath)) {
        _discoveryData->_forbiddenDeletes.insert(sourcePath + QLatin1Char('/'));
    }
    _discoveryData->_anotherSyncNeeded = true;
}

void ProcessDirectoryJob::keepSourcesOfEntriesMovedInto(const QString &directoryPath)
{
    const QString &root = _discoveryData->_localDir;
    QDirIterator it(root + directoryPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString full = it.next();
        const QFileInfo info = it.fileInfo();
        quint64 inode = 0;
        if (info.isSymLink() || !FileSystem::getInode(full, &inode)) {
            continue;
        }
        SyncJournalFileRecord source;
        if (!_discoveryData->_statedb->getFileRecordByInode(inode, &source)) {
            continue;
        }
        const QString sourcePath = QString::fromUtf8(source._path);
        const QString here = full.mid(root.size());
        if (!source.isValid() || sourcePath == here || _discoveryData->isRenamed(sourcePath) || QFileInfo::exists(root + sourcePath)) {
            // A new entry, or one not moved here: what it holds may have been.
            if (info.isDir()) {
                keepSourcesOfEntriesMovedInto(here);
            }
            continue;
        }
        keepSourceOfItemMovedInto(sourcePath, directoryPath);
    }
}

bool ProcessDirectoryJob::freedBeforeItsRowWasWritten(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry) const
{
    // Freeing keeps the size; bytes written into the placeholder since are the owner's. It
    // keeps the time too, unless the run was cut short before it put the time back: the
    // placeholder then takes its row's time again.
    return localEntry.isVirtualFile && !localEntry.isDirectory && dbEntry._type == ItemTypeFile && dbEntry._fileSize == localEntry.size
        && !FileSystem::holdsDataOnDisk(_discoveryData->_localDir + path._local);
}

bool ProcessDirectoryJob::freedBeforeItsBytesWent(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry) const
{
    const bool rowHoldsAFullFile = dbEntry.isValid() && (dbEntry._type == ItemTypeFile || dbEntry._type == ItemTypeVirtualFileDehydration);
    return localEntry.isVirtualFile && !localEntry.isDirectory && rowHoldsAFullFile && localEntry.inode == dbEntry._inode
        && FileSystem::holdsDataOnDisk(_discoveryData->_localDir + path._local);
}

bool ProcessDirectoryJob::freeWanted(const PathTuple &path, const SyncJournalFileRecord &dbEntry) const
{
    // Only a file the user still wants online only is freed; any other pin keeps it filled.
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    const auto pin = vfs ? vfs->pinState(path._local) : Optional<PinStateEnums::PinState>();
    return dbEntry._type == ItemTypeVirtualFileDehydration || (pin && *pin == PinStateEnums::PinState::OnlineOnly);
}

ItemType ProcessDirectoryJob::fileTypeOnDisk(const QString &localPath) const
{
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    const bool placeholderWithoutContent = vfs && vfs->mode() != Vfs::Off && vfs->isDehydratedPlaceholder(_discoveryData->_localDir + localPath);
    return placeholderWithoutContent ? ItemTypeVirtualFile : ItemTypeFile;
}

bool ProcessDirectoryJob::serverChangedType(const SyncFileItem &item)
{
    // A file the server made a directory (or the reverse) is no longer the
    // file a pin change asked to free: the server's change comes first.
    return item.instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && item._direction == SyncFileItem::Down;
}

bool ProcessDirectoryJob::needsMetadataUpdate(const SyncFileItem &item) const
{
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    return vfs && vfs->needsMetadataUpdate(item);
}

void ProcessDirectoryJob::analyzeLocalModified(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry, bool noServerEntry)
{
    // Deleted on the server and changed locally: uploaded anew.
    item->setInstruction(noServerEntry ? CSYNC_INSTRUCTION_NEW : CSYNC_INSTRUCTION_SYNC);
    item->_direction = SyncFileItem::Up;
    item->_checksumHeader.clear();
    item->_size = localEntry.size;
    item->_modtime = localEntry.modtime;
    _childModified = true;

    // Mail programs touch the time of mail files without changing them: a checksum avoids the upload.
    if (path._original.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive) && dbEntry._fileSize == localEntry.size
        && !dbEntry._checksumHeader.isEmpty()) {
        if (computeLocalChecksum(dbEntry._checksumHeader, _discoveryData->_localDir + path._local, item)
            && item->_checksumHeader == dbEntry._checksumHeader) {
            qCInfo(lcDiscovery) << "NOTE: Checksums are identical, file did not actually change: " << path._local;
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        }
    }
}

namespace {
    bool isPlainDirectory(const QString &path)
    {
        const QFileInfo info(path);
        return info.isDir() && !info.isSymLink();
    }
}

void ProcessDirectoryJob::askForRunOfWaitingPinChange(SyncFileItem &item, const LocalInfo &localEntry)
{
    if ((localEntry.type == ItemTypeVirtualFileDownload || localEntry.type == ItemTypeVirtualFileDehydration) && item._type != localEntry.type) {
        // A pin or a free waits behind what this run does to the item (an edit
        // going up, a copy kept aside, new metadata, a move): the run after it serves it.
        _discoveryData->_anotherSyncNeeded = true;
        item._pinWaits = true;
    }
}

void ProcessDirectoryJob::finalizeLocal(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, QueryMode recurseQueryServer)
{
    askForRunOfWaitingPinChange(*item, localEntry);
    bool recurse = item->isDirectory() || localEntry.isDirectory || serverEntry.isDirectory;
    if (item->instruction() == CSYNC_INSTRUCTION_CONFLICT && !item->isDirectory()) {
        // A server file in conflict with a local directory is not descended into.
        recurse = false;
        if (localEntry.isDirectory) {
            keepSourcesOfPlaceholdersMovedInto(path);
        }
    }
    if (_queryLocal != NormalQuery && _queryServer != NormalQuery && !removalHoldsAKeptSource(*item, path)) {
        recurse = false;
    }
    QueryMode recurseQueryLocal = _queryLocal == ParentNotChanged                                  ? ParentNotChanged
        : localEntry.isDirectory || item->instruction() == CSYNC_INSTRUCTION_RENAME ? NormalQuery
                                                                                     : ParentDontExist;
    if (recurseQueryLocal == ParentNotChanged && removesLocalDirectory(*item)
        && isPlainDirectory(_discoveryData->_localDir + path._local)) {
        // Not read in this run, yet about to be removed with all it holds: read it.
        recurseQueryLocal = NormalQuery;
    }
    if (recurseQueryLocal == ParentNotChanged && item->instruction() == CSYNC_INSTRUCTION_RENAME && item->_direction == SyncFileItem::Down) {
        // Moved on the server from a directory this run did not read: its old
        // place on disk may hold changes the folder was told of. Its job reads
        // it when a told path lies there, and takes the journal otherwise.
        recurseQueryLocal = NormalQuery;
    }
    processFileFinalize(item, path, recurse, recurseQueryLocal, recurseQueryServer);
}

bool ProcessDirectoryJob::removalHoldsAKeptSource(const SyncFileItem &item, const PathTuple &path) const
{
    // Nothing below a removed directory would be looked at: the journal alone
    // stands for both sides there. A source kept on the server below it must
    // be, or the directory's removal would take it along.
    if (!item.isDirectory() || item.instruction() != CSYNC_INSTRUCTION_REMOVE || item._direction != SyncFileItem::Up) {
        return false;
    }
    // With virtual files such a source may be found only later in this run
    // (a placeholder moved away, found in a directory looked at after this
    // one): the parked job looks below once everything else was looked at.
    return vfsMode() != Vfs::Off || _discoveryData->holdsForbiddenDelete(path._original);
}

void ProcessDirectoryJob::detectLocalRename(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, QueryMode recurseQueryServer)
{
    SyncJournalFileRecord base;
    if (!_discoveryData->_statedb->getFileRecordByInode(localEntry.inode, &base)) {
        dbError();
        return;
    }
    const QString basePath = QString::fromUtf8(base._path);
    if (!isMove(item, path, localEntry, base, basePath)) {
        postProcessLocalNew(item, path, localEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (path._local.normalized(QString::NormalizationForm_C) == basePath.normalized(QString::NormalizationForm_C)) {
        processLocalNormalizationRename(item, path, base, basePath);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }

    const auto permissions = checkMovePermissions(base._remotePerm, basePath, item->isDirectory());
    if (!permissions.sourceOk || !permissions.destinationOk) {
        refuseForbiddenMove(item, path, localEntry, serverEntry, recurseQueryServer, permissions, basePath);
        return;
    }
    if (const QByteArray deletedId = _discoveryData->deletedFileId(basePath);
        !deletedId.isEmpty() && !base._fileId.isEmpty() && deletedId != base._fileId) {
        // The server has another item at the source now: what is deleted there is not what moved here.
        qCInfo(lcDiscovery) << "Not a move, the server replaced the source" << basePath;
        postProcessLocalNew(item, path, localEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (const QByteArray deletedEtag = _discoveryData->deletedFileEtag(basePath);
        !item->isDirectory() && !deletedEtag.isEmpty() && deletedEtag != base._etag) {
        // The server changed the source (a placeholder of it is on its way there):
        // what moved here stands for an older version than the server's.
        qCInfo(lcDiscovery) << "Not a move, the server changed the source" << basePath;
        postProcessLocalNew(item, path, localEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (const auto [found, oldEtag] = _discoveryData->findAndCancelDeletedJob(basePath); found) {
        const QueryMode serverMode = oldEtag == base._etag ? ParentNotChanged : NormalQuery;
        const PathTuple renamed = processRename(item, path, base, basePath);
        finalizeLocal(item, renamed, localEntry, serverEntry, serverMode);
        return;
    }
    if (_discoveryData->newItemWaitsForMoveOfPlaceholder(basePath)) {
        // Decided already, against the server's version the record stands for.
        giveNewItemsPlaceToMovedPlaceholder(basePath);
        const PathTuple renamed = processRename(item, path, base, basePath);
        finalizeLocal(item, renamed, localEntry, serverEntry, ParentNotChanged);
        return;
    }
    if (!_discoveryData->_account) {
        Q_EMIT _discoveryData->fatalError(tr("account was deleted. Unable to continue"));
        return;
    }
    // The source's deletion is not known yet: its server copy must still be what the journal knows.
    ++_pendingAsyncJobs;
    const QString serverPath = _discoveryData->_remoteFolder + _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Down);
    auto *job = new RequestEtagJob(_discoveryData->_account, _discoveryData->_baseUrl, serverPath, this);
    // A directory's ETag changes with everything below it, so for a directory
    // the server copy must at least still be the same item: a directory of the same id.
    auto replaced = std::make_shared<bool>(false);
    job->setProperties({QByteArrayLiteral("getetag"), QByteArrayLiteral("resourcetype"), privateProperty("id")});
    connect(job, &PropfindJob::directoryListingIterated, this, [replaced, base](const QString &, const QMap<QString, QString> &properties) {
        const QByteArray fileId = properties.value(QStringLiteral("id")).toUtf8();
        const auto type = properties.constFind(QStringLiteral("resourcetype"));
        *replaced = (type != properties.cend() && type->contains(QLatin1String("collection")) != base.isDirectory())
            || (!fileId.isEmpty() && !base._fileId.isEmpty() && fileId != base._fileId);
    });
    connect(job, &AbstractNetworkJob::finishedSignal, this, [=, this] {
        localRenameChecked(job->httpStatusCode(), job->etag(), *replaced, item, path, localEntry, base, basePath, recurseQueryServer);
    });
    job->start();
}

void ProcessDirectoryJob::processLocalNormalizationRename(
    const SyncFileItemPtr &item, const PathTuple &path, const SyncJournalFileRecord &base, const QString &basePath)
{
    // Only the Unicode normalisation of the local name changed: the file gets the journal's name back.
    const QString adjusted = _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Down);
    _discoveryData->_renamedItemsLocal.insert(basePath, path._local);
    item->_modtime = base._modtime;
    item->_inode = base._inode;
    item->_etag = base._etag;
    item->_checksumHeader = base._checksumHeader;
    item->_fileId = base._fileId;
    item->_remotePerm = base._remotePerm;
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Down;
    item->_renameTarget = adjusted;
    item->_file = path._local;
    item->_originalFile = basePath;
    qCInfo(lcDiscovery).nospace().noquote() << "Rename detected (down) " << item->_file << " -> " << item->_renameTarget;
}

void ProcessDirectoryJob::refuseForbiddenMove(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, QueryMode recurseQueryServer, const MovePermissionResult &permissions, const QString &basePath)
{
    qCInfo(lcDiscovery).nospace() << "Move without permission to rename base file, "
                                  << "source:" << permissions.sourceOk << ", target:" << permissions.destinationOk
                                  << ", targetNew:" << permissions.destinationNewOk;
    postProcessLocalNew(item, path, localEntry);
    finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
    if (!permissions.destinationNewOk) {
        keepMoveSource(basePath);
    }
}

void ProcessDirectoryJob::keepMoveSource(const QString &basePath)
{
    _discoveryData->keepServerDirectoriesAbove(basePath);
    if (_discoveryData->findAndCancelDeletedJob(basePath).first) {
        qCInfo(lcDiscovery) << "Undid remove instruction on source" << basePath;
        _discoveryData->_statedb->deleteFileRecord(basePath, true);
        scheduleSourceForRemoteDiscovery(basePath);
        _discoveryData->_anotherSyncNeeded = true;
    } else {
        qCInfo(lcDiscovery) << "Preventing future remove on source" << basePath;
        _discoveryData->_forbiddenDeletes.insert(basePath + QLatin1Char('/'));
    }
}

void ProcessDirectoryJob::scheduleSourceForRemoteDiscovery(const QString &basePath)
{
    _discoveryData->_statedb->schedulePathForRemoteDiscovery(basePath);
    // A rename of a parent carried out in this run, on either side, writes
    // the parent's row afresh at its new path: that row must not vouch for
    // the source either, or the next run never reads it back.
    for (const auto direction : {SyncFileItem::Down, SyncFileItem::Up}) {
        const QString serverPath = _discoveryData->adjustRenamedPath(basePath, direction);
        if (serverPath != basePath) {
            _discoveryData->_statedb->schedulePathForRemoteDiscovery(serverPath);
        }
    }
}

void ProcessDirectoryJob::keepSourceOfPlaceholder(const QString &basePath)
{
    keepMoveSource(basePath);
    // The placeholder may go in this run before its source comes back: a run
    // cut short in between would leave the source's row without a file, which
    // the next run would take for the user's removal.
    awaitServerVersionAtSource(basePath);
}

void ProcessDirectoryJob::awaitServerVersionAtSource(const QString &basePath)
{
    // With an ETag no server version has, and its directory read again, the
    // row stands for a server change that brings the source's version back,
    // whatever the next run finds at its path. The directory that holds the
    // row still vouches for it in this run, and a removal of that directory keeps it.
    SyncJournalFileRecord source;
    if (_discoveryData->_statedb->getFileRecord(basePath, &source) && source.isValid() && source.isVirtualFile()
        && source._etag != "_invalid_") {
        source._etag = QByteArrayLiteral("_invalid_");
        if (_discoveryData->_statedb->setFileRecord(source)) {
            scheduleSourceForRemoteDiscovery(basePath);
            _discoveryData->_anotherSyncNeeded = true;
        }
    }
}

void ProcessDirectoryJob::keepSourceOfMovedPlaceholder(const PathTuple &path, const LocalInfo &localEntry)
{
    if (!localEntry.isVirtualFile || localEntry.isDirectory) {
        return;
    }
    SyncJournalFileRecord base;
    if (!_discoveryData->_statedb->getFileRecordByInode(localEntry.inode, &base) || !base.isValid() || !base.isVirtualFile()) {
        return;
    }
    const QString basePath = QString::fromUtf8(base._path);
    auto asMoved = SyncFileItemPtr::create();
    asMoved->_type = ItemTypeVirtualFile;
    // Its inode names the placeholder whatever was written into it.
    if (basePath == path._original) {
        return;
    }
    if (!isMoveOfRecord(asMoved, path, base, basePath)) {
        if (newItemInPlaceOfMovedPlaceholder(base, basePath) && isMoveOfRecord(asMoved, path, base, basePath, true)) {
            keepPlaceFromNewItem(basePath);
        }
        return;
    }
    qCInfo(lcDiscovery) << "Placeholder moved from" << basePath << "to" << path._local << "does not move on the server, its source stays";
    keepSourceOfPlaceholder(basePath);
}

void ProcessDirectoryJob::keepSourcesOfPlaceholdersMovedInto(const PathTuple &path)
{
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    if (!vfs || vfs->mode() == Vfs::Off) {
        return;
    }
    const QString &root = _discoveryData->_localDir;
    QDirIterator it(root + path._local, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString full = it.next();
        // Only those without bytes of their own: the others go aside with the directory.
        quint64 inode = 0;
        if (it.fileInfo().isSymLink() || !vfs->isDehydratedPlaceholder(full) || FileSystem::holdsDataOnDisk(full)
            || !FileSystem::getInode(full, &inode)) {
            continue;
        }
        SyncJournalFileRecord base;
        if (!_discoveryData->_statedb->getFileRecordByInode(inode, &base) || !base.isValid() || !base.isVirtualFile()) {
            continue;
        }
        const QString basePath = QString::fromUtf8(base._path);
        // Below the directory's own place the server's file is gone, unless the
        // server moved a directory above it away first (found perhaps only later
        // in this run): its source is kept all the same, which costs nothing
        // where the server has no file.
        if (basePath == path._original || _discoveryData->isRenamed(basePath)) {
            continue;
        }
        if (QFileInfo::exists(root + basePath)) {
            // A new item at the source must not go over the version that stays there.
            if (newItemInPlaceOfMovedPlaceholder(base, basePath)) {
                keepPlaceFromNewItem(basePath);
            }
            continue;
        }
        qCInfo(lcDiscovery) << "Placeholder moved from" << basePath << "into" << path._local << "which goes aside, its source stays";
        keepSourceOfPlaceholder(basePath);
    }
}

void ProcessDirectoryJob::localRenameChecked(int httpStatus, const QString &etag, bool serverReplaced, const SyncFileItemPtr &item,
    const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &base, const QString &basePath, QueryMode recurseQueryServer)
{
    // A failed request gives no ETag: a file whose server copy cannot be confirmed is uploaded anew.
    // A new item at the source decided meanwhile may keep the record there.
    // So may an item at the source found below a directory rename detected
    // meanwhile: it took the record as its own (one in a placeholder's place
    // was decided above).
    // A placeholder that still holds nothing moved away from under such an
    // item, as when the move was first found: that item is a new one.
    const bool sourceClaimed = _discoveryData->isRenamed(basePath) || _discoveryData->newItemKeepsPlaceholdersPlace(basePath)
        || (!_discoveryData->_newItemsInPlaceholdersPlace.contains(basePath) && !placeholderMovedFromUnderNewItem(base, basePath, path, localEntry)
            && sourceTakenWhereItsDirectoryMoved(basePath, path._local));
    const bool refused = httpStatus == 404 || serverReplaced || (etag.toUtf8() != base._etag && !item->isDirectory()) || sourceClaimed;
    askForRunOfWaitingPinChange(*item, localEntry);
    if (refused) {
        qCInfo(lcDiscovery) << "Can't rename because the etag has changed or the directory is gone" << basePath;
        postProcessLocalNew(item, path, localEntry);
        if (!serverReplaced && !sourceClaimed && item->instruction() == CSYNC_INSTRUCTION_REMOVE && item->_direction == SyncFileItem::Down) {
            // The placeholder given up here holds no byte of the version it
            // stands for: that version stays at the source, wherever the server
            // moved the directories above it (which made the source's path
            // unknown), and its row stays until the source is back.
            keepSourceOfPlaceholder(basePath);
        }
        askForRunOfWaitingPinChange(*item, localEntry);
        processFileFinalize(item, path, item->isDirectory(), NormalQuery, recurseQueryServer);
    } else {
        _discoveryData->findAndCancelDeletedJob(basePath);
        giveNewItemsPlaceToMovedPlaceholder(basePath);
        const QueryMode serverMode = etag.toUtf8() == base._etag ? ParentNotChanged : NormalQuery;
        const PathTuple renamed = processRename(item, path, base, basePath);
        askForRunOfWaitingPinChange(*item, localEntry);
        processFileFinalize(item, renamed, item->isDirectory(), NormalQuery, serverMode);
    }
    asyncCheckDone();
}

bool ProcessDirectoryJob::isMove(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &base, const QString &basePath) const
{
    if (!base.isValid()) {
        qCInfo(lcDiscovery) << "Not a move, no item in db with inode" << localEntry.inode;
        return false;
    }
    if (base.isDirectory() != item->isDirectory()) {
        qCInfo(lcDiscovery) << "Not a move, types don't match" << base._type << item->_type << localEntry.type;
        return false;
    }
    // Inodes are reused: size and time must match too, unless a placeholder
    // recorded as one is still one and holds nothing written into it. A file
    // of the user's that got a removed placeholder's inode again is no move of
    // that placeholder, and bytes written into one are no version the server has.
    const bool stillOne = placeholderStillOne(base, path, localEntry);
    if (!localEntry.isDirectory && !stillOne && (base._modtime != localEntry.modtime || base._fileSize != localEntry.size)) {
        qCInfo(lcDiscovery).nospace() << "Not a move, mtime or size differs, "
                                      << "modtime:" << base._modtime << " " << localEntry.modtime << ", "
                                      << "size:" << base._fileSize << " " << localEntry.size;
        return false;
    }
    return isMoveOfRecord(item, path, base, basePath, placeholderMovedFromUnderNewItem(base, basePath, path, localEntry));
}

bool ProcessDirectoryJob::placeholderStillOne(const SyncJournalFileRecord &base, const PathTuple &path, const LocalInfo &localEntry) const
{
    return base.isVirtualFile() && localEntry.isVirtualFile && !FileSystem::holdsDataOnDisk(_discoveryData->_localDir + path._local);
}

bool ProcessDirectoryJob::placeholderMovedFromUnderNewItem(
    const SyncJournalFileRecord &base, const QString &basePath, const PathTuple &path, const LocalInfo &localEntry) const
{
    // Nothing can have been saved over such a placeholder: a new item at its
    // old name (or where a directory above it moved) is no sign that it stayed there.
    return placeholderStillOne(base, path, localEntry) && newItemInPlaceOfMovedPlaceholder(base, basePath);
}

bool ProcessDirectoryJob::newItemInPlaceOfMovedPlaceholder(const SyncJournalFileRecord &base, const QString &basePath) const
{
    // Below a directory the user moved in this run, the source's place is there now.
    const QString sourcePath = _discoveryData->_localDir + _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Up);
    const QFileInfo source(sourcePath);
    quint64 inode = 0;
    if (source.isSymLink() || !(source.isFile() || source.isDir()) || !FileSystem::getInode(sourcePath, &inode) || inode == base._inode) {
        return false;
    }
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    if (source.isFile() && vfs && vfs->isDehydratedPlaceholder(sourcePath)) {
        return false;
    }
    return !_discoveryData->newItemKeepsPlaceholdersPlace(basePath);
}

bool ProcessDirectoryJob::isMoveOfRecord(
    const SyncFileItemPtr &item, const PathTuple &path, const SyncJournalFileRecord &base, const QString &basePath, bool newItemAtSource) const
{
    if (_discoveryData->isRenamed(basePath)) {
        qCInfo(lcDiscovery) << "Not a move, base path already renamed";
        return false;
    }
    if (_discoveryData->isParkedDeletionStarted(basePath)) {
        qCInfo(lcDiscovery) << "Not a move, the deletion of the base path was worked through already";
        return false;
    }
    const QString moved = _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Up);
    if (stillHeldLocally(basePath, path._local) && !(newItemAtSource && moved == basePath)) {
        qCInfo(lcDiscovery) << "Not a move, base file still exists at" << basePath;
        return false;
    }
    // Where a directory above the source moved, the entry now at the source's
    // place there takes the journal's record as its own, whatever its inode:
    // the record cannot stand for this name as well.
    if (!newItemAtSource && sourceTakenWhereItsDirectoryMoved(basePath, path._local)) {
        return false;
    }
    if (!base._checksumHeader.isEmpty() && item->_type == ItemTypeFile && base._type == ItemTypeFile) {
        if (!computeLocalChecksum(base._checksumHeader, _discoveryData->_localDir + path._local, item)) {
            return false;
        }
        qCInfo(lcDiscovery) << "checking checksum of potential rename " << path._original << item->_checksumHeader << base._checksumHeader;
        if (item->_checksumHeader != base._checksumHeader) {
            qCInfo(lcDiscovery) << "Not a move, checksums differ";
            return false;
        }
    }
    return true;
}

bool ProcessDirectoryJob::sourceTakenWhereItsDirectoryMoved(const QString &basePath, const QString &localPath) const
{
    const QString moved = _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Up);
    if (moved == basePath || moved == localPath || !stillHeldLocally(moved, localPath)) {
        return false;
    }
    qCInfo(lcDiscovery) << "Not a move, base file still exists at" << moved;
    return true;
}

bool ProcessDirectoryJob::stillHeldLocally(const QString &basePath, const QString &localPath) const
{
    if (!QFileInfo::exists(_discoveryData->_localDir + basePath)) {
        return false;
    }
    // On a case-insensitive file system, and for names differing only in normalisation, the old name still finds the moved file.
    const bool caseOnlyRename =
        Utility::fsCasePreservingButCaseInsensitive() && basePath.compare(localPath, Qt::CaseInsensitive) == 0 && basePath != localPath;
    const bool normalizationOnlyRename =
        basePath != localPath && basePath.normalized(QString::NormalizationForm_C) == localPath.normalized(QString::NormalizationForm_C);
    return !caseOnlyRename && !normalizationOnlyRename;
}

ProcessDirectoryJob::MovePermissionResult ProcessDirectoryJob::checkMovePermissions(
    RemotePermissions srcPerm, const QString &srcPath, bool isDirectory) const
{
    const RemotePermissions destPerms = !_rootPermissions.isNull() ? _rootPermissions : _dirItem ? _dirItem->_remotePerm : _rootPermissions;
    // A root-level name has no "/": every root-level rename counts as a move.
    const QString &folder = _currentFolder._original;
    const bool isRename = srcPath.startsWith(folder) && srcPath.lastIndexOf(QLatin1Char('/')) == folder.size();
    MovePermissionResult result;
    result.destinationNewOk = destPerms.isNull()
        || destPerms.hasPermission(isDirectory ? RemotePermissions::MayAddSubdirectory : RemotePermissions::MayAddFile);
    result.destinationOk = isRename || result.destinationNewOk;
    result.sourceOk = srcPerm.isNull() || srcPerm.hasPermission(isRename ? RemotePermissions::MayRename : RemotePermissions::MayMove);
    // A local directory that gives way to a server file goes aside as a conflict
    // copy, and nothing in it reaches the server.
    const auto givesWayToAFile = [](const SyncFileItemPtr &directory) {
        const auto instruction = directory->instruction();
        return !directory->isDirectory() && (instruction == CSYNC_INSTRUCTION_TYPE_CHANGE || instruction == CSYNC_INSTRUCTION_CONFLICT);
    };
    if ((_dirItem && givesWayToAFile(_dirItem)) || std::any_of(_ancestorItems.cbegin(), _ancestorItems.cend(), givesWayToAFile)) {
        result.destinationOk = false;
        result.destinationNewOk = false;
    }
    return result;
}

void ProcessDirectoryJob::postProcessLocalNew(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry)
{
    if (!localEntry.isVirtualFile) {
        return;
    }
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    const QString fullPath = _discoveryData->_localDir + path._local;
    if (vfs && vfs->isDehydratedPlaceholder(fullPath) && FileSystem::holdsDataOnDisk(fullPath)) {
        // Written into by its owner after a run cut short made it: the bytes are
        // theirs. Once the server's entry is known they go aside as for any
        // placeholder written into.
        qCWarning(lcDiscovery) << "Virtual file without db entry for" << path._local << "holds written bytes, keeping";
        item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
        keepSourceOfMovedPlaceholder(path, localEntry);
        if (_queryServer == ParentNotChanged) {
            _discoveryData->_statedb->schedulePathForRemoteDiscovery(path._original);
            _discoveryData->_anotherSyncNeeded = true;
            item->_waitsForServerListing = true;
        }
    } else if (vfs && vfs->isDehydratedPlaceholder(fullPath)) {
        qCWarning(lcDiscovery) << "Wiping virtual file without db entry for" << path._local;
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::Down;
        // Moved here by the user, where this run does not move it on the
        // server: the version it stood for stays at the source.
        keepSourceOfMovedPlaceholder(path, localEntry);
    } else {
        qCWarning(lcDiscovery) << "Virtual file without db entry for" << path._local << "but looks odd, keeping";
        item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    }
}

ProcessDirectoryJob::PathTuple ProcessDirectoryJob::processRename(
    const SyncFileItemPtr &item, PathTuple path, const SyncJournalFileRecord &base, const QString &basePath)
{
    // The server still has the source where the server-side renames found so far put it.
    const QString adjusted = _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Down);
    _discoveryData->_renamedItemsLocal.insert(basePath, path._target);
    item->_renameTarget = path._target;
    path._server = adjusted;
    item->_file = adjusted;
    path._original = basePath;
    item->_originalFile = basePath;
    item->_modtime = base._modtime;
    item->_inode = base._inode;
    item->_fileId = base._fileId;
    item->_remotePerm = base._remotePerm;
    item->_etag = base._etag;
    // Pending download or dehydration requests of the source are dropped, and
    // the row says what moved: a run cut short may have freed or filled the
    // file before the journal knew.
    item->_type = base.isDirectory() ? base._type : fileTypeOnDisk(path._local);
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Up;
    // Only a placeholder moves away from a new item at its old name: that item
    // goes up in the next run. Where the directory above the old name is gone,
    // it may have been renamed with a new item in it, found only later.
    const QString parent = basePath.section(QLatin1Char('/'), 0, -2);
    item->_sourceTakenAgain =
        stillHeldLocally(basePath, path._local) || (!parent.isEmpty() && !QFileInfo::exists(_discoveryData->_localDir + parent));
    qCInfo(lcDiscovery).nospace().noquote() << "Rename detected (up) " << item->_file << " -> " << item->_renameTarget;
    return path;
}

void ProcessDirectoryJob::processFileConflict(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    item->_previousSize = localEntry.size;
    item->_previousModtime = localEntry.modtime;

    if (serverEntry.isDirectory && localEntry.isDirectory) {
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        return;
    }
    if (item->isDirectory()) {
        // The server's directory comes down as one, whatever was recorded or lies here.
    } else if (dbEntry.isVirtualFile() || localEntry.isVirtualFile) {
        item->_type = ItemTypeVirtualFileDownload;
    } else if (item->_type == ItemTypeVirtualFile && !localEntry.isDirectory) {
        // The server's file would arrive as a placeholder, but a file of the
        // user's holds its place: the server's version comes down and the local
        // one goes aside, as without virtual files.
        item->_type = ItemTypeFile;
    }
    if (serverEntry.isDirectory != localEntry.isDirectory) {
        // A directory and a file are never one item, whatever their sizes and
        // times, or an interrupted upload of the same name, suggest: the local
        // one goes aside as a conflict copy.
        if (item->isDirectory() && localEntry.isVirtualFile && !FileSystem::holdsDataOnDisk(_discoveryData->_localDir + path._local)) {
            // A placeholder holds nothing to keep aside: it gives way to the
            // directory. Moved here by the user, it is no move of its server
            // file, which stays where it is.
            keepSourceOfMovedPlaceholder(path, localEntry);
            item->setInstruction(CSYNC_INSTRUCTION_TYPE_CHANGE);
            item->_direction = SyncFileItem::Down;
            return;
        }
        qCDebug(lcDiscovery) << serverEntry.name << ": detected conflict: a directory on one side, a file on the other";
        item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        item->_direction = SyncFileItem::None;
        return;
    }
    if (serverEntry.checksumHeader.isEmpty()) {
        const bool sizeDiffers = serverEntry.size != localEntry.size;
        const bool mtimeDiffers = serverEntry.modtime != localEntry.modtime;
        if (sizeDiffers || mtimeDiffers) {
            qCDebug(lcDiscovery) << serverEntry.name << ": detected conflict: size difference: " << sizeDiffers
                                 << "mtime difference: " << mtimeDiffers;
            item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
            item->_direction = SyncFileItem::None;
        } else {
            qCDebug(lcDiscovery) << serverEntry.name << ": no conflict detected";
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_direction = SyncFileItem::Down;
            // Without a checksum, size and time are all that tell the file on
            // disk is the server's version (an interrupted upload, or the same
            // edit on both sides): its row takes that version's size.
            item->_matchesServersNewVersion = true;
        }
        return;
    }

    const auto upload = _discoveryData->_statedb->getUploadInfo(path._original);
    if (upload._valid && upload._contentChecksum == serverEntry.checksumHeader) {
        // The server has what an interrupted upload of this file sent: no conflict.
        item->_direction = SyncFileItem::Up;
        if (upload._modtime == localEntry.modtime && upload._size == localEntry.size) {
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_matchesServersNewVersion = true;
            item->_etag = Utility::toUtf8Exact(serverEntry.etag);
            item->_fileId = serverEntry.fileId;
            item->_remotePerm = serverEntry.remotePerm;
            item->_checksumHeader = serverEntry.checksumHeader;
        } else {
            // Edited since: the server's checksum is that of the bytes the
            // interrupted upload sent, and would go up with the new ones.
            item->setInstruction(CSYNC_INSTRUCTION_SYNC);
            item->_checksumHeader.clear();
        }
        return;
    }
    item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
    item->_direction = SyncFileItem::None;
}

} // namespace VXS
