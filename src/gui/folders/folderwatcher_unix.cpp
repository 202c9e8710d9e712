/*
 * Runs one watcher thread for a root, relays its signals to the owning watcher through queued
 * connections, and answers state queries from outside that thread.
 */
#include "folderwatcher_unix.h"

#include "folderwatcher.h"
#include "watcherthread_unix.h"

namespace VXS {

FolderWatcherPrivate::FolderWatcherPrivate(FolderWatcher *parent, const QString &path)
    : _parent(parent)
    , _thread(std::make_unique<WatcherThread>(this, path))
{
    connect(_thread.get(), &WatcherThread::changed, _parent, &FolderWatcher::changeDetected, Qt::QueuedConnection);
    connect(_thread.get(), &WatcherThread::lostChanges, _parent, &FolderWatcher::lostChanges, Qt::QueuedConnection);
    _thread->start();
}

FolderWatcherPrivate::~FolderWatcherPrivate()
{
    // The thread calls markReady() on this object, and destroying a QThread that still runs aborts
    // the program, so it has to end first.
    _thread->stop();
    _thread->wait();
}

bool FolderWatcherPrivate::isReady() const
{
    return _ready;
}

void FolderWatcherPrivate::markReady()
{
    _ready = true;
}

int FolderWatcherPrivate::watchCount() const
{
    return _thread->watchCount();
}

void FolderWatcherPrivate::simulateQueueOverflow()
{
    _thread->simulateQueueOverflow();
}

} // namespace VXS
