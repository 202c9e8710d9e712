#pragma once

#include "syncfileitem.h"
#include "syncfileitemset.h"
#include "tessarynsynclib.h"

#include "common/syncfilestatus.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>

#include <map>

namespace VXS {

class SyncEngine;

/**
 * The status the file manager shows for every path of one folder: syncing,
 * up to date, excluded, error, or a warning on each directory above an error.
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

    SyncFileStatus::SyncFileStatusTag lookupProblem(const QString &pathToMatch, const ProblemsMap &problemMap) const;
    SyncFileStatus resolveSyncAndErrorStatus(const QString &relativePath, SharedFlag sharedState, PathKnownFlag isPathKnown = PathKnown);
    void invalidateParentPaths(const QString &path);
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
};

} // namespace VXS
