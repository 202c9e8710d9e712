/*
 * Carries a hydration from the end of its download to the platform's acknowledgement.
 * downloadJobDone() either takes etag, time and checksum header from the reply and emits
 * downloadDone(), or answers the platform with an error or a restart. After a good download the
 * context waits for ensureContentChecksum(), which settles the checksum for the record and leads
 * on to validateTransmissionChecksum(). That reads the placeholder back, and its result goes out
 * as ACK_DATA before the validated record is stored and the context ends.
 */
#include "hydrationcontext.h"

#include "hydrationdevice.h"
#include "utility.h"
#include "validationdevice.h"
#include "vfs_win.h"

#include "common/checksums.h"
#include "common/syncfilestatus.h"
#include "libsync/account.h"
#include "libsync/filesystem.h"
#include "libsync/getfilejob.h"

#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    constexpr int httpNotFound = 404;
}

HydrationContext::HydrationContext(VfsWin *parent)
    : QObject(parent)
{
}

HydrationContext::~HydrationContext() = default;

VfsWin *HydrationContext::vfs() const
{
    // The constructor accepts only a VfsWin as parent, which makes the static cast valid as long
    // as the object is not given another parent.
    return static_cast<VfsWin *>(parent());
}

void HydrationContext::finish()
{
    deleteLater();
}

void HydrationContext::sendTransferError(const CfAPIUtil::CfOpdata &opdata, qint64 length, NTSTATUS status)
{
    // No buffer and offset 0: the failure covers length bytes from the start of the file, whatever
    // was transferred before.
    const HRESULT hr = executeTransferData(opdata, status, nullptr, 0, length);
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << "CfExecute error on signaling fetch error" << Utility::formatWinError(hr);
    }
}

void HydrationContext::transferDataError(NTSTATUS status)
{
    sendTransferError(_opdata, _device ? _device->end() : 0, status);
}

void HydrationContext::downloadJobDone()
{
    // _journal and _job are QPointers: either may have become null since the download started, so
    // both are tested before use.
    if (!_journal) {
        qCWarning(lcVfsWin) << "journal was destroyed before hydration finished";
        finish();
        return;
    }
    if (!_job) {
        qCWarning(lcVfsWin) << "GET job destroyed before downloadJobDone called";
        finish();
        return;
    }
    GETFileJob *job = _job;
    job->setParent(nullptr);
    const QNetworkReply *reply = job->reply();
    // A missing reply counts as a network error, which keeps the rawHeader() calls below off a
    // null pointer.
    const bool networkError = !reply || reply->error() != QNetworkReply::NoError;
    if (!networkError && job->errorStatus() == SyncFileItem::NoStatus) {
        // An empty etag, like a time of 0 below, leaves the value that the record already has.
        if (!job->etag().isEmpty()) {
            _record._etag = job->etag().toUtf8();
        }
        if (job->lastModified() != 0) {
            _record._modtime = job->lastModified();
        }
        _transmissionChecksumHeader = findBestChecksum(reply->rawHeader("VX-Checksum"));
        // Content-MD5 is only the fallback. It holds the bare value, so the type is put in front
        // to get the form of a checksum header: abc becomes MD5:abc. With neither header the field
        // stays empty.
        if (_transmissionChecksumHeader.isEmpty() && !reply->rawHeader("Content-MD5").isEmpty()) {
            _transmissionChecksumHeader = "MD5:" + reply->rawHeader("Content-MD5");
        }
        // Set before the signal, because directly connected slots run inside the emit and may read
        // it.
        _downloadFinished = true;
        Q_EMIT downloadDone();
        return;
    }
    if (_aborted) {
        qCDebug(lcVfsWin) << "GET job was aborted";
        return;
    }

    qCInfo(lcVfsWin) << "GET job error" << _record._path << "with error code" << job->httpStatusCode() << job->errorString();
    if (job->httpStatusCode() == httpNotFound) {
        qCDebug(lcVfsWin) << "Reporting file not in sync";
        transferDataError(STATUS_CLOUD_FILE_NOT_IN_SYNC);
    } else if (job->contentLength() == -1 || job->contentLength() == job->expectedContentLength()) {
        // The length is unknown (-1) or as expected, so the size does not explain the error and
        // the fetch simply fails.
        qCDebug(lcVfsWin) << "Reporting generic download failed";
        transferDataError(STATUS_CLOUD_FILE_UNSUCCESSFUL);
    } else {
        // The content length counts from the point where the job resumed. Resumed at 1000 with 500
        // bytes to come, the whole file has 1500.
        handleSizeMismatch(job->contentLength() + job->resumeStart());
    }
    finish();
}

void HydrationContext::handleSizeMismatch(qint64 newSize)
{
    // A record of 500 bytes against a new size of 0 stops here with an error. 500 against 700 goes
    // on: the journal gets 700 first, then the restart is sent with the same size.
    if (newSize == 0 && _record._fileSize != 0) {
        qCWarning(lcVfsWin) << "Metadata appears to be outdated, abort hydration" << _record._path;
        Q_EMIT vfs()->needSync();
        transferDataError(STATUS_CLOUD_FILE_NOT_IN_SYNC);
        return;
    }
    qCInfo(lcVfsWin) << "Data size and placeholder size don't match up, restarting…" << _record._path;
    _record._fileSize = newSize;
    (void)_journal->setFileRecord(_record);
    restartHydration(_opdata, _path, newSize);
}

