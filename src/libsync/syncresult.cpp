/*
 * Folds a run's finished items, one at a time, into the totals a folder shows when the run ends,
 * and gives each status its English text. An item first sets the flags that hold whatever its
 * outcome, then its status picks at most one counter. Totals only grow here, so a new run needs a
 * fresh or reset object.
 */
#include "syncresult.h"

#include "common/asserts.h"
#include "progressdispatcher.h"

#include <QtCore/QCoreApplication>

namespace VXS {

namespace {
    // Both references must belong to the same kind: after three calls the counter is 3 and the
    // pointer still holds the item of the first call.
    void countWithFirst(int &counter, SyncFileItemPtr &first, const SyncFileItemPtr &item)
    {
        ++counter;
        if (!first) {
            first = item;
        }
    }
}

void SyncResult::setStatus(Status status)
{
    // Every status change moves the time, not just the end of a run; a status given to the
    // constructor leaves it unset.
    _status = status;
    _syncTime = QDateTime::currentDateTimeUtc();
}

void SyncResult::processCompletedItem(const SyncFileItemPtr &item)
{
    if (Progress::isWarningKind(item->_status)) {
        _foundFilesNotSynced = true;
    }
    // Stands before the switch because several cases return early: a directory whose removal
    // failed still sets the flag.
    if (item->isDirectory()
        && (item->instruction() & (CSYNC_INSTRUCTION_REMOVE | CSYNC_INSTRUCTION_RENAME | CSYNC_INSTRUCTION_NEW | CSYNC_INSTRUCTION_TYPE_CHANGE))) {
        _folderStructureWasChanged = true;
    }

    switch (item->_status) {
    case SyncFileItem::FatalError:
    case SyncFileItem::NormalError:
        // Both arguments go in at once, so a file named "a%2.txt" keeps its "%2" instead of having
        // the error text put there.
        _errors.append(QCoreApplication::translate("QObject", "%1: %2").arg(item->_file, item->_errorString));
        countWithFirst(_numErrorItems, _firstItemError, item);
        return;
    case SyncFileItem::Conflict:
        if (item->instruction() == CSYNC_INSTRUCTION_CONFLICT) {
            countWithFirst(_numNewConflictItems, _firstNewConflictItem, item);
        } else {
            // No first item is kept for these, only the number.
            ++_numOldConflictItems;
        }
        return;
    // Adds nothing to the error list, but still reaches the blacklist check below.
    case SyncFileItem::SoftError:
        break;
    default:
        // Only local changes that came from the server are news for the user.
        if (item->_errorString.isEmpty() && item->_status != SyncFileItem::FileIgnored && item->_direction == SyncFileItem::Down) {
            switch (item->instruction()) {
            case CSYNC_INSTRUCTION_REMOVE:
                countWithFirst(_numRemovedItems, _firstItemDeleted, item);
                break;
            case CSYNC_INSTRUCTION_RENAME:
                countWithFirst(_numRenamedItems, _firstItemRenamed, item);
                break;
            case CSYNC_INSTRUCTION_NEW:
            case CSYNC_INSTRUCTION_TYPE_CHANGE:
                countWithFirst(_numNewItems, _firstItemNew, item);
                break;
            case CSYNC_INSTRUCTION_SYNC:
                countWithFirst(_numUpdatedItems, _firstItemUpdated, item);
                break;
            default:
                break;
            }
            return;
        }
        break;
    }

    if (item->instruction() == CSYNC_INSTRUCTION_IGNORE && item->_hasBlacklistEntry) {
        ++_numBlacklistErrors;
        _foundFilesNotSynced = true;
    }
}

QString Utility::enumToDisplayName(SyncResult::Status status)
{
    switch (status) {
    case SyncResult::Undefined:
        return QStringLiteral("Undefined");
    case SyncResult::Success:
        return QStringLiteral("Success");
    case SyncResult::NotYetStarted:
        return QStringLiteral("Awaiting sync");
    case SyncResult::SyncPrepare:
        return QStringLiteral("Preparing to sync");
    case SyncResult::SyncRunning:
        return QStringLiteral("Sync running");
    case SyncResult::SyncAbortRequested:
        return QStringLiteral("Aborting sync");
    case SyncResult::Paused:
        return QStringLiteral("Sync paused");
    case SyncResult::Offline:
        return QStringLiteral("Offline");
    case SyncResult::Problem:
        return QStringLiteral("Success, some files were ignored.");
    case SyncResult::Error:
        return QStringLiteral("Error");
    case SyncResult::SetupError:
        return QStringLiteral("Setup error");
    case SyncResult::Unavailable:
        return QStringLiteral("Unavailable");
    }
    // The switch has no default, so only a value outside the enumeration gets here.
    VX_ASSERT_X(false, "status without a display name");
    return {};
}

} // namespace VXS
