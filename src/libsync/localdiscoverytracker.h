#pragma once

#include "syncfileitem.h"
#include "tessarynsynclib.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <set>

namespace VXS {

/**
 * Remembers which local paths the next run has to read from disk, so that a
 * run after a successful one lists only what changed. Paths handed to a run
 * come back when the run fails before settling them.
 */
class TESSARYN_SYNC_EXPORT LocalDiscoveryTracker : public QObject
{
    Q_OBJECT

public:
    LocalDiscoveryTracker();

    /** A path the file watcher reported, or one scheduled for rediscovery. */
    void addTouchedPath(const QString &relativePath);

    const std::set<QString> &localDiscoveryPaths() const { return _localDiscoveryPaths; }

    /** The next run lists everything: nothing pending is kept. */
    void startSyncFullDiscovery();
    /** The next run lists the pending paths: they wait for the run's outcome. */
    void startSyncPartialDiscovery();

public Q_SLOTS:
    void slotItemCompleted(const VXS::SyncFileItemPtr &item);
    void slotSyncFinished(bool success);

private:
    static bool isSettled(const SyncFileItem &item);
    void forgetSettledPath(const QString &path);

    std::set<QString> _localDiscoveryPaths;
    std::set<QString> _previousLocalDiscoveryPaths;
    /** Directories the running sync renamed, by old path; and old names of moves that new items took again. */
    QHash<QString, QString> _renamedDirectories;
    QStringList _sourcesTakenAgain;
};

} // namespace VXS
