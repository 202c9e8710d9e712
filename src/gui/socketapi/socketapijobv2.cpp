/*
 * Splits one request into its id and arguments, and turns the handler's complete() or fail() into
 * one reply line on the listener, followed by finished(). Each call sends a line of its own, so a
 * request is answered by one call to one of the two.
 */
#include "socketapijobv2.h"

#include "socketlistener.h"

#include "common/asserts.h"

#include <QtCore/QJsonDocument>

namespace VXS {

SocketApiJobV2::SocketApiJobV2(const QSharedPointer<SocketListener> &listener, const QString &command, const QJsonObject &request)
    : _listener(listener)
    , _command(command)
    , _jobId(request.value(QLatin1String("id")).toString())
    , _arguments(request.value(QLatin1String("arguments")).toObject())
{
    // A reply without id cannot be matched by the client, but the handler still runs.
    VX_ASSERT(!_jobId.isEmpty());
}

void SocketApiJobV2::complete(const QJsonObject &result)
{
    sendReply(result);
}

void SocketApiJobV2::fail(const QString &message)
{
    // The error travels inside "arguments", where a result would be, so both outcomes share one
    // reply shape.
    sendReply(QJsonObject{{QStringLiteral("error"), message}});
}

void SocketApiJobV2::sendReply(const QJsonObject &result)
{
    QJsonObject reply{{QStringLiteral("id"), _jobId}, {QStringLiteral("arguments"), result}};
    if (!_warning.isEmpty()) {
        reply.insert(QStringLiteral("warning"), _warning);
    }
    // Compact JSON contains no raw line break, so the reply stays a single line of the channel.
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    _listener->sendMessage(_command + QStringLiteral("_RESULT:") + QString::fromUtf8(json));
    Q_EMIT finished();
}

} // namespace VXS
