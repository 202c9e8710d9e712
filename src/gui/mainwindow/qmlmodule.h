#pragma once

#include "gui/tessaryngui_export.h"

namespace VXS {

/**
 * Registers the types of the QML module org.Tessaryn.gui 1.0. The library's
 * module registration object hands it to the engine, which calls it when a
 * view first imports the module.
 */
TESSARYN_GUI_EXPORT void qml_register_types_org_Tessaryn_gui();

} // namespace VXS
