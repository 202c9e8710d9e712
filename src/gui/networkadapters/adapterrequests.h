#pragma once

#include <QtCore/QString>
#include <QtNetwork/QNetworkRequest>

class QNetworkReply;

// What the network adapters share: each asks one question, waits for the one
// reply in a nested event loop and turns it into a plain result.
namespace VXS::NetworkAdapters {

/**
 * A request that brings its own authorization (none, or the given header): an
 * authenticating access manager leaves it alone, and the toolkit answers no
 * challenge with cached credentials, so a challenge reaches the adapter.
 */
QNetworkRequest requestWithOwnAuthorization(const QUrl &url, const QByteArray &authorization = {});

/** The "Authorization" value of an access token. */
QByteArray bearerAuthorization(const QString &accessToken);

/**
 * Runs a nested event loop until the reply has finished or is gone (its access
 * manager was deleted meanwhile); false when it is gone. The rest of the
 * application keeps running meanwhile.
 */
bool waitForReply(QNetworkReply *reply);

/** True when the reply's content type names JSON, in any letter case and with any parameters. */
bool hasJsonContentType(const QNetworkReply *reply);

/** The text of a reply that is gone before it finished. */
QString canceledText();

} // namespace VXS::NetworkAdapters
