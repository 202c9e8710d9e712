#include "propagateuploadtus.h"

#include "account.h"
#include "capabilities.h"
#include "filesystem.h"
#include "propagateremotedelete.h"
#include "uploaddevice.h"

#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include "common/checksums.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace VXS {

Q_LOGGING_CATEGORY(lcPropagateUploadTUS, "sync.propagator.upload.tus", QtDebugMsg)

namespace {
    const QByteArray tusVersion = QByteArrayLiteral("1.0.0");

    QByteArray metadataEntry(const char *key, const QByteArray &value)
    {
        return QByteArray(key) + ' ' + value.toBase64();
    }
}

PropagateUploadFileTUS::~PropagateUploadFileTUS() = default;

void PropagateUploadFileTUS::setTusVersionHeader(QNetworkRequest &request)
{
    request.setRawHeader("Tus-Resumable", tusVersion);
}

void PropagateUploadFileTUS::doStartUpload()
{
    if (_transmissionChecksumHeader.isEmpty()) {
        abortWithError(SyncFileItem::SoftError, tr("Checksum computation failed"));
        return;
    }
    propagator()->reportProgress(*_item, 0);
    joinActiveJobs();
    const auto record = propagator()->_journal->getUploadInfo(_item->_file);
    // A record without a location was left by a single-request upload (the server
    // announced no resumable uploads then): there is nothing to resume.
    if (record._valid && !record._url.isEmpty() && record._size == _item->_size && record._modtime == _item->_modtime
        && record._contentChecksum == _item->_checksumHeader) {
        _location = record._url;
        sendProbe();
        return;
    }
    startNextChunk();
}

void PropagateUploadFileTUS::sendProbe()
{
    QNetworkRequest request;
    setTusVersionHeader(request);
    auto *job = new SimpleNetworkJob(propagator()->account(), _location, QString(), "HEAD", static_cast<QIODevice *>(nullptr), request, this);
    // Tracked like every request, so that an abort also ends the probe of a
    // resumed upload: its answer could otherwise still finish the item.
    trackJob(job);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { slotChunkFinished(job); });
    job->start();
}

void PropagateUploadFileTUS::startNextChunk()
{
    if (propagator()->_abortRequested) {
        return;
    }
    const qint64 remaining = _item->_size - static_cast<qint64>(_currentOffset);
    const quint64 maxChunkSize = propagator()->account()->capabilities().tusSupport().max_chunk_size;
    const quint64 chunkSize = maxChunkSize != 0 && maxChunkSize < static_cast<quint64>(remaining) ? maxChunkSize : static_cast<quint64>(remaining);

    QNetworkRequest request = prepareRequest(chunkSize);
    UploadDevice *device = prepareDevice(chunkSize);
    if (!device) {
        return;
    }
    SimpleNetworkJob *job = nullptr;
    if (_currentOffset != 0) {
        qCDebug(lcPropagateUploadTUS) << "Starting to patch upload:" << propagator()->fullRemotePath(_item->_file);
        job = new SimpleNetworkJob(propagator()->account(), _location, QString(), "PATCH", device, request, this);
    } else {
        qCDebug(lcPropagateUploadTUS) << "Starting creation with upload:" << propagator()->fullRemotePath(_item->_file);
        job = makeCreationWithUploadJob(&request, device);
    }
    // Like GET and PUT, the chunks may go through any of the account's access
    // managers: one network thread alone limits many small uploads.
    job->setFileTransfer(true);
    job->setPriority(QNetworkRequest::LowPriority);
    qCDebug(lcPropagateUploadTUS) << "offset:" << _currentOffset << "chunk:" << chunkSize;
    _requestOffset = _currentOffset;

    trackJob(job);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { slotChunkFinished(job); });
    job->addNewReplyHook([this](QNetworkReply *reply) {
        connect(reply, &QNetworkReply::uploadProgress, this,
            [this](qint64 sent, qint64) { propagator()->reportProgress(*_item, static_cast<qint64>(_currentOffset) + sent); });
    });
    job->start();
}

QNetworkRequest PropagateUploadFileTUS::prepareRequest(quint64 chunkSize) const
{
    QNetworkRequest request;
    const auto headers = uploadHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    request.setRawHeader("Content-Type", "application/offset+octet-stream");
    request.setRawHeader("Content-Length", QByteArray::number(chunkSize));
    request.setRawHeader("Upload-Offset", QByteArray::number(_currentOffset));
    setTusVersionHeader(request);
    return request;
}

