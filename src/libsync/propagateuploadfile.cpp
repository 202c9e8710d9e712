/*
 * Uploads a file in one request: the job is noted in the journal, the PUT goes out with the whole
 * content as its body, and the reply decides the outcome. The request runs asynchronously, so
 * control returns to the scheduler after the start and comes back through the progress and
 * finished slots. A reply completes the item only if it carries an ETag and the local file has not
 * changed meanwhile; the identity it reports is then copied into the item before the shared
 * finalize step.
 */
#include "propagateuploadfile.h"

#include "filesystem.h"
#include "propagateremotedelete.h"
#include "putfilejob.h"
#include "uploaddevice.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcPropagateUpload)

void PropagateUploadFile::doStartUpload()
{
    const QString path = propagator()->fullLocalPath(_item->_file);
    if (FileSystem::isFileLocked(path, FileSystem::LockMode::SharedRead)) {
        Q_EMIT propagator()->seenLockedFile(path, FileSystem::LockMode::SharedRead);
        abortWithError(SyncFileItem::SoftError, tr("%1 the file is currently in use").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // No _url is set: this record has no location to resume from, so a later resumable upload that
    // finds it begins at offset 0.
    SyncJournalDb::UploadInfo info;
    info._valid = true;
    info._size = _item->_size;
    info._modtime = _item->_modtime;
    info._contentChecksum = _item->_checksumHeader;
    propagator()->_journal->setUploadInfo(_item->_file, info);
    propagator()->_journal->commit(QStringLiteral("Upload info"));
    propagator()->reportProgress(*_item, 0);
    startUpload();
}

void PropagateUploadFile::startUpload()
{
    if (propagator()->_abortRequested) {
        return;
    }
    const qint64 fileSize = _item->_size;
    // uploadHeaders leaves the checksum out, so it is added here, and only when one was computed.
    auto headers = uploadHeaders();
    headers.insert("VX-Total-Length", QByteArray::number(fileSize));
    if (!_transmissionChecksumHeader.isEmpty()) {
        qCInfo(lcPropagateUpload) << propagator()->fullRemotePath(_item->_file) << _transmissionChecksumHeader;
        headers.insert("VX-Checksum", _transmissionChecksumHeader);
    }
    auto *device = openUploadDevice(0, fileSize);
    // A null device means openUploadDevice has already ended the job; calling done here would end
    // it twice.
    if (!device) {
        return;
    }
    auto *job = new PUTFileJob(
        propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), device, headers, this);
    trackJob(job);
    connect(job, &AbstractNetworkJob::finishedSignal, this, &PropagateUploadFile::slotPutFinished);
    connect(job, &PUTFileJob::uploadProgress, this, &PropagateUploadFile::slotUploadProgress);
    adjustTimeoutForSize(job, fileSize);
    job->start();
    // Paired with leaveActiveJobs in slotPutFinished. Joining before scheduleNextJob lets the
    // scheduler count this upload when it decides what else may start.
    joinActiveJobs();
    propagator()->scheduleNextJob();
}

void PropagateUploadFile::slotUploadProgress(qint64 sent, qint64 total)
{
    // The reply's completion notice carries zeros; it is no progress.
    if (sent == 0 && total == 0) {
        return;
    }
    // The body starts at byte 0 of the file, so the sent count is the file's progress without
    // adding an offset.
    propagator()->reportProgress(*_item, sent);
}

void PropagateUploadFile::slotPutFinished()
{
    // sender() is set only while a signal is being delivered, so this slot must not be called
    // directly.
    auto *job = qobject_cast<PUTFileJob *>(sender());
    Q_ASSERT(job);
    // Comes before every early return, so that the slot taken in startUpload is given back
    // whatever the reply says.
    leaveActiveJobs();
    if (_finished) {
        return;
    }
    recordReplyInItem(*_item, *job);

    if (replyNetworkError(*job) != QNetworkReply::NoError) {
        // A body that ran short is a file that changed under the upload, not a
        // network fault: that one would stop the whole run.
        if (job->bodyIncomplete() && stopForLocalChange()) {
            return;
        }
        commonErrorHandling(job);
        return;
    }
    // 202 is a success code and passes the error check above, but it means the request was
    // accepted, not that the file is stored.
    if (_item->_httpErrorCode == 202) {
        done(SyncFileItem::NormalError, tr("The server did ask for a removed legacy feature(polling)"));
        return;
    }
    QByteArray etagHeader = job->reply()->rawHeader("VX-ETag");
    if (etagHeader.isEmpty()) {
        etagHeader = job->reply()->rawHeader("ETag");
    }
    const QString etag = Utility::normalizeEtag(QString::fromUtf8(etagHeader));
    _finished = !etag.isEmpty();

    if (stopForLocalChange()) {
        return;
    }
    if (!_finished) {
        // The finished request has already left the set, so an empty set means no other request of
        // this job is still running.
        if (_trackedJobs.empty()) {
            done(SyncFileItem::NormalError, tr("The server did not acknowledge the file upload. (No e-tag was present)"));
        }
        return;
    }
    const QByteArray fileId = job->reply()->rawHeader("VX-FileID");
    // A reply without an ID keeps the known one; a differing ID is logged and then replaces it.
    if (!fileId.isEmpty()) {
        if (!_item->_fileId.isEmpty() && _item->_fileId != fileId) {
            qCWarning(lcPropagateUpload) << "File ID changed!" << _item->_fileId << fileId;
        }
        _item->_fileId = fileId;
    }
    _item->_etag = Utility::toUtf8Exact(etag);
    // A server that names the new file's permissions in its reply spares the request for them.
    if (const QByteArray permissions = job->reply()->rawHeader("VX-Perm"); !permissions.isEmpty()) {
        _item->_remotePerm = RemotePermissions::fromServerString(QString::fromUtf8(permissions));
    }
    const QByteArray mtimeAnswer = job->reply()->rawHeader("X-VX-MTime");
    // Only a warning: the upload still counts when the server does not confirm the modification
    // time.
    if (mtimeAnswer != "accepted") {
        qCWarning(lcPropagateUpload) << "Server does not support X-VX-MTime" << mtimeAnswer;
    }
    finalize();
}

void PropagateUploadFile::abort(PropagatorJob::AbortType abortType)
{
    // The predicate returns true for requests to abort. With an asynchronous abort, a PUT with
    // unread body bytes is aborted and one at its end is spared; any other abort type takes both.
    abortTrackedJobs(abortType, [abortType](AbstractNetworkJob *job) {
        if (auto *put = qobject_cast<PUTFileJob *>(job)) {
            return !(abortType == Asynchronous && put->device()->atEnd());
        }
        return true;
    });
}

} // namespace VXS
