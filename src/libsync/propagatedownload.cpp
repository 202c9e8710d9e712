/*
 * Brings one server file to its local place: the content goes into a temporary file in the
 * target's directory, is checked, and is then renamed over the target and recorded in the journal.
 * start settles dehydrations, virtual files and conflicts with equal content without a transfer;
 * the rest pass through startDownload and startFullDownload to the request. Its end leads from
 * slotGetFinished through the length and checksum checks to downloadFinished and
 * updateMetadataKnowingInode. The steps share _item, _tmpFile, _resumeStart and _job. A step that
 * ends the job calls done, and its caller must return without touching the transfer again.
 */
#include "propagatedownload.h"

#include "account.h"
#include "capabilities.h"
#include "filesystem.h"
#include "getfilejob.h"
#include "propagateremotedelete.h"
#include "theme.h"
#include "vornrecallfeature.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    // The default threshold is info, so the qCDebug lines stay silent until the category is
    // enabled for debugging.
    Q_LOGGING_CATEGORY(lcPropagateDownload, "sync.propagator.download", QtInfoMsg)

    const QString recallFileName = QStringLiteral(".sys.admin#recall#");

    /** Room in a 254-character name for the dot, the ".~" and eight hex digits (and a slash). */
    constexpr int tmpNameOverhead = 12;
    constexpr int maxTmpNameLength = 254;

    /** The URL without its query, which for signed links holds the credentials. */
    QString withoutQuery(const QString &url)
    {
        // User info and fragment are dropped as well, since the result is written to the log.
        return QUrl::fromUserInput(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
    }

    bool isRecallFile(const SyncFileItem &item)
    {
        // The slash makes the whole last path component match: "docs/.sys.admin#recall#" does, a
        // name that merely ends in the same characters does not.
        return item._file == recallFileName || item._file.endsWith(QLatin1Char('/') + recallFileName);
    }
}

// The name keeps the directory of the target, so the final rename does not have to cross into
// another directory: "docs/a.txt" becomes something like "docs/.a.txt.~1f3c". The random part
// keeps a new download from meeting the leftovers of an earlier one.
QString createDownloadTmpFileName(const QString &previous)
{
    const int slash = previous.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash >= 0 ? previous.left(slash) : QString();
    const QString name = slash >= 0 ? previous.mid(slash + 1) : previous;
    // A name of 20 characters is kept whole. One of 250 gives min(262, 254) - 12 = 242, so its
    // last eight characters are cut and the finished name still fits.
    const int kept = std::min<qsizetype>(name.size() + tmpNameOverhead, maxTmpNameLength) - tmpNameOverhead;
    const QString keptName = name.left(kept);
    const QString hex = QString::number(QRandomGenerator::global()->generate() % 0xFFFFFFFFu, 16);
    if (!dir.isEmpty()) {
        // All parts are filled in by one call, so a file name that contains "%3" is not taken for
        // a placeholder.
        return QStringLiteral("%1/.%2.~%3").arg(dir, keptName, hex);
    }
    return QStringLiteral(".%1.~%2").arg(keptName, hex);
}

qint64 PropagateDownloadFile::committedDiskSpace() const
{
    if (_state != Running) {
        return 0;
    }
    // The bytes still to be written: a size of 1000 resumed at 300 with 200 received leaves 500.
    // The clamp keeps a body longer than announced from giving a negative amount.
    return std::clamp<qint64>(_item->_size - _resumeStart - _receivedBytes, 0, _item->_size);
}

void PropagateDownloadFile::abort(PropagatorJob::AbortType abortType)
{
    abortRequestOf(*this, _job, abortType);
}

