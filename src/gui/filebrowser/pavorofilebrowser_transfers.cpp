// Uploads, downloads and previews of the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "browsertusupload.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/networkadapters/urlsecurity.h"
#include "previewsessions.h"

#include "common/utility.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavoropdfpreview.h"

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDesktopServices>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    // A file of exactly this size still goes up in one request.
    constexpr qint64 largestPutUpload = 5 * 1024 * 1024;
    // Upper bound of 2^62 for the rate and for the remaining milliseconds. Both are computed as
    // double, and staying below it keeps the casts back to qint64 in range.
    constexpr qint64 largestRate = qint64(1) << 62;
    // The message set in startDownload() names this limit as 100 MiB, so the two have to change
    // together.
    constexpr qint64 largestPdfPreview = 100 * 1024 * 1024;
    constexpr auto downloadTimeout = 60s;
    // The copy count and the byte total below are separate limits. registerPreviewCopy() evicts
    // the oldest copies until both hold.
    constexpr int maxPreviewCopies = 4;
    constexpr qint64 maxPreviewCopyBytes = qint64(512) * 1024 * 1024;

    // Finds the button by its object name among the children of the page. If none has that name,
    // the focus stays where it was.
    void focusBackButton(QWidget *page, const QString &name)
    {
        if (auto *button = page->findChild<QPushButton *>(name)) {
            button->setFocus(Qt::OtherFocusReason);
        }
    }

    int statusOf(const AbstractNetworkJob *job)
    {
        return job->httpStatusCode();
    }

    QString formattedSize(qint64 bytes)
    {
        return Utility::octetsToString(bytes);
    }
}

// Formats as mm:ss, or h:mm:ss from one hour on, with the hours unpadded. Parts of a second are
// cut off, so 1999 ms gives "00:01"; callers that want rounding up do it beforehand.
QString uploadDurationText(qint64 ms)
{
    if (ms <= 0) {
        return QStringLiteral("00:00");
    }
    const qint64 seconds = ms / 1000;
    // Example: 3725000 ms are 3725 s. 3725 / 60 % 60 is 2 and 3725 % 60 is 5, so this is "02:05",
    // and the hour in front makes it "1:02:05".
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600) {
        return minutesAndSeconds;
    }
    return QString::number(ms / 3600000) + QLatin1Char(':') + minutesAndSeconds;
}

// Reports 100 only for a finished or empty upload. Anything else stays within 0 to 99, so 999 of
// 1000 bytes shows 99 and the bar does not look complete while bytes are outstanding.
int uploadPercent(qint64 sent, qint64 total)
{
    if (total <= 0 || sent == total) {
        return 100;
    }
    // Calculated in double because sent * 100 could overflow qint64 for huge values.
    const int percent = static_cast<int>(static_cast<double>(sent) * 100.0 / static_cast<double>(total));
    return std::clamp(percent, 0, 99);
}

// Joins percent, amount, rate, elapsed time and remaining time with " · ". The rate is an average
// since the start, not a momentary speed, and it is left out until there is enough to measure.
QString uploadProgressText(qint64 sent, qint64 total, qint64 elapsedMs)
{
    const QLocale locale;
    QStringList parts;
    parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1%").arg(locale.toString(uploadPercent(sent, total))));
    parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1 of %2").arg(formattedSize(sent), formattedSize(total)));
    QString remaining = QCoreApplication::translate("VXS::PavoroFileBrowser", "Estimating time remaining…");
    // The first second is too short for a useful average, and without sent bytes the division for
    // the remaining time would be by zero. Until then the text says that the time is being
    // estimated.
    if (elapsedMs >= 1000 && sent > 0) {
        // Bytes per second from milliseconds: 3000000 bytes in 2000 ms give 1500000.
        const double rate = std::min(static_cast<double>(sent) * 1000.0 / static_cast<double>(elapsedMs), static_cast<double>(largestRate));
        parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1/s").arg(formattedSize(static_cast<qint64>(rate))));
        // Assumes that the rest goes at the average speed so far. With 3000000 of 10000000 bytes
        // sent in 2000 ms, 7000000 * 2000 / 3000000 rounds up to 4667 ms.
        const double left = std::ceil(static_cast<double>(total - sent) * static_cast<double>(elapsedMs) / static_cast<double>(sent));
        if (std::isfinite(left) && left < static_cast<double>(largestRate)) {
            // Rounds up to whole seconds, as uploadDurationText() would cut the fraction off: 4667
            // ms becomes 5000 and shows as "00:05", and 1 ms still shows as one second.
            const qint64 wholeSeconds = (static_cast<qint64>(left) + 999) / 1000 * 1000;
            remaining = QCoreApplication::translate("VXS::PavoroFileBrowser", "About %1 remaining").arg(uploadDurationText(wholeSeconds));
        }
    }
    parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1 elapsed").arg(uploadDurationText(elapsedMs)));
    // With all bytes sent the server may still have to answer, so this replaces the remaining
    // time, which would be zero.
    parts.append(sent == total ? QCoreApplication::translate("VXS::PavoroFileBrowser", "Finalizing…") : remaining);
    return parts.join(QStringLiteral(" · "));
}

