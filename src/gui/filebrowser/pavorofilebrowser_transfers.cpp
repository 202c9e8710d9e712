// Uploads, downloads and previews of the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"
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
#include "libsync/uploaddevice.h"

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
#include <optional>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    // A file of exactly this size still goes up in one request.
    constexpr qint64 largestPutUpload = 5 * 1024 * 1024;
    constexpr qint64 largestTusChunk = 10 * 1024 * 1024;
    constexpr auto tusRequestTimeout = 300s;
    constexpr qint64 putTimeoutBytesPerSecond = 51200;
    constexpr qint64 largestRate = qint64(1) << 62;
    constexpr qint64 largestPdfPreview = 100 * 1024 * 1024;
    constexpr auto downloadTimeout = 60s;
    constexpr int maxPreviewCopies = 4;
    constexpr qint64 maxPreviewCopyBytes = qint64(512) * 1024 * 1024;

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

    bool succeeded(const AbstractNetworkJob *job)
    {
        const int status = statusOf(job);
        return job->reply() && status >= 200 && status <= 299;
    }

    QByteArray metadataEntry(const char *key, const QString &value)
    {
        return QByteArray(key) + ' ' + value.toUtf8().toBase64();
    }

    /** A decimal header value; nothing when it is absent, empty or not a plain unsigned number. */
    std::optional<qint64> offsetHeader(const QNetworkReply *reply, bool *present)
    {
        *present = reply->hasRawHeader("Upload-Offset");
        if (!*present) {
            return std::nullopt;
        }
        const QByteArray text = reply->rawHeader("Upload-Offset").trimmed();
        const bool digitsOnly = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!digitsOnly || !ok) {
            return std::nullopt;
        }
        return value;
    }

    QString formattedSize(qint64 bytes)
    {
        return Utility::octetsToString(bytes);
    }
}

/** What the steps of one resumable upload share. */
struct PavoroFileBrowser::TusUpload
{
    QString localPath;
    qint64 size = 0;
    qint64 chunk = largestTusChunk;
    QUrl spaceUrl;
    QString path;
    Section section = Section::Personal;
    QUrl uploadUrl;
};

QString uploadDurationText(qint64 ms)
{
    if (ms <= 0) {
        return QStringLiteral("00:00");
    }
    const qint64 seconds = ms / 1000;
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600) {
        return minutesAndSeconds;
    }
    return QString::number(ms / 3600000) + QLatin1Char(':') + minutesAndSeconds;
}

int uploadPercent(qint64 sent, qint64 total)
{
    if (total <= 0 || sent == total) {
        return 100;
    }
    const int percent = static_cast<int>(static_cast<double>(sent) * 100.0 / static_cast<double>(total));
    return std::clamp(percent, 0, 99);
}

QString uploadProgressText(qint64 sent, qint64 total, qint64 elapsedMs)
{
    const QLocale locale;
    QStringList parts;
    parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1%").arg(locale.toString(uploadPercent(sent, total))));
    parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1 of %2").arg(formattedSize(sent), formattedSize(total)));
    QString remaining = QCoreApplication::translate("VXS::PavoroFileBrowser", "Estimating time remaining…");
    if (elapsedMs >= 1000 && sent > 0) {
        const double rate = std::min(static_cast<double>(sent) * 1000.0 / static_cast<double>(elapsedMs), static_cast<double>(largestRate));
        parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1/s").arg(formattedSize(static_cast<qint64>(rate))));
        const double left = std::ceil(static_cast<double>(total - sent) * static_cast<double>(elapsedMs) / static_cast<double>(sent));
        if (std::isfinite(left) && left < static_cast<double>(largestRate)) {
            const qint64 wholeSeconds = (static_cast<qint64>(left) + 999) / 1000 * 1000;
            remaining = QCoreApplication::translate("VXS::PavoroFileBrowser", "About %1 remaining").arg(uploadDurationText(wholeSeconds));
        }
    }
    parts.append(QCoreApplication::translate("VXS::PavoroFileBrowser", "%1 elapsed").arg(uploadDurationText(elapsedMs)));
    parts.append(sent == total ? QCoreApplication::translate("VXS::PavoroFileBrowser", "Finalizing…") : remaining);
    return parts.join(QStringLiteral(" · "));
}

void PavoroFileBrowser::download()
{
    chooseDownloadTarget(false);
}

