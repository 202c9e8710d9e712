#include "webfinger.h"

#include "common/webfingerrelations.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace VXS::Test {

const QString WebFinger::path = QStringLiteral("/.well-known/webfinger");

namespace {
    const QString acctPrefix = QStringLiteral("acct:");
    const QString otherServer = QStringLiteral("https://other.example/");

    QJsonObject link(const QString &rel, const QString &href)
    {
        return {{QStringLiteral("rel"), rel}, {QStringLiteral("href"), href}};
    }

    // Every answer lists a link of another relation first: only the wanted relation may count.
    QJsonArray linksAfterProfile(const QString &rel, const QStringList &hrefs)
    {
        QJsonArray links{link(QStringLiteral("http://webfinger.net/rel/profile-page"), QStringLiteral("https://profile.example/me"))};
        for (const QString &href : hrefs) {
            links.append(link(rel, href));
        }
        return links;
    }

    QString hostOf(const RecordedRequest &request)
    {
        return QUrl(QStringLiteral("http://") + QString::fromLatin1(request.header("Host"))).host();
    }
}

void WebFinger::setDiscovery(const Discovery &discovery)
{
    _discovery = discovery;
    _discoveryEnabled = true;
}

void WebFinger::setInstances(const Instances &instances)
{
    _instances = instances;
    _instancesEnabled = true;
}

HttpResponse WebFinger::respond(const RecordedRequest &request, bool authorized) const
{
    const QString resource = QUrlQuery(request.query).queryItemValue(QStringLiteral("resource"), QUrl::FullyDecoded);
    if (request.method != "GET" || resource.isEmpty()) {
        return HttpResponse::make(400);
    }
    return resource.startsWith(acctPrefix) ? instances(resource, request, authorized) : discovery(resource);
}

HttpResponse WebFinger::discovery(const QString &resource) const
{
    // An empty issuer list gives 404 as if discovery were off, while an empty instance list still
    // yields a document with the profile link alone.
    if (!_discoveryEnabled || _discovery.issuers.isEmpty()) {
        return HttpResponse::make(404);
    }
    QJsonObject document{{QStringLiteral("links"), linksAfterProfile(WebFingerRelations::openIdConnectIssuer(), _discovery.issuers)}};
    switch (_discovery.subject) {
    case Subject::Resource:
        document.insert(QStringLiteral("subject"), resource);
        break;
    case Subject::Other:
        document.insert(QStringLiteral("subject"), otherServer);
        break;
    case Subject::None:
        break;
    }
    return HttpResponse::make(200, QJsonDocument(document).toJson(QJsonDocument::Compact), _discovery.contentType);
}

HttpResponse WebFinger::instances(const QString &resource, const RecordedRequest &request, bool authorized) const
{
    // Checked before anything else: a request without the token gets 401 even when no instances
    // are set or the account is a different one.
    if (!authorized) {
        return HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
    }
    if (!_instancesEnabled || resource != acctPrefix + QStringLiteral("me@") + hostOf(request)) {
        return HttpResponse::make(404);
    }
    const QJsonObject document{{QStringLiteral("subject"), resource},
        {QStringLiteral("links"), linksAfterProfile(WebFingerRelations::serverInstance(), _instances.hrefs)}};
    return HttpResponse::make(_instances.status, QJsonDocument(document).toJson(QJsonDocument::Compact), "application/jrd+json");
}

} // namespace VXS::Test
