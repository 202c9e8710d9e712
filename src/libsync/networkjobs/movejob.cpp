/*
 * Sends one WebDAV MOVE request whose target travels in a header. start() builds and sends it,
 * while finished() only logs, so the result has to be taken from the reply.
 */
#include "movejob.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcMoveJob, "sync.networkjob.move", QtInfoMsg)
}

MoveJob::MoveJob(Account *account, const QUrl &rootUrl, const QString &path, const QString &destination,
    const QMap<QByteArray, QByteArray> &extraHeaders, QObject *parent)
    : AbstractNetworkJob(account, rootUrl, path, parent)
    , _destination(destination)
    , _extraHeaders(extraHeaders)
{
}

void MoveJob::start()
{
    QNetworkRequest request;
    // The slash is exempt from encoding so that the path keeps its segments: "/a b/c" is sent as
    // "/a%20b/c".
    request.setRawHeader("Destination", QUrl::toPercentEncoding(_destination, "/"));
    request.setRawHeader("Overwrite", "F");
    for (auto it = _extraHeaders.cbegin(); it != _extraHeaders.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    sendRequest("MOVE", request);
    AbstractNetworkJob::start();
}

void MoveJob::finished()
{
    qCInfo(lcMoveJob) << "MOVE of" << url() << "FINISHED WITH STATUS" << replyStatusString();
}

} // namespace VXS