void PavoroFileBrowser::promptUploadFile()
{
    const QUrl spaceUrl = _spaceDavUrl;
    const QString path = _path;
    QPointer<PavoroFileBrowser> self(this);
    const QString localPath = QFileDialog::getOpenFileName(this, tr("Upload file"));
    if (self && !localPath.isEmpty() && _spaceDavUrl == spaceUrl && _path == path) {
        uploadFile(localPath);
    }
}

bool PavoroFileBrowser::uploadFile(const QString &localPath)
{
    const QFileInfo info(localPath);
    if (!_uploadFileAction->isEnabled() || !info.isFile() || !validName(info.fileName())) {
        return false;
    }
    if (!canUseAccount() || _operationJob || _downloadJob) {
        return false;
    }
    const QString remotePath = _path.isEmpty() ? info.fileName() : _path + QLatin1Char('/') + info.fileName();
    const qint64 size = info.size();
    if (_accountState->account()->capabilities().tusSupport().isValid() && size > largestPutUpload) {
        return uploadFileTus(localPath, remotePath, size);
    }
    return uploadFilePut(localPath, remotePath, size);
}

bool PavoroFileBrowser::isUploadTargetSafe(const QUrl &url) const
{
    return !url.host().isEmpty() && isSecureUrl(url, _accountState->account()->url()) && !url.hasQuery() && !url.hasFragment()
        && url.userInfo().isEmpty();
}

bool PavoroFileBrowser::uploadFilePut(const QString &localPath, const QString &remotePath, qint64 size)
{
    auto file = std::make_unique<QFile>(localPath);
    if (!file->open(QIODevice::ReadOnly)) {
        showTransferResult(file->errorString(), false);
        return false;
    }
    if (_emptyingTrash || !validPath(remotePath) || !isUploadTargetSafe(_spaceDavUrl)) {
        return false;
    }
    QNetworkRequest request;
    request.setRawHeader("If-None-Match", "*");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    auto *job = new SimpleNetworkJob(_accountState->account(), _spaceDavUrl, remotePath, "PUT", file.get(), request, this);
    file.release()->setParent(job);
    job->setTimeout(std::chrono::seconds(std::max<qint64>(300, size / putTimeoutBytesPerSecond)));
    _operationJob = job;
    _uploading = true;
    QPointer<AbstractNetworkJob> guard(job);
    job->addNewReplyHook([this, guard](QNetworkReply *reply) {
        connect(reply, &QNetworkReply::uploadProgress, this, [this, guard](qint64 bytesSent, qint64) {
            if (guard && guard == _operationJob && bytesSent >= 0) {
                uploadProgress(bytesSent);
            }
        });
    });
    const QUrl spaceUrl = _spaceDavUrl;
    const QString path = _path;
    const Section section = _section;
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, spaceUrl, path, section] { onPutUploadReply(job, spaceUrl, path, section); });
    startUploadProgress(QFileInfo(localPath).fileName(), size);
    setActivity(tr("Uploading…"));
    job->start();
    updateActions();
    return true;
}

void PavoroFileBrowser::onPutUploadReply(AbstractNetworkJob *job, const QUrl &spaceUrl, const QString &path, Section section)
{
    if (job != _operationJob) {
        return;
    }
    if (succeeded(job) && job->reply()->error() == QNetworkReply::NoError) {
        const bool sameFolder = _spaceDavUrl == spaceUrl && _path == path && _section == section;
        _operationJob.clear();
        if (sameFolder) {
            refresh();
        }
        finishUpload(true, tr("File uploaded."));
        return;
    }
    const int status = statusOf(job);
    if (status == 412) {
        finishUpload(false, tr("A file already exists or this item changed. Refresh and try again. Nothing was overwritten."));
    } else {
        finishUpload(false, tr("Operation failed: %1 (HTTP %2)").arg(job->errorString()).arg(status));
    }
}

