#pragma once

#include "common/tessaryncsynclib.h"

#include <QtCore/QString>

#include <sys/time.h>

/**
 * Sets the last-access (times[0]) and last-modification (times[1]) time of the
 * file at uri, a link's target rather than the link; both become the current
 * time when times is null. 0 on success, else -1 with errno ENOENT, ENOTDIR
 * (a directory of the path is missing) or EACCES.
 */
TESSARYN_CSYNC_EXPORT int c_utimes(const QString &uri, const struct timeval *times);
