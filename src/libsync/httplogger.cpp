/*
 * Writes a JSON record for a request when it is sent and another for its reply, replacing the
 * values of known sensitive headers and keys first. logRequest() connects to the reply's signals;
 * onRequestSent() and the finished handler collect the headers and hand them to logHttp(), which
 * redacts, assembles and writes the record. An HttpContext shared by these handlers carries the
 * id, the timer and the redirects from the first send to the end. Bodies are peeked at, not read,
 * so their consumer still gets them.
 */
#include "httplogger.h"

#include "common/chronoelapsedtimer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcNetworkHttp, "sync.httplogger", QtWarningMsg)

constexpr qint64 maxLoggedBodySize = 1024 * 1024;

// The entries must be lower case, because isSensitiveKey() lowers the key before the lookup. Whole
// keys are compared: "Access_Token" is a match, "token_type" is not.
const QSet<QString> &sensitiveKeys()
{
    static const QSet<QString> keys{QStringLiteral("access_token"), QStringLiteral("refresh_token"), QStringLiteral("id_token"),
        QStringLiteral("client_secret"), QStringLiteral("code"), QStringLiteral("code_verifier"), QStringLiteral("password"),
        QStringLiteral("token"), QStringLiteral("secret"), QStringLiteral("authorization")};
    return keys;
}

bool isSensitiveKey(const QString &key)
{
    return sensitiveKeys().contains(key.toLower());
}

// Expects the name in lower case; HTTP header names may arrive in any spelling.
bool isRedactedHeader(const QString &lowerName)
{
    static const QSet<QString> headers{QStringLiteral("authorization"), QStringLiteral("proxy-authorization"), QStringLiteral("cookie"),
        QStringLiteral("set-cookie"), QStringLiteral("x-auth-token"), QStringLiteral("x-access-token")};
    return headers.contains(lowerName);
}

// Any text type passes, with or without parameters. An application type must end after its name or
// go on with ";": "application/problem+json; charset=utf-8" passes, "application/octet-stream"
// does not, and neither does an empty type.
const QRegularExpression &loggableContentType()
{
    static const QRegularExpression re(QStringLiteral("^(text/.*?|(application/(xml|.*?json|x-www-form-urlencoded)(;|$)))"));
    return re;
}

// Scheme, host, port and path: never user information, query or fragment, which
// may carry credentials, nor a public link's token in the path.
QString urlText(const QUrl &url)
{
    return VXS::HttpLogger::redactLinkTokens(
        QString::fromUtf8(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded(QUrl::FullyEncoded)));
}

// What is remembered about one request between the signals of its reply. The URLs kept for the log
// are stored as stripped text, while lastUrl stays complete because onRequestSent() compares it
// with the reply's URL.
struct HttpContext
{
    explicit HttpContext(const QNetworkRequest &request)
        : originalUrl(urlText(request.url()))
        , lastUrl(request.url())
        , id(QString::fromUtf8(request.rawHeader("X-Request-ID")))
        , sensitiveBody(request.attribute(VXS::HttpLogger::SensitiveBodyAttribute).toBool())
    {
    }

    void addRedirect(const QUrl &url)
    {
        lastUrl = url;
        redirectUrls.append(urlText(url));
    }

    const QString originalUrl;
    QUrl lastUrl;
    QStringList redirectUrls;
    const QString id;
    const bool sensitiveBody;
    VXS::Utility::ChronoElapsedTimer timer;
    bool sent = false;
};

// Declared ahead because objects and arrays call back into it for their nested values.
QJsonValue redactJson(const QJsonValue &value);

QJsonObject redactJsonObject(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A sensitive key hides its whole value, nested or not: {"token":{"a":1}} becomes
        // {"token":"[redacted]"}. Other values are searched further down.
        out.insert(it.key(), isSensitiveKey(it.key()) ? QJsonValue(QStringLiteral("[redacted]")) : redactJson(it.value()));
    }
    return out;
}

QJsonArray redactJsonArray(const QJsonArray &array)
{
    QJsonArray out;
    for (const auto &v : array) {
        out.append(redactJson(v));
    }
    return out;
}