// Runs a second time when a direct download fails, since handleFailedRequest calls it again; what
// it sets up must therefore bear repeating.
void PropagateDownloadFile::start()
{
    if (propagator()->_abortRequested) {
        return;
    }
    _downloadTimer.start();
    // Kept from the first start, because slotGetFinished may replace the item's etag with the one
    // in the reply. receivedWholeBody compares the two to learn whether the discovered size still
    // applies.
    if (_discoveredEtag.isNull()) {
        _discoveredEtag = _item->_etag;
    }
    const QString path = propagator()->fullLocalPath(_item->_file);
    Vfs *vfs = propagator()->syncOptions()._vfs.data();

    if (_item->_type == ItemTypeVirtualFileDehydration) {
        // Giving up the content of a file edited since discovery would lose the edit, so this test
        // precedes the others.
        if (FileSystem::fileChanged(QFileInfo(path), _item->_previousSize, _item->_previousModtime)) {
            propagator()->_anotherSyncNeeded = true;
            done(SyncFileItem::SoftError, tr("File has changed since discovery"));
        } else if (FileSystem::isFileLocked(path, FileSystem::LockMode::Exclusive)) {
            Q_EMIT propagator()->seenLockedFile(path, FileSystem::LockMode::Exclusive);
            done(SyncFileItem::SoftError, tr("Failed to free up space, the file %1 is currently in use").arg(path));
        } else if (_item->instruction() == CSYNC_INSTRUCTION_CONFLICT) {
            keepWrittenBytesAndDehydrate();
        } else {
            qCDebug(lcPropagateDownload) << "dehydrating file" << _item->_file;
            // No content is fetched for a dehydration; the propagator's updateMetadata does the
            // remaining work.
            updateMetadata(false);
        }
        return;
    }

    // Options made without a virtual-files object mean plain files, as with the backend switched off.
    if ((!vfs || vfs->mode() == Vfs::Off) && _item->_type == ItemTypeVirtualFile) {
        qCWarning(lcPropagateDownload) << "ignored virtual file type of" << _item->_file;
        _item->_type = ItemTypeFile;
    }
    if (_replaceExisting) {
        deleteExistingFolder();
        // deleteExistingFolder returns nothing; a failure shows in the state that done has set.
        if (_state == Finished) {
            return;
        }
    }

    if (_item->_type == ItemTypeVirtualFile) {
        qCDebug(lcPropagateDownload) << "creating virtual file" << _item;
        if (endOnLocalNameClash(tr("File %1 can not be downloaded because of a local file name clash with %2!"))) {
            return;
        }
        // The directory is removed only for a conflict item, and the conflict remains one only if
        // that removal was refused.
        const bool isConflict = _item->instruction() == CSYNC_INSTRUCTION_CONFLICT && QFileInfo(path).isDir()
            && !propagator()->removeDirectoryWithNothingToKeep(path);
        if (isConflict) {
            QString error;
            if (!propagator()->createConflict(_item, &error)) {
                done(SyncFileItem::SoftError, error);
                return;
            }
        }
        // vfs is not null here: without it the type was turned into a plain file above.
        const auto created = vfs->createPlaceholder(*_item);
        if (!created) {
            done(SyncFileItem::NormalError, created.error());
            return;
        }
        updateMetadata(isConflict);
        return;
    }

    // Equal sizes on both sides may mean equal content. Hashing the local file is tried first
    // because a match saves the whole transfer.
    if (_item->instruction() == CSYNC_INSTRUCTION_CONFLICT && _item->_size == _item->_previousSize && !_item->_checksumHeader.isEmpty()
        && conflictChecksumCanBeTrusted()) {
        qCDebug(lcPropagateDownload) << _item << "may not need download, computing checksum";
        auto *computeChecksum = new ComputeChecksum(this);
        computeChecksum->setChecksumType(ChecksumHeader::parseChecksumHeader(_item->_checksumHeader).type());
        connect(computeChecksum, &ComputeChecksum::done, this, &PropagateDownloadFile::conflictChecksumComputed);
        // Counted as active while the checksum is computed; conflictChecksumComputed takes it off
        // again.
        joinActiveJobs();
        computeChecksum->start(path);
        return;
    }
    startDownload();
}

void PropagateDownloadFile::keepWrittenBytesAndDehydrate()
{
    // Another program wrote into a placeholder whose content was never here:
    // its bytes stay as a conflict file, the placeholder takes the server's file again.
    QString error;
    // The copy must succeed before anything touches the placeholder, or the written bytes would be
    // lost.
    if (!propagator()->createConflictCopy(_item, &error)) {
        done(SyncFileItem::SoftError, error);
        return;
    }
    qCInfo(lcPropagateDownload) << "kept what was written into the placeholder" << _item->_file << "as a conflict file";
    // An empty etag marks an item without a server version.
    if (_item->_etag.isEmpty()) {
        dropPlaceholderOfAGoneServerFile();
        return;
    }
    updateMetadata(true);
}

void PropagateDownloadFile::dropPlaceholderOfAGoneServerFile()
{
    // No server version is left for the placeholder to stand for: made again,
    // it would hold nothing anyone could open, and its row would vouch for a
    // file the server no longer has.
    QString error;
    // The file goes before its record: if the removal fails, the record is still there and matches
    // what is on disk.
    if (!FileSystem::remove(propagator()->fullLocalPath(_item->_file), &error)) {
        done(SyncFileItem::SoftError, error);
        return;
    }
    propagator()->_journal->deleteFileRecord(propagator()->recordPath(_item->_originalFile));
    propagator()->_journal->commit(QStringLiteral("placeholder of a gone server file"));
    done(SyncFileItem::Conflict);
}

