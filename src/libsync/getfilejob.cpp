#include "getfilejob.h"

#include "common/utility.h"

#include <QtCore/QIODevice>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcGetJob, "sync.networkjob.get", QtInfoMsg)

    // While the body is saved, the reply holds at most this much: the network
    // layer stops reading from the socket until the job has drained it. Blocks
    // this large keep the hand-offs between the network thread and this one,
    // and the writes to the file, few per mebibyte.
    constexpr qint64 replyReadBufferSize = 1024 * 1024;
    constexpr qint64 copyBufferSize = 1024 * 1024;

    /** A body of this length (-1: unknown) never fills the reply's buffer, so the buffer needs no limit. */
    bool fitsReadBuffer(qint64 length)
    {
        return length >= 0 && length <= replyReadBufferSize;
    }

    bool isRedirectOrAuthentication(int status)
    {
        switch (status) {
        case 301:
        case 302:
        case 303:
        case 307:
        case 308:
        case 401:
            return true;
        default:
            return false;
        }
    }

    /** The start of the answered range; 0 when the reply names none. */
    qint64 answeredRangeStart(const QString &contentRange)
    {
        static const QRegularExpression rangeStart(QStringLiteral("bytes (\\d+)-"));
        if (contentRange.isEmpty()) {
            return 0;
        }
        const QRegularExpressionMatch match = rangeStart.match(contentRange);
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }
}

GETFileJob::GETFileJob(Account *account, const QUrl &baseUrl, const QString &path, QIODevice *device, const QMap<QByteArray, QByteArray> &headers,
    const QString &expectedEtagForResume, qint64 resumeStart, QObject *parent)
    : AbstractNetworkJob(account, baseUrl, path, parent)
    , _device(device)
    , _headers(headers)
    , _resumeEtag(expectedEtagForResume)
    , _resumeStart(resumeStart)
{
    connect(this, &AbstractNetworkJob::networkError, this, &GETFileJob::onNetworkError);
    // Downloads give way to the account's other requests.
    setPriority(QNetworkRequest::LowPriority);
    // A download brings the server's current bytes, never an answer from the
    // account's disk cache (which would be looked up on disk for every file,
    // and kept from an earlier version); caches on the way revalidate too.
    setCacheLoadControl(QNetworkRequest::AlwaysNetwork);
    setFileTransfer(true);
}

void GETFileJob::start()
{
    if (_resumeStart > 0) {
        _headers["Range"] = "bytes=" + QByteArray::number(_resumeStart) + '-';
        _headers["Accept-Ranges"] = "bytes";
        qCDebug(lcGetJob) << "Retry with range" << _headers["Range"];
    }

    QNetworkRequest request;
    for (auto it = _headers.cbegin(); it != _headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    // No request condition on the entity tag: the reply's tag is compared instead.
    sendRequest("GET", request);
    AbstractNetworkJob::start();
}

void GETFileJob::newReplyHook(QNetworkReply *reply)
{
    // Every change of the limit is handed to the toolkit's network thread; the
    // reply is already on its way there, so a small file is better off without.
    if (!fitsReadBuffer(_expectedContentLength)) {
        reply->setReadBufferSize(replyReadBufferSize);
    }
    connect(reply, &QNetworkReply::metaDataChanged, this, &GETFileJob::slotMetaDataChanged);
    connect(reply, &QNetworkReply::finished, this, &GETFileJob::slotReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &GETFileJob::downloadProgress);
}

void GETFileJob::slotMetaDataChanged()
{
    QNetworkReply *replyOfSignal = reply();
    if (!replyOfSignal) {
        return;
    }
    // Every change is handed to the toolkit's network thread: only a change is made.
    bool announced = false;
    const qint64 announcedLength = replyOfSignal->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (!fitsReadBuffer(announced ? announcedLength : -1) && replyOfSignal->readBufferSize() != replyReadBufferSize) {
        replyOfSignal->setReadBufferSize(replyReadBufferSize);
    }
    const int status = replyOfSignal->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    if (isRedirectOrAuthentication(status)) {
        // The base re-sends or fails the request; this reply's body is not the file.
        disconnect(replyOfSignal, &QNetworkReply::finished, this, &GETFileJob::slotReadyRead);
        disconnect(replyOfSignal, &QNetworkReply::readyRead, this, &GETFileJob::slotReadyRead);
        return;
    }
    if (status < 200 || status > 299) {
        // The caller reads the whole error body from the reply.
        if (replyOfSignal->readBufferSize() != 0) {
            replyOfSignal->setReadBufferSize(0);
        }
        return;
    }
    if (replyOfSignal->error() != QNetworkReply::NoError) {
        return;
    }
    if (!acceptHeaders(replyOfSignal)) {
        return;
    }
    _bodyAccepted = true;
    connect(replyOfSignal, &QNetworkReply::readyRead, this, &GETFileJob::slotReadyRead, Qt::UniqueConnection);
}

bool GETFileJob::acceptHeaders(QNetworkReply *reply)
{
    QByteArray etagHeader = reply->rawHeader("VX-ETag");
    if (etagHeader.isEmpty()) {
        etagHeader = reply->rawHeader("ETag");
    }
    _etag = Utility::normalizeEtag(QString::fromUtf8(etagHeader));
    if (_etag.isEmpty()) {
        refuseReply(tr("No E-Tag received from server, check Proxy/Gateway"));
        return false;
    }
    if (!_resumeEtag.isEmpty() && _resumeEtag != _etag) {
        refuseReply(tr("We received a different E-Tag for resuming. Retrying next time."));
        return false;
    }

    bool lengthParsed = false;
    _contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthParsed);
    if (!lengthParsed) {
        _contentLength = -1;
    }
    if (lengthParsed && _expectedContentLength != -1 && _contentLength != _expectedContentLength) {
        qCWarning(lcGetJob) << "We received a different content length than expected!" << _expectedContentLength << "vs" << _contentLength;
        refuseReply(tr("We received an unexpected download Content-Length."));
        return false;
    }

    if (!checkRange(reply)) {
        return false;
    }

    const QVariant lastModified = reply->header(QNetworkRequest::LastModifiedHeader);
    if (!lastModified.isNull()) {
        _lastModified = Utility::qDateTimeToTime_t(lastModified.toDateTime());
    }
    return true;
}

