#pragma once

// A generated tree of small files, and the plainest walk over it: what any
// program must do at least to learn the type, size and time of every entry.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS::Bench {

/** `directories` folders "dir<n>" below root, each with `filesPerDirectory` files "file<n>.txt" holding their own path. */
inline bool generateTree(const QString &root, int directories, int filesPerDirectory)
{
    for (int d = 0; d < directories; ++d) {
        const QByteArray dir = QFile::encodeName(root) + "/dir" + QByteArray::number(d);
        if (::mkdir(dir.constData(), 0755) != 0) {
            return false;
        }
        for (int f = 0; f < filesPerDirectory; ++f) {
            const QByteArray file = dir + "/file" + QByteArray::number(f) + ".txt";
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, file.constData(), file.size()) != file.size() || ::close(fd) != 0) {
                return false;
            }
        }
    }
    return true;
}

/** readdir + fstatat over the whole tree; the number of entries below path. */
inline qint64 plainWalk(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        return 0;
    }
    qint64 entries = 0;
    QList<QByteArray> subdirectories;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' && (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))) {
            continue;
        }
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            ++entries;
            if (S_ISDIR(info.st_mode)) {
                subdirectories.append(path + '/' + entry->d_name);
            }
        }
    }
    ::closedir(dir);
    for (const QByteArray &sub : subdirectories) {
        entries += plainWalk(sub);
    }
    return entries;
}

} // namespace VXS::Bench