// Decides whether a matching checksum may stand in for a download. The header starts with its
// type, as in "SHA1:...", so a prefix test on the upper-cased text is enough. For a type outside
// the list, equal modification times are required on top of the equal sizes the caller has
// checked.
bool PropagateDownloadFile::conflictChecksumCanBeTrusted() const
{
    const QByteArray type = _item->_checksumHeader.toByteArray().toUpper();
    for (const char *trusted : {"SHA3-256", "SHA256", "SHA1", "MD5"}) {
        if (type.startsWith(trusted)) {
            return true;
        }
    }
    qCWarning(lcPropagateDownload) << _item->_checksumHeader << "is considered unsave";
    return _item->_modtime == _item->_previousModtime;
}

// A return value of true means done has been called already. The message needs %1 for the item's
// own name and %2 for the one it clashes with.
bool PropagateDownloadFile::endOnLocalNameClash(const QString &message)
{
    const auto clash = propagator()->localFileNameClash(_item->_file);
    if (!clash) {
        return false;
    }
    done(SyncFileItem::NormalError, message.arg(QDir::toNativeSeparators(_item->_file), QDir::toNativeSeparators(*clash)));
    return true;
}

void PropagateDownloadFile::deleteExistingFolder()
{
    const QString existing = propagator()->fullLocalPath(_item->_file);
    if (!QFileInfo(existing).isDir()) {
        return;
    }
    if (propagator()->removeDirectoryWithNothingToKeep(existing)) {
        return;
    }
    QDir dir(existing);
    if (dir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) {
        qCDebug(lcPropagateDownload) << "deleting existing dir" << existing << "to replace it with a file";
        // rmdir refuses a directory that is not empty, so a file that appears after the listing
        // above is not lost; the case falls through to createConflict.
        if (QDir().rmdir(existing)) {
            return;
        }
    }
    QString error;
    if (!propagator()->createConflict(_item, &error)) {
        done(SyncFileItem::NormalError, error);
    }
}

void PropagateDownloadFile::conflictChecksumComputed(CheckSums::Algorithm checksumType, const QByteArray &checksum)
{
    leaveActiveJobs();
    // Type and value must both agree; a checksum that could not be computed therefore leads to a
    // normal download.
    if (ChecksumHeader::parseChecksumHeader(_item->_checksumHeader) != ChecksumHeader(checksumType, checksum)) {
        startDownload();
        return;
    }
    qCDebug(lcPropagateDownload) << _item << "remote and local checksum match";
    const QString fn = propagator()->fullLocalPath(_item->_file);
    if (_item->_modtime != _item->_previousModtime) {
        FileSystem::setModTime(fn, _item->_modtime);
    }
    // Read back because the file system may store a coarser time than was asked for; the journal
    // must hold what a later run will read.
    _item->_modtime = FileSystem::getModTime(fn);
    updateMetadata(false);
}

