#pragma once

#include <QtCore/qglobal.h>

// Export macro of the Cloud Files layer (TessarynCfApi).
#if defined(TESSARYN_CFAPI_BUILDING)
#define TESSARYN_CFAPI_EXPORT Q_DECL_EXPORT
#else
#define TESSARYN_CFAPI_EXPORT Q_DECL_IMPORT
#endif
