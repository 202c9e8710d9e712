#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QLoggingCategory>

namespace VXS {
/** "sync.discovery": the listings and the discovery phase. */
Q_DECLARE_EXPORTED_LOGGING_CATEGORY(lcDiscovery, TESSARYN_SYNC_EXPORT)
}
