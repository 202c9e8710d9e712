#pragma once

#include "tessarynsynclib.h"

#include "syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace VXS {

/**
 * The outcome of a folder's last sync run: its status, the errors for the user,
 * counts of what changed locally and the first item of each kind (notifications
 * name one file and count the others).
 */
class TESSARYN_SYNC_EXPORT SyncResult
{
    Q_GADGET
public:
    // Callers that fold several folders into one state keep the highest value:
    // the order is part of the contract.
    enum Status {
        Undefined = 0,
        Success = 1,
        NotYetStarted = 2,
        SyncPrepare = 3,
        SyncRunning = 4,
        SyncAbortRequested = 5,
        Paused = 6,
        Offline = 7,
        Problem = 8,
        Error = 9,
        SetupError = 10,
        Unavailable = 11,
    };
    Q_ENUM(Status)

    SyncResult() = default;
    SyncResult(Status status)
        : _status(status)
    {
    }

    Status status() const { return _status; }
    /** Stamps the time (UTC). */
    void setStatus(Status status);
    QDateTime syncTime() const { return _syncTime; }
    void reset() { *this = SyncResult(); }

    void appendErrorString(const QString &error) { _errors.append(error); }
    /** The first error, or empty. */
    QString errorString() const { return _errors.value(0); }
    QStringList errorStrings() const { return _errors; }
    void clearErrors() { _errors.clear(); }

    bool foundFilesNotSynced() const { return _foundFilesNotSynced; }
    bool folderStructureWasChanged() const { return _folderStructureWasChanged; }
    int numNewItems() const { return _numNewItems; }
    int numRemovedItems() const { return _numRemovedItems; }
    int numUpdatedItems() const { return _numUpdatedItems; }
    int numRenamedItems() const { return _numRenamedItems; }
    int numBlacklistErrors() const { return _numBlacklistErrors; }
    int numNewConflictItems() const { return _numNewConflictItems; }
    int numOldConflictItems() const { return _numOldConflictItems; }
    void setNumOldConflictItems(int n) { _numOldConflictItems = n; }
    int numErrorItems() const { return _numErrorItems; }
    bool hasUnresolvedConflicts() const { return _numNewConflictItems + _numOldConflictItems > 0; }

    const SyncFileItemPtr &firstItemNew() const { return _firstItemNew; }
    const SyncFileItemPtr &firstItemDeleted() const { return _firstItemDeleted; }
    const SyncFileItemPtr &firstItemUpdated() const { return _firstItemUpdated; }
    const SyncFileItemPtr &firstItemRenamed() const { return _firstItemRenamed; }
    const SyncFileItemPtr &firstNewConflictItem() const { return _firstNewConflictItem; }
    const SyncFileItemPtr &firstItemError() const { return _firstItemError; }

    /** Counts one finished item of the run. */
    void processCompletedItem(const SyncFileItemPtr &item);

private:
    Status _status = Undefined;
    QDateTime _syncTime;
    QStringList _errors;
    bool _foundFilesNotSynced = false;
    bool _folderStructureWasChanged = false;
    // Counters of local changes that came from the server.
    int _numNewItems = 0;
    int _numRemovedItems = 0;
    int _numUpdatedItems = 0;
    int _numRenamedItems = 0;
    int _numBlacklistErrors = 0;
    int _numNewConflictItems = 0;
    int _numOldConflictItems = 0;
    int _numErrorItems = 0;
    SyncFileItemPtr _firstItemNew;
    SyncFileItemPtr _firstItemDeleted;
    SyncFileItemPtr _firstItemUpdated;
    SyncFileItemPtr _firstItemRenamed;
    SyncFileItemPtr _firstNewConflictItem;
    SyncFileItemPtr _firstItemError;
};

namespace Utility {
    /** The status for the user (not translated). */
    TESSARYN_SYNC_EXPORT QString enumToDisplayName(SyncResult::Status status);
}

} // namespace VXS

Q_DECLARE_METATYPE(VXS::SyncResult)