void PavoroFileBrowser::download()
{
    chooseDownloadTarget(false);
}

void PavoroFileBrowser::promptUploadFile()
{
    // The file dialog runs its own event loop, so the page can move to another folder or be
    // destroyed while it is open. The place is noted here, and the file is uploaded only if the
    // page still exists and shows that same place.
    const QUrl spaceUrl = _spaceDavUrl;
    const QString path = _path;
    QPointer<PavoroFileBrowser> self(this);
    const QString localPath = QFileDialog::getOpenFileName(this, tr("Upload file"));
    if (self && !localPath.isEmpty() && _spaceDavUrl == spaceUrl && _path == path) {
        uploadFile(localPath);
    }
}

// Returns true only if an upload was started. The target is the folder on screen, and the remote
// name is the local file name.
bool PavoroFileBrowser::uploadFile(const QString &localPath)
{
    const QFileInfo info(localPath);
    // The state of the action also applies to callers that do not come through the button, and
    // directories are turned away by isFile().
    if (!_uploadFileAction->isEnabled() || !info.isFile() || !validName(info.fileName())) {
        return false;
    }
    // The page runs one transfer at a time: uploads use _operationJob, downloads use _downloadJob,
    // and both share the progress bar and the cancel button.
    if (!canUseAccount() || _operationJob || _downloadJob) {
        return false;
    }
    const QString remotePath = _path.isEmpty() ? info.fileName() : _path + QLatin1Char('/') + info.fileName();
    const qint64 size = info.size();
    // The comparison is strict: 5242880 bytes still go up with one PUT, 5242881 bytes go in chunks
    // if the server announces TUS support. Without that support every size uses PUT.
    if (_accountState->account()->capabilities().tusSupport().isValid() && size > largestPutUpload) {
        return uploadFileTus(localPath, remotePath, size);
    }
    return uploadFilePut(localPath, remotePath, size);
}

// Accepts an address only with a host, without query, fragment or user info, and if isSecureUrl()
// agrees when given the account's URL. It reads _accountState directly, so the account has to be
// checked before, as uploadFile() does.
bool PavoroFileBrowser::isUploadTargetSafe(const QUrl &url) const
{
    return !url.host().isEmpty() && isSecureUrl(url, _accountState->account()->url()) && !url.hasQuery() && !url.hasFragment()
        && url.userInfo().isEmpty();
}

bool PavoroFileBrowser::uploadFilePut(const QString &localPath, const QString &remotePath, qint64 size)
{
    // Deleted here only when opening fails. Once open, the file goes to runOperation() as the
    // request body and is not touched here again.
    auto *file = new QFile(localPath);
    if (!file->open(QIODevice::ReadOnly)) {
        showResult(file->errorString(), false);
        delete file;
        return false;
    }
    QNetworkRequest request;
    // Never replaces a file of the same name.
    request.setRawHeader("If-None-Match", "*");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    return runOperation("PUT", _spaceDavUrl, remotePath, request, tr("File uploaded."), file);
}

// Starts a chunked upload: a creation request first, then one request per chunk, each started from
// the reply to the one before. A true result only means that the first request is on its way; the
// outcome comes through finishUpload().
bool PavoroFileBrowser::uploadFileTus(const QString &localPath, const QString &remotePath, qint64 size)
{
    if (_emptyingTrash || !isUploadTargetSafe(_spaceDavUrl)) {
        return false;
    }
    // Remembers the space, folder and section the upload started in, so that its end can tell
    // whether that place is still on screen. The callbacks of each request share the object, which
    // keeps it alive between requests.
    auto upload = std::make_shared<BrowserTusUpload>(
        localPath, size, _accountState->account()->capabilities().tusSupport(), _spaceDavUrl, _path, static_cast<int>(_section));

    // Has to be set before startUploadProgress(), whose first refreshUploadProgress() does nothing
    // while this is false.
    _uploading = true;
    startUploadProgress(QFileInfo(localPath).fileName(), size);
    setActivity(tr("Uploading…"));
    updateActions();

    QString error;
    SimpleNetworkJob *job = upload->creationJob(_accountState->account(), remotePath, this, &error);
    // Nothing was sent, so the state set above is taken back here. The caller learns of the
    // failure from the return value; operationFinished is not emitted on this path.
    if (!job) {
        showResult(error, false);
        _uploading = false;
        stopUploadProgress();
        _transferProgress->hide();
        _cancelDownloadButton->hide();
        updateActions();
        return false;
    }
    // A length above zero means that the creation request already carries the start of the file,
    // so its progress counts from offset 0.
    const qint64 first = upload->firstLength();
    if (first > 0) {
        trackUploadProgress(job, 0, first);
    }
    _operationJob = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, upload, first] { onTusCreationReply(job, upload, first); });
    job->start();
    return true;
}

