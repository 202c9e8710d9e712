/*
 * Serves the share collection, single shares under it and the search for sharees. respond() checks
 * the credentials, then picks the handler by path and method; list and create resolve the
 * requested item through the caller's lookup, while update and remove go straight to the store by
 * share id. Shares live in the store, and record() turns one into the JSON that clients see.
 * Outcomes pass through document(), which writes the same envelope as JSON or XML, except for a
 * wrong method, which gets a plain 405.
 */
#include "ocsshares.h"

#include <QtCore/QDate>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>

namespace VXS::Test {

// Also the prefix of single shares: what follows it and a slash is the share id.
const QString OcsShares::path = QStringLiteral("/ocs/v1.php/apps/files_sharing/api/v1/shares");
const QString OcsShares::shareesPath = QStringLiteral("/ocs/v1.php/apps/files_sharing/api/v1/sharees");

namespace {
    const QString pathKey = QStringLiteral("path");
    const QString spaceRefKey = QStringLiteral("space_ref");

    /** The item a request names: its space (empty: personal) and path, or the OCS failure that refuses it. */
    struct Target
    {
        QString spaceId;
        QString path;
        // Zero means the target can be used; callers test this before they read the space and
        // path.
        int failure = 0;
        QString message;
    };

    QJsonObject shareMeta(int code, const QString &message)
    {
        // Both success codes count as "ok", so 404 or 997 gives "failure".
        const bool ok = code == 100 || code == 200;
        return {{QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("failure")}, {QStringLiteral("statuscode"), code},
            {QStringLiteral("message"), message}};
    }

    // Recurses through the value: an object's keys become element names, and array entries, having
    // no name, become "element". A list of two under "data" gives one data element with two such
    // children.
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
            // Booleans go out as digits here, though the JSON form of the same document keeps true
            // and false.
            writer.writeCharacters(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (value.isDouble()) {
            writer.writeCharacters(QString::number(value.toDouble()));
        } else {
            // Strings land here, and so does null, which leaves the element empty.
            writer.writeCharacters(value.toString());
        }
        writer.writeEndElement();
    }