void HydrationContext::ensureContentChecksum(qulonglong fileSize)
{
    const Account *account = vfs()->params().account;
    const CheckSums::Algorithm preferred = account ? account->capabilities().preferredUploadChecksumType() : CheckSums::Algorithm::SHA1;
    // A server checksum of the preferred type doubles as the content checksum, so the placeholder
    // is read once, for the validation. Otherwise it is read twice: first to compute the preferred
    // type for the record, then to validate what the server sent. The record may take the unproven
    // value here because it is stored only after a successful validation.
    if (!_transmissionChecksumHeader.isEmpty() && ChecksumHeader::parseChecksumHeader(_transmissionChecksumHeader).type() == preferred) {
        _record._checksumHeader = _transmissionChecksumHeader;
        validateTransmissionChecksum(fileSize);
        return;
    }
    auto device = std::make_unique<PlaceholderValidationDevice>(_opdata, 0, static_cast<qint64>(fileSize));
    auto *computation = new ComputeChecksum(this);
    computation->setChecksumType(preferred);
    // Passing this as the context object drops the connection when the hydration is destroyed, so
    // the lambda cannot run with a dangling this.
    connect(computation, &ComputeChecksum::done, this, [this, fileSize](CheckSums::Algorithm algorithm, const QByteArray &checksum) {
        _record._checksumHeader = ChecksumHeader(algorithm, checksum).makeChecksumHeader();
        validateTransmissionChecksum(fileSize);
    });
    computation->start(std::move(device));
}

void HydrationContext::validateTransmissionChecksum(qulonglong fileSize)
{
    // Needs a device of its own: the one used for computing the checksum was moved into that
    // computation.
    auto device = std::make_unique<PlaceholderValidationDevice>(_opdata, 0, static_cast<qint64>(fileSize));
    auto *validator = new ValidateChecksumHeader(this);
    connect(validator, &ValidateChecksumHeader::validated, this, [this, fileSize] {
        qCInfo(lcVfsWin) << "validation success:" << _record._path;
        // The platform must accept the data first; if it refuses, the validated record is not
        // written and the file is not reported as up to date.
        if (acknowledge(fileSize, STATUS_SUCCESS)) {
            storeValidatedRecord();
        }
        finish();
    });
    connect(validator, &ValidateChecksumHeader::validationFailed, this, [this, fileSize](const QString &error) {
        qCInfo(lcVfsWin) << "validation failed:" << _record._path << error;
        // The platform is told of the failure as well. The return value does not matter here, as
        // the context ends either way.
        acknowledge(fileSize, STATUS_CLOUD_FILE_VALIDATION_FAILED);
        finish();
    });
    validator->start(std::move(device), _transmissionChecksumHeader);
}

bool HydrationContext::acknowledge(qulonglong fileSize, NTSTATUS status)
{
    CF_OPERATION_INFO info = _opdata.operationInfo();
    // operationInfo() comes preset for a data transfer, so the type has to be replaced.
    info.Type = CF_OPERATION_TYPE_ACK_DATA;
    CF_OPERATION_PARAMETERS params;
    params.ParamSize = CF_SIZE_OF_OP_PARAM(AckData);
    params.AckData = {0, status, {}, {}};
    // One acknowledgement covers the whole file, from 0 to fileSize.
    params.AckData.Offset.QuadPart = 0;
    params.AckData.Length.QuadPart = static_cast<qint64>(fileSize);
    const HRESULT hr = CfExecute(&info, &params);
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << "CfExecute error" << Utility::formatWinError(hr);
        return false;
    }
    return true;
}

void HydrationContext::storeValidatedRecord()
{
    // The file takes the record's time and the record takes the file's inode before the row is
    // written, so that file and journal agree on both.
    FileSystem::setModTime(_path, _record._modtime);
    FileSystem::getInode(_path, &_record._inode);
    _record._type = ItemTypeFile;
    if (_journal) {
        (void)_journal->setFileRecord(_record);
    }
    vfs()->fileStatusChanged(_path, SyncFileStatus(SyncFileStatus::StatusUpToDate));
}

void restartHydration(const CfAPIUtil::CfOpdata &opdata, const QString &path, qint64 size)
{
    CF_OPERATION_INFO info = opdata.operationInfo();
    info.Type = CF_OPERATION_TYPE_RESTART_HYDRATION;
    CF_OPERATION_PARAMETERS params;
    params.ParamSize = CF_SIZE_OF_OP_PARAM(RestartHydration);
    params.RestartHydration = {0, nullptr, nullptr, 0};
    // Declared outside the condition because params may point to it until CfExecute returns.
    CF_FS_METADATA metadata;
    // The metadata holds times and attributes beside the size, so the current ones are read first
    // and handed back with the new size. With an empty path or size -1 the pointer stays null.
    if (!path.isEmpty() && size != -1) {
        const auto basicInfo = CfAPIUtil::getBasicInfo(path, &metadata.BasicInfo);
        if (!basicInfo) {
            qCWarning(lcVfsWin) << "Could not read the file information of" << path << Utility::formatWinError(basicInfo.error());
            return;
        }
        metadata.FileSize.QuadPart = size;
        params.RestartHydration.FsMetadata = &metadata;
    }
    const HRESULT hr = CfExecute(&info, &params);
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << "CfExecute error on restart hydration" << Utility::formatWinError(hr);
    }
}

} // namespace VXS
