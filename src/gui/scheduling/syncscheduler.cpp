#include "syncscheduler.h"

#include "gui/folder.h"
#include "gui/folderman.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSyncScheduler, "gui.scheduler.syncscheduler", QtInfoMsg)
}

/**
 * A max-heap of waiting folders by priority, with one entry per folder. An
 * entry of a destroyed folder stays until it reaches the top.
 */
class SyncScheduler::FolderPriorityQueue
{
public:
    struct Entry
    {
        QPointer<Folder> folder;
        // Never dereferenced: the key of the entry, usable after the folder is gone.
        Folder *rawFolder;
        Priority priority;
    };

    void push(Folder *folder, Priority priority)
    {
        const auto known = queued.constFind(folder);
        if (known == queued.cend()) {
            queued.insert(folder, priority);
            heap.push_back(Entry{folder, folder, priority});
            std::push_heap(heap.begin(), heap.end(), lowerPriority);
            return;
        }
        if (*known < priority) {
            for (auto &entry : heap) {
                if (entry.rawFolder == folder) {
                    entry.priority = priority;
                }
            }
            std::make_heap(heap.begin(), heap.end(), lowerPriority);
            queued.insert(folder, priority);
        }
    }

    qsizetype size() const { return static_cast<qsizetype>(heap.size()); }

    std::optional<Priority> priorityOf(Folder *folder) const
    {
        const auto known = queued.constFind(folder);
        return known == queued.cend() ? std::nullopt : std::optional<Priority>(*known);
    }

private:
    static bool lowerPriority(const Entry &a, const Entry &b) { return a.priority < b.priority; }

    std::vector<Entry> heap;
    QHash<Folder *, Priority> queued;
};

SyncScheduler::SyncScheduler(FolderMan *parent)
    : QObject(parent)
    , _queue(std::make_unique<FolderPriorityQueue>())
{
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::enqueueFolder(Folder *folder, Priority priority)
{
    if (!folder->canSync()) {
        qCWarning(lcSyncScheduler) << "Cannot enqueue folder" << folder->path() << ": folder is marked as cannot sync";
        return;
    }
    qCInfo(lcSyncScheduler) << "Enqueue" << folder->path() << priority << "QueueSize:" << _queue->size();
    _queue->push(folder, priority);
}

void SyncScheduler::start()
{
    _running = true;
}

void SyncScheduler::stop()
{
    _running = false;
}

qsizetype SyncScheduler::queueSize() const
{
    return _queue->size();
}

std::optional<SyncScheduler::Priority> SyncScheduler::queuedPriority(Folder *folder) const
{
    return _queue->priorityOf(folder);
}

} // namespace VXS
