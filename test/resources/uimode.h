#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace VXS::Test {

/**
 * Switches the user interface between light and dark the way the platform
 * does: a palette with a dark or light base colour, then a theme-change event,
 * on which the icon cache forgets its icons.
 */
inline void setDarkMode(bool dark)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Base, dark ? QColor(Qt::black) : QColor(Qt::white));
    QGuiApplication::setPalette(palette);
    QObject target;
    QEvent change(QEvent::ThemeChange);
    QCoreApplication::sendEvent(&target, &change);
}

} // namespace VXS::Test
