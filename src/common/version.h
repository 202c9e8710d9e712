#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QString>
#include <QtCore/QVersionNumber>

namespace VXS::Version {

/** "7.1.1": the version as shown to users. */
TESSARYN_CSYNC_EXPORT QString displayString();
/** 7.1.1 */
TESSARYN_CSYNC_EXPORT const QVersionNumber &version();
/** 7.1.1.<build number> */
TESSARYN_CSYNC_EXPORT const QVersionNumber &versionWithBuildNumber();
/** Pre-release or build suffix; empty for a release. */
TESSARYN_CSYNC_EXPORT QString suffix();
/** The source revision this build was made from: 40 lower-case hex digits. */
TESSARYN_CSYNC_EXPORT QString gitSha();

} // namespace VXS::Version
