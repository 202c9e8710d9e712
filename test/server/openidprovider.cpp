/*
 * Plays the provider's side of a sign-in with an authorization code and a PKCE challenge. The
 * discovery document sends a client to authorize(), which stores a grant under a code and
 * redirects back with it; token() takes that grant out, checks it against the verifier, and
 * issueTokens() makes a new token pair. The grants, the current tokens and the queued answers live
 * on between requests, so each reply depends on the ones before. respond() expects that serves()
 * has accepted the path.
 */
#include "openidprovider.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>

namespace VXS::Test {

// The paths are absolute, so resolving them against the base in discovery() replaces whatever path
// the base has. serves() and respond() compare the whole path with them.
const QString OpenIdProvider::discoveryPath = QStringLiteral("/.well-known/openid-configuration");
const QString OpenIdProvider::authorizationPath = QStringLiteral("/oidc/authorize");
const QString OpenIdProvider::tokenPath = QStringLiteral("/oidc/token");

namespace {
    // Reads query strings and form bodies alike. When a name occurs twice the last value wins, and
    // a plus sign stays a plus sign, since QUrlQuery does not take it for a space.
    QHash<QString, QString> formOf(const QString &encoded)
    {
        QHash<QString, QString> form;
        const auto items = QUrlQuery(encoded).queryItems(QUrl::FullyDecoded);
        for (const auto &item : items) {
            form.insert(item.first, item.second);
        }
        return form;
    }

