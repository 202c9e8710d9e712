/*
 * Places a suggestion list next to its anchor field in global coordinates. Move, resize and show
 * events all lead to positionPopup, which itself resizes and moves the widget, so the _positioning
 * flag stops those nested events from starting another pass. The list's height comes from the row
 * count through sizeHint, while positionPopup sets the width and limits both to the visible window
 * area.
 */
#include "sharerecipientpopup.h"

#include "gui/widgets/visiblewindowarea.h"

#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>

namespace VXS {

ShareRecipientPopup::ShareRecipientPopup(QWidget *anchor, const QColor &background)
    : SharePopupListView(nullptr, background)
    , _anchor(anchor)
{
}

QSize ShareRecipientPopup::sizeHint() const
{
    const int rows = model() ? qMin(model()->rowCount(), visibleRows) : 0;
    return {_anchor ? _anchor->width() : SharePopupListView::popupWidth, rows > 0 ? rows * rowHeight + padding : 0};
}

QSize ShareRecipientPopup::minimumSizeHint() const
{
    return {0, 0};
}

void ShareRecipientPopup::positionPopup()
{
    if (_positioning || !isVisible() || !_anchor) {
        return;
    }
    const QScopedValueRollback<bool> guard(_positioning, true);
    const QRect bounds = visibleWindowArea(_anchor);
    resize(qMin(_anchor->width(), bounds.width()), qMin(height(), bounds.height()));
    QPoint wanted = _anchor->mapToGlobal(QPoint(0, _anchor->height() + gap));
    if (_anchor->isRightToLeft()) {
        wanted.setX(_anchor->mapToGlobal(QPoint(_anchor->width(), 0)).x() - width());
    }
    // bottom() is the last pixel inside, hence the + 1: with bottom() 799, a popup ending at
    // exactly 800 still fits below.
    if (bounds.bottom() + 1 < wanted.y() + height()) {
        wanted.setY(_anchor->mapToGlobal(QPoint(0, -height() - gap)).y());
    }
    // The left and top bounds are applied last, so they win when space is short.
    wanted.setX(qMax(qMin(wanted.x(), bounds.right() - width() + 1), bounds.left()));
    wanted.setY(qMax(qMin(wanted.y(), bounds.bottom() + 1 - height()), bounds.top()));
    move(wanted);
}

void ShareRecipientPopup::moveEvent(QMoveEvent *event)
{
    SharePopupListView::moveEvent(event);
    positionPopup();
}

void ShareRecipientPopup::resizeEvent(QResizeEvent *event)
{
    SharePopupListView::resizeEvent(event);
    positionPopup();
}

void ShareRecipientPopup::showEvent(QShowEvent *event)
{
    SharePopupListView::showEvent(event);
    positionPopup();
    // Places it again from the event loop, after the code that showed the popup has finished.
    QTimer::singleShot(0, this, &ShareRecipientPopup::positionPopup);
}

} // namespace VXS
