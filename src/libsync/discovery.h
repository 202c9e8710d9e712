#pragma once

#include "libsync/syncfileitem.h"
#include "libsync/tessarynsynclib.h"

#include "common/pinstate.h"

#include <QtCore/QObject>
#include <QtCore/QQueue>
#include <QtCore/QVector>

namespace VXS {

class DiscoveryPhase;

/**
 * The discovery of one directory of the sync folder and, through its child
 * jobs, of everything below it. Ends once with `finished`.
 *
 * This is the frame the discovery phase drives: starting, the queue of child
 * jobs and the end of a job. Listing and analysing the directory's entries are
 * added on top of it.
 */
class TESSARYN_SYNC_EXPORT ProcessDirectoryJob : public QObject
{
    Q_OBJECT

public:
    enum QueryMode {
        NormalQuery = 0,
        ParentDontExist = 1,
        ParentNotChanged = 2,
        InBlackList = 3,
    };
    Q_ENUM(QueryMode)

    /** The paths of one item, relative to the sync root; equal unless a rename was found. */
    struct PathTuple
    {
        QString _original;
        QString _target;
        QString _server;
        QString _local;

        static QString pathAppend(const QString &base, const QString &name);
        PathTuple addName(const QString &name) const;
    };

    /** The job of the sync root. */
    ProcessDirectoryJob(DiscoveryPhase *data, PinStateEnums::PinState basePinState, QObject *parent);
    /** The job of a child directory; `parent` is the parent directory's job. */
    ProcessDirectoryJob(const PathTuple &path, const SyncFileItemPtr &dirItem, QueryMode queryLocal, QueryMode queryServer,
        ProcessDirectoryJob *parent);

    void start();
    /** Starts up to `nbJobs` queued jobs of this subtree; ends this job when nothing is left. Returns how many started. */
    int processSubJobs(int nbJobs);

    /** Queues a child job; it starts when the discovery phase has a free listing slot. */
    void addSubJob(ProcessDirectoryJob *job);

    SyncFileItemPtr _dirItem;
    bool _childModified = false;
    bool _childIgnored = false;

Q_SIGNALS:
    void finished();
    void etag(const QString &etag, const QDateTime &time);

private Q_SLOTS:
    void subJobFinished();

private:
    void process();
    void computePinState(PinStateEnums::PinState parentState);
    /** What a directory item becomes once everything below it is known. */
    void adjustDirItemToChildren();

    QueryMode _queryServer = NormalQuery;
    QueryMode _queryLocal = NormalQuery;
    bool _serverQueryDone = false;
    bool _localQueryDone = false;
    int _pendingAsyncJobs = 0;
    QQueue<ProcessDirectoryJob *> _queuedJobs;
    QVector<ProcessDirectoryJob *> _runningJobs;
    DiscoveryPhase *_discoveryData;
    PathTuple _currentFolder;
    PinStateEnums::PinState _pinState = PinStateEnums::PinState::Unspecified;
};

} // namespace VXS
