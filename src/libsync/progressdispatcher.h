#pragma once

#include "errorcategory.h"
#include "syncfileitem.h"
#include "tessarynsynclib.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

namespace VXS {

class Folder;

/**
 * The progress record of one sync engine: the run's phase, the transfers in
 * flight, how many files and bytes the run has and has done, and smoothed
 * rates from which it estimates the remaining time.
 *
 * The engine feeds it; the rates move only on the one-second estimate timer,
 * so progress reports stay cheap however often they arrive. GUI thread only.
 */
class TESSARYN_SYNC_EXPORT ProgressInfo : public QObject
{
    Q_OBJECT

public:
    enum Status {
        None = 0,
        Discovery = 1,
        Reconcile = 2,
        Propagation = 3,
        Done = 4,
    };
    Q_ENUM(Status)

    struct Estimates
    {
        /** Files or bytes per second. */
        qint64 estimatedRate = 0;
        /** 0 while nothing moves: no rate means no estimate, not "done". */
        quint64 estimatedRemainingMsecs = 0;
    };

    /** One quantity (a count of files or of bytes) with its smoothed rate. */
    class TESSARYN_SYNC_EXPORT Progress
    {
    public:
        qint64 completed() const { return _completed; }
        qint64 remaining() const { return _total - _completed; }
        Estimates estimates() const;

        double _ratePerSecond = 0.0;
        qint64 _completedAtLastUpdate = 0;
        double _warmUpWeight = 1.0;
        qint64 _completed = 0;
        qint64 _total = 0;

    private:
        /** One tick of the rate smoothing. */
        void update();
        /** Clamped to the total; lowering it also lowers the rate's reference point. */
        void setCompleted(qint64 completed);

        friend class ProgressInfo;
    };

    struct ProgressItem
    {
        SyncFileItem fileItem;
        Progress progress; // in bytes
    };

    ProgressInfo();

    /** Prepares for a new run: everything back to nothing, the estimate timer stopped. */
    void reset();

    Status status() const { return _runStatus; }

    void startEstimateUpdates();
    bool isUpdatingEstimates() const;

    /** Whether the item moves bytes (and so counts in the byte totals). */
    static bool isSizeDependent(const SyncFileItem &item);

    void adjustTotalsForFile(const SyncFileItem &item);
    /** The item's size changed while it was being transferred. */
    void updateTotalsForFile(const SyncFileItem &item, qint64 newSize);
    void setProgressItem(const SyncFileItem &item, qint64 completed);
    void setProgressComplete(const SyncFileItem &item);

    qint64 totalFiles() const;
    qint64 completedFiles() const;
    /** The number of the file being worked on, counting from 1 while one is in flight. */
    qint64 currentFile() const;
    qint64 totalSize() const;
    qint64 completedSize() const;

    Estimates fileProgress(const SyncFileItem &item) const;
    Estimates totalProgress() const;
    /** The remaining time if the run went on at its best rates so far. */
    quint64 optimisticEta() const;
    /** Whether the remaining time of totalProgress is plausible enough to show. */
    bool trustEta() const;

    // Written by the sync engine as the run proceeds.
    Status _runStatus = None;
    QHash<QString, ProgressItem> _itemsInProgress;
    SyncFileItem _lastFinishedItem;
    QString _discoveringRemoteFolder;
    QString _discoveringLocalFolder;

private Q_SLOTS:
    void updateEstimates();

private:
    void recomputeCompletedSize();

    QTimer _estimateTimer;
    Progress _byteProgress;
    Progress _fileCountProgress;
    qint64 _finishedItemsBytes = 0;
    double _peakFilesPerSecond = 0.0;
    double _peakBytesPerSecond = 0.0;
};

/**
 * Carries the progress, finished items, errors, exclusions and conflict lists
 * of every sync folder to the views. Others emit its signals; it lives from
 * its first use to the end of the process. GUI thread only.
 */
class TESSARYN_SYNC_EXPORT ProgressDispatcher : public QObject
{
    Q_OBJECT

public:
    static ProgressDispatcher *instance();

Q_SIGNALS:
    /** The record is an object: receivers must be connected directly and read it during the call. */
    void progressInfo(VXS::Folder *folder, const VXS::ProgressInfo &progress);
    void itemCompleted(VXS::Folder *folder, const VXS::SyncFileItemPtr &item);
    void syncError(VXS::Folder *folder, const QString &message, ErrorCategoryPrivate::ErrorCategory category);
    void excluded(VXS::Folder *folder, const QString &path);
    void folderConflicts(VXS::Folder *folder, const QStringList &conflictPaths);

private:
    ProgressDispatcher() = default;
};

/** The texts shown for an item of a sync run, in the translation context "progress". */
namespace Progress {
    /** What is being done to the item, e.g. "uploading"; empty when nothing is. */
    TESSARYN_SYNC_EXPORT QString asActionString(const SyncFileItem &item);
    /** What was done to the item, e.g. "Uploaded". */
    TESSARYN_SYNC_EXPORT QString asResultString(const SyncFileItem &item);
    TESSARYN_SYNC_EXPORT bool isWarningKind(SyncFileItem::Status kind);
    TESSARYN_SYNC_EXPORT bool isIgnoredKind(SyncFileItem::Status kind);
}

}
