/*
 * Sends one MKCOL request and turns its reply into one of two signals. start() sets the headers
 * and sends, and finished() reports either the error signal, with the reply, or the success
 * signal.
 */
#include "mkcoljob.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcMkCol, "sync.networkjob.mkcol", QtInfoMsg)
}

MkColJob::MkColJob(Account *account, const QUrl &rootUrl, const QString &path, const QMap<QByteArray, QByteArray> &extraHeaders, QObject *parent)
    : AbstractNetworkJob(account, rootUrl, path, parent)
    , _extraHeaders(extraHeaders)
{
}

void MkColJob::start()
{
    QNetworkRequest request;
    request.setRawHeader("Content-Length", "0");
    for (auto it = _extraHeaders.cbegin(); it != _extraHeaders.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    sendRequest("MKCOL", request);
    AbstractNetworkJob::start();
}

void MkColJob::finished()
{
    qCInfo(lcMkCol) << "MKCOL of" << url() << "FINISHED WITH STATUS" << replyStatusString();
    // A missing reply counts as a failure too, so receivers of finishedWithError must expect a
    // null pointer.
    if (!reply() || reply()->error() != QNetworkReply::NoError) {
        Q_EMIT finishedWithError(reply());
    } else {
        Q_EMIT finishedWithoutError();
    }
}

} // namespace VXS