void PropagateDownloadFile::startDownload()
{
    // Asked again because computing the conflict checksum may have taken a while since start.
    if (propagator()->_abortRequested) {
        return;
    }
    if (endOnLocalNameClash(tr("File %1 can not be downloaded because of a local file name clash with %2!"))) {
        return;
    }
    const QString target = propagator()->fullLocalPath(_item->_file);
    if (FileSystem::isFileLocked(target, FileSystem::LockMode::Exclusive)) {
        Q_EMIT propagator()->seenLockedFile(target, FileSystem::LockMode::Exclusive);
        done(SyncFileItem::SoftError, tr("The file %1 is currently in use").arg(QDir::toNativeSeparators(_item->_file)));
        return;
    }
    propagator()->reportProgress(*_item, 0);

    // A row reserved ahead of this job is committed already and names a new file.
    QString tmpFileName = propagator()->takeReservedDownloadRow(_item->_file);
    const bool rowCommitted = !tmpFileName.isEmpty();
    // A default DownloadInfo is not valid, so with a reserved row the resume branch below is
    // skipped and the journal is not queried.
    const auto info = rowCommitted ? SyncJournalDb::DownloadInfo() : propagator()->_journal->getDownloadInfo(_item->_file);
    if (info._valid) {
        if (info._etag != _item->_etag) {
            // The server file changed since the partial download: its bytes are of no use.
            FileSystem::remove(propagator()->fullLocalPath(info._tmpfile));
            propagator()->_journal->setDownloadInfo(_item->_file, SyncJournalDb::DownloadInfo());
        } else {
            // Same server version: the old temporary file is continued, and its etag goes along
            // with the request.
            tmpFileName = info._tmpfile;
            _resumeEtag = QString::fromUtf8(info._etag);
        }
    }
    // Reached with an empty name both when there was no row and when the row was discarded above.
    if (tmpFileName.isEmpty()) {
        tmpFileName = createDownloadTmpFileName(_item->_file);
    }
    const QString tmpPath = propagator()->fullLocalPath(tmpFileName);
    _tmpFile.setFileName(tmpPath);
    // Registered before the file is opened and written, so that checksumOfContents can later
    // answer from what was streamed instead of reading the file again.
    _tmpFile.addChecksumType(contentChecksumType());
    // Mostly the name is new: creating the file only where nothing stands tells
    // in the same call that there is nothing to resume. Whatever stands there
    // (a partial download, or anything else) is opened as it always was.
    _resumeStart = 0;
    // If openExistingTmpFile returns false, it has ended the job or handed it to downloadFinished,
    // and nothing more may be done here.
    if (!_tmpFile.open(QIODevice::Append | QIODevice::Unbuffered | QIODevice::NewOnly) && !openExistingTmpFile(rowCommitted)) {
        return;
    }
    FileSystem::setFileHidden(tmpPath, true);

    const auto diskSpace = propagator()->diskSpaceCheck();
    if (diskSpace != TessarynPropagator::DiskSpaceOk) {
        if (diskSpace == TessarynPropagator::DiskSpaceFailure) {
            done(SyncFileItem::DetailError, tr("The download would reduce free local disk space below the limit"));
            Q_EMIT propagator()->insufficientLocalStorage();
        } else {
            done(SyncFileItem::FatalError, tr("Free space on disk is less than %1").arg(Utility::octetsToString(criticalFreeSpaceLimit())));
        }
        // A partial download is worth keeping for a later run, so the file and its row go only if
        // nothing had been received before.
        if (_resumeStart == 0) {
            _tmpFile.close();
            FileSystem::remove(tmpPath);
            forgetUnusedRow(rowCommitted);
        }
        return;
    }
    // The reserved row already names this temporary file, which saves writing and committing one
    // here.
    if (rowCommitted) {
        startFullDownload();
        return;
    }

    SyncJournalDb::DownloadInfo row;
    row._tmpfile = tmpFileName;
    row._etag = _item->_etag;
    row._errorCount = 0;
    row._valid = true;
    propagator()->_journal->setDownloadInfo(_item->_file, row);
    // Committed at once: after a crash the row either resumes the download or
    // lets the next run remove the temporary file it names.
    propagator()->_journal->commit(QStringLiteral("download file start"));
    startFullDownload();
}

// Sets _resumeStart from the size of what is there and opens it for appending. False means the
// caller has to stop.
bool PropagateDownloadFile::openExistingTmpFile(bool rowCommitted)
{
    const QString tmpPath = _tmpFile.fileName();
    // One look tells both what a resumed download holds and whether the file is there.
    const QFileInfo tmpInfo(tmpPath);
    _resumeStart = tmpInfo.size();
    // With a size of 1000 and 1000 bytes present there is nothing left to request. An expected
    // size of 0 does not take this way, since an empty file says nothing about an earlier
    // download.
    if (_resumeStart > 0 && _resumeStart == _item->_size) {
        qCInfo(lcPropagateDownload) << "File is already complete, no need to download";
        downloadFinished();
        return false;
    }

    // downloadFinished gives the temporary file the target's permissions before the rename. If the
    // run ended in between, the leftover may be read-only and could not be opened for appending.
    if (tmpInfo.exists()) {
        FileSystem::setFileReadOnly(tmpPath, false);
    }
    if (!_tmpFile.open(QIODevice::Append | QIODevice::Unbuffered)) {
        qCWarning(lcPropagateDownload) << "could not open temporary file" << tmpPath;
        forgetUnusedRow(rowCommitted);
        done(SyncFileItem::NormalError, _tmpFile.errorString());
        return false;
    }
    return true;
}

void PropagateDownloadFile::forgetUnusedRow(bool rowCommitted)
{
    // Without its file the reserved row would only send the next run looking for it.
    if (rowCommitted) {
        propagator()->_journal->setDownloadInfo(_item->_file, SyncJournalDb::DownloadInfo());
    }
}

