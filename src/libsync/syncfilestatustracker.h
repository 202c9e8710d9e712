#pragma once

#include "syncfileitem.h"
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
    void incSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedState);
    void decSyncCountAndEmitStatusChanged(const QString &relativePath, SharedFlag sharedState);
    void emitStatusOf(const QString &relativePath, SharedFlag sharedState);
    /** Records the item's error or exclusion; false when it has neither. */
    bool recordProblemOf(const SyncFileItem &item);

    SyncEngine *_syncEngine;
    ProblemsMap _syncProblems;
    QSet<QString> _dirtyPaths;
    QHash<QString, int> _syncCount;
    Qt::CaseSensitivity _caseSensitivity;
};

} // namespace VXS
