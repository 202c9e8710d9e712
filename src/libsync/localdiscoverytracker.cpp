#include "localdiscoverytracker.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

Q_LOGGING_CATEGORY(lcLocalDiscoveryTracker, "sync.localdiscoverytracker", QtInfoMsg)

LocalDiscoveryTracker::LocalDiscoveryTracker() = default;

void LocalDiscoveryTracker::addTouchedPath(const QString &relativePath)
{
    qCDebug(lcLocalDiscoveryTracker) << "inserted touched" << relativePath;
    _localDiscoveryPaths.insert(relativePath);
}

void LocalDiscoveryTracker::startSyncFullDiscovery()
{
    _localDiscoveryPaths.clear();
    _previousLocalDiscoveryPaths.clear();
    qCDebug(lcLocalDiscoveryTracker) << "full discovery";
}

void LocalDiscoveryTracker::startSyncPartialDiscovery()
{
    if (lcLocalDiscoveryTracker().isDebugEnabled()) {
        QStringList paths(_localDiscoveryPaths.begin(), _localDiscoveryPaths.end());
        qCDebug(lcLocalDiscoveryTracker) << "partial discovery with paths: " << paths;
    }
    _previousLocalDiscoveryPaths = std::move(_localDiscoveryPaths);
    _localDiscoveryPaths.clear();
}

bool LocalDiscoveryTracker::isSettled(const SyncFileItem &item)
{
    switch (item._status) {
    case SyncFileItem::Success:
    case SyncFileItem::Conflict:
    case SyncFileItem::FileIgnored:
    case SyncFileItem::Restoration:
        return true;
    // A message puts the item off for a later run (written too recently to be
    // uploaded, locked on the server): that run must read the file again, or
    // a partial run takes the stale row from the journal and the edit waits
    // for the next full discovery.
    case SyncFileItem::Message:
        return false;
    case SyncFileItem::NoStatus:
        return item.instruction() == CSYNC_INSTRUCTION_NONE || item.instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA;
    default:
        return false;
    }
}

void LocalDiscoveryTracker::forgetSettledPath(const QString &path)
{
    if (_previousLocalDiscoveryPaths.erase(path) > 0) {
        qCDebug(lcLocalDiscoveryTracker) << "wiped successful item" << path;
    }
}

void LocalDiscoveryTracker::slotItemCompleted(const SyncFileItemPtr &item)
{
    if (isSettled(*item)) {
        forgetSettledPath(item->_file);
        if (!item->_renameTarget.isEmpty()) {
            forgetSettledPath(item->_renameTarget);
        }
        if (item->isDirectory() && item->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && item->_direction == SyncFileItem::Up) {
            // The directory replaced a file on the server; its content goes up in
            // the next run, which must read it again.
            _localDiscoveryPaths.insert(item->_file);
            qCDebug(lcLocalDiscoveryTracker) << "inserted directory whose content waits" << item->_file;
        }
        if (item->_sourceTakenAgain) {
            // The new item at the old name waited for the move: the next run must read it.
            _localDiscoveryPaths.insert(item->_originalFile);
            qCDebug(lcLocalDiscoveryTracker) << "inserted new item at a moved item's old name" << item->_originalFile;
        }
        if (item->_waitsForServerListing) {
            // Put off until the server's side is listed: the run that lists it must read it too.
            _localDiscoveryPaths.insert(item->_file);
            qCDebug(lcLocalDiscoveryTracker) << "inserted item that waits for the server's listing" << item->_file;
        }
        if (item->_pinWaits) {
            // The run after this one serves the pin where the item is now: it must read it there.
            const QString now = item->_renameTarget.isEmpty() ? item->_file : item->_renameTarget.value();
            _localDiscoveryPaths.insert(now);
            qCDebug(lcLocalDiscoveryTracker) << "inserted item whose pin waits" << now;
        }
        return;
    }
    _localDiscoveryPaths.insert(item->_file);
    qCDebug(lcLocalDiscoveryTracker) << "inserted error item" << item->_file;
}

void LocalDiscoveryTracker::slotSyncFinished(bool success)
{
    if (success) {
        qCDebug(lcLocalDiscoveryTracker) << "sync success, forgetting last sync's local discovery path list";
    } else {
        _localDiscoveryPaths.insert(_previousLocalDiscoveryPaths.begin(), _previousLocalDiscoveryPaths.end());
        qCDebug(lcLocalDiscoveryTracker) << "sync failed, keeping last sync's local discovery path list";
    }
    _previousLocalDiscoveryPaths.clear();
}

} // namespace VXS