// Requests the content from the direct link if the item has one, otherwise from the server's
// WebDAV path. Both write into _tmpFile and carry the same resume position.
void PropagateDownloadFile::startFullDownload()
{
    QMap<QByteArray, QByteArray> headers;
    if (_item->directDownloadUrl().isEmpty()) {
        _job = new GETFileJob(propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), &_tmpFile,
            headers, _resumeEtag, _resumeStart, this);
    } else {
        qCInfo(lcPropagateDownload) << "directDownloadUrl given for " << _item->_file << withoutQuery(_item->directDownloadUrl());
        if (!_item->directDownloadCookies().isEmpty()) {
            headers.insert(QByteArrayLiteral("Cookie"), _item->directDownloadCookies().toUtf8());
        }
        _job = new GETFileJob(propagator()->account(), QUrl::fromUserInput(_item->directDownloadUrl()), QString(), &_tmpFile, headers,
            _resumeEtag, _resumeStart, this);
    }
    // A resumed request brings just the rest: size 1000 with 300 present leaves 700.
    _job->setExpectedContentLength(_item->_size - _resumeStart);
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateDownloadFile::slotGetFinished);
    connect(_job.data(), &GETFileJob::downloadProgress, this, &PropagateDownloadFile::slotDownloadProgress);
    joinActiveJobs();
    _job->start();
}

void PropagateDownloadFile::slotDownloadProgress(qint64 received, qint64 total)
{
    Q_UNUSED(total)
    if (!_job) {
        return;
    }
    _receivedBytes = received;
    // The request counts its own bytes from 0, so the resumed part is added to report progress on
    // the whole file.
    propagator()->reportProgress(*_item, _resumeStart + received);
}

void PropagateDownloadFile::deleteTmpFileAndDownloadInfo()
{
    // Closed first, since an open file cannot be removed on some platforms. Storing a default
    // DownloadInfo clears the row.
    _tmpFile.close();
    FileSystem::remove(_tmpFile.fileName());
    propagator()->_journal->setDownloadInfo(_item->_file, SyncJournalDb::DownloadInfo());
}

void PropagateDownloadFile::slotGetFinished()
{
    leaveActiveJobs();
    // Comes before the error branch because handleFailedRequest takes the HTTP status from the
    // item.
    recordReplyInItem(*_item, *_job);
    if (replyNetworkError(*_job) != QNetworkReply::NoError) {
        handleFailedRequest();
        return;
    }

    // The reply may carry a newer version than discovery saw; etag and modification time must then
    // describe the content that actually arrived.
    if (!_job->etag().isEmpty()) {
        _item->_etag = Utility::toUtf8Exact(_job->etag());
    }
    if (_job->lastModified() != 0) {
        _item->_modtime = _job->lastModified();
    }
    _tmpFile.close();
    // Nothing of ours changes the closed file while it is checked: one size read
    // serves the length, the emptiness and the streamed checksum checks.
    _tmpFileSize = _tmpFile.size();
    if (!receivedWholeBody()) {
        return;
    }
    // The length check accepts an empty file when the reply declares a length of 0, so an empty
    // result for a file announced with content is caught here.
    if (_tmpFileSize == 0 && _item->_size > 0) {
        FileSystem::remove(_tmpFile.fileName());
        done(SyncFileItem::NormalError,
            tr("The downloaded file is empty despite the server announced it should have been %1.").arg(Utility::octetsToString(_item->_size)));
        return;
    }
    recordConflictHeaders();
    validateTransmissionChecksum();
}

// Sorts out a failed request in a fixed order: drop a useless temporary file, retry a failed
// direct link through the server, then choose status and text for done.
void PropagateDownloadFile::handleFailedRequest()
{
    const auto error = replyNetworkError(*_job);
    const int httpCode = _item->_httpErrorCode;
    // Status 416 means the requested range cannot be served, which concerns us only if we asked
    // for a range.
    const bool badRange = _job->resumeStart() > 0 && httpCode == 416;
    if (badRange) {
        qCWarning(lcPropagateDownload) << "server replied 416 to our range request, trying again without";
        propagator()->_anotherSyncNeeded = true;
    }
    const bool notFound = httpCode == 404;
    if (notFound) {
        qCWarning(lcPropagateDownload) << "server replied 404, assuming file was deleted";
    }
    // An empty file, one the server cannot continue and one whose source is gone are of no use.
    // Other partial content stays for resuming.
    if (_tmpFile.exists() && (_tmpFile.size() == 0 || badRange || notFound)) {
        deleteTmpFileAndDownloadInfo();
    }

    // A cancelled request must not start again. Clearing the link sends the second attempt to the
    // server, so this branch cannot be taken twice for one link.
    if (!_item->directDownloadUrl().isEmpty() && error != QNetworkReply::OperationCanceledError) {
        qCWarning(lcPropagateDownload) << "direct download of" << _item->_file << "failed, retrying through the server";
        _item->clearDirectDownloadUrl();
        // Whatever arrived stays: the restart resumes from it.
        _tmpFile.close();
        start();
        return;
    }

    SyncFileItem::Status status = SyncFileItem::NoStatus;
    if (badRange) {
        status = SyncFileItem::SoftError;
    } else if (notFound) {
        status = SyncFileItem::SoftError;
        // Has the next discovery look at this path on the server again instead of relying on the
        // journal.
        propagator()->_journal->schedulePathForRemoteDiscovery(_item->_file);
    }

    QByteArray errorBody;
    QString errorString;
    if (notFound) {
        errorString = tr("File was deleted from server");
    } else if (httpCode >= 400) {
        // Also fills errorBody, which classifyNetworkError reads below, so the text is fetched
        // before the status is chosen.
        errorString = _job->errorStringParsingBody(&errorBody);
    } else {
        errorString = _job->errorString();
    }
    if (status == SyncFileItem::NoStatus) {
        // A status set by the request itself takes precedence over one derived from the network
        // error.
        status = _job->errorStatus() != SyncFileItem::NoStatus
            ? _job->errorStatus()
            : classifyNetworkError(error, httpCode, &propagator()->_anotherSyncNeeded, errorBody);
    }
    done(status, errorString);
}

