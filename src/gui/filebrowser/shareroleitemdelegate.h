#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyledItemDelegate>

class QComboBox;

namespace VXS {

/**
 * One row of a role combo's popup: an icon, "Can view" or "Can edit" and what
 * the role allows, with a check mark on the chosen row. The role is edit when
 * the item's data (Qt::UserRole) is 15, or, without such data, on row 1.
 */
class TESSARYN_GUI_EXPORT ShareRoleItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int viewPermissions = 1;
    static constexpr int editPermissions = 15;

    explicit ShareRoleItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /** 236 wide, or as wide as the row's texts need beside the icon and the check mark. */
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /** A row too narrow for its texts shows them whole as a tool tip. */
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

    /** The width the wider of the two rows needs to show its texts whole. */
    static int widestRow(const QFont &font);
    static bool isCut(const QStyleOptionViewItem &option, const QModelIndex &index);
};

/**
 * Gives a combo box the share role look: an opaque popup list
 * "shareRolePopup" of at most two rows painted by ShareRoleItemDelegate, at
 * least 236 wide and wide enough for both rows' texts, and a pointing-hand cursor. The popup is opaque only on a combo that also carries
 * the "pavoroCombo" property (see PavoroComboBox).
 */
TESSARYN_GUI_EXPORT void configureRoleCombo(QComboBox *combo);
/** Gives the popup of a combo set up by configureRoleCombo the colours of the current look. */
TESSARYN_GUI_EXPORT void styleRolePopup(QComboBox *combo);

} // namespace VXS
