/*
 * Draws numbered line pictures as vectors and picks list icons for file names. An icon holds an
 * Engine with a kind, an accent flag and a colour; when a picture is needed, paint resolves the
 * colour, scales the painter to the design grid and hands over to drawPicture, which selects the
 * strokes by kind. The pixmap methods take the same path onto a transparent pixmap. fileTypeIcon
 * maps a name's suffix either to one of these kinds in a fixed colour or to a shared image from
 * the resources.
 */
#include "pavoroicons.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>

#include <QtCore/QStringList>

#include <cmath>
#include <initializer_list>

namespace VXS::PavoroIcons {

namespace {
    // The pictures are designed on a 24 x 24 grid; the stroke scales with the icon.
    constexpr qreal designSide = 24.0;
    // In grid units: an icon 48 pixels wide is scaled by 2, so its lines come out 3.6 pixels wide.
    constexpr qreal strokeWidth = 1.8;
    // The thinner pen of the digits in tenSeconds.
    constexpr qreal digitStrokeWidth = 1.4;

    // Lightness runs from 0 to 255, so 128 splits it in the middle. The palette is read at each
    // call and not stored, which lets a later paint follow a palette change.
    bool isDarkPalette()
    {
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }

    // The round cap also matters for single points: drawPoint leaves a dot as wide as the pen,
    // which kinds 41 and 42 use for the dots of their signs.
    QPen strokePen(const QColor &colour, qreal width)
    {
        return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    }

    // Neither closes nor fills the outline. A closed shape has to repeat its first point at the
    // end, and a brush has no effect here.
    void polyline(QPainter &p, std::initializer_list<QPointF> points)
    {
        p.drawPolyline(points.begin(), static_cast<int>(points.size()));
    }

    void line(QPainter &p, qreal x1, qreal y1, qreal x2, qreal y2)
    {
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }

    void circleIn(QPainter &p, qreal x, qreal y, qreal w, qreal h)
    {
        p.drawEllipse(QRectF(x, y, w, h));
    }

    void circleAt(QPainter &p, qreal cx, qreal cy, qreal radius)
    {
        p.drawEllipse(QPointF(cx, cy), radius, radius);
    }

    void roundedRect(QPainter &p, qreal x, qreal y, qreal w, qreal h, qreal radius)
    {
        p.drawRoundedRect(QRectF(x, y, w, h), radius, radius);
    }

    // Leaves the painter without a pen and with a filled brush, so strokes drawn after it would
    // not show. Its callers draw nothing more.
    void filledDots(QPainter &p, const QColor &colour, std::initializer_list<QPointF> centres, qreal radius)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (const QPointF &centre : centres) {
            p.drawEllipse(centre, radius, radius);
        }
    }

    // Angles follow QPainterPath: 0 is at three o'clock, positive spans run counter-clockwise and
    // negative ones clockwise. arcMoveTo puts the path on the arc's start first; otherwise arcTo
    // would add a line from the origin to it.
    void arc(QPainter &p, const QRectF &rect, qreal startDegrees, qreal spanDegrees)
    {
        QPainterPath path;
        path.arcMoveTo(rect, startDegrees);
        path.arcTo(rect, startDegrees, spanDegrees);
        p.drawPath(path);
    }

    // The page with a folded corner under kinds 22 to 27. Marks added by those kinds go below the
    // fold, which ends at y 9.
    void document(QPainter &p)
    {
        polyline(p, {{5, 3}, {14, 3}, {20, 9}, {20, 21}, {5, 21}, {5, 3}});
        polyline(p, {{14, 3}, {14, 9}, {20, 9}});
    }

    void folder(QPainter &p)
    {
        polyline(p, {{3, 8}, {3, 5}, {9, 5}, {12, 8}, {21, 8}, {21, 19}, {3, 19}, {3, 8}});
    }

    // Ten corners, outer and inner in turn, with the first repeated to close the outline. Kind 16
    // carries the same points for its filled form, so a change to the shape has to be made in both
    // places.
    void star(QPainter &p)
    {
        polyline(p, {{12, 3}, {14.8, 8.7}, {21, 9.6}, {16.5, 14}, {17.6, 20.2}, {12, 17.3}, {6.4, 20.2}, {7.5, 14}, {3, 9.6}, {9.2, 8.7}, {12, 3}});
    }

    void ringAroundCentre(QPainter &p)
    {
        circleIn(p, 3, 3, 18, 18);
    }

