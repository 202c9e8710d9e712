#pragma once

#include "tessaryncsynclib.h"

#include "csync/csync.h"
#include "remotepermissions.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QMetaType>

namespace VXS {

/**
 * What the journal remembers of one synchronised item: how it looked locally and
 * on the server when it was last in sync. One row of the journal's metadata table.
 */
class TESSARYN_CSYNC_EXPORT SyncJournalFileRecord
{
public:
    /** A record without a path stands for "no row". */
    bool isValid() const { return !_path.isEmpty(); }
    bool isDirectory() const { return _type == ItemTypeDirectory; }
    /** A file whose content is local, including one whose content is about to be dropped. */
    bool isFile() const { return _type == ItemTypeFile || _type == ItemTypeVirtualFileDehydration; }
    /** A placeholder, including one whose content is about to be fetched. */
    bool isVirtualFile() const { return _type == ItemTypeVirtualFile || _type == ItemTypeVirtualFileDownload; }
    /** The modification time as a local date-time. */
    QDateTime modDateTime() const;

    QByteArray _path; // UTF-8, relative to the sync folder
    quint64 _inode = 0;
    qint64 _modtime = 0; // seconds since the Unix epoch
    ItemType _type = ItemTypeSkip;
    QByteArray _etag;
    QByteArray _fileId;
    qint64 _fileSize = 0;
    RemotePermissions _remotePerm;
    bool _serverHasIgnoredFiles = false; // the server listing of this directory had ignored entries
    bool _hasDirtyPlaceholder = false; // the placeholder still needs its metadata written
    QByteArray _checksumHeader; // "<algorithm>:<checksum>"
};

/** Every field except the dirty-placeholder flag, which is bookkeeping rather than state of the item. */
TESSARYN_CSYNC_EXPORT bool operator==(const SyncJournalFileRecord &lhs, const SyncJournalFileRecord &rhs);
inline bool operator!=(const SyncJournalFileRecord &lhs, const SyncJournalFileRecord &rhs)
{
    return !(lhs == rhs);
}

} // namespace VXS

Q_DECLARE_METATYPE(VXS::SyncJournalFileRecord)
