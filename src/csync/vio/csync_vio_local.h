#pragma once

#include "csync/csync.h"
#include "common/tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

#include <sys/stat.h>

namespace VXS {
class Vfs;
}

/**
 * One entry of a local directory as the sync engine sees it. Filled by the
 * directory reader, or partly (inode, size, modtime) by csync_vio_local_stat.
 */
struct TESSARYN_CSYNC_EXPORT csync_file_stat_t
{
    /** Last-write time, seconds since 1970-01-01 00:00 UTC. */
    int64_t modtime = 0;
    int64_t size = 0;
    /** The volume's file index of the entry; never wider than 48 bits. */
    uint64_t inode = 0;
    ItemType type : 8 = ItemTypeSkip;
    bool is_hidden = false;
    /**
     * The entry exists but could not be examined (no search permission on its
     * directory, an I/O error...): it comes back as ItemTypeSkip like a device,
     * yet it must not look deleted to the sync.
     */
    bool stat_failed = false;
    /** The entry's name within its directory. */
    QString path;
};

/**
 * What the listing knows of an entry before it decides what the entry is: the
 * record a virtual-files backend inspects to recognise its placeholders.
 */
struct WIN32_FIND_DATAW
{
    /** The name exactly as the directory stores it. */
    QByteArray name;
    /** The entry's full path. */
    QString path;
    /** The entry itself; a symbolic link is not followed. */
    struct stat info;
    /**
     * Set by a backend that changed the entry on disk while classifying it
     * (rewrote, converted or removed it): the reader then examines it again.
     * Otherwise the entry's size, time and file index come from `info`.
     */
    bool changedOnDisk = false;
};

/** A listing in progress; opaque to callers. */
struct csync_vio_handle_t;

/** Starts listing the directory (a path without trailing separator); null with errno ENOENT or EACCES. */
TESSARYN_CSYNC_EXPORT csync_vio_handle_t *csync_vio_local_opendir(const QString &name);

/**
 * The next entry of the listing, asking vfs (may be null) to classify it first.
 * Null at the end (errno 0) or on a failed listing (errno EACCES). An entry that
 * vanished or cannot be examined comes back as ItemTypeSkip; stat_failed tells
 * the second kind from the first.
 */
TESSARYN_CSYNC_EXPORT std::unique_ptr<csync_file_stat_t> csync_vio_local_readdir(csync_vio_handle_t *handle, VXS::Vfs *vfs);

/** Ends the listing and frees the handle, also when closing fails (-1, errno EBADF). */
TESSARYN_CSYNC_EXPORT int csync_vio_local_closedir(csync_vio_handle_t *handle);

/**
 * Fills inode, size and modtime of buf from the entry at uri itself (a link is
 * not followed) and leaves the other fields alone. -1 with errno on failure.
 */
TESSARYN_CSYNC_EXPORT int csync_vio_local_stat(const QString &uri, csync_file_stat_t *buf);
