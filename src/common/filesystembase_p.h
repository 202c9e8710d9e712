#pragma once

// The operating-system layer under the FileSystem functions. The portable code
// keeps the flow and the texts; these calls do what the system offers for them.

#include "utility.h"

#include <QtCore/QString>

namespace VXS::FileSystem::Platform {

/** The path as the system calls take it (the long form stays a string function). */
QByteArray systemPath(const QString &path);

/** Opens and locks the file in the mode; invalid with errno set when that fails. */
Utility::Handle lockFile(const QString &path, LockMode mode);

/**
 * Moves source to destination, copying across devices. Without replaceExisting an
 * existing destination is never touched. On failure errno tells why.
 */
bool moveFile(const QString &source, const QString &destination, bool replaceExisting);

/** True when the entry itself exists (a link counts, whatever it points to). */
bool entryExists(const QString &path);

/** The file-system type of the volume that holds an existing path, or empty. */
QString volumeFileSystemName(const QString &existingPath);

} // namespace VXS::FileSystem::Platform