QJsonValue redactJson(const QJsonValue &value)
{
    if (value.isObject()) {
        return redactJsonObject(value.toObject());
    }
    if (value.isArray()) {
        return redactJsonArray(value.toArray());
    }
    // Strings, numbers, booleans and null are judged by the key above them, not by their content.
    // Link tokens inside strings are handled in redactBody(), on the serialized text.
    return value;
}

// Takes the form apart, replaces values by key and puts it together again: in
// "grant_type=refresh_token&refresh_token=abc" only "abc" is replaced, since "refresh_token" is a
// value in the first pair and a key in the second.
QString redactFormBody(const QByteArray &data)
{
    const QUrlQuery in(QString::fromUtf8(data));
    QUrlQuery out;
    for (const auto &[key, value] : in.queryItems(QUrl::FullyDecoded)) {
        const QString shown = isSensitiveKey(key) ? QStringLiteral("[redacted]") : value;
        // The query class expects encoded parts. Unencoded, a value such as "a&b" would fall apart
        // into two items.
        out.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(QUrl::toPercentEncoding(shown)));
    }
    return VXS::HttpLogger::redactLinkTokens(out.query(QUrl::FullyEncoded));
}

QString redactBody(const QByteArray &data, const QString &contentType)
{
    // Parameters are cut off for the comparison: "application/json; charset=UTF-8" is reduced to
    // "application/json".
    const QString mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (mediaType == QLatin1String("application/x-www-form-urlencoded")) {
        return redactFormBody(data);
    }
    const QByteArray trimmed = data.trimmed();
    // The first character counts as well as the type, so JSON sent as text/plain still has its
    // keys checked.
    if (mediaType.contains(QLatin1String("json")) || trimmed.startsWith('{') || trimmed.startsWith('[')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        // Without a parsed structure there are no keys to redact by, so nothing of the body is
        // shown.
        if (error.error != QJsonParseError::NoError) {
            return QStringLiteral("[unparseable body omitted]");
        }
        const QJsonDocument redacted = doc.isObject() ? QJsonDocument(redactJsonObject(doc.object())) : QJsonDocument(redactJsonArray(doc.array()));
        return VXS::HttpLogger::redactLinkTokens(QString::fromUtf8(redacted.toJson(QJsonDocument::Compact)));
    }
    return VXS::HttpLogger::redactLinkTokens(QString::fromUtf8(data));
}

QString bodyData(QIODevice *device, const QJsonObject &header, bool sensitive)
{
    // Tested before all else, so the mark on the request wins over any content type. It covers the
    // reply too, because both records share the context.
    if (sensitive) {
        return QStringLiteral("[sensitive body omitted]");
    }
    QString contentType = header.value(QStringLiteral("Content-Type")).toString();
    // Keys of a JSON object are case-sensitive, hence the second lookup. If neither spelling is
    // present the type stays empty and only the size is logged.
    if (contentType.isEmpty()) {
        contentType = header.value(QStringLiteral("content-type")).toString();
    }
    if (!loggableContentType().match(contentType).hasMatch()) {
        // For a picture this reads like "2048 bytes of image/png data".
        return QStringLiteral("%1 bytes of %2 data").arg(QString::number(device->size()), contentType);
    }
    if (!device->isOpen()) {
        device->open(QIODevice::ReadOnly);
    }
    // One byte more than the limit is asked for to tell a full body from a longer one: 1048576
    // bytes are logged, 1048577 are not. The device's own size is checked as well, since a peek
    // may return less than the device holds.
    const QByteArray peeked = device->peek(maxLoggedBodySize + 1);
    if (device->size() > maxLoggedBodySize || peeked.size() > maxLoggedBodySize) {
        return QStringLiteral("[large body omitted]");
    }
    return redactBody(peeked, contentType);
}

