#pragma once

#include "libsync/abstractnetworkjob.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QStringList>

namespace VXS {

/**
 * A WebDAV PROPFIND of depth 0 or 1 for a list of properties. A property name
 * without a colon is a "DAV:" property; otherwise it is a namespace URI, a colon
 * and the local name, split at the last colon (see privateProperty).
 *
 * On success: directoryListingIterated per resource (only the first for depth
 * Zero), directoryListingSubfolders, finishedWithoutError. On failure: the
 * entries read so far, then finishedWithError; the caller reads the reply.
 */
class TESSARYN_SYNC_EXPORT PropfindJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    enum class Depth { Zero = 0, One = 1 };
    Q_ENUM(Depth)

    PropfindJob(Account *account, const QUrl &rootUrl, const QString &path, Depth depth, QObject *parent = nullptr);

    void setProperties(const QList<QByteArray> &properties) { _properties = properties; }
    QList<QByteArray> properties() const { return _properties; }
    /** The "size" values of the last reply, by decoded href with its trailing "/". */
    const QHash<QString, qint64> &sizes() const { return _sizes; }

    /** The request body for these properties. */
    static QByteArray requestBody(const QList<QByteArray> &properties);

    void start() override;

Q_SIGNALS:
    void directoryListingSubfolders(const QStringList &items);
    void directoryListingIterated(const QString &name, const QMap<QString, QString> &properties);
    void finishedWithError();
    void finishedWithoutError();

protected Q_SLOTS:
    void finished() override;

private:
    QList<QByteArray> _properties;
    QHash<QString, qint64> _sizes;
    Depth _depth;
};

} // namespace VXS
