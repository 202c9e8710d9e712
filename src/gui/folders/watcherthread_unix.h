#pragma once

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <atomic>
#include <optional>

struct inotify_event;

namespace VXS {

class FolderWatcherPrivate;

/**
 * Watches a folder's whole tree with inotify and reports changed absolute paths
 * in batches through changed(). inotify watches one directory per watch, so the
 * thread arms one for every directory below the root, and for every directory
 * that is created or moved in later.
 *
 * A stop request ends the thread wherever it is: before the first watch, while
 * it arms the watches, while it waits for events and during the pause after a
 * failed pass.
 */
class WatcherThread : public QThread
{
    Q_OBJECT

public:
    /** How one watch pass ended. */
    enum WatchChanges {
        Stopped = 0, // a stop request ended the pass; the thread ends
        Overflowed = 1, // notifications were dropped; a new pass starts at once
        Failed = 2, // an error ended the pass; a new pass starts after a pause
    };
    Q_ENUM(WatchChanges)

    WatcherThread(FolderWatcherPrivate *parent, const QString &path);
    ~WatcherThread() override;

    /** Ends the thread; may be called from any thread, also before it has started. */
    void stop();

    /** Makes the running pass act as if the kernel's event queue had overflowed. */
    void simulateQueueOverflow();

    /** The number of directories watched at the moment. */
    int watchCount() const;

Q_SIGNALS:
    void changed(const QSet<QString> &path);
    void lostChanges();

protected:
    void run() override;

private:
    WatchChanges watchChanges();
    bool armRootWatch();
    /** Watches the directory and every directory below it; entries found below go into found when given. */
    bool watchTree(const QString &directory, QSet<QString> *found);
    bool addWatch(const QString &directory);
    void unwatchTree(const QString &directory);
    void reportWatchesExhausted();
    /** Reads and reports the pending events; a value when they end the pass. */
    std::optional<WatchChanges> readEvents();
    /** Adds the event's path to paths; a value when the event ends the pass. */
    std::optional<WatchChanges> processEvent(const inotify_event &event, QSet<QString> *paths);
    void reportOverflow();
    bool waitForStopDuring(int milliseconds);
    bool takeWakeUp();
    void closeHandle();

    FolderWatcherPrivate *_parent;
    QString _path;
    QString _watchRoot;
    int _inotify = -1;
    int _wakeUp = -1;
    int _rootWatch = -1;
    QHash<int, QString> _watchedDirectories;
    std::atomic<int> _watchCount = 0;
    std::atomic<bool> _stopRequested = false;
    std::atomic<bool> _overflowRequested = false;
    bool _watchesExhausted = false;
};

} // namespace VXS
