#pragma once

#include "plugins/vfs/win/vfs_win.h"

#include "libsync/account.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"
#include "common/vfspluginmanager.h"

#include "plugins/vfswinfixture.h"
#include "support/syncfolderfixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

#include <memory>

namespace VXS::Test {

/**
 * A folder in virtual-files mode with the Windows backend, synchronised by a
 * real SyncEngine against the loopback server, for tests that must run in a
 * child process (as an unprivileged user) where the test object's fixture is
 * not at hand. Items that end in an error are collected in errors.
 */
class VfsWinSyncFolder
{
public:
    static constexpr int waitMs = 30000;

    CfApiSandbox layer;
    SyncFolderFixture fx;
    std::unique_ptr<SyncJournalDb> journal;
    QSharedPointer<Vfs> vfs;
    std::unique_ptr<SyncEngine> engine;
    QStringList errors;
    /** Items the last run completed, whatever their status. */
    int completed = 0;

    VfsWinSyncFolder() = default;
    VfsWinSyncFolder(const VfsWinSyncFolder &) = delete;
    VfsWinSyncFolder &operator=(const VfsWinSyncFolder &) = delete;

    ~VfsWinSyncFolder()
    {
        engine.reset();
        if (vfs) {
            vfs->stop();
            vfs->unregisterFolder();
        }
        vfs.reset();
        journal.reset();
        fx.reset();
    }

    bool init()
    {
        if (!fx.init()) {
            return false;
        }
        journal = std::make_unique<SyncJournalDb>(fx.dir->filePath(QStringLiteral("journal.db")));
        vfs.reset(new VfsWin);
        if (!startVfsAndWait(*vfs, folderVfsParams(fx.local, journal.get(), fx.account.get(), fx.account->davUrl()))) {
            return false;
        }
        makeEngine();
        return true;
    }

    bool run()
    {
        errors.clear();
        completed = 0;
        QSignalSpy finished(engine.get(), &SyncEngine::finished);
        engine->startSync();
        return (!finished.isEmpty() || finished.wait(waitMs)) && finished.first().first().toBool();
    }

    /**
     * What a space's "Deactivate virtual files" does to the folder: placeholders
     * without content and their records go, the backend is replaced by the one of
     * full sync, and the next run downloads what they stood for.
     */
    bool switchToFullSync()
    {
        engine.reset();
        vfs->wipeDehydratedVirtualFiles();
        vfs->stop();
        vfs->unregisterFolder();
        vfs.reset(VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off).release());
        if (!vfs || !startVfsAndWait(*vfs, folderVfsParams(fx.local, journal.get(), fx.account.get(), fx.account->davUrl()))) {
            return false;
        }
        makeEngine();
        return true;
    }

    SyncJournalFileRecord record(const QString &relative) const
    {
        SyncJournalFileRecord rec;
        journal->getFileRecord(relative, &rec);
        return rec;
    }

    QString local(const QString &relative) const { return fx.localPath(relative); }
    QString remote(const QString &relative) const { return fx.remotePath(relative); }

    /** Puts the file on the server, made at the given time (seconds since 1970). */
    bool serve(const QString &relative, const QByteArray &content, qint64 modifiedAt)
    {
        const QString path = remote(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return false;
        }
        file.close();
        return file.open(QIODevice::ReadWrite)
            && file.setFileTime(QDateTime::fromSecsSinceEpoch(modifiedAt), QFileDevice::FileModificationTime);
    }

private:
    void makeEngine()
    {
        engine = std::make_unique<SyncEngine>(fx.account.get(), fx.account->davUrl(), fx.local, QString(), journal.get());
        engine->setSyncOptions(SyncOptions(vfs));
        QObject::connect(engine.get(), &SyncEngine::syncError, engine.get(), [this](const QString &message) { errors.append(message); });
        QObject::connect(engine.get(), &SyncEngine::itemCompleted, engine.get(), [this](const SyncFileItemPtr &item) {
            ++completed;
            if (item->_status != SyncFileItem::Success && item->_status != SyncFileItem::NoStatus) {
                errors.append(item->_file + QStringLiteral(": ") + item->_errorString.value());
            }
        });
    }
};

} // namespace VXS::Test
