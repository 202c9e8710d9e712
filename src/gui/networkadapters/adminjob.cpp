/*
 * Runs a network job that may repeat its request after a first 401 and aborts a reply that grows
 * past an optional limit.
 */
#include "adminjob.h"

#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    QUrl withoutQuery(QUrl url)
    {
        url.setQuery(QString());
        return url;
    }
}

AdminJob::AdminJob(Account *account, const QUrl &url, const QByteArray &verb, QIODevice *body, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, withoutQuery(url), QString(), verb, body, request, parent)
{
    // The base gets the address without its query, which is handed over here instead.
    setQuery(QUrlQuery(url));
}

bool retryAfterFirstChallenge(const AbstractNetworkJob &job, int replyCount)
{
    const QNetworkReply *current = job.reply();
    // The qualified call bypasses AdminJob's override, which would call back here endlessly.
    return replyCount == 1 && current && job.httpStatusCode() == 401 && current->error() == QNetworkReply::AuthenticationRequiredError
        && !current->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() && job.AbstractNetworkJob::needsRetry();
}

bool AdminJob::needsRetry() const
{
    return retryAfterFirstChallenge(*this, _replyCount);
}

void AdminJob::newReplyHook(QNetworkReply *reply)
{
    ++_replyCount;
    // A limit of 0 or less means no limit.
    if (_replyLimit > 0) {
        connect(reply, &QIODevice::readyRead, this, [this, reply] {
            // After a retry, data from the earlier reply is ignored.
            if (reply == this->reply() && reply->bytesAvailable() > _replyLimit) {
                _replyTooLarge = true;
                abort();
            }
        });
    }
    SimpleNetworkJob::newReplyHook(reply);
}

} // namespace VXS
