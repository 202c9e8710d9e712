#pragma once

// The operating-system layer under the sync library's FileSystem functions.

#include <QtCore/QString>

namespace VXS::FileSystem::Platform {

struct EntryStat
{
    qint64 modtime = 0; // seconds since the Unix epoch
    qint64 size = 0;
    quint64 inode = 0; // the file identifier, cut to 48 bits as the volume's file index is
};

/** Fills *stat for the entry itself (a link is not followed); false with errno set. */
bool statEntry(const QString &path, EntryStat *stat);

/** Sets the access and modification times to the seconds: 0, or -1 with errno set. */
int setEntryTimes(const QString &path, qint64 seconds);

} // namespace VXS::FileSystem::Platform
