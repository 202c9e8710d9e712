#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <set>

namespace VXS {

class Account;
class SyncJournalDb;

/** How a run reads the local tree. */
enum class LocalDiscoveryStyle {
    /** Every local directory is listed. */
    ReadFilesystem = 0,
    /** Only the directories selected by shouldDiscoverLocally are listed; the journal stands for the others. */
    ReadDatabaseAndFilesystem = 1,
};

/** Runs the sync of one folder. */
class TESSARYN_SYNC_EXPORT SyncEngine : public QObject
{
    Q_OBJECT

public:
    /** localPath ends with "/". */
    SyncEngine(Account *account, const QUrl &baseUrl, const QString &localPath, const QString &remotePath, SyncJournalDb *journal,
        QObject *parent = nullptr);

    /**
     * The style and the touched paths for the next run; files with an
     * interrupted upload are always listed again.
     */
    void setLocalDiscoveryOptions(LocalDiscoveryStyle style, std::set<QString> paths = {});
    /** Whether the local directory at this relative path is listed on disk in this run. */
    bool shouldDiscoverLocally(const QString &path) const;
    LocalDiscoveryStyle lastLocalDiscoveryStyle() const { return _lastLocalDiscoveryStyle; }

private:
    /** Drops the entries that an earlier entry already covers. */
    void removeCoveredDiscoveryPaths();

    QPointer<Account> _account;
    QUrl _baseUrl;
    QString _localPath;
    QString _remotePath;
    SyncJournalDb *_journal;
    LocalDiscoveryStyle _localDiscoveryStyle = LocalDiscoveryStyle::ReadFilesystem;
    std::set<QString> _localDiscoveryPaths;
    LocalDiscoveryStyle _lastLocalDiscoveryStyle = LocalDiscoveryStyle::ReadFilesystem;
};

} // namespace VXS
