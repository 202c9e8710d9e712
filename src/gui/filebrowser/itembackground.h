#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyleOptionViewItem>

class QPainter;

namespace VXS {

/** Draws only the row background of a prepared item option (selection, hover, alternate colour): no text, no icon. */
TESSARYN_GUI_EXPORT void paintItemBackground(QPainter *painter, QStyleOptionViewItem option);

} // namespace VXS
