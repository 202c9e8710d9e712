#include "visiblewindowarea.h"

#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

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

} // namespace VXS
