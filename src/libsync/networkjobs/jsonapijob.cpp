/*
 * Adds the OCS conventions to a JSON request: a marker header, the format argument and, from the
 * reply, a status code and message. Parsing tries an XML status first, then JSON. If neither
 * yields a code, the status stays 0 and ocsSuccess() is false.
 */
#include "jsonapijob.h"

#include "jsonreply.h"

#include "libsync/account.h"

namespace VXS {

JsonApiJob::JsonApiJob(Account *account, const QString &path, const UrlQuery &arguments, const QNetworkRequest &request, QObject *parent)
    : JsonApiJob(account, path, QByteArrayLiteral("GET"), arguments, request, parent)
{
}

JsonApiJob::JsonApiJob(Account *account, const QString &path, const QByteArray &verb, const UrlQuery &arguments,
    const QNetworkRequest &request, QObject *parent)
    : JsonJob(account, account ? account->url() : QUrl(), path, verb, arguments, request, parent)
{
    _jobRequest.setRawHeader("OCS-APIREQUEST", "true");
    // The existing query is extended, not replaced, so the caller's arguments stay.
    QUrlQuery ocsQuery = query();
    ocsQuery.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    setQuery(ocsQuery);
}

bool JsonApiJob::ocsSuccess() const
{
    return _ocsStatus == 100 || _ocsStatus == 200;
}

void JsonApiJob::parse(const QByteArray &data)
{
    // An XML reply (typically an error) is recognised wherever its status code
    // appears, even in a body that would otherwise read as JSON.
    if (const auto xmlStatus = JsonReply::xmlOcsStatus(data)) {
        // Only the status is known in this case: data() and the message stay empty.
        _ocsStatus = *xmlStatus;
        return;
    }
    JsonJob::parse(data);
    if (parseError().error != QJsonParseError::NoError) {
        return;
    }
    // The parameter hides the accessor, so this-> is needed to reach the object just parsed by the
    // base class.
    if (JsonReply::hasOcs(this->data())) {
        _ocsStatus = JsonReply::ocsStatus(this->data());
        _ocsMessage = JsonReply::ocsMessage(this->data());
    } else {
        _ocsMessage = parseError().errorString();
    }
}

} // namespace VXS
