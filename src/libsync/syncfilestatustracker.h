#pragma once

#include "syncfileitem.h"
#include "syncfileitemset.h"
#include "tessarynsynclib.h"

#include "common/syncfilestatus.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>

#include <map>

class QTimer;

namespace VXS {

class SyncEngine;

/**
 * The status the file manager shows for every path of one folder: syncing,
 * up to date, excluded, error, or a warning on each directory above an error.
 *
 * A problem recorded or gone changes the directories above it only up to the
 * first one that has another error below it (that one shows its warning
 * already, and so does everything above it). Those directories are announced
 * from the event loop, a slice at a time and each once however many problems
 * below it changed meanwhile, with the status they have then: a deep tree
 * whose every level fails in one chain of completions costs work in its depth,
 * not in its square, and never holds the thread for long.
 */
class TESSARYN_SYNC_EXPORT SyncFileStatusTracker : public QObject
{
    Q_OBJECT

public:
    enum SharedFlag { UnknownShared = 0, NotShared = 1, Shared = 2 };
    enum PathKnownFlag { PathUnknown = 0, PathKnown = 1 };

    /** Orders paths ignoring case where the file system does. */
    struct TESSARYN_SYNC_EXPORT PathComparator
    {
        bool operator()(const QString &lhs, const QString &rhs) const;
    };

    explicit SyncFileStatusTracker(SyncEngine *syncEngine);

    /** relativePath has no trailing "/"; the empty path is the folder itself. */
    SyncFileStatus fileStatus(const QString &relativePath);

public Q_SLOTS:
    void slotPathTouched(const QString &fileName);
    void slotAddSilentlyExcluded(const QString &folderPath);

Q_SIGNALS:
    void fileStatusChanged(const QString &systemFileName, VXS::SyncFileStatus fileStatus);

private Q_SLOTS:
    void slotAboutToPropagate(const VXS::SyncFileItemSet &items);
    void slotItemCompleted(const VXS::SyncFileItemPtr &item);
    void slotSyncFinished();
    void slotSyncEngineRunningChanged();

private:
    using ProblemsMap = std::map<QString, SyncFileStatus::SyncFileStatusTag, PathComparator>;

    /** How a status tells an excluded path: by a look at the disk, or by its name alone. */
    enum class ExclusionCheck { OnDisk, ByName };

    SyncFileStatus::SyncFileStatusTag lookupProblem(const QString &pathToMatch, const ProblemsMap &problemMap) const;
    SyncFileStatus resolveSyncAndErrorStatus(const QString &relativePath, SharedFlag sharedState, PathKnownFlag isPathKnown = PathKnown);
    SyncFileStatus statusOf(const QString &relativePath, ExclusionCheck exclusionCheck);
    /**
     * The status of a directory above a path of this run: discovery walked into
     * it, so its exclusion is judged by its name, without walking the disk.
     */
    SyncFileStatus ancestorStatus(const QString &relativePath);
    /** Whether a path below the directory (anywhere, for the root "") has an error. */
    bool hasErrorBelow(const QString &directory) const;
    /** Announces the directories above a path whose error is about to be recorded, as far as their status changes. */
    void invalidateParentPaths(const QString &path);
    /**
     * Announces the directories above errors that went away, as far as their
     * status changes; `seen` holds those announced for the errors before.
     */
    void invalidateParentPathsOfGoneError(const QString &path, QSet<QString> *seen);
    void queueAnnouncement(const QString &relativePath);
    void announceQueued();
    QString getSystemDestination(const QString &relativePath) const;
    /** Where a change of a path's count of busy items comes from: the path's own item, or a child's. */
    enum CountSource { OwnItem, ChildPath };
    int syncCount(const QString &relativePath) const;
    /** False when the path has no count. */
    bool takeOneFromSyncCount(const QString &relativePath, CountSource source);
    void incSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedState, CountSource source);
    void decSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedState, CountSource source);
    void emitStatusOf(const QString &relativePath, SharedFlag sharedState);
    /** Records the item's error or exclusion; false when it has neither. */
    bool recordProblemOf(const SyncFileItem &item);

    SyncEngine *_syncEngine;
    ProblemsMap _syncProblems;
    QSet<QString> _dirtyPaths;
    // A path's count of busy items is its own item (one of _syncingItems) plus
    // its children that are busy (_syncingChildren). A first sync puts every
    // file into _syncingItems at once: a set entry is a quarter smaller than a
    // hash entry with a count, and only directories need the count.
    QSet<QString> _syncingItems;
    QHash<QString, int> _syncingChildren;
    Qt::CaseSensitivity _caseSensitivity;
    // Directories whose status is announced at the next turn of the event loop, in order.
    QList<QString> _queuedAnnouncements;
    QSet<QString> _queued;
    QTimer *_announceTimer;
};

} // namespace VXS
