#include "discovery.h"

#include "libsync/discoverylogging.h"
#include "libsync/discoveryphase.h"

#include "common/asserts.h"
#include "common/vfs.h"

#include <QtCore/QTimer>

namespace VXS {

QString ProcessDirectoryJob::PathTuple::pathAppend(const QString &base, const QString &name)
{
    return base.isEmpty() ? name : base + QLatin1Char('/') + name;
}

ProcessDirectoryJob::PathTuple ProcessDirectoryJob::PathTuple::addName(const QString &name) const
{
    PathTuple result;
    result._original = pathAppend(_original, name);
    const auto childOf = [&](const QString &parentPath) {
        return parentPath == _original ? result._original : pathAppend(parentPath, name);
    };
    result._target = childOf(_target);
    result._server = childOf(_server);
    result._local = childOf(_local);
    return result;
}

ProcessDirectoryJob::ProcessDirectoryJob(DiscoveryPhase *data, PinStateEnums::PinState basePinState, QObject *parent)
    : QObject(parent)
    , _discoveryData(data)
{
    computePinState(basePinState);
}

ProcessDirectoryJob::ProcessDirectoryJob(
    const PathTuple &path, const SyncFileItemPtr &dirItem, QueryMode queryLocal, QueryMode queryServer, ProcessDirectoryJob *parent)
    : QObject(parent)
    , _dirItem(dirItem)
    , _queryServer(queryServer)
    , _queryLocal(queryLocal)
    , _discoveryData(parent->_discoveryData)
    , _currentFolder(path)
{
    computePinState(parent->_pinState);
}

void ProcessDirectoryJob::computePinState(PinStateEnums::PinState parentState)
{
    _pinState = parentState;
    if (_queryLocal == ParentDontExist) {
        return;
    }
    if (Vfs *vfs = _discoveryData->_syncOptions._vfs.data()) {
        if (const auto state = vfs->pinState(_currentFolder._local)) {
            _pinState = *state;
        }
    }
}

void ProcessDirectoryJob::start()
{
    qCInfo(lcDiscovery) << "STARTING" << _currentFolder._server << _queryServer << _currentFolder._local << _queryLocal;
    // The listings of the two sides join here with the directory analysis; until
    // then every side counts as done.
    _serverQueryDone = true;
    _localQueryDone = true;
    process();
}

void ProcessDirectoryJob::process()
{
    QTimer::singleShot(0, _discoveryData, &DiscoveryPhase::scheduleMoreJobs);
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
    if (!_dirItem) {
        return;
    }
    if (_childModified && _dirItem->instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Deleted on one side while something inside changed on the other: recreate it there.
        _dirItem->setInstruction(CSYNC_INSTRUCTION_NEW);
        _dirItem->_direction = _dirItem->_direction == SyncFileItem::Up ? SyncFileItem::Down : SyncFileItem::Up;
    }
    if (_childModified && _dirItem->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && _dirItem->_type != ItemTypeDirectory) {
        _dirItem->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        if (_dirItem->_direction == SyncFileItem::Up) {
            _dirItem->_type = ItemTypeDirectory;
            _dirItem->_direction = SyncFileItem::Down;
        }
    }
    if (_childIgnored && _dirItem->instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Ignored contents stay on disk, and so must the directory holding them.
        _dirItem->setInstruction(CSYNC_INSTRUCTION_NONE);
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
    QTimer::singleShot(0, _discoveryData, &DiscoveryPhase::scheduleMoreJobs);
}

} // namespace VXS
