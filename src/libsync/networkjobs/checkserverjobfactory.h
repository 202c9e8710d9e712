#pragma once

#include "libsync/abstractcorejob.h"

#include "checkserverjobresult.h"

namespace VXS {

class Account;

/**
 * Asks a server for its status document ("status.php" below the base URL) and
 * finishes the job with a CheckServerJobResult when the reply is one (HTTP 200,
 * a JSON object with "installed"), else with an error text. Redirects are never
 * followed: the caller reads the target from the job's reply.
 */
class TESSARYN_SYNC_EXPORT CheckServerJobFactory : public AbstractCoreJobFactory
{
public:
    /** The access manager becomes the child of the first job started. */
    explicit CheckServerJobFactory(QNetworkAccessManager *nam);

    /**
     * A factory on a new access manager of the account's credentials that trusts
     * the certificates the user approved for the account and carries a copy of its
     * cookies (none when `clearCookies`); the account's own jar never changes.
     */
    static CheckServerJobFactory createFromAccount(const Account *account, bool clearCookies);

    /** `url` is the server's base URL, without "status.php". */
    CoreJob *startJob(const QUrl &url, QObject *parent) override;
};

} // namespace VXS
