/*
 * Keeps a frameless menu inside the visible part of its parent's window and adjusts how its
 * entries are drawn. The size is capped just before the menu shows; after that, each show, move or
 * resize event leads back to keepInsideParent, which corrects the geometry through placeInside. A
 * flag stops those corrections from triggering themselves. Entries are adjusted when their action
 * is added or changed, and again when their style option is filled.
 */
#include "pavoromenu.h"

#include "visiblewindowarea.h"
#include "windowtranslucency.h"

#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QActionEvent>
#include <QtWidgets/QStyleOptionMenuItem>

#include <algorithm>

namespace VXS {

namespace {

/** Bounds the size to the area, then keeps the rectangle inside it; left and top edges win. */
void placeInside(QWidget *widget, const QRect &area)
{
    const QSize bounded = widget->size().boundedTo(area.size());
    if (bounded != widget->size()) {
        widget->resize(bounded);
    }
    // QRect's right and bottom are inclusive, hence the + 1: in an area from 0 to 1919, a menu 200
    // wide at x 1800 moves to 1720.
    const QPoint position(std::max(area.left(), std::min(widget->x(), area.right() - bounded.width() + 1)),
        std::max(area.top(), std::min(widget->y(), area.bottom() - bounded.height() + 1)));
    if (position != widget->pos()) {
        widget->move(position);
    }
}

} // namespace

PavoroMenu::PavoroMenu(QWidget *parent)
    : QMenu(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    WindowTranslucency::applyTo(this);
    setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }") + WindowTranslucency::squareCornersRule(QStringLiteral("QMenu")));
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (parentWidget()) {
            setMaximumSize(visibleWindowArea(parentWidget()).size());
        }
    });
}

PavoroMenu::~PavoroMenu() = default;

void PavoroMenu::keepInsideParent()
{
    // A menu without a parent has no window to stay inside; the toolkit's own
    // screen placement applies to it.
    if (_keepingInside || !isVisible() || !parentWidget()) {
        return;
    }
    // Resizing and moving send events that call this method again; the flag ends that recursion
    // and is reset on every way out.
    const QScopedValueRollback<bool> guard(_keepingInside, true);
    placeInside(this, visibleWindowArea(parentWidget()));
}

void PavoroMenu::moveEvent(QMoveEvent *event)
{
    QMenu::moveEvent(event);
    keepInsideParent();
}

void PavoroMenu::resizeEvent(QResizeEvent *event)
{
    QMenu::resizeEvent(event);
    keepInsideParent();
}

void PavoroMenu::actionEvent(QActionEvent *event)
{
    QAction *action = event->action();
    if (event->type() != QEvent::ActionRemoved && action && !action->isSeparator()) {
        // Each setter is called only on a difference, because a change to the action sends another
        // ActionChanged event to this method.
        if (!action->isIconVisibleInMenu()) {
            action->setIconVisibleInMenu(true);
        }
        if (action->isShortcutVisibleInContextMenu()) {
            action->setShortcutVisibleInContextMenu(false);
        }
    }
    QMenu::actionEvent(event);
}

void PavoroMenu::showEvent(QShowEvent *event)
{
    QMenu::showEvent(event);
    keepInsideParent();
    // A second pass from the event loop catches moves made after the show event; the timer is
    // dropped if the menu is deleted first.
    QTimer::singleShot(0, this, [this] { keepInsideParent(); });
}

void PavoroMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    // Qt puts the shortcut after a tab in the entry's text, so "Copy\tCtrl+C" becomes "Copy".
    const qsizetype tab = option->text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) {
        option->text.truncate(tab);
    }
    option->reservedShortcutWidth = 0;
}

PavoroMenu *createMenu(QWidget *parent)
{
    return new PavoroMenu(parent);
}

void keepInsideScreen(QWidget *widget, const QWidget *reference)
{
    placeInside(widget, visibleWindowArea(reference));
}

} // namespace VXS
