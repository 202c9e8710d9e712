#pragma once

#include "cfapi.h"
#include "cfapiexport.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace VXS {

/** The connected sync roots of this process, as CfConnectSyncRoot made them. */
class TESSARYN_CFAPI_EXPORT SyncRootConnections
{
public:
    struct Connection
    {
        CF_CONNECTION_KEY key;
        QString path;
        QList<CF_CALLBACK_REGISTRATION> callbacks;
        LPCVOID context = nullptr;
        CF_CONNECT_FLAGS flags = CF_CONNECT_FLAG_NONE;
    };

    static QList<Connection> all();

    /** The new connection's key; ERROR_CLOUD_FILE_ALREADY_CONNECTED (as HRESULT) when path is connected. */
    static HRESULT add(Connection connection, CF_CONNECTION_KEY *key);
    /** E_INVALIDARG for a key that names no connection; waits for the callbacks running on it. */
    static HRESULT remove(CF_CONNECTION_KEY key);

    /** Counts a callback as running on the connection; false when it is not connected (any more). */
    static bool beginCallback(CF_CONNECTION_KEY key);
    static void endCallback(CF_CONNECTION_KEY key);
};

} // namespace VXS
