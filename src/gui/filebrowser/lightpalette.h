#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QStringList>

namespace VXS {

/**
 * Whether the browser's widgets take their light colours: the application
 * palette's window colour has an HSL lightness above 127 (0 to 255). It tells
 * the look of now: a widget that follows later changes asks again when its
 * LookWatcher reports one.
 */
TESSARYN_GUI_EXPORT bool paletteIsLight();

/**
 * The colours the browser's dialogs share, light or dark: background, border,
 * text, secondary text, field background, button background and hover
 * background, in this order (a dialog's style sheet arguments %1 to %7).
 */
TESSARYN_GUI_EXPORT QStringList dialogColours(bool light);

} // namespace VXS
