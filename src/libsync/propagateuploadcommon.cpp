/*
 * Carries one file upload through the steps around the data transfer itself, which doStartUpload
 * begins. Control passes from start, after an optional DELETE, through the content checksum and
 * the transmission checksum to slotStartUpload, each step handing over by call or signal. Once the
 * file is on the server, finalize writes the journal record, taking a detour to obtain the
 * permissions when the item has none and then running again. The steps share the item, the set of
 * running requests and a few flags that make a step happen once. Jobs of one run also share the
 * known folder quotas, which failed uploads lower and finished ones use up.
 */
#include "propagateuploadcommon.h"

#include "account.h"
#include "capabilities.h"
#include "filesystem.h"
#include "propagateremotedelete.h"
#include "theme.h"
#include "uploaddevice.h"
#include "uploadpermissionsfetcher.h"

#include "libsync/networkjobs/deletejob.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <limits>
#include <memory>

namespace VXS {

Q_LOGGING_CATEGORY(lcPropagateUpload, "sync.propagator.upload", QtInfoMsg)

namespace {
    const QByteArray recallTag = QByteArrayLiteral(".sys.admin#recall#");
}

// _finished is set before anything else, because stopForLocalChange reads it to decide between
// aborting the job and merely asking for another sync.
void PropagateUploadCommon::done(SyncFileItem::Status status, const QString &errorString)
{
    _finished = true;
    stopCountingAsSending();
    PropagateItemJob::done(status, errorString);
}

// Files directly in the same folder share one key: "a/b.txt" gives "a", "a/c/d.txt" gives "a/c",
// and a file at the top gives ".". What is learned about one folder is not applied to its
// subfolders.
QString PropagateUploadCommon::folderQuotaKey() const
{
    return QFileInfo(_item->_file).path();
}

// Ends the job without a request, yet with the code, signal and message that commonErrorHandling
// produces when the server itself answers 507.
void PropagateUploadCommon::refuseForQuota()
{
    _item->_httpErrorCode = 507;
    Q_EMIT propagator()->insufficientRemoteStorage();
    done(SyncFileItem::DetailError, tr("Upload of %1 exceeds the quota for the folder").arg(Utility::octetsToString(_item->_size)));
}

void PropagateUploadCommon::start()
{
    if (propagator()->_abortRequested) {
        return;
    }
    if (propagator()->hasCaseClashAccessibilityProblem(_item->_file)) {
        done(SyncFileItem::NormalError,
            tr("File %1 cannot be uploaded because another file with the same name, differing only in case, exists")
                .arg(QDir::toNativeSeparators(_item->_file)));
        return;
    }
    // A folder without an entry counts as unlimited, so nothing is refused until a 507 has been
    // seen for it. With 999 recorded, a file of 1000 bytes is refused here and one of 999 bytes is
    // sent.
    if (propagator()->_knownFolderQuota.value(folderQuotaKey(), std::numeric_limits<qint64>::max()) < _item->_size) {
        refuseForQuota();
        return;
    }
    joinActiveJobs();
    propagator()->uploadPermissions()->uploadStarted(_item->_file);
    // Pairs with the uploadStarted call above: stopCountingAsSending reports uploadEnded only
    // while this flag is set.
    _countedAsSending = true;
    if (!_deleteRemoteFirst) {
        slotComputeContentChecksum();
        return;
    }
    // The permissions the item holds are those of the item being deleted; the
    // new file's own are read once the server has it.
    _item->_remotePerm = RemotePermissions();
    // Whatever the DELETE answers, the upload goes on and meets what is left.
    auto *job = new DeleteJob(propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), this);
    trackJob(job);
    connect(job, &AbstractNetworkJob::finishedSignal, this, &PropagateUploadCommon::slotComputeContentChecksum);
    job->start();
}

// When this returns true the error has already been handed to abortWithError, so the caller must
// return at once and leave the job alone.
bool PropagateUploadCommon::stopIfLocked(const QString &path)
{
    if (!FileSystem::isFileLocked(path, FileSystem::LockMode::SharedRead)) {
        return false;
    }
    Q_EMIT propagator()->seenLockedFile(path, FileSystem::LockMode::SharedRead);
    abortWithError(SyncFileItem::SoftError, tr("%1 the file is currently in use").arg(path));
    return true;
}

