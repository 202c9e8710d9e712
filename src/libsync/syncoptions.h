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

    /** The folder's virtual-files object, shared with the folder; set once by the constructor. */
    QSharedPointer<Vfs> _vfs;

    /** Listings the discovery runs at once; the propagator derives its job limits from it. */
    int _parallelNetworkJobs = 6;

    /** Applies TESSARYN_MAX_PARALLEL when it holds a positive number. */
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
    QRegularExpression _fileRegex;
};

} // namespace VXS
