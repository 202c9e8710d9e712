/*
 * Draws the cells of the activity tables itself and measures them with shared helpers, so that
 * column widths, cut text and tool tips follow what is painted. paint() fills the row's
 * background, then hands the cell to a painter chosen by column. sizeHint() and isCut() reuse the
 * fonts and indents of cellText(), and helpEvent() relies on isCut(). The one piece of state is
 * the hovered row, which eventFilter() sets from pointer events on the viewport and
 * rowBackground() reads on the next repaint.
 */
#include "activityitemdelegate.h"

#include "gui/guiutility.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/readablecolours.h"
#include "models.h"
#include "protocolitemmodel.h"

#include "libsync/configfile.h"
#include "libsync/syncfileitem.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace VXS {

namespace {
    constexpr int horizontalPadding = 12;
    constexpr int minimumRowHeight = 40;

    QColor pick(bool dark, const char *darkColour, const char *lightColour)
    {
        return QColor(QLatin1String(dark ? darkColour : lightColour));
    }

    struct PillColours
    {
        QColor fill;
        QColor border;
        QColor text;
    };

    // Green covers success and a missing status, red the listed errors and conflicts; a status not
    // named here falls through to amber, so a new enum value still gets a pill.
    PillColours pillColours(int status, bool dark)
    {
        switch (status) {
        case SyncFileItem::NoStatus:
        case SyncFileItem::Success:
            return {pick(dark, "#143B20", "#DCFCE7"), pick(dark, "#2D6A42", "#86EFAC"), pick(dark, "#63E493", "#166534")};
        case SyncFileItem::FatalError:
        case SyncFileItem::NormalError:
        case SyncFileItem::Conflict:
        case SyncFileItem::DetailError:
        case SyncFileItem::BlacklistedError:
            return {pick(dark, "#451212", "#FEE2E2"), pick(dark, "#7F1D1D", "#FCA5A5"), pick(dark, "#FCA5A5", "#991B1B")};
        default:
            return {pick(dark, "#452A05", "#FEF3C7"), pick(dark, "#784D12", "#FCD34D"), pick(dark, "#FCD34D", "#92400E")};
        }
    }

    QFont sizedFont(const QFont &base, int pixelSize, int weight = -1)
    {
        QFont font = base;
        font.setPixelSize(pixelSize);
        if (weight > 0) {
            font.setWeight(static_cast<QFont::Weight>(weight));
        }
        return font;
    }

    // An index of any column will do, because the status is read from the Status cell of the same
    // row. It takes the raw value, as the display role carries the text of the pill. Data that
    // does not convert to a number gives 0.
    int statusNumber(const QModelIndex &index)
    {
        if (!index.model()) {
            return 0;
        }
        return index.siblingAtColumn(ProtocolItemModel::Status).data(Models::UnderlyingDataRole).toInt();
    }

    /** What a text cell draws: its text in its font, and how far from the content's left edge the text starts. */
    struct CellText
    {
        QFont font;
        int indent = 0;
        Qt::TextElideMode elide = Qt::ElideRight;
    };

    CellText cellText(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        switch (index.column()) {
        case ProtocolItemModel::File:
            // The indent is the 20-pixel icon of paintFileCell() plus a gap of 10. Eliding in the
            // middle keeps the start of the name and its extension visible.
            return {sizedFont(option.font, 13, 500), 30, Qt::ElideMiddle};
        case ProtocolItemModel::Action:
            // The 24 pixels are the 16-pixel icon of paintActionCell() plus a gap of 8; without an
            // icon the text moves to the left edge.
            return {sizedFont(option.font, 13), index.data(Qt::DecorationRole).value<QIcon>().isNull() ? 0 : 24, Qt::ElideRight};
        default:
            return {sizedFont(option.font, 13), 0, Qt::ElideRight};
        }
    }

    /** A cell's text as it is drawn: the time column holds the moment itself, which reads as every other date of the client. */
    QString cellString(const QModelIndex &index)
    {
        const QVariant value = index.data(Qt::DisplayRole);
        return value.userType() == QMetaType::QDateTime ? Utility::dateTimeToString(value.toDateTime()) : value.toString();
    }

    /** The whole width of a text: glyphs end at fractions of a pixel, which a width in whole pixels must not cut. */
    int wholeWidth(const QFont &font, const QString &text)
    {
        return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    }