bool GETFileJob::checkRange(QNetworkReply *reply)
{
    const QString contentRange = QString::fromUtf8(reply->rawHeader("Content-Range"));
    const qint64 start = answeredRangeStart(contentRange);
    if (start == _resumeStart) {
        return true;
    }
    qCWarning(lcGetJob) << "Wrong content-range:" << contentRange << "while expecting start was" << _resumeStart;
    if (!contentRange.isEmpty()) {
        refuseReply(tr("Server returned wrong content-range"));
        return false;
    }
    // The server ignored the range and sends the whole file: start over.
    _device->close();
    if (!_device->open(QIODevice::WriteOnly)) {
        refuseReply(_device->errorString());
        return false;
    }
    _resumeStart = 0;
    return true;
}

void GETFileJob::refuseReply(const QString &error)
{
    _errorString = error;
    _errorStatus = SyncFileItem::NormalError;
    abort();
}

void GETFileJob::slotReadyRead()
{
    QNetworkReply *currentReply = reply();
    // A reply that was aborted or timed out is closed: what it still counts as
    // available cannot be read, and the cause of its end is already recorded.
    if (!_bodyAccepted || !currentReply || !currentReply->isOpen()) {
        return;
    }
    // One buffer for the whole body: the copy allocates nothing per block.
    if (_copyBuffer.size() < copyBufferSize) {
        _copyBuffer.resize(qMin<qint64>(qMax<qint64>(currentReply->bytesAvailable(), _copyBuffer.size()), copyBufferSize));
    }
    QByteArray &buffer = _copyBuffer;
    while (currentReply->bytesAvailable() > 0) {
        const qint64 read = currentReply->read(buffer.data(), buffer.size());
        if (read < 0) {
            _errorString = networkReplyErrorString(*currentReply);
            _errorStatus = SyncFileItem::NormalError;
            qCWarning(lcGetJob) << "Error while reading from device: " << _errorString;
            abort();
            return;
        }
        const qint64 written = _device->write(buffer.constData(), read);
        if (written != read) {
            _errorString = _device->errorString();
            _errorStatus = SyncFileItem::NormalError;
            qCWarning(lcGetJob) << "Error while writing to file" << written << read << _errorString;
            abort();
            return;
        }
    }
}

void GETFileJob::finished()
{
    // The last bytes can arrive together with the end of the reply.
    if (_bodyAccepted && reply() && reply()->bytesAvailable() > 0) {
        slotReadyRead();
    }
}

void GETFileJob::onNetworkError()
{
    if (timedOut()) {
        qCWarning(lcGetJob) << "timeout" << this;
        _errorString = tr("Connection Timeout");
        _errorStatus = SyncFileItem::FatalError;
    }
}

QString GETFileJob::errorString() const
{
    return _errorString.isEmpty() ? AbstractNetworkJob::errorString() : _errorString;
}

qint64 GETFileJob::currentDownloadPosition() const
{
    if (_device && _device->pos() > 0 && _device->pos() > _resumeStart) {
        return _device->pos();
    }
    return _resumeStart;
}

} // namespace VXS
