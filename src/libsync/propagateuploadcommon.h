#pragma once

#include "tessarynsynclib.h"

#include "tessarynpropagator.h"

#include "common/checksums.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>

#include <functional>
#include <unordered_set>

namespace VXS {

class AbstractNetworkJob;
class UploadDevice;

/**
 * What every upload does whatever its protocol: the checks before any byte is
 * sent, the content and transmission checksums, the common request headers,
 * the bookkeeping of its requests, the judgement of a failed request and the
 * journal record once the server has the file. The subclass sends the file in
 * doStartUpload and ends through finalize, commonErrorHandling or abortWithError.
 */
class TESSARYN_SYNC_EXPORT PropagateUploadCommon : public PropagateItemJob
{
    Q_OBJECT

public:
    /** Younger files may still be being written: they wait for the next run. */
    static constexpr qint64 minimumFileAgeForUpload = 2;

    using PropagateItemJob::PropagateItemJob;

    bool isLikelyFinishedQuickly() const override { return _item->_size < TessarynPropagator::smallFileSize(); }
    void setDeleteRemoteFirst(bool deleteRemoteFirst) { _deleteRemoteFirst = deleteRemoteFirst; }

    /** The headers every upload request carries, sorted by name; no checksum among them. */
    QMap<QByteArray, QByteArray> uploadHeaders() const;

    /** Three minutes more per 10^9 bytes, up to half an hour; beyond that the default stays. */
    static void adjustTimeoutForSize(AbstractNetworkJob *job, qint64 fileSize);

public Q_SLOTS:
    void done(VXS::SyncFileItem::Status status, const QString &errorString = QString()) override;
    void start() override;

private Q_SLOTS:
    void slotComputeContentChecksum();
    void slotComputeTransmissionChecksum(CheckSums::Algorithm contentChecksumType, const QByteArray &contentChecksum);
    void slotStartUpload(CheckSums::Algorithm transmissionChecksumType, const QByteArray &transmissionChecksum);

protected:
    virtual void doStartUpload() = 0;

    /** Registers a request before it starts; it leaves the set before its finished handlers run. */
    void trackJob(AbstractNetworkJob *job);
    /** Aborts the running requests for which spareNot holds; once per job. */
    void abortTrackedJobs(PropagatorJob::AbortType abortType, const std::function<bool(AbstractNetworkJob *)> &spareNot);
    void abortWithError(SyncFileItem::Status status, const QString &error);
    /** Ends the job for a request that failed at the network or HTTP level. */
    void commonErrorHandling(AbstractNetworkJob *job);
    /** Counts errors that should restart a resumable upload; the fourth drops its resume data. */
    void checkResettingErrors();
    /** The server has the file: the journal record, then done. */
    void finalize();

    static QString localFileChangedText() { return tr("Local file changed during sync. It will be resumed."); }

    /** Emits seenLockedFile and ends the job when path cannot be read by others now. */
    bool stopIfLocked(const QString &path);
    /** After a reply: whether the local file is gone or changed; ends the job when the upload cannot count. */
    bool stopForLocalChange();
    /** The byte range of the local file, opened as a request body; null after it has ended the job. */
    UploadDevice *openUploadDevice(qint64 start, qint64 length);

    bool _finished = false;
    bool _deleteRemoteFirst = false;
    bool _abortingJobs = false;
    QByteArray _transmissionChecksumHeader;
    bool _quotaDeducted = false;
    std::unordered_set<AbstractNetworkJob *> _trackedJobs;
    /** Counted among the uploads that keep the listing of its folder waiting. */
    bool _countedAsSending = false;
    bool _permissionsAsked = false;

private:
    /** The key of the item's folder in the known quota table: "." at the sync root. */
    QString folderQuotaKey() const;
    bool modifiedTooRecently() const;
    void startChecksum(CheckSums::Algorithm type, const QString &path, void (PropagateUploadCommon::*next)(CheckSums::Algorithm, const QByteArray &));
    void fetchPermissionsThenFinalize();
    /** The permissions of the uploaded file, from a listing of its folder shared with its neighbours where possible. */
    void askPermissionsThenFinalize();
    void stopCountingAsSending();
    void refuseForQuota();
};

} // namespace VXS
