/*
 * Runs the browser sign-in of OpenID Connect with a listener on the local machine.
 * startAuthentication() opens the listener, creates the one-time secrets and fetches the server's
 * endpoints; openBrowser() then sends the user to the authorization link. The browser comes back
 * to handleSocketReadyRead(), getTokens() trades the code for tokens, and checkUserInfo() compares
 * the user when one is expected. The browser's socket stays open in _socket through all this, so
 * that its page can show the final outcome, which result() reports to the program.
 */
#include "oauth.h"

#include "common/utility.h"
#include "gui/networkadapters/urlsecurity.h"
#include "gui/networkadapters/userinfoadapter.h"
#include "libsync/abstractnetworkjob.h"
#include "libsync/httplogger.h"
#include "libsync/theme.h"
#include "resources/template.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpSocket>

#include <chrono>

Q_LOGGING_CATEGORY(lcOauth, "sync.credentials.oauth", QtInfoMsg)

namespace VXS {

namespace {
    const QString wellKnownPath = QStringLiteral("/.well-known/openid-configuration");
    // Upper limit for how much of a browser request is looked at; the request line has to end
    // within it to be handled.
    constexpr qint64 maxRequestBytes = 4000;
    constexpr auto maxTransferTimeout = std::chrono::seconds(30);

    // The toolkit's seeded generator is predictable from its earlier output; the
    // verifier and state must not be.
    QByteArray generateRandomString(qsizetype words)
    {
        // Each word gives 4 bytes, and base64 turns 3 bytes into 4 characters: 24 words are 96
        // bytes and 128 characters, 8 words are 32 bytes and 44 characters including one padding
        // sign.
        QList<quint32> buffer(words);
        QRandomGenerator::system()->fillRange(buffer.data(), buffer.size());
        return QByteArray(reinterpret_cast<const char *>(buffer.constData()), buffer.size() * sizeof(quint32))
            .toBase64(QByteArray::Base64UrlEncoding);
    }

    // Never null: an empty value still makes a "key=" item.
    QString percentEncoded(const QString &text)
    {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
        return encoded.isNull() ? QStringLiteral("") : encoded;
    }

    // Server texts go into an HTML page, and "@" would open a placeholder of the page's template.
    QString htmlEscaped(const QString &text)
    {
        return text.toHtmlEscaped().replace(QLatin1Char('@'), QLatin1String("&#64;"));
    }

    // The configured job timeout applies, but for no longer than 30 seconds: a setting of 300
    // seconds gives 30000, one of 10 seconds gives 10000.
    int transferTimeoutMs()
    {
        return static_cast<int>(std::chrono::milliseconds(std::min(AbstractNetworkJob::httpTimeout, maxTransferTimeout)).count());
    }

    // The enumerators are spelled like the protocol's words, so the name itself is the lookup key.
    // An unknown word gives no flag and is thereby ignored.
    OAuth::PromptValuesSupportedFlags promptValueFromString(const QString &name)
    {
        bool ok = false;
        const int value = QMetaEnum::fromType<OAuth::PromptValuesSupported>().keyToValue(name.toUtf8().constData(), &ok);
        return ok ? OAuth::PromptValuesSupportedFlags(static_cast<OAuth::PromptValuesSupported>(value)) : OAuth::PromptValuesSupportedFlags();
    }

    // Joins the words with spaces as the prompt parameter expects; no flags give an empty string.
    QString promptValuesToString(OAuth::PromptValuesSupportedFlags flags)
    {
        QStringList names;
        if (flags.testFlag(OAuth::PromptValuesSupported::consent)) {
            names.append(QStringLiteral("consent"));
        }
        if (flags.testFlag(OAuth::PromptValuesSupported::select_account)) {
            names.append(QStringLiteral("select_account"));
        }
        return names.join(QLatin1Char(' '));
    }

