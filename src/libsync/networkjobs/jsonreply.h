#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

#include <optional>

namespace VXS {

/** What a reply body says as JSON and as an OCS reply; no network involved. */
class TESSARYN_SYNC_EXPORT JsonReply
{
public:
    /** The body read as JSON: the top-level object (empty for an array) unless it failed or was null. */
    static JsonReply fromBody(const QByteArray &body);

    /** The number of the first "<statuscode>n</statuscode>" in the body (an XML OCS reply). */
    static std::optional<int> xmlOcsStatus(const QByteArray &body);

    bool isValid() const { return _valid; }
    const QJsonParseError &parseError() const { return _parseError; }
    const QJsonObject &object() const { return _object; }

    /** Whether the object is an OCS reply; its "meta" status code (0 when missing) and message. */
    static bool hasOcs(const QJsonObject &object);
    static int ocsStatus(const QJsonObject &object);
    static QString ocsMessage(const QJsonObject &object);

private:
    bool _valid = false;
    QJsonParseError _parseError{};
    QJsonObject _object;
};

} // namespace VXS
