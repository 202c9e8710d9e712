#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

namespace VXS {

class Vfs;

/**
 * The per-folder settings of a sync run. The engine, the discovery and the
 * propagator each keep their own copy, so a change of the folder's settings
 * reaches the next run, never the running one. Copies share the folder's Vfs.
 */
class TESSARYN_SYNC_EXPORT SyncOptions
{
public:
    explicit SyncOptions(QSharedPointer<Vfs> vfs);

    /** Local deletions go to the recycle bin instead. */
    bool _moveFilesToTrash = false;

    /** Listings the discovery runs at once; the propagator derives its job limits from it. */
    int _parallelNetworkJobs = 6;

    const QSharedPointer<Vfs> &vfs() const { return _vfs; }

    /** Applies TESSARYN_MAX_PARALLEL (read once per process) when it holds a positive number. */
    void fillFromEnvironmentVariables();

    /**
     * Keeps only paths whose file name matches the regular-expression fragment;
     * it must match up to the end of the path, from its start or a separator.
     */
    void setFilePattern(const QString &pattern);

    /** Keeps only paths that match the expression; case-insensitive where the file system is. */
    void setPathPattern(const QString &pattern);

    /** The filter is off while the expression is not valid, as it is at first. */
    QRegularExpression fileRegex() const { return _fileRegex; }

private:
    QSharedPointer<Vfs> _vfs;
    QRegularExpression _fileRegex;
};

} // namespace VXS
