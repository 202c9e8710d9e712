#pragma once

#include "libsync/abstractcorejob.h"

#include "fetchuserinforesult.h"

#include <QtCore/QCoreApplication>

namespace VXS {

/**
 * Asks the server who the bearer of an access token is ("ocs/v2.php/cloud/user")
 * and finishes the job with a FetchUserInfoResult. Needs no account: only an
 * access manager, which stays the caller's, and the token.
 */
class TESSARYN_SYNC_EXPORT FetchUserInfoJobFactory : public AbstractCoreJobFactory
{
    Q_DECLARE_TR_FUNCTIONS(FetchUserInfoJobFactory)

public:
    static FetchUserInfoJobFactory fromOAuth2Credentials(QNetworkAccessManager *nam, const QString &accessToken);

    /** `url` is the server's base URL. */
    CoreJob *startJob(const QUrl &url, QObject *parent) override;

private:
    FetchUserInfoJobFactory(QNetworkAccessManager *nam, const QString &authorizationHeader);

    QString _authorizationHeader;
};

} // namespace VXS
