/*
 * Sends a DELETE for a path below the root URL. When the reply is in, it only logs the status and
 * leaves judging it to the owner.
 */
#include "deletejob.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcDeleteJob, "sync.networkjob.delete", QtInfoMsg)
}

DeleteJob::DeleteJob(Account *account, const QUrl &rootUrl, const QString &path, QObject *parent)
    : AbstractNetworkJob(account, rootUrl, path, parent)
{
}

void DeleteJob::start()
{
    sendRequest("DELETE");
    AbstractNetworkJob::start();
}

void DeleteJob::finished()
{
    qCInfo(lcDeleteJob) << "DELETE of" << url() << "FINISHED WITH STATUS" << replyStatusString();
}

} // namespace VXS
