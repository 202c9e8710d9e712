#pragma once

#include <QtGui/QMouseEvent>

namespace VXS {

/** A release of the left mouse button: the moment the browser's delegates run their buttons. */
inline bool isLeftRelease(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonRelease && static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
}

/** Where a mouse event happened, in the view's viewport. */
inline QPoint clickPosition(const QEvent *event)
{
    return static_cast<const QMouseEvent *>(event)->position().toPoint();
}

} // namespace VXS
