/*
 * Sends one administration request, lets an authentication failure be retried once at most and
 * stops a reply that outgrows its size limit.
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
    // The query travels apart from the URL, which the base class gets without it.
    setQuery(QUrlQuery(url));
}

bool AdminJob::needsRetry() const
{
    const QNetworkReply *current = reply();
    return _replyCount == 1 && current && httpStatusCode() == 401 && current->error() == QNetworkReply::AuthenticationRequiredError
        && !current->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() && SimpleNetworkJob::needsRetry();
}

// _replyCount grows with each reply, so needsRetry can answer true for the first one at most; a
// limit of 0 leaves the size unchecked.
void AdminJob::newReplyHook(QNetworkReply *reply)
{
    ++_replyCount;
    if (_replyLimit > 0) {
        connect(reply, &QIODevice::readyRead, this, [this, reply] {
            if (reply == this->reply() && reply->bytesAvailable() > _replyLimit) {
                _replyTooLarge = true;
                abort();
            }
        });
    }
    SimpleNetworkJob::newReplyHook(reply);
}

} // namespace VXS
