#pragma once

#include "tessarynsynclib.h"

#include <QtNetwork/QNetworkAccessManager>

class QIODevice;
class QNetworkReply;

namespace VXS::HttpLogger {

/**
 * Request attribute that marks a request whose bodies (request and reply) must
 * never reach the log, whatever their content type.
 */
constexpr QNetworkRequest::Attribute SensitiveBodyAttribute = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 1);

/**
 * Logs the request of a new reply and, later, its reply, as JSON records in the
 * category "sync.httplogger", with credentials and secrets taken out.
 *
 * Call it right after the reply is made and before anyone else connects to it, so
 * that the body of the reply is still unread when it is logged. Does nothing while
 * the category's info level is off.
 */
TESSARYN_SYNC_EXPORT void logRequest(QNetworkReply *reply, QNetworkAccessManager::Operation operation, QIODevice *device);

/**
 * The text with the token of every public link taken out: the segment after
 * "/s/" or "/public-files/" that a link's URL or address carries
 * ("https://host/s/<token>" becomes "https://host/s/[redacted]"). Whoever
 * holds such a URL can open the link, so it is a secret like a password.
 */
TESSARYN_SYNC_EXPORT QString redactLinkTokens(const QString &text);

/** The HTTP verb of an operation ("GET", "PUT", ... or the request's custom verb). */
TESSARYN_SYNC_EXPORT QByteArray requestVerb(QNetworkAccessManager::Operation operation, const QNetworkRequest &request);
TESSARYN_SYNC_EXPORT QByteArray requestVerb(const QNetworkReply &reply);

} // namespace VXS::HttpLogger
