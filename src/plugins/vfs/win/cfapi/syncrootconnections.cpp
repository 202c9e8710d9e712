/*
 * Tracks the connected sync roots and the callbacks running on them, all under one mutex. A
 * callback is bracketed by beginCallback and endCallback, and remove uses their count to hold back
 * until the connection is idle.
 */
#include "syncrootconnections.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QWaitCondition>

namespace VXS {

namespace {
    QMutex connectionsMutex;
    QList<SyncRootConnections::Connection> connections;
    // Incremented before use, so keys start at 1 and are not reused after a disconnection.
    LONGLONG lastKey = 0;
    QHash<LONGLONG, int> runningCallbacks;
    QWaitCondition callbackEnded;
}

QList<SyncRootConnections::Connection> SyncRootConnections::all()
{
    QMutexLocker lock(&connectionsMutex);
    return connections;
}

HRESULT SyncRootConnections::add(Connection connection, CF_CONNECTION_KEY *key)
{
    QMutexLocker lock(&connectionsMutex);
    for (const auto &existing : std::as_const(connections)) {
        if (existing.path == connection.path) {
            return HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_ALREADY_CONNECTED);
        }
    }
    connection.key.Internal = ++lastKey;
    *key = connection.key;
    connections.append(std::move(connection));
    return S_OK;
}

HRESULT SyncRootConnections::remove(CF_CONNECTION_KEY key)
{
    QMutexLocker lock(&connectionsMutex);
    // Taken out before the wait so that beginCallback admits no new callback. The wait releases
    // the mutex, which lets endCallback lower the count. A callback must not remove its own
    // connection, as it would wait for itself.
    const auto removed = connections.removeIf([key](const Connection &c) { return c.key.Internal == key.Internal; });
    // The callback context may go away once the disconnection returned.
    while (runningCallbacks.value(key.Internal) > 0) {
        callbackEnded.wait(&connectionsMutex);
    }
    return removed ? S_OK : E_INVALIDARG;
}

bool SyncRootConnections::beginCallback(CF_CONNECTION_KEY key)
{
    QMutexLocker lock(&connectionsMutex);
    const bool connected = std::any_of(connections.cbegin(), connections.cend(), [key](const Connection &c) { return c.key.Internal == key.Internal; });
    if (connected) {
        ++runningCallbacks[key.Internal];
    }
    return connected;
}

// Call once for each beginCallback that returned true.
void SyncRootConnections::endCallback(CF_CONNECTION_KEY key)
{
    QMutexLocker lock(&connectionsMutex);
    if (--runningCallbacks[key.Internal] <= 0) {
        runningCallbacks.remove(key.Internal);
    }
    callbackEnded.wakeAll();
}

} // namespace VXS
