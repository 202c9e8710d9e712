#pragma once

#include <QtCore/qglobal.h>

// Export macro of the resources library (TessarynResources).
#if defined(TESSARYN_RESOURCES_BUILDING)
#define TESSARYN_RESOURCES_EXPORT Q_DECL_EXPORT
#else
#define TESSARYN_RESOURCES_EXPORT Q_DECL_IMPORT
#endif