    /** Kinds 52 and 53: an arc with an arrow head and the digits one and zero. */
    void tenSeconds(QPainter &p, const QColor &colour, qreal arcStart, qreal arcSpan, std::initializer_list<QPointF> arrow)
    {
        // The box has its centre at (12, 12) and a radius of 8, so the top of the ring is (12, 4).
        // Both callers end there: 150 + 300 = 450 and 30 - 300 = -270 degrees are each the 90
        // degree position, and the arrow's middle point is that same spot.
        arc(p, QRectF(4, 4, 16, 16), arcStart, arcSpan);
        polyline(p, arrow);
        // Comes after the arc and the arrow, because the new pen applies to everything drawn from
        // here on.
        p.setPen(strokePen(colour, digitStrokeWidth));
        polyline(p, {{8.2, 11}, {9.5, 9.5}, {9.5, 15.5}});
        roundedRect(p, 11.8, 9.5, 4.2, 6, 2);
    }

    void gear(QPainter &p)
    {
        QPolygonF polygon;
        // 32 points, 11.25 degrees apart, make eight teeth of four points: remainders 1 and 2 lie
        // on the outer radius 10, remainders 3 and 0 on the inner radius 8. Point 0 is (20, 12),
        // points 1 and 2 form the first tooth, and drawPolygon joins the last point to the first.
        for (int i = 0; i < 32; ++i) {
            const qreal angle = qDegreesToRadians(i * 11.25);
            const qreal r = (i % 4 == 1 || i % 4 == 2) ? 10 : 8;
            polygon << QPointF(12 + r * std::cos(angle), 12 + r * std::sin(angle));
        }
        p.drawPolygon(polygon);
        circleIn(p, 8.5, 8.5, 7, 7);
    }

