/*
 * Wraps one process-wide mutex and tracks whether it is held and how often it was taken.
 */
#include "connectionmutex.h"

namespace VXS {

ConnectionMutex &ConnectionMutex::instance()
{
    static ConnectionMutex mutex;
    return mutex;
}

void ConnectionMutex::lock()
{
    _mutex.lock();
    ++_acquisitions;
    _held = true;
}

void ConnectionMutex::unlock()
{
    // Cleared while still locked, so that it cannot overwrite the true that the next holder sets.
    _held = false;
    _mutex.unlock();
}

} // namespace VXS