bool PavoroFileBrowser::uploadFileTus(const QString &localPath, const QString &remotePath, qint64 size)
{
    if (_emptyingTrash || !isUploadTargetSafe(_spaceDavUrl)) {
        return false;
    }
    const TusSupport &tus = _accountState->account()->capabilities().tusSupport();
    auto upload = std::make_shared<TusUpload>();
    upload->localPath = localPath;
    upload->size = size;
    const auto announced = static_cast<qint64>(std::min<quint64>(tus.max_chunk_size, largestTusChunk + 1));
    upload->chunk = announced >= 1 && announced <= largestTusChunk ? announced : largestTusChunk;
    upload->spaceUrl = _spaceDavUrl;
    upload->path = _path;
    upload->section = _section;

    _uploading = true;
    startUploadProgress(QFileInfo(localPath).fileName(), size);
    setActivity(tr("Uploading…"));
    updateActions();

    QNetworkRequest request;
    request.setRawHeader("Tus-Resumable", "1.0.0");
    request.setRawHeader("Upload-Length", QByteArray::number(size));
    const QString filename = remotePath.startsWith(QLatin1Char('/')) ? remotePath : QLatin1Char('/') + remotePath;
    const QString mtime = QString::number(QFileInfo(localPath).lastModified().toSecsSinceEpoch());
    request.setRawHeader("Upload-Metadata", metadataEntry("filename", filename) + ',' + metadataEntry("mtime", mtime));

    UploadDevice *body = nullptr;
    qint64 first = 0;
    if (tus.extension.contains(QStringLiteral("creation-with-upload"))) {
        first = std::min(size, upload->chunk);
        body = new UploadDevice(localPath, 0, first);
        if (!body->open(QIODevice::ReadOnly)) {
            showTransferResult(body->errorString(), false);
            delete body;
            _uploading = false;
            stopUploadProgress();
            _transferProgress->hide();
            _cancelDownloadButton->hide();
            updateActions();
            return false;
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/offset+octet-stream"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, first);
        request.setRawHeader("Upload-Offset", "0");
    }

    auto *job = new SimpleNetworkJob(_accountState->account(), _spaceDavUrl, QString(), "POST", body, request, this);
    if (body) {
        body->setParent(job);
        QPointer<AbstractNetworkJob> guard(job);
        job->addNewReplyHook([this, guard, first](QNetworkReply *reply) {
            connect(reply, &QNetworkReply::uploadProgress, this, [this, guard, first](qint64 bytesSent, qint64) {
                if (guard && guard == _operationJob && bytesSent >= 0) {
                    uploadProgress(std::min(first, bytesSent));
                }
            });
        });
    }
    _operationJob = job;
    job->setTimeout(tusRequestTimeout);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, upload, first] { onTusCreationReply(job, upload, first); });
    job->start();
    return true;
}

void PavoroFileBrowser::onTusCreationReply(AbstractNetworkJob *job, const std::shared_ptr<TusUpload> &upload, qint64 first)
{
    if (job != _operationJob) {
        return;
    }
    if (!succeeded(job) || job->reply()->error() != QNetworkReply::NoError) {
        finishUpload(false, tr("Upload failed: %1 (HTTP %2)").arg(job->errorString()).arg(statusOf(job)));
        return;
    }
    const QNetworkReply *reply = job->reply();
    QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    if (location.isEmpty()) {
        location = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
    }
    if (location.isRelative()) {
        // Against the URL the POST went to, not whatever the page shows by now.
        location = upload->spaceUrl.resolved(location);
    }
    if (location.isEmpty() || !isSecureUrl(location, _accountState->account()->url()) || !location.userInfo().isEmpty() || location.hasFragment()) {
        finishUpload(false, tr("Upload failed: %1").arg(tr("The server named an unsafe upload address.")));
        return;
    }
    bool present = false;
    const std::optional<qint64> reported = offsetHeader(reply, &present);
    const qint64 offset = present ? reported.value_or(-1) : first;
    if (offset < 0 || offset > upload->size) {
        finishUpload(false, tr("Upload failed: %1").arg(tr("The server reported an invalid upload offset.")));
        return;
    }
    upload->uploadUrl = location;
    uploadProgress(offset);
    sendTusChunk(upload, offset);
}