QJsonObject redactHeaders(QJsonObject header)
{
    for (auto it = header.begin(); it != header.end(); ++it) {
        const QString lower = it.key().toLower();
        if (isRedactedHeader(lower)) {
            it.value() = QStringLiteral("[redacted]");
        } else if (lower == QLatin1String("location")) {
            it.value() = urlText(QUrl(it.value().toString(), QUrl::TolerantMode));
        }
    }
    return header;
}

// The kind of device decides the kind of record: a QNetworkReply gives a response, anything else,
// a null device included, gives a request. The cached argument is used for requests only; a reply
// states this itself.
void logHttp(const QByteArray &verb, HttpContext *ctx, QJsonObject &&header, QIODevice *device, bool cached)
{
    auto *reply = qobject_cast<QNetworkReply *>(device);
    const bool isReply = reply != nullptr;
    header = redactHeaders(std::move(header));

    QJsonObject info{{QStringLiteral("method"), QString::fromUtf8(verb)}, {QStringLiteral("id"), ctx->id}, {QStringLiteral("url"), ctx->originalUrl}};
    if (!ctx->redirectUrls.isEmpty()) {
        info.insert(QStringLiteral("redirects"), QJsonArray::fromStringList(ctx->redirectUrls));
    }
    if (isReply) {
        const auto durationNs = ctx->timer.duration();
        // The toolkit's debug form of a nanosecond duration: the count and "ns".
        const QString durationString = QString::number(durationNs.count()) + QStringLiteral("ns");
        // The milliseconds are cut, not rounded: 1999999 ns give a duration of 1 next to the full
        // "1999999ns".
        QJsonObject replyInfo{
            {QStringLiteral("status"), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()},
            {QStringLiteral("cached"), reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()},
            {QStringLiteral("duration"), static_cast<qint64>(durationNs.count() / 1000000)},
            {QStringLiteral("durationString"), durationString},
            {QStringLiteral("version"),
                QStringLiteral("HTTP %1").arg(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() ? QStringLiteral("2") : QStringLiteral("1.1"))},
        };
        if (reply->error() != QNetworkReply::NoError) {
            replyInfo.insert(QStringLiteral("error"), int(reply->error()));
        }
        info.insert(QStringLiteral("reply"), replyInfo);
    } else {
        info.insert(QStringLiteral("cached"), cached);
    }

    // The length is a string so that a missing device can show as "null", distinct from "0" for an
    // empty one. The data entry is left out in both cases.
    QJsonObject body{{QStringLiteral("length"), device ? QString::number(device->size()) : QStringLiteral("null")}};
    if (device && device->size() > 0) {
        body.insert(QStringLiteral("data"), bodyData(device, header, ctx->sensitiveBody));
    }

    const QJsonObject record{{isReply ? QStringLiteral("response") : QStringLiteral("request"),
        QJsonObject{{QStringLiteral("info"), info}, {QStringLiteral("header"), header}, {QStringLiteral("body"), body}}}};

    // The level is tested again because logging rules can change between the sending of a request
    // and the end of its reply.
    if (lcNetworkHttp().isInfoEnabled()) {
        qCInfo(lcNetworkHttp).noquote() << (isReply ? "RESPONSE" : "REQUEST") << ctx->id
                                        << QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    }
}

void logError(QNetworkReply *reply, QNetworkAccessManager::Operation operation, const HttpContext *ctx)
{
    if (!lcNetworkHttp().isInfoEnabled()) {
        return;
    }
    QString errorText;
    // The temporary stream ends with this statement, so the text is complete before the next one
    // uses it.
    QDebug(&errorText).nospace() << reply->error();
    qCInfo(lcNetworkHttp).noquote().nospace() << "An error occurred for " << urlText(reply->request().url()) << " (" << errorText << ", "
                                              << int(operation) << "), request-id: " << ctx->id;
}

