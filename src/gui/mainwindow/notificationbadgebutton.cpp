/*
 * Draws a push button with a bell and, over it, a badge with the number of unread notifications.
 * setUnreadCount stores the number, renews the tooltip and asks for a repaint; paintEvent then
 * draws the badge from the stored number, or nothing when it is zero or less.
 */
#include "notificationbadgebutton.h"

#include "gui/widgets/pavoroicons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace VXS {

namespace {
    constexpr int bellIcon = 43;
}

// No meta-object of its own: the texts are translated in the push button's context.

NotificationBadgeButton::NotificationBadgeButton(QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("pavoroHeaderTool"));
    setIcon(PavoroIcons::icon(bellIcon));
    setIconSize(QSize(20, 20));
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QPushButton::tr("Notifications"));
    setToolTip(QPushButton::tr("Notifications"));
}

QString NotificationBadgeButton::badgeText(int count)
{
    // Keeps the badge narrow: 99 is shown as it is, 100 becomes "99+". The tooltip still gives the
    // exact number.
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

void NotificationBadgeButton::setUnreadCount(int count)
{
    if (count == _unreadCount) {
        return;
    }
    _unreadCount = count;
    setToolTip(count <= 0 ? QPushButton::tr("Notifications") : QPushButton::tr("Notifications (%1 unread)").arg(count));
    update();
}

void NotificationBadgeButton::paintEvent(QPaintEvent *event)
{
    // The button paints first, so that the badge lies on top of the icon.
    QPushButton::paintEvent(event);
    if (_unreadCount <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = badgeText(_unreadCount);
    QFont font = this->font();
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    // Four pixels on each side of the text, but at least as wide as high: a 6-pixel digit gives
    // 14, raised to 16, and a 20-pixel text gives 28.
    const int badgeWidth = std::max(QFontMetrics(font).horizontalAdvance(text) + 8, 16);
    const QRect box(width() - badgeWidth - 1, 1, badgeWidth, 16);
    // The ring parts the badge from the icon in the header's own colour.
    const QColor ring = palette().color(QPalette::Window).lightness() < 128 ? QColor(0x20, 0x20, 0x20) : QColor(0xF6, 0xF7, 0xF8);
    painter.setPen(QPen(ring, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(0xFF, 0x4B, 0x55));
    // The outline is half a pixel larger on each side, so 17 high; a radius of 8.5 makes its ends
    // full half circles.
    painter.drawRoundedRect(QRectF(box).adjusted(-0.5, -0.5, 0.5, 0.5), 8.5, 8.5);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace VXS