void PavoroFileBrowser::sendTusChunk(const std::shared_ptr<TusUpload> &upload, qint64 offset)
{
    if (!_uploading) {
        return;
    }
    if (offset >= upload->size) {
        _operationJob.clear();
        if (_spaceDavUrl == upload->spaceUrl && _path == upload->path && _section == upload->section) {
            refresh();
        }
        finishUpload(true, tr("File uploaded."));
        return;
    }
    const qint64 length = std::min(upload->size - offset, upload->chunk);
    auto *body = new UploadDevice(upload->localPath, offset, length);
    if (!body->open(QIODevice::ReadOnly)) {
        const QString text = tr("Upload failed: %1").arg(body->errorString());
        delete body;
        finishUpload(false, text);
        return;
    }
    QNetworkRequest request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/offset+octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, length);
    request.setRawHeader("Upload-Offset", QByteArray::number(offset));
    request.setRawHeader("Tus-Resumable", "1.0.0");
    auto *job = new SimpleNetworkJob(_accountState->account(), upload->uploadUrl, QString(), "PATCH", body, request, this);
    body->setParent(job);
    _operationJob = job;
    job->setTimeout(tusRequestTimeout);
    QPointer<AbstractNetworkJob> guard(job);
    job->addNewReplyHook([this, guard, offset, length](QNetworkReply *reply) {
        connect(reply, &QNetworkReply::uploadProgress, this, [this, guard, offset, length](qint64 bytesSent, qint64) {
            if (guard && guard == _operationJob && bytesSent >= 0) {
                uploadProgress(offset + std::min(length, bytesSent));
            }
        });
    });
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, upload, offset, length] { onTusChunkReply(job, upload, offset, length); });
    job->start();
}

void PavoroFileBrowser::onTusChunkReply(AbstractNetworkJob *job, const std::shared_ptr<TusUpload> &upload, qint64 offset, qint64 length)
{
    if (job != _operationJob) {
        return;
    }
    if (!succeeded(job) || job->reply()->error() != QNetworkReply::NoError) {
        finishUpload(false, tr("Upload failed: %1 (HTTP %2)").arg(job->errorString()).arg(statusOf(job)));
        return;
    }
    bool present = false;
    const std::optional<qint64> reported = offsetHeader(job->reply(), &present);
    const qint64 next = present ? reported.value_or(-1) : offset + length;
    // Only an offset that moved forward within this chunk lets the upload go on; anything else would loop or lie.
    if (next <= offset || next > std::min(upload->size, offset + length)) {
        finishUpload(false, tr("Upload failed: %1").arg(tr("The server reported an invalid upload offset.")));
        return;
    }
    uploadProgress(next);
    sendTusChunk(upload, next);
}

void PavoroFileBrowser::finishUpload(bool success, const QString &text)
{
    _operationJob.clear();
    _uploading = false;
    stopUploadProgress();
    _transferProgress->hide();
    _cancelDownloadButton->hide();
    setActivity(text);
    updateActions();
    showTransferResult(text, success);
    Q_EMIT operationFinished(success, text);
}

void PavoroFileBrowser::showTransferResult(const QString &text, bool success)
{
    Q_UNUSED(success)
    setActivity(text);
}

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
    connect(_uploadProgressTimer, &QTimer::timeout, this, &PavoroFileBrowser::refreshUploadProgress, Qt::UniqueConnection);
    _uploadProgressTimer->start();
}

void PavoroFileBrowser::stopUploadProgress()
{
    _uploadProgressTimer->stop();
    _uploadClock.invalidate();
    _uploadName.clear();
    _uploadSent = 0;
    _uploadTotal = 0;
    _uploadDetailsLabel->clear();
    _uploadDetailsLabel->hide();
    // The status line gave its place to the details while the upload ran.
    _statusLabel->show();
}

void PavoroFileBrowser::uploadProgress(qint64 bytesSent)
{
    if (!_uploading || !_uploadClock.isValid()) {
        return;
    }
    _uploadSent = std::clamp<qint64>(bytesSent, 0, _uploadTotal);
    refreshUploadProgress();
}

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
    QPointer<AbstractNetworkJob> job;
    bool pdfPreview = false;
    bool preview = false;
    bool openAfterDownload = false;
    QString displayName;
    QUrl baseUrl;
    QString path;
    QString destination;
    QString copyKey;
    qint64 limit = -1; // no limit
    QString limitText;

    bool isPreview() const { return pdfPreview || preview; }
};

