#pragma once

// The operating-system layer under the application log. The portable code keeps
// the flow and the texts; these calls keep its files from being redirected by
// whatever someone else left at their names.

#include "common/utility.h"

#include <QtCore/QString>

namespace VXS::LoggerPlatform {

/**
 * Creates dir (parents as usual, the directory itself for this user only) when
 * it is missing. True only for a real directory, not a link, that belongs to
 * this user and that no other user may write into: another user could plant a
 * link under a log's name in it.
 */
bool makeOwnDirectory(const QString &dir);

enum class FileUse {
    /** A log to compress: an existing regular file. */
    Read,
    /** The log of a log directory: a regular file, created or emptied, appended to. */
    Log,
    /** A compressed log: a file made now, never one that was there before. */
    NewFile,
    /**
     * The crash log in the shared temporary folder: a regular file of this user
     * that no other name points to, emptied, readable by this user only.
     */
    CrashLog,
};

/**
 * Opens the file at path for the use, never through a link at that name and
 * without waiting on a planted pipe. Invalid when the entry is not of the kind
 * the use asks for or cannot be opened.
 */
Utility::Handle openFile(const QString &path, FileUse use);

/** The bytes of an open file on disk; 0 when that cannot be told. */
qint64 fileSize(Utility::Handle::NativeHandle handle);

} // namespace VXS::LoggerPlatform