UploadDevice *PropagateUploadFileTUS::prepareDevice(quint64 chunkSize)
{
    if (stopIfLocked(propagator()->fullLocalPath(_item->_file))) {
        return nullptr;
    }
    return openUploadDevice(static_cast<qint64>(_currentOffset), static_cast<qint64>(chunkSize));
}

SimpleNetworkJob *PropagateUploadFileTUS::makeCreationWithUploadJob(QNetworkRequest *request, UploadDevice *device)
{
    const auto checksum = ChecksumHeader::parseChecksumHeader(_transmissionChecksumHeader);
    const QByteArrayList metadata = {
        metadataEntry("filename", propagator()->fullRemotePath(_item->_file).toUtf8()),
        metadataEntry("checksum", Utility::enumToString(checksum.type()).toUtf8() + ' ' + checksum.checksum()),
        metadataEntry("mtime", QByteArray::number(_item->_modtime)),
    };
    request->setRawHeader("Upload-Metadata", metadata.join(','));
    request->setRawHeader("Upload-Length", QByteArray::number(_item->_size));
    return new SimpleNetworkJob(propagator()->account(), propagator()->webDavUrl(), QString(), "POST", device, *request, this);
}

bool PropagateUploadFileTUS::stopForImpossibleOffset(const SimpleNetworkJob &job, quint64 offset)
{
    const bool sentBytes = job.verb() != "HEAD" && static_cast<qint64>(_requestOffset) < _item->_size;
    // Going on from such an answer would send chunks without end, or of a negative size.
    if (offset > static_cast<quint64>(_item->_size) || (sentBytes && offset <= _requestOffset)) {
        qCWarning(lcPropagateUploadTUS) << "Impossible upload offset" << offset << "after" << job.verb() << "from" << _requestOffset
                                        << "for a file of" << _item->_size;
        abortWithError(SyncFileItem::NormalError, tr("The server reported an impossible upload offset."));
        return true;
    }
    return false;
}

void PropagateUploadFileTUS::slotChunkFinished(SimpleNetworkJob *job)
{
    if (state() == Finished) {
        return;
    }
    qCDebug(lcPropagateUploadTUS) << propagator()->fullRemotePath(_item->_file) << job->verb();
    recordReplyInItem(*_item, *job);

    if (replyNetworkError(*job) != QNetworkReply::NoError) {
        if (job->timedOut() && !_location.isEmpty() && job->verb() != "HEAD") {
            qCWarning(lcPropagateUploadTUS) << "Encountered a timeout -> get progress for" << _location;
            sendProbe();
            return;
        }
        if (offsetRefused(*job)) {
            return;
        }
        if (job->verb() == "HEAD" && (_item->_httpErrorCode == 404 || _item->_httpErrorCode == 410)) {
            startOverWithoutRecord();
            return;
        }
        commonErrorHandling(job);
        return;
    }

    QNetworkReply *reply = job->reply();
    const bool hasOffset = reply->hasRawHeader("Upload-Offset");
    bool validOffset = false;
    quint64 offset = reply->rawHeader("Upload-Offset").toULongLong(&validOffset);
    if (!validOffset) {
        offset = 0;
    }
    if (!hasOffset && _item->_size > 0) {
        qCWarning(lcPropagateUploadTUS) << "Missing Upload-Offset header in TUS reply";
        abortWithError(SyncFileItem::NormalError, tr("Server did not report an upload offset."));
        return;
    }
    if (stopForImpossibleOffset(*job, offset)) {
        return;
    }
    propagator()->reportProgress(*_item, static_cast<qint64>(offset));
    _currentOffset = offset;

    // Every creation makes a new upload resource: a location kept from an
    // earlier upload of the file must not receive this one's chunks.
    const QByteArray location = reply->rawHeader("Location");
    if ((_location.isEmpty() || job->verb() == "POST") && !location.isEmpty()) {
        _location = reply->url().resolved(QUrl::fromEncoded(location));
    }
    // With no header only an empty file gets here: nothing more to send.
    _finished = offset == static_cast<quint64>(_item->_size);
    _completeBeforeThisJob = _finished && job->verb() == "HEAD";

    if (stopForLocalChange()) {
        return;
    }
    if (!_finished) {
        if (job->verb() == "POST") {
            storeUploadRecord();
        }
        startNextChunk();
        return;
    }

    QByteArray etagHeader = reply->rawHeader("VX-ETag");
    if (etagHeader.isEmpty()) {
        etagHeader = reply->rawHeader("ETag");
    }
    const QString etag = Utility::normalizeEtag(QString::fromUtf8(etagHeader));
    const QByteArray permissions = reply->rawHeader("VX-Perm");
    if (!permissions.isEmpty()) {
        _item->_remotePerm = RemotePermissions::fromServerString(QString::fromUtf8(permissions));
    }
    _finished = !etag.isEmpty() && !_item->_remotePerm.isNull();
    if (!_finished) {
        fetchMetadataThenFinalize();
        return;
    }
    finalize(etag, reply->rawHeader("VX-FileID"));
}

