/*
 * Parks an account's network jobs while the queue is blocked and retries them when the last block
 * is lifted. Blocks are counted: after two calls of block(), the first unblock() releases nothing
 * and the second retries all parked jobs. clear() and dropForGoneAccount() set the count to zero
 * and end the jobs instead.
 */
#include "jobqueue.h"

#include "abstractnetworkjob.h"
#include "account.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcJobQueue, "sync.networkjob.jobqueue", QtInfoMsg)
}

JobQueue::JobQueue(Account *account)
    : _account(account)
{
}

// False means the job was not taken and stays with the caller.
bool JobQueue::enqueue(AbstractNetworkJob *job)
{
    if (!isBlocked()) {
        return false;
    }
    qCDebug(lcJobQueue) << "Queue" << job;
    _jobs.append(job);
    return true;
}

// True means the retry was started or parked; false that the job needs none.
bool JobQueue::retry(AbstractNetworkJob *job)
{
    if (!job->needsRetry()) {
        return false;
    }
    if (isBlocked()) {
        qCDebug(lcJobQueue) << "Retry queued" << job;
        _jobs.append(job);
    } else {
        qCDebug(lcJobQueue) << "Direct retry" << job;
        job->retry();
    }
    return true;
}

void JobQueue::clear()
{
    _blocked = 0;
    for (const auto &job : takeJobs()) {
        if (job) {
            qCDebug(lcJobQueue) << "Abort" << job.data();
            job->abort();
        }
    }
}

void JobQueue::dropForGoneAccount()
{
    _blocked = 0;
    for (const auto &job : takeJobs()) {
        if (job) {
            AbstractNetworkJob *parked = job.data();
            // Queued: the account is in its destructor now and must not be reached
            // through the job's handlers.
            QMetaObject::invokeMethod(parked, [parked] { parked->endWithoutReplyOrAccount(); }, Qt::QueuedConnection);
        }
    }
}

void JobQueue::block()
{
    ++_blocked;
    qCDebug(lcJobQueue) << "block:" << _blocked << _account->displayNameWithHost();
}

void JobQueue::unblock()
{
    if (!isBlocked()) {
        return;
    }
    --_blocked;
    qCDebug(lcJobQueue) << "unblock:" << _blocked << _account->displayNameWithHost();
    if (_blocked == 0) {
        for (const auto &job : takeJobs()) {
            // Null if the job was deleted while it was parked.
            if (job) {
                qCDebug(lcJobQueue) << "Retry" << job.data();
                job->retry();
            }
        }
    }
}

QList<QPointer<AbstractNetworkJob>> JobQueue::takeJobs()
{
    // Emptied before the caller's loop runs, so a job parked again meanwhile joins the new list,
    // not the one being walked.
    return std::exchange(_jobs, {});
}

} // namespace VXS
