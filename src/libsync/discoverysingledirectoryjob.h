#pragma once

#include "remoteinfo.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace VXS {

class Account;
class PropfindJob;

/**
 * Lists one server directory for the discovery with a PROPFIND of depth 1 and
 * reports it exactly once through `finished`, then deletes itself.
 */
class TESSARYN_SYNC_EXPORT DiscoverySingleDirectoryJob : public QObject
{
    Q_OBJECT

public:
    DiscoverySingleDirectoryJob(Account *account, const QUrl &baseUrl, const QString &path, QObject *parent = nullptr);

    /** Only the listing of the sync root asks for the server's data fingerprint. */
    void setIsRootPath() { _isRootPath = true; }
    void start();
    void abort();

    /** The root's data fingerprint ("[empty]" when the server sent an empty one); read after `finished`. */
    QByteArray _dataFingerprint;

Q_SIGNALS:
    void firstDirectoryPermissions(RemotePermissions permissions);
    void etag(const QString &etag, const QDateTime &time);
    void finished(const VXS::HttpResult<QVector<VXS::RemoteInfo>> &result);

public Q_SLOTS:
    void directoryListingIteratedSlot(const QString &path, const QMap<QString, QString> &map);
    void lsJobFinishedWithoutErrorSlot();

private:
    void lsJobFinishedWithErrorSlot();
    void handleOwnEntry(const QString &path, const QMap<QString, QString> &map);
    void handleChildEntry(const QString &path, const QMap<QString, QString> &map);
    /** The request's decoded path without its trailing "/": what the directory's own entry must be. */
    QString requestedPath() const;
    void finish(const HttpResult<QVector<RemoteInfo>> &result);

    QVector<RemoteInfo> _results;
    QString _subPath;
    QString _firstEtag;
    QPointer<Account> _account;
    QUrl _baseUrl;
    bool _ignoredFirst = false;
    bool _isRootPath = false;
    // The listed folder's decoded path and the prefix of its children's: worked out once, not once per entry.
    QString _requestedPath;
    QString _childPrefix;
    bool _isExternalStorage = false;
    QString _error;
    QPointer<PropfindJob> _proFindJob;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::HttpError)
