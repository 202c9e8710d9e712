// The hydration work of VfsWinPrivate, queued by the Cloud Files callbacks.

#include "vfswinprivate.h"

#include "hydrationcontext.h"
#include "hydrationdevice.h"
#include "utility.h"
#include "vfs_win.h"

#include "common/syncjournaldb.h"
#include "libsync/getfilejob.h"

#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    /** The journal's row of the server file id; the last one when several carry it. */
    SyncJournalFileRecord recordOfFileId(SyncJournalDb *journal, const QByteArray &fileId)
    {
        // A null journal or an id without rows leaves this record as constructed, so callers have
        // to test isValid() before they use its path or size.
        SyncJournalFileRecord found;
        if (journal) {
            journal->getFileRecordsByFileId(fileId, [&found](const SyncJournalFileRecord &record) { found = record; });
        }
        return found;
    }
}

// Looks the file up in the journal by its server id, since the remote path comes from that row and
// not from the local path. Only when the row exists and its size agrees with the request are a
// context, a device and a download job created and tied together under the transfer key.
void VfsWinPrivate::startFetchData(const CfAPIUtil::CfOpdata &opdata, const QString &path, quint64 start, quint64 end, const QByteArray &fileId)
{
    const VfsSetupParams &params = q->params();
    const SyncJournalFileRecord record = recordOfFileId(params.journal, fileId);
    if (!record.isValid()) {
        qCWarning(lcVfsWin) << "Failed to find record for" << fileId;
        // Answered at once, so that the program that opened the file is not left waiting.
        HydrationContext::sendTransferError(opdata, static_cast<qint64>(end), STATUS_CLOUD_FILE_UNSUCCESSFUL);
        return;
    }
    const QString remotePath = params.remoteRootPath + QString::fromUtf8(record._path);
    // The end of the requested range is compared with the journal's file size: a row of 5000 bytes
    // accepts an end of 5000, whatever the start, while an end of 4000 restarts the hydration with
    // 5000.
    if (record._fileSize != static_cast<qint64>(end)) {
        qCInfo(lcVfsWin) << "DB size and placeholder size don't match up, restarting…" << remotePath << record._fileSize << end;
        restartHydration(opdata, path, record._fileSize);
        return;
    }

    auto *context = new HydrationContext(q);
    auto *device = new PlaceholderHydrationDevice(opdata, static_cast<qint64>(start), static_cast<qint64>(end));
    // The context owns the device, so deleting the context also frees the device the job writes
    // to.
    device->setParent(context);
    device->open(QIODevice::WriteOnly);

    auto *job = new GETFileJob(params.account, params.baseUrl(), remotePath, device, {}, QString(), static_cast<qint64>(start), context);
    // The length counts from the start of the range: start 4096 and end 10000 expect 5904 bytes.
    job->setExpectedContentLength(static_cast<qint64>(end - start));
    job->setPriority(QNetworkRequest::HighPriority);

    context->_journal = params.journal;
    context->_opdata = opdata;
    context->_record = record;
    context->_path = path;
    context->_device = device;
    context->_job = job;

    const qint64 transferKey = opdata.transferKey().QuadPart;
    _hydrationJobs.insert(transferKey, context);
    // The pointer is only compared here, never dereferenced, as the context is already being
    // destroyed. If context A is cancelled and B is stored under the same key before A is deleted,
    // A's signal finds B and leaves the entry alone.
    connect(context, &QObject::destroyed, this, [this, transferKey, context] {
        // A later fetch with the same key may have taken the entry over; it stays.
        if (_hydrationJobs.value(transferKey) == context) {
            _hydrationJobs.remove(transferKey);
        }
    });
    connect(job, &AbstractNetworkJob::finishedSignal, context, &HydrationContext::downloadJobDone);
    job->start();
}

void VfsWinPrivate::cancelFetchData(quint64 transferKey, const QString &path)
{
    HydrationContext *context = _hydrationJobs.value(static_cast<qint64>(transferKey));
    if (!context) {
        qCWarning(lcVfsWin) << "trying to cancel unknown hydration" << path << transferKey;
        return;
    }
    qCInfo(lcVfsWin) << "request to cancel hydration of" << context->_path;
    // The flag has to be set before abort(), which can emit the reply's finished signal at once,
    // so that code reacting to it already sees the cancellation.
    context->_aborted = true;
    _hydrationJobs.remove(static_cast<qint64>(transferKey));
    if (context->_job && context->_job->reply()) {
        context->_job->reply()->abort();
    }
    // The aborted reply may still report to the context while this call unwinds.
    context->deleteLater();
}

void VfsWinPrivate::startValidateData(const CfAPIUtil::CfOpdata &opdata, const QString &path, quint64 offset, quint64 length, quint64 fileSize)
{
    HydrationContext *context = _hydrationJobs.value(opdata.transferKey().QuadPart);
    if (!context) {
        qCWarning(lcVfsWin) << "don't know about the hydration, restarting" << path;
        restartHydration(opdata, QString(), -1);
        return;
    }
    // From here on the context holds the operation data of the validation request, replacing that
    // of the fetch.
    context->_opdata = opdata;
    if (offset != 0 || length != fileSize) {
        qCWarning(lcVfsWin) << "we don't support partial validation, validate the whole file";
    }
    // Validation may be requested before the download has ended; the checksum step then waits for
    // downloadDone. With the context as receiver, the connection vanishes if a cancellation
    // deletes it first.
    if (context->_downloadFinished) {
        context->ensureContentChecksum(fileSize);
    } else {
        connect(context, &HydrationContext::downloadDone, context, [context, fileSize] { context->ensureContentChecksum(fileSize); });
    }
}

} // namespace VXS
