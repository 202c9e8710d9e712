#include "propagateremotemove.h"

#include "filesystem.h"
#include "propagateremotedelete.h"

#include "libsync/networkjobs/movejob.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcRemoteMove, "sync.propagator.remotemove", QtInfoMsg)
}

bool PropagateRemoteMove::adjustSelectiveSync(SyncJournalDb *journal, const QString &from_, const QString &to_)
{
    bool ok = false;
    const QSet<QString> blockList = journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok);
    if (!ok) {
        return false;
    }
    VX_ASSERT(!from_.endsWith(QLatin1String("/")));
    VX_ASSERT(!to_.endsWith(QLatin1String("/")));
    // Entries end with "/", so the folder and what lies below it follow, a sibling that shares the prefix does not.
    const QString from = from_ + QLatin1Char('/');
    const QString to = to_ + QLatin1Char('/');

    QSet<QString> adjusted;
    bool changed = false;
    for (const QString &entry : blockList) {
        if (entry.startsWith(from, Qt::CaseSensitive)) {
            adjusted.insert(to + entry.mid(from.size()));
            changed = true;
        } else {
            adjusted.insert(entry);
        }
    }
    if (changed) {
        journal->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, adjusted);
    }
    return true;
}

void PropagateRemoteMove::abort(PropagatorJob::AbortType abortType)
{
    abortRequestOf(*this, _job, abortType);
}

void PropagateRemoteMove::start()
{
    if (propagator()->_abortRequested) {
        return;
    }
    const QString origin = propagator()->adjustRenamedPath(_item->_file);
    qCDebug(lcRemoteMove) << origin << _item->_renameTarget;
    if (origin == _item->_renameTarget) {
        // The move of a parent directory has already moved this item on the server.
        finalize();
        return;
    }
    _origin = origin;
    const QString source = propagator()->fullRemotePath(origin);
    const QString destination =
        QDir::cleanPath(propagator()->webDavUrl().path(QUrl::FullyDecoded) + propagator()->fullRemotePath(_item->_renameTarget));
    VX_ASSERT(_item->_type != ItemTypeVirtualFileDownload && _item->_type != ItemTypeVirtualFileDehydration);

    _job = new MoveJob(propagator()->account(), propagator()->webDavUrl(), source, destination, {}, this);
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateRemoteMove::slotMoveJobFinished);
    joinActiveJobs();
    _job->start();
}

void PropagateRemoteMove::slotMoveJobFinished()
{
    leaveActiveJobs();
    if (_job->httpStatusCode() == 404 && propagator()->adjustRenamedPath(_item->_file) != _origin) {
        // The move of a directory above the source ended while this request
        // was underway, and the server took that one first: the item is at
        // the directory's new place now.
        qCInfo(lcRemoteMove) << "Source moved with its directory meanwhile, moving again from its new place:" << _origin;
        start();
        return;
    }
    recordReplyInItem(*_item, *_job);
    if (const auto failure = createdReplyFailure(*_job, &propagator()->_anotherSyncNeeded)) {
        done(failure->status, failure->message);
        return;
    }
    finalize();
}

bool PropagateRemoteMove::oldNameHoldsAnotherItem() const
{
    const QString source = propagator()->fullLocalPath(_item->_originalFile);
    quint64 sourceInode = 0;
    quint64 targetInode = 0;
    if (!FileSystem::getInode(source, &sourceInode)) {
        return false;
    }
    // A change of letter case alone leaves one item under both names.
    return !FileSystem::getInode(propagator()->fullLocalPath(_item->_renameTarget), &targetInode) || sourceInode != targetInode;
}

void PropagateRemoteMove::finalize()
{
    SyncJournalDb *journal = propagator()->_journal;
    // Options made without a virtual-files object mean plain files, which have no pin state.
    Vfs *vfs = propagator()->syncOptions()._vfs.data();
    // A parent's move carried the record along already.
    const QString oldRecordPath = propagator()->recordPath(_item->_originalFile);
    SyncJournalFileRecord oldRecord;
    journal->getFileRecord(oldRecordPath, &oldRecord);
    // The user moved the item already: another item at its old name has a pin of its own.
    const bool pinAtSource = vfs && !oldNameHoldsAnotherItem();
    const auto pinState = pinAtSource ? vfs->pinState(_item->_originalFile) : Optional<PinState>();
    journal->deleteFileRecord(oldRecordPath);
    if (pinAtSource) {
        vfs->setPinState(_item->_originalFile, PinState::Inherited);
    }

    // The content did not change: the record keeps its checksum, and the size the journal knew.
    SyncFileItem newItem(*_item);
    if (oldRecord.isValid()) {
        newItem._checksumHeader = oldRecord._checksumHeader;
        if (oldRecord._fileSize != newItem._size) {
            qCWarning(lcRemoteMove) << "File sizes differ on server vs sync journal: " << newItem._size << oldRecord._fileSize;
            newItem._size = oldRecord._fileSize;
        }
    }
    if (newItem.isDirectory()) {
        // The directory's ETag vouches for its content, which comes after this
        // move: a run that ends before would have the next one skip the
        // listing. The directory job stores the ETag once its content is done.
        newItem._etag = QByteArrayLiteral("_invalid_");
    }
    const auto written = propagator()->updateMetadata(newItem);
    if (!written) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(written.error()));
        return;
    }
    if (pinState && *pinState != PinState::Inherited && !vfs->setPinState(_item->_renameTarget, *pinState)) {
        done(SyncFileItem::NormalError, tr("Error setting pin state"));
        return;
    }
    if (_item->isDirectory()) {
        propagator()->_renamedDirectories.insert(_item->_file, _item->_renameTarget);
        if (!propagator()->moveRecordsBelow(*_item) || !adjustSelectiveSync(journal, _item->_file, _item->_renameTarget)) {
            done(SyncFileItem::FatalError, tr("Error writing metadata to the database"));
            return;
        }
    }
    journal->commit(QStringLiteral("Remote Rename"));
    done(SyncFileItem::Success);
}

} // namespace VXS
