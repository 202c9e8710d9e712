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
    if (visible.width() > 8 && visible.height() > 8) {
        return visible.adjusted(4, 4, -4, -4);
    }
    return windowRect;
}

void keepContentWhole(QWidget *window, int limit)
{
    // Fonts and paddings of style sheets count.
    window->ensurePolished();
    QLayout *layout = window->layout();
    if (!layout || !layout->hasHeightForWidth()) {
        return;
    }
    const int width = std::max(window->minimumWidth(), layout->totalMinimumSize().width());
    window->setMinimumHeight(std::min(layout->totalHeightForWidth(width), limit));
}

} // namespace VXS
