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

/** Whether a WebDAV multistatus reports at least one status and only 2xx statuses. */
TESSARYN_GUI_EXPORT bool multistatusOk(const QByteArray &body);

} // namespace VXS
