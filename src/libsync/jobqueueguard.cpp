/*
 * Passes calls on to the queue only when this guard's own flag changes, so repeats do nothing.
 */
#include "jobqueueguard.h"

#include "jobqueue.h"

namespace VXS {

JobQueueGuard::JobQueueGuard(JobQueue *queue)
    : _queue(queue)
{
}

JobQueueGuard::~JobQueueGuard()
{
    unblock();
}

bool JobQueueGuard::block()
{
    if (_blocked) {
        return false;
    }
    _blocked = true;
    _queue->block();
    return true;
}

bool JobQueueGuard::unblock()
{
    if (!_blocked) {
        return false;
    }
    // Reset first: a block() made while the queue re-sends jobs must take effect.
    _blocked = false;
    _queue->unblock();
    return true;
}

bool JobQueueGuard::clear()
{
    if (!_blocked) {
        return false;
    }
    _blocked = false;
    _queue->clear();
    return true;
}

} // namespace VXS
