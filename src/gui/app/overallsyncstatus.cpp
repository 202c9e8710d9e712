#include "overallsyncstatus.h"

#include "gui/accounts/networkinformation.h"
#include "gui/folders/folder.h"

#include "libsync/configfile.h"

namespace VXS {

namespace {
    /** The pause of the folder itself, of a captive portal, or of a metered connection when the user asked for it. */
    bool syncHeldBack(Folder *folder)
    {
        auto *network = NetworkInformation::instance();
        return folder->syncPaused() || network->isBehindCaptivePortal() || (network->isMetered() && ConfigFile().pauseSyncWhenMetered());
    }
}

SyncResult::Status OverallSyncStatus::effectiveStatus(Folder *folder)
{
    if (!folder->isConnected()) {
        return SyncResult::Offline;
    }
    const auto status = syncHeldBack(folder) ? SyncResult::Paused : folder->syncResult().status();
    return status == SyncResult::Undefined ? SyncResult::Problem : status;
}

void OverallSyncStatus::addResult(Folder *folder)
{
    if (!folder) {
        return;
    }
    const auto status = effectiveStatus(folder);
    if (_overall.status() < status) {
        _overall.setStatus(status);
    }
}

} // namespace VXS
