/*
 * Counts the replies a job has received and lets that count decide whether the request may be sent
 * again.
 */
#include "fileactionjob.h"

#include "gui/networkadapters/adminjob.h"

namespace VXS {

FileActionJob::FileActionJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QIODevice *body,
    const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, body, request, parent)
{
}

bool FileActionJob::needsRetry() const
{
    return retryAfterFirstChallenge(*this, _replyCount);
}

void FileActionJob::newReplyHook(QNetworkReply *reply)
{
    // Raised before the base hook runs, so it already includes this reply.
    ++_replyCount;
    SimpleNetworkJob::newReplyHook(reply);
}

} // namespace VXS
