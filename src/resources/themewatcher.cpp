#include "themewatcher.h"

#include "common/asserts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

namespace VXS::Resources {

ThemeWatcher::ThemeWatcher(QObject *parent)
    : QObject(parent)
{
    // A filter on the application object sees the events of every object.
    auto *app = QCoreApplication::instance();
    VX_ENSURE_X(app, "a ThemeWatcher needs the application object");
    if (app) {
        app->installEventFilter(this);
    }
}

ThemeWatcher::~ThemeWatcher() = default;

bool ThemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ThemeChange) {
        Q_EMIT themeChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace VXS::Resources
