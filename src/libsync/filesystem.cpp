/*
 * Compares local files with an earlier state or with each other, reads and sets their metadata,
 * and removes directory trees. Times and inodes come from csync's stat call, with QFileInfo as the
 * fallback for times; sizes come from QFileInfo except for shortcuts. fileChanged() is built on
 * these getters and counts doubt as a change. removeRecursively() goes on after a failure and
 * sorts what it met into the caller's three lists.
 */
#include "filesystem.h"

#include "common/utility.h"
#include "csync/std/c_time.h"
#include "csync/vio/csync_vio_local.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <cerrno>
#include <cstring>

namespace VXS::FileSystem {

namespace {
    constexpr qint64 compareBlockSize = 16 * 1024;
}

// Size, time and inode are compared in turn, and the first difference decides. A file with the
// same size and time but inode 7 instead of 5 has changed, unless no previous inode was given.
// QFileInfo may cache the size, so the caller should pass a fresh one.
bool fileChanged(const QFileInfo &info, qint64 previousSize, qint64 previousMtime, std::optional<quint64> previousInode)
{
    // A previous time of -1 stands for "never seen with a time": such a file goes
    // on to the size and time comparison even when it is missing.
    if (!fileExists(info.filePath(), info) && previousMtime != -1) {
        qCDebug(lcFileSystem) << info.filePath() << "was removed";
        return true;
    }
    const qint64 actualSize = getSize(info);
    if (actualSize != previousSize) {
        qCDebug(lcFileSystem) << "File" << info.filePath() << "has changed: size: " << previousSize << "<->" << actualSize;
        return true;
    }
    const qint64 actualMtime = getModTime(info.absoluteFilePath());
    if (actualMtime != previousMtime) {
        qCDebug(lcFileSystem) << "File" << info.filePath() << "has changed: mtime: " << previousMtime << "<->" << actualMtime;
        return true;
    }
    if (!previousInode) {
        return false;
    }
    quint64 actualInode = 0;
    if (!getInode(info.absoluteFilePath(), &actualInode)) {
        // Without its identifier we cannot tell the file from a replacement of the
        // same size and time; taking it for the same file could overwrite new data.
        qCDebug(lcFileSystem) << "File" << info.filePath() << "has changed: inode cannot be read";
        return true;
    }
    if (actualInode != *previousInode) {
        qCDebug(lcFileSystem) << "File" << info.filePath() << "has changed: inode" << *previousInode << "<-->" << actualInode;
        return true;
    }
    return false;
}

// False means "not shown to be equal": it is also the answer when a file cannot be opened or read.
bool fileEquals(const QString &fn1, const QString &fn2)
{
    QFile f1(fn1);
    QFile f2(fn2);
    if (!f1.open(QIODevice::ReadOnly) || !f2.open(QIODevice::ReadOnly)) {
        qCWarning(lcFileSystem) << "fileEquals: Failed to open " << fn1 << "or" << fn2;
        return false;
    }
    if (getSize(QFileInfo(fn1)) != getSize(QFileInfo(fn2))) {
        return false;
    }
    // The sizes match, so both files are empty here and there is nothing to compare.
    if (f1.atEnd()) {
        return true;
    }

    QByteArray buffer1(compareBlockSize, Qt::Uninitialized);
    QByteArray buffer2(compareBlockSize, Qt::Uninitialized);
    // Two files of 40000 bytes are compared in blocks of 16384, 16384 and 7232 bytes, stopping at
    // the first difference.
    while (!f1.atEnd()) {
        const qint64 read1 = f1.read(buffer1.data(), compareBlockSize);
        const qint64 read2 = f2.read(buffer2.data(), compareBlockSize);
        // A read error, or one file shrinking under us, is no proof of equality.
        if (read1 <= 0 || read1 != read2 || std::memcmp(buffer1.constData(), buffer2.constData(), read1) != 0) {
            return false;
        }
    }
    return true;
}

qint64 getSize(const QFileInfo &info)
{
    if (!isLnkFile(info.filePath())) {
        return info.size();
    }
    // The toolkit would report the size of the shortcut's target.
    csync_file_stat_t stat;
    if (csync_vio_local_stat(info.absoluteFilePath(), &stat) != 0) {
        const int error = errno;
        qCWarning(lcFileSystem) << "Could not get size for" << info.absoluteFilePath() << "with csync" << qt_error_string(error);
        // The caller cannot tell this 0 from the size of an empty file; only the log can.
        return 0;
    }
    return stat.size;
}

qint64 getModTime(const QString &filename)
{
    csync_file_stat_t stat;
    // A time of 0 counts as not read, so a file that really bears it takes the fallback as well.
    if (csync_vio_local_stat(filename, &stat) == 0 && stat.modtime != 0) {
        return stat.modtime;
    }
    const qint64 result = Utility::qDateTimeToTime_t(QFileInfo(filename).lastModified());
    qCWarning(lcFileSystem) << "Could not get modification time for" << filename << "with csync, using QFileInfo:" << result;
    return result;
}

bool setModTime(const QString &filename, qint64 modTime)
{
    // The first value is the access time, the second the modification time: both are set, to the
    // full second.
    const struct timeval times[2] = {{static_cast<time_t>(modTime), 0}, {static_cast<time_t>(modTime), 0}};
    const int rc = c_utimes(filename, times);
    if (rc != 0) {
        const int error = errno;
        qCWarning(lcFileSystem) << "Error setting mtime for" << filename << "failed: rc" << rc << ", error message:" << qt_error_string(error);
        return false;
    }
    return true;
}

bool getInode(const QString &filename, quint64 *inode)
{
    qint64 size = 0;
    return getSizeAndInode(filename, &size, inode);
}

// On failure neither output is written, so callers must check the result before using them.
bool getSizeAndInode(const QString &filename, qint64 *size, quint64 *inode)
{
    csync_file_stat_t stat;
    if (csync_vio_local_stat(filename, &stat) != 0) {
        return false;
    }
    *size = stat.size;
    *inode = stat.inode;
    return true;
}

namespace {
    /** Removes a file, link or junction unless another program holds it locked. */
    bool removeEntry(const QString &entryPath, QList<RemoveEntry> &removed, QList<RemoveEntry> &locked, QList<RemoveError> &errors)
    {
        // A locked entry is not an error: it goes into its own list and is left untouched. It
        // still yields false, which keeps the folders above it in place.
        if (isFileLocked(entryPath, LockMode::Exclusive)) {
            locked.append({entryPath, false});
            return false;
        }
        QString removeError;
        if (!remove(entryPath, &removeError)) {
            errors.append({{entryPath, false}, removeError});
            qCWarning(lcFileSystem) << "Error removing " << entryPath << ':' << removeError;
            return false;
        }
        removed.append({entryPath, false});
        return true;
    }

