/*
 * Paints a miniature window in layers: a frame with a title bar, then a body, then a check mark if
 * selected. The mode is fixed at construction and picks both the colours and the body, which is a
 * sidebar with content for Light and Dark and two panels for other values. The layers share one
 * rectangle, the widget less a margin of 1, and place their parts by fixed distances from its
 * edges. Panels take up extra width, while title bar, sidebar and check mark keep their size.
 */
#include "themepreviewwidget.h"

#include "libsync/configfile.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace VXS {

namespace {
    void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rect, radius, radius);
    }
}

ThemePreviewWidget::ThemePreviewWidget(int mode, QWidget *parent)
    : QWidget(parent)
    , _mode(mode)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemePreviewWidget::setSelected(bool selected)
{
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    update();
}

void ThemePreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);

    QPainterPath clip;
    clip.addRoundedRect(area, 8, 8);
    // The frame is filled with square rectangles, so this clip is what rounds the window's
    // corners.
    painter.setClipPath(clip);
    paintWindowFrame(painter, area);
    if (_mode == int(ConfigFile::ThemeMode::Light) || _mode == int(ConfigFile::ThemeMode::Dark)) {
        paintSidebarWindow(painter, area);
    } else {
        paintSplitWindow(painter, area);
    }
    // The check mark is painted last and without the clip, so it lies over the title bar and the
    // body.
    painter.setClipping(false);

    if (_selected) {
        paintCheckMark(painter, area);
    }
}

void ThemePreviewWidget::paintWindowFrame(QPainter &painter, const QRectF &area) const
{
    const bool light = _mode == int(ConfigFile::ThemeMode::Light);
    const bool dark = _mode == int(ConfigFile::ThemeMode::Dark);
    const qreal left = area.left();
    const qreal top = area.top();

    painter.fillRect(area, QColor(light ? "#EFF4F8" : dark ? "#0F1722" : "#1B2431"));
    painter.fillRect(QRectF(left, top, area.width(), 22), QColor(light ? "#DFE7EE" : dark ? "#1A2230" : "#141C27"));

    painter.setPen(Qt::NoPen);
    // Each pair is a distance from the left edge and a colour. At 9 apart with a radius of 2.8 the
    // dots leave gaps of 3.4, and y + 11 is the middle of the 22 high title bar.
    const std::pair<qreal, const char *> buttons[] = {{12, "#FF5F56"}, {21, "#FFBD2E"}, {30, "#27C93F"}};
    for (const auto &[x, color] : buttons) {
        painter.setBrush(QColor(color));
        painter.drawEllipse(QPointF(left + x, top + 11), 2.8, 2.8);
    }
    fillRounded(painter, QRectF(area.center().x() - 20, top + 8, 40, 5), 2.5, QColor(light ? "#D2DFE8" : "#253344"));
}

void ThemePreviewWidget::paintSidebarWindow(QPainter &painter, const QRectF &area) const
{
    const bool dark = _mode == int(ConfigFile::ThemeMode::Dark);
    // Starts 5 below the title bar. The height takes off these 27 and a bottom margin of 6: in an
    // area 112 high the sidebar is 79 high and ends at 106.
    const QRectF sidebar(area.left() + 6, area.top() + 27, 34, area.height() - 33);
    fillRounded(painter, sidebar, 5, QColor(dark ? "#15202D" : "#DDE7EE"));
    const QColor sidebarLine(dark ? "#2D3C4E" : "#FFFFFF");
    fillRounded(painter, QRectF(sidebar.left() + 6, sidebar.top() + 8, 22, 3), 1.5, sidebarLine);
    fillRounded(painter, QRectF(sidebar.left() + 6, sidebar.top() + 15, 16, 3), 1.5, sidebarLine);

    // Fills what the sidebar leaves, with gaps of 6 on both sides. In an area 198 wide the sidebar
    // ends at 40, so the content starts at 46, is 198 - 40 - 12 = 146 wide and ends at 192.
    const QRectF content(sidebar.right() + 6, area.top() + 27, area.right() - sidebar.right() - 12, area.height() - 33);
    // The dark panel gets an outline, which fillRounded can't give because it switches the pen
    // off.
    if (dark) {
        painter.setPen(QPen(QColor("#233245"), 1));
        painter.setBrush(QColor("#192534"));
        painter.drawRoundedRect(content, 6, 6);
    } else {
        fillRounded(painter, content, 6, QColor("#FFFFFF"));
    }
    fillRounded(painter, QRectF(content.left() + 8, content.top() + 8, 38, 6), 3, QColor(dark ? "#385068" : "#283540"));
    fillRounded(painter, QRectF(content.left() + 8, content.top() + 18, content.width() - 20, 3.5), 1.75, QColor(dark ? "#2A3C4E" : "#D0DCE5"));
    fillRounded(painter, QRectF(content.left() + 8, content.top() + 25, 60, 3.5), 1.75, QColor(dark ? "#253444" : "#DDE6ED"));
}

void ThemePreviewWidget::paintSplitWindow(QPainter &painter, const QRectF &area)
{
    const qreal centreX = area.center().x();
    painter.setPen(QPen(QColor("#253243"), 1));
    painter.drawLine(QPointF(centreX, area.top() + 22), QPointF(centreX, area.bottom()));

    // Leaves 8 at the outer edge and 6 beside the divider. With a width of 198 each panel is 85
    // wide: the left one spans 8 to 93, the line stands at 99 and the right one spans 105 to 190.
    const qreal panelWidth = area.width() / 2 - 14;
    const QColor panel("#16212E");
    const QRectF leftPanel(area.left() + 8, area.top() + 27, panelWidth, area.height() - 34);
    fillRounded(painter, leftPanel, 5, panel);
    fillRounded(painter, QRectF(leftPanel.left() + 6, leftPanel.top() + 8, leftPanel.width() - 14, 4), 2, QColor("#FFFFFF"));

    const QRectF rightPanel(centreX + 6, area.top() + 27, panelWidth, area.height() - 34);
    fillRounded(painter, rightPanel, 5, panel);
    fillRounded(painter, QRectF(rightPanel.left() + 6, rightPanel.top() + 8, rightPanel.width() - 16, 4), 2, QColor("#394C66"));
    fillRounded(painter, QRectF(rightPanel.left() + 6, rightPanel.top() + 16, rightPanel.width() - 24, 3), 1.5, QColor("#29384D"));
}

void ThemePreviewWidget::paintCheckMark(QPainter &painter, const QRectF &area)
{
    const QPointF centre(area.right() - 14, area.top() + 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#40D979"));
    painter.drawEllipse(centre, 9.5, 9.5);

    QPen pen(Qt::white, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Offsets from the disc's centre: the short stroke goes down to the right, the long one up.
    // The farthest point, (4, -3), is 5 away and stays well inside the radius of 9.5.
    const QPointF mark[] = {centre + QPointF(-3.8, -0.2), centre + QPointF(-1, 2.8), centre + QPointF(4, -3)};
    painter.drawPolyline(mark, 3);
}

} // namespace VXS
