/*
 * Reads one local directory and converts its entries to LocalInfo. run() opens the directory,
 * reads until no entry comes back, closes it and only then emits the result. An entry that could
 * not be examined stays in the result and is also announced as an ignored item before that. Since
 * the end of the directory and a failed read look alike, errno tells them apart and has to be
 * cleared before each read.
 */
#include "discoverysinglelocaldirectoryjob.h"

#include "discoverylogging.h"

#include "csync/vio/csync_vio_local.h"

#include <QtCore/QCoreApplication>

#include <cerrno>

namespace VXS {

namespace {
    // The directory, placeholder and link flags all derive from the one type, so at most one of
    // them is set. A placeholder marked for download still counts as a virtual file.
    LocalInfo localInfoFromEntry(const csync_file_stat_t &entry)
    {
        LocalInfo info;
        info.name = entry.path;
        info.modtime = entry.modtime;
        info.size = entry.size;
        info.inode = entry.inode;
        info.type = entry.type;
        info.isDirectory = entry.type == ItemTypeDirectory;
        info.isHidden = entry.is_hidden;
        info.isVirtualFile = entry.type == ItemTypeVirtualFile || entry.type == ItemTypeVirtualFileDownload;
        info.isSymLink = entry.type == ItemTypeSoftLink;
        info.statFailed = entry.stat_failed;
        return info;
    }
}

DiscoverySingleLocalDirectoryJob::DiscoverySingleLocalDirectoryJob(const QString &localPath, Vfs *vfs, QObject *parent)
    : QObject(parent)
    , _localPath(localPath)
    , _vfs(vfs)
{
    // Queued signals copy their arguments from one thread to another, which needs these types
    // registered before the first emission.
    qRegisterMetaType<QVector<LocalInfo>>("QVector<LocalInfo>");
    qRegisterMetaType<SyncFileItemPtr>("SyncFileItemPtr");
}

DiscoverySingleLocalDirectoryJob::~DiscoverySingleLocalDirectoryJob()
{
    // The last reference may be ours, on a pool thread: the backend is an
    // object of the main thread and goes there.
    if (_vfsKeeper && QCoreApplication::instance()) {
        // The empty lambda is there only to own the reference, which goes when the posted call is
        // done. With no application object left, the reference is dropped right here.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [keeper = std::move(_vfsKeeper)] { }, Qt::QueuedConnection);
    }
}

void DiscoverySingleLocalDirectoryJob::keepBackendAlive(const QSharedPointer<Vfs> &vfs)
{
    // _vfs is a bare pointer that owns nothing, so this has to be called before the job is handed
    // to the pool.
    _vfsKeeper = vfs;
}

void DiscoverySingleLocalDirectoryJob::run()
{
    QString localPath = _localPath;
    if (localPath.endsWith(QLatin1Char('/'))) {
        localPath.chop(1);
    }

    csync_vio_handle_t *handle = csync_vio_local_opendir(localPath);
    if (!handle) {
        // Copied at once, because logging may overwrite errno. Only a denied permission is
        // reported as non-fatal; a missing directory is fatal like the rest.
        const int error = errno;
        qCCritical(lcDiscovery) << "Error while opening directory" << localPath << error;
        if (error == EACCES) {
            Q_EMIT finishedNonFatalError(tr("Directory not accessible on client, permission denied"));
        } else if (error == ENOENT) {
            Q_EMIT finishedFatalError(tr("Directory not found: %1").arg(localPath));
        } else {
            Q_EMIT finishedFatalError(tr("Error while opening directory %1").arg(localPath));
        }
        return;
    }

    QVector<LocalInfo> results;
    errno = 0;
    while (auto entry = csync_vio_local_readdir(handle, _vfs)) {
        if (entry->type != ItemTypeSkip) {
            results.append(localInfoFromEntry(*entry));
        } else if (entry->stat_failed) {
            // Dropping it would make the sync take it for deleted locally and
            // delete it on the server.
            results.append(localInfoFromEntry(*entry));
            reportStatFailed(entry->path);
        }
        // Handling the entry may have set errno; left standing, it would turn the normal end of
        // the directory into a read error.
        errno = 0;
    }

    // The entries read so far are dropped: those missing from a partial list would look deleted.
    if (errno != 0) {
        const int error = errno;
        csync_vio_local_closedir(handle);
        qCWarning(lcDiscovery) << "readdir failed for file in " << localPath << " - errno: " << error;
        Q_EMIT finishedFatalError(tr("Error while reading directory %1").arg(localPath));
        return;
    }

    errno = 0;
    // By now the list is complete, so a failed close is only logged.
    if (csync_vio_local_closedir(handle) != 0 || errno != 0) {
        qCWarning(lcDiscovery) << "closedir failed for file in " << localPath << " - errno: " << errno;
    }
    Q_EMIT finished(results);
}

void DiscoverySingleLocalDirectoryJob::reportStatFailed(const QString &name)
{
    auto item = SyncFileItemPtr::create();
    // In the directory "Photos" the entry "a.jpg" becomes "Photos/a.jpg"; in the sync root, where
    // the relative path is empty, it stays "a.jpg" without a leading slash.
    item->_file = _relativePath.isEmpty() ? name : _relativePath + QLatin1Char('/') + name;
    item->_originalFile = item->_file;
    item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    // The text of every other ignored local entry: the directory job translates it in its context.
    item->_errorString = QCoreApplication::translate("ProcessDirectoryJob", "Stat failed.");
    qCWarning(lcDiscovery) << "Could not examine" << item->_file << "- it is kept and ignored";
    Q_EMIT itemDiscovered(item);
    Q_EMIT childIgnored(true);
}

} // namespace VXS
