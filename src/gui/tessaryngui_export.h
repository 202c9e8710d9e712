#pragma once

#include <QtCore/qglobal.h>

// Export macro of the user-interface library (tessarynGui).
#if defined(TESSARYN_GUI_BUILDING)
#define TESSARYN_GUI_EXPORT Q_DECL_EXPORT
#else
#define TESSARYN_GUI_EXPORT Q_DECL_IMPORT
#endif
