#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace VXS::Test {

/** What the test server knows of a file or directory of its tree from the file system. */
struct FileStat
{
    bool exists = false;
    bool isDirectory = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtime = 0; // seconds
    qint64 mtimeNanoseconds = 0;

    /**
     * Only regular files and directories exist for the server; symbolic links,
     * sockets and devices in its directory are not served.
     */
    static FileStat of(const QString &local);
    /** The same for an entry of an open directory, without walking the directory's path again. */
    static FileStat ofEntry(int directoryFd, const char *name);

    /** Inode, size and modification time: what changes whenever the file is written or replaced. */
    QByteArray identity() const;
};

} // namespace VXS::Test
