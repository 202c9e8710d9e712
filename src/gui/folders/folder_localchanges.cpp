// The sync folder's local changes: its watcher, the paths it reports and the
// requests to download one virtual file.

#include "folder.h"

#include "folderman.h"
#include "folderwatcher.h"
#include "gui/scheduling/syncscheduler.h"
#include "syncrunlog.h"

#include "common/asserts.h"
#include "common/filesystembase.h"
#include "libsync/filesystem.h"
#include "libsync/localdiscoverytracker.h"
#include "libsync/syncengine.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolderChanges, "gui.folder", QtInfoMsg)

    void askSchedulerForLowPriorityRun(Folder *folder)
    {
        // Without a folder manager instance the request is dropped, and the callers are not told.
        if (auto *manager = FolderMan::instance()) {
            manager->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
        }
    }
}

bool Folder::hasReliableWatcher() const
{
    // Asks the watcher afresh on each call, so a watcher that turned unreliable later counts as
    // none from then on.
    return _folderWatcher && _folderWatcher->isReliable();
}

void Folder::registerFolderWatcher()
{
    // A second call keeps the existing watcher, so its signals are not connected twice.
    if (_folderWatcher) {
        return;
    }
    _folderWatcher = std::make_unique<FolderWatcher>(this, [this](const QString &path) { return isFileExcludedAbsolute(path); });
    connect(_folderWatcher.get(), &FolderWatcher::pathChanged, this,
        [this](const QSet<QString> &paths) { slotWatchedPathsChanged(paths, ChangeReason::Other); });
    // Lost changes cannot be named path by path, so the next run is asked to read the whole local
    // tree instead.
    connect(_folderWatcher.get(), &FolderWatcher::lostChanges, this, &Folder::slotNextSyncFullLocalDiscovery);
    connect(_folderWatcher.get(), &FolderWatcher::becameUnreliable, this, &Folder::slotWatcherUnreliable);
    // The signals are connected before init, so nothing the watcher emits while starting is
    // missed.
    _folderWatcher->init(_canonicalPath);
    _folderWatcher->startNotificatonTest(SyncRunLog::fileName(_canonicalPath));
}

void Folder::slotWatchedPathsChanged(const QSet<QString> &paths, ChangeReason reason)
{
    // Reports that arrive before the backend is ready are dropped, not queued; the checks below
    // need the backend for pin states.
    if (!isReady()) {
        return;
    }
    bool needSync = false;
    for (const QString &path : paths) {
        if (!FileSystem::isChildPathOf(path, _canonicalPath)) {
            continue;
        }
        // The canonical path ends in "/", so cutting its length leaves no leading slash: with
        // "/home/u/S/" (10 characters), "/home/u/S/a/b.txt" becomes "a/b.txt".
        const QString relativePath = path.mid(_canonicalPath.size());
        if (reason == ChangeReason::UnLock) {
            wipeLocalSoftErrorsOfFileAndParents(relativePath);
        }
        // Recorded before the spurious check, so the next partial discovery re-reads even a path
        // that does not itself ask for a run.
        _localDiscoveryTracker->addTouchedPath(relativePath);

        SyncJournalFileRecord record;
        _journal.getFileRecord(relativePath.toUtf8(), &record);
        // An unlocked file usually still matches its record, yet its earlier failure deserves a
        // new try, so UnLock skips this check.
        if (reason == ChangeReason::Other && isSpuriousNotification(path, relativePath, record)) {
            qCInfo(lcFolderChanges) << "Ignoring spurious notification for file" << relativePath;
            continue;
        }
        warnOnNewExcludedItem(record, relativePath);
        Q_EMIT watchedFileChangedExternally(path);
        needSync = true;
    }
    // One request covers the whole set. When the folder cannot sync now, the paths stay in the
    // tracker.
    if (needSync && canSync()) {
        askSchedulerForLowPriorityRun(this);
    }
}