// Refusals detected while reading a reply get their own text. Other failures show the job's error
// and HTTP status. GoOn is listed only to complete the switch, since the callers ask for a text
// only after ruling it out.
QString PavoroFileBrowser::tusFailureText(const AbstractNetworkJob *job, BrowserTusUpload::Answer answer)
{
    switch (answer) {
    case BrowserTusUpload::Answer::UnsafeAddress:
        return tr("Upload failed: %1").arg(tr("The server named an unsafe upload address."));
    case BrowserTusUpload::Answer::InvalidOffset:
        return tr("Upload failed: %1").arg(tr("The server reported an invalid upload offset."));
    case BrowserTusUpload::Answer::Failed:
    case BrowserTusUpload::Answer::GoOn:
        break;
    }
    return tr("Upload failed: %1 (HTTP %2)").arg(job->errorString()).arg(statusOf(job));
}

void PavoroFileBrowser::onTusCreationReply(AbstractNetworkJob *job, const std::shared_ptr<BrowserTusUpload> &upload, qint64 first)
{
    // A cancelled or replaced job is no longer in _operationJob, and its late reply must not
    // continue the upload or end another one.
    if (job != _operationJob) {
        return;
    }
    const BrowserTusUpload::Reply reply = upload->readCreationReply(job, first, _accountState->account()->url());
    if (reply.answer != BrowserTusUpload::Answer::GoOn) {
        finishUpload(false, tusFailureText(job, reply.answer));
        return;
    }
    // The offset from the reply decides where the next chunk starts, and the display follows it
    // instead of the count of bytes handed to the network.
    uploadProgress(reply.offset);
    sendTusChunk(upload, reply.offset);
}

// Sends the chunk at this offset, or ends the upload when nothing is left. onTusChunkReply() calls
// it again with the new offset, so the two methods form the loop over the file, with at most one
// request running.
void PavoroFileBrowser::sendTusChunk(const std::shared_ptr<BrowserTusUpload> &upload, qint64 offset)
{
    if (!_uploading) {
        return;
    }
    // Also reached without any chunk request, when the creation request already carried the whole
    // file.
    if (offset >= upload->size()) {
        _operationJob.clear();
        // The new file belongs in the listing only if the user is still at the place where the
        // upload began. Elsewhere a refresh would reload an unrelated folder.
        if (_spaceDavUrl == upload->spaceUrl() && _path == upload->folderPath() && static_cast<int>(_section) == upload->section()) {
            refresh();
        }
        finishUpload(true, tr("File uploaded."));
        return;
    }
    QString error;
    SimpleNetworkJob *job = upload->chunkJob(_accountState->account(), offset, this, &error);
    if (!job) {
        finishUpload(false, tr("Upload failed: %1").arg(error));
        return;
    }
    const qint64 length = upload->chunkLength(offset);
    // Set before the job starts, because both the progress handler and the reply handler compare
    // their job with this one and ignore any other.
    _operationJob = job;
    trackUploadProgress(job, offset, length);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, upload, offset, length] { onTusChunkReply(job, upload, offset, length); });
    job->start();
}

// Same pattern as the creation reply, but the reply is read against the offset and length that
// were sent. They are captured per request because the upload object is shared by all of them.
void PavoroFileBrowser::onTusChunkReply(AbstractNetworkJob *job, const std::shared_ptr<BrowserTusUpload> &upload, qint64 offset, qint64 length)
{
    if (job != _operationJob) {
        return;
    }
    const BrowserTusUpload::Reply reply = upload->readChunkReply(job, offset, length);
    if (reply.answer != BrowserTusUpload::Answer::GoOn) {
        finishUpload(false, tusFailureText(job, reply.answer));
        return;
    }
    uploadProgress(reply.offset);
    sendTusChunk(upload, reply.offset);
}

// Common end of a chunked upload once its first request was started, for success and failure. The
// state is reset before updateActions() and the signal comes last, so a slot connected to
// operationFinished finds the page ready for the next transfer.
void PavoroFileBrowser::finishUpload(bool success, const QString &text)
{
    _operationJob.clear();
    _uploading = false;
    stopUploadProgress();
    _transferProgress->hide();
    _cancelDownloadButton->hide();
    setActivity(text);
    updateActions();
    showResult(text, success);
    Q_EMIT operationFinished(success, text);
}

// Expects _uploading to be true already. Starts the clock that elapsed time and rate are measured
// with, and puts the details label in the place of the status line.
void PavoroFileBrowser::startUploadProgress(const QString &fileName, qint64 totalBytes)
{
    _uploadName = fileName;
    _uploadTotal = std::max<qint64>(totalBytes, 0);
    _uploadSent = 0;
    _uploadClock.start();
    _transferProgress->setAccessibleName(tr("Upload progress"));
    _transferProgress->setRange(0, 100);
    _transferProgress->setValue(0);
    _transferProgress->show();
    _cancelDownloadButton->setText(tr("Cancel upload"));
    _cancelDownloadButton->show();
    _statusLabel->hide();
    _uploadDetailsLabel->show();
    refreshUploadProgress();
    // This runs for each chunked upload. Without the unique connection every further upload would
    // add one more refresh per timer tick.
    connect(_uploadProgressTimer, &QTimer::timeout, this, &PavoroFileBrowser::refreshUploadProgress, Qt::UniqueConnection);
    _uploadProgressTimer->start();
}

