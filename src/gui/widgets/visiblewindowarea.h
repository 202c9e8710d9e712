#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QRect>

class QWidget;

namespace VXS {

/**
 * The part of the widget's top-level window that lies on the widget's own
 * screen, in global coordinates, 4 pixels inside its edges. A window with no
 * more than 8 pixels on that screen in either direction gives its whole
 * rectangle, so that popups placed in it are not squeezed to nothing.
 */
TESSARYN_GUI_EXPORT QRect visibleWindowArea(const QWidget *widget);

} // namespace VXS
