#pragma once

// A generated tree of small files, and the plainest walk over it: what any
// program must do at least to learn the type, size and time of every entry.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <memory>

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

/** A generated tree for the server ("<dir>/server") beside an empty local folder ("<dir>/local/"). */
struct ServedTree
{
    std::unique_ptr<QTemporaryDir> dir;
    int directories = 0;
    int filesPerDirectory = 0;
    QString served;
    QString local;
    qint64 files() const { return qint64(directories) * filesPerDirectory; }
};

/**
 * Makes the tree from a tree bench's arguments: [directories] [files per directory]
 * [parent directory] (1000, 100 and the temporary folder when left out). Prints
 * the usage or the failure under the bench's name; returns the exit code, 0 when ready.
 */
inline int prepareServedTree(const QStringList &args, const char *bench, ServedTree *tree)
{
    tree->directories = args.size() > 1 ? args.at(1).toInt() : 1000;
    tree->filesPerDirectory = args.size() > 2 ? args.at(2).toInt() : 100;
    const QString parent = args.size() > 3 ? args.at(3) : QDir::tempPath();
    tree->dir = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + QLatin1String(bench) + QStringLiteral("-XXXXXX"));
    if (!tree->dir->isValid() || tree->directories <= 0 || tree->filesPerDirectory <= 0) {
        std::fprintf(stderr, "usage: %s [directories] [files per directory] [parent directory]\n", bench);
        return 2;
    }
    tree->served = tree->dir->filePath(QStringLiteral("server"));
    tree->local = tree->dir->filePath(QStringLiteral("local")) + QLatin1Char('/');
    std::printf("generating %d directories of %d files on the server\n", tree->directories, tree->filesPerDirectory);
    if (!QDir().mkpath(tree->served) || !QDir().mkpath(tree->local) || !generateTree(tree->served, tree->directories, tree->filesPerDirectory)) {
        std::fprintf(stderr, "%s: could not generate the tree\n", bench);
        return 1;
    }
    return 0;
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
