#pragma once

#include "server/httpresponse.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace VXS::Test {

/**
 * The server's OCS answers that a connection check reads, for scripted replies:
 *
 *     server.setReply("GET", "/ocs/v2.php/cloud/capabilities", capabilitiesReply(serverCapabilities()));
 *     server.setReply("GET", "/ocs/v2.php/cloud/user", userReply("alice"));
 */
QByteArray ocsDocument(int statusCode, const QJsonObject &data);

/** A server's capabilities: spaces announced unless told otherwise, avatars and app providers off. */
QJsonObject serverCapabilities(const QString &productVersion = QStringLiteral("7.1.0"), bool spaces = true);

HttpResponse capabilitiesReply(const QJsonObject &capabilities);
HttpResponse userReply(const QString &id, const QString &displayName = QStringLiteral("Alice Liddell"));

/** The content type of the JSON answers. */
extern const QByteArray jsonContentType;

} // namespace VXS::Test
