#pragma once

// The operating-system layer under the FileSystem functions. The portable code
// keeps the flow and the texts; these calls do what the system offers for them.

#include "utility.h"

#include <QtCore/QString>

namespace VXS::FileSystem::Platform {

/** The path as the system calls take it (the long form stays a string function). */
QByteArray systemPath(const QString &path);

/**
 * Opens the file and locks it in the mode; the lock ends when the handle is let
 * go. Invalid when that fails, with errno EWOULDBLOCK when another opener's lock
 * refused us and the system's reason otherwise.
 */
Utility::Handle lockFile(const QString &path, LockMode mode);

/**
 * Moves source to destination, copying across devices. Without replaceExisting an
 * existing destination is never touched. On failure errno tells why. The new
 * name is forced to disk before this returns unless syncName is false; the
 * caller then owes a syncDirectory of the destination's directory.
 */
bool moveFile(const QString &source, const QString &destination, bool replaceExisting, bool syncName = true);

/** Forces the entries of the directory to disk; false when that failed. */
bool syncDirectory(const QString &directory);

/** True when the entry itself exists (a link counts, whatever it points to). */
bool entryExists(const QString &path);

/** The file-system type of the volume that holds an existing path, or empty. */
QString volumeFileSystemName(const QString &existingPath);

} // namespace VXS::FileSystem::Platform
