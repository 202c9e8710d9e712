#pragma once

// A generated tree for bench programs: directories of small files, each file
// holding its own path.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS::Bench {

/** Makes root/dir<d>/file<f>.txt; false when a directory or file could not be made. */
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

} // namespace VXS::Bench
