/*
 * Reads file metadata without following symbolic links and turns it into a FileStat, which stays
 * at its defaults when the call fails or the entry is neither file nor directory.
 */
#include "filestat.h"

#include <QtCore/QFile>

#include <charconv>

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

// Inode 12, size 5 and time 100 s 7 ns give "12:5:100.7". Each number needs at most 20 characters,
// sign included, so four of them and the three separators fit.
QByteArray FileStat::identity() const
{
    // Every file's ETag is made from this: one buffer, no string per number.
    char text[4 * 21 + 3];
    char *const end = text + sizeof text;
    char *at = std::to_chars(text, end, inode).ptr;
    *at++ = ':';
    at = std::to_chars(at, end, size).ptr;
    *at++ = ':';
    at = std::to_chars(at, end, mtime).ptr;
    *at++ = '.';
    at = std::to_chars(at, end, mtimeNanoseconds).ptr;
    return QByteArray(text, at - text);
}

} // namespace VXS::Test