bool PropagateDownloadFile::receivedWholeBody()
{
    QNetworkReply *reply = _job->reply();
    const qint64 tmpSize = _tmpFileSize;
    const QByteArray lengthHeader = reply->rawHeader("Content-Length");
    bool hasSize = false;
    // A missing header gives 0 with hasSize false, which is how it differs from a declared length
    // of 0.
    const qint64 bodySize = lengthHeader.toLongLong(&hasSize);
    const bool compressedOverHttp2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool()
        && QList<QByteArray>{"gzip", "deflate"}.contains(reply->rawHeader("content-encoding").toLower());
    // Content-Length counts the compressed bytes while the file holds the unpacked ones, so the
    // two cannot be compared.
    if (compressedOverHttp2) {
        return true;
    }
    if (hasSize && tmpSize > 0 && bodySize == 0) {
        qCDebug(lcPropagateDownload) << bodySize << tmpSize << _job->resumeStart();
        FileSystem::remove(_tmpFile.fileName());
        done(SyncFileItem::SoftError, tr("Broken webserver returned empty content length for non-empty file on resume"));
        return false;
    }
    // Resumed at 300 with a body of 700, the file must hold 1000; at 900 it is short. The file and
    // its row stay after a shortfall, so a later run can continue from there.
    bool shortfall = bodySize > 0 && bodySize != tmpSize - _job->resumeStart();
    if (!hasSize && _item->_etag == _discoveredEtag && tmpSize != _item->_size) {
        // Without a length a body cut in transit can look complete; the size
        // discovery reported for this very version is the only measure left.
        shortfall = true;
    }
    if (shortfall) {
        qCDebug(lcPropagateDownload) << bodySize << "!=" << tmpSize << _job->resumeStart() << _item->_size;
        propagator()->_anotherSyncNeeded = true;
        done(SyncFileItem::SoftError, tr("The file could not be downloaded completely."));
        return false;
    }
    return true;
}

void PropagateDownloadFile::recordConflictHeaders()
{
    QNetworkReply *reply = _job->reply();
    if (reply->rawHeader("VX-Conflict") != "1") {
        return;
    }
    // Merely collected here; downloadFinished stores the record once the file stands in its place.
    _conflictRecord._path = _item->_file.toUtf8();
    _conflictRecord._initialBasePath = reply->rawHeader("VX-ConflictInitialBasePath");
    _conflictRecord._baseFileId = reply->rawHeader("VX-ConflictBaseFileId");
    _conflictRecord._baseEtag = reply->rawHeader("VX-ConflictBaseEtag");
    const QByteArray mtime = reply->rawHeader("VX-ConflictBaseMtime");
    if (!mtime.isEmpty()) {
        _conflictRecord._baseModtime = mtime.toLongLong();
    }
}

void PropagateDownloadFile::validateTransmissionChecksum()
{
    QNetworkReply *reply = _job->reply();
    auto *validator = new ValidateChecksumHeader(this);
    connect(validator, &ValidateChecksumHeader::validated, this, &PropagateDownloadFile::transmissionChecksumValidated);
    connect(validator, &ValidateChecksumHeader::validationFailed, this, &PropagateDownloadFile::slotChecksumFail);
    QByteArray header = findBestChecksum(reply->rawHeader("VX-Checksum"));
    const QByteArray contentMd5 = reply->rawHeader("Content-MD5");
    // Content-MD5 carries a bare value, so the type is put in front to give it the form the header
    // parser expects.
    if (header.isEmpty() && !contentMd5.isEmpty()) {
        header = "MD5:" + contentMd5;
    }
    const auto expected = ChecksumHeader::parseChecksumHeader(header);
    // The size is passed along so that a streamed checksum can be matched with the file on disk.
    // Without one, the validator reads the file itself.
    const auto streamed = expected.isValid() ? _tmpFile.checksumOfContents(expected.type(), _tmpFileSize) : std::nullopt;
    if (streamed) {
        validator->validateComputed(header, *streamed);
    } else {
        validator->start(_tmpFile.fileName(), header);
    }
}

