/*
 * Draws each item as a card with a preview, a name, one line of detail, a menu icon and a
 * selection box, and reports clicks on the menu icon. The card is laid out with fixed offsets that
 * assume the constant size from sizeHint, so a change to one of them has to be checked against the
 * others. Painting and click handling both derive the menu's place from the full tile, not from
 * the inset card.
 */
#include "filetiledelegate.h"

#include "browserroles.h"
#include "delegateclicks.h"
#include "filerowdelegate.h"
#include "selectionbox.h"

#include "gui/widgets/pavoroicons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

namespace VXS {

namespace {
    const QSize tileSize(196, 210);
    constexpr int cardMargin = 5;
    constexpr int tilePreviewHeight = 112;
    constexpr int thumbnailSide = 256;
    constexpr int tileIconSide = 52;

    /** The tile colours of one palette lightness. */
    struct TileColours
    {
        QColor border;
        QColor selectedFill;
        QColor hoverFill;
        QColor fill;
        QColor name;
        QColor detail;
    };

    const TileColours darkTileColours{QColor(0x46, 0x46, 0x46), QColor(0x2D, 0x42, 0x33), QColor(0x3A, 0x3A, 0x3A), QColor(0x32, 0x32, 0x32),
        QColor(0xED, 0xEE, 0xF0), QColor(0xAF, 0xB8, 0xB2)};
    const TileColours lightTileColours{QColor(0xE1, 0xE5, 0xE8), QColor(0xE3, 0xF6, 0xE9), QColor(0xF0, 0xF5, 0xF2), QColor(0xFA, 0xFB, 0xFA),
        QColor(0x2B, 0x30, 0x35), QColor(0x64, 0x77, 0x6B)};
    const QColor selectedBorder(0x40, 0xD9, 0x79);

    /** A column's text stands for nothing when it is empty or the dash of an unknown value. */
    bool known(const QString &text)
    {
        return !text.isEmpty() && text != QStringLiteral("\u2014");
    }
}

FileTileDelegate::FileTileDelegate(QObject *parent, OnMenu onMenu)
    : QStyledItemDelegate(parent)
    , _onMenu(std::move(onMenu))
{
    // The callback is invoked without a check later, so it must be callable.
    Q_ASSERT(_onMenu);
}

FileTileDelegate::~FileTileDelegate() = default;

QRect FileTileDelegate::menuButtonRect(const QRect &tile)
{
    // In a tile at 0, 0 the icon covers 160 to 177 across and 172 to 189 down. The detail text
    // ends at 150, so the hit area, which begins at 152, stays clear of it.
    return QRect(tile.right() - 35, tile.top() + 172, 18, 18);
}

QRect FileTileDelegate::menuHitRect(const QRect &tile)
{
    return menuButtonRect(tile).adjusted(-8, -6, 8, 6);
}

// Prefers the size, then the modified date, then the location. A folder with size "0 bytes" and a
// known date shows the date; if neither date nor location is known, the size text is shown after
// all.
QString FileTileDelegate::detailText(const QModelIndex &index)
{
    const QString size = index.siblingAtColumn(1).data(Qt::DisplayRole).toString();
    if (size != QStringLiteral("0 bytes") && size != QStringLiteral("\u2014")) {
        return size;
    }
    const QString modified = index.siblingAtColumn(2).data(Qt::DisplayRole).toString();
    if (known(modified)) {
        return modified;
    }
    const QString location = index.siblingAtColumn(3).data(Qt::DisplayRole).toString();
    return known(location) ? location : size;
}

void FileTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool dark = option.palette.color(QPalette::Window).lightness() < 128;
    const TileColours &colours = dark ? darkTileColours : lightTileColours;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QRect card = option.rect.adjusted(cardMargin, cardMargin, -cardMargin, -cardMargin);

    painter->save();
    painter->setClipRect(card);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(selected ? QPen(selectedBorder, 2) : QPen(colours.border, 1));
    // Selection wins over hover, so a selected card does not change its fill under the pointer.
    painter->setBrush(selected ? colours.selectedFill : option.state.testFlag(QStyle::State_MouseOver) ? colours.hoverFill : colours.fill);
    // Drawn 1 px inside the card, because half of the 2 px selection border lies outside its path
    // and would otherwise be clipped.
    painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 12, 12);

    paintPreview(painter, card, index);

    QFont nameFont = option.font;
    nameFont.setWeight(QFont::DemiBold);
    painter->setFont(nameFont);
    painter->setPen(colours.name);
    const QRect nameRect(card.left() + 12, card.top() + 138, card.width() - 24, 22);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, nameRect.width()));

    QFont detailFont = option.font;
    detailFont.setWeight(QFont::Normal);
    // A font set in pixels has no positive point size and is left alone.
    if (detailFont.pointSize() > 0) {
        detailFont.setPointSize(std::max(9, detailFont.pointSize() - 1));
    }
    painter->setFont(detailFont);
    painter->setPen(colours.detail);
    const QRect detailRect(card.left() + 12, card.top() + 167, card.width() - 52, 20);
    painter->drawText(
        detailRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(detailFont).elidedText(detailText(index), Qt::ElideRight, detailRect.width()));
    // Ends the card's clip and fonts before the menu icon and the selection box are drawn on top.
    painter->restore();

    PavoroIcons::icon(32).paint(painter, menuButtonRect(option.rect));
    paintSelectionBox(painter, QRect(card.left() + 10, card.top() + 10, selectionBoxSize, selectionBoxSize), selected);
}

void FileTileDelegate::paintPreview(QPainter *painter, const QRect &card, const QModelIndex &index) const
{
    const QRect area(card.left() + 14, card.top() + 16, card.width() - 28, tilePreviewHeight);
    const QIcon icon = FileRowDelegate::decorationOf(index);
    // Without a thumbnail the icon is drawn at a fixed 52 px in the middle of the area, not
    // stretched to fill it.
    if (!index.data(HasThumbnailRole).toBool()) {
        QRect iconRect(0, 0, tileIconSide, tileIconSide);
        iconRect.moveCenter(area.center());
        icon.paint(painter, iconRect);
        return;
    }
    // The area of a standard tile is 158 x 112. A 256 x 128 picture is limited by the width and
    // becomes 158 x 79, then is centred.
    const QPixmap picture = icon.pixmap(thumbnailSide, thumbnailSide).scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The pixel size is divided by the device ratio, since the target is given in logical pixels.
    QRect target(QPoint(0, 0), picture.size() / picture.devicePixelRatio());
    target.moveCenter(area.center());
    painter->save();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(target), 6, 6);
    // Intersecting keeps the card's own clip in force; replacing it would let the picture draw
    // beyond the card.
    painter->setClipPath(rounded, Qt::IntersectClip);
    painter->drawPixmap(target, picture);
    painter->restore();
}

QSize FileTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return tileSize;
}

bool FileTileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (isLeftRelease(event) && menuHitRect(option.rect).contains(clickPosition(event))) {
        // The callback gets the index of column 0, the one that holds the item's roles.
        _onMenu(index.siblingAtColumn(0));
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VXS