    bool isLinkOrJunction(const QFileInfo &info)
    {
        return info.isSymLink() || isJunction(info.absoluteFilePath());
    }
}

// Returns true only when the path and everything below it are gone. The lists are appended to, not
// cleared, as the recursion shares them.
bool removeRecursively(const QString &path, QList<RemoveEntry> &removed, QList<RemoveEntry> &locked, QList<RemoveError> &errors)
{
    // Links and junctions are removed themselves, the given path as much as any
    // entry below it: what they point to is not ours to delete.
    if (isLinkOrJunction(QFileInfo(path))) {
        return removeEntry(path, removed, locked, errors);
    }
    bool allRemoved = true;
    // Hidden and system entries have to be listed too; one left unseen would make the final rmdir
    // fail.
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        const QString entryPath = path + QLatin1Char('/') + info.fileName();
        if (info.isDir() && !isLinkOrJunction(info)) {
            // The call stands left of && so that it runs even after an earlier failure; the other
            // way round, the first failure would leave the remaining entries untried.
            allRemoved = removeRecursively(entryPath, removed, locked, errors) && allRemoved;
        } else {
            allRemoved = removeEntry(entryPath, removed, locked, errors) && allRemoved;
        }
    }
    // A folder that still holds something stays, without an error of its own: the entry that
    // caused it is already in locked or errors.
    if (!allRemoved) {
        return false;
    }

    // rmdir takes only an empty folder, so something created in it since the iteration is not
    // deleted but makes this fail.
    if (!QDir().rmdir(path)) {
        errors.append({{path, true}, QCoreApplication::translate("FileSystem", "Could not remove folder")});
        qCWarning(lcFileSystem) << "Error removing folder" << path;
        return false;
    }
    // Added after its content, so the list runs from the inside out: "a/b.txt" comes before "a".
    removed.append({path, true});
    return true;
}

} // namespace VXS::FileSystem
