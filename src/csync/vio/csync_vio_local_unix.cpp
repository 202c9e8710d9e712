// The local directory reader on POSIX directories. Each entry is examined with
// fstatat on the open directory, so a symbolic link is reported as itself and
// the lookup never depends on the length of the directory's path.

#include "csync_vio_local.h"

#include "common/utility.h"
#include "common/vfs.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcCSyncVIOLocal, "sync.csync.vio_local", QtInfoMsg)

struct csync_vio_handle_t
{
    DIR *dir = nullptr;
    /** The directory's path ending with "/"; entry names are appended to it. */
    QString path;
    /** The entry read last. */
    WIN32_FIND_DATAW find_data = {};
};

namespace {

constexpr uint64_t fileIndexMask = 0xFFFFFFFFFFFFULL;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Windows reports no size for directories; the sync engine compares sizes of
// files only and must not see a directory "change" because it grew a block.
void fillFromStat(const struct stat &info, csync_file_stat_t *buf)
{
    buf->inode = static_cast<uint64_t>(info.st_ino) & fileIndexMask;
    buf->size = S_ISDIR(info.st_mode) ? 0 : static_cast<int64_t>(info.st_size);
    // tv_sec is already the floor for times before 1970 (tv_nsec is never negative).
    buf->modtime = static_cast<int64_t>(info.st_mtim.tv_sec);
}

ItemType typeFromMode(mode_t mode)
{
    if (S_ISLNK(mode)) {
        return ItemTypeSoftLink;
    }
    if (S_ISDIR(mode)) {
        return ItemTypeDirectory;
    }
    if (S_ISREG(mode)) {
        return ItemTypeFile;
    }
    // FIFOs, sockets and devices: reading them could block or never end.
    return ItemTypeSkip;
}

// Stats the entry `name` of the directory `dirFd` (or a whole path with
// AT_FDCWD); errno stays as the system set it.
bool statEntry(int dirFd, const char *name, const QString &displayPath, struct stat *info)
{
    if (::fstatat(dirFd, name, info, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    const int error = errno;
    qCCritical(lcCSyncVIOLocal) << "CreateFileW failed on" << displayPath << VXS::Utility::formatSystemError(error);
    errno = error;
    return false;
}

// A name that is not valid UTF-8 cannot be kept in a QString without change, and
// the changed name could be that of another entry: such an entry is never synced.
bool nameSurvivesDecoding(const QByteArray &raw, const QString &decoded)
{
    const bool ascii = std::all_of(raw.cbegin(), raw.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || QFile::encodeName(decoded) == raw;
}

} // namespace

csync_vio_handle_t *csync_vio_local_opendir(const QString &name)
{
    DIR *dir = ::opendir(QFile::encodeName(name).constData());
    if (!dir) {
        errno = errno == ENOENT ? ENOENT : EACCES;
        return nullptr;
    }
    auto *handle = new csync_vio_handle_t;
    handle->dir = dir;
    handle->path = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    handle->find_data.path = handle->path;
    return handle;
}

int csync_vio_local_closedir(csync_vio_handle_t *handle)
{
    if (!handle) {
        errno = EBADF;
        return -1;
    }
    const int rc = ::closedir(handle->dir);
    delete handle;
    if (rc != 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

std::unique_ptr<csync_file_stat_t> csync_vio_local_readdir(csync_vio_handle_t *handle, VXS::Vfs *vfs)
{
    if (!handle) {
        errno = EBADF;
        return nullptr;
    }

    const struct dirent *dirent = nullptr;
    do {
        errno = 0;
        dirent = ::readdir(handle->dir);
        if (!dirent) {
            const int error = errno;
            if (error != 0) {
                qCWarning(lcCSyncVIOLocal, "FindNextFile error %d", error);
                errno = EACCES;
            }
            return nullptr;
        }
    } while (isDotOrDotDot(dirent->d_name));

    WIN32_FIND_DATAW &findData = handle->find_data;
    // Reused from entry to entry: their buffers keep their capacity.
    findData.name.resize(0);
    findData.name.append(dirent->d_name);

    auto file_stat = std::make_unique<csync_file_stat_t>();
    file_stat->path = QFile::decodeName(findData.name);
    const bool hidden = findData.name.startsWith('.');
    findData.path.resize(handle->path.size());
    findData.path.append(file_stat->path);

    if (!nameSurvivesDecoding(findData.name, file_stat->path)) {
        qCWarning(lcCSyncVIOLocal) << "Skipping an entry whose name is not valid UTF-8 in" << handle->path
                                   << findData.name.toPercentEncoding("/");
        file_stat->is_hidden = hidden;
        return file_stat;
    }

    const int dirFd = ::dirfd(handle->dir);
    if (!statEntry(dirFd, findData.name.constData(), findData.path, &findData.info)) {
        // Gone since the directory was read: listed, but not synced. Any other
        // failure leaves an entry that exists and must be kept by the caller.
        file_stat->stat_failed = errno != ENOENT;
        file_stat->is_hidden = hidden;
        return file_stat;
    }

    // The backend gets the record as created; the entry's own hidden attribute
    // counts whatever the backend did with it.
    findData.changedOnDisk = false;
    if (!vfs || !vfs->classifyDirectoryEntry(file_stat.get(), &findData)) {
        file_stat->type = typeFromMode(findData.info.st_mode);
    }
    if (hidden) {
        file_stat->is_hidden = true;
    }

    // An entry the backend changed is taken as it is now, and one that went away
    // is not synced. Any other entry is as the first look found it: a second
    // look would only cost a system call per entry.
    if (!findData.changedOnDisk) {
        fillFromStat(findData.info, file_stat.get());
    } else if (struct stat now; statEntry(dirFd, findData.name.constData(), findData.path, &now)) {
        fillFromStat(now, file_stat.get());
    } else {
        file_stat->stat_failed = errno != ENOENT;
        file_stat->type = ItemTypeSkip;
    }
    return file_stat;
}

int csync_vio_local_stat(const QString &uri, csync_file_stat_t *buf)
{
    struct stat info;
    if (!statEntry(AT_FDCWD, QFile::encodeName(uri).constData(), uri, &info)) {
        return -1;
    }
    fillFromStat(info, buf);
    return 0;
}
