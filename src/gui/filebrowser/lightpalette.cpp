/*
 * Reads the application palette anew on each call and turns light or dark into a fixed list of
 * colours that callers pick from by position, so the order must not change.
 */
#include "lightpalette.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace VXS {

bool paletteIsLight()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() > 127;
}

QStringList dialogColours(bool light)
{
    if (light) {
        return {QStringLiteral("#FFFFFF"), QStringLiteral("#D0D7DE"), QStringLiteral("#1F2328"), QStringLiteral("#59636E"),
            QStringLiteral("#FAFCFB"), QStringLiteral("#F3F4F6"), QStringLiteral("#E5E7EB")};
    }
    return {QStringLiteral("#242528"), QStringLiteral("#3E4146"), QStringLiteral("#EDEDED"), QStringLiteral("#9BA3AF"),
        QStringLiteral("#1B1C1E"), QStringLiteral("#2E3135"), QStringLiteral("#383B40")};
}

} // namespace VXS
