#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QString>

namespace VXS {

class SyncJournalDb;

/**
 * Recall files of the Vorn edition: an administrator lists files in
 * ".sys.admin#recall#", and each listed file the client has synced gets a
 * time-stamped copy beside it, which the next sync uploads.
 */
namespace VornRecallFeature {
    /**
     * filePath is the downloaded recall file, folderPath the sync root (ending
     * with "/"). Only files in the recall file's own directory or below it are
     * copied. The edition's switch must be on.
     */
    TESSARYN_SYNC_EXPORT void handleRecallFile(const QString &filePath, const QString &folderPath, SyncJournalDb &journal);

    /** Where the copy of path goes: the recall marker and a UTC time stamp before the extension. */
    TESSARYN_SYNC_EXPORT QString recallCopyName(const QString &path);
}

} // namespace VXS