// True means the job was aborted and the caller must stop. False does not prove the file
// unchanged: once _finished is set, a removed or changed file only requests another sync and the
// job goes on.
bool PropagateUploadCommon::stopForLocalChange()
{
    const QString path = propagator()->fullLocalPath(_item->_file);
    if (!FileSystem::fileExists(path)) {
        if (!_finished) {
            abortWithError(SyncFileItem::SoftError, tr("The local file was removed during sync."));
            return true;
        }
        propagator()->_anotherSyncNeeded = true;
    }
    if (FileSystem::fileChanged(QFileInfo(path), _item->_size, _item->_modtime)) {
        propagator()->_anotherSyncNeeded = true;
        if (!_finished) {
            abortWithError(SyncFileItem::Message, localFileChangedText());
            return true;
        }
    }
    return false;
}

// On success the caller receives a device without a parent and has to see to its deletion. On
// nullptr the error has been passed to abortWithError already, so the caller just returns.
UploadDevice *PropagateUploadCommon::openUploadDevice(qint64 start, qint64 length)
{
    auto *device = new UploadDevice(propagator()->fullLocalPath(_item->_file), start, length);
    if (!device->open(QIODevice::ReadOnly)) {
        qCWarning(lcPropagateUpload) << "Could not prepare upload device: " << device->errorString();
        // The text is copied first because the device is deleted before the error is reported.
        const QString error = device->errorString();
        delete device;
        abortWithError(SyncFileItem::SoftError, error);
        return nullptr;
    }
    return device;
}

// The next step is a member function connected to the result signal, so the chain continues when
// the checksum arrives. The helper deletes itself after that, and as a child of this job it goes
// with the job if that ends its life earlier.
void PropagateUploadCommon::startChecksum(
    CheckSums::Algorithm type, const QString &path, void (PropagateUploadCommon::*next)(CheckSums::Algorithm, const QByteArray &))
{
    auto *compute = new ComputeChecksum(this);
    compute->setChecksumType(type);
    connect(compute, &ComputeChecksum::done, this, next);
    connect(compute, &ComputeChecksum::done, compute, &QObject::deleteLater);
    compute->start(path);
}

void PropagateUploadCommon::slotComputeContentChecksum()
{
    if (propagator()->_abortRequested) {
        return;
    }
    const QString path = propagator()->fullLocalPath(_item->_file);
    // Taken before the content is read. slotStartUpload reads the time again, and a difference
    // means the file was written to in between, so the checksum may no longer belong to the
    // content.
    _item->_modtime = FileSystem::getModTime(path);
    const auto type = propagator()->account()->capabilities().preferredUploadChecksumType();
    const auto carried = ChecksumHeader::parseChecksumHeader(_item->_checksumHeader);
    // A checksum of the preferred type that the item already carries is used as it is. The file is
    // not read then, which is why the lock test comes only after this branch.
    if (carried.type() == type) {
        slotComputeTransmissionChecksum(type, carried.checksum());
        return;
    }
    if (stopIfLocked(path)) {
        return;
    }
    startChecksum(type, path, &PropagateUploadCommon::slotComputeTransmissionChecksum);
}

// Keeps the content checksum in the item, from where it reaches the journal record. If the server
// supports its type, the same value accompanies the transfer; otherwise the file is read for a
// second checksum of a type meant for uploads.
void PropagateUploadCommon::slotComputeTransmissionChecksum(CheckSums::Algorithm contentChecksumType, const QByteArray &contentChecksum)
{
    _item->_checksumHeader = ChecksumHeader(contentChecksumType, contentChecksum).makeChecksumHeader();
    const auto &capabilities = propagator()->account()->capabilities();
    if (capabilities.supportedChecksumTypes().contains(contentChecksumType)) {
        slotStartUpload(contentChecksumType, contentChecksum);
        return;
    }
    const QString path = propagator()->fullLocalPath(_item->_file);
    if (stopIfLocked(path)) {
        return;
    }
    // With upload checksums switched off, PARSE_ERROR takes the place of a real type, and
    // slotStartUpload is still reached through the same signal.
    const auto type = uploadChecksumEnabled() ? capabilities.uploadChecksumType() : CheckSums::Algorithm::PARSE_ERROR;
    startChecksum(type, path, &PropagateUploadCommon::slotStartUpload);
}

