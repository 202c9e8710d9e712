#include "lightpalette.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace VXS {

bool paletteIsLight()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() > 127;
}

} // namespace VXS