    OAuth::PromptValuesSupportedFlags requestedPromptValues(const OpenIdConfig &config)
    {
        static const OAuth::PromptValuesSupportedFlags requested = [&config] {
            OAuth::PromptValuesSupportedFlags flags;
            const QStringList words = config.prompt().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &word : words) {
                flags |= promptValueFromString(word);
            }
            return flags;
        }();
        return requested;
    }

    bool isUrlSchemeValid(const QUrl &url, const QUrl &serverUrl)
    {
        qCInfo(lcOauth) << "Checking URL scheme for validity:" << url;
        return isSecureUrl(url, serverUrl);
    }

    QString renderResultPage(bool success, const QString &title, const QString &message)
    {
        const QString path = success ? QStringLiteral(":/client/resources/oauth/success.html.in") : QStringLiteral(":/client/resources/oauth/error.html.in");
        return Resources::Template::renderTemplateFromFile(path, {{QStringLiteral("TITLE"), title}, {QStringLiteral("MESSAGE"), message}});
    }

    // The redirect carries the authorization code and state: the log gets the shape of the request only.
    QByteArray withQueryValuesHidden(QByteArray request)
    {
        // Keeps each parameter name and replaces its value up to the next ampersand or white
        // space, so code and state still show up in the log by name, without their contents.
        static const QRegularExpression queryValue(QStringLiteral("([?&][^=&\\s]*)=[^&\\s]*"));
        return QString::fromUtf8(request).replace(queryValue, QStringLiteral("\\1=<hidden>")).toUtf8();
    }
}

OAuth::OAuth(const QUrl &serverUrl, const QString &davUser, const OpenIdConfig &openIdConfig, QNetworkAccessManager *networkAccessManager,
    QObject *parent)
    : QObject(parent)
    , _serverUrl(serverUrl)
    , _davUser(davUser)
    , _openIdConfig(openIdConfig)
    , _networkAccessManager(networkAccessManager)
    , _supportedPromptValues(requestedPromptValues(openIdConfig))
{
}

// Tells a user check that is still waiting in checkUserInfo() to abort, since that call uses this
// object.
OAuth::~OAuth()
{
    Q_EMIT destroying();
}

// Starts listening before discovery, because the authorization link contains the port. The outcome
// of discovery comes through authorisationLinkChanged(); the browser is not opened here.
void OAuth::startAuthentication()
{
    qCInfo(lcOauth) << "starting authentication";
    const QList<quint16> ports = _openIdConfig.ports();
    for (const quint16 port : ports) {
        // The first free port of the configured list wins. Listening on the loopback address keeps
        // other machines from connecting.
        if (_server.listen(QHostAddress::LocalHost, port)) {
            break;
        }
        qCInfo(lcOauth) << "Creating local server Port:" << port << "failed. Error:" << _server.errorString();
    }
    // Reached when every port is taken and also when the list is empty.
    if (!_server.isListening()) {
        qCInfo(lcOauth) << "server is not listening";
        Q_EMIT result(Error);
        return;
    }
    // 128 characters is the longest verifier that PKCE allows.
    _pkceCodeVerifier = generateRandomString(24);
    if (_pkceCodeVerifier.size() != 128) {
        qCCritical(lcOauth) << "ASSERT: \"_pkceCodeVerifier.size() == 128\"";
    }
    // Comes back with the redirect, where handleSocketReadyRead() compares it to tell this
    // sign-in's answer from any other request.
    _state = generateRandomString(8);
    // Connected before the fetch starts, so that a fetch that ends at once is noticed. The signal
    // also comes after a failed discovery, when the link may be empty.
    connect(this, &OAuth::fetchWellKnownFinished, this, &OAuth::authorisationLinkChanged);
    fetchWellKnown();
    connect(&_server, &QTcpServer::newConnection, this, &OAuth::handleTcpConnection);
}

