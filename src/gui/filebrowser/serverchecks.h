#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace VXS {

/**
 * Whether a name may stand as one path segment on the server: not empty, not
 * "." or "..", no "/" or "\", no control character.
 */
TESSARYN_GUI_EXPORT bool validName(const QString &name);

/**
 * Whether a relative path may stand in a server URL: not empty, and every
 * part between "/" passes validName (so a leading, trailing or doubled "/"
 * fails, as do "." and "..").
 */
TESSARYN_GUI_EXPORT bool validPath(const QString &path);

/** Whether a WebDAV multistatus reports at least one status and only 2xx statuses. */
TESSARYN_GUI_EXPORT bool multistatusOk(const QByteArray &body);

} // namespace VXS
