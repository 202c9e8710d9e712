#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QRect>

class QPainter;

namespace VXS {

/** The side of the selection box that file rows and tiles draw in their top or left corner. */
inline constexpr int selectionBoxSize = 18;

/**
 * Draws the selection box of a file row or tile into box: a rounded outline
 * when not selected, a filled box with a check mark when selected. It follows
 * the view's selection only and holds no state of its own.
 */
TESSARYN_GUI_EXPORT void paintSelectionBox(QPainter *painter, const QRect &box, bool selected);

} // namespace VXS