void OAuth::fetchWellKnown()
{
    qCDebug(lcOauth) << "fetching" << wellKnownPath;
    QNetworkRequest request(Utility::concatUrlPath(_serverUrl, wellKnownPath));
    // Marks the request as bringing its own authorization, so that an account's access manager
    // adds no bearer token to it.
    request.setAttribute(QNetworkRequest::User, true);
    request.setTransferTimeout(transferTimeoutMs());
    QNetworkReply *reply = _networkAccessManager->get(request);
    // As a child of this object the reply is deleted with it if the sign-in is dropped before the
    // answer.
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        handleWellKnownReply(reply);
        reply->deleteLater();
    });
}

// Takes the endpoints and abilities from the discovery document. Each path ends in
// fetchWellKnownFinished(), so waiting callers go on after a failure too; they have to look at the
// endpoints to see whether it worked, and a failed fetch leaves the earlier ones in place.
void OAuth::handleWellKnownReply(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcOauth) << "failed to fetch .well-known reply, error:" << reply->error();
        Q_EMIT fetchWellKnownFinished();
        return;
    }
    QJsonParseError parseError;
    const QJsonObject data = QJsonDocument::fromJson(reply->readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        if (parseError.error == QJsonParseError::IllegalValue) {
            qCDebug(lcOauth) << "failed to parse .well-known reply as JSON, server might not support OIDC";
        } else {
            qCDebug(lcOauth) << "failed to parse .well-known reply, error:" << parseError.error;
        }
        Q_EMIT fetchWellKnownFinished();
        return;
    }
    const QUrl authEndpoint = QUrl::fromEncoded(data.value(QStringLiteral("authorization_endpoint")).toString().toUtf8());
    const QUrl tokenEndpoint = QUrl::fromEncoded(data.value(QStringLiteral("token_endpoint")).toString().toUtf8());
    // During a refresh the refresh token is about to be sent to this endpoint, so a discovery
    // document naming another host than the saved one is not followed. Both endpoints then keep
    // their values. A new path on the same host is accepted, and so is a host that differs in case
    // only.
    if (_isRefreshingToken && !_savedTokenEndpoint.isEmpty() && !tokenEndpoint.isEmpty()
        && _savedTokenEndpoint.host().compare(tokenEndpoint.host(), Qt::CaseInsensitive) != 0) {
        qCWarning(lcOauth) << "Refusing to update token endpoint during refresh: host changed from" << _savedTokenEndpoint.host() << "to"
                           << tokenEndpoint.host();
    } else {
        _authEndpoint = authEndpoint;
        _tokenEndpoint = tokenEndpoint;
        // The first endpoint found outside a refresh becomes the reference for that host check;
        // finalize() replaces it after a successful sign-in.
        if (!_isRefreshingToken && !tokenEndpoint.isEmpty() && _savedTokenEndpoint.isEmpty()) {
            _savedTokenEndpoint = tokenEndpoint;
        }
    }
    // Has to match the address the listener is bound to; the port is appended where the URI is
    // used.
    _redirectUrl = QStringLiteral("http://127.0.0.1");

    const QJsonArray authMethods = data.value(QStringLiteral("token_endpoint_auth_methods_supported")).toArray();
    // Basic is preferred when the server offers both ways. If it names neither, the method set
    // before stays in force and the sign-in goes on.
    if (authMethods.contains(QStringLiteral("client_secret_basic"))) {
        _endpointAuthMethod = TokenEndpointAuthMethods::client_secret_basic;
    } else if (authMethods.contains(QStringLiteral("client_secret_post"))) {
        _endpointAuthMethod = TokenEndpointAuthMethods::client_secret_post;
    } else {
        QString printed;
        QDebug(&printed) << authMethods;
        qCCritical(lcOauth).noquote() << QStringLiteral("ASSERT: Unsupported token_endpoint_auth_methods_supported: %1").arg(printed);
    }

    const QJsonArray promptValues = data.value(QStringLiteral("prompt_values_supported")).toArray();
    // A missing or empty list says nothing, so the present values stay. Otherwise only what both
    // sides know remains: if consent and select_account are asked for and the server lists consent
    // alone, consent is sent.
    if (!promptValues.isEmpty()) {
        PromptValuesSupportedFlags supported;
        for (const QJsonValue &value : promptValues) {
            supported |= promptValueFromString(value.toString());
        }
        _supportedPromptValues = supported & requestedPromptValues(_openIdConfig);
    }
    qCDebug(lcOauth) << "parsing .well-known reply successful, auth endpoint" << _authEndpoint << "and token endpoint" << _tokenEndpoint;
    Q_EMIT fetchWellKnownFinished();
}

