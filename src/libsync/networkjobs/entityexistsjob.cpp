/*
 * Sends a HEAD request and passes the finished reply on by signal, failed replies included,
 * without judging it.
 */
#include "entityexistsjob.h"

namespace VXS {

EntityExistsJob::EntityExistsJob(Account *account, const QUrl &rootUrl, const QString &path, QObject *parent)
    : AbstractNetworkJob(account, rootUrl, path, parent)
{
}

void EntityExistsJob::start()
{
    sendRequest("HEAD");
    AbstractNetworkJob::start();
}

void EntityExistsJob::finished()
{
    Q_EMIT exists(reply());
}

} // namespace VXS
