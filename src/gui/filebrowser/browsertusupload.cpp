/*
 * Builds the requests of a resumable upload and judges the server's answers, but sends nothing
 * itself. The path runs from creationJob and readCreationReply to chunkJob and readChunkReply in
 * turn, where the offset of each accepted answer starts the next chunk until it equals the file
 * size. The address stored by readCreationReply is the only state that changes after construction,
 * and chunkJob depends on it.
 */
#include "browsertusupload.h"

#include "gui/networkadapters/urlsecurity.h"

#include "libsync/capabilities.h"
#include "libsync/networkjobs/simplenetworkjob.h"
#include "libsync/uploaddevice.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    constexpr auto tusRequestTimeout = 300s;

    // Base64 keeps spaces, commas and non-ASCII characters of the value out of the header, where a
    // space ends the key and a comma separates entries: key mtime with value 0 gives "mtime MA==".
    QByteArray tusMetadataEntry(const char *key, const QString &value)
    {
        return QByteArray(key) + ' ' + value.toUtf8().toBase64();
    }

    bool tusReplySucceeded(const AbstractNetworkJob *job)
    {
        const int status = job->httpStatusCode();
        return job->reply() && job->reply()->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    }

    /** A decimal header value; nothing when it is absent, empty or not a plain unsigned number. */
    std::optional<qint64> tusOffsetHeader(const QNetworkReply *reply, bool *present)
    {
        *present = reply->hasRawHeader("Upload-Offset");
        if (!*present) {
            return std::nullopt;
        }
        const QByteArray text = reply->rawHeader("Upload-Offset").trimmed();
        // toLongLong alone would also accept a sign, as in "+5", so the digits are checked as
        // well; a number too large for qint64 passes that check but clears ok.
        const bool digitsOnly = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!digitsOnly || !ok) {
            return std::nullopt;
        }
        return value;
    }

    /** The part of the file from offset, opened; null with the reason in error when it cannot be read. */
    UploadDevice *tusOpenedPart(const QString &localPath, qint64 offset, qint64 length, QString *error)
    {
        auto *body = new UploadDevice(localPath, offset, length);
        if (!body->open(QIODevice::ReadOnly)) {
            *error = body->errorString();
            // The device has no parent yet, so it is freed here, after its error text was copied.
            delete body;
            return nullptr;
        }
        return body;
    }
}

BrowserTusUpload::BrowserTusUpload(
    const QString &localPath, qint64 size, const TusSupport &tus, const QUrl &spaceUrl, const QString &folderPath, int section)
    : _localPath(localPath)
    , _size(size)
    , _dataWithCreation(tus.extension.contains(QStringLiteral("creation-with-upload")))
    , _spaceUrl(spaceUrl)
    , _folderPath(folderPath)
    , _section(section)
{
    // The limit is capped while still unsigned, since a huge quint64 could turn negative in the
    // cast. An announced 0 or anything above 10 MiB ends as 10 MiB, while 4 MiB stays 4 MiB.
    const auto announced = static_cast<qint64>(std::min<quint64>(tus.max_chunk_size, largestChunk + 1));
    _chunk = announced >= 1 && announced <= largestChunk ? announced : largestChunk;
}

qint64 BrowserTusUpload::firstLength() const
{
    return _dataWithCreation ? std::min(_size, _chunk) : 0;
}

qint64 BrowserTusUpload::chunkLength(qint64 offset) const
{
    // With 25 MiB in 10 MiB chunks, offsets 0, 10 and 20 MiB give 10, 10 and 5 MiB. At the end of
    // the file the result is 0, and callers must stop there.
    return std::min(_size - offset, _chunk);
}

