/*
 * Paints and measures the rows of a share role popup and installs that popup on a combo box. The
 * painting, the size hint and the tool tip take the role from isEditRole and its wording from
 * roleTitle and roleDescription, so they agree on what a row says. The offsets and textWidth feed
 * the size hint, the popup's minimum width and the test for cut texts. configureRoleCombo runs
 * once per combo to build the list; styleRolePopup can run again later to recolour it.
 */
#include "shareroleitemdelegate.h"

#include "lightpalette.h"
#include "sharefonts.h"
#include "sharepopuplistview.h"

#include "gui/widgets/pavoroicons.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QToolTip>

namespace VXS {

namespace {
    // Valid data decides alone: a value of 7 on row 1 gives the view role, because it is not 15
    // and the row is then ignored.
    bool isEditRole(const QModelIndex &index)
    {
        const QVariant data = index.data(Qt::UserRole);
        if (data.isValid()) {
            return data.toInt() == ShareRoleItemDelegate::editPermissions;
        }
        return index.row() == 1;
    }

    // Inside the row's 2-pixel inset: the icon and its gaps before the text, the check mark's room after it.
    constexpr int textLeftOffset = 2 + 10 + 20 + 12;
    // Paint must keep to the same numbers: a selected row ends its text 28 pixels before the inset
    // rectangle, which is itself 2 pixels inside the row.
    constexpr int textRightRoom = 2 + 28;

    QString roleTitle(bool edit)
    {
        return edit ? ShareRoleItemDelegate::tr("Can edit") : ShareRoleItemDelegate::tr("Can view");
    }

    QString roleDescription(bool edit)
    {
        return edit ? ShareRoleItemDelegate::tr("View, download, upload and edit.") : ShareRoleItemDelegate::tr("View and download.");
    }

    // The fonts must stay the same as in paint, 13 pixels bold for the title and 11 pixels normal
    // for the description, or the measured width no longer matches the drawn text.
    int textWidth(const QFont &base, bool edit)
    {
        return std::max(QFontMetrics(sharePixelFont(base, 13, 700)).horizontalAdvance(roleTitle(edit)),
            QFontMetrics(sharePixelFont(base, 11, 400)).horizontalAdvance(roleDescription(edit)));
    }
}

ShareRoleItemDelegate::ShareRoleItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ShareRoleItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool light = option.palette.color(QPalette::Window).lightness() > 127;
    // A focused row is drawn as selected too, and this state takes precedence over the hover fill.
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    const bool edit = isEditRole(index);
    const QRect r = option.rect.adjusted(2, 2, -2, -2);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (selected) {
        painter->setBrush(QColor("#22C55E"));
        painter->drawRoundedRect(r, 8, 8);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setBrush(QColor(light ? "#F3F4F6" : "#32353A"));
        painter->drawRoundedRect(r, 8, 8);
    }
    const QColor text = selected ? QColor(Qt::white) : QColor(light ? "#1F2328" : "#EDEDED");
    const QRect iconRect(r.left() + 10, r.top() + (r.height() - 20) / 2, 20, 20);
    PavoroIcons::icon(edit ? 9 : 46, false, text).paint(painter, iconRect);

    // Measured from the full row, not from r, because textLeftOffset already contains the 2-pixel
    // inset: the icon covers 12 to 32 and the text starts at 44.
    const int textLeft = option.rect.left() + textLeftOffset;
    const int textRight = r.left() + r.width() - (selected ? 28 : 8);
    painter->setFont(sharePixelFont(option.font, 13, 700));
    painter->setPen(text);
    painter->drawText(QRect(textLeft, r.top() + 4, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
        roleTitle(edit));
    const QFont small = sharePixelFont(option.font, 11, 400);
    painter->setFont(small);
    painter->setPen(QColor(selected ? "#E6F9EE" : (light ? "#6B7280" : "#9BA3AF")));
    const QString description = roleDescription(edit);
    // The description is shortened to the space left, while the title above is drawn as it is.
    painter->drawText(QRect(textLeft, r.top() + 22, textRight - textLeft, 16), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(description, Qt::ElideRight, textRight - textLeft));
    if (selected) {
        PavoroIcons::icon(47, false, Qt::white).paint(painter, QRect(r.right() - 24 - 16, r.top() + (r.height() - 16) / 2, 16, 16));
    }
    painter->restore();
}

QSize ShareRoleItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // With texts 180 pixels wide the row needs 44 + 180 + 30 = 254 pixels; with 150 it needs 224
    // and gets the popup width of 236 instead.
    return {std::max<int>(SharePopupListView::popupWidth, textLeftOffset + textWidth(option.font, isEditRole(index)) + textRightRoom),
        SharePopupListView::rowHeight};
}

int ShareRoleItemDelegate::widestRow(const QFont &font)
{
    return textLeftOffset + std::max(textWidth(font, true), textWidth(font, false)) + textRightRoom;
}

bool ShareRoleItemDelegate::isCut(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Uses the selected row's right-hand room for unselected rows as well, so the answer does not
    // change with the selection. A row that fits exactly does not count as cut.
    return textLeftOffset + textWidth(option.font, isEditRole(index)) + textRightRoom > option.rect.width();
}

bool ShareRoleItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    if (!isCut(option, index)) {
        // Removes a tip still showing from another row; returning true keeps the base class from
        // showing one of its own.
        QToolTip::hideText();
        return true;
    }
    const bool edit = isEditRole(index);
    QToolTip::showText(event->globalPos(), roleTitle(edit) + QStringLiteral(" \u2013 ") + roleDescription(edit), view, option.rect);
    return true;
}

void styleRolePopup(QComboBox *combo)
{
    // A combo whose view is of another type is left unchanged.
    auto *view = qobject_cast<SharePopupListView *>(combo->view());
    if (!view) {
        return;
    }
    const bool light = paletteIsLight();
    const QColor background(light ? "#FFFFFF" : "#1F2023");
    const QString border = light ? QStringLiteral("#D0D7DE") : QStringLiteral("#3E4146");
    view->setBackground(background);
    // The selector works through the object name that configureRoleCombo gives the list; renaming
    // one without the other loses the style.
    view->setStyleSheet(QStringLiteral("QListView#shareRolePopup { background: %1; border: 1px solid %2; border-radius: 10px; padding: 4px; outline: none; }")
                            .arg(background.name(QColor::HexRgb).toUpper(), border));
}

void configureRoleCombo(QComboBox *combo)
{
    auto *view = new SharePopupListView(combo, paletteIsLight() ? QColor("#FFFFFF") : QColor("#1F2023"));
    view->setObjectName(QStringLiteral("shareRolePopup"));
    view->setFrameShape(QFrame::NoFrame);
    view->setUniformItemSizes(true);
    view->setSpacing(0);
    view->setMouseTracking(true);
    view->setTextElideMode(Qt::ElideNone);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without scroll bars, rows have the full width to themselves, and the limit of two visible
    // items below matches the two roles.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wide enough for the longer description with the check mark beside it, inside the list's padding and border.
    view->setMinimumWidth(std::max<int>(SharePopupListView::popupWidth, ShareRoleItemDelegate::widestRow(combo->font()) + 2 * (4 + 1)));
    combo->setProperty("pavoroOpaquePopup", true);
    combo->setCursor(Qt::PointingHandCursor);
    combo->setView(view);
    // Must follow setView, since styleRolePopup looks up the list through combo->view().
    styleRolePopup(combo);
    // Also after setView, because the combo hands the delegate to the view it has at that moment.
    combo->setItemDelegate(new ShareRoleItemDelegate(combo));
    combo->setMaxVisibleItems(2);
}

} // namespace VXS
