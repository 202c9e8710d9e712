#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace VXS::Test {

/**
 * An OpenID Connect provider, off until a test sets the client it knows (the
 * branding's client id and secret, so that the server holds no literal of its
 * own): the discovery document, the authorization endpoint (checks the client,
 * the loopback redirect_uri, the S256 challenge and the state, then answers
 * 302 back to the redirect_uri) and the token endpoint (Basic or form client
 * authentication; checks code, redirect_uri and verifier; rotates refresh
 * tokens).
 *
 *     server.openId().setClient(theme->oauthClientId(), theme->oauthClientSecret());
 *     server.openId().setTokenAnswer(OpenIdProvider::TokenAnswer::InvalidGrant);
 */
class OpenIdProvider
{
public:
    static const QString discoveryPath;
    static const QString authorizationPath;
    static const QString tokenPath;

    enum class Discovery {
        Normal,
        Missing, // 404
        NotJson,
        HttpTokenEndpoint, // the token endpoint on plain http
        ForeignTokenEndpoint, // the token endpoint on another host ("localhost")
        AuthEndpointWithQuery, // the authorization endpoint carries "?realm=one"
    };

    enum class TokenAnswer {
        Tokens,
        InvalidGrant, // 400 "invalid_grant"
        OtherError, // 400 "server_error" with the error description
        NotFound, // 404 without body
        Html, // 200 with a login page
        MissingRefreshToken,
        MacTokenType, // "token_type": "mac"
        Stall, // never answers
        MissingAccessToken, // 200 with a rotated refresh token and no "access_token"
        Drop, // closes the connection without an answer
    };

    void setClient(const QString &clientId, const QString &clientSecret);
    bool isEnabled() const { return !_clientId.isEmpty(); }
    void setDiscovery(Discovery discovery) { _discovery = discovery; }
    /** Null: the member is left out. */
    void setAuthMethods(const QStringList &methods) { _authMethods = methods; }
    void setPromptValues(const QStringList &values) { _promptValues = values; }
    void setTokenAnswer(TokenAnswer answer) { _tokenAnswer = answer; }
    /** The next token request gets this answer, once; later ones the standing answer again. */
    void queueTokenAnswer(TokenAnswer answer) { _queuedAnswers.append(answer); }
    void setErrorDescription(const QString &text) { _errorDescription = text; }
    /** Sent as "message_url" with the tokens; empty: left out. */
    void setMessageUrl(const QUrl &url) { _messageUrl = url; }
    /** The authorization endpoint answers with "error=access_denied" instead of a code. */
    void setDenyAuthorization(bool deny) { _deny = deny; }
    void setTokenType(const QString &type) { _tokenType = type; }

    /** The tokens of the last token reply, and the refresh token the next refresh must carry. */
    QString accessToken() const { return _accessToken; }
    QString refreshToken() const { return _refreshToken; }
    /** The last access token issued is no longer accepted; the next token reply issues a new one. */
    void expireAccessToken() { _accessToken.clear(); }
    /** A refresh token the provider accepts, as if an earlier sign-in had issued it. */
    void setRefreshToken(const QString &token) { _refreshToken = token; }

    bool serves(const QString &path) const;
    /** base: the URL of the listener the request came to. */
    HttpResponse respond(const RecordedRequest &request, const QUrl &base);

private:
    struct Grant
    {
        QString challenge;
        QString redirectUri;
    };

    HttpResponse discovery(const QUrl &base) const;
    HttpResponse authorize(const RecordedRequest &request);
    HttpResponse token(const RecordedRequest &request);
    bool clientAuthenticated(const RecordedRequest &request, const QHash<QString, QString> &form) const;
    HttpResponse issueTokens(TokenAnswer answer);
    static HttpResponse error(int status, const QString &code, const QString &description = {});

    QString _clientId;
    QString _clientSecret;
    Discovery _discovery = Discovery::Normal;
    QStringList _authMethods{QStringLiteral("client_secret_basic")};
    QStringList _promptValues;
    TokenAnswer _tokenAnswer = TokenAnswer::Tokens;
    QList<TokenAnswer> _queuedAnswers;
    QString _errorDescription;
    QString _tokenType = QStringLiteral("Bearer");
    QUrl _messageUrl;
    bool _deny = false;
    QHash<QString, Grant> _grants; // by code
    QString _accessToken;
    QString _refreshToken;
    int _issued = 0;
};

} // namespace VXS::Test
