#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/syncresult.h"

namespace VXS {

class Folder;

/**
 * Folds the state of every folder into the tray's one state: each folder adds
 * its effective status, and the numerically highest one wins. Starts at
 * Undefined, which the tray shows as offline.
 */
class TESSARYN_GUI_EXPORT OverallSyncStatus
{
public:
    /** Folds in the folder's effective status; a null folder changes nothing. */
    void addResult(Folder *folder);
    SyncResult overallStatus() const { return _overall; }

    /**
     * The folder's status as the tray counts it: Paused while syncing is held
     * back, Offline while its account is not connected, Problem for a folder
     * that has no status yet.
     */
    static SyncResult::Status effectiveStatus(Folder *folder);

private:
    SyncResult _overall;
};

} // namespace VXS
