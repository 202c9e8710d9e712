#pragma once

#include <QtCore/QMutex>

#include <atomic>

namespace VXS {

/**
 * The one lock of the process around registering, unregistering, connecting and
 * disconnecting sync roots: the platform must see these one at a time. It
 * counts its acquisitions, so that a test can tell two holds from one.
 */
class ConnectionMutex
{
public:
    static ConnectionMutex &instance();

    void lock();
    void unlock();

    /** True while some thread holds the lock. */
    bool isHeld() const { return _held.load(); }
    /** How often the lock was taken so far. */
    quint64 acquisitions() const { return _acquisitions.load(); }

private:
    ConnectionMutex() = default;

    QMutex _mutex;
    std::atomic<bool> _held = false;
    std::atomic<quint64> _acquisitions = 0;
};

} // namespace VXS
