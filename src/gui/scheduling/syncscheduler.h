#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace VXS {

class Folder;
class FolderMan;

/**
 * The one queue through which every sync run of every folder starts: at most
 * one run at a time, the most urgent request first. A folder that cannot sync
 * is refused when it asks, so callers may ask without checking.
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

    explicit SyncScheduler(FolderMan *parent);
    ~SyncScheduler() override;

    /** Queues the folder, or raises its queued priority; refused when the folder cannot sync. */
    void enqueueFolder(Folder *folder, Priority priority);

    /** Lets queued folders start; stopping lets a running sync finish and keeps the queue. */
    void start();
    void stop();
    bool isRunning() const { return _running; }

    /** Waiting folders, entries of destroyed folders included. */
    qsizetype queueSize() const;
    /** The priority at which the folder waits; nothing when it does not. */
    std::optional<Priority> queuedPriority(Folder *folder) const;

private:
    class FolderPriorityQueue;

    std::unique_ptr<FolderPriorityQueue> _queue;
    bool _running = false;
};

} // namespace VXS