// Resets the numbers and the labels only. The progress bar and the cancel button are also used by
// downloads and are hidden by the callers.
void PavoroFileBrowser::stopUploadProgress()
{
    _uploadProgressTimer->stop();
    // An invalid clock makes uploadProgress() and refreshUploadProgress() return early, so a late
    // report cannot write into the cleared label.
    _uploadClock.invalidate();
    _uploadName.clear();
    _uploadSent = 0;
    _uploadTotal = 0;
    _uploadDetailsLabel->clear();
    _uploadDetailsLabel->hide();
    // The status line gave its place to the details while the upload ran.
    _statusLabel->show();
}

// Turns the byte count of one request into a position in the whole file. The network reply exists
// only once the job runs, so the connection is made in a reply hook, which must be added before
// start().
void PavoroFileBrowser::trackUploadProgress(SimpleNetworkJob *job, qint64 offset, qint64 length)
{
    QPointer<AbstractNetworkJob> guard(job);
    job->addNewReplyHook([this, guard, offset, length](QNetworkReply *reply) {
        connect(reply, &QNetworkReply::uploadProgress, this, [this, guard, offset, length](qint64 bytesSent, qint64) {
            // A reply of a job that was cancelled or replaced reports nothing more.
            if (guard && guard == _operationJob && bytesSent >= 0) {
                // Capped at the length of the chunk: at offset 10 MiB with a 5 MiB chunk, a report
                // of 6 MiB counts as 15 MiB in total.
                uploadProgress(offset + std::min(length, bytesSent));
            }
        });
    });
}

void PavoroFileBrowser::uploadProgress(qint64 bytesSent)
{
    if (!_uploading || !_uploadClock.isValid()) {
        return;
    }
    // Set, not added, so a lower offset confirmed by the server moves the display back.
    _uploadSent = std::clamp<qint64>(bytesSent, 0, _uploadTotal);
    refreshUploadProgress();
}

// Runs on each progress report and on the timer, so elapsed and remaining time keep moving while
// no bytes are reported.
void PavoroFileBrowser::refreshUploadProgress()
{
    if (!_uploading || !_uploadClock.isValid()) {
        return;
    }
    _transferProgress->setValue(uploadPercent(_uploadSent, _uploadTotal));
    _uploadDetailsLabel->setText(tr("Uploading “%1”\n%2").arg(_uploadName, uploadProgressText(_uploadSent, _uploadTotal, _uploadClock.elapsed())));
}

/** What one download keeps from its start to its end. */
struct PavoroFileBrowser::Download
{
    // The job can be deleted while callbacks still share this struct, so each of them checks for
    // null before comparing it with _downloadJob.
    QPointer<AbstractNetworkJob> job;
    // Shown in _pdfPreview, with its own size limit and messages. The flag below stands for the
    // general preview instead.
    bool pdfPreview = false;
    bool preview = false;
    bool openAfterDownload = false;
    // Name, address and path are taken from the selected row at the start, because the selection
    // can change while the download runs.
    QString displayName;
    QUrl baseUrl;
    QString path;
    QString destination;
    // Key for the cache of preview copies. Empty if the row had no ETag, in which case the copy is
    // not cached.
    QString copyKey;
    qint64 limit = -1; // no limit
    QString limitText;

    bool isPreview() const { return pdfPreview || preview; }
};

bool PavoroFileBrowser::saveFile(const QString &destination, bool openAfterDownload)
{
    return startDownload(destination, false, openAfterDownload);
}

