#pragma once

#include "libsync/abstractnetworkjob.h"

#include <QtCore/QMap>

namespace VXS {

/**
 * Moves a file or a collection on the server (WebDAV MOVE) to an absolute
 * server path. The owner reads the outcome from the reply after `finishedSignal`.
 */
class TESSARYN_SYNC_EXPORT MoveJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    /** destination: the target's absolute server path, not encoded (no scheme, no host). */
    MoveJob(Account *account, const QUrl &rootUrl, const QString &path, const QString &destination,
        const QMap<QByteArray, QByteArray> &extraHeaders, QObject *parent = nullptr);

    QString destination() const { return _destination; }

    /**
     * "Destination" is the percent-encoded path with "/" kept, then the extra
     * headers in key order. "Overwrite: F" comes first so that something that
     * appeared at the target meanwhile is never replaced: the server refuses
     * with 412, and the next run sees both items. An extra header may override it.
     */
    void start() override;

protected Q_SLOTS:
    void finished() override;

private:
    QString _destination;
    QMap<QByteArray, QByteArray> _extraHeaders;
};

} // namespace VXS
