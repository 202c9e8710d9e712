#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>

#include <functional>

namespace VXS {

class Account;

/**
 * Signs an existing account in again. The credentials start one when the
 * account's tokens are gone; the sign-in windows provide the one that runs
 * (a page in the account's view and the browser), registered with setFactory
 * when the user-interface library loads, so that the credentials reach no
 * window themselves.
 */
class TESSARYN_GUI_EXPORT SignInPrompt : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<SignInPrompt *(QObject *parent)>;

    using QObject::QObject;
    ~SignInPrompt() override;

    /** Starts a new sign-in for the account, ending a running one. */
    virtual void startAuthentication(Account *account) = 0;
    /** Ends the running sign-in; nothing is reported for it. */
    virtual void cancelAuthentication() = 0;

    /** A new prompt from the registered factory; null while none is registered. */
    static SignInPrompt *create(QObject *parent);
    static void setFactory(Factory factory);

Q_SIGNALS:
    void requestLogout();
    void authenticationSucceeded(const QString &token, const QString &refreshToken);
    void authenticationFailed(const QString &errorMessage);
};

} // namespace VXS
