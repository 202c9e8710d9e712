/*
 * Draws workspaces as cards and handles clicks on the two buttons painted in each card's lower
 * right corner. The buttons are not widgets: paint and the hit rectangles both derive their places
 * from cardRect and cardButton, which keeps the picture and the clickable areas together.
 * editorEvent turns a left release on a button into one of the two callbacks and passes other
 * events to the base class. The check box merely mirrors the selection state and has no click
 * handling here.
 */
#include "workspacecarddelegate.h"

#include "browserroles.h"
#include "delegateclicks.h"

#include "gui/widgets/pavoroicons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace VXS {

namespace {
    constexpr int workspaceCardMargin = 6;
    constexpr int checkBoxSide = 18;
    const QColor selectedGreen(QStringLiteral("#40D979"));

    // cardColours fills this by position, so the order of the fields must match both of its lists.
    struct CardColours
    {
        QColor selectedFill;
        QColor hoverFill;
        QColor fill;
        QColor checkBoxPen;
        QColor placeholder;
        QColor name;
        QColor subtitle;
        QColor disabled;
        QColor buttons;
    };

    CardColours cardColours(const QPalette &palette)
    {
        if (palette.color(QPalette::Window).lightness() < 128) {
            return {QColor(QStringLiteral("#2D4233")), QColor(QStringLiteral("#404040")), QColor(QStringLiteral("#383838")), QColor(QStringLiteral("#5A6270")),
                QColor(QStringLiteral("#C8D0D8")), QColor(QStringLiteral("#FFFFFF")), QColor(QStringLiteral("#B9C1BC")), QColor(QStringLiteral("#AAB1AD")),
                QColor(QStringLiteral("#C4C8C5"))};
        }
        return {QColor(QStringLiteral("#E3F6E9")), QColor(QStringLiteral("#F0F4F2")), QColor(QStringLiteral("#F4F5F4")), QColor(QStringLiteral("#A2ABB5")),
            QColor(QStringLiteral("#4A525A")), QColor(QStringLiteral("#1A201C")), QColor(QStringLiteral("#626E66")), QColor(QStringLiteral("#68736C")),
            QColor(QStringLiteral("#6B7580"))};
    }

    // The offset runs from the card's right edge to the button's left edge: 54 for members and 28
    // for actions, which leaves 6 pixels between the 20-pixel buttons.
    QRect cardButton(const QRect &card, int fromRight)
    {
        return QRect(card.right() - fromRight, card.bottom() - 31, 20, 20);
    }

    // Measures with the painter's current font, so the font must be set before the call.
    void paintElided(QPainter *painter, const QRect &rect, const QString &text)
    {
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, painter->fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
    }
}

WorkspaceCardDelegate::WorkspaceCardDelegate(QObject *parent, OnRow onMembers, OnRow onActions)
    : QStyledItemDelegate(parent)
    , _onMembers(std::move(onMembers))
    , _onActions(std::move(onActions))
{
    // editorEvent calls both without checking them, so neither may be empty. The assertion is
    // active in debug builds only.
    Q_ASSERT(_onMembers && _onActions);
}

WorkspaceCardDelegate::~WorkspaceCardDelegate() = default;

QRect WorkspaceCardDelegate::cardRect(const QRect &item)
{
    return item.adjusted(workspaceCardMargin, workspaceCardMargin, -workspaceCardMargin, -workspaceCardMargin);
}

// Grows the 20-pixel button by 4 pixels on each side to 28. The two grown areas share a 2-pixel
// strip, where the members button wins because editorEvent tests it first.
QRect WorkspaceCardDelegate::membersHitRect(const QRect &item)
{
    return cardButton(cardRect(item), 54).adjusted(-4, -4, 4, 4);
}

QRect WorkspaceCardDelegate::actionsHitRect(const QRect &item)
{
    return cardButton(cardRect(item), 28).adjusted(-4, -4, 4, 4);
}