SimpleNetworkJob *BrowserTusUpload::creationJob(Account *account, const QString &remotePath, QObject *parent, QString *error) const
{
    QNetworkRequest request;
    request.setRawHeader("Tus-Resumable", "1.0.0");
    request.setRawHeader("Upload-Length", QByteArray::number(_size));
    const QString filename = remotePath.startsWith(QLatin1Char('/')) ? remotePath : QLatin1Char('/') + remotePath;
    const QString mtime = QString::number(QFileInfo(_localPath).lastModified().toSecsSinceEpoch());
    request.setRawHeader("Upload-Metadata", tusMetadataEntry("filename", filename) + ',' + tusMetadataEntry("mtime", mtime));

    UploadDevice *body = nullptr;
    if (_dataWithCreation) {
        const qint64 first = firstLength();
        body = tusOpenedPart(_localPath, 0, first, error);
        if (!body) {
            return nullptr;
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/offset+octet-stream"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, first);
        request.setRawHeader("Upload-Offset", "0");
    }
    auto *job = new SimpleNetworkJob(account, _spaceUrl, QString(), "POST", body, request, parent);
    if (body) {
        // The request reads from the body while it runs, so the body lives exactly as long as its
        // job.
        body->setParent(job);
    }
    job->setTimeout(tusRequestTimeout);
    return job;
}

SimpleNetworkJob *BrowserTusUpload::chunkJob(Account *account, qint64 offset, QObject *parent, QString *error) const
{
    const qint64 length = chunkLength(offset);
    auto *body = tusOpenedPart(_localPath, offset, length, error);
    if (!body) {
        return nullptr;
    }
    QNetworkRequest request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/offset+octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, length);
    request.setRawHeader("Upload-Offset", QByteArray::number(offset));
    request.setRawHeader("Tus-Resumable", "1.0.0");
    // The address is empty until readCreationReply has accepted an answer, so that must come
    // first.
    auto *job = new SimpleNetworkJob(account, _uploadUrl, QString(), "PATCH", body, request, parent);
    body->setParent(job);
    job->setTimeout(tusRequestTimeout);
    return job;
}

BrowserTusUpload::Reply BrowserTusUpload::readCreationReply(const AbstractNetworkJob *job, qint64 first, const QUrl &serverUrl)
{
    if (!tusReplySucceeded(job)) {
        return {};
    }
    const QNetworkReply *reply = job->reply();
    QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    // Qt's parsed header may come out empty for a relative address, so the raw text is tried as
    // well.
    if (location.isEmpty()) {
        location = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
    }
    if (location.isRelative()) {
        // Against the URL the POST went to, not whatever the page shows by now.
        location = _spaceUrl.resolved(location);
    }
    // The chunks carry the account's credentials: they go to the space's own server and nowhere else.
    if (location.isEmpty() || !isSecureUrl(location, serverUrl) || !location.userInfo().isEmpty() || location.hasFragment()
        || !sameOrigin(location, _spaceUrl)) {
        return {Answer::UnsafeAddress};
    }
    bool present = false;
    const std::optional<qint64> reported = tusOffsetHeader(reply, &present);
    // Without the header the whole first part counts as received; a malformed one becomes -1 and
    // is refused below. An offset equal to the size is accepted and leaves nothing to send.
    const qint64 offset = present ? reported.value_or(-1) : first;
    if (offset < 0 || offset > _size) {
        return {Answer::InvalidOffset};
    }
    // Stored only after both checks, so a refused answer leaves the address as it was.
    _uploadUrl = location;
    return {Answer::GoOn, offset};
}

BrowserTusUpload::Reply BrowserTusUpload::readChunkReply(const AbstractNetworkJob *job, qint64 offset, qint64 length) const
{
    if (!tusReplySucceeded(job)) {
        return {};
    }
    bool present = false;
    const std::optional<qint64> reported = tusOffsetHeader(job->reply(), &present);
    // The server may keep less than was sent: for 10 MiB sent from 10 MiB, any offset above 10 and
    // up to 20 MiB is accepted. A missing header counts the whole chunk as received.
    const qint64 next = present ? reported.value_or(-1) : offset + length;
    // Anything else would loop or lie.
    if (next <= offset || next > std::min(_size, offset + length)) {
        return {Answer::InvalidOffset};
    }
    return {Answer::GoOn, next};
}

} // namespace VXS
