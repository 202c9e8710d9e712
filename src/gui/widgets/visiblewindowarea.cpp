/*
 * Measures windows for two purposes: the on-screen rectangle in which popups can be placed, and
 * the least height that shows wrapped content whole.
 */
#include "visiblewindowarea.h"

#include <QtGui/QScreen>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace VXS {

QRect visibleWindowArea(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen *screen = widget->screen();
    const QRect visible = screen ? windowRect.intersected(screen->availableGeometry()) : QRect();
    // A width of 9 still leaves 1 after the margins, 8 would leave none. Without a screen the
    // rectangle is empty, so the whole window is returned.
    if (visible.width() > 8 && visible.height() > 8) {
        return visible.adjusted(4, 4, -4, -4);
    }
    return windowRect;
}

void keepContentWhole(QWidget *window, int limit)
{
    QLayout *layout = window ? window->layout() : nullptr;
    if (!layout) {
        return;
    }
    // Fonts and paddings of style sheets count.
    window->ensurePolished();
    layout->activate();
    const int width = std::max(window->minimumWidth(), layout->totalMinimumSize().width());
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalMinimumSize().height();
    // The limit is applied last and wins: content needing 700 under a limit of 500 gives 500.
    window->setMinimumHeight(std::min(std::max(needed, layout->totalMinimumSize().height()), limit));
}

} // namespace VXS
