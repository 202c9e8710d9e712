#pragma once

#include "remoteinfo.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace VXS {

class Account;
class DiscoverySingleDirectoryJob;
class SyncJournalDb;

/**
 * After a run, stores the server's ETag of each directory the run's changes
 * touched, so that the next run without a change lists none of them again.
 *
 * A directory's ETag vouches for everything below it, so it is stored only
 * when a listing taken now shows exactly what the journal holds for the
 * directory's children (same names, types, ETags, ids and permissions; a
 * directory row with an invalid ETag may be missing, as every run lists the
 * parent of such a row again): a
 * change that another client made meanwhile keeps the stored ETag as it was,
 * and the next run lists the directory and finds it. Directories are listed
 * one at a time, deepest first, so that a parent sees its children's stored
 * ETags.
 */
class TESSARYN_SYNC_EXPORT DirectoryEtagRefresh : public QObject
{
    Q_OBJECT

public:
    /** Directories relative to the sync root, without the root itself; any order. */
    DirectoryEtagRefresh(Account *account, const QUrl &baseUrl, const QString &remoteFolder, SyncJournalDb *journal, QStringList directories,
        QObject *parent = nullptr);

    void start();
    /** Stops at once; nothing more is stored and finished is not emitted. */
    void abort();

    /** The directories whose ETag this refresh stored. */
    const QStringList &stored() const { return _stored; }

Q_SIGNALS:
    void finished();

private:
    void listNext();
    void takeListing(const QString &directory, const HttpResult<QVector<RemoteInfo>> &result);
    bool listingMatchesJournal(const QString &directory, const QVector<RemoteInfo> &children) const;

    QPointer<Account> _account;
    QUrl _baseUrl;
    QString _remoteFolder;
    SyncJournalDb *_journal;
    QStringList _pending;
    QStringList _stored;
    QString _ownEtag;
    QPointer<DiscoverySingleDirectoryJob> _job;
};

} // namespace VXS
