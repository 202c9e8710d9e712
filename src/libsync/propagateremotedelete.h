#pragma once

#include "tessarynsynclib.h"

#include "libsync/syncfileitem.h"

#include <QtCore/QByteArray>
#include <QtNetwork/QNetworkReply>

namespace VXS {

/**
 * The item status of a failed request: connection-level errors stop the run
 * (a closed connection only fails the item), a locked or not-yet-ready item is
 * a message, a bad gateway or a failed precondition a soft error, and a
 * maintenance answer (503 with the server's service-unavailable exception and
 * no storage hint in errorBody) stops the run. 423 and 502 ask for another run
 * through anotherSyncNeeded (may be null).
 */
TESSARYN_SYNC_EXPORT SyncFileItem::Status classifyNetworkError(
    QNetworkReply::NetworkError error, int httpCode, bool *anotherSyncNeeded, const QByteArray &errorBody);

} // namespace VXS
