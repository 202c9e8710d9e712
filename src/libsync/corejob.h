#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtNetwork/QSslCertificate>

class QNetworkReply;

namespace VXS {

class AbstractCoreJobFactory;

/**
 * The outcome of one request made by a core job factory: a result value or an
 * error text, set once. `finished` is emitted for the first outcome only; a
 * second one is a programming error, logged and ignored.
 *
 * The job owns the reply it was made for, so deleting the job ends the request.
 */
class TESSARYN_SYNC_EXPORT CoreJob : public QObject
{
    Q_OBJECT

public:
    /** Takes the reply (never null) as its child. */
    CoreJob(QNetworkReply *reply, QObject *parent);
    ~CoreJob() override;

    bool success() const { return _success; }
    const QVariant &result() const { return _result; }
    const QString &errorMessage() const { return _errorMessage; }
    QNetworkReply *reply() const { return _reply; }

Q_SIGNALS:
    void finished();
    void caCertificateAccepted(const QSslCertificate &certificate);

protected:
    void setResult(const QVariant &result);
    void setError(const QString &errorMessage);

private:
    friend class AbstractCoreJobFactory;

    /** Logs each outcome that is already there; true when there is none. */
    bool assertNotFinished() const;

    bool _success = false;
    QVariant _result;
    QString _errorMessage;
    QNetworkReply *_reply;
};

} // namespace VXS