    // Expects a painter already scaled to the 24 unit grid, with the stroke pen set and no brush.
    // Some kinds change the pen or the brush and do not put it back; paint undoes that with its
    // save and restore. A new kind needs a case here and a higher kindCount, since paint rejects
    // numbers from kindCount upwards.
    void drawPicture(QPainter &p, int kind, const QColor &colour)
    {
        switch (kind) {
        case 0:
            line(p, 12, 5, 12, 19);
            line(p, 5, 12, 19, 12);
            break;
        case 1:
            ringAroundCentre(p);
            circleIn(p, 8, 3, 8, 18);
            line(p, 3, 12, 21, 12);
            break;
        case 2: {
            QPainterPath path(QPointF(20, 8));
            path.cubicTo(18.5, 5.2, 15.5, 3.5, 12, 3.5);
            path.cubicTo(7.3, 3.5, 3.5, 7.3, 3.5, 12);
            path.cubicTo(3.5, 16.7, 7.3, 20.5, 12, 20.5);
            path.cubicTo(15.7, 20.5, 18.9, 18.1, 20, 14.8);
            p.drawPath(path);
            // The corner of this arrow head is (20, 8), the point where the curve above starts.
            polyline(p, {{14.5, 8}, {20, 8}, {20, 2.5}});
            break;
        }
        case 3:
            polyline(p, {{6, 10}, {12, 4}, {18, 10}});
            line(p, 12, 4, 12, 20);
            break;
        case 4:
            folder(p);
            break;
        case 5:
            polyline(p, {{13, 4}, {20, 4}, {20, 11}});
            line(p, 20, 4, 10, 14);
            polyline(p, {{9, 5}, {4, 5}, {4, 20}, {19, 20}, {19, 15}});
            break;
        case 6:
            line(p, 12, 3, 12, 15);
            polyline(p, {{7, 10}, {12, 15}, {17, 10}});
            polyline(p, {{4, 16}, {4, 21}, {20, 21}, {20, 16}});
            break;
        case 7:
            filledDots(p, colour, {{5, 12}, {12, 12}, {19, 12}}, 1.6);
            break;
        case 8:
            line(p, 12, 16, 12, 4);
            polyline(p, {{7, 9}, {12, 4}, {17, 9}});
            polyline(p, {{4, 16}, {4, 21}, {20, 21}, {20, 16}});
            break;
        case 9:
            polyline(p, {{4, 20}, {5, 14}, {16, 3}, {21, 8}, {10, 19}, {4, 20}});
            line(p, 14, 5, 19, 10);
            break;
        case 10:
            roundedRect(p, 8, 8, 13, 13, 2);
            polyline(p, {{15, 4}, {15, 3}, {3, 3}, {3, 15}, {4, 15}});
            break;
        case 11:
            folder(p);
            line(p, 7, 14, 17, 14);
            polyline(p, {{14, 11}, {17, 14}, {14, 17}});
            break;
        case 12:
            line(p, 3, 6, 21, 6);
            polyline(p, {{9, 6}, {9, 3}, {15, 3}, {15, 6}});
            polyline(p, {{5, 6}, {6, 21}, {18, 21}, {19, 6}});
            line(p, 10, 10, 10, 17);
            line(p, 14, 10, 14, 17);
            break;
        case 13:
            // Runs counter-clockwise from the lower right (-45 degrees) over the top to 240
            // degrees at the lower left, which leaves a gap of 75 degrees at the bottom.
            arc(p, QRectF(4, 4, 16, 16), -45, 285);
            polyline(p, {{3, 3}, {3, 9}, {9, 9}});
            polyline(p, {{12, 8}, {12, 12}, {15, 14}});
            break;
        case 14: {
            // Starts at the left and goes round by the bottom, the right and the top; the last
            // curve stops at (3, 8), the corner of the arrow head drawn next.
            QPainterPath path(QPointF(3, 12));
            path.cubicTo(3, 17, 7, 21, 12, 21);
            path.cubicTo(17, 21, 21, 17, 21, 12);
            path.cubicTo(21, 7, 17, 3, 12, 3);
            path.cubicTo(8.5, 3, 5.5, 5, 3, 8);
            p.drawPath(path);
            polyline(p, {{3, 3}, {3, 8}, {8, 8}});
            polyline(p, {{12, 7}, {12, 12}, {16, 14}});
            break;
        }
        case 15:
            star(p);
            break;
        case 16: {
            // A polyline is never filled: the closed outline goes through a polygon.
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({{12, 3}, {14.8, 8.7}, {21, 9.6}, {16.5, 14}, {17.6, 20.2}, {12, 17.3}, {6.4, 20.2}, {7.5, 14}, {3, 9.6}, {9.2, 8.7}, {12, 3}}));
            break;
        }
        case 17: {
            QPainterPath path(QPointF(9, 7));
            path.lineTo(7, 7);
            path.cubicTo(4.24, 7, 2, 9.24, 2, 12);
            path.cubicTo(2, 14.76, 4.24, 17, 7, 17);
            path.lineTo(9, 17);
            // A new subpath: without this move, a line would run from the end of the left half at
            // (9, 17) across to the right half.
            path.moveTo(15, 7);
            path.lineTo(17, 7);
            path.cubicTo(19.76, 7, 22, 9.24, 22, 12);
            path.cubicTo(22, 14.76, 19.76, 17, 17, 17);
            path.lineTo(15, 17);
            p.drawPath(path);
            line(p, 8, 12, 16, 12);
            break;
        }
        case 18:
            line(p, 6, 6, 18, 18);
            line(p, 18, 6, 6, 18);
            break;
        case 19:
            circleIn(p, 3, 3, 13, 13);
            line(p, 15, 15, 21, 21);
            break;
        case 20:
            polyline(p, {{14, 5}, {7, 12}, {14, 19}});
            break;
        case 21:
            polyline(p, {{10, 5}, {17, 12}, {10, 19}});
            break;
        case 22:
            document(p);
            break;
        case 23:
            document(p);
            circleAt(p, 9, 13, 1.2);
            polyline(p, {{7, 18}, {10, 15}, {13, 17}, {16, 14}, {18, 18}});
            break;
        case 24:
            document(p);
            line(p, 8, 13, 17, 13);
            line(p, 8, 17, 14, 17);
            break;
        case 25:
            document(p);
            polyline(p, {{9, 11}, {9, 18}, {15, 14.5}, {9, 11}});
            break;
        case 26:
            document(p);
            p.drawRect(QRectF(8, 12, 9, 6));
            line(p, 8, 15, 17, 15);
            line(p, 12, 12, 12, 18);
            break;
        case 27:
            document(p);
            p.drawRect(QRectF(8, 12, 9, 5));
            line(p, 12, 17, 12, 19);
            break;
        case 28:
            // Squares of side 6 starting at 4 and 14 leave a gap of 4 between them and a margin of
            // 4 around them.
            for (const QPointF &corner : {QPointF(4, 4), QPointF(4, 14), QPointF(14, 4), QPointF(14, 14)}) {
                roundedRect(p, corner.x(), corner.y(), 6, 6, 1);
            }
            break;
        case 29:
            for (const qreal y : {5.0, 12.0, 19.0}) {
                line(p, 8, y, 21, y);
                // The marker is 2 high, so y - 1 centres it on its line.
                roundedRect(p, 3, y - 1, 2, 2, 0.5);
            }
            break;
        case 30:
            gear(p);
            break;
        case 31:
            ringAroundCentre(p);
            polyline(p, {{12, 6}, {12, 12}, {16, 14}});
            break;
        case 32:
            filledDots(p, colour, {{12, 5}, {12, 12}, {12, 19}}, 1.4);
            break;
        case 33:
            roundedRect(p, 3.5, 4.5, 17, 15, 2);
            line(p, 9, 4.5, 9, 19.5);
            break;
        case 34:
            circleIn(p, 15.5, 4.5, 4, 4);
            circleIn(p, 4.5, 10, 4, 4);
            circleIn(p, 15.5, 15.5, 4, 4);
            // The line ends lie on the rings, not at their centres: (8.3, 11.1) is about 2 units
            // from the left ring's centre (6.5, 12), and 2 is that ring's radius. The lines
            // therefore stay out of the open circles.
            line(p, 8.3, 11.1, 15.7, 7.4);
            line(p, 8.3, 12.9, 15.7, 16.6);
            break;
        case 35:
            polyline(p, {{16, 17}, {16, 11}, {8, 11}});
            polyline(p, {{12, 7}, {8, 11}, {12, 15}});
            break;
        case 36: {
            circleAt(p, 9, 7.5, 3);
            QPainterPath body(QPointF(3.5, 18.5));
            body.cubicTo(3.5, 14.5, 6, 13.5, 9, 13.5);
            body.cubicTo(12, 13.5, 14.5, 14.5, 14.5, 18.5);
            p.drawPath(body);
            circleAt(p, 16, 8.5, 2.2);
            QPainterPath shoulder(QPointF(15.5, 14));
            shoulder.cubicTo(17.5, 14.2, 20.5, 15.2, 20.5, 18.5);
            p.drawPath(shoulder);
            break;
        }
        case 37:
            polyline(p, {{3, 4}, {21, 4}, {14, 12}, {14, 21}, {10, 19}, {10, 12}, {3, 4}});
            break;
        case 38: {
            QPainterPath path(QPointF(7, 19));
            path.cubicTo(0, 19, 0, 10, 6, 10);
            path.cubicTo(6, 2, 17, 2, 19, 10);
            path.cubicTo(25, 10, 25, 19, 18, 19);
            // Adds the straight base from (18, 19) back to (7, 19).
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case 39:
            ringAroundCentre(p);
            roundedRect(p, 9, 9, 6, 6, 1);
            break;
        case 40:
            ringAroundCentre(p);
            polyline(p, {{10, 8}, {16, 12}, {10, 16}, {10, 8}});
            break;
        case 41:
            ringAroundCentre(p);
            p.drawPoint(QPointF(12, 17));
            polyline(p, {{9, 9}, {9, 8}, {11, 7}, {14, 7}, {15, 9}, {14, 11}, {12, 12}, {12, 13}});
            break;
        case 42:
            ringAroundCentre(p);
            p.drawPoint(QPointF(12, 8));
            line(p, 12, 11, 12, 17);
            break;
        case 43: {
            QPainterPath bell(QPointF(18, 8.5));
            // The arc's box has its centre at (12, 8.5) and a radius of 6, so angle 0 is exactly
            // the path's start (18, 8.5) and no joining line appears. Half a turn over the top
            // ends at (6, 8.5), where the left side continues.
            bell.arcTo(QRectF(6, 2.5, 12, 12), 0, 180);
            bell.cubicTo(6, 13.5, 3.5, 15.5, 3.5, 17.5);
            bell.lineTo(20.5, 17.5);
            bell.cubicTo(20.5, 15.5, 18, 13.5, 18, 8.5);
            p.drawPath(bell);
            QPainterPath clapper(QPointF(10.2, 18.5));
            clapper.cubicTo(10.2, 21, 13.8, 21, 13.8, 18.5);
            p.drawPath(clapper);
            break;
        }
        case 44:
            roundedRect(p, 4, 5, 16, 16, 2);
            line(p, 4, 10, 20, 10);
            line(p, 8, 3, 8, 7);
            line(p, 16, 3, 16, 7);
            break;
        case 45:
            roundedRect(p, 5, 10, 14, 11, 2);
            // The upper half of an ellipse centred at (12, 10): both ends meet the top edge of the
            // body, which is at y 10.
            arc(p, QRectF(8, 3, 8, 14), 0, 180);
            line(p, 12, 14, 12, 17);
            break;
        case 46: {
            QPainterPath path(QPointF(2, 12));
            path.cubicTo(6, 6, 18, 6, 22, 12);
            path.cubicTo(18, 18, 6, 18, 2, 12);
            p.drawPath(path);
            circleIn(p, 9.5, 9.5, 5, 5);
            break;
        }
        case 47:
            polyline(p, {{4, 12}, {9, 17}, {20, 6}});
            break;
        case 48:
            // The pen stays on, so the filled shape reaches half a stroke, 0.9 units, beyond these
            // points. The polygon closes itself and needs no repeated first point.
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({{8.5, 5}, {18.5, 12}, {8.5, 19}}));
            break;
        case 49:
            p.setBrush(colour);
            roundedRect(p, 6.5, 5, 3.5, 14, 1);
            roundedRect(p, 14, 5, 3.5, 14, 1);
            break;
        case 50:
            polyline(p, {{4, 9}, {4, 4}, {9, 4}});
            polyline(p, {{15, 4}, {20, 4}, {20, 9}});
            polyline(p, {{20, 15}, {20, 20}, {15, 20}});
            polyline(p, {{9, 20}, {4, 20}, {4, 15}});
            break;
        case 51:
            polyline(p, {{4, 9}, {9, 9}, {9, 4}});
            polyline(p, {{20, 9}, {15, 9}, {15, 4}});
            polyline(p, {{20, 15}, {15, 15}, {15, 20}});
            polyline(p, {{4, 15}, {9, 15}, {9, 20}});
            break;
        case 52:
            tenSeconds(p, colour, 150, 300, {{15, 1}, {12, 4}, {15, 7}});
            break;
        case 53:
            tenSeconds(p, colour, 30, -300, {{9, 1}, {12, 4}, {9, 7}});
            break;
        default:
            break;
        }
    }
}

