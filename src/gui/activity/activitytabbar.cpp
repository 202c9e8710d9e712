/*
 * Paints the tabs entirely by itself, with icon, title, an issue badge and an underline for the
 * current tab. measure() works out fonts, texts and widths for one tab; tabSizeHint() turns them
 * into the tab's size and paintEvent() into positions, so both have to keep using it. The issue
 * count is the only state stored here, and hover is looked up at paint time, which is why pointer
 * events merely trigger a repaint.
 */
#include "activitytabbar.h"

#include "activityitemdelegate.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace VXS {

namespace {
    constexpr int badgeTab = 1;
    constexpr int iconSide = 18;
    constexpr int iconPart = iconSide + 8;
    constexpr int badgeGap = 8;
    constexpr int badgeHeight = 18;

    QColor pickTabColour(bool dark, const char *darkColour, const char *lightColour)
    {
        return QColor(QLatin1String(dark ? darkColour : lightColour));
    }

    QFont sized(const QFont &base, int pixelSize, int weight)
    {
        QFont font = base;
        font.setPixelSize(pixelSize);
        font.setWeight(static_cast<QFont::Weight>(weight));
        return font;
    }
}

/** What a tab shows and how wide each part is, for the paint and the size hint alike. */
struct ActivityTabBar::Layout
{
    QFont titleFont;
    QString title;
    int titleWidth = 0;
    bool hasIcon = false;
    QFont badgeFont;
    QString badgeText;
    int badgeWidth = 0; // 0 without a badge

    // An 80-pixel title with an icon and an 18-pixel badge takes 80 + 26 + 26 = 132; a missing
    // part takes its gap away with it.
    int contentWidth() const { return titleWidth + (hasIcon ? iconPart : 0) + (badgeWidth > 0 ? badgeGap + badgeWidth : 0); }
};

ActivityTabBar::ActivityTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setDrawBase(false);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_Hover);
}

void ActivityTabBar::setIssueCount(int count)
{
    if (count == _issueCount) {
        return;
    }
    _issueCount = count;
    // A badge that appears or grows makes the tab wider, so the size hint is announced as changed
    // in addition to the repaint.
    updateGeometry();
    update();
}

QString ActivityTabBar::tabTitle(int index) const
{
    const QVariant data = tabData(index);
    // Tab data, once set, replaces the tab text in the painting, so the text can carry a count
    // that the badge already shows.
    return data.isValid() ? data.toString() : tabText(index);
}

ActivityTabBar::Layout ActivityTabBar::measure(int index) const
{
    Layout layout;
    // The current tab is set in a heavier weight, so its title can measure wider than the same
    // title unselected.
    layout.titleFont = sized(font(), 13, index == currentIndex() ? 600 : 500);
    layout.title = tabTitle(index);
    layout.titleWidth = QFontMetrics(layout.titleFont).horizontalAdvance(layout.title);
    layout.hasIcon = !tabIcon(index).isNull();
    if (index == badgeTab && _issueCount >= 1) {
        layout.badgeFont = sized(font(), 10, 700);
        layout.badgeText = _issueCount > 99 ? QStringLiteral("99+") : QString::number(_issueCount);
        // The lower bound equals the badge height, so a narrow number sits in a circle: text 6
        // wide gives 18, text 20 wide gives 32.
        layout.badgeWidth = std::max(QFontMetrics(layout.badgeFont).horizontalAdvance(layout.badgeText) + 12, 18);
    }
    return layout;
}

void ActivityTabBar::mouseMoveEvent(QMouseEvent *event)
{
    QTabBar::mouseMoveEvent(event);
    update();
}

void ActivityTabBar::leaveEvent(QEvent *event)
{
    QTabBar::leaveEvent(event);
    update();
}

void ActivityTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = ActivityItemDelegate::isDarkMode();
    const int hovered = underMouse() ? tabAt(mapFromGlobal(QCursor::pos())) : -1;

    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool current = i == currentIndex();
        if (i == hovered && !current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(pickTabColour(dark, "#323E35", "#EAF8EF"));
            painter.drawRoundedRect(r.adjusted(2, 4, -2, -6), 6, 6);
        }
        const Layout layout = measure(i);
        const int total = layout.contentWidth();
        // Centres the parts as one group: a tab 160 wide with 132 of content starts them 14 from
        // its left edge.
        int x = r.left() + (r.width() - total) / 2;
        const int y = r.center().y() - 10;
        if (layout.hasIcon) {
            tabIcon(i).paint(&painter, QRect(x, y, iconSide, iconSide));
            x += iconPart;
        }
        painter.setFont(layout.titleFont);
        painter.setPen(current ? pickTabColour(dark, "#EDEEF0", "#2B3035") : pickTabColour(dark, "#939D97", "#7D8781"));
        // The rectangle is four pixels shorter than the tab, which raises the centred title a
        // little, away from the underline.
        painter.drawText(QRect(x, r.top(), layout.titleWidth, r.height() - 4), Qt::AlignLeft | Qt::AlignVCenter, layout.title);
        x += layout.titleWidth;
        if (layout.badgeWidth > 0) {
            const QRect badge(x + badgeGap, y, layout.badgeWidth, badgeHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(QStringLiteral("#FF4B55")));
            painter.drawRoundedRect(badge, 9, 9);
            painter.setFont(layout.badgeFont);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter, layout.badgeText);
        }
        if (current) {
            // At least 44 wide, so a short title still gets a visible line; content of 132 gives
            // 144.
            const int underline = std::max(total + 12, 44);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(QStringLiteral("#40D979")));
            painter.drawRoundedRect(QRectF(r.left() + (r.width() - underline) / 2, r.bottom() - 3, underline, 3), 1.5, 1.5);
        }
    }
}

QSize ActivityTabBar::tabSizeHint(int index) const
{
    const Layout layout = measure(index);
    return QSize(layout.contentWidth() + 28, 40);
}

} // namespace VXS
