#include "filestat.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace VXS::Test {

namespace {
    FileStat fromStat(const struct stat &st)
    {
        FileStat result;
        if (!(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
            return result;
        }
        result.exists = true;
        result.isDirectory = S_ISDIR(st.st_mode);
        result.inode = st.st_ino;
        result.size = st.st_size;
        result.mtime = st.st_mtim.tv_sec;
        result.mtimeNanoseconds = st.st_mtim.tv_nsec;
        return result;
    }
}

FileStat FileStat::of(const QString &local)
{
    struct stat st;
    return ::lstat(QFile::encodeName(local).constData(), &st) == 0 ? fromStat(st) : FileStat();
}

FileStat FileStat::ofEntry(int directoryFd, const char *name)
{
    struct stat st;
    return ::fstatat(directoryFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? fromStat(st) : FileStat();
}

QByteArray FileStat::identity() const
{
    return QByteArray::number(inode) + ':' + QByteArray::number(size) + ':' + QByteArray::number(mtime) + '.'
        + QByteArray::number(mtimeNanoseconds);
}

} // namespace VXS::Test