Engine::Engine(int kind, bool accent, const QColor &colour)
    : _kind(kind)
    , _accent(accent)
    , _colour(colour)
{
}

Engine::~Engine() = default;

// The order of the checks is the precedence: disabled grey beats even a colour given by the
// creator, then comes that colour, then the fixed colour of kind 16, then the accent, and last the
// palette. An accented kind 16 without a colour is therefore still #FFA000.
QColor Engine::colourFor(QIcon::Mode mode) const
{
    if (mode == QIcon::Disabled) {
        return QColor(isDarkPalette() ? QStringLiteral("#939D97") : QStringLiteral("#7D8781"));
    }
    if (_colour.isValid()) {
        return _colour;
    }
    if (_kind == 16) {
        return QColor(QStringLiteral("#FFA000"));
    }
    if (_accent) {
        return QColor(QStringLiteral("#12351D"));
    }
    return QColor(isDarkPalette() ? QStringLiteral("#EDEEF0") : QStringLiteral("#2B3035"));
}

void Engine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    // A kind out of range paints nothing, so its pixmaps stay fully transparent.
    if (_kind < 0 || _kind >= kindCount) {
        return;
    }
    const QColor colour = colourFor(mode);
    // The picture stays square and is centred in the rectangle: for 30 x 20 the side is 20, the
    // left offset (30 - 20) / 2 = 5 and the scale 20 / 24.
    const int side = qMin(rect.width(), rect.height());
    // Keeps the scale, pen and brush changes below, including those made by drawPicture, away from
    // the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->scale(side / designSide, side / designSide);
    painter->setPen(strokePen(colour, strokeWidth));
    painter->setBrush(Qt::NoBrush);
    drawPicture(*painter, _kind, colour);
    painter->restore();
}