// Common start for saved files and both kinds of preview. Returns false, before changing anything,
// if the row is unsuitable or something else is running. For previews, _previewKey,
// _pendingPreviewSession and, for the general preview, _downloadForPreview have to be set before
// the call.
bool PavoroFileBrowser::startDownload(const QString &destination, bool pdfPreview, bool openAfterDownload)
{
    const QModelIndex row = selectedIndex();
    if (destination.isEmpty() || !row.isValid() || row.data(NotSyncableRole).toBool() || row.data(IsFolderRole).toBool() || _listingJob
        || _secondaryListingJob || _operationJob || _downloadJob || !canUseAccount() || _section == Section::Trash) {
        return false;
    }
    auto download = std::make_shared<Download>();
    download->pdfPreview = pdfPreview;
    download->preview = _downloadForPreview;
    download->openAfterDownload = openAfterDownload;
    download->displayName = row.data(Qt::DisplayRole).toString();
    download->baseUrl = selectedUrl();
    download->path = row.data(ItemPathRole).toString();
    download->destination = destination;
    // A plain download may pick up the key of an earlier preview here. It has no effect, as only
    // the preview branches of onDownloadFinished() use it.
    download->copyKey = _previewKey;
    if (pdfPreview) {
        download->limit = largestPdfPreview;
        download->limitText = tr("This PDF is too large to preview (maximum 100 MiB).");
    } else if (download->preview) {
        download->limit = PavoroFilePreview::sizeLimit(PavoroFilePreview::kindForFile(download->displayName));
        download->limitText = tr("This file is too large to preview. Use Download to save a copy.");
    }
    _downloadTarget = destination;
    _downloadToOpen = pdfPreview;
    _downloadError.clear();

    QNetworkRequest request;
    const QString etag = row.data(ETagRole).toString();
    // With If-Match the server refuses the request if the file has changed since it was listed.
    // Otherwise new content could be cached under a key built from the old ETag.
    if (download->isPreview() && !etag.isEmpty()) {
        request.setRawHeader("If-Match", etag.toUtf8());
    }
    auto *job = new SimpleNetworkJob(_accountState->account(), download->baseUrl, download->path, "GET", QByteArray(), request, this);
    download->job = job;
    // Each callback ignores a job that is not in _downloadJob, so this has to be set before
    // start().
    _downloadJob = job;
    job->setTimeout(downloadTimeout);
    job->addNewReplyHook([this, download](QNetworkReply *reply) { onDownloadReply(download, reply); });
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, download] { onDownloadFinished(download); });

    // A range of 0 to 0 shows a busy indicator until the total size is known.
    _transferProgress->setRange(0, 0);
    _transferProgress->setAccessibleName(tr("Download progress"));
    _transferProgress->show();
    _cancelDownloadButton->setText(tr("Cancel download"));
    _cancelDownloadButton->show();
    setActivity(tr("Downloading %1…").arg(download->displayName));
    job->start();
    updateActions();
    return true;
}

