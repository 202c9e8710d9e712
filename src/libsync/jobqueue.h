#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

namespace VXS {

class AbstractNetworkJob;
class Account;

/**
 * The gate every non-authentication job of an account passes. While it is
 * blocked (credentials being fetched, the connection being validated) new jobs
 * and jobs that want a retry wait here; when the last block is lifted they are
 * all re-sent, in the order they came.
 *
 * Blocks are taken and lifted through a JobQueueGuard, one per blocking party.
 */
class TESSARYN_SYNC_EXPORT JobQueue
{
public:
    explicit JobQueue(Account *account);

    /** Parks the job when the queue is blocked; false (nothing done) when it is open. */
    bool enqueue(AbstractNetworkJob *job);
    /** Re-sends the job at once, or parks it while blocked; false when the job wants no retry. */
    bool retry(AbstractNetworkJob *job);
    /** Opens the queue whatever its count and aborts every parked job. */
    void clear();
    /**
     * For an account that is going away: opens the queue and lets every parked job
     * end as one whose account is gone, once control is back in the event loop.
     * Nothing is re-sent.
     */
    void dropForGoneAccount();

    bool isBlocked() const { return _blocked != 0; }
    qsizetype size() const { return _jobs.size(); }

private:
    friend class JobQueueGuard;
    void block();
    void unblock();
    QList<QPointer<AbstractNetworkJob>> takeJobs();

    Account *_account;
    quint32 _blocked = 0;
    QList<QPointer<AbstractNetworkJob>> _jobs;
};

} // namespace VXS