QPixmap Engine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap result(size);
    result.setDevicePixelRatio(1);
    // A new pixmap has undefined content, so it is cleared before the strokes go on top.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

// The copy has the same three values and belongs to the caller; no drawn state has to be carried
// over.
QIconEngine *Engine::clone() const
{
    return new Engine(_kind, _accent, _colour);
}

// The pixmap has size times scale real pixels, for example 24 x 24 for 16 x 16 at 1.5. Once its
// pixel ratio is set, the painter counts in unscaled units, so the rectangle passed to paint
// remains the plain size and the lines are drawn at full resolution.
QPixmap Engine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    QPixmap result(qRound(size.width() * scale), qRound(size.height() * scale));
    result.setDevicePixelRatio(scale);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

QIcon icon(int kind, bool accent, const QColor &colour)
{
    // QIcon takes ownership of the engine and deletes it with its last copy.
    return QIcon(new Engine(kind, accent, colour));
}

namespace {
    // These numbers have to match the cases in drawPicture.
    constexpr int folderKind = 4;
    constexpr int pageKind = 22;
    constexpr int pictureKind = 23;
    constexpr int textPageKind = 24;
    constexpr int playKind = 25;

    // The four pictures are loaded once and shared by every later call.
    const QIcon &presentationIcon()
    {
        // A static inside the function is built at the first call, not at program start, when
        // there is no application object yet.
        static const QIcon icon(QStringLiteral(":/client/resources/filetypes/presentation.png"));
        return icon;
    }

