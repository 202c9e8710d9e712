#pragma once

#include "tessarynpropagator.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

namespace VXS {

class MoveJob;
class SyncJournalDb;

/** Moves on the server an item that was moved locally, and its journal record with it. */
class TESSARYN_SYNC_EXPORT PropagateRemoteMove : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    /**
     * Moves the selective-sync block-list entries of the folder from_ and of
     * everything below it to to_; both relative, without a trailing "/".
     * False when the list cannot be read.
     */
    static bool adjustSelectiveSync(SyncJournalDb *journal, const QString &from_, const QString &to_);

    /** A directory move holds back everything after it: its children's jobs need the new path. */
    JobParallelism parallelism() const override { return _item->isDirectory() ? WaitForFinished : FullParallelism; }
    void abort(VXS::PropagatorJob::AbortType abortType) override;

public Q_SLOTS:
    void start() override;

private Q_SLOTS:
    void slotMoveJobFinished();
    /** Moves the journal record, the pin state and, for a directory, the block-list entries to the new path. */
    void finalize();

private:
    /** Whether another item than the moved one stands at its old local name. */
    bool oldNameHoldsAnotherItem() const;

    QPointer<MoveJob> _job;
    QString _origin; // where the request in flight moves the item from
};

} // namespace VXS
