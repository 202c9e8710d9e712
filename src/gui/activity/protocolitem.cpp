/*
 * Copies what a table needs of a sync item into a row that no longer depends on the item. The time
 * is the server's reply time where there is one, and the account is looked up through the folder
 * when asked for rather than stored.
 */
#include "protocolitem.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"

#include "common/utility.h"
#include "libsync/progressdispatcher.h"

namespace VXS {

namespace {
    // Without a server reply the row is stamped with the moment it was made.
    QDateTime replyTimestamp(const SyncFileItem &item)
    {
        if (item.responseTimeStamp().isEmpty()) {
            return QDateTime::currentDateTimeUtc();
        }
        return Utility::parseRFC1123Date(QString::fromUtf8(item.responseTimeStamp()));
    }
}

Folder *ProtocolItem::folder() const
{
    return _folder.data();
}

ProtocolItem::ProtocolItem(Folder *folder, const SyncFileItemPtr &item)
    : _path(item->destination())
    , _folder(folder)
    , _timestamp(replyTimestamp(*item))
    , _size(item->_size)
    , _status(item->_status)
    , _direction(item->_direction)
    , _message(item->_errorString)
    , _sizeRelevant(ProgressInfo::isSizeDependent(*item))
{
    // The item's own error text wins; only an item without one is described by its result.
    if (_message.isEmpty()) {
        _message = Progress::asResultString(*item);
    }
}

Account *ProtocolItem::account() const
{
    const AccountState *state = _folder ? _folder->accountState() : nullptr;
    return state ? state->account() : nullptr;
}

} // namespace VXS
