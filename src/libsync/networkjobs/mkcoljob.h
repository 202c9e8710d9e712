#pragma once

#include "libsync/abstractnetworkjob.h"

#include <QtCore/QMap>

namespace VXS {

/** Creates a collection (MKCOL) with "Content-Length: 0" and the extra headers, in key order. */
class TESSARYN_SYNC_EXPORT MkColJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    MkColJob(Account *account, const QUrl &rootUrl, const QString &path, const QMap<QByteArray, QByteArray> &extraHeaders,
        QObject *parent = nullptr);

    void start() override;

Q_SIGNALS:
    void finishedWithError(QNetworkReply *reply);
    void finishedWithoutError();

protected Q_SLOTS:
    void finished() override;

private:
    QMap<QByteArray, QByteArray> _extraHeaders;
};

} // namespace VXS
