#pragma once

#include "gui/tessaryngui_export.h"
#include "libsync/accessmanager.h"

#include <QtCore/QPointer>

namespace VXS {

class Credentials;

/**
 * The access manager of an account with credentials. It sends nothing unless
 * the account is on https and the request goes to https, follows no redirect
 * by itself, and puts the bearer token on requests to the account's host only:
 * a request to any other host loses a bearer token it carries, so the token
 * never leaves the host the account names.
 *
 * A request whose attribute QNetworkRequest::User holds true brings its own
 * authorization and keeps its headers as they are. A refused request fails
 * with ProtocolInvalidOperationError on the next turn of the event loop.
 */
class TESSARYN_GUI_EXPORT CredentialsAccessManager : public AccessManager
{
    Q_OBJECT

public:
    CredentialsAccessManager(const Credentials *credentials, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr) override;

private:
    bool refuses(const QNetworkRequest &request) const;
    QNetworkReply *refusedReply(Operation op, const QNetworkRequest &request);
    void applyAuthorization(QNetworkRequest &request) const;

    QPointer<const Credentials> _credentials;
};

} // namespace VXS