// Prepares the target file for a reply before its data arrives. The hook can run again if the job
// gets a new reply, so it begins by discarding what an earlier one wrote.
void PavoroFileBrowser::onDownloadReply(const std::shared_ptr<Download> &download, QNetworkReply *reply)
{
    if (!download->job || download->job != _downloadJob) {
        return;
    }
    delete _downloadFile;
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed or
    // cancelled download therefore leaves an existing file as it was.
    _downloadFile = new QSaveFile(_downloadTarget);
    bool ready = _downloadFile->open(QIODevice::WriteOnly);
    if (!ready) {
        _downloadError = _downloadFile->errorString();
    } else if (download->isPreview() && !_downloadFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        _downloadError = tr("Could not secure the temporary preview file.");
        ready = false;
    }
    if (!ready) {
        // The abort waits for the next pass of the event loop, so the job is not aborted from
        // within its own reply hook. It may be gone by then, hence the check.
        QTimer::singleShot(0, this, [job = download->job] {
            if (job) {
                job->abort();
            }
        });
        return;
    }
    // Refuses a file that is too large from its announced length, before its content is
    // transferred. If the length is missing or too low, appendDownloadBytes() still stops at the
    // limit.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, download, reply] {
        if (!download->job || download->job != _downloadJob || download->job->reply() != reply || download->limit < 0) {
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (download->job->httpStatusCode() == 200 && length.isValid() && length.toLongLong() > download->limit) {
            _downloadError = download->limitText;
            download->job->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, download, reply] { writeDownloadChunk(download, reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, download](qint64 received, qint64 total) {
        if (!download->job || download->job != _downloadJob) {
            return;
        }
        // The total is not positive if the server sent no length. Otherwise 512 of 2048 bytes give
        // 512 * 100 / 2048 = 25.
        if (total > 0) {
            _transferProgress->setRange(0, 100);
            _transferProgress->setValue(static_cast<int>(received * 100 / total));
        } else {
            _transferProgress->setRange(0, 0);
        }
    });
}

// Only the body of a 200 answer is written, so the text of an error page does not end up in the
// file. After the first error the remaining data is ignored.
void PavoroFileBrowser::writeDownloadChunk(const std::shared_ptr<Download> &download, QNetworkReply *reply)
{
    if (!download->job || download->job != _downloadJob || download->job->reply() != reply || !_downloadFile || !_downloadError.isEmpty()
        || download->job->httpStatusCode() != 200) {
        return;
    }
    if (!appendDownloadBytes(download, reply->readAll())) {
        download->job->abort();
    }
}

// Writes to _downloadFile, which must be open. On false the reason is in _downloadError; stopping
// the job is left to the caller.
bool PavoroFileBrowser::appendDownloadBytes(const std::shared_ptr<Download> &download, const QByteArray &data)
{
    // The limit itself is allowed: with 104857600 as limit and 104857000 bytes written, 600 more
    // pass and 601 do not.
    if (download->limit >= 0 && _downloadFile->pos() + data.size() > download->limit) {
        _downloadError = download->limitText;
        return false;
    }
    if (_downloadFile->write(data) < data.size()) {
        _downloadError = _downloadFile->errorString();
        return false;
    }
    return true;
}

// Ends every download, whether it succeeded, failed or was aborted: settles the file, resets the
// shared state, then shows the result according to what the download was for.
void PavoroFileBrowser::onDownloadFinished(const std::shared_ptr<Download> &download)
{
    AbstractNetworkJob *job = download->job;
    if (!job || job != _downloadJob) {
        return;
    }
    QNetworkReply *reply = job->reply();
    bool ok = reply && reply->error() == QNetworkReply::NoError && job->httpStatusCode() == 200 && _downloadError.isEmpty() && _downloadFile;
    if (ok) {
        // Data that no readyRead handler has taken yet is still in the reply and has to be written
        // before commit(). Only then does the target exist under its final name.
        ok = appendDownloadBytes(download, reply->readAll()) && _downloadFile->commit();
        if (!ok && _downloadError.isEmpty()) {
            _downloadError = _downloadFile->errorString();
        }
    }
    // Cleared before anything is shown, so that code reached from here finds no download running.
    // The local pointer is still used below for the error text.
    _downloadJob.clear();
    if (_downloadFile) {
        if (!ok) {
            _downloadFile->cancelWriting();
        }
        delete _downloadFile;
        _downloadFile = nullptr;
    }
    _transferProgress->hide();
    _cancelDownloadButton->hide();
    _downloadToOpen = false;
    _downloadForPreview = false;
    // An error noted by this class comes first: after an abort for size or a write error, the job
    // itself would only report the abort.
    const QString errorText = !_downloadError.isEmpty() ? _downloadError
        : !job->errorString().isEmpty()                 ? job->errorString()
                                                        : tr("The server returned HTTP %1.").arg(job->httpStatusCode());
    // Opening a file can hand over to other code that destroys this page. Members must not be used
    // after such a call unless this pointer is still set.
    QPointer<PavoroFileBrowser> self(this);
    if (download->preview) {
        if (ok) {
            // The cache and the viewer share the session, so the temporary directory outlives the
            // pending pointer.
            registerPreviewCopy(download->copyKey, download->destination, _pendingPreviewSession);
            showPreviewOrOpen(download->destination, download->displayName, download->baseUrl, download->path, _pendingPreviewSession);
            if (!self) {
                return;
            }
        } else {
            _pendingPreviewSession.reset();
            _filePreview->setStatusText(tr("Preview failed: %1").arg(errorText));
        }
        updateActions();
        Q_EMIT downloadFinished(ok, download->destination);
        return;
    }
    if (download->pdfPreview) {
        if (ok) {
            registerPreviewCopy(download->copyKey, download->destination, _pendingPreviewSession);
            _pageStack->setCurrentWidget(_pdfPreview);
            recordOpened(download->baseUrl, download->path);
            _pdfPreview->openFile(download->destination, download->displayName, _pendingPreviewSession);
            focusBackButton(_pdfPreview, QStringLiteral("pdfBack"));
        } else {
            _pendingPreviewSession.reset();
        }
    }
    QString message = !ok ? tr("Download failed: %1").arg(errorText)
        : download->pdfPreview ? tr("PDF opened in Pavoro.")
                               : tr("Saved to %1").arg(QDir::toNativeSeparators(download->destination));
    if (ok && download->openAfterDownload) {
        message = openDownloaded(download);
        if (!self) {
            return;
        }
    }
    // An opened PDF covers the listing, so its message only goes to the activity text. Failures
    // and saved files are shown as a result.
    if (ok && download->pdfPreview) {
        setActivity(message);
    } else {
        showResult(message, ok);
    }
    updateActions();
    Q_EMIT downloadFinished(ok, download->destination);
}

// Returns the message to show, which also covers the cases where nothing was opened. The result is
// empty if the page was destroyed while opening; the caller checks for that itself.
QString PavoroFileBrowser::openDownloaded(const std::shared_ptr<Download> &download)
{
    const QString native = QDir::toNativeSeparators(download->destination);
    // The user may have saved under another name, so both the server's name and the local one are
    // tested. One match is enough to keep the file closed.
    const QStringList names{download->displayName, QFileInfo(download->destination).fileName()};
    const bool runnable = std::any_of(names.cbegin(), names.cend(), [](const QString &name) {
        return hasHiddenExecutableSuffix(name) || isExecutableSuffix(QFileInfo(name).suffix());
    });
    if (runnable) {
        // Opening would start a program that came from the server.
        return tr("Saved to %1. Files that can run as programs are not opened automatically.").arg(native);
    }
    QPointer<PavoroFileBrowser> self(this);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(download->destination));
    if (!self) {
        return {};
    }
    if (opened) {
        recordOpened(download->baseUrl, download->path);
        return tr("Opened %1. The downloaded copy is saved to %2.").arg(download->displayName, native);
    }
    return tr("Saved to %1, but no application could open this file. Choose a default application for this file type.").arg(native);
}

