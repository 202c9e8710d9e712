#include "syncrootconnections.h"

#include <QtCore/QMutex>

namespace VXS {

namespace {
    QMutex connectionsMutex;
    QList<SyncRootConnections::Connection> connections;
    LONGLONG lastKey = 0;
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
    const auto removed = connections.removeIf([key](const Connection &c) { return c.key.Internal == key.Internal; });
    return removed ? S_OK : E_INVALIDARG;
}

} // namespace VXS
