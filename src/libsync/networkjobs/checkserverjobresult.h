#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QUrl>

namespace VXS {

/** A server's status document and the URL it was checked at; the result of a status check. */
class TESSARYN_SYNC_EXPORT CheckServerJobResult
{
public:
    CheckServerJobResult() = default;
    CheckServerJobResult(const QJsonObject &statusObject, const QUrl &serverUrl);

    QJsonObject statusObject() const { return _statusObject; }
    /** The URL given to the check, unchanged (trailing slash and all). */
    QUrl serverUrl() const { return _serverUrl; }

private:
    QJsonObject _statusObject;
    QUrl _serverUrl;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::CheckServerJobResult)
