/*
 * Gives the running process one session folder below a shared cache root, hands out preview
 * folders inside it, and deletes the session folders that ended processes left behind. Two kinds
 * of lock file coordinate this: maintenance.lock in the root keeps creation and cleanup apart, and
 * active.lock in a session folder is held while its process lives. createPreviewDirectory makes
 * the session on first use, under a mutex; cleanUpPreviewSessions tries the active lock of each
 * session and removes the folders whose lock it can take.
 */
#include "previewsessions.h"

#include "common/filesystembase.h"
#include "libsync/account.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QMutex>
#include <QtCore/QTemporaryDir>

namespace VXS {

namespace {
    bool isLink(const QString &path)
    {
        return QFileInfo(path).isSymLink() || FileSystem::isJunction(path);
    }

    bool createOwnerOnlyRoot(const QString &cacheDirectory, const QString &root)
    {
        // mkdir fails on a folder that already exists, so the permissions are only ever set on a
        // root that this call made itself.
        return QDir().mkpath(cacheDirectory) && QDir().mkdir(root)
            && QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    bool removeFileForcefully(const QString &path)
    {
        if (QFile::remove(path)) {
            return true;
        }
        // Windows refuses to delete a read-only file, so the file is made writable and tried once
        // more.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return QFile::remove(path);
    }

    // A session whose active lock can be taken belongs to a process that is gone.
    bool isStaleSession(const QString &sessionPath)
    {
        const QString activeLock = sessionPath + QStringLiteral("/active.lock");
        if (isLink(activeLock)) {
            return false;
        }
        QLockFile lock(activeLock);
        // Zero switches off expiry by age, so a process that runs for days keeps its session.
        // QLockFile still takes over a lock whose process no longer runs.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) {
            return false;
        }
        // Unlocking also removes the lock file, which must be closed before Windows lets the
        // folder go. The caller's maintenance lock covers the gap until the deletion.
        lock.unlock();
        return true;
    }

    // Milliseconds that creating a session waits for the maintenance lock; the cleanup does not
    // wait at all.
    constexpr int maintenanceWaitMs = 1000;

    /**
     * This process's session folder and the lock that marks it alive. The lock
     * goes before the folder at exit, so that the folder can be removed whole.
     */
    struct ProcessSession
    {
        std::unique_ptr<QTemporaryDir> folder;
        std::unique_ptr<QLockFile> activeLock;

        ~ProcessSession()
        {
            activeLock.reset();
            folder.reset();
        }
    };

    ProcessSession &processSession()
    {
        // Destroyed at normal exit, which removes the folder. A crash skips that and leaves the
        // folder to a later cleanUpPreviewSessions.
        static ProcessSession session;
        return session;
    }

    bool createProcessSession(ProcessSession &session)
    {
        const QString root = previewSessionsDirectory();
        if (root.isEmpty()) {
            return false;
        }
        // Held until return: a cleanup in another process could otherwise find the new folder
        // before its active.lock is taken and delete it as stale.
        QLockFile maintenance(root + QStringLiteral("/maintenance.lock"));
        if (!maintenance.tryLock(maintenanceWaitMs)) {
            return false;
        }
        auto folder = std::make_unique<QTemporaryDir>(root + QStringLiteral("/session-XXXXXX"));
        if (!folder->isValid() || !isRealDirectory(folder->path())) {
            return false;
        }
        auto activeLock = std::make_unique<QLockFile>(folder->filePath(QStringLiteral("active.lock")));
        activeLock->setStaleLockTime(0);
        if (!activeLock->tryLock(0)) {
            return false;
        }
        // The session is filled only after both parts succeeded. A failed attempt leaves folder
        // null, so the next createPreviewDirectory call tries again.
        session.activeLock = std::move(activeLock);
        session.folder = std::move(folder);
        return true;
    }
}

std::shared_ptr<QTemporaryDir> createPreviewDirectory(const QString &name)
{
    static QMutex mutex;
    const QMutexLocker locker(&mutex);
    ProcessSession &session = processSession();
    if (!session.folder && !createProcessSession(session)) {
        return nullptr;
    }
    auto preview = std::make_shared<QTemporaryDir>(session.folder->filePath(name + QStringLiteral("-XXXXXX")));
    return preview->isValid() ? preview : nullptr;
}

QString previewSessionsDirectory()
{
    const QString cacheDirectory = Account::commonCacheDirectory();
    if (cacheDirectory.isEmpty()) {
        return {};
    }
    const QString root = cacheDirectory + QStringLiteral("/preview-sessions");
    // exists() follows links and reports false for a dangling one, hence the separate link check:
    // nothing is created in its place, and the last test then rejects it.
    if (!QFileInfo::exists(root) && !isLink(root) && !createOwnerOnlyRoot(cacheDirectory, root)) {
        return {};
    }
    return isRealDirectory(root) ? root : QString();
}

bool isRealDirectory(const QString &path)
{
    return !isLink(path) && QFileInfo(path).isDir();
}

bool removeDirectorySafely(const QString &path)
{
    const QDir dir(path);
    bool allRemoved = true;
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString entryPath = entry.absoluteFilePath();
        bool removed = false;
        // Links are tested first because isDir() follows them and would send the recursion into
        // the target.
        if (isLink(entryPath)) {
            // The link goes, never what it points to.
            removed = QFile::remove(entryPath) || QDir().rmdir(entryPath);
        } else if (entry.isDir()) {
            removed = removeDirectorySafely(entryPath);
        } else {
            removed = removeFileForcefully(entryPath);
        }
        // One failure does not stop the loop: the other entries are still deleted, and only the
        // final rmdir is skipped.
        allRemoved = allRemoved && removed;
    }
    return allRemoved && QDir().rmdir(path);
}

void cleanUpPreviewSessions()
{
    const QString root = previewSessionsDirectory();
    if (root.isEmpty()) {
        return;
    }
    QLockFile maintenance(root + QStringLiteral("/maintenance.lock"));
    if (!maintenance.tryLock(0)) {
        return;
    }
    const auto sessions = QDir(root).entryList({QStringLiteral("session-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : sessions) {
        const QString sessionPath = root + QLatin1Char('/') + name;
        if (isRealDirectory(sessionPath) && isStaleSession(sessionPath)) {
            removeDirectorySafely(sessionPath);
        }
    }
}

} // namespace VXS
