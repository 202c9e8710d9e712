/*
 * Lays out items from left to right and breaks them into lines. One routine, arrange(), does both
 * the measuring for heightForWidth() and the placing for setGeometry(), so the announced height
 * and the real lines follow the same rules. It gathers a line at a time and hands it to
 * placeLine(), which sets the positions within it. The list owns its items, and the trailing
 * pointer refers to one of them.
 */
#include "flowlayout.h"

#include <QtWidgets/QWidget>

namespace VXS {

namespace {
    bool standsOnBottom(const QLayoutItem *item)
    {
        return item->alignment() & Qt::AlignBottom;
    }

    QList<QLayoutItem *> shownItems(const QList<QLayoutItem *> &items)
    {
        QList<QLayoutItem *> shown;
        for (QLayoutItem *item : items) {
            // A widget's item counts as empty while the widget is hidden, so hidden widgets take
            // neither width nor spacing.
            if (!item->isEmpty()) {
                shown.append(item);
            }
        }
        return shown;
    }
}

FlowLayout::FlowLayout(QWidget *parent)
    : QLayout(parent)
{
}

FlowLayout::~FlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting an item leaves
    // its widget alone, as that belongs to its parent widget.
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addWidget(QWidget *widget, Qt::Alignment alignment)
{
    QLayout::addWidget(widget);
    setAlignment(widget, alignment);
}

void FlowLayout::addTrailingWidget(QWidget *widget, Qt::Alignment alignment)
{
    addWidget(widget, alignment);
    // Relies on addWidget() having appended the item through addItem(). A later call moves the
    // role to the newer widget.
    _trailing = _items.constLast();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return _items.size();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return _items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size()) {
        return nullptr;
    }
    QLayoutItem *item = _items.takeAt(index);
    // Forgets the trailing item as it leaves, since the caller may delete it.
    if (item == _trailing) {
        _trailing = nullptr;
    }
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest item alone on a line; the height follows from the width given.
    QSize size;
    for (const QLayoutItem *item : shownItems(_items)) {
        size = size.expandedTo(item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : shownItems(_items)) {
        // Wants everything on one line: widths of 100 and 80 give 100 + 10 + 80 = 190 with the
        // default spacing.
        width += (width > 0 ? _horizontalSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const auto items = shownItems(_items);
    int top = area.top();
    int lineWidth = 0;
    int lineHeight = 0;
    QList<QLayoutItem *> line;
    const auto finishLine = [&] {
        if (place) {
            placeLine(line, area.left(), area.right(), top, lineHeight);
        }
        top += lineHeight + _verticalSpacing;
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };
    for (QLayoutItem *item : items) {
        const QSize size = item->sizeHint();
        const int widthWithItem = lineWidth + (line.isEmpty() ? 0 : _horizontalSpacing) + size.width();
        // An item always fits on an empty line, however wide it is. With an area of 200 and widths
        // of 100, 80 and 60, the first two take 190; the third would make 260 and starts a new
        // line.
        if (!line.isEmpty() && widthWithItem > area.width()) {
            finishLine();
        }
        lineWidth += (line.isEmpty() ? 0 : _horizontalSpacing) + size.width();
        lineHeight = std::max(lineHeight, size.height());
        line.append(item);
    }
    if (!line.isEmpty()) {
        finishLine();
    }
    // Each finished line added a spacing, so the last one is taken off: lines of 30 and 20 move
    // top by 70, and 60 are used.
    const int used = items.isEmpty() ? 0 : top - _verticalSpacing - area.top();
    return used + contentsMargins().top() + contentsMargins().bottom();
}

void FlowLayout::placeLine(const QList<QLayoutItem *> &line, int left, int right, int top, int height) const
{
    int band = 0;
    for (const QLayoutItem *item : line) {
        if (!standsOnBottom(item)) {
            band = std::max(band, item->sizeHint().height());
        }
    }
    const int bottom = top + height;
    int x = left;
    for (QLayoutItem *item : line) {
        // A single item wider than the line is given the line, no more.
        const int width = std::min(item->sizeHint().width(), right - left + 1);
        const int itemHeight = std::min(item->sizeHint().height(), height);
        if (item == _trailing) {
            // QRect's right edge is inclusive, hence the + 1: with right at 199 and a width of 60,
            // x becomes 140. The maximum keeps the item from sliding back over its predecessors.
            x = std::max(x, right + 1 - width);
        }
        const int y = standsOnBottom(item) ? bottom - itemHeight : bottom - band + (band - itemHeight) / 2;
        item->setGeometry(QRect(x, y, width, itemHeight));
        x += width + _horizontalSpacing;
    }
}

} // namespace VXS