bool PavoroFileBrowser::saveFile(const QString &destination, bool openAfterDownload)
{
    return startDownload(destination, false, openAfterDownload);
}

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
    if (download->isPreview() && !etag.isEmpty()) {
        request.setRawHeader("If-Match", etag.toUtf8());
    }
    auto *job = new SimpleNetworkJob(_accountState->account(), download->baseUrl, download->path, "GET", QByteArray(), request, this);
    download->job = job;
    _downloadJob = job;
    job->setTimeout(downloadTimeout);
    job->addNewReplyHook([this, download](QNetworkReply *reply) { onDownloadReply(download, reply); });
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, download] { onDownloadFinished(download); });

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

void PavoroFileBrowser::onDownloadReply(const std::shared_ptr<Download> &download, QNetworkReply *reply)
{
    if (!download->job || download->job != _downloadJob) {
        return;
    }
    delete _downloadFile;
    _downloadFile = new QSaveFile(_downloadTarget);
    bool ready = _downloadFile->open(QIODevice::WriteOnly);
    if (!ready) {
        _downloadError = _downloadFile->errorString();
    } else if (download->isPreview() && !_downloadFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        _downloadError = tr("Could not secure the temporary preview file.");
        ready = false;
    }
    if (!ready) {
        QTimer::singleShot(0, this, [job = download->job] {
            if (job) {
                job->abort();
            }
        });
        return;
    }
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
        if (total > 0) {
            _transferProgress->setRange(0, 100);
            _transferProgress->setValue(static_cast<int>(received * 100 / total));
        } else {
            _transferProgress->setRange(0, 0);
        }
    });
}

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

bool PavoroFileBrowser::appendDownloadBytes(const std::shared_ptr<Download> &download, const QByteArray &data)
{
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

void PavoroFileBrowser::onDownloadFinished(const std::shared_ptr<Download> &download)
{
    AbstractNetworkJob *job = download->job;
    if (!job || job != _downloadJob) {
        return;
    }
    QNetworkReply *reply = job->reply();
    bool ok = reply && reply->error() == QNetworkReply::NoError && job->httpStatusCode() == 200 && _downloadError.isEmpty() && _downloadFile;
    if (ok) {
        ok = appendDownloadBytes(download, reply->readAll()) && _downloadFile->commit();
        if (!ok && _downloadError.isEmpty()) {
            _downloadError = _downloadFile->errorString();
        }
    }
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
    const QString errorText = !_downloadError.isEmpty() ? _downloadError
        : !job->errorString().isEmpty()                 ? job->errorString()
                                                        : tr("The server returned HTTP %1.").arg(job->httpStatusCode());
    QPointer<PavoroFileBrowser> self(this);
    if (download->preview) {
        if (ok) {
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
    if (ok && download->pdfPreview) {
        setActivity(message);
    } else {
        showTransferResult(message, ok);
    }
    updateActions();
    Q_EMIT downloadFinished(ok, download->destination);
}

QString PavoroFileBrowser::openDownloaded(const std::shared_ptr<Download> &download)
{
    const QString native = QDir::toNativeSeparators(download->destination);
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
        return tr("Opened %1. The downloaded copy is saved to %2.").arg(download->displayName, native);
    }
    return tr("Saved to %1, but no application could open this file. Choose a default application for this file type.").arg(native);
}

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
        showPreviewOrOpen(local, name, baseUrl, path, nullptr);
        return true;
    }
    const QString key = previewCopyKey(row);
    const auto cached = _previewCopies.constFind(key);
    if (!key.isEmpty() && cached != _previewCopies.cend() && QFileInfo::exists(cached->localPath)) {
        _previewCopyOrder.removeAll(key);
        _previewCopyOrder.append(key);
        const PreviewCopy copy = *cached;
        showPreviewOrOpen(copy.localPath, name, baseUrl, path, copy.session);
        return true;
    }
    _pendingPreviewSession = createPreviewDirectory(QStringLiteral("preview"));
    if (!_pendingPreviewSession) {
        _filePreview->setStatusText(tr("Could not create a temporary preview."));
        return true;
    }
    const QString target = _pendingPreviewSession->filePath(QStringLiteral("preview.") + QFileInfo(name).suffix().toLower());
    _downloadForPreview = true;
    _previewKey = key;
    if (!startDownload(target, false, false)) {
        _downloadForPreview = false;
        _pendingPreviewSession.reset();
    }
    return true;
}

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
        return true;
    }
    const QString key = previewCopyKey(row);
    const auto cached = _previewCopies.constFind(key);
    if (!key.isEmpty() && cached != _previewCopies.cend() && QFileInfo::exists(cached->localPath)) {
        // Unlike a file preview, reopening a PDF leaves the copy's place in the eviction order.
        const PreviewCopy copy = *cached;
        _pageStack->setCurrentWidget(_pdfPreview);
        _pdfPreview->openFile(copy.localPath, name, copy.session);
        return true;
    }
    _previewKey = key;
    _pendingPreviewSession = createPreviewDirectory(QStringLiteral("pdf"));
    if (!_pendingPreviewSession) {
        showTransferResult(tr("Could not create a temporary PDF preview."), false);
        return true;
    }
    if (!startDownload(_pendingPreviewSession->filePath(QStringLiteral("preview.pdf")), true, false)) {
        _pendingPreviewSession.reset();
    }
    return true;
}

