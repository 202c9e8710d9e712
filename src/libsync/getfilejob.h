#pragma once

#include "tessarynsynclib.h"

#include "abstractnetworkjob.h"
#include "syncfileitem.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

class QIODevice;

namespace VXS {

/**
 * Fetches one file with a single GET and streams the body into a device its
 * caller owns and has opened. With a resume start it asks for the rest of the
 * file only.
 *
 * Nothing reaches the device before the reply's headers have passed every
 * check (entity tag present, equal to the resume tag, expected length,
 * answered range), and the body is copied through bounded buffers, so a large
 * download costs about two mebibytes of memory. A failure the job diagnoses itself
 * is described by `errorStatus` and `errorString`; NoStatus leaves the
 * classification of the network error to the caller.
 *
 * Completion is `finishedSignal`; the device then holds the whole body that
 * was accepted.
 */
class TESSARYN_SYNC_EXPORT GETFileJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    GETFileJob(Account *account, const QUrl &baseUrl, const QString &path, QIODevice *device, const QMap<QByteArray, QByteArray> &headers,
        const QString &expectedEtagForResume, qint64 resumeStart, QObject *parent = nullptr);

    /** The job's own error text when it set one, else the base text. */
    QString errorString() const;
    SyncFileItem::Status errorStatus() const { return _errorStatus; }
    void setErrorStatus(const SyncFileItem::Status &status) { _errorStatus = status; }
    void setErrorString(const QString &error) { _errorString = error; }

    /** The normalised entity tag of the accepted reply. */
    const QString &etag() const { return _etag; }
    /** The accepted reply's Last-Modified in seconds since the epoch; 0 without one. */
    qint64 lastModified() const { return _lastModified; }
    qint64 contentLength() const { return _contentLength; }
    /** Where the body starts in the file; drops to 0 when the server ignored the range. */
    qint64 resumeStart() const { return _resumeStart; }
    qint64 expectedContentLength() const { return _expectedContentLength; }
    /** The body length the reply must announce (-1: any); set before start. */
    void setExpectedContentLength(qint64 size) { _expectedContentLength = size; }

    qint64 currentDownloadPosition() const;

public Q_SLOTS:
    void start() override;

Q_SIGNALS:
    /** The reply's own progress: it counts this reply only, without the resume start. */
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

protected Q_SLOTS:
    void newReplyHook(QNetworkReply *reply) override;
    void finished() override;

private Q_SLOTS:
    void slotReadyRead();
    void slotMetaDataChanged();

private:
    void onNetworkError();
    /** Records why the reply is refused and cancels it; the job then ends the usual way. */
    void refuseReply(const QString &error);
    /** Runs the header checks in their fixed order; false when the reply was refused. */
    bool acceptHeaders(QNetworkReply *reply);
    bool checkRange(QNetworkReply *reply);

    QIODevice *_device;
    QMap<QByteArray, QByteArray> _headers;
    QString _resumeEtag;
    qint64 _expectedContentLength = -1;
    qint64 _contentLength = -1;
    qint64 _resumeStart;
    QString _etag;
    qint64 _lastModified = 0;
    QString _errorString;
    SyncFileItem::Status _errorStatus = SyncFileItem::NoStatus;
    bool _bodyAccepted = false;
    QByteArray _copyBuffer;
};

} // namespace VXS
