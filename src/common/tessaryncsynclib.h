#pragma once

#include <QtCore/qglobal.h>

// Export macro of the common library (TessarynCsync).
#if defined(TESSARYN_CSYNC_BUILDING)
#define TESSARYN_CSYNC_EXPORT Q_DECL_EXPORT
#else
#define TESSARYN_CSYNC_EXPORT Q_DECL_IMPORT
#endif