void PropagateUploadCommon::slotStartUpload(CheckSums::Algorithm transmissionChecksumType, const QByteArray &transmissionChecksum)
{
    leaveActiveJobs();
    _transmissionChecksumHeader = ChecksumHeader(transmissionChecksumType, transmissionChecksum).makeChecksumHeader();
    // Without a content checksum, the one made for the transfer is what the record will hold.
    if (_item->_checksumHeader.isEmpty()) {
        _item->_checksumHeader = _transmissionChecksumHeader;
    }
    const QString path = propagator()->fullLocalPath(_item->_file);
    if (!FileSystem::fileExists(path)) {
        done(SyncFileItem::SoftError, tr("File Removed"));
        return;
    }
    // The size is read before the time, so a write between the two reads can still show up in the
    // time compared below.
    _item->_size = FileSystem::getSize(QFileInfo(path));
    const qint64 checkedModtime = _item->_modtime;
    _item->_modtime = FileSystem::getModTime(path);
    if (_item->_modtime != checkedModtime || modifiedTooRecently()) {
        propagator()->_anotherSyncNeeded = true;
        done(SyncFileItem::Message, localFileChangedText());
        return;
    }
    doStartUpload();
}

bool PropagateUploadCommon::modifiedTooRecently() const
{
    // The age is negative for a time ahead of the clock: a file stamped 5 seconds in the future
    // gives -5 and is let through. An age equal to the minimum passes too.
    const qint64 age = Utility::qDateTimeFromTime_t(_item->_modtime).secsTo(QDateTime::currentDateTimeUtc());
    // A time in the future is no sign of a writer still at work.
    return age >= 0 && age < minimumFileAgeForUpload;
}

QMap<QByteArray, QByteArray> PropagateUploadCommon::uploadHeaders() const
{
    QMap<QByteArray, QByteArray> headers;
    headers.insert("Content-Type", "application/octet-stream");
    headers.insert("X-VX-Mtime", QByteArray::number(_item->_modtime));
    if (Theme::instance()->enableVornBranding() && _item->_file.contains(QString::fromLatin1(recallTag))) {
        headers.insert("VX-Tag", recallTag);
    }
    // In these cases there is no earlier server version of this file to protect, so an If-Match
    // condition would have nothing to match.
    const bool replacesWithoutCondition = _item->instruction() == CSYNC_INSTRUCTION_NEW
        || _item->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE || _deleteRemoteFirst;
    if (!_item->_etag.isEmpty() && _item->_etag != "empty_etag" && !replacesWithoutCondition) {
        // The server carries out the request only if its version still has this ETag; otherwise it
        // answers 412, which commonErrorHandling turns into a new discovery of the path.
        headers.insert("If-Match", '"' + _item->_etag.toByteArray() + '"');
    }
    const auto conflict = propagator()->_journal->conflictRecord(_item->_file.toUtf8());
    if (conflict.isValid()) {
        headers.insert("VX-Conflict", "1");
        if (!conflict._initialBasePath.isEmpty()) {
            headers.insert("VX-ConflictInitialBasePath", conflict._initialBasePath);
        }
        if (!conflict._baseFileId.isEmpty()) {
            headers.insert("VX-ConflictBaseFileId", conflict._baseFileId);
        }
        if (conflict._baseModtime != -1) {
            headers.insert("VX-ConflictBaseMtime", QByteArray::number(conflict._baseModtime));
        }
        if (!conflict._baseEtag.isEmpty()) {
            headers.insert("VX-ConflictBaseEtag", conflict._baseEtag);
        }
    }
    return headers;
}

void PropagateUploadCommon::trackJob(AbstractNetworkJob *job)
{
    _trackedJobs.insert(job);
    // The direct connection takes the job out of the set during the emission itself, so an abort
    // started later by the job's own result handler does not meet it there.
    connect(job, &AbstractNetworkJob::aboutToFinishSignal, this, [this, job] { _trackedJobs.erase(job); }, Qt::DirectConnection);
}

void PropagateUploadCommon::adjustTimeoutForSize(AbstractNetworkJob *job, qint64 fileSize)
{
    // Allows three minutes per 1e9 bytes, cut to whole minutes: 2e9 bytes give 6 minutes, while
    // 100 MB give 0 and leave the timeout as it was. A longer timeout already set is not
    // shortened.
    const auto minutes = static_cast<qint64>(static_cast<double>(fileSize) * 3 / 1e9);
    const std::chrono::seconds wanted(minutes * 60);
    if (job->timeoutSec() < wanted && minutes < 30) {
        job->setTimeout(wanted);
    }
}

