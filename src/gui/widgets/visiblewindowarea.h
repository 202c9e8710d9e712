#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

namespace VXS {

/**
 * The part of the widget's top-level window that lies on the widget's own
 * screen, in global coordinates, 4 pixels inside its edges. A window with no
 * more than 8 pixels on that screen in either direction gives its whole
 * rectangle, so that popups placed in it are not squeezed to nothing.
 */
TESSARYN_GUI_EXPORT QRect visibleWindowArea(const QWidget *widget);

/**
 * Makes the window's smallest height the one its content needs at its
 * smallest width, at most `limit`. The toolkit leaves a window whose texts
 * wrap free to shrink until they are cut; call this once its content is
 * final and before it shows.
 */
TESSARYN_GUI_EXPORT void keepContentWhole(QWidget *window, int limit = QWIDGETSIZE_MAX);

} // namespace VXS