    /** The OCS document in JSON or, unless the query asks for JSON, in XML; v1 answers 200 whatever the OCS code. */
    HttpResponse document(const RecordedRequest &request, int code, const QString &message, const QJsonValue &data = QJsonValue::Undefined, int httpStatus = 200)
    {
        QJsonObject ocs{{QStringLiteral("meta"), shareMeta(code, message)}};
        // Undefined leaves the key out altogether, whereas an empty array passed as data is still
        // written.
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
        // The blanks have to go in before the percent-decoding: "a+b%2Bc" becomes "a b+c", and the
        // other order would lose the real plus. The copy is needed because replace() changes the
        // array it is called on.
        return QUrlQuery(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
    }

    /** "path" with its optional "space_ref" (the space id followed directly by the same path). */
    Target targetOf(const QUrlQuery &fields)
    {
        Target target;
        target.path = fields.queryItemValue(pathKey, QUrl::FullyDecoded);
        // Refuses a missing path too, since that reads as an empty string.
        if (!target.path.startsWith(QLatin1Char('/'))) {
            return {{}, {}, 404, QStringLiteral("Wrong path, file/folder doesn't exist")};
        }
        if (fields.hasQueryItem(spaceRefKey)) {
            const QString reference = fields.queryItemValue(spaceRefKey, QUrl::FullyDecoded);
            // The first slash ends the space id: "s1/Docs/a.txt" splits into "s1" and
            // "/Docs/a.txt", which must equal the path field.
            const qsizetype slash = reference.indexOf(QLatin1Char('/'));
            target.spaceId = reference.left(slash);
            // Without a slash the index is -1, and with an empty space id it is 0; both are
            // refused. The second test refuses a reference whose path differs from the one given.
            if (slash <= 0 || reference.mid(slash) != target.path) {
                return {{}, {}, 400, QStringLiteral("space_ref does not name the path")};
            }
        }
        return target;
    }
}

bool OcsShares::serves(const QString &requestPath) const
{
    // The collection's path with a bare trailing slash is not served, because the id after it
    // would be empty.
    return _enabled && (requestPath == path || requestPath == shareesPath || (requestPath.startsWith(path + QLatin1Char('/')) && requestPath.size() > path.size() + 1));
}

HttpResponse OcsShares::respond(const RecordedRequest &request, bool authorized, const QUrl &baseUrl, const ItemLookup &lookup)
{
    // The token alone is not enough, the OCS header must read "true" as well. This is the one OCS
    // answer here whose HTTP status is not 200.
    if (!authorized || request.header("OCS-APIREQUEST") != "true") {
        return document(request, 997, QStringLiteral("Unauthorised"), QJsonValue::Undefined, 401)
            .setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
    }
    // Has to come before the next test, which takes any path other than the collection for a share
    // id.
    if (request.path == shareesPath) {
        return request.method == "GET" ? searchSharees(request) : HttpResponse::make(405);
    }
    if (request.path != path) {
        // Skips the collection path and its slash: a path ending in "/shares/12" gives "12".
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

// The store is asked with the space and path of the item that the lookup found, not with those of
// the request. An existing item without shares gives an empty array and code 100, while an unknown
// one gives 404.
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

// Checks the target, the type, the recipient, the permissions and the item in that order, and the
// first failure decides the answer. The store is touched only after the last check, so a refused
// request adds no share.
HttpResponse OcsShares::create(const RecordedRequest &request, const QUrl &baseUrl, const ItemLookup &lookup)
{
    const QUrlQuery fields = formFields(request.body);
    const Target target = targetOf(fields);
    if (target.failure != 0) {
        return document(request, target.failure, target.message);
    }
    const QString type = fields.queryItemValue(QStringLiteral("shareType"));
    // Compared as text, so a missing type or one such as "03" is refused and the conversion below
    // cannot fail. Type 3 is a link, 0 a user and 1 a group.
    if (type != QLatin1String("3") && type != QLatin1String("0") && type != QLatin1String("1")) {
        return document(request, 400, QStringLiteral("Unknown share type"));
    }
    const int shareType = type.toInt();
    std::optional<QString> recipientName;
    const QString recipient = fields.queryItemValue(QStringLiteral("shareWith"), QUrl::FullyDecoded);
    // A link has no recipient, so a shareWith sent with it is ignored. For the other types the
    // callback must give a display name; with no callback set, nobody is found.
    if (shareType != 3) {
        recipientName = _recipients ? _recipients(shareType, recipient) : std::nullopt;
        if (!recipientName) {
            return document(request, 404, shareType == 0 ? QStringLiteral("Please specify a valid user") : QStringLiteral("Please specify a valid group"));
        }
    }
    bool numeric = false;
    const int permissions = fields.queryItemValue(QStringLiteral("permissions")).toInt(&numeric);
    // 1 and 31 are accepted, 0 and 32 refused; a missing field fails the numeric test.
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
    // A name sent for a user or group share is dropped.
    if (shareType == 3) {
        share.name = fields.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    }
    const QString id = _store->add(share);
    // The answer is built from the stored share, found by the id the store returned, because the
    // local one was not given an id here.
    for (const auto &stored : _store->shares()) {
        if (stored.id == id) {
            return document(request, 100, QStringLiteral("OK"), record(stored, baseUrl));
        }
    }
    return document(request, 996, QStringLiteral("Server error"));
}

// Changes one property per request, the first present in the order permissions, name, expireDate,
// password: a body with both permissions and name changes only the permissions. All but the
// permissions belong to links, so on another type they fall through to the last refusal. Values
// are checked before they are assigned, and a refused update leaves the share as it was.
HttpResponse OcsShares::update(const RecordedRequest &request, const QString &id, const QUrl &baseUrl)
{
    // Changes are made through this pointer, with no separate step to write them back.
    StoredShare *share = _store->find(id);
    if (!share) {
        return document(request, 404, QStringLiteral("Wrong share ID, share doesn't exist"));
    }
    const QUrlQuery fields = formFields(request.body);
    const auto value = [&fields](const QString &key) { return fields.queryItemValue(key, QUrl::FullyDecoded); };
    if (fields.hasQueryItem(QStringLiteral("permissions"))) {
        bool numeric = false;
        const int permissions = value(QStringLiteral("permissions")).toInt(&numeric);
        if (!numeric || permissions < 1 || permissions > 31) {
            return document(request, 400, QStringLiteral("Wrong permissions"));
        }
        share->permissions = permissions;
    } else if (share->shareType == 3 && fields.hasQueryItem(QStringLiteral("name"))) {
        share->name = value(QStringLiteral("name"));
    } else if (share->shareType == 3 && fields.hasQueryItem(QStringLiteral("expireDate"))) {
        const QString text = value(QStringLiteral("expireDate"));
        const QDate date = QDate::fromString(text, Qt::ISODate);
        // An empty text is no valid date but is let through, since it clears the expiration.
        if (!text.isEmpty() && !date.isValid()) {
            return document(request, 400, QStringLiteral("Invalid date, date format must be YYYY-MM-DD"));
        }
        // The time is appended to the day, so "2030-05-01" is kept as "2030-05-01 00:00:00".
        share->expiration = text.isEmpty() ? QString() : date.toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
    } else if (share->shareType == 3 && fields.hasQueryItem(QStringLiteral("password"))) {
        const QString password = value(QStringLiteral("password"));
        // An empty password removes the protection and so must skip the policy, whose minimum
        // length it could not meet.
        if (!password.isEmpty()) {
            const QStringList failures = passwordFailures(password);
            if (!failures.isEmpty()) {
                return document(request, 400, failures.join(QLatin1Char('\n')));
            }
        }
        share->password = password;
        share->passwordProtected = !password.isEmpty();
        // record() sends this field to clients, so it holds a marker in place of the password;
        // clearing the password clears the marker too.
        share->shareWith = password.isEmpty() ? QString() : QStringLiteral("***redacted***");
    } else {
        return document(request, 400, QStringLiteral("Wrong or no update parameter given"));
    }
    return document(request, 100, QStringLiteral("OK"), record(*share, baseUrl));
}

// Collects every rule the password breaks instead of stopping at the first, and an empty list
// means it is accepted. With minimums of 8 characters, 2 digits and 1 uppercase letter, "abc1"
// breaks all three. A minimum of 0 switches its rule off.
QStringList OcsShares::passwordFailures(const QString &password) const
{
    const auto count = [&password](auto test) { return int(std::count_if(password.begin(), password.end(), test)); };
    QStringList failures;
    if (password.size() < _passwordPolicy.minimumLength) {
        failures.append(QStringLiteral("Password at least %1 characters are required").arg(_passwordPolicy.minimumLength));
    }
    if (count([](QChar c) { return c.isDigit(); }) < _passwordPolicy.minimumDigits) {
        failures.append(QStringLiteral("at least %1 numbers are required").arg(_passwordPolicy.minimumDigits));
    }
    if (count([](QChar c) { return c.isUpper(); }) < _passwordPolicy.minimumUppercase) {
        failures.append(QStringLiteral("at least %1 uppercase letters are required").arg(_passwordPolicy.minimumUppercase));
    }
    return failures;
}

// Sorts the matching sharees into exact and partial hits, and both of those into users and groups.
// Id, label and info are compared alike, without regard to case.
HttpResponse OcsShares::searchSharees(const RecordedRequest &request) const
{
    const QUrlQuery query(request.query);
    const QString search = query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded).trimmed();
    bool numeric = false;
    int perPage = query.queryItemValue(QStringLiteral("perPage")).toInt(&numeric);
    // A missing, unreadable or non-positive page size falls back to 200.
    if (!numeric || perPage < 1) {
        perPage = 200;
    }
    QStringList types;
    // The key may occur several times, one type for each, and is compared decoded because its
    // brackets can arrive percent-encoded. With none given, no type is filtered out.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("shareType[]")) {
            types.append(value);
        }
    }
    QJsonArray exactUsers;
    QJsonArray exactGroups;
    QJsonArray users;
    QJsonArray groups;
    // Partial hits counted over users and groups together, as the page size limits their sum.
    int others = 0;
    const QList<Sharee> everyone = _sharees ? _sharees() : QList<Sharee>();
    for (const auto &sharee : everyone) {
        if (!types.isEmpty() && !types.contains(QString::number(sharee.shareType))) {
            continue;
        }
        const QStringList keys{sharee.id, sharee.label, sharee.info};
        const bool exact = std::any_of(keys.begin(), keys.end(), [&search](const QString &key) { return key.compare(search, Qt::CaseInsensitive) == 0; });
        const bool found = exact || std::any_of(keys.begin(), keys.end(), [&search](const QString &key) { return key.contains(search, Qt::CaseInsensitive); });
        // An empty search is contained in every string and would list everyone, so it is made to
        // find nobody. Exact hits ignore the page limit: with perPage 2, a third partial hit is
        // skipped, but an exact one after it still gets in, which is why the loop goes on.
        if (search.isEmpty() || !found || (!exact && others >= perPage)) {
            continue;
        }
        const QJsonObject entry{{QStringLiteral("label"), sharee.label},
            {QStringLiteral("value"), QJsonObject{{QStringLiteral("shareType"), sharee.shareType}, {QStringLiteral("shareWith"), sharee.id},
                                          {QStringLiteral("shareWithAdditionalInfo"), sharee.info}}}};
        // Whatever is not type 0 is listed with the groups.
        const bool user = sharee.shareType == 0;
        if (exact) {
            (user ? exactUsers : exactGroups).append(entry);
        } else {
            ++others;
            (user ? users : groups).append(entry);
        }
    }
    // The four lists are present even when empty, so a search without hits still has the full
    // shape.
    const QJsonObject data{{QStringLiteral("exact"), QJsonObject{{QStringLiteral("users"), exactUsers}, {QStringLiteral("groups"), exactGroups}}},
        {QStringLiteral("users"), users}, {QStringLiteral("groups"), groups}};
    return document(request, 100, QStringLiteral("OK"), data);
}

HttpResponse OcsShares::remove(const RecordedRequest &request, const QString &id)
{
    if (!_store->remove(id)) {
        return document(request, 404, QStringLiteral("Wrong share ID, share doesn't exist"));
    }
    // Success carries no data, so the document holds its meta part alone.
    return document(request, 100, QStringLiteral("OK"));
}

// The JSON form of a share, used alike by list, create and update. The password itself is left
// out.
QJsonObject OcsShares::record(const StoredShare &share, const QUrl &baseUrl)
{
    QJsonObject result{{QStringLiteral("id"), share.id}, {QStringLiteral("share_type"), share.shareType}, {QStringLiteral("uid_owner"), share.owner},
        {QStringLiteral("displayname_owner"), share.ownerDisplayName}, {QStringLiteral("permissions"), share.permissions},
        {QStringLiteral("path"), share.item.path}, {QStringLiteral("item_type"), share.item.isFolder ? QStringLiteral("folder") : QStringLiteral("file")},
        {QStringLiteral("file_target"), QString(QLatin1Char('/') + share.item.name())}, {QStringLiteral("share_with"), share.shareWith},
        {QStringLiteral("share_with_displayname"), share.shareWithDisplayName}, {QStringLiteral("expiration"), share.expiration}};
    // Items of the personal space have an empty space id, and for them the key is absent, not
    // empty.
    if (!share.item.spaceId.isEmpty()) {
        result.insert(QStringLiteral("space_id"), share.item.spaceId);
    }
    if (share.shareType == 3) {
        QUrl url = baseUrl;
        // Replaces whatever path the base URL has: token "abc" gives the path "/s/abc" on the same
        // host and port.
        url.setPath(QStringLiteral("/s/") + share.token);
        result.insert(QStringLiteral("name"), share.name);
        // The one stored name goes out under both keys.
        result.insert(QStringLiteral("label"), share.name);
        result.insert(QStringLiteral("token"), share.token);
        result.insert(QStringLiteral("url"), url.toString());
        result.insert(QStringLiteral("password_protected"), share.passwordProtected);
    }
    return result;
}

} // namespace VXS::Test
