/*
 * Accepts a record with path, positive attempt time and etag or modtime.
 */
#include "syncjournalerrorblacklistrecord.h"

namespace VXS {

bool SyncJournalErrorBlacklistRecord::isValid() const
{
    return !_file.isEmpty() && (!_lastTryEtag.isEmpty() || _lastTryModtime != 0) && _lastTryTime > 0;
}

} // namespace VXS