QString PavoroFileBrowser::localSyncedCopy(const QString &path, const QUrl &baseUrl) const
{
    if (!_accountState || !_accountState->account()) {
        return {};
    }
    const QUrl itemUrl = Utility::concatUrlPath(baseUrl.isEmpty() ? _spaceDavUrl : baseUrl, path);
    const QString itemPath = itemUrl.path(QUrl::FullyDecoded);
    const auto folders = FolderMan::instance() ? FolderMan::instance()->foldersForAccount(_accountState->account()->uuid()) : QList<Folder *>();
    for (const Folder *folder : folders) {
        const QUrl folderUrl = Utility::concatUrlPath(folder->webDavUrl(), folder->remotePath());
        const QString prefix = withoutTrailingSlash(folderUrl.path(QUrl::FullyDecoded)) + QLatin1Char('/');
        if (itemUrl.scheme() != folderUrl.scheme() || itemUrl.host() != folderUrl.host() || itemUrl.port() != folderUrl.port()
            || !itemPath.startsWith(prefix)) {
            continue;
        }
        const QString root = QFileInfo(folder->path()).canonicalFilePath();
        const QFileInfo candidate(root + QLatin1Char('/') + itemPath.mid(prefix.size()));
        const QString file = candidate.canonicalFilePath();
        // A link that leads out of the sync folder counts as no local copy.
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')) && QFileInfo(file).isFile()) {
            return file;
        }
    }
    return {};
}

QString PavoroFileBrowser::previewCopyKey(const QModelIndex &row) const
{
    const QString etag = row.data(ETagRole).toString();
    if (etag.isEmpty()) {
        return {};
    }
    const QByteArray material = selectedUrl().toEncoded(QUrl::FullyEncoded) + '\n' + row.data(ItemPathRole).toString().toUtf8() + '\n' + etag.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

void PavoroFileBrowser::registerPreviewCopy(const QString &key, const QString &localFile, const std::shared_ptr<QTemporaryDir> &session)
{
    if (key.isEmpty()) {
        return;
    }
    _previewCopies.insert(key, PreviewCopy{localFile, QFileInfo(localFile).size(), session});
    _previewCopyOrder.removeAll(key);
    _previewCopyOrder.append(key);
    const auto cachedBytes = [this] {
        qint64 total = 0;
        for (const PreviewCopy &copy : std::as_const(_previewCopies)) {
            total += copy.size;
        }
        return total;
    };
    while (!_previewCopyOrder.isEmpty() && (_previewCopyOrder.size() > maxPreviewCopies || cachedBytes() > maxPreviewCopyBytes)) {
        _previewCopies.remove(_previewCopyOrder.takeFirst());
    }
}

void PavoroFileBrowser::showPreviewOrOpen(const QString &localFile, const QString &displayName, const QUrl &baseUrl, const QString &path,
    const std::shared_ptr<QTemporaryDir> &session)
{
    Q_UNUSED(baseUrl)
    Q_UNUSED(path)
    if (PavoroFilePreview::kindForFile(displayName) != PavoroFilePreview::Kind::Office) {
        _pageStack->setCurrentWidget(_filePreview);
        _filePreview->openFile(localFile, displayName, session);
        focusBackButton(_filePreview, QStringLiteral("previewBack"));
        return;
    }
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
        showTransferResult(session ? tr("Opened a read-only copy. Sync this folder to edit files and upload changes automatically.") : tr("File opened."), true);
    } else {
        showTransferResult(tr("No application could open this file. Install an application for this file type, or use Download."), false);
    }
}

} // namespace VXS