// Builds the link from the present state on each call, so it is complete only after
// startAuthentication() has set the verifier, state and port and discovery has found the endpoint.
// Before that endpoint is known the result is an empty URL, which openBrowser() tests for.
QUrl OAuth::authorisationLink() const
{
    if (!_authEndpoint.isValid()) {
        return {};
    }
    // Only the hash of the verifier goes through the browser. The verifier itself follows in
    // getTokens(), and the server hashes it to check that the code is redeemed by whoever asked
    // for it. The 32 bytes of SHA-256 give 43 characters without padding.
    const QByteArray challenge = QCryptographicHash::hash(_pkceCodeVerifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrlQuery query;
    // The redirect_uri must be the same text here and in getTokens(), as the server compares the
    // two.
    query.setQueryItems({{QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), _openIdConfig.clientId()},
        {QStringLiteral("redirect_uri"), QStringLiteral("%1:%2").arg(_redirectUrl, QString::number(_server.serverPort()))},
        {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("scope"), percentEncoded(_openIdConfig.scopes())},
        {QStringLiteral("prompt"), percentEncoded(promptValuesToString(_supportedPromptValues))},
        {QStringLiteral("state"), QString::fromLatin1(_state)}});
    if (!_davUser.isEmpty()) {
        query.addQueryItem(QStringLiteral("login_hint"), percentEncoded(_davUser));
        query.addQueryItem(QStringLiteral("user"), percentEncoded(_davUser));
    }
    return Utility::concatUrlPath(_authEndpoint, {}, query);
}

// Sends the user to the link, or reports why it cannot: ErrorIdPUnreachable without a link,
// ErrorInsecureUrl for an endpoint that fails the check, NotSupported when no browser could be
// started.
void OAuth::openBrowser()
{
    const QUrl link = authorisationLink();
    if (link.isEmpty()) {
        qCWarning(lcOauth) << "Authorization URL is unknown - well-known/openid-configuration endpoint did not return usable information";
        Q_EMIT result(ErrorIdPUnreachable);
        return;
    }
    qCInfo(lcOauth) << "opening browser";
    // The token endpoint is checked now as well, so that the user does not sign in for a code that
    // postTokenRequest() would then refuse to send.
    if (!isUrlSchemeValid(link, _serverUrl) || !isSecureUrl(_tokenEndpoint, _serverUrl)) {
        qCWarning(lcOauth) << "URL validation failed";
        Q_EMIT result(ErrorInsecureUrl);
        return;
    }
    if (!QDesktopServices::openUrl(link)) {
        // The listener stays open: the page offers the link to copy, and a
        // browser the user opens on it by hand still completes this sign-in.
        qCWarning(lcOauth) << "QDesktopServices::openUrl Failed";
        Q_EMIT result(NotSupported);
    }
}

void OAuth::handleTcpConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied. Browsers
    // often open more than one.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        qCInfo(lcOauth) << "accepted client connection from" << socket->peerAddress();
        // Each socket cleans up after itself once the connection ends, whether or not it carried
        // the redirect.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QIODevice::readyRead, this, &OAuth::handleSocketReadyRead);
    }
}