void WorkspaceCardDelegate::paintCheckBox(QPainter *painter, const QPoint &topLeft, bool selected, const QColor &unselectedPen)
{
    const QRectF box(topLeft, QSizeF(checkBoxSide, checkBoxSide));
    painter->setPen(QPen(selected ? selectedGreen : unselectedPen, 1.5));
    painter->setBrush(selected ? QBrush(selectedGreen) : QBrush(Qt::transparent));
    painter->drawRoundedRect(box, 4, 4);
    if (selected) {
        painter->setPen(QPen(QColor(QStringLiteral("#143B20")), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF origin = box.topLeft();
        // The tick's points are fixed for a box of 18 pixels and do not scale with checkBoxSide.
        painter->drawLine(origin + QPointF(4, 9), origin + QPointF(8, 13));
        painter->drawLine(origin + QPointF(8, 13), origin + QPointF(14, 5));
    }
}

void WorkspaceCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CardColours colours = cardColours(option.palette);
    const QRect card = cardRect(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    // Replaces the clip set by the view, and the restore at the end brings that one back.
    painter->setClipRect(card, Qt::ReplaceClip);
    painter->setRenderHint(QPainter::Antialiasing);

    // The 2-pixel selection outline extends 1 pixel to either side of its path, so this inset
    // keeps it inside the clip.
    const QRectF background = QRectF(card).adjusted(1, 1, -1, -1);
    painter->setPen(selected ? QPen(selectedGreen, 2) : QPen(Qt::NoPen));
    painter->setBrush(selected ? colours.selectedFill : hovered ? colours.hoverFill : colours.fill);
    painter->drawRoundedRect(background, 7, 7);

    const QPoint boxTopLeft(card.left() + 12, card.top() + 12);
    paintCheckBox(painter, boxTopLeft, selected, colours.checkBoxPen);
    const int boxBottom = boxTopLeft.y() + checkBoxSide;

    // Line breaks become spaces, and a description of nothing but white space becomes empty, which
    // drops the subtitle and moves the name down.
    const QString subtitle = index.data(DescriptionRole).toString().simplified();
    // On a 246 by 190 item at the origin, card.bottom() is 183, so the name starts at 151, or at
    // 135 above a subtitle. The 76 taken off the width ends the text at 177, before the members
    // button's click area at 181.
    const QRect nameRect(card.left() + 14, card.bottom() - 32 - (subtitle.isEmpty() ? 0 : 16), card.width() - 76, 22);
    const QIcon image = index.data(Qt::DecorationRole).value<QIcon>();
    if (image.isNull()) {
        PavoroIcons::icon(28, false, colours.placeholder).paint(painter, QRect(card.center().x() - 22, card.top() + 48, 44, 44));
    } else {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Keeps 10 pixels free below the check box and above the name: on the same item with a
        // subtitle, the box ends at 36 and the image runs from 46 for 79 pixels.
        image.paint(painter, QRect(card.left() + 16, boxBottom + 10, card.width() - 32, nameRect.top() - boxBottom - 20), Qt::AlignCenter);
    }

    QFont nameFont = option.font;
    nameFont.setWeight(QFont::Normal);
    // A font sized in pixels reports -1 here and therefore becomes 10 points.
    nameFont.setPointSizeF(std::max<qreal>(nameFont.pointSizeF(), 10));
    painter->setFont(nameFont);
    painter->setPen(colours.name);
    paintElided(painter, nameRect, index.data().toString());

    if (!subtitle.isEmpty()) {
        QFont subtitleFont = nameFont;
        subtitleFont.setPointSizeF(std::max<qreal>(nameFont.pointSizeF() - 1, 9));
        painter->setFont(subtitleFont);
        painter->setPen(colours.subtitle);
        paintElided(painter, QRect(card.left() + 14, card.bottom() - 25, card.width() - 76, 18), subtitle);
    }
    if (index.data(DisabledRole).toBool()) {
        painter->setFont(nameFont);
        painter->setPen(colours.disabled);
        // The left inset of 42 is the check box's offset of 12, its side of 18 and a gap of 12, so
        // the word stays clear of the box.
        painter->drawText(card.adjusted(42, 10, -12, 0), Qt::AlignTop | Qt::AlignRight, tr("Disabled"));
    }
    PavoroIcons::icon(36, false, colours.buttons).paint(painter, cardButton(card, 54));
    PavoroIcons::icon(32, false, colours.buttons).paint(painter, cardButton(card, 28));
    painter->restore();
}

QSize WorkspaceCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The same for every item whatever its content; the margins leave a card of 234 by 178.
    return QSize(246, 190);
}

bool WorkspaceCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (isLeftRelease(event)) {
        const QPoint pos = clickPosition(event);
        // The callbacks receive the index in column 0, whichever column was clicked.
        const QModelIndex row = index.siblingAtColumn(0);
        if (membersHitRect(option.rect).contains(pos)) {
            // A disabled workspace shows no members, yet the click on its button is still the button's.
            if (!row.data(DisabledRole).toBool()) {
                _onMembers(row);
            }
            return true;
        }
        if (actionsHitRect(option.rect).contains(pos)) {
            // Unlike the members button, this one also works on a disabled workspace.
            _onActions(row);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VXS
