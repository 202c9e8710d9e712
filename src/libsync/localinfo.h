#pragma once

#include "csync/csync.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace VXS {

/** One entry of a local directory listing. */
struct LocalInfo
{
    /** The entry's name in its directory; null for "no such entry on disk". */
    QString name;
    qint64 modtime = 0;
    qint64 size = 0;
    quint64 inode = 0;
    ItemType type : 8 = ItemTypeSkip;
    bool isDirectory = false;
    bool isHidden = false;
    bool isVirtualFile = false;
    bool isSymLink = false;
    /**
     * The entry exists but could not be examined; it has already been reported
     * as ignored, and must neither be synced nor taken as deleted.
     */
    bool statFailed = false;

    bool isValid() const { return !name.isNull(); }
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::LocalInfo)