// The type the journal should hold, with the two values that cannot be computed both reduced to
// NONE. startDownload registers this type for streaming, so transmissionChecksumValidated can
// usually find its result ready.
CheckSums::Algorithm PropagateDownloadFile::contentChecksumType() const
{
    const auto preferred = propagator()->account()->capabilities().preferredUploadChecksumType();
    const bool computable = preferred != CheckSums::Algorithm::PARSE_ERROR && preferred != CheckSums::Algorithm::NONE;
    return computable ? preferred : CheckSums::Algorithm::NONE;
}

void PropagateDownloadFile::transmissionChecksumValidated(CheckSums::Algorithm checksumType, const QByteArray &checksum)
{
    const auto preferred = contentChecksumType();
    // One checksum serves both purposes if the server sent the preferred type or there is no
    // preference. An MD5 from the server with SHA1 preferred needs a second value, taken from the
    // stream or computed from the file.
    if (checksumType == preferred || preferred == CheckSums::Algorithm::NONE) {
        contentChecksumComputed(checksumType, checksum);
        return;
    }
    if (const auto streamed = _tmpFile.checksumOfContents(preferred, _tmpFileSize)) {
        // What ComputeChecksum reports for the same bytes.
        contentChecksumComputed(streamed->isEmpty() ? CheckSums::Algorithm::PARSE_ERROR : preferred, *streamed);
        return;
    }
    // The journal keeps the content checksum of the preferred type; one pass over the file gives it.
    auto *computeChecksum = new ComputeChecksum(this);
    computeChecksum->setChecksumType(preferred);
    connect(computeChecksum, &ComputeChecksum::done, this, &PropagateDownloadFile::contentChecksumComputed);
    computeChecksum->start(_tmpFile.fileName());
}

void PropagateDownloadFile::contentChecksumComputed(CheckSums::Algorithm checksumType, const QByteArray &checksum)
{
    // Replaces the checksum known from discovery by the one of the content received.
    _item->_checksumHeader = ChecksumHeader(checksumType, checksum).makeChecksumHeader();
    downloadFinished();
}

void PropagateDownloadFile::slotChecksumFail(const QString &errorMessage)
{
    // Removed so that the next run does not resume from bytes that failed the check.
    FileSystem::remove(_tmpFile.fileName());
    propagator()->_anotherSyncNeeded = true;
    done(SyncFileItem::SoftError, errorMessage);
}

