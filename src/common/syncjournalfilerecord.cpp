/*
 * Converts a record's modification time and compares two records field by field.
 */
#include "syncjournalfilerecord.h"

#include "utility.h"

namespace VXS {

QDateTime SyncJournalFileRecord::modDateTime() const
{
    // Out-of-range seconds are clamped by the helper; an unset 0 gives the epoch, not an invalid
    // date.
    return Utility::qDateTimeFromTime_t(_modtime);
}

bool operator==(const SyncJournalFileRecord &lhs, const SyncJournalFileRecord &rhs)
{
    return lhs._path == rhs._path && lhs._inode == rhs._inode && lhs._modtime == rhs._modtime && lhs._type == rhs._type
        && lhs._etag == rhs._etag && lhs._fileId == rhs._fileId && lhs._fileSize == rhs._fileSize && lhs._remotePerm == rhs._remotePerm
        && lhs._serverHasIgnoredFiles == rhs._serverHasIgnoredFiles && lhs._checksumHeader == rhs._checksumHeader;
}

} // namespace VXS
