#pragma once

#include "tessarynpropagator.h"

#include <QtCore/QString>

namespace VXS {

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
};

} // namespace VXS
