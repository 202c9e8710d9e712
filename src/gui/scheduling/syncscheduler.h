#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace VXS {

class ETagWatcher;
class Folder;
class FolderMan;
class SyncResult;

namespace GraphApi {
    class SpacesManager;
}

/**
 * The one queue through which every sync run of every folder starts: at most
 * one run at a time, the most urgent request first. A folder that cannot sync
 * is refused when it asks, so callers may ask without checking.
 *
 * On a metered connection with pausing on, only High requests start; the
 * others wait at their priority. A long repeating timer queues every ready
 * folder of a connected account at Low, so each folder syncs at least that
 * often even when nothing reports a change; a folder whose set-up failed tries
 * it again then. GUI thread only.
 */
class TESSARYN_GUI_EXPORT SyncScheduler : public QObject
{
    Q_OBJECT

public:
    enum class Priority : quint8 {
        Low = 0,
        Medium = 1,
        High = 2,
    };
    Q_ENUM(Priority)

    /** The periodic interval is read from the settings here, once. */
    explicit SyncScheduler(FolderMan *parent);
    ~SyncScheduler() override;

    /**
     * Queues the folder, or raises its queued priority; refused when the folder
     * cannot sync. A folder whose set-up failed tries its set-up again instead,
     * and asks for its run itself once that succeeded.
     */
    void enqueueFolder(Folder *folder, Priority priority);

    /** Starts the next queued folder when nothing runs and the scheduler may. */
    void startNext();

    /** Lets queued folders start; stopping lets a running sync finish and keeps the queue. */
    void start();
    void stop();
    bool isRunning() const { return _running; }

    /** Takes effect at once: turning it off starts a deferred folder. */
    void setPauseSyncWhenMetered(bool pause);
    bool pauseSyncWhenMetered() const { return _pauseSyncWhenMetered; }

    /** The spaces manager's changed spaces reach the ETag watcher; a second call for one manager adds nothing. */
    void connectSpacesManager(GraphApi::SpacesManager *spacesManager);

    ETagWatcher *etagWatcher() const { return _etagWatcher; }
    /** The folder whose run was started and has not ended; null when idle. */
    Folder *currentSync() const { return _currentSync; }

    /** Waiting folders, entries of destroyed folders included. */
    qsizetype queueSize() const;
    /** The priority at which the folder waits; nothing when it does not. */
    std::optional<Priority> queuedPriority(Folder *folder) const;

    std::chrono::milliseconds periodicInterval() const;
    /** Test hook: the periodic step at another interval, from now on. */
    void setPeriodicInterval(std::chrono::milliseconds interval);

public Q_SLOTS:
    void handleEnqueueFolder(VXS::Folder *f);

private:
    class FolderPriorityQueue;

    void enqueueReadyFolders();
    void retrySetUp(Folder *folder);
    /** Puts a folder below High back in the queue while the connection is metered; true when it was put back. */
    bool deferOnMeteredConnection(Folder *folder, Priority priority);
    void startRun(Folder *folder);
    void onRunFinished(Folder *folder, const SyncResult &result);

    bool _running = false;
    bool _pauseSyncWhenMetered = false;
    ETagWatcher *_etagWatcher;
    QPointer<Folder> _currentSync;
    std::unique_ptr<FolderPriorityQueue> _queue;
    QTimer *_periodicTimer;
    // Starts the next folder when the current one is destroyed before the end of its run.
    QMetaObject::Connection _currentDestroyedWatch;
};

} // namespace VXS