void onRequestSent(QNetworkReply *reply, QNetworkAccessManager::Operation operation, HttpContext *ctx, QIODevice *device, bool cached)
{
    // Only the first send starts the timer, so the duration spans redirects and repeats. After a
    // send to /a, one to /b is noted as a redirect and becomes the last URL; another to /b then
    // counts as a repeat.
    if (!ctx->sent) {
        ctx->sent = true;
        ctx->timer.reset();
    } else if (reply->url() == ctx->lastUrl) {
        // The same request went out once more (a retry of the access manager).
        logError(reply, operation, ctx);
    } else {
        ctx->addRedirect(reply->url());
    }
    const QNetworkRequest request = reply->request();
    QJsonObject header;
    for (const QByteArray &name : request.rawHeaderList()) {
        header.insert(QString::fromUtf8(name), QString::fromUtf8(request.rawHeader(name)));
    }
    logHttp(VXS::HttpLogger::requestVerb(operation, request), ctx, std::move(header), device, cached);
}

} // namespace

namespace VXS::HttpLogger {

void logRequest(QNetworkReply *reply, QNetworkAccessManager::Operation operation, QIODevice *device)
{
    if (!lcNetworkHttp().isInfoEnabled()) {
        return;
    }
    auto ctx = std::make_shared<HttpContext>(reply->request());
    HttpContext *rawCtx = ctx.get();
    // The body device belongs to someone else and may be gone when a signal arrives; the pointer
    // is then null and the record shows no body.
    QPointer<QIODevice> body(device);

    QObject::connect(
        reply, &QNetworkReply::requestSent, reply, [reply, operation, rawCtx, body] { onRequestSent(reply, operation, rawCtx, body.data(), false); },
        Qt::DirectConnection);
    QObject::connect(
        reply, &QNetworkReply::errorOccurred, reply, [reply, operation, rawCtx] { logError(reply, operation, rawCtx); }, Qt::DirectConnection);
    // The finished handler owns the context: it lives as long as the connection,
    // that is until the reply is destroyed.
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, operation, ctx, body] {
            // Stopped first, so the work of logging does not count towards the duration.
            ctx->timer.stop();
            // No send was signalled, as happens with an answer from the cache. The request record
            // is written now, marked as cached, so that the response does not stand alone in the
            // log.
            if (!ctx->sent) {
                onRequestSent(reply, operation, ctx.get(), body.data(), true);
            }
            QJsonObject header;
            for (const auto &[name, value] : reply->rawHeaderPairs()) {
                header.insert(QString::fromUtf8(name), QString::fromUtf8(value));
            }
            logHttp(requestVerb(*reply), ctx.get(), std::move(header), reply, false);
        },
        Qt::DirectConnection);
}

QString redactLinkTokens(const QString &text)
{
    // A token is a whole path segment of letters and digits: "/s/notes.txt" in a
    // folder named "s" is no link. "%2F" is a slash of a URL that sits
    // percent-encoded in a form body or a query.
    static const QRegularExpression linkToken(QStringLiteral("(/|%2[Ff])(s|public-files)(/|%2[Ff])[A-Za-z0-9_-]+(?=$|[/?#&\"'<>\\s\\\\]|%2[Ff])"));
    // A cheap test that spares most texts the expression. "s/" occurs in both "/s/" and
    // "/public-files/", and "s%2" covers the encoded slash in either case.
    if (!text.contains(QLatin1String("s/")) && !text.contains(QLatin1String("s%2"))) {
        return text;
    }
    QString result = text;
    // The separators are put back as found: "/s/AbC123/download" becomes "/s/[redacted]/download"
    // and "%2Fs%2FAbC123" becomes "%2Fs%2F[redacted]". A second pass changes nothing, since "["
    // cannot begin a token.
    result.replace(linkToken, QStringLiteral("\\1\\2\\3[redacted]"));
    return result;
}

QByteArray requestVerb(QNetworkAccessManager::Operation operation, const QNetworkRequest &request)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return QByteArrayLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:
        return QByteArrayLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QByteArrayLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QByteArrayLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QByteArrayLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation:
        // Verbs such as PROPFIND travel in this attribute; if it is unset the verb is empty, as
        // for an unknown operation.
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    return QByteArray();
}

QByteArray requestVerb(const QNetworkReply &reply)
{
    return requestVerb(reply.operation(), reply.request());
}

} // namespace VXS::HttpLogger