void PropagateUploadCommon::abortTrackedJobs(PropagatorJob::AbortType abortType, const std::function<bool(AbstractNetworkJob *)> &spareNot)
{
    if (_abortingJobs) {
        return;
    }
    // Set before the first request is aborted, since aborting can bring its error handler back
    // into this class, where abortWithError then returns at once.
    _abortingJobs = true;
    // Shared with the lambdas below, which can run after this function has returned.
    auto running = std::make_shared<int>(0);
    // A copy, because a job that finishes during the loop erases itself from _trackedJobs.
    const auto jobs = _trackedJobs;
    for (auto *job : jobs) {
        if (!job->reply() || !job->reply()->isRunning()) {
            continue;
        }
        ++*running;
        // A spared request stays counted: the job then ends when it completes.
        if (!spareNot(job)) {
            continue;
        }
        if (abortType == Asynchronous) {
            connect(job->reply(), &QNetworkReply::finished, this, [this, running] {
                if (--*running == 0) {
                    Q_EMIT abortFinished();
                }
            });
        }
        job->abort();
    }
    if (*running == 0 && abortType == Asynchronous) {
        Q_EMIT abortFinished();
    }
}

// The first error decides the job's result. It stops the other requests before reporting, and
// errors those requests raise while being aborted are dropped by the _abortingJobs test.
void PropagateUploadCommon::abortWithError(SyncFileItem::Status status, const QString &error)
{
    qCWarning(lcPropagateUpload) << Q_FUNC_INFO << _item->_file << error;
    if (_abortingJobs) {
        return;
    }
    abort(Synchronous);
    done(status, error);
}

// Expects the HTTP code of the reply in the item already, as the branches here and in
// checkResettingErrors go by it. It ends in abortWithError, so callers have nothing left to
// report.
void PropagateUploadCommon::commonErrorHandling(AbstractNetworkJob *job)
{
    QByteArray body;
    QString error = job->errorStringParsingBody(&body);
    qCDebug(lcPropagateUpload) << body;
    if (_item->_httpErrorCode == 412) {
        propagator()->_journal->schedulePathForRemoteDiscovery(_item->_file);
        propagator()->_anotherSyncNeeded = true;
    }
    checkResettingErrors();

    auto status = classifyNetworkError(replyNetworkError(*job), _item->_httpErrorCode, &propagator()->_anotherSyncNeeded, body);
    if (_item->_httpErrorCode == 507) {
        const QString key = folderQuotaKey();
        // The refused size did not fit, so at most one byte less is assumed to. A refusal at 1000
        // bytes records 999, a later one at 800 lowers it to 799, and a refusal at 2000 for a file
        // already under way leaves 799.
        const qint64 fitted = _item->_size - 1;
        auto &quota = propagator()->_knownFolderQuota;
        quota.insert(key, quota.contains(key) ? qMin(quota.value(key), fitted) : fitted);
        status = SyncFileItem::DetailError;
        error = tr("Upload of %1 exceeds the quota for the folder").arg(Utility::octetsToString(_item->_size));
        Q_EMIT propagator()->insufficientRemoteStorage();
    }
    abortWithError(status, error);
}

void PropagateUploadCommon::checkResettingErrors()
{
    const int code = _item->_httpErrorCode;
    if (code != 412 && !propagator()->account()->capabilities().httpErrorCodesThatResetFailingChunkedUploads().contains(code)) {
        return;
    }
    auto info = propagator()->_journal->getUploadInfo(_item->_file);
    info._errorCount += 1;
    // The first three such errors raise the stored count to 1, 2 and 3 and keep the transfer's
    // state. The fourth replaces it with an empty entry, which also puts the count back to its
    // initial value.
    if (info._errorCount > 3) {
        qCInfo(lcPropagateUpload) << "Reset transfer of" << _item->_file << "due to repeated error" << code;
        info = SyncJournalDb::UploadInfo();
    } else {
        qCInfo(lcPropagateUpload) << "Error count for maybe-reset error" << code << "on file" << _item->_file << "is" << info._errorCount;
    }
    propagator()->_journal->setUploadInfo(_item->_file, info);
    propagator()->_journal->commit(QStringLiteral("Upload info"));
}