void PropagateDownloadFile::downloadFinished()
{
    const QString fn = propagator()->fullLocalPath(_item->destination());
    const QString tmpPath = _tmpFile.fileName();
    if (endOnLocalNameClash(tr("File %1 cannot be saved because of a local file name clash with %2!"))) {
        return;
    }
    // Coarse file-system timestamps must not make the next run see a change.
    FileSystem::setModTime(tmpPath, _item->_modtime);
    // The time actually stored is what the record must hold, as in conflictChecksumComputed.
    _item->_modtime = FileSystem::getModTime(tmpPath);

    // One look at the target, used for all decisions below up to the rename.
    const bool existing = FileSystem::fileExists(fn);
    if (existing) {
        const auto targetPermissions = QFile::permissions(fn);
        // The rename puts the temporary file's permissions in the target's place, so they are
        // carried over beforehand, and written only if they differ.
        if (QFile::permissions(tmpPath) != targetPermissions) {
            QFile::setPermissions(tmpPath, targetPermissions);
        }
        // Applied to the temporary file before the rename, while the target is still untouched and
        // a failure changes nothing the user sees.
        const auto placeholder = propagator()->updatePlaceholder(*_item, tmpPath, fn);
        if (!placeholder) {
            done(SyncFileItem::NormalError, placeholder.error());
            return;
        }
        if (*placeholder == Vfs::ConvertToPlaceholderResult::Locked) {
            done(SyncFileItem::SoftError, tr("The file %1 is currently in use").arg(_item->_file));
            return;
        }
    }

    const bool conflict = _item->instruction() == CSYNC_INSTRUCTION_CONFLICT;
    const bool directoryRemoved = conflict && QFileInfo(fn).isDir() && propagator()->removeDirectoryWithNothingToKeep(fn);
    // isDir is asked before fileEquals, since a directory has no content to compare. A conflict
    // whose two files are equal is none, and the target is simply replaced.
    const bool isConflict = conflict && !directoryRemoved && (QFileInfo(fn).isDir() || !FileSystem::fileEquals(fn, tmpPath));
    if (directoryRemoved) {
        // Nothing of the user's was in the directory: the file takes its place.
    } else if (isConflict) {
        QString error;
        if (!propagator()->createConflict(_item, &error)) {
            done(SyncFileItem::SoftError, error);
            return;
        }
    } else if (existing && FileSystem::fileChanged(QFileInfo(fn), _item->_previousSize, _item->_previousModtime)) {
        // The local edit is not overwritten; the next run handles it.
        propagator()->_anotherSyncNeeded = true;
        done(SyncFileItem::SoftError, tr("File has changed since discovery"));
        return;
    }

    // A target that was not there is held by nobody: the look above answered for it.
    if (existing && FileSystem::isFileLocked(fn, FileSystem::LockMode::Exclusive)) {
        Q_EMIT propagator()->seenLockedFile(fn, FileSystem::LockMode::Exclusive);
        // The finished temporary file is left in place with its row, so a later run can find it
        // complete in openExistingTmpFile and come straight back here.
        done(SyncFileItem::SoftError, tr("The file %1 is currently in use").arg(fn));
        return;
    }
    QString renameError;
    // A missing target that is no conflict was looked at last by the check above.
    const auto destination = existing || isConflict ? FileSystem::RenameDestination::Unchecked : FileSystem::RenameDestination::SeenAbsent;
    // The record written below reaches the disk only after this name does.
    if (!FileSystem::uncheckedRenameReplace(tmpPath, fn, &renameError, FileSystem::NameDurability::WithJournal, destination)) {
        qCWarning(lcPropagateDownload) << "Rename failed:" << tmpPath << "=>" << fn << "with error:" << renameError;
        propagator()->_anotherSyncNeeded = true;
        done(SyncFileItem::SoftError, renameError);
        return;
    }
    // startDownload hid the temporary file, and the attribute may travel with the rename.
    FileSystem::setFileHidden(fn, false);
    // One look at the file in its place gives the item's size and the journal's identifier.
    qint64 placedSize = 0;
    quint64 placedInode = 0;
    std::optional<quint64> inodeOnDisk;
    if (FileSystem::getSizeAndInode(fn, &placedSize, &placedInode)) {
        inodeOnDisk = placedInode;
    } else {
        qCWarning(lcPropagateDownload) << "could not read size and identifier of" << fn;
    }
    _item->_size = placedSize;
    // Written after the rename, so the journal does not describe a conflict file that never
    // reached its name.
    if (_conflictRecord.isValid()) {
        propagator()->_journal->setConflictRecord(_conflictRecord);
    }
    updateMetadataKnowingInode(isConflict, inodeOnDisk);
}

void PropagateDownloadFile::updateMetadata(bool isConflict)
{
    // For the ways that placed no file by rename: the identifier is unknown here and is left to
    // the propagator.
    updateMetadataKnowingInode(isConflict, std::nullopt);
}

void PropagateDownloadFile::updateMetadataKnowingInode(bool isConflict, std::optional<quint64> inodeOnDisk)
{
    const auto result = propagator()->updateMetadata(*_item, inodeOnDisk);
    if (!result) {
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return;
    }
    // The row goes only after the file's record has been accepted; if that fails, the row stays
    // for the next run. Both changes precede commitTransferRecord.
    propagator()->_journal->setDownloadInfo(_item->_file, SyncJournalDb::DownloadInfo());
    propagator()->commitTransferRecord(QStringLiteral("download file start2"));
    done(isConflict ? SyncFileItem::Conflict : SyncFileItem::Success);
    // Runs last because it needs the file in its final place and recorded.
    maybeHandleRecallFile();

    // Warns if a transfer expected to be short took more than five seconds; the timer started in
    // start.
    if (isLikelyFinishedQuickly() && _downloadTimer.elapsed() > 5000) {
        qCWarning(lcPropagateDownload) << "WARNING: Unexpectedly slow connection, took" << _downloadTimer.elapsed() << "ms for"
                                       << _item->_size - _resumeStart << "bytes for" << _item->_file;
    }
}

void PropagateDownloadFile::maybeHandleRecallFile()
{
    // Files shared with the user are left out, so a recall file in someone else's share does not
    // trigger a recall here.
    if (!Theme::instance()->enableVornBranding() || _item->_remotePerm.hasPermission(RemotePermissions::Shared) || !isRecallFile(*_item)) {
        return;
    }
    VornRecallFeature::handleRecallFile(
        propagator()->fullLocalPath(_item->destination()), propagator()->localPath(), *propagator()->_journal);
}

} // namespace VXS
