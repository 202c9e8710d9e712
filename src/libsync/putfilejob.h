#pragma once

#include "tessarynsynclib.h"

#include "abstractnetworkjob.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>

namespace VXS {

/**
 * One PUT of a whole body. The job owns the body device: it lives exactly as
 * long as the job, so a retry of the same request can rewind it.
 */
class TESSARYN_SYNC_EXPORT PUTFileJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    PUTFileJob(Account *account, const QUrl &rootUrl, const QString &path, QIODevice *device, const QMap<QByteArray, QByteArray> &headers,
        QObject *parent = nullptr);

    QIODevice *device() const { return _device; }
    /** The request ended before the whole body was read, e.g. because the file shrank while it was sent. */
    bool bodyIncomplete() const { return _bodyIncomplete; }

public Q_SLOTS:
    void start() override;

Q_SIGNALS:
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);

protected Q_SLOTS:
    void newReplyHook(QNetworkReply *reply) override;
    void finished() override;

private:
    QIODevice *_device;
    QMap<QByteArray, QByteArray> _headers;
    bool _bodyIncomplete = false;
};

} // namespace VXS