    /** The width a cell takes whole: text, the icon or pill around it, the padding. */
    int naturalWidth(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        const QString text = cellString(index);
        if (index.column() == ProtocolItemModel::Status) {
            // The 16 is the pill's inner margin from paintStatusPill(). A label 40 pixels wide
            // needs 40 + 16 + 24 = 80; an empty one draws no pill and needs just the padding of
            // 24.
            return text.isEmpty() ? 2 * horizontalPadding : wholeWidth(sizedFont(option.font, 11, 700), text) + 16 + 2 * horizontalPadding;
        }
        const CellText cell = cellText(option, index);
        return wholeWidth(cell.font, text) + cell.indent + 2 * horizontalPadding;
    }

    /** The room the text of a cell has inside the cell's padding and behind its icon. */
    QRect textRect(const QRect &content, const CellText &cell)
    {
        // Clamped because a narrow column can leave less than the indent: content 20 wide with an
        // indent of 30 gives a width of 0, not -10.
        return QRect(content.left() + cell.indent, content.top(), std::max(content.width() - cell.indent, 0), content.height());
    }

    /** The text as the cell draws it: whole where it fits its room, elided where it does not. */
    QString shownText(const CellText &cell, const QString &text, const QRect &room)
    {
        return QFontMetricsF(cell.font).elidedText(text, cell.elide, room.width());
    }

    void paintStatusPill(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QString &text, int status, bool dark)
    {
        const QFont font = sizedFont(option.font, 11, 700);
        painter->setFont(font);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        // The pill is as wide as its label needs, whatever the cell offers, and its text is not
        // elided. This is why isCut() treats the Status column apart.
        const QRect pill(content.left(), option.rect.center().y() - 11, textWidth + 16, 22);
        const PillColours colours = pillColours(status, dark);
        painter->setBrush(colours.fill);
        painter->setPen(QPen(colours.border, 1));
        // A one-pixel pen is centred on its path, so moving the outline in by half a pixel keeps
        // the border on whole pixels and inside the pill.
        painter->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter->setPen(colours.text);
        painter->drawText(pill, Qt::AlignCenter, text);
    }

    void paintFileCell(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QModelIndex &index, const QColor &primary)
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QIcon icon = PavoroIcons::fileTypeIcon(text, false);
        icon.paint(painter, QRect(content.left(), option.rect.center().y() - 10, 20, 20), Qt::AlignCenter);
        const CellText cell = cellText(option, index);
        const QRect room = textRect(content, cell);
        painter->setFont(cell.font);
        painter->setPen(primary);
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shownText(cell, text, room));
    }

    void paintActionCell(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QModelIndex &index, const QColor &primary)
    {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            icon.paint(painter, QRect(content.left(), option.rect.center().y() - 8, 16, 16), Qt::AlignCenter);
        }
        const CellText cell = cellText(option, index);
        const QRect room = textRect(content, cell);
        painter->setFont(cell.font);
        painter->setPen(primary);
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shownText(cell, index.data(Qt::DisplayRole).toString(), room));
    }

    void paintPlainCell(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QModelIndex &index, const QString &text, const QColor &colour)
    {
        const CellText cell = cellText(option, index);
        painter->setFont(cell.font);
        painter->setPen(colour);
        const Qt::Alignment horizontal = index.column() == ProtocolItemModel::Size ? Qt::AlignRight : Qt::AlignLeft;
        // The full content rectangle serves as the room, since cellText() gives these columns an
        // indent of 0; an indent added there would have to be honoured here.
        painter->drawText(content, horizontal | Qt::AlignVCenter, shownText(cell, text, content));
    }
}

ActivityItemDelegate::ActivityItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
    // Pointer events of an item view reach its viewport, so the filter goes there. Without mouse
    // tracking, moves would arrive only while a button is held and no row would light up on a
    // plain hover.
    if (auto *view = qobject_cast<QAbstractItemView *>(parent); view && view->viewport()) {
        view->viewport()->installEventFilter(this);
        view->setMouseTracking(true);
    }
}

bool ActivityItemDelegate::isDarkMode()
{
    switch (ConfigFile().themeMode()) {
    case ConfigFile::ThemeMode::Dark:
        return true;
    case ConfigFile::ThemeMode::Light:
        return false;
    default:
        // Lightness runs from 0 to 255, so a window colour below the middle counts as dark.
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }
}

