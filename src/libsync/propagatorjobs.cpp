#include "propagatorjobs.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"

namespace VXS {

void PropagateIgnoreJob::start()
{
    SyncFileItem::Status status = _item->_status;
    if (status == SyncFileItem::NoStatus) {
        if (_item->instruction() == CSYNC_INSTRUCTION_ERROR) {
            status = SyncFileItem::NormalError;
        } else {
            VX_ASSERT(_item->instruction() == CSYNC_INSTRUCTION_IGNORE);
            status = SyncFileItem::FileIgnored;
        }
    }
    done(status, _item->_errorString);
}

void PropagateUpdateMetaDataJob::start()
{
    if (_item->_direction == SyncFileItem::Down) {
        SyncJournalFileRecord record;
        if (propagator()->_journal->getFileRecord(_item->_file, &record) && record.isValid()) {
            if (_item->_checksumHeader.isEmpty()) {
                _item->_checksumHeader = record._checksumHeader;
            }
            _item->_ignoredChildrenRemote |= record._serverHasIgnoredFiles;
        }
    }
    const auto result = propagator()->updateMetadata(*_item);
    if (!result) {
        done(SyncFileItem::FatalError, tr("Could not update file : %1").arg(result.error()));
        return;
    }
    done(SyncFileItem::Success);
}

} // namespace VXS
