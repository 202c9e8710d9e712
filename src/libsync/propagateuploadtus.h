#pragma once

#include "tessarynsynclib.h"

#include "propagateuploadcommon.h"

#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

namespace VXS {

class SimpleNetworkJob;
class UploadDevice;

/**
 * Sends a file with the TUS 1.0.0 resumable-upload protocol: a creation request
 * that carries the first chunk, PATCH requests for the rest, and a HEAD to learn
 * how far an interrupted upload got. The upload's location is kept in the
 * journal, so that a later run continues where this one stopped.
 */
class TESSARYN_SYNC_EXPORT PropagateUploadFileTUS : public PropagateUploadCommon
{
    Q_OBJECT

public:
    using PropagateUploadCommon::PropagateUploadCommon;
    ~PropagateUploadFileTUS() override;

public Q_SLOTS:
    /** Every running request goes, also a chunk that is sent whole: the next run asks the server where it stands. */
    void abort(VXS::PropagatorJob::AbortType abortType) override;

protected:
    void doStartUpload() override;

private:
    void startNextChunk();
    void slotChunkFinished(SimpleNetworkJob *job);
    QNetworkRequest prepareRequest(quint64 chunkSize) const;
    /** Null after it has ended the job with an error. */
    UploadDevice *prepareDevice(quint64 chunkSize);
    SimpleNetworkJob *makeCreationWithUploadJob(QNetworkRequest *request, UploadDevice *device);
    static void setTusVersionHeader(QNetworkRequest &request);
    /** A HEAD to the location: how many bytes the server has. */
    void sendProbe();
    /** Whether the server's offset is one the upload can go on from; ends the job otherwise. */
    bool stopForImpossibleOffset(const SimpleNetworkJob &job, quint64 offset);
    void storeUploadRecord();
    /** A chunk refused with 409 for its offset: a HEAD asks the server's, a few times per job. */
    bool offsetRefused(const SimpleNetworkJob &job);
    /** The HEAD found no upload at the location: a new creation request, without the stale record. */
    void startOverWithoutRecord();
    /** The reply that completed the upload lacks the file's identity: it is asked for with a PROPFIND. */
    void fetchMetadataThenFinalize();
    void finalize(const QString &etag, const QByteArray &fileId);

    quint64 _currentOffset = 0;
    /** The offset the request in flight started from. */
    quint64 _requestOffset = 0;
    /** Chunks the server refused for a wrong offset in this job; each is followed by a HEAD. */
    int _offsetConflicts = 0;
    /** A HEAD found the upload whole: its bytes went in earlier requests (of an earlier run, or of this job before a failure). */
    bool _completeBeforeThisJob = false;
    QUrl _location;
};

} // namespace VXS