bool PropagateUploadFileTUS::offsetRefused(const SimpleNetworkJob &job)
{
    // The server has more (or fewer) bytes than this chunk started from, and kept
    // none of it: a chunk of a killed earlier run can still land after this run's
    // HEAD. Asking again and going on from there finishes the upload in this run.
    static constexpr int maxOffsetConflicts = 3;
    if (job.verb() != "PATCH" || _item->_httpErrorCode != 409 || _offsetConflicts >= maxOffsetConflicts) {
        return false;
    }
    ++_offsetConflicts;
    qCWarning(lcPropagateUploadTUS) << "The server refused the upload offset" << _requestOffset << "- asking for its own";
    sendProbe();
    return true;
}

void PropagateUploadFileTUS::startOverWithoutRecord()
{
    // The server no longer knows the upload (it expired, or the server lost it):
    // asking again in every later run would never get the file there.
    qCInfo(lcPropagateUploadTUS) << "Upload resource gone, starting over:" << _location;
    propagator()->_journal->setUploadInfo(_item->_file, SyncJournalDb::UploadInfo());
    _location.clear();
    _currentOffset = 0;
    startNextChunk();
}

void PropagateUploadFileTUS::storeUploadRecord()
{
    SyncJournalDb::UploadInfo record;
    record._valid = true;
    record._size = _item->_size;
    record._modtime = _item->_modtime;
    record._contentChecksum = _item->_checksumHeader;
    record._url = _location;
    propagator()->_journal->setUploadInfo(_item->_file, record);
    // Committed before the next chunk goes out: a client killed during the
    // upload must find the location in its next run to resume there.
    propagator()->_journal->commit(QStringLiteral("Upload info"));
}

void PropagateUploadFileTUS::fetchMetadataThenFinalize()
{
    auto *job = new PropfindJob(
        propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), PropfindJob::Depth::Zero, this);
    job->setProperties({privateProperty("fileid"), privateProperty("permissions"), QByteArrayLiteral("getetag")});
    trackJob(job);
    auto listed = std::make_shared<bool>(false);
    connect(job, &PropfindJob::directoryListingIterated, this, [this, listed](const QString &, const QMap<QString, QString> &properties) {
        *listed = true;
        _finished = true;
        _item->_remotePerm = RemotePermissions::fromServerString(properties.value(QStringLiteral("permissions")));
        finalize(Utility::normalizeEtag(properties.value(QStringLiteral("getetag"))), properties.value(QStringLiteral("fileid")).toUtf8());
    });
    // A multistatus that lists no entry fails too, or the upload would never end.
    const auto failed = [this, listed, job] {
        if (*listed) {
            return;
        }
        if (_completeBeforeThisJob && job->httpStatusCode() == 404) {
            // The upload was finished by earlier requests (often an earlier run's),
            // and the file has left its name on the server since: the record stands
            // for nothing, and asking it again in every later run would never get
            // the file there.
            _completeBeforeThisJob = false;
            startOverWithoutRecord();
            return;
        }
        qCWarning(lcPropagateUploadTUS) << "Propfind to fetch metadata after TUS upload failed";
        abortWithError(SyncFileItem::NormalError, tr("Could not verify uploaded file metadata."));
    };
    connect(job, &PropfindJob::finishedWithError, this, failed);
    connect(job, &PropfindJob::finishedWithoutError, this, failed);
    job->start();
}

void PropagateUploadFileTUS::finalize(const QString &etag, const QByteArray &fileId)
{
    if (!_finished) {
        qCCritical(lcPropagateUploadTUS) << "ASSERT: \"_finished\" in" << Q_FUNC_INFO;
    }
    _item->_etag = Utility::toUtf8Exact(etag);
    if (!fileId.isEmpty()) {
        if (!_item->_fileId.isEmpty() && _item->_fileId != fileId) {
            qCWarning(lcPropagateUploadTUS) << "File ID changed!" << _item->_fileId << fileId;
        }
        _item->_fileId = fileId;
    }
    leaveActiveJobs();
    PropagateUploadCommon::finalize();
}

void PropagateUploadFileTUS::abort(PropagatorJob::AbortType abortType)
{
    abortTrackedJobs(abortType, [](AbstractNetworkJob *) { return true; });
}

} // namespace VXS