    const QIcon &spreadsheetIcon()
    {
        static const QIcon icon(QStringLiteral(":/client/resources/filetypes/spreadsheet.png"));
        return icon;
    }

    const QIcon &drawingIcon()
    {
        static const QIcon icon(QStringLiteral(":/client/resources/filetypes/drawing.png"));
        return icon;
    }

    const QIcon &documentIcon()
    {
        static const QIcon icon(QStringLiteral(":/client/resources/filetypes/document.png"));
        return icon;
    }

    // The comparison is case-sensitive and the lists are in lower case, so the caller has to lower
    // the suffix first.
    bool isOneOf(const QString &suffix, std::initializer_list<const char *> suffixes)
    {
        for (const char *candidate : suffixes) {
            if (suffix == QLatin1String(candidate)) {
                return true;
            }
        }
        return false;
    }

    // The fixed colour overrides the palette, so these icons look the same in light and dark; the
    // disabled mode still turns them grey.
    QIcon builtIn(int kind, const char *colour)
    {
        return icon(kind, false, QColor(QLatin1String(colour)));
    }
}

QIcon fileTypeIcon(const QString &fileName, bool isDirectory)
{
    if (isDirectory) {
        return builtIn(folderKind, "#40D979");
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts: "Backup.TAR.GZ" gives "gz". A file named just "pdf"
    // is treated as a PDF, and a name ending in a dot gives an empty suffix, which matches no list
    // and ends at the plain page.
    const QString suffix = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    if (isOneOf(suffix, {"pdf"})) {
        return builtIn(textPageKind, "#FF4B55");
    }
    if (isOneOf(suffix, {"ppt", "pptx", "pptm", "pps", "ppsx", "odp"})) {
        return presentationIcon();
    }
    if (isOneOf(suffix, {"xls", "xlsx", "xlsm", "xlsb", "csv", "tsv", "ods"})) {
        return spreadsheetIcon();
    }
    if (isOneOf(suffix, {"svg", "odg", "otg", "drawio", "vsd", "vsdx", "dwg", "dxf"})) {
        return drawingIcon();
    }
    if (isOneOf(suffix, {"mp4", "mov", "webm", "avi", "mkv"})) {
        return builtIn(playKind, "#00BCD4");
    }
    if (isOneOf(suffix, {"jpg", "jpeg", "png", "gif", "webp", "bmp", "ico", "heic"})) {
        return builtIn(pictureKind, "#8B5CF6");
    }
    if (isOneOf(suffix, {"doc", "docx", "docm", "dot", "dotx", "odt", "rtf"})) {
        return documentIcon();
    }
    if (isOneOf(suffix, {"txt", "md", "json", "xml", "html", "js", "py", "cpp", "h"})) {
        return builtIn(pageKind, "#10B981");
    }
    if (isOneOf(suffix, {"zip", "tar", "gz", "7z", "rar"})) {
        return builtIn(pageKind, "#F59E0B");
    }
    if (isOneOf(suffix, {"mp3", "wav", "flac", "ogg", "m4a"})) {
        return builtIn(pageKind, "#EC4899");
    }
    // The invalid colour leaves the choice to the palette, unlike the coloured pages above.
    return icon(pageKind, false, QColor());
}

} // namespace VXS::PavoroIcons