// Waits for the redirect among whatever the browser asks for. Requests that are not the redirect
// are answered on their own socket and leave the listener open; the first one with the right state
// closes it and moves on to getTokens().
void OAuth::handleSocketReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    // A socket accepted earlier may still deliver data after the redirect was taken; it must not
    // start a second exchange.
    if (!_server.isListening() || !socket) {
        return;
    }
    // Peeks instead of reading, so an incomplete request line stays in the socket and is seen
    // again in full when more data arrives.
    const QByteArray peek = socket->peek(qMin(socket->bytesAvailable(), maxRequestBytes));
    if (!peek.contains('\n')) {
        return;
    }
    qCInfo(lcOauth) << "Server provided:" << withQueryValuesHidden(peek);
    static const QByteArray redirectStart = "GET /?";
    // Browsers also ask for things like a favicon; that gets a 404 and does not end the sign-in.
    if (!peek.startsWith(redirectStart)) {
        _socket = socket;
        httpReplyAndClose(false, "404 Not Found", QStringLiteral("404 Not Found"));
        return;
    }
    QByteArray queryText = peek.mid(redirectStart.size());
    // Cuts the rest of the request line off at the first space: from GET /?code=abc&state=xyz
    // HTTP/1.1 the text code=abc&state=xyz remains.
    queryText.truncate(queryText.indexOf(' ') < 0 ? queryText.size() : queryText.indexOf(' '));
    _redirectQuery = QUrlQuery(QUrl::fromPercentEncoding(queryText));
    // An answer to another sign-in, or one without a state, gets a 400, and the real redirect can
    // still arrive afterwards.
    if (_redirectQuery.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8() != _state) {
        _socket = socket;
        httpReplyAndClose(false, "400 Bad Request", QStringLiteral("400 Bad Request"));
        return;
    }
    _socket = socket;
    // Read before close(), after which the server reports port 0; getTokens() needs the number to
    // repeat the redirect_uri.
    _redirectPort = _server.serverPort();
    _server.close();
    getTokens();
}

// Trades the authorization code for tokens. The answer arrives in handleTokenReply(), which also
// answers the waiting browser.
void OAuth::getTokens()
{
    if (_tokenEndpoint.isEmpty()) {
        Q_EMIT result(Error);
        return;
    }
    QUrlQuery form;
    form.setQueryItems({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), _redirectQuery.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)},
        {QStringLiteral("redirect_uri"), QStringLiteral("%1:%2").arg(_redirectUrl, QString::number(_redirectPort))},
        {QStringLiteral("code_verifier"), QString::fromLatin1(_pkceCodeVerifier)}});
    QNetworkReply *reply = postTokenRequest(std::move(form));
    // Null means that the endpoint failed the security check and nothing was sent, so both the
    // browser and the receiver of result() are told here.
    if (!reply) {
        httpReplyAndClose(false, "403 Forbidden", tr("Authentication endpoint requires HTTPS"));
        Q_EMIT result(ErrorInsecureUrl);
        return;
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The user check may see this object deleted; the reply must outlive its own signal.
        reply->setParent(nullptr);
        reply->deleteLater();
        handleTokenReply(reply);
    });
}

// Completes the given form with client identification and scope and posts it. The caller supplies
// the fields of its grant, has to expect null for an insecure endpoint, and connects to the reply
// itself; the reply belongs to this object until then.
QNetworkReply *OAuth::postTokenRequest(QUrlQuery &&form)
{
    if (!isSecureUrl(_tokenEndpoint, _serverUrl)) {
        qCWarning(lcOauth) << "Rejected insecure authentication token endpoint";
        return nullptr;
    }
    QNetworkRequest request(_tokenEndpoint);
    request.setTransferTimeout(transferTimeoutMs());
    // The client identifies itself in exactly one place: in the header as the base64 form of
    // id:secret, or in the body as two fields.
    if (_endpointAuthMethod == TokenEndpointAuthMethods::client_secret_basic) {
        const QByteArray credentials = QStringLiteral("%1:%2").arg(_openIdConfig.clientId(), _openIdConfig.clientSecret()).toUtf8();
        request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    } else {
        form.addQueryItem(QStringLiteral("client_id"), _openIdConfig.clientId());
        form.addQueryItem(QStringLiteral("client_secret"), _openIdConfig.clientSecret());
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    // Keeps an account's access manager from replacing the Basic header with the bearer token.
    request.setAttribute(QNetworkRequest::User, true);
    // Codes, verifiers, secrets and tokens travel in these bodies.
    request.setAttribute(HttpLogger::SensitiveBodyAttribute, true);
    form.addQueryItem(QStringLiteral("scope"), percentEncoded(_openIdConfig.scopes()));
    // A "+" left as it is would read as a space on the server: every value goes encoded.
    QUrlQuery encoded;
    // The items are read decoded and encoded once more, so values that were added encoded are not
    // encoded twice: a scope of openid%20email becomes openid email here and openid%20email again
    // in the body.
    const auto items = form.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        encoded.addQueryItem(item.first, percentEncoded(item.second));
    }
    QNetworkReply *reply = _networkAccessManager->post(request, encoded.query(QUrl::FullyEncoded).toUtf8());
    reply->setParent(this);
    return reply;
}

