#pragma once

#include "gui/tessaryngui_export.h"

class QWidget;

namespace VXS {

/**
 * Makes the window's minimum height what its content needs at its minimum
 * width, wrapped texts in all their lines. A window's layout gives a wrapped
 * text only the height of its preferred width, so a window shrunk to its
 * narrowest cut the last lines off. Call it once the content is built and its
 * style sheet set: the sheet's fonts decide how the texts wrap.
 */
TESSARYN_GUI_EXPORT void fitMinimumHeightToWrappedText(QWidget *window);

} // namespace VXS
