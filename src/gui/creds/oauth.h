#pragma once

#include "gui/tessaryngui_export.h"
#include "libsync/config/openidconfig.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>

class QNetworkAccessManager;
class QTcpSocket;

namespace VXS {

/**
 * One interactive sign-in against the server's OpenID Connect provider: the
 * authorization-code grant with PKCE (S256) in the system browser, the redirect
 * received on 127.0.0.1, a result page for the browser, the code exchanged for
 * tokens and the user checked. Ends with exactly one result(); a new attempt
 * takes a new object.
 */
class TESSARYN_GUI_EXPORT OAuth : public QObject
{
    Q_OBJECT
public:
    enum Result { NotSupported = 0, LoggedIn = 1, Error = 2, ErrorInsecureUrl = 3, ErrorIdPUnreachable = 4 };
    Q_ENUM(Result)
    enum class TokenEndpointAuthMethods : quint8 { client_secret_basic = 0, client_secret_post = 1 };
    Q_ENUM(TokenEndpointAuthMethods)
    enum class PromptValuesSupported : quint8 { none = 0, consent = 1, select_account = 2, login = 4, create = 8 };
    Q_ENUM(PromptValuesSupported)
    Q_DECLARE_FLAGS(PromptValuesSupportedFlags, PromptValuesSupported)

    OAuth(const QUrl &serverUrl, const QString &davUser, const OpenIdConfig &openIdConfig, QNetworkAccessManager *networkAccessManager,
        QObject *parent = nullptr);
    ~OAuth() override;

    virtual void startAuthentication();
    virtual void fetchWellKnown();

    /** Empty while no authorization endpoint is known. */
    QUrl authorisationLink() const;
    void openBrowser();

Q_SIGNALS:
    void result(VXS::OAuth::Result result, const QString &token = QString(), const QString &refreshToken = QString());
    void authorisationLinkChanged();
    void fetchWellKnownFinished();
    /** Internal: the object goes away; a running user check must stop waiting. */
    void destroying();

public Q_SLOTS:
    void handleSocketReadyRead();

protected:
    /** Null when the token endpoint is not secure. */
    QNetworkReply *postTokenRequest(QUrlQuery &&form);
    static QString getRequiredField(const QVariantMap &json, const QString &key, QString *missingFields);

    QUrl _serverUrl;
    QUrl _savedTokenEndpoint;
    QUrl _authEndpoint;
    QUrl _tokenEndpoint;
    QString _davUser;
    OpenIdConfig _openIdConfig;
    QNetworkAccessManager *_networkAccessManager;
    bool _isRefreshingToken = false;
    QString _accessToken;
    QString _refreshToken;
    QUrl _messageUrl;
    QTcpServer _server;
    QPointer<QTcpSocket> _socket;
    QUrlQuery _redirectQuery;
    quint16 _redirectPort = 0;
    QString _redirectUrl = QStringLiteral("http://localhost");
    QByteArray _pkceCodeVerifier;
    QByteArray _state;
    TokenEndpointAuthMethods _endpointAuthMethod = TokenEndpointAuthMethods::client_secret_basic;
    PromptValuesSupportedFlags _supportedPromptValues;

private:
    void handleWellKnownReply(QNetworkReply *reply);
    void handleTcpConnection();
    void getTokens();
    void handleTokenReply(QNetworkReply *reply);
    void checkUserInfo();
    void finalize();
    void httpReplyAndClose(bool success, const QByteArray &status, const QString &title, const QString &message = {},
        const QByteArrayList &extraHeaders = {});
};

} // namespace VXS

Q_DECLARE_OPERATORS_FOR_FLAGS(VXS::OAuth::PromptValuesSupportedFlags)
