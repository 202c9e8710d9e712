/*
 * Runs folder syncs one at a time, highest priority first. Requests from callers, the periodic
 * timer and the ETag watcher meet in enqueueFolder, which queues the folder and calls startNext
 * when no sync is current. startNext pops a folder, makes it _currentSync and either starts it or
 * defers it on a metered connection; onRunFinished clears _currentSync and calls startNext again.
 * _currentSync is thus the lock that keeps runs apart, and a path that gives up a folder has to
 * clear it.
 */
#include "syncscheduler.h"

#include "etagwatcher.h"

#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/syncresult.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <algorithm>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSyncScheduler, "gui.scheduler.syncscheduler", QtInfoMsg)

    // The periodic run comes two minutes after a full local discovery is due, so it is one.
    constexpr std::chrono::milliseconds periodicMargin = 120000ms;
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
        // Reads null once the folder is destroyed, which is how pop recognises an entry to throw
        // away.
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
        // A repeated request can only raise the priority. A folder waiting at Low and asked for at
        // High becomes High and remains one entry; a request at the same or a lower priority
        // changes nothing.
        if (*known < priority) {
            for (auto &entry : heap) {
                if (entry.rawFolder == folder) {
                    entry.priority = priority;
                }
            }
            // Raising an entry in the middle breaks the heap order, and push_heap only places the
            // last element, so the whole heap is rebuilt.
            std::make_heap(heap.begin(), heap.end(), lowerPriority);
            queued.insert(folder, priority);
        }
    }

    /** The waiting folder of highest priority that still exists; a null folder when none is left. */
    std::pair<Folder *, Priority> pop()
    {
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), lowerPriority);
            const Entry top = heap.back();
            heap.pop_back();
            // Heap and hash must lose the entry together; a key left in the hash would make push
            // treat the folder as still waiting and never add it again.
            queued.remove(top.rawFolder);
            if (top.folder) {
                return {top.folder.data(), top.priority};
            }
        }
        return {nullptr, Priority::Low};
    }

    // Counts entries of destroyed folders too, until pop reaches them.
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
    , _pauseSyncWhenMetered(ConfigFile().pauseSyncWhenMetered())
    , _etagWatcher(new ETagWatcher(this))
    , _queue(std::make_unique<FolderPriorityQueue>())
    , _periodicTimer(new QTimer(this))
{
    connect(parent, &FolderMan::folderAdded, _etagWatcher, &ETagWatcher::onFolderAdded);
    connect(parent, &FolderMan::folderRemoved, _etagWatcher, &ETagWatcher::onFolderRemoved);
    connect(parent, &FolderMan::folderListChanged, _etagWatcher, &ETagWatcher::slotFolderListChanged);
    connect(_etagWatcher, &ETagWatcher::requestEnqueueFolder, this, &SyncScheduler::handleEnqueueFolder);

    // With a discovery interval of one hour the timer fires every 62 minutes.
    _periodicTimer->setInterval(ConfigFile().fullLocalDiscoveryInterval() + periodicMargin);
    connect(_periodicTimer, &QTimer::timeout, this, &SyncScheduler::enqueueReadyFolders);
    _periodicTimer->start();
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::enqueueReadyFolders()
{
    const auto *manager = qobject_cast<FolderMan *>(parent());
    if (!manager) {
        return;
    }
    for (auto *folder : manager->folders()) {
        const auto *accountState = folder->accountState();
        // Folders with a set-up error are let through because enqueueFolder tries their set-up
        // again in place of queueing them. Folders of accounts that are not connected are left for
        // a later round.
        if ((folder->isReady() || folder->hasSetupError()) && accountState && accountState->state() == AccountState::Connected) {
            enqueueFolder(folder, Priority::Low);
        }
    }
}

void SyncScheduler::enqueueFolder(Folder *folder, Priority priority)
{
    // Tested before canSync, so that a folder whose set-up failed gets its retry and is not just
    // turned away with a warning.
    if (folder->hasSetupError()) {
        retrySetUp(folder);
        return;
    }
    if (!folder->canSync()) {
        qCWarning(lcSyncScheduler) << "Cannot enqueue folder" << folder->path() << ": folder is marked as cannot sync";
        return;
    }
    qCInfo(lcSyncScheduler) << "Enqueue" << folder->path() << priority << "QueueSize:" << _queue->size();
    _queue->push(folder, priority);
    // An idle scheduler takes the request at once. While a sync is current the entry waits for
    // onRunFinished, and while the scheduler is paused startNext leaves it in the queue.
    if (!_currentSync) {
        startNext();
    }
}

void SyncScheduler::retrySetUp(Folder *folder)
{
    auto *manager = qobject_cast<FolderMan *>(parent());
    auto *accountState = folder->accountState();
    if (!manager || !accountState || !accountState->account()) {
        return;
    }
    qCInfo(lcSyncScheduler) << "Folder" << folder->definition().localPath() << "had a set-up error: its set-up is tried again";
    // A folder set up now starts its backend and asks for its run once that has started.
    if (manager->retryFolderSetUp(folder)) {
        _etagWatcher->onFolderAdded(accountState->account()->uuid(), folder);
    }
}

void SyncScheduler::handleEnqueueFolder(Folder *f)
{
    // Changes found on the server rank like the periodic run and do not overtake requests of
    // higher priority.
    enqueueFolder(f, Priority::Low);
}

void SyncScheduler::startNext()
{
    if (!_running) {
        qCInfo(lcSyncScheduler) << "Scheduler is paused, next sync is not started";
        return;
    }
    if (_currentSync) {
        qCInfo(lcSyncScheduler) << "Another sync is already running, waiting for that to finish before starting a new sync";
        return;
    }
    auto [folder, priority] = _queue->pop();
    // A folder may have become unable to sync while it waited. Its request is dropped, not put
    // back, and the next one is tried.
    while (folder && !folder->canSync()) {
        std::tie(folder, priority) = _queue->pop();
    }
    // Set before the metered check, which relies on it, and also set when the queue is empty: the
    // null folder then marks the scheduler as idle.
    _currentSync = folder;
    if (!folder) {
        return;
    }
    if (deferOnMeteredConnection(folder, priority)) {
        return;
    }
    startRun(folder);
}

bool SyncScheduler::deferOnMeteredConnection(Folder *folder, Priority priority)
{
    // The network is asked only when the setting makes its answer matter.
    if (!_pauseSyncWhenMetered || !NetworkInformation::instance()->isMetered()) {
        return false;
    }
    if (priority == Priority::High) {
        qCInfo(lcSyncScheduler) << "Scheduler is paused due to metered internet connection, BUT next sync is HIGH priority, so allow sync to start";
        return false;
    }
    // Still the current sync: the request goes back in the queue without starting anything.
    enqueueFolder(folder, priority);
    qCInfo(lcSyncScheduler) << "Scheduler is paused due to metered internet connection, next sync is not started";
    _currentSync = nullptr;
    return true;
}

void SyncScheduler::startRun(Folder *folder)
{
    // Connected before startSync, so that an end reported during that call is not missed. Single
    // shot, because every run connects anew: without it a folder's second run would call
    // onRunFinished twice.
    connect(
        folder, &Folder::syncFinished, this, [this, folder](const SyncResult &result) { onRunFinished(folder, result); }, Qt::SingleShotConnection);
    // A folder destroyed in the middle of its run may never report an end; this keeps the queue
    // moving. onRunFinished removes the connection when the run ends normally.
    _currentDestroyedWatch = connect(folder, &QObject::destroyed, this, &SyncScheduler::startNext);
    qCInfo(lcSyncScheduler) << "Starting sync for" << folder->path();
    folder->startSync();
}

void SyncScheduler::onRunFinished(Folder *folder, const SyncResult &result)
{
    qCInfo(lcSyncScheduler) << "Sync finished for" << folder->path() << "with status" << result.status();
    // Must be cleared first, as startNext returns at once while a sync is current. The result is
    // only logged: a failed run is not queued again here.
    _currentSync = nullptr;
    disconnect(_currentDestroyedWatch);
    startNext();
}

void SyncScheduler::start()
{
    _running = true;
    startNext();
}

void SyncScheduler::stop()
{
    // A run under way is not interrupted. When it ends, startNext sees the flag and starts
    // nothing, while new requests go on collecting in the queue until start().
    _running = false;
}

void SyncScheduler::setPauseSyncWhenMetered(bool pause)
{
    _pauseSyncWhenMetered = pause;
    // Switching the pause off picks up what was deferred. Switching it on leaves a running sync
    // alone and takes effect at the next start.
    if (!pause) {
        startNext();
    }
}

void SyncScheduler::connectSpacesManager(GraphApi::SpacesManager *spacesManager)
{
    // The unique connection makes repeated calls for the same manager harmless; otherwise each
    // change would reach the watcher several times.
    connect(spacesManager, &GraphApi::SpacesManager::spaceChanged, _etagWatcher, &ETagWatcher::slotSpaceChanged, Qt::UniqueConnection);
}

qsizetype SyncScheduler::queueSize() const
{
    return _queue->size();
}

std::optional<SyncScheduler::Priority> SyncScheduler::queuedPriority(Folder *folder) const
{
    // Nothing for the folder that is syncing now, unless it was asked for again, since pop took
    // its entry out.
    return _queue->priorityOf(folder);
}

std::chrono::milliseconds SyncScheduler::periodicInterval() const
{
    return _periodicTimer->intervalAsDuration();
}

void SyncScheduler::setPeriodicInterval(std::chrono::milliseconds interval)
{
    // Replaces the whole interval, without adding periodicMargin, and starts the countdown afresh.
    _periodicTimer->start(interval);
}

} // namespace VXS
