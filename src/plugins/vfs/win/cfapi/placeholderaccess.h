#pragma once

#include "cfapiexport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

/**
 * Who may read a placeholder. Nothing on this system fills a placeholder when
 * another program opens it, so a placeholder whose content is not on disk keeps
 * no permission bits: another program's open fails, where it would read zeros.
 * Filling it puts back the mode the file had while its content was there.
 *
 * The layer's own calls need the owner's access meanwhile (a mode-000 file's
 * "user" attributes are closed to its owner too): they try first and, refused,
 * raise the owner's read and write bits for the moment of the call. Every mode
 * the layer sets goes through setMode, and every change it makes to a file's
 * mode or attributes is noted as the client's own (OwnAttributeChanges), so
 * that the folder's watcher passes over it.
 */
namespace VXS::PlaceholderAccess {

/** The permission bits of a placeholder whose content is not on disk. */
constexpr mode_t dehydratedMode = 0;

/**
 * Runs call, a system call that returns -1 with errno on failure. When the
 * system refused it (EACCES) on a regular file, raises the owner's read and
 * write bits of file (a path, or a descriptor's link in /proc/self/fd), runs it
 * again and puts the mode back. errno is that of the last run.
 */
TESSARYN_CFAPI_EXPORT ssize_t withOwnerAccess(const QByteArray &file, const std::function<ssize_t()> &call);

/** open(2) of a placeholder for the layer's own reading and writing of its data. */
TESSARYN_CFAPI_EXPORT int openData(const QString &path, int flags);

/** chmod(2) of the file at path (or fchmod through fd when it is one), noted as the client's own. */
TESSARYN_CFAPI_EXPORT int setMode(const QByteArray &file, int fd, mode_t mode);

/** The permission bits a file gets that a program of this process creates (0666 less the umask). */
TESSARYN_CFAPI_EXPORT mode_t newFileMode();

/**
 * Gives file, which takes the place of the placeholder replaced, the mode that
 * placeholder kept for its content; nothing when it kept none (its own mode was
 * the file's then). The file that replaces a placeholder is made with the
 * placeholder's permission bits, which are none while its content is not on disk.
 */
TESSARYN_CFAPI_EXPORT void takeOverKeptMode(const QString &file, const QString &replaced);

/** Notes a change of the file's attributes as the client's own. */
TESSARYN_CFAPI_EXPORT void noteOwnChange(const struct stat &st);

} // namespace VXS::PlaceholderAccess
