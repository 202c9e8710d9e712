#include "filesharingsummary.h"

#include <QtCore/QCoreApplication>

namespace VXS {

QString fileSharingSummary(const QStringList &people, int publicLinks)
{
    // The browser's details panel shows this line, so its texts are the browser's.
    const char *context = "VXS::PavoroFileBrowser";
    QStringList parts;
    if (!people.isEmpty()) {
        parts.append(QCoreApplication::translate(context, "Shared with %1").arg(people.join(QStringLiteral(", "))));
    }
    if (publicLinks > 0) {
        parts.append(QCoreApplication::translate(context, "%n public link(s)", nullptr, publicLinks));
    }
    if (parts.isEmpty()) {
        return QCoreApplication::translate(context, "Private (only you)");
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace VXS