// Collects missing keys in missingFields instead of stopping, so the user sees all of them at
// once. Only the presence of the key is tested.
QString OAuth::getRequiredField(const QVariantMap &json, const QString &key, QString *missingFields)
{
    if (!json.contains(key)) {
        missingFields->append(QStringLiteral("\tError: Missing field %1\n").arg(key));
        return {};
    }
    return json.value(key).toString();
}

void OAuth::handleTokenReply(QNetworkReply *reply)
{
    QJsonParseError parseError;
    // The body is parsed even if the request failed, because OAuth servers describe their errors
    // in JSON along with the HTTP error status.
    const QVariantMap json = QJsonDocument::fromJson(reply->readAll(), &parseError).object().toVariantMap();
    QString missingFields;
    _accessToken = getRequiredField(json, QStringLiteral("access_token"), &missingFields);
    _refreshToken = getRequiredField(json, QStringLiteral("refresh_token"), &missingFields);
    // Lower case, since servers write the type as Bearer or bearer.
    const QString tokenType = getRequiredField(json, QStringLiteral("token_type"), &missingFields).toLower();
    _messageUrl = QUrl::fromEncoded(json.value(QStringLiteral("message_url")).toString().toUtf8());

    if (reply->error() == QNetworkReply::NoError && parseError.error == QJsonParseError::NoError && missingFields.isEmpty()
        && tokenType == QLatin1String("bearer")) {
        // Without an expected user, any account may sign in; with one, the tokens are held back
        // until the user check has passed.
        if (_davUser.isEmpty()) {
            finalize();
        } else {
            checkUserInfo();
        }
        return;
    }
    QString serverError = json.value(QStringLiteral("error_description")).toString();
    if (serverError.isEmpty()) {
        serverError = json.value(QStringLiteral("error")).toString();
    }
    QString errorText;
    // The most telling cause wins: the server's own words, then the network error, the JSON error,
    // the token type and last the missing fields. A missing token_type therefore shows up as an
    // unsupported type.
    if (!serverError.isEmpty()) {
        errorText = tr("Error returned from the server: <em>%1</em>").arg(htmlEscaped(serverError));
    } else if (reply->error() != QNetworkReply::NoError) {
        errorText = tr("There was an error accessing the 'token' endpoint: <br><em>%1</em>").arg(htmlEscaped(reply->errorString()));
    } else if (parseError.error != QJsonParseError::NoError) {
        errorText = tr("Could not parse the JSON returned from the server: <br><em>%1</em>").arg(htmlEscaped(parseError.errorString()));
    } else if (tokenType != QLatin1String("bearer")) {
        errorText = tr("Unsupported token type: %1").arg(htmlEscaped(tokenType));
    } else if (!missingFields.isEmpty()) {
        errorText = tr("The reply from the server did not contain all expected fields\n:%1").arg(missingFields);
    } else {
        errorText = tr("Unknown Error");
    }
    qCWarning(lcOauth) << "Error when getting the accessToken" << errorText;
    httpReplyAndClose(false, "500 Internal Server Error", tr("Login Error"), errorText);
    Q_EMIT result(Error);
}