bool ActivityItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QAbstractItemView *>(parent());
    if (view && watched == view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *move = static_cast<QMouseEvent *>(event);
            const QModelIndex under = view->indexAt(move->position().toPoint());
            // Reduced to column 0, moves within a row compare equal: going from column 1 to column
            // 4 of row 3 gives the index of row 3, column 0 both times, and nothing is repainted.
            const QModelIndex hovered = under.isValid() ? under.siblingAtColumn(0) : QModelIndex();
            if (QPersistentModelIndex(hovered) != _hoveredIndex) {
                _hoveredIndex = hovered;
                // The whole viewport is repainted because both the row left and the row entered
                // change colour.
                view->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave && _hoveredIndex.isValid()) {
            _hoveredIndex = QPersistentModelIndex();
            view->viewport()->update();
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

QColor ActivityItemDelegate::rowBackground(const QStyleOptionViewItem &option, const QModelIndex &index, bool dark) const
{
    // The order is the priority: selection beats hover, and hover beats the stripes. The hover
    // test compares row numbers alone, so the cells of the hovered row light up together.
    if (option.state.testFlag(QStyle::State_Selected)) {
        return ReadableColours::selectedRow(dark);
    }
    if (_hoveredIndex.isValid() && _hoveredIndex.row() == index.row()) {
        return pick(dark, "#323E35", "#EAF8EF");
    }
    if (index.row() % 2 == 1) {
        return pick(dark, "#242424", "#F9FAFB");
    }
    return pick(dark, "#292929", "#FFFFFF");
}

void ActivityItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    const bool dark = isDarkMode();
    // The background goes first, as it covers the whole cell; the divider then takes the bottom
    // pixel row of the cell.
    painter->fillRect(option.rect, rowBackground(option, index, dark));
    painter->setPen(pick(dark, "#383838", "#E5E7EB"));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const QRect content = option.rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const QColor primary = pick(dark, "#EDEEF0", "#2B3035");
    const QColor secondary = pick(dark, "#939D97", "#7D8781");

    switch (index.column()) {
    case ProtocolItemModel::Status: {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            paintStatusPill(painter, option, content, text, statusNumber(index), dark);
        }
        break;
    }
    case ProtocolItemModel::File:
        paintFileCell(painter, option, content, index, primary);
        break;
    case ProtocolItemModel::Action:
        paintActionCell(painter, option, content, index, primary);
        break;
    default:
        // displayText() turns a date into readable text before drawing; the account stands out in
        // the primary colour, other columns here use the quieter one.
        paintPlainCell(painter, option, content, index, displayText(index.data(Qt::DisplayRole), option.locale),
            index.column() == ProtocolItemModel::Account ? primary : secondary);
        break;
    }
    painter->restore();
}

QString ActivityItemDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (value.userType() == QMetaType::QDateTime) {
        return Utility::dateTimeToString(value.toDateTime());
    }
    return QStyledItemDelegate::displayText(value, locale);
}

QSize ActivityItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A base height of 20 gives 34 and is raised to the minimum of 40; a base height of 30 gives
    // 44 and stands.
    size.setHeight(std::max(size.height() + 14, minimumRowHeight));
    // The width of what paint() draws, so that a column fitted to it cuts nothing.
    size.setWidth(naturalWidth(option, index));
    return size;
}

bool ActivityItemDelegate::isCut(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.column() == ProtocolItemModel::Status) {
        // The pill is not elided, so its full width is compared with the whole cell;
        // naturalWidth() already includes the padding on both sides.
        return naturalWidth(option, index) > option.rect.width();
    }
    // What paint() draws, not a measure of its own: a text one pixel short of its room is cut as well.
    const QString text = cellString(index);
    const CellText cell = cellText(option, index);
    const QRect content = option.rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    return shownText(cell, text, textRect(content, cell)) != text;
}

bool ActivityItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // A cell drawn whole needs no tip; a cut one shows all of its text.
    const QString text = cellString(index);
    if (text.isEmpty() || !isCut(option, index)) {
        QToolTip::hideText();
        // Returning true marks the request as handled, so the base class does not get to show a
        // tip of its own.
        return true;
    }
    // The cell's rectangle bounds the tip: it disappears once the pointer leaves the cell.
    QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

} // namespace VXS
