#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace VXS {

class Account;
class JsonApiJob;

/**
 * Refreshes what the client knows of an account's server: the capabilities,
 * the signed-in user's identity and display name, then (not awaited) the
 * avatar and the app-provider list. Everything read is stored on the account;
 * the outcome is one finishedSignal per start().
 */
class TESSARYN_GUI_EXPORT FetchServerSettingsJob : public QObject
{
    Q_OBJECT

public:
    enum class Result { Success = 0, TimeOut = 1, InvalidCredentials = 2, UnsupportedServer = 3, Undefined = 4 };
    Q_ENUM(Result)

    FetchServerSettingsJob(Account *account, QObject *parent);

    void start();

Q_SIGNALS:
    void finishedSignal(VXS::FetchServerSettingsJob::Result result);

private:
    JsonApiJob *createOcsJob(const QString &path);
    void capabilitiesFinished(JsonApiJob *job);
    void userFinished(JsonApiJob *job);
    void runAsyncUpdates();
    void startAvatarJob();
    void startAppProviderJob();
    /** The requests of a connection check are authentication jobs. */
    bool isAuthJob() const;

    QPointer<Account> _account;
};

} // namespace VXS
