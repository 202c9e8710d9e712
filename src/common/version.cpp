/*
 * Turns the build's version macros into Qt values; both number objects are built on first use and
 * then shared, so callers may keep the returned references while the program runs, static
 * destruction aside.
 */
#include "version.h"

#include "tessarynversion.h"

namespace VXS::Version {

QString displayString()
{
    return QStringLiteral(TESSARYN_VERSION_STRING);
}

const QVersionNumber &version()
{
    static const QVersionNumber v(TESSARYN_VERSION_MAJOR, TESSARYN_VERSION_MINOR, TESSARYN_VERSION_PATCH);
    return v;
}

const QVersionNumber &versionWithBuildNumber()
{
    static const QVersionNumber v({TESSARYN_VERSION_MAJOR, TESSARYN_VERSION_MINOR, TESSARYN_VERSION_PATCH, TESSARYN_VERSION_BUILD});
    return v;
}

QString suffix()
{
    return QStringLiteral(TESSARYN_VERSION_SUFFIX);
}

QString gitSha()
{
    return QStringLiteral(TESSARYN_GIT_SHA1);
}

} // namespace VXS::Version
