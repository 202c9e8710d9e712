#pragma once

#include "gui/tessaryngui_export.h"

class QWidget;

namespace VXS {

/** Whether the application's window colour is dark (lightness below 128). */
TESSARYN_GUI_EXPORT bool darkDialogTheme();

/** The file browser's common dialog sheet: background, labels, text areas and buttons in the current theme. */
TESSARYN_GUI_EXPORT void styleDialog(QWidget *dialog);

} // namespace VXS