// Makes sure that the person who signed in is the one this sign-in was started for, as the browser
// may hold the session of somebody else.
void OAuth::checkUserInfo()
{
    // This object may be deleted while getResult() waits. The guard lives on the stack, and once
    // it is null no member may be touched.
    const QPointer<OAuth> self(this);
    UserInfoAdapter adapter(_networkAccessManager, _accessToken, _serverUrl);
    // The destructor emits destroying(), which aborts the waiting adapter so that getResult() can
    // come back.
    connect(this, &OAuth::destroying, &adapter, &UserInfoAdapter::abort);
    const UserInfoResult user = adapter.getResult();
    if (!self) {
        return;
    }
    // An answer without an id or a display name is treated as a failure even when no error text
    // came with it.
    if (!user.error.isEmpty() || user.userId.isEmpty() || user.displayName.isEmpty()) {
        httpReplyAndClose(false, "500 Internal Server Error", tr("Login Error"), htmlEscaped(user.error));
        Q_EMIT result(Error);
        return;
    }
    // Case does not matter: ALICE is accepted where alice is expected.
    if (user.userId.compare(_davUser, Qt::CaseInsensitive) != 0) {
        qCWarning(lcOauth) << "We expected the user" << _davUser << "but the server answered with user" << user.userId;
        const QString message = tr("You logged-in with user <em>%1</em>, but must login with user <em>%2</em>.<br>"
                                   "Please return to the %3 client and restart the authentication.")
                                    .arg(htmlEscaped(user.userId), htmlEscaped(_davUser), Theme::instance()->appNameGUI());
        httpReplyAndClose(false, "403 Forbidden", tr("Wrong user"), message);
        Q_EMIT result(Error);
        return;
    }
    finalize();
}

// The common end of a successful sign-in. The endpoint that has just delivered tokens is
// remembered for later refreshes, the browser gets its page, and the tokens go out last.
void OAuth::finalize()
{
    _savedTokenEndpoint = _tokenEndpoint;
    const QString title = tr("Successfully signed in");
    const QString message = tr("Now, explore %1 on desktop.").arg(Theme::instance()->appNameGUI());
    // With a message_url the browser is sent on to that page by a 303; without one the URL is
    // empty, hence invalid, and the local success page is shown.
    if (_messageUrl.isValid()) {
        httpReplyAndClose(true, "303 See Other", title, message, {"Location: " + _messageUrl.toEncoded()});
    } else {
        httpReplyAndClose(true, "200 OK", title, message);
    }
    Q_EMIT result(LoggedIn, _accessToken, _refreshToken);
}

// Answers the browser by hand, as there is no HTTP server behind the listener. If the browser has
// already closed the connection nothing is sent, and the sign-in goes on without a page.
void OAuth::httpReplyAndClose(bool success, const QByteArray &status, const QString &title, const QString &message, const QByteArrayList &extraHeaders)
{
    QTcpSocket *socket = _socket.data();
    if (!socket) {
        return;
    }
    // Turned into UTF-8 before it is measured, because Content-Length counts bytes: a single ü
    // takes two. Without a message the title serves for both.
    const QByteArray body = renderResultPage(success, title, message.isEmpty() ? title : message).toUtf8();
    QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n";
    if (!extraHeaders.isEmpty()) {
        reply += extraHeaders.join("\r\n") + "\r\n";
    }
    // The empty line ends the headers; whatever is added to them has to come before it.
    reply += "\r\n" + body;
    qCInfo(lcOauth) << "replying with HTTP response and closing socket:" << reply;
    socket->write(reply);
    // Closes only after the pending bytes are written, so the page is not cut off.
    socket->disconnectFromHost();
    // The socket is a child of the listener. Detached, it survives the deletion of this object
    // while the page is still being sent, and its disconnected signal deletes it afterwards.
    socket->setParent(nullptr);
}

} // namespace VXS
