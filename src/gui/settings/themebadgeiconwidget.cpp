/*
 * Draws a round badge for one theme mode with plain painter calls. paintEvent lays down a pale
 * disc and then a glyph on top, both picked by the mode given at construction; a value other than
 * Light or Dark gets the monitor. The disc fills the widget, while the glyphs use fixed offsets
 * from the centre and so don't grow with it. Pen and brush stay set on the shared painter, so each
 * helper sets both before it draws.
 */
#include "themebadgeiconwidget.h"

#include "libsync/configfile.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace VXS {

namespace {
    void paintDisc(QPainter &painter, const QRectF &area, const QColor &color)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(area);
    }

    QPen glyphPen(const char *color, qreal width, Qt::PenJoinStyle join)
    {
        QPen pen{QColor(color), width};
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(join);
        return pen;
    }

    void paintSun(QPainter &painter, const QPointF &c)
    {
        painter.setPen(glyphPen("#D97706", 1.8, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, 4, 4);
        // Rays stand 45 degrees apart and run from 6.2 to 9 off the centre, clear of the circle's
        // radius of 4. Since y grows downwards, k = 2 (90 degrees) points down.
        for (int k = 0; k < 8; ++k) {
            const qreal angle = qDegreesToRadians(k * 45.0);
            const QPointF direction(qCos(angle), qSin(angle));
            painter.drawLine(c + direction * 6.2, c + direction * 9);
        }
    }

    void paintCrescent(QPainter &painter, const QPointF &c)
    {
        QPainterPath moon;
        moon.moveTo(c.x() + 2.5, c.y() - 6.5);
        // Both curves join the same two tips at x + 2.5. Halfway, the outer one reaches x - 4.25
        // and the inner one x - 1.25, so the crescent is 3 wide at its thickest.
        moon.cubicTo(c.x() - 6.5, c.y() - 6.5, c.x() - 6.5, c.y() + 6.5, c.x() + 2.5, c.y() + 6.5);
        moon.cubicTo(c.x() - 2.5, c.y() + 4, c.x() - 2.5, c.y() - 4, c.x() + 2.5, c.y() - 6.5);
        moon.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor("#7C3AED"));
        painter.drawPath(moon);
    }

    void paintMonitor(QPainter &painter, const QPointF &c)
    {
        painter.setPen(glyphPen("#0284C7", 1.6, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(c.x() - 7.5, c.y() - 7, 15, 10.5), 1.5, 1.5);
        painter.drawLine(QPointF(c.x(), c.y() + 3.5), QPointF(c.x(), c.y() + 6.5));
        painter.drawLine(QPointF(c.x() - 4, c.y() + 6.5), QPointF(c.x() + 4, c.y() + 6.5));
    }
}

ThemeBadgeIconWidget::ThemeBadgeIconWidget(int mode, QWidget *parent)
    : QWidget(parent)
    , _mode(mode)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemeBadgeIconWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const QPointF centre = area.center();
    switch (_mode) {
    case int(ConfigFile::ThemeMode::Light):
        paintDisc(painter, area, QColor("#FEF3D6"));
        paintSun(painter, centre);
        break;
    case int(ConfigFile::ThemeMode::Dark):
        paintDisc(painter, area, QColor("#ECE7F6"));
        paintCrescent(painter, centre);
        break;
    default:
        paintDisc(painter, area, QColor("#E0F2FE"));
        paintMonitor(painter, centre);
        break;
    }
}

} // namespace VXS
