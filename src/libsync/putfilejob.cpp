/*
 * Sends one PUT request: start copies the given headers onto it and hands the device to
 * sendRequest as the body, newReplyHook passes the reply's upload progress on, and finished notes
 * whether the body was read to its end before it closes the device and logs the status.
 */
#include "putfilejob.h"

#include <QtCore/QIODevice>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcPutJob, "sync.networkjob.put", QtInfoMsg)
}

PUTFileJob::PUTFileJob(Account *account, const QUrl &rootUrl, const QString &path, QIODevice *device,
    const QMap<QByteArray, QByteArray> &headers, QObject *parent)
    : AbstractNetworkJob(account, rootUrl, path, parent)
    , _device(device)
    , _headers(headers)
{
    // Qt deletes children with their parent, so the caller must not delete the device itself.
    _device->setParent(this);
    setPriority(QNetworkRequest::LowPriority);
    setFileTransfer(true);
}

void PUTFileJob::start()
{
    QNetworkRequest request;
    for (auto it = _headers.cbegin(); it != _headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    sendRequest("PUT", request, _device);
    AbstractNetworkJob::start();
}

void PUTFileJob::newReplyHook(QNetworkReply *reply)
{
    connect(reply, &QNetworkReply::uploadProgress, this, &PUTFileJob::uploadProgress);
}

void PUTFileJob::finished()
{
    // Read before closing, which rewinds the device.
    _bodyIncomplete = !_device->atEnd();
    _device->close();
    const auto *finishedReply = reply();
    // Status code and reason fall back to 0 and an empty text when there is no reply.
    qCInfo(lcPutJob) << "PUT of" << url().toString() << "FINISHED WITH STATUS" << replyStatusString()
                     << (finishedReply ? finishedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0)
                     << (finishedReply ? finishedReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() : QString());
}

} // namespace VXS
