/*
 * Sets a window's minimum height to what its layout needs at its smallest width, with no upper
 * limit; a null window or one without a layout is left alone.
 */
#include "wrappedtextheight.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace VXS {

void fitMinimumHeightToWrappedText(QWidget *window)
{
    QLayout *layout = window ? window->layout() : nullptr;
    if (!layout) {
        return;
    }
    window->ensurePolished();
    layout->activate();
    // The narrowest width wraps text into the most lines.
    const int width = std::max(window->minimumWidth(), layout->totalMinimumSize().width());
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalMinimumSize().height();
    window->setMinimumHeight(std::max(height, layout->totalMinimumSize().height()));
}

} // namespace VXS
