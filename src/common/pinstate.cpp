/*
 * Maps each availability to a translated text for the user, looked up in the "pinstate" context at
 * every call, so the result follows the translators installed at that time.
 */
#include "pinstate.h"

#include <QtCore/QCoreApplication>

namespace VXS {

QString Utility::enumToDisplayName(VfsItemAvailability availability)
{
    switch (availability) {
    case VfsItemAvailability::AlwaysLocal:
        return QCoreApplication::translate("pinstate", "Always available locally");
    case VfsItemAvailability::AllHydrated:
        return QCoreApplication::translate("pinstate", "Currently available locally");
    case VfsItemAvailability::Mixed:
        return QCoreApplication::translate("pinstate", "Some available online only");
    case VfsItemAvailability::AllDehydrated:
    case VfsItemAvailability::OnlineOnly:
        return QCoreApplication::translate("pinstate", "Available online only");
    }
    // Reached only by a number outside the enumerators, which gives a null string.
    return QString();
}

} // namespace VXS
