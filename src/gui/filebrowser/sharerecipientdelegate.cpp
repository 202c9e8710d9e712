/*
 * Paints one share recipient as a row: a highlight, a round avatar, a bold label, and under the
 * label a badge with the kind and an optional info text. paint reads the values from the index's
 * roles and places each part to the right of the one before, with helpers for the background and
 * the avatar. The colours follow the palette's window colour, so the view must keep its palette in
 * line with its look. Label and info are shortened to fit, and a row too narrow for them leaves
 * them out.
 */
#include "sharerecipientdelegate.h"

#include "sharefonts.h"

#include "gui/widgets/pavoroicons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace VXS {

namespace {
    /** The badge word: the text before the first blank of the translated kind. */
    QString badgeWord(bool group)
    {
        // Cuts "Group · %1" at the first blank, which gives "Group", so the placeholder is never
        // filled. A translation that begins with a blank gives an empty word and falls back to the
        // plain one.
        const QString text = group ? ShareRecipientDelegate::tr("Group · %1") : ShareRecipientDelegate::tr("User · %1");
        const QString word = text.section(QLatin1Char(' '), 0, 0);
        if (!word.isEmpty()) {
            return word;
        }
        return group ? ShareRecipientDelegate::tr("Group") : ShareRecipientDelegate::tr("User");
    }

    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QRect &r, bool light)
    {
        painter->setPen(Qt::NoPen);
        // Selection wins over hovering, so a selected row under the mouse keeps its green look.
        if (option.state & QStyle::State_Selected) {
            painter->setBrush(QColor(light ? "#E7F7ED" : "#23382B"));
            painter->drawRoundedRect(r, 8, 8);
            painter->setBrush(QColor("#22C55E"));
            // The marker bar stays 10 clear of the top and bottom: 22 high in a rectangle of 42.
            painter->drawRoundedRect(QRectF(r.left() + 3, r.top() + 10, 3, r.height() - 20), 1.5, 1.5);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->setBrush(QColor(light ? "#F3F4F6" : "#2A2D33"));
            painter->drawRoundedRect(r, 8, 8);
        }
    }

    void paintAvatar(QPainter *painter, const QStyleOptionViewItem &option, const QRect &square, bool group, const QString &initials)
    {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(group ? "#4F46E5" : "#007C58"));
        painter->drawEllipse(square);
        if (group) {
            // An inset of 7 on each side leaves an 18 x 18 icon in the 32 x 32 disc; groups show
            // it instead of initials.
            PavoroIcons::icon(36, false, Qt::white).paint(painter, square.adjusted(7, 7, -7, -7));
            return;
        }
        painter->setPen(Qt::white);
        painter->setFont(sharePixelFont(option.font, 12, 700));
        painter->drawText(square, Qt::AlignCenter, initials);
    }
}

ShareRecipientDelegate::ShareRecipientDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ShareRecipientDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Lightness runs from 0 to 255, so the upper half counts as a light look.
    const bool light = option.palette.color(QPalette::Window).lightness() > 127;
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    // Only the value 1 means a group; missing data converts to 0 and is drawn as a user.
    const bool group = index.data(TypeRole).toInt() == 1;
    const QString label = index.data(LabelRole).toString();
    const QString info = index.data(InfoRole).toString();
    QString initials = index.data(InitialsRole).toString();
    if (initials.isEmpty()) {
        initials = QStringLiteral("?");
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, option, r, light);
    const QRect avatar(r.left() + 12, r.top() + (r.height() - 32) / 2, 32, 32);
    paintAvatar(painter, option, avatar, group, initials);
    // The label is 18 narrower than this distance, so 19 is the least that leaves it one pixel.
    // This early return needs its own restore() to match the save() above.
    if (r.right() - avatar.right() < 19) {
        painter->restore();
        return;
    }

    const QFont labelFont = sharePixelFont(option.font, 13, 700);
    const QRect labelRect(avatar.right() + 10, r.top() + 7, r.right() - avatar.right() - 18, 18);
    painter->setFont(labelFont);
    painter->setPen(QColor(light ? "#1F2328" : "#EDEDED"));
    painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(labelFont).elidedText(label, Qt::ElideRight, labelRect.width()));

    const QFont badgeFont = sharePixelFont(option.font, 10, 700);
    const QString word = badgeWord(group);
    // The badge grows with the translated word, with 6 on each side of it.
    const QRect badge(avatar.right() + 10, r.top() + 27, QFontMetrics(badgeFont).horizontalAdvance(word) + 12, 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(group ? QColor(99, 102, 241, light ? 30 : 45) : QColor(34, 197, 94, light ? 30 : 38));
    painter->drawRoundedRect(badge, 8, 8);
    painter->setFont(badgeFont);
    painter->setPen(QColor(group ? (light ? "#4F46E5" : "#A5B4FC") : (light ? "#16A34A" : "#4ADE80")));
    painter->drawText(badge, Qt::AlignCenter, word);

    // The info text gets this distance less 14, so 15 is again the smallest value with a pixel to
    // draw in.
    if (r.right() - badge.right() >= 15 && !info.isEmpty()) {
        const QFont infoFont = sharePixelFont(option.font, 11, 400);
        const QRect infoRect(badge.right() + 6, r.top() + 26, r.right() - badge.right() - 14, 18);
        painter->setFont(infoFont);
        painter->setPen(QColor(light ? "#59636E" : "#9BA3AF"));
        painter->drawText(infoRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(infoFont).elidedText(info, Qt::ElideRight, infoRect.width()));
    }
    painter->restore();
}

QSize ShareRecipientDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Only the height counts here; the width of 0 leaves the row's width to the view.
    return {0, rowHeight};
}

} // namespace VXS
