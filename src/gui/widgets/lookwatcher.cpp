#include "lookwatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>

namespace VXS {

LookWatcher::LookWatcher(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool LookWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const bool lookEvent = event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange;
    // The application and each of its windows hear of one change: any of them will do.
    if (lookEvent && !_pending) {
        _pending = true;
        // A theme change is followed by the palette it brings (and the main window may lay the chosen look over it again).
        QTimer::singleShot(0, this, [this] {
            _pending = false;
            Q_EMIT lookChanged();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace VXS