    // The S256 transformation of PKCE: the 32 bytes of the SHA-256 hash become 43 base64url
    // characters once the padding is dropped, which is the length authorize() asks of a challenge.
    QString s256(const QString &verifier)
    {
        return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    HttpResponse providerJson(int status, const QJsonObject &object)
    {
        return HttpResponse::make(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
    }
}

void OpenIdProvider::setClient(const QString &clientId, const QString &clientSecret)
{
    _clientId = clientId;
    _clientSecret = clientSecret;
}

bool OpenIdProvider::serves(const QString &path) const
{
    return isEnabled() && (path == discoveryPath || path == authorizationPath || path == tokenPath);
}

HttpResponse OpenIdProvider::respond(const RecordedRequest &request, const QUrl &base)
{
    if (request.path == discoveryPath) {
        return discovery(base);
    }
    if (request.path == authorizationPath) {
        return authorize(request);
    }
    // Whatever is not one of the other two paths ends here, so the path must have passed serves()
    // before.
    return token(request);
}

HttpResponse OpenIdProvider::discovery(const QUrl &base) const
{
    if (_discovery == Discovery::Missing) {
        return HttpResponse::make(404);
    }
    if (_discovery == Discovery::NotJson) {
        return HttpResponse::make(200, "<html>not here</html>", "text/html");
    }
    QUrl authEndpoint = base.resolved(QUrl(authorizationPath));
    if (_discovery == Discovery::AuthEndpointWithQuery) {
        // authorize() pays no heed to "realm", so a test has to look at the recorded request to
        // see whether the client kept it.
        authEndpoint.setQuery(QStringLiteral("realm=one"));
    }
    QUrl tokenEndpoint = base.resolved(QUrl(tokenPath));
    if (_discovery == Discovery::HttpTokenEndpoint) {
        tokenEndpoint.setScheme(QStringLiteral("http"));
    } else if (_discovery == Discovery::ForeignTokenEndpoint) {
        // Only the host name changes; the port and the path stay those of the listener.
        tokenEndpoint.setHost(QStringLiteral("localhost"));
    }
    QJsonObject document{{QStringLiteral("issuer"), base.toString()},
        {QStringLiteral("authorization_endpoint"), authEndpoint.toString(QUrl::FullyEncoded)},
        {QStringLiteral("token_endpoint"), tokenEndpoint.toString(QUrl::FullyEncoded)}};
    // An empty list counts like a null one: the member is left out rather than sent as an empty
    // array.
    if (!_authMethods.isEmpty()) {
        document.insert(QStringLiteral("token_endpoint_auth_methods_supported"), QJsonArray::fromStringList(_authMethods));
    }
    if (!_promptValues.isEmpty()) {
        document.insert(QStringLiteral("prompt_values_supported"), QJsonArray::fromStringList(_promptValues));
    }
    return providerJson(200, document);
}

HttpResponse OpenIdProvider::authorize(const RecordedRequest &request)
{
    const QHash<QString, QString> query = formOf(request.query);
    const QUrl redirect(query.value(QStringLiteral("redirect_uri")));
    const QString state = query.value(QStringLiteral("state"));
    // port() is -1 when the URL names no port, so the redirect must carry an explicit one. A
    // failure is answered directly with 400 and not by a redirect, because redirect_uri may be the
    // very part that is wrong.
    const bool valid = request.method == "GET" && query.value(QStringLiteral("response_type")) == QLatin1String("code")
        && query.value(QStringLiteral("client_id")) == _clientId && redirect.scheme() == QLatin1String("http")
        && redirect.host() == QLatin1String("127.0.0.1") && redirect.port() > 0
        && query.value(QStringLiteral("code_challenge_method")) == QLatin1String("S256")
        && query.value(QStringLiteral("code_challenge")).size() == 43 && !state.isEmpty();
    if (!valid) {
        return HttpResponse::make(400, "invalid authorization request", "text/plain");
    }
    QUrlQuery answer;
    if (_deny) {
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = QStringLiteral("code-%1").arg(_grants.size() + 1);
        _grants.insert(code, Grant{query.value(QStringLiteral("code_challenge")), redirect.toString()});
        answer.addQueryItem(QStringLiteral("code"), code);
    }
    // formOf() has decoded the state, so it must be encoded again: "a&b" goes back as "a%26b" and
    // stays one query item instead of breaking into two.
    answer.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    QUrl location = redirect;
    // The answer goes to "/" on the redirect's host and port whatever path it named, and
    // setQuery() replaces a query it had.
    location.setPath(QStringLiteral("/"));
    location.setQuery(answer);
    return HttpResponse::make(302).setHeader("Location", location.toString(QUrl::FullyEncoded).toUtf8());
}

bool OpenIdProvider::clientAuthenticated(const RecordedRequest &request, const QHash<QString, QString> &form) const
{
    // An Authorization header decides alone: when it is wrong, correct form fields do not help.
    // For the id "app" and the secret "s" it must read "Basic YXBwOnM=".
    const QByteArray basic = request.header("Authorization");
    if (!basic.isNull()) {
        return basic == "Basic " + QStringLiteral("%1:%2").arg(_clientId, _clientSecret).toUtf8().toBase64();
    }
    return form.value(QStringLiteral("client_id")) == _clientId && form.value(QStringLiteral("client_secret")) == _clientSecret;
}

HttpResponse OpenIdProvider::token(const RecordedRequest &request)
{
    if (request.method != "POST") {
        return HttpResponse::make(405);
    }
    const QHash<QString, QString> form = formOf(QString::fromUtf8(request.body));
    // This comes before the queue is touched, so a request with wrong credentials uses up no
    // queued answer.
    if (!clientAuthenticated(request, form)) {
        return error(401, QStringLiteral("invalid_client"));
    }
    // A queued answer goes before the standing one, for one request each.
    const TokenAnswer answer = _queuedAnswers.isEmpty() ? _tokenAnswer : _queuedAnswers.takeFirst();
    // The answers that return here leave the grants and the refresh token alone, so the client can
    // try again with the same code or token. The others still have to pass the checks below and
    // only shape the reply in issueTokens().
    switch (answer) {
    case TokenAnswer::InvalidGrant:
        return error(400, QStringLiteral("invalid_grant"));
    case TokenAnswer::OtherError:
        return error(400, QStringLiteral("server_error"), _errorDescription);
    case TokenAnswer::NotFound:
        return HttpResponse::make(404);
    case TokenAnswer::Html:
        return HttpResponse::make(200, "<html><body>Log in</body></html>", "text/html");
    case TokenAnswer::Stall:
        return HttpResponse::withFault(HttpResponse::Fault::Stall);
    case TokenAnswer::Drop:
        return HttpResponse::withFault(HttpResponse::Fault::Close);
    default:
        break;
    }
    const QString grantType = form.value(QStringLiteral("grant_type"));
    if (grantType == QLatin1String("refresh_token")) {
        // Without the test for an empty token, a request lacking "refresh_token" would match a
        // provider that has issued none yet.
        if (_refreshToken.isEmpty() || form.value(QStringLiteral("refresh_token")) != _refreshToken) {
            return error(400, QStringLiteral("invalid_grant"));
        }
        return issueTokens(answer);
    }
    if (grantType != QLatin1String("authorization_code")) {
        return error(400, QStringLiteral("unsupported_grant_type"));
    }
    // take() removes the grant before it is checked, so a code is spent even when the exchange
    // fails. An unknown code yields a default Grant, whose empty challenge is refused; stored
    // challenges have 43 characters.
    const Grant grant = _grants.take(form.value(QStringLiteral("code")));
    if (grant.challenge.isEmpty() || grant.redirectUri != form.value(QStringLiteral("redirect_uri"))
        || s256(form.value(QStringLiteral("code_verifier"))) != grant.challenge) {
        return error(400, QStringLiteral("invalid_grant"), _errorDescription);
    }
    return issueTokens(answer);
}

HttpResponse OpenIdProvider::issueTokens(TokenAnswer answer)
{
    // One counter numbers both tokens, so the third reply carries "access-3" and "refresh-3".
    // Overwriting _refreshToken is what makes the previous refresh token invalid.
    ++_issued;
    _accessToken = QStringLiteral("access-%1").arg(_issued);
    _refreshToken = QStringLiteral("refresh-%1").arg(_issued);
    // The 300 seconds are only told to the client; nothing here times the token out, a test calls
    // expireAccessToken() for that.
    QJsonObject reply{{QStringLiteral("access_token"), _accessToken}, {QStringLiteral("expires_in"), 300},
        {QStringLiteral("token_type"), answer == TokenAnswer::MacTokenType ? QStringLiteral("mac") : _tokenType}};
    if (answer == TokenAnswer::MissingAccessToken) {
        reply.remove(QStringLiteral("access_token"));
        // Cleared so that accessToken() does not report a token the client never got.
        _accessToken.clear();
    }
    // _refreshToken has changed even when the reply leaves it out, so a refresh with the client's
    // older token then fails the comparison in token().
    if (answer != TokenAnswer::MissingRefreshToken) {
        reply.insert(QStringLiteral("refresh_token"), _refreshToken);
    }
    if (!_messageUrl.isEmpty()) {
        reply.insert(QStringLiteral("message_url"), _messageUrl.toString(QUrl::FullyEncoded));
    }
    return providerJson(200, reply);
}

HttpResponse OpenIdProvider::error(int status, const QString &code, const QString &description)
{
    QJsonObject body{{QStringLiteral("error"), code}};
    if (!description.isEmpty()) {
        body.insert(QStringLiteral("error_description"), description);
    }
    return providerJson(status, body);
}

} // namespace VXS::Test
