#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QtGlobal>

namespace VXS {

class JobQueue;

/**
 * One party's block on a JobQueue: it blocks and lifts at most once, so blocks
 * of different parties nest. Lifts its block when destroyed.
 *
 * Not copyable: two copies of a blocking guard would lift one block twice.
 */
class TESSARYN_SYNC_EXPORT JobQueueGuard
{
public:
    explicit JobQueueGuard(JobQueue *queue);
    ~JobQueueGuard();
    Q_DISABLE_COPY_MOVE(JobQueueGuard)

    /** False when this guard blocks already. */
    bool block();
    /** False when this guard does not block; else lifts its block (re-sending when it was the last). */
    bool unblock();
    /** False when this guard does not block; else clears the whole queue. */
    bool clear();

    JobQueue *queue() const { return _queue; }

private:
    JobQueue *_queue;
    bool _blocked = false;
};

} // namespace VXS
