// The propagator's job factory: which job propagates an item. The only part of
// the propagator that knows the concrete jobs.

#include "tessarynpropagator.h"

#include "account.h"
#include "propagatedownload.h"
#include "propagateremotedelete.h"
#include "propagateremotemkdir.h"
#include "propagateremotemove.h"
#include "propagatorjobs.h"
#include "propagateuploadfile.h"
#include "propagateuploadtus.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

// Maps a sync item to the job that carries it out, by its instruction, its direction and whether
// it is a directory. The composite job calls createJob as it takes up each task, and a directory
// job calls it in its constructor for its own first step. A null result means there is nothing to
// run: the composite job logs a warning and takes the next task, while a directory goes straight
// to its content.
Q_DECLARE_LOGGING_CATEGORY(lcPropagator)

namespace {

    // Jobs that may replace an entry of another type learn it before they run.
    template <typename Job>
    Job *withReplaceExisting(Job *job, bool replace)
    {
        job->setReplaceExisting(replace);
        return job;
    }

    // Job is deduced as the concrete class, so the setter need not exist on PropagateItemJob.
    template <typename Job>
    Job *withDeleteRemoteFirst(Job *job, bool replace)
    {
        job->setDeleteRemoteFirst(replace);
        return job;
    }

} // namespace

PropagateItemJob *TessarynPropagator::createJob(const SyncFileItemPtr &item)
{
    qCDebug(lcPropagator) << "Propagating:" << item;
    // A factory that is set has the last word: a null from it does not fall back to the default
    // choice.
    if (_jobFactory) {
        return _jobFactory(this, item);
    }
    return createDefaultJob(item);
}

PropagateItemJob *TessarynPropagator::createDefaultJob(const SyncFileItemPtr &item)
{
    // Stays false for new, conflict and sync items, which share the branches below with type
    // changes.
    const bool replace = item->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE;
    switch (item->instruction()) {
    case CSYNC_INSTRUCTION_NONE:
        return nullptr;
    case CSYNC_INSTRUCTION_REMOVE:
        if (item->_direction == SyncFileItem::Down) {
            return new PropagateLocalRemove(this, item);
        }
        return new PropagateRemoteDelete(this, item);
    case CSYNC_INSTRUCTION_RENAME:
        if (item->_direction == SyncFileItem::Up) {
            return new PropagateRemoteMove(this, item);
        }
        return new PropagateLocalRename(this, item);
    case CSYNC_INSTRUCTION_NEW:
    case CSYNC_INSTRUCTION_CONFLICT:
    case CSYNC_INSTRUCTION_TYPE_CHANGE:
        if (item->isDirectory()) {
            if (item->_direction == SyncFileItem::Up) {
                return withReplaceExisting(new PropagateRemoteMkdir(this, item), replace);
            }
            return withReplaceExisting(new PropagateLocalMkdir(this, item), replace);
        }
        // Only non-directories get here. A type change to a file going up, for example, reaches
        // the upload branch with replace true, so setDeleteRemoteFirst(true) is called.
        [[fallthrough]];
    case CSYNC_INSTRUCTION_SYNC:
        if (item->_direction == SyncFileItem::Up) {
            if (accountSupportsTus()) {
                return withDeleteRemoteFirst(new PropagateUploadFileTUS(this, item), replace);
            }
            return withDeleteRemoteFirst(new PropagateUploadFile(this, item), replace);
        }
        return withReplaceExisting(new PropagateDownloadFile(this, item), replace);
    case CSYNC_INSTRUCTION_IGNORE:
    case CSYNC_INSTRUCTION_ERROR:
        return new PropagateIgnoreJob(this, item);
    case CSYNC_INSTRUCTION_UPDATE_METADATA:
        if (item->isDirectory()) {
            // Written by the directory job once its content finished.
            return nullptr;
        }
        return new PropagateUpdateMetaDataJob(this, item);
    }
    // Reached by an instruction the switch does not list.
    return nullptr;
}

bool TessarynPropagator::accountSupportsTus() const
{
    // Without an account this is false, and uploads use PropagateUploadFile.
    return _account && _account->capabilities().tusSupport().isValid();
}

} // namespace VXS
