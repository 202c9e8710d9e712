#pragma once

#include "localinfo.h"
#include "syncfileitem.h"
#include "tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QRunnable>

namespace VXS {

class Vfs;

/**
 * Lists one local directory on the global thread pool. Exactly one of
 * `finished`, `finishedFatalError` and `finishedNonFatalError` arrives per run,
 * by queued signal on the job's own thread.
 */
class TESSARYN_SYNC_EXPORT DiscoverySingleLocalDirectoryJob : public QObject, public QRunnable
{
    Q_OBJECT

public:
    DiscoverySingleLocalDirectoryJob(const QString &localPath, Vfs *vfs, QObject *parent = nullptr);

    /** The directory's path relative to the sync root ("" for the root): the base of the items reported directly. */
    void setRelativePath(const QString &relativePath) { _relativePath = relativePath; }

    ~DiscoverySingleLocalDirectoryJob() override;

    /** Keeps the backend alive until this job is gone: a run can end and its owner let the backend go while the listing still reads through it. */
    void keepBackendAlive(const QSharedPointer<Vfs> &vfs);

    void run() override;

Q_SIGNALS:
    void finished(const QVector<VXS::LocalInfo> &result);
    void finishedFatalError(const QString &errorString);
    void finishedNonFatalError(const QString &errorString);
    void itemDiscovered(const VXS::SyncFileItemPtr &item);
    void childIgnored(bool ignored);

private:
    /** An entry that exists but could not be examined is reported as ignored, never as gone. */
    void reportStatFailed(const QString &name);

    QString _localPath;
    QString _relativePath;
    Vfs *_vfs;
    QSharedPointer<Vfs> _vfsKeeper;
};

} // namespace VXS
