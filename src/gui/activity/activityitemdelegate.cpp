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

    int statusNumber(const QModelIndex &index)
    {
        if (!index.model()) {
            return 0;
        }
        return index.siblingAtColumn(ProtocolItemModel::Status).data(Models::UnderlyingDataRole).toInt();
    }

    /** The text a cell draws and the width it takes whole: text, the icon or pill around it, the padding. */
    int naturalWidth(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        switch (index.column()) {
        case ProtocolItemModel::Status:
            return text.isEmpty() ? 2 * horizontalPadding : QFontMetrics(sizedFont(option.font, 11, 700)).horizontalAdvance(text) + 16 + 2 * horizontalPadding;
        case ProtocolItemModel::File:
            return QFontMetrics(sizedFont(option.font, 13, 500)).horizontalAdvance(text) + 30 + 2 * horizontalPadding;
        case ProtocolItemModel::Action: {
            const int icon = index.data(Qt::DecorationRole).value<QIcon>().isNull() ? 0 : 24;
            return QFontMetrics(sizedFont(option.font, 13)).horizontalAdvance(text) + icon + 2 * horizontalPadding;
        }
        default:
            return QFontMetrics(sizedFont(option.font, 13)).horizontalAdvance(text) + 2 * horizontalPadding;
        }
    }

    void paintStatusPill(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QString &text, int status, bool dark)
    {
        const QFont font = sizedFont(option.font, 11, 700);
        painter->setFont(font);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        const QRect pill(content.left(), option.rect.center().y() - 11, textWidth + 16, 22);
        const PillColours colours = pillColours(status, dark);
        painter->setBrush(colours.fill);
        painter->setPen(QPen(colours.border, 1));
        painter->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter->setPen(colours.text);
        painter->drawText(pill, Qt::AlignCenter, text);
    }

    void paintFileCell(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QString &text, const QColor &primary)
    {
        const QIcon icon = PavoroIcons::fileTypeIcon(text, false);
        icon.paint(painter, QRect(content.left(), option.rect.center().y() - 10, 20, 20), Qt::AlignCenter);
        const QFont font = sizedFont(option.font, 13, 500);
        painter->setFont(font);
        painter->setPen(primary);
        const QRect textRect(content.left() + 30, content.top(), content.width() - 30, content.height());
        const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    }

    void paintActionCell(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QModelIndex &index, const QColor &primary)
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        int x = content.left();
        if (!icon.isNull()) {
            icon.paint(painter, QRect(x, option.rect.center().y() - 8, 16, 16), Qt::AlignCenter);
            x += 24;
        }
        const QFont font = sizedFont(option.font, 13);
        painter->setFont(font);
        painter->setPen(primary);
        const int width = content.right() - x;
        const QRect textRect(x, content.top(), width < 1 ? 0 : width, content.height());
        const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    }

    void paintPlainCell(QPainter *painter, const QStyleOptionViewItem &option, const QRect &content, const QModelIndex &index, const QString &text, const QColor &colour)
    {
        const QFont font = sizedFont(option.font, 13);
        painter->setFont(font);
        painter->setPen(colour);
        const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, content.width());
        const Qt::Alignment horizontal = index.column() == ProtocolItemModel::Size ? Qt::AlignRight : Qt::AlignLeft;
        painter->drawText(content, horizontal | Qt::AlignVCenter, elided);
    }
}

ActivityItemDelegate::ActivityItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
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
            const QModelIndex hovered = under.isValid() ? under.siblingAtColumn(0) : QModelIndex();
            if (QPersistentModelIndex(hovered) != _hoveredIndex) {
                _hoveredIndex = hovered;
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
        paintFileCell(painter, option, content, index.data(Qt::DisplayRole).toString(), primary);
        break;
    case ProtocolItemModel::Action:
        paintActionCell(painter, option, content, index, primary);
        break;
    default:
        paintPlainCell(painter, option, content, index, displayText(index.data(Qt::DisplayRole), option.locale),
            index.column() == ProtocolItemModel::Account ? primary : secondary);
        break;
    }
    painter->restore();
}

QString ActivityItemDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    // The time column holds the moment itself; it reads as every other date of the client.
    if (value.userType() == QMetaType::QDateTime) {
        return Utility::dateTimeToString(value.toDateTime());
    }
    return QStyledItemDelegate::displayText(value, locale);
}

QSize ActivityItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height() + 14, minimumRowHeight));
    // The width of what paint() draws, so that a column fitted to it cuts nothing.
    size.setWidth(naturalWidth(option, index));
    return size;
}

bool ActivityItemDelegate::isCut(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    return naturalWidth(option, index) > option.rect.width();
}

bool ActivityItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // A cell drawn whole needs no tip; a cut one shows all of its text.
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || !isCut(option, index)) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

} // namespace VXS
