#pragma once

#include "common/tessaryncsynclib.h"

#include <QtCore/QDebug>
#include <QtCore/QFlags>
#include <QtCore/QObject>

/**
 * The vocabulary of the sync core: what a sync run does with an item, what kind
 * of item it is, and the status codes of the csync layer.
 *
 * The numbers are part of stored data (item types live in the journal) and of
 * the flag arithmetic of instruction sets, so they never change.
 */
namespace CSyncEnums {
Q_NAMESPACE_EXPORT(TESSARYN_CSYNC_EXPORT)

enum csync_status_codes_e : int {
    CSYNC_STATUS_OK = 0,

    CSYNC_STATUS_ERROR = 1024, // don't use this code
    CSYNC_STATUS_UNSUCCESSFUL,
    CSYNC_STATUS_STATEDB_LOAD_ERROR,
    CSYNC_STATUS_UPDATE_ERROR,
    CSYNC_STATUS_TIMEOUT,
    CSYNC_STATUS_HTTP_ERROR,
    CSYNC_STATUS_PERMISSION_DENIED,
    CSYNC_STATUS_NOT_FOUND,
    CSYNC_STATUS_FILE_EXISTS,
    CSYNC_STATUS_OUT_OF_SPACE,
    CSYNC_STATUS_SERVICE_UNAVAILABLE,
    CSYNC_STATUS_STORAGE_UNAVAILABLE,
    CSYNC_STATUS_FILE_SIZE_ERROR,
    CSYNC_STATUS_OPENDIR_ERROR,
    CSYNC_STATUS_READDIR_ERROR,
    CSYNC_STATUS_OPEN_ERROR,
    CSYNC_STATUS_ABORTED,
    // Reasons why a single item is left out of the sync.
    CSYNC_STATUS_INDIVIDUAL_IS_SYMLINK,
    CSYNC_STATUS_INDIVIDUAL_IGNORE_LIST,
    CSYNC_STATUS_INDIVIDUAL_IS_INVALID_CHARS,
    CSYNC_STATUS_INDIVIDUAL_TRAILING_SPACE,
    CSYNC_STATUS_INDIVIDUAL_EXCLUDE_LONG_FILENAME,
    CSYNC_STATUS_INDIVIDUAL_EXCLUDE_HIDDEN,
    CSYNC_STATUS_INVALID_CHARACTERS,
    CSYNC_STATUS_INDIVIDUAL_STAT_FAILED,
    CSYNC_STATUS_FORBIDDEN,
    CSYNC_STATUS_INDIVIDUAL_TOO_DEEP,
    CSYNC_STATUS_INDIVIDUAL_IS_CONFLICT_FILE,
    CSYNC_STATUS_INDIVIDUAL_CANNOT_ENCODE
};
Q_ENUM_NS(csync_status_codes_e)

/**
 * One bit per instruction. An item carries exactly one; sets exist so that
 * several instructions can be tested at once.
 */
enum SyncInstruction : int {
    CSYNC_INSTRUCTION_NONE = 1 << 1, // nothing to do (the item may still be updated in the journal)
    CSYNC_INSTRUCTION_REMOVE = 1 << 2,
    CSYNC_INSTRUCTION_RENAME = 1 << 3,
    CSYNC_INSTRUCTION_NEW = 1 << 4,
    CSYNC_INSTRUCTION_CONFLICT = 1 << 5,
    CSYNC_INSTRUCTION_IGNORE = 1 << 6,
    CSYNC_INSTRUCTION_SYNC = 1 << 7,
    CSYNC_INSTRUCTION_ERROR = 1 << 8,
    CSYNC_INSTRUCTION_TYPE_CHANGE = 1 << 9,
    CSYNC_INSTRUCTION_UPDATE_METADATA = 1 << 10
};
Q_ENUM_NS(SyncInstruction)
Q_DECLARE_FLAGS(SyncInstructions, SyncInstruction)
Q_FLAG_NS(SyncInstructions)
Q_DECLARE_OPERATORS_FOR_FLAGS(SyncInstructions)

// Stored in the journal's file records and in local directory entries.
enum ItemType : int {
    ItemTypeFile = 0,
    ItemTypeSoftLink = 1,
    ItemTypeDirectory = 2,
    ItemTypeSkip = 3,
    ItemTypeVirtualFile = 4,
    ItemTypeVirtualFileDownload = 5,
    ItemTypeVirtualFileDehydration = 6,
};
Q_ENUM_NS(ItemType)

/** "SyncInstruction(A|B)": the set flags by name, in the order of their bits. */
TESSARYN_CSYNC_EXPORT QDebug operator<<(QDebug debug, SyncInstructions instructions);
}

using namespace CSyncEnums;
