#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QString>

namespace VXS {

/**
 * A tooltip that shows text literally. The toolkit renders a tooltip that looks
 * like markup as rich text, so names, paths and descriptions from the server
 * are escaped and wrapped in "<qt>…</qt>". An empty text gives no tooltip.
 */
TESSARYN_GUI_EXPORT QString plainToolTip(const QString &text);

} // namespace VXS
