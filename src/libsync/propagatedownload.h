#pragma once

#include "tessarynsynclib.h"

#include "checksummingfile.h"
#include "tessarynpropagator.h"

#include "common/checksums.h"
#include "common/conflictrecord.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>

#include <optional>

namespace VXS {

class GETFileJob;

/**
 * A hidden temporary name beside the item (path relative to the sync root):
 * ".name.~hex" in the item's directory, the name cut so that the whole file
 * name stays within 254 characters.
 */
TESSARYN_SYNC_EXPORT QString createDownloadTmpFileName(const QString &previous);

/**
 * Brings one server file into the local folder. The data goes into a hidden
 * temporary file beside the target, which a later run continues while the
 * server's entity tag is unchanged; it replaces the target only once complete
 * and checked against the server's checksum, and never over a local edit made
 * since discovery. Virtual items become placeholders instead.
 */
class TESSARYN_SYNC_EXPORT PropagateDownloadFile : public PropagateItemJob
{
    Q_OBJECT

public:
    using PropagateItemJob::PropagateItemJob;

    bool isLikelyFinishedQuickly() const override { return _item->_size < TessarynPropagator::smallFileSize(); }
    qint64 committedDiskSpace() const override;
    void setReplaceExisting(bool replace) { _replaceExisting = replace; }

public Q_SLOTS:
    void abort(VXS::PropagatorJob::AbortType abortType) override;
    void start() override;

private Q_SLOTS:
    void conflictChecksumComputed(CheckSums::Algorithm checksumType, const QByteArray &checksum);
    void startDownload();
    void startFullDownload();
    void slotGetFinished();
    void transmissionChecksumValidated(CheckSums::Algorithm checksumType, const QByteArray &checksum);
    void contentChecksumComputed(CheckSums::Algorithm checksumType, const QByteArray &checksum);
    void downloadFinished();
    void updateMetadata(bool isConflict);
    void slotDownloadProgress(qint64 received, qint64 total);
    void slotChecksumFail(const QString &errorMessage);

private:
    /**
     * Opens the temporary file a name already stands for, to append to what it
     * holds; false when the job went on without it (the file is complete) or ended.
     */
    bool openExistingTmpFile(bool rowCommitted);
    /** updateMetadata with the identifier read of the file in its place, when the caller has it. */
    void updateMetadataKnowingInode(bool isConflict, std::optional<quint64> inodeOnDisk);
    /** Removes the row reserved for this download when the download ends before its file holds anything. */
    void forgetUnusedRow(bool rowCommitted);
    void deleteExistingFolder();
    /** Ends the job when another local entry differs only in case; true when it did. */
    bool endOnLocalNameClash(const QString &message);
    /** A conflict whose local copy may already hold the server's content. */
    bool conflictChecksumCanBeTrusted() const;
    void keepWrittenBytesAndDehydrate();
    /** Removes the placeholder whose bytes went aside, and its row, when the server's file is gone. */
    void dropPlaceholderOfAGoneServerFile();
    void handleFailedRequest();
    /** Checks the body length against what arrived; false when the job ended. */
    bool receivedWholeBody();
    void recordConflictHeaders();
    void validateTransmissionChecksum();
    /** The preferred content checksum type; NONE when it cannot be computed. */
    CheckSums::Algorithm contentChecksumType() const;
    void deleteTmpFileAndDownloadInfo();
    void maybeHandleRecallFile();

    QString _resumeEtag;
    qint64 _resumeStart = 0;
    qint64 _receivedBytes = 0;
    QPointer<GETFileJob> _job;
    // Computes the journal's content checksum while the body arrives.
    ChecksummingFile _tmpFile;
    // The closed temporary file's size, read once the body has arrived.
    qint64 _tmpFileSize = 0;
    bool _replaceExisting = false;
    ConflictRecord _conflictRecord;
    QElapsedTimer _downloadTimer;
    /** The entity tag discovery saw; the size it reported belongs to it. */
    QByteArray _discoveredEtag;
};

} // namespace VXS
