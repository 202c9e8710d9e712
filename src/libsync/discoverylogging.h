#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QLoggingCategory>

namespace VXS {
/** "sync.discovery": the listings and the discovery phase. */
TESSARYN_SYNC_EXPORT const QLoggingCategory &lcDiscovery();
}
