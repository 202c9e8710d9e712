#pragma once

#include "libsync/abstractnetworkjob.h"

#include <QtCore/QPointer>

namespace VXS {

/**
 * Aborts the job the guarded pointer holds, emptying the pointer first, so that
 * a reply still on its way finds its job no longer current. Returns whether a
 * job was running.
 */
inline bool takeAndAbort(QPointer<AbstractNetworkJob> &pointer)
{
    QPointer<AbstractNetworkJob> job = pointer;
    pointer.clear();
    if (!job) {
        return false;
    }
    job->abort();
    return true;
}

} // namespace VXS
