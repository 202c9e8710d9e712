/*
 * Draws one selection box with the caller's painter and restores that painter's state afterwards.
 */
#include "selectionbox.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace VXS {

namespace {
    constexpr qreal cornerRadius = 4;
    const QColor outlineColour(0x85, 0x85, 0x85);
    const QColor selectedColour(0x40, 0xD9, 0x79);
    const QColor checkColour(0x14, 0x3B, 0x20);
}

void paintSelectionBox(QPainter *painter, const QRect &box, bool selected)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter->setPen(QPen(selectedColour, 1.5));
        painter->setBrush(selectedColour);
    } else {
        painter->setPen(QPen(outlineColour, 1.5));
        painter->setBrush(Qt::NoBrush);
    }
    // The pen is centred on the edge, so its stroke reaches 0.75 beyond the box on each side.
    painter->drawRoundedRect(box, cornerRadius, cornerRadius);
    if (selected) {
        QPen mark(checkColour, 1.8);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        // The mark runs from (4, 9) down to (8, 13) and up to (14, 5). These offsets suit a side
        // of selectionBoxSize, 18, and do not scale with the box.
        const QPointF origin = box.topLeft();
        QPainterPath path(origin + QPointF(4, 9));
        path.lineTo(origin + QPointF(8, 13));
        path.lineTo(origin + QPointF(14, 5));
        painter->drawPath(path);
    }
    painter->restore();
}

} // namespace VXS