bool Folder::isSpuriousNotification(const QString &absolutePath, const QString &relativePath, const SyncJournalFileRecord &record)
{
    // No valid record means the file is new to the journal, which is a real change; otherwise
    // size, modification time and inode are compared with the recorded ones.
    if (!record.isValid() || FileSystem::fileChanged(QFileInfo(absolutePath), record._fileSize, record._modtime, record._inode)) {
        return false;
    }
    // An unchanged file whose pin asks for the other kind of file still needs a run.
    const auto pin = _vfs->pinState(relativePath);
    // Placeholder on disk, but the pin wants the content: a run has to download it.
    if (pin && *pin == PinState::AlwaysLocal && record.isVirtualFile()) {
        return false;
    }
    // The reverse case: the content is on disk, but the pin wants a placeholder.
    if (pin && *pin == PinState::OnlineOnly && record.isFile()) {
        return false;
    }
    return true;
}

void Folder::wipeLocalSoftErrorsOfFileAndParents(const QString &relativePath)
{
    // The category argument limits the wipe to soft local errors; the parents below get the same
    // limit from an explicit check.
    _journal.wipeErrorBlacklistEntry(relativePath, SyncJournalErrorBlacklistRecord::LocalSoftError);
    // A directory that could not be read while the file was locked is worth a new try too.
    QString parent = relativePath;
    // Walks up one directory per step: "a/b/c.txt" gives "a/b", then "a", and stops when no slash
    // is left. The sync root itself is not looked up.
    for (qsizetype slash = parent.lastIndexOf(QLatin1Char('/')); slash > 0; slash = parent.lastIndexOf(QLatin1Char('/'))) {
        parent.truncate(slash);
        const auto entry = _journal.errorBlacklistEntry(parent);
        if (entry.isValid() && entry._errorCategory == SyncJournalErrorBlacklistRecord::LocalSoftError) {
            _journal.wipeErrorBlacklistEntry(parent);
        }
    }
}

void Folder::schedulePathForLocalDiscovery(const QString &relativePath)
{
    _localDiscoveryTracker->addTouchedPath(relativePath);
}

void Folder::implicitlyHydrateFile(const QString &relativepath)
{
    qCInfo(lcFolderChanges) << "Implicitly hydrate virtual file:" << relativepath;
    SyncJournalFileRecord record;
    _journal.getFileRecord(relativepath.toUtf8(), &record);
    if (!record.isValid()) {
        qCInfo(lcFolderChanges) << "Did not find file in db";
        return;
    }
    if (!record.isVirtualFile()) {
        qCInfo(lcFolderChanges) << "The file is not virtual";
        return;
    }
    // The changed type in the journal is what marks the placeholder for download; nothing is
    // fetched here, that is left to the run requested below.
    record._type = ItemTypeVirtualFileDownload;
    // A failed write is logged and the run is still requested.
    if (const auto written = _journal.setFileRecord(record); !written) {
        qCWarning(lcFolderChanges) << "Could not mark" << relativepath << "for download:" << written.error();
    }
    // Otherwise the next run would dehydrate the file again.
    const auto pin = _vfs->pinState(relativepath);
    // Other pins, and a path without a pin state, are left as they are.
    if (pin && *pin == PinState::OnlineOnly) {
        _vfs->setPinState(relativepath, PinState::Unspecified);
    }
    // The file on disk has not changed, so a partial discovery would have no reason to visit it
    // unless it is listed as touched.
    schedulePathForLocalDiscovery(relativepath);
    askSchedulerForLowPriorityRun(this);
}

bool Folder::isFileExcludedAbsolute(const QString &fullPath) const
{
    VX_ENSURE_OR(_engine, return true);
    return _engine->isExcluded(fullPath);
}

bool Folder::isFileExcludedRelative(const QString &relativePath) const
{
    // Plain concatenation works because the canonical path already ends in "/"; relativePath must
    // not start with one.
    return isFileExcludedAbsolute(_canonicalPath + relativePath);
}

} // namespace VXS
