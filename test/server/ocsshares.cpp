#include "ocsshares.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtCore/QXmlStreamWriter>

namespace VXS::Test {

const QString OcsShares::path = QStringLiteral("/ocs/v1.php/apps/files_sharing/api/v1/shares");

namespace {
    const QString pathKey = QStringLiteral("path");
    const QString spaceRefKey = QStringLiteral("space_ref");

    /** The item a request names: its space (empty: personal) and path, or the OCS failure that refuses it. */
    struct Target
    {
        QString spaceId;
        QString path;
        int failure = 0;
        QString message;
    };

    QJsonObject meta(int code, const QString &message)
    {
        const bool ok = code == 100 || code == 200;
        return {{QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("failure")}, {QStringLiteral("statuscode"), code},
            {QStringLiteral("message"), message}};
    }

    void writeXml(QXmlStreamWriter &writer, const QString &name, const QJsonValue &value)
    {
        writer.writeStartElement(name);
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                writeXml(writer, it.key(), it.value());
            }
        } else if (value.isArray()) {
            for (const auto &element : value.toArray()) {
                writeXml(writer, QStringLiteral("element"), element);
            }
        } else if (value.isBool()) {
            writer.writeCharacters(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (value.isDouble()) {
            writer.writeCharacters(QString::number(value.toDouble()));
        } else {
            writer.writeCharacters(value.toString());
        }
        writer.writeEndElement();
    }

    /** The OCS document in JSON or, unless the query asks for JSON, in XML; v1 answers 200 whatever the OCS code. */
    HttpResponse document(const RecordedRequest &request, int code, const QString &message, const QJsonValue &data = QJsonValue::Undefined, int httpStatus = 200)
    {
        QJsonObject ocs{{QStringLiteral("meta"), meta(code, message)}};
        if (!data.isUndefined()) {
            ocs.insert(QStringLiteral("data"), data);
        }
        if (QUrlQuery(request.query).queryItemValue(QStringLiteral("format")) == QLatin1String("json")) {
            return HttpResponse::make(httpStatus, QJsonDocument(QJsonObject{{QStringLiteral("ocs"), ocs}}).toJson(QJsonDocument::Compact),
                "application/json; charset=utf-8");
        }
        QByteArray xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartDocument();
        writeXml(writer, QStringLiteral("ocs"), ocs);
        writer.writeEndDocument();
        return HttpResponse::make(httpStatus, xml, "text/xml; charset=UTF-8");
    }

    /** A form body's fields; "+" stands for a blank there. */
    QUrlQuery formFields(const QByteArray &body)
    {
        return QUrlQuery(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
    }

    /** "path" with its optional "space_ref" (the space id followed directly by the same path). */
    Target targetOf(const QUrlQuery &fields)
    {
        Target target;
        target.path = fields.queryItemValue(pathKey, QUrl::FullyDecoded);
        if (!target.path.startsWith(QLatin1Char('/'))) {
            return {{}, {}, 404, QStringLiteral("Wrong path, file/folder doesn't exist")};
        }
        if (fields.hasQueryItem(spaceRefKey)) {
            const QString reference = fields.queryItemValue(spaceRefKey, QUrl::FullyDecoded);
            const qsizetype slash = reference.indexOf(QLatin1Char('/'));
            target.spaceId = reference.left(slash);
            if (slash <= 0 || reference.mid(slash) != target.path) {
                return {{}, {}, 400, QStringLiteral("space_ref does not name the path")};
            }
        }
        return target;
    }
}

bool OcsShares::serves(const QString &requestPath) const
{
    return _enabled && (requestPath == path || (requestPath.startsWith(path + QLatin1Char('/')) && requestPath.size() > path.size() + 1));
}

HttpResponse OcsShares::respond(const RecordedRequest &request, bool authorized, const QUrl &baseUrl, const ItemLookup &lookup)
{
    if (!authorized || request.header("OCS-APIREQUEST") != "true") {
        return document(request, 997, QStringLiteral("Unauthorised"), QJsonValue::Undefined, 401)
            .setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
    }
    if (request.path != path) {
        const QString id = request.path.mid(path.size() + 1);
        if (request.method == "PUT") {
            return update(request, id, baseUrl);
        }
        if (request.method == "DELETE") {
            return remove(request, id);
        }
        return HttpResponse::make(405);
    }
    if (request.method == "GET") {
        return list(request, baseUrl, lookup);
    }
    if (request.method == "POST") {
        return create(request, baseUrl, lookup);
    }
    return HttpResponse::make(405);
}

HttpResponse OcsShares::list(const RecordedRequest &request, const QUrl &baseUrl, const ItemLookup &lookup) const
{
    const Target target = targetOf(QUrlQuery(request.query));
    if (target.failure != 0) {
        return document(request, target.failure, target.message);
    }
    const auto item = lookup(target.spaceId, target.path);
    if (!item) {
        return document(request, 404, QStringLiteral("Wrong path, file/folder doesn't exist"));
    }
    QJsonArray data;
    for (const auto &share : _store->sharesOf(item->spaceId, item->path)) {
        data.append(record(share, baseUrl));
    }
    return document(request, 100, QStringLiteral("OK"), data);
}

HttpResponse OcsShares::create(const RecordedRequest &request, const QUrl &baseUrl, const ItemLookup &lookup)
{
    const QUrlQuery fields = formFields(request.body);
    const Target target = targetOf(fields);
    if (target.failure != 0) {
        return document(request, target.failure, target.message);
    }
    const QString type = fields.queryItemValue(QStringLiteral("shareType"));
    if (type != QLatin1String("3") && type != QLatin1String("0") && type != QLatin1String("1")) {
        return document(request, 400, QStringLiteral("Unknown share type"));
    }
    const int shareType = type.toInt();
    std::optional<QString> recipientName;
    const QString recipient = fields.queryItemValue(QStringLiteral("shareWith"), QUrl::FullyDecoded);
    if (shareType != 3) {
        recipientName = _recipients ? _recipients(shareType, recipient) : std::nullopt;
        if (!recipientName) {
            return document(request, 404, shareType == 0 ? QStringLiteral("Please specify a valid user") : QStringLiteral("Please specify a valid group"));
        }
    }
    bool numeric = false;
    const int permissions = fields.queryItemValue(QStringLiteral("permissions")).toInt(&numeric);
    if (!numeric || permissions < 1 || permissions > 31) {
        return document(request, 400, QStringLiteral("Wrong permissions"));
    }
    const auto item = lookup(target.spaceId, target.path);
    if (!item) {
        return document(request, 404, QStringLiteral("Wrong path, file/folder doesn't exist"));
    }
    StoredShare share;
    share.shareType = shareType;
    share.item = *item;
    if (recipientName) {
        share.shareWith = recipient;
        share.shareWithDisplayName = *recipientName;
    }
    share.owner = _owner;
    share.ownerDisplayName = _ownerDisplayName;
    share.permissions = permissions;
    if (shareType == 3) {
        share.name = fields.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    }
    const QString id = _store->add(share);
    for (const auto &stored : _store->shares()) {
        if (stored.id == id) {
            return document(request, 100, QStringLiteral("OK"), record(stored, baseUrl));
        }
    }
    return document(request, 996, QStringLiteral("Server error"));
}

HttpResponse OcsShares::update(const RecordedRequest &request, const QString &id, const QUrl &baseUrl)
{
    StoredShare *share = _store->find(id);
    if (!share) {
        return document(request, 404, QStringLiteral("Wrong share ID, share doesn't exist"));
    }
    const QUrlQuery fields = formFields(request.body);
    if (!fields.hasQueryItem(QStringLiteral("permissions"))) {
        return document(request, 400, QStringLiteral("Wrong or no update parameter given"));
    }
    bool numeric = false;
    const int permissions = fields.queryItemValue(QStringLiteral("permissions")).toInt(&numeric);
    if (!numeric || permissions < 1 || permissions > 31) {
        return document(request, 400, QStringLiteral("Wrong permissions"));
    }
    share->permissions = permissions;
    return document(request, 100, QStringLiteral("OK"), record(*share, baseUrl));
}

HttpResponse OcsShares::remove(const RecordedRequest &request, const QString &id)
{
    if (!_store->remove(id)) {
        return document(request, 404, QStringLiteral("Wrong share ID, share doesn't exist"));
    }
    return document(request, 100, QStringLiteral("OK"));
}

QJsonObject OcsShares::record(const StoredShare &share, const QUrl &baseUrl)
{
    QJsonObject result{{QStringLiteral("id"), share.id}, {QStringLiteral("share_type"), share.shareType}, {QStringLiteral("uid_owner"), share.owner},
        {QStringLiteral("displayname_owner"), share.ownerDisplayName}, {QStringLiteral("permissions"), share.permissions},
        {QStringLiteral("path"), share.item.path}, {QStringLiteral("item_type"), share.item.isFolder ? QStringLiteral("folder") : QStringLiteral("file")},
        {QStringLiteral("file_target"), QString(QLatin1Char('/') + share.item.name())}, {QStringLiteral("share_with"), share.shareWith},
        {QStringLiteral("share_with_displayname"), share.shareWithDisplayName}, {QStringLiteral("expiration"), share.expiration}};
    if (!share.item.spaceId.isEmpty()) {
        result.insert(QStringLiteral("space_id"), share.item.spaceId);
    }
    if (share.shareType == 3) {
        QUrl url = baseUrl;
        url.setPath(QStringLiteral("/s/") + share.token);
        result.insert(QStringLiteral("name"), share.name);
        result.insert(QStringLiteral("label"), share.name);
        result.insert(QStringLiteral("token"), share.token);
        result.insert(QStringLiteral("url"), url.toString());
        result.insert(QStringLiteral("password_protected"), share.passwordProtected);
    }
    return result;
}

} // namespace VXS::Test
