#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <memory>

namespace VXS {

class FolderWatcher;
class WatcherThread;

/**
 * The platform part of a FolderWatcher: runs the watcher thread for one root
 * and passes its reports on to the watcher on the watcher's thread.
 */
class FolderWatcherPrivate : public QObject
{
    Q_OBJECT

public:
    FolderWatcherPrivate(FolderWatcher *parent, const QString &path);
    /** Stops the thread and waits for it to end. */
    ~FolderWatcherPrivate() override;

    /** True once the thread has armed its first watches; never false again. */
    bool isReady() const;
    /** Set by the watcher thread. */
    void markReady();

    /** The number of directories watched at the moment. */
    int watchCount() const;

    /** Test hook: the thread acts as if the kernel had dropped notifications. */
    void simulateQueueOverflow();

private:
    FolderWatcher *_parent;
    std::unique_ptr<WatcherThread> _thread;
    std::atomic<bool> _ready = false;
};

} // namespace VXS