// Tries the synced local file first, then a cached copy, then a download. True means that the
// preview page has taken over, even if it only shows why there is no preview; false means the row
// or the current state did not allow a preview.
bool PavoroFileBrowser::previewFile()
{
    const QModelIndex row = selectedIndex();
    if (!row.isValid() || row.data(IsFolderRole).toBool() || row.data(NotSyncableRole).toBool() || _listingJob || _secondaryListingJob
        || _operationJob || _downloadJob || !canUseAccount() || _section == Section::Trash) {
        return false;
    }
    closePreview();
    const QString name = row.data(Qt::DisplayRole).toString();
    const QString path = row.data(ItemPathRole).toString();
    const QUrl baseUrl = selectedUrl();
    _filePreview->showLoading(name);
    _pageStack->setCurrentWidget(_filePreview);
    if (PavoroFilePreview::kindForFile(name) == PavoroFilePreview::Kind::Unsupported) {
        _filePreview->setStatusText(tr("Preview is not available for this file type. Use Download to save a copy."));
        return true;
    }
    const QString local = localSyncedCopy(path, baseUrl);
    if (!local.isEmpty()) {
        // No session, because this is the user's own file and not a temporary copy.
        // showPreviewOrOpen() then leaves its permissions alone.
        showPreviewOrOpen(local, name, baseUrl, path, nullptr);
        return true;
    }
    const QString key = previewCopyKey(row);
    const auto cached = _previewCopies.constFind(key);
    if (!key.isEmpty() && cached != _previewCopies.cend() && QFileInfo::exists(cached->localPath)) {
        // Moves the copy to the end of the order, so that the copies not previewed for longest are
        // evicted first.
        _previewCopyOrder.removeAll(key);
        _previewCopyOrder.append(key);
        // Taken out of the hash so that path and session stay valid if the cache changes while the
        // file is being shown.
        const PreviewCopy copy = *cached;
        showPreviewOrOpen(copy.localPath, name, baseUrl, path, copy.session);
        return true;
    }
    _pendingPreviewSession = createPreviewDirectory(QStringLiteral("preview"));
    if (!_pendingPreviewSession) {
        _filePreview->setStatusText(tr("Could not create a temporary preview."));
        return true;
    }
    // The file gets a fixed name and keeps only the suffix, in lower case: "Report.DOCX" is stored
    // as "preview.docx".
    const QString target = _pendingPreviewSession->filePath(QStringLiteral("preview.") + QFileInfo(name).suffix().toLower());
    // startDownload() copies this flag into the download, and onDownloadFinished() resets it. If
    // the start fails it has to be reset here, or the next plain download would be treated as a
    // preview.
    _downloadForPreview = true;
    _previewKey = key;
    if (!startDownload(target, false, false)) {
        _downloadForPreview = false;
        _pendingPreviewSession.reset();
    }
    return true;
}

// Same order of sources as previewFile(), but for the PDF viewer. The name has to end in ".pdf" in
// any case and must not hide an executable suffix.
bool PavoroFileBrowser::previewPdf()
{
    const QModelIndex row = selectedIndex();
    const QString name = row.data(Qt::DisplayRole).toString();
    if (!row.isValid() || row.data(NotSyncableRole).toBool() || row.data(IsFolderRole).toBool() || _listingJob || _secondaryListingJob
        || _operationJob || _downloadJob || !canUseAccount() || _section == Section::Trash
        || !name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) || hasHiddenExecutableSuffix(name)) {
        return false;
    }
    closePreview();
    const QString path = row.data(ItemPathRole).toString();
    const QUrl baseUrl = selectedUrl();
    const QString local = localSyncedCopy(path, baseUrl);
    if (!local.isEmpty()) {
        _pageStack->setCurrentWidget(_pdfPreview);
        _pdfPreview->openFile(local, name, nullptr);
        focusBackButton(_pdfPreview, QStringLiteral("pdfBack"));
        recordOpened(baseUrl, path);
        return true;
    }
    const QString key = previewCopyKey(row);
    const auto cached = _previewCopies.constFind(key);
    if (!key.isEmpty() && cached != _previewCopies.cend() && QFileInfo::exists(cached->localPath)) {
        // Unlike a file preview, reopening a PDF leaves the copy's place in the eviction order.
        const PreviewCopy copy = *cached;
        _pageStack->setCurrentWidget(_pdfPreview);
        _pdfPreview->openFile(copy.localPath, name, copy.session);
        recordOpened(baseUrl, path);
        return true;
    }
    _previewKey = key;
    // Holds the temporary directory while the download writes into it. onDownloadFinished() passes
    // the session on to the cache and the viewer.
    _pendingPreviewSession = createPreviewDirectory(QStringLiteral("pdf"));
    if (!_pendingPreviewSession) {
        showResult(tr("Could not create a temporary PDF preview."), false);
        return true;
    }
    if (!startDownload(_pendingPreviewSession->filePath(QStringLiteral("preview.pdf")), true, false)) {
        _pendingPreviewSession.reset();
    }
    return true;
}