void PropagateUploadCommon::stopCountingAsSending()
{
    // Both done and askPermissionsThenFinalize come through here; the exchange lets only the first
    // of them report the end.
    if (std::exchange(_countedAsSending, false)) {
        propagator()->uploadPermissions()->uploadEnded(_item->_file);
    }
}

void PropagateUploadCommon::askPermissionsThenFinalize()
{
    stopCountingAsSending();
    // The shared fetcher is asked once per job. If finalize still finds no permissions after that,
    // the job sends its own request instead.
    if (std::exchange(_permissionsAsked, true)) {
        fetchPermissionsThenFinalize();
        return;
    }
    propagator()->uploadPermissions()->request(_item->_file, this, [this](const Optional<RemotePermissions> &permissions) {
        // The run or the job may have ended by the time the answer comes, and finalize must not be
        // entered for a finished job.
        if (propagator()->_abortRequested || state() == Finished) {
            return;
        }
        if (!permissions) {
            fetchPermissionsThenFinalize();
            return;
        }
        _item->_remotePerm = *permissions;
        finalize();
    });
    // The job holds no transfer slot while it waits: the next upload may start.
    propagator()->scheduleNextJob();
}

void PropagateUploadCommon::fetchPermissionsThenFinalize()
{
    qCWarning(lcPropagateUpload) << "PropagateUploadCommon::finalize: Missing permissions for" << propagator()->fullRemotePath(_item->_file);
    auto *job = new PropfindJob(
        propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), PropfindJob::Depth::Zero, this);
    trackJob(job);
    job->setProperties({privateProperty("permissions")});
    auto listed = std::make_shared<bool>(false);
    connect(job, &PropfindJob::directoryListingIterated, this, [this, listed](const QString &, const QMap<QString, QString> &properties) {
        *listed = true;
        _item->_remotePerm = RemotePermissions::fromServerString(properties.value(QStringLiteral("permissions")));
        finalize();
    });
    const auto failed = [this, listed] {
        // A multistatus that lists no entry ends here too, or the upload would never end.
        if (!*listed) {
            done(SyncFileItem::FatalError, tr("The server did not provide the file permissions"));
        }
    };
    connect(job, &PropfindJob::finishedWithError, this, failed);
    connect(job, &PropfindJob::finishedWithoutError, this, failed);
    job->start();
}

// Can run twice for one upload, first without permissions and again once they are there. Whatever
// stands before the permission test therefore has to tolerate repetition.
void PropagateUploadCommon::finalize()
{
    VX_ENFORCE(state() != Finished);
    if (!_quotaDeducted) {
        auto &quota = propagator()->_knownFolderQuota;
        const QString key = folderQuotaKey();
        if (quota.contains(key)) {
            quota[key] -= _item->_size;
        }
        // Set even if the folder had no entry. Should another upload record a quota while this one
        // waits for permissions, the second pass does not subtract a file that was stored before.
        // With an entry of 5000, a file of 1200 bytes leaves 3800.
        _quotaDeducted = true;
    }
    if (_item->_remotePerm.isNull()) {
        askPermissionsThenFinalize();
        return;
    }
    const auto result = propagator()->updateMetadata(*_item);
    if (!result) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return;
    }
    if (_item->instruction() == CSYNC_INSTRUCTION_NEW || _item->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE) {
        // Options made without a virtual-files object mean plain files, which have no pin state.
        const auto &vfs = propagator()->syncOptions()._vfs;
        const auto pin = vfs ? vfs->pinState(_item->_file) : Optional<PinState>();
        // The file was just uploaded from local content, which a pin of OnlineOnly would
        // contradict.
        if (pin && *pin == PinState::OnlineOnly) {
            vfs->setPinState(_item->_file, PinState::Unspecified);
        }
    }
    // An empty entry clears the stored transfer state. This happens only after the record was
    // written, so a failed write leaves that state in place.
    propagator()->_journal->setUploadInfo(_item->_file, SyncJournalDb::UploadInfo());
    propagator()->commitTransferRecord(QStringLiteral("upload file start"));
    done(SyncFileItem::Success);
}

} // namespace VXS
