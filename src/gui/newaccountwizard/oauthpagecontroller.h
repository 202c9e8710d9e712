#pragma once

#include "oauthpageresults.h"
#include "wizardpagevalidator.h"

#include "gui/creds/oauth.h"
#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QIcon>

class QLabel;
class QPushButton;
class QWizardPage;

namespace VXS {

class AccessManager;

/**
 * The sign-in page of the new-account wizard: one browser sign-in per
 * attempt, its link shown with a copy button, then the user's server
 * instance, the user and the server's capabilities looked up with the new
 * token. A user who already has an account there, or a server without
 * spaces, is refused.
 */
class TESSARYN_GUI_EXPORT OAuthPageController : public QObject, public WizardPageValidator
{
    Q_OBJECT

public:
    OAuthPageController(QWizardPage *page, AccessManager *accessManager, QObject *parent = nullptr);

    void setServerUrl(const QUrl &url) { _serverUrl = url; }
    /** The address the sign-in runs against: the WebFinger issuer, or the server URL. */
    void setAuthServerUrl(const QUrl &url) { _authServerUrl = url; }
    void setLookupWebFinger(bool lookup) { _lookupWebFinger = lookup; }

    /** Passes once after a successful attempt; otherwise starts a new attempt and stays. */
    bool validate() override;

public Q_SLOTS:
    void copyUrlClicked();
    void clipboardChanged();

Q_SIGNALS:
    void success(const VXS::OAuthPageResults &results);
    void failure(const VXS::OAuthPageResults &results);

private:
    void buildPage();
    QIcon copyIcon() const;
    void showSignInLink();
    void handleOAuthResult(OAuth::Result result, const QString &token, const QString &refreshToken);
    void lookUpAccount();
    /** The URL the lookups after the user's instance go to; empty when they ended in an error. */
    QUrl lookUpInstance();
    void checkCapabilities(const QUrl &lookupUrl);
    void discardOAuth();
    void setErrorMessage(const QString &message);

    QPointer<QWizardPage> _page;
    QPointer<AccessManager> _accessManager;
    QUrl _serverUrl;
    QUrl _authServerUrl;
    QString _signInLink;
    QPointer<OAuth> _oauth;
    bool _lookupWebFinger = false;
    QPointer<QLabel> _linkLabel;
    QPointer<QLabel> _errorLabel;
    QPointer<QPushButton> _copyButton;
    bool _passed = false;
    OAuthPageResults _results;
};

} // namespace VXS
