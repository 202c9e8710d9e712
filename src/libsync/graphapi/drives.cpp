/*
 * Fetches one page of the user's drives and turns the JSON reply into drive models. The list is
 * parsed when drives is first called, not when the reply arrives. hasDriveList separates a page
 * without drives from a body that is no drive list, and nextPage gives the URL for a further job.
 */
#include "drives.h"

#include "libsync/account.h"
#include "libsync/openapi/oaicollection_of_drives.h"

#include <QtCore/QJsonArray>

namespace VXS::GraphApi {

namespace {
    const QString drivesPath = QStringLiteral("/graph/v1.0/me/drives");

    QUrl withoutQuery(QUrl url)
    {
        url.setQuery(QString());
        return url;
    }
}

Drives::Drives(Account *account, QObject *parent)
    : JsonJob(account, account->url(), drivesPath, "GET", UrlQuery(), QNetworkRequest(), parent)
{
}

Drives::Drives(Account *account, const QUrl &pageUrl, QObject *parent)
    : JsonJob(account, withoutQuery(pageUrl), QString(), "GET", UrlQuery(), QNetworkRequest(), parent)
{
    // Passed on still percent-encoded, so escaped characters inside a paging value are not decoded
    // on the way.
    setQuery(QUrlQuery(pageUrl.query(QUrl::FullyEncoded)));
}

const QList<OpenAPI::OAIDrive> &Drives::drives() const
{
    // Only a non-empty list is cached: a page holding nothing but mount points is parsed again on
    // each call.
    if (!_drives.isEmpty() || parseError().error != QJsonParseError::NoError) {
        return _drives;
    }
    OpenAPI::OAICollection_of_drives collection;
    collection.fromJsonObject(data());
    _drives = collection.getValue();
    _drives.removeIf([](const OpenAPI::OAIDrive &drive) { return drive.getDriveType() == QLatin1String("mountpoint"); });
    return _drives;
}

bool Drives::hasDriveList() const
{
    return parseError().error == QJsonParseError::NoError && data().value(QLatin1String("value")).isArray();
}

QUrl Drives::nextPage() const
{
    const QString link = data().value(QLatin1String("@odata.nextLink")).toString();
    if (link.isEmpty()) {
        return {};
    }
    // A relative link names a page of the server that sent it.
    return url().resolved(QUrl(link));
}

} // namespace VXS::GraphApi
