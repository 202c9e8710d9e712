#include "propagateremotedelete.h"

namespace VXS {

namespace {
    void requestAnotherSync(bool *anotherSyncNeeded)
    {
        if (anotherSyncNeeded) {
            *anotherSyncNeeded = true;
        }
    }

    bool isMaintenanceBody(const QByteArray &body)
    {
        return body.contains(R"(>Sabre\DAV\Exception\ServiceUnavailable<)") && !body.contains("Storage is temporarily not available");
    }
}

SyncFileItem::Status classifyNetworkError(QNetworkReply::NetworkError error, int httpCode, bool *anotherSyncNeeded, const QByteArray &errorBody)
{
    if (error == QNetworkReply::RemoteHostClosedError) {
        return SyncFileItem::NormalError;
    }
    // Connection, time-out, cancellation, TLS and proxy failures: nothing on this run will fare better.
    if (error != QNetworkReply::NoError && error < 200) {
        return SyncFileItem::FatalError;
    }
    switch (httpCode) {
    case 423: // Locked
        requestAnotherSync(anotherSyncNeeded);
        return SyncFileItem::Message;
    case 425: // Too Early
        return SyncFileItem::Message;
    case 502: // Bad Gateway
        requestAnotherSync(anotherSyncNeeded);
        return SyncFileItem::SoftError;
    case 412: // Precondition Failed
        return SyncFileItem::SoftError;
    case 503:
        return isMaintenanceBody(errorBody) ? SyncFileItem::FatalError : SyncFileItem::NormalError;
    default:
        return SyncFileItem::NormalError;
    }
}

} // namespace VXS
