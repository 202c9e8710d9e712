#include "shareroleitemdelegate.h"

#include "lightpalette.h"
#include "sharefonts.h"
#include "sharepopuplistview.h"

#include "gui/widgets/pavoroicons.h"

#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>

namespace VXS {

namespace {
    bool isEditRole(const QModelIndex &index)
    {
        const QVariant data = index.data(Qt::UserRole);
        if (data.isValid()) {
            return data.toInt() == ShareRoleItemDelegate::editPermissions;
        }
        return index.row() == 1;
    }
}

ShareRoleItemDelegate::ShareRoleItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ShareRoleItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool light = option.palette.color(QPalette::Window).lightness() > 127;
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

    const int textLeft = iconRect.left() + iconRect.width() + 12;
    const int textRight = r.left() + r.width() - (selected ? 28 : 8);
    painter->setFont(sharePixelFont(option.font, 13, 700));
    painter->setPen(text);
    painter->drawText(QRect(textLeft, r.top() + 4, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
        edit ? tr("Can edit") : tr("Can view"));
    const QFont small = sharePixelFont(option.font, 11, 400);
    painter->setFont(small);
    painter->setPen(QColor(selected ? "#E6F9EE" : (light ? "#6B7280" : "#9BA3AF")));
    const QString description = edit ? tr("View, download, upload and edit.") : tr("View and download.");
    painter->drawText(QRect(textLeft, r.top() + 22, textRight - textLeft, 16), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(description, Qt::ElideRight, textRight - textLeft));
    if (selected) {
        PavoroIcons::icon(47, false, Qt::white).paint(painter, QRect(r.right() - 24 - 16, r.top() + (r.height() - 16) / 2, 16, 16));
    }
    painter->restore();
}

QSize ShareRoleItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {SharePopupListView::popupWidth, SharePopupListView::rowHeight};
}

void configureRoleCombo(QComboBox *combo)
{
    const bool light = paletteIsLight();
    const QColor background(light ? "#FFFFFF" : "#1F2023");
    const QString border = light ? QStringLiteral("#D0D7DE") : QStringLiteral("#3E4146");
    auto *view = new SharePopupListView(combo, background);
    view->setObjectName(QStringLiteral("shareRolePopup"));
    view->setFrameShape(QFrame::NoFrame);
    view->setUniformItemSizes(true);
    view->setSpacing(0);
    view->setMouseTracking(true);
    view->setTextElideMode(Qt::ElideNone);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMinimumWidth(SharePopupListView::popupWidth);
    view->setStyleSheet(QStringLiteral("QListView#shareRolePopup { background: %1; border: 1px solid %2; border-radius: 10px; padding: 4px; outline: none; }")
                            .arg(background.name(QColor::HexRgb).toUpper(), border));
    combo->setProperty("pavoroOpaquePopup", true);
    combo->setCursor(Qt::PointingHandCursor);
    combo->setView(view);
    combo->setItemDelegate(new ShareRoleItemDelegate(combo));
    combo->setMaxVisibleItems(2);
}

} // namespace VXS
