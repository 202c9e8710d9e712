#pragma once

#include "tessarynresourceslib.h"

#include <QtCore/QChar>
#include <QtCore/QStringList>

namespace VXS {
namespace Resources {

    // The toolkit gains per-script application fallback families only in a later
    // version; until then the list is ours and takes effect through font
    // substitution of the application's font families.

    /** The application's fallback families for the script, most preferred first. */
    TESSARYN_RESOURCES_EXPORT QStringList applicationFallbackFontFamilies(QChar::Script script);

    /** Puts the family in front of the script's fallback list and applies it. */
    TESSARYN_RESOURCES_EXPORT void addApplicationFallbackFontFamily(QChar::Script script, const QString &family);

} // namespace Resources
} // namespace VXS
