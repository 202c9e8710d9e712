#include "scrollwheelguard.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollBar>

namespace VXS {

namespace {
    /** The nearest scroll area whose viewport holds the widget, within the widget's window; null when there is none. */
    QAbstractScrollArea *enclosingScrollArea(QWidget *widget)
    {
        for (QWidget *child = widget; child && !child->isWindow(); child = child->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(child->parentWidget());
            if (area && area->viewport() == child) {
                return area;
            }
        }
        return nullptr;
    }
}

ScrollWheelGuard::ScrollWheelGuard(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("scrollWheelGuard"));
}

void ScrollWheelGuard::install()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application || application->findChild<ScrollWheelGuard *>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    application->installEventFilter(new ScrollWheelGuard(application));
}

bool ScrollWheelGuard::isValueControl(const QWidget *widget)
{
    // A scroll bar is a slider too, and the very thing a page scrolls with.
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || (qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget));
}

bool ScrollWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish) {
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !isValueControl(widget)) {
        return false;
    }
    if (type == QEvent::Polish) {
        // Qt gives a control of this policy the focus before its wheel event is delivered.
        if (widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    }
    if (widget->hasFocus()) {
        return false;
    }
    scrollEnclosingArea(widget, *static_cast<QWheelEvent *>(event));
    return true;
}

void ScrollWheelGuard::scrollEnclosingArea(QWidget *control, const QWheelEvent &wheel)
{
    // An inner area that cannot scroll further leaves the turn to the one around it.
    for (QAbstractScrollArea *area = enclosingScrollArea(control); area; area = enclosingScrollArea(area)) {
        QWidget *viewport = area->viewport();
        QWheelEvent turn(viewport->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(), wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
            wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source());
        turn.setAccepted(false);
        QCoreApplication::sendEvent(viewport, &turn);
        if (turn.isAccepted()) {
            return;
        }
    }
}

} // namespace VXS
