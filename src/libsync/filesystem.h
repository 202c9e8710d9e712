#pragma once

#include "tessarynsynclib.h"

#include "common/filesystembase.h"
#include "common/result.h"

#include <QtCore/QByteArray>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace VXS::FileSystem {

/** One entry that removeRecursively dealt with. */
struct RemoveEntry
{
    QString path;
    bool isDir = false; // only the directory removeRecursively was asked to remove
};

struct RemoveError
{
    RemoveEntry entry;
    QString error; // for the user
};

/**
 * Whether the file differs from what was seen before: it vanished (unless the
 * previous modification time is -1), its size or modification time moved, or,
 * when a previous identifier is given, it is another file now. A file whose
 * identifier cannot be read any more counts as changed: the caller must not
 * take it for the one it saw.
 */
TESSARYN_SYNC_EXPORT bool fileChanged(const QFileInfo &info, qint64 previousSize, qint64 previousMtime,
    std::optional<quint64> previousInode = std::nullopt);

/** True when both files can be opened and hold the same bytes. */
TESSARYN_SYNC_EXPORT bool fileEquals(const QString &fn1, const QString &fn2);

/** The size in bytes; a shortcut (".lnk") reports its own size, not its target's. */
TESSARYN_SYNC_EXPORT qint64 getSize(const QFileInfo &info);

/** Seconds since the Unix epoch; of a symbolic link, the link's own. */
TESSARYN_SYNC_EXPORT qint64 getModTime(const QString &filename);

/** Sets both the access and the modification time. */
TESSARYN_SYNC_EXPORT bool setModTime(const QString &filename, qint64 modTime);

/** The local file identifier; *inode is written only on success. */
TESSARYN_SYNC_EXPORT bool getInode(const QString &filename, quint64 *inode);

/**
 * Size and local file identifier from one status read of the entry itself (a
 * link is not followed); both are written only on success.
 */
TESSARYN_SYNC_EXPORT bool getSizeAndInode(const QString &filename, qint64 *size, quint64 *inode);

/**
 * Whether any of the file's bytes take room on the disk. A placeholder whose
 * content was never downloaded, or was freed, takes none: all of it is a hole.
 * False also when the file cannot be examined.
 */
TESSARYN_SYNC_EXPORT bool holdsDataOnDisk(const QString &filename);

/**
 * Whether the regular file at path holds no data of its own on disk (its size
 * may still be anything, as a placeholder's is). False when that cannot be told.
 */
TESSARYN_SYNC_EXPORT bool holdsNoData(const QString &path);

/**
 * Removes the directory and everything in it without following links, and
 * reports every entry. A path that is itself a link or junction is removed as
 * that link, and what it points to stays. Reported: what was removed, what was skipped because another
 * program holds it locked, and what failed. Goes on after a failure so that one
 * call names every entry that stays; a directory that keeps any entry is not
 * removed. True only when the directory itself is gone.
 */
TESSARYN_SYNC_EXPORT bool removeRecursively(
    const QString &path, QList<RemoveEntry> &removed, QList<RemoveEntry> &locked, QList<RemoveError> &errors);

/**
 * Small named values kept with a file (here in the extended attribute
 * "user.<name>"), such as the marks that tie a sync root to its account.
 */
namespace Tags {
    /** Values must be shorter than this. */
    constexpr qsizetype MaxValueSize = 1023;

    /** The value, or nothing when the file has no such tag or it cannot be read. */
    TESSARYN_SYNC_EXPORT Optional<QByteArray> get(const QString &path, const QString &key);
    /** Replaces the value. */
    TESSARYN_SYNC_EXPORT Result<void, QString> set(const QString &path, const QString &key, const QByteArray &value);
    /** True when the tag was there and is gone now. */
    TESSARYN_SYNC_EXPORT bool remove(const QString &path, const QString &key);
}

} // namespace VXS::FileSystem
