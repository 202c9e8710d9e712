/*
 * Builds the jobs that list, create, change, remove and search shares for one account. Calls about
 * an item pass through itemFields, which adds the path and space reference, while calls about an
 * existing share address it by id through sharePath and send no item path. The jobs are returned
 * to the caller and not kept here.
 */
#include "sharerequests.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtNetwork/QNetworkRequest>

namespace VXS {

ShareRequests::ShareRequests(Account *account, const QString &spaceId)
    : _account(account)
    , _spaceId(spaceId)
{
}

// For the item "/docs" in space "abc" the result is path=/docs, the caller's fields, then
// space_ref=abc/docs; an empty space id leaves out the last one.
ShareRequests::Fields ShareRequests::itemFields(const QString &itemPath, const Fields &fields) const
{
    Fields all{{QStringLiteral("path"), itemPath}};
    all.append(fields);
    if (!_spaceId.isEmpty()) {
        all.append({QStringLiteral("space_ref"), _spaceId + itemPath});
    }
    return all;
}

QString ShareRequests::sharePath(const QString &shareId)
{
    return QLatin1String(sharesPath) + QLatin1Char('/') + shareId;
}

JsonApiJob *ShareRequests::list(const QString &itemPath, QObject *parent) const
{
    return new JsonApiJob(_account, QLatin1String(sharesPath), itemFields(itemPath, {{QStringLiteral("reshares"), QStringLiteral("true")}}),
        QNetworkRequest(), parent);
}

JsonApiJob *ShareRequests::create(const QString &itemPath, const Fields &fields, QObject *parent) const
{
    return new JsonApiJob(_account, QLatin1String(sharesPath), "POST", itemFields(itemPath, fields), QNetworkRequest(), parent);
}

JsonApiJob *ShareRequests::update(const QString &shareId, const Fields &fields, QObject *parent) const
{
    return new JsonApiJob(_account, sharePath(shareId), "PUT", fields, QNetworkRequest(), parent);
}

JsonApiJob *ShareRequests::remove(const QString &shareId, QObject *parent) const
{
    return new JsonApiJob(_account, sharePath(shareId), "DELETE", {}, QNetworkRequest(), parent);
}

JsonApiJob *ShareRequests::searchSharees(const QString &text, bool folder, int perPage, QObject *parent) const
{
    // The key shareType[] occurs twice, which a list of pairs can hold and a map with unique keys
    // could not. The page is fixed at 1, so matches beyond perPage are not fetched.
    const Fields fields{{QStringLiteral("search"), text}, {QStringLiteral("itemType"), folder ? QStringLiteral("folder") : QStringLiteral("file")},
        {QStringLiteral("shareType[]"), QStringLiteral("0")}, {QStringLiteral("shareType[]"), QStringLiteral("1")},
        {QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("perPage"), QString::number(perPage)}};
    return new JsonApiJob(_account, QLatin1String(shareesPath), fields, QNetworkRequest(), parent);
}

} // namespace VXS
