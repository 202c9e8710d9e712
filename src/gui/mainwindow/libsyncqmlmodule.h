#pragma once

#include "gui/tessaryngui_export.h"

namespace VXS {

/**
 * Registers the QML module org.Tessaryn.libsync 1.0: the Theme singleton, its
 * value types, the account and its spaces. The types live in the sync library,
 * which links no QML so that a process that only syncs does not load it; their
 * registration lives here, beside the views that import them. The library's
 * module registration object hands it to the engine, and a program may call it
 * itself; a second call changes nothing.
 */
TESSARYN_GUI_EXPORT void registerLibSyncQmlTypes();

} // namespace VXS
