#pragma once

#include <QtCore/qglobal.h>

// Export macro of the sync library (TessarynLibSync).
#if defined(TESSARYN_SYNC_BUILDING)
#define TESSARYN_SYNC_EXPORT Q_DECL_EXPORT
#else
#define TESSARYN_SYNC_EXPORT Q_DECL_IMPORT
#endif
