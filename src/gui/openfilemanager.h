#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QString>

namespace VXS {

/**
 * Shows a file selected in its folder, or opens a directory, in the desktop's
 * file manager. A path that does not exist is ignored; nothing is reported.
 */
TESSARYN_GUI_EXPORT void showInFileManager(const QString &localPath);

} // namespace VXS
