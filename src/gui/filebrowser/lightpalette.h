#pragma once

#include "gui/tessaryngui_export.h"

namespace VXS {

/**
 * Whether the browser's widgets take their light colours: the application
 * palette's window colour has an HSL lightness above 127 (0 to 255). Read once
 * when a widget is built; later palette changes do not restyle it.
 */
TESSARYN_GUI_EXPORT bool paletteIsLight();

} // namespace VXS
