/*
 * Stores the status document and the URL without checking either.
 */
#include "checkserverjobresult.h"

namespace VXS {

CheckServerJobResult::CheckServerJobResult(const QJsonObject &statusObject, const QUrl &serverUrl)
    : _statusObject(statusObject)
    , _serverUrl(serverUrl)
{
}

} // namespace VXS