// Finds the file on disk that belongs to an item on the server, by comparing the item's address
// with that of each sync folder of the account. Returns an empty string if no folder holds a
// usable copy.
QString PavoroFileBrowser::localSyncedCopy(const QString &path, const QUrl &baseUrl) const
{
    if (!_accountState || !_accountState->account()) {
        return {};
    }
    // An empty base address stands for the space on screen.
    const QUrl itemUrl = Utility::concatUrlPath(baseUrl.isEmpty() ? _spaceDavUrl : baseUrl, path);
    const QString itemPath = itemUrl.path(QUrl::FullyDecoded);
    const auto folders = FolderMan::instance() ? FolderMan::instance()->foldersForAccount(_accountState->account()->uuid()) : QList<Folder *>();
    for (const Folder *folder : folders) {
        const QUrl folderUrl = Utility::concatUrlPath(folder->webDavUrl(), folder->remotePath());
        // The final "/" keeps a folder "Docs" from matching an item below "Docs2".
        const QString prefix = withoutTrailingSlash(folderUrl.path(QUrl::FullyDecoded)) + QLatin1Char('/');
        if (itemUrl.scheme() != folderUrl.scheme() || itemUrl.host() != folderUrl.host() || itemUrl.port() != folderUrl.port()
            || !itemPath.startsWith(prefix)) {
            continue;
        }
        const QString root = QFileInfo(folder->path()).canonicalFilePath();
        // The rest after the prefix is the path within the sync folder: with the prefix
        // "/dav/Docs/", the item "/dav/Docs/a/b.txt" becomes "a/b.txt" below the root.
        const QFileInfo candidate(root + QLatin1Char('/') + itemPath.mid(prefix.size()));
        const QString file = candidate.canonicalFilePath();
        // A link that leads out of the sync folder counts as no local copy. So does a
        // placeholder whose content is not on disk yet, and a file this user may not
        // read: its content comes from the server instead.
        const QFileInfo found(file);
        // canonicalFilePath() is empty for a path that does not exist. An empty root has to be
        // ruled out, as every absolute path would start with the "/" that is left.
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')) && found.isFile() && found.isReadable()
            && folder->hasContentOnDisk(file)) {
            return file;
        }
    }
    return {};
}

// The ETag is part of the key, so a changed file gets a new key and its old copy is no longer
// found. Without an ETag a change could not be noticed, so the key is empty and callers skip the
// cache.
QString PavoroFileBrowser::previewCopyKey(const QModelIndex &row) const
{
    const QString etag = row.data(ETagRole).toString();
    if (etag.isEmpty()) {
        return {};
    }
    const QByteArray material = selectedUrl().toEncoded(QUrl::FullyEncoded) + '\n' + row.data(ItemPathRole).toString().toUtf8() + '\n' + etag.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

// Adds the copy as the newest one and evicts from the oldest end. An evicted entry gives up its
// share of the session, so the temporary directory can go only once no viewer or pending pointer
// holds it either.
void PavoroFileBrowser::registerPreviewCopy(const QString &key, const QString &localFile, const std::shared_ptr<QTemporaryDir> &session)
{
    if (key.isEmpty()) {
        return;
    }
    _previewCopies.insert(key, PreviewCopy{localFile, QFileInfo(localFile).size(), session});
    // A key that is registered again must appear only once in the order, or the count would be too
    // high and the first occurrence would evict the new copy.
    _previewCopyOrder.removeAll(key);
    _previewCopyOrder.append(key);
    const auto cachedBytes = [this] {
        qint64 total = 0;
        for (const PreviewCopy &copy : std::as_const(_previewCopies)) {
            total += copy.size;
        }
        return total;
    };
    // Copies of 300 and 250 MiB exceed 512 MiB together, so the older one goes. A single copy
    // above the limit is evicted at once; the caller still has its own share of the session and
    // can show it.
    while (!_previewCopyOrder.isEmpty() && (_previewCopyOrder.size() > maxPreviewCopies || cachedBytes() > maxPreviewCopyBytes)) {
        _previewCopies.remove(_previewCopyOrder.takeFirst());
    }
}

// Office files go to the desktop's application, everything else to the viewer on this page. A null
// session marks a synced file of the user, while a session marks a temporary copy.
void PavoroFileBrowser::showPreviewOrOpen(const QString &localFile, const QString &displayName, const QUrl &baseUrl, const QString &path,
    const std::shared_ptr<QTemporaryDir> &session)
{
    if (PavoroFilePreview::kindForFile(displayName) != PavoroFilePreview::Kind::Office) {
        _pageStack->setCurrentWidget(_filePreview);
        _filePreview->openFile(localFile, displayName, session);
        focusBackButton(_filePreview, QStringLiteral("previewBack"));
        recordOpened(baseUrl, path);
        return;
    }
    // Changes to a temporary copy would not reach the server, so it is made read-only before
    // another application gets it. If that fails, the file is not opened.
    if (session && !QFile::setPermissions(localFile, QFileDevice::ReadOwner)) {
        _filePreview->setStatusText(tr("Could not prepare a read-only copy of this file."));
        return;
    }
    // The copy stays on disk while the desktop's application may still read it.
    _pendingPreviewSession = session;
    QPointer<PavoroFileBrowser> self(this);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(localFile));
    if (!self) {
        return;
    }
    _pageStack->setCurrentIndex(0);
    if (opened) {
        recordOpened(baseUrl, path);
        showMessage(session ? tr("Opened a read-only copy. Sync this folder to edit files and upload changes automatically.") : tr("File opened."), 0);
    } else {
        showResult(tr("No application could open this file. Install an application for this file type, or use Download."), false);
    }
}

} // namespace VXS
