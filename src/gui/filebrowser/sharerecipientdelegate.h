#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyledItemDelegate>

namespace VXS {

/**
 * A sharee suggestion: a round avatar (a group icon on indigo, or initials on
 * green), the name, a "User" or "Group" badge and the additional information.
 * Reads the item roles 256 (share-with id), 257 (share type), 258 (label),
 * 259 (additional information) and 260 (initials).
 */
class TESSARYN_GUI_EXPORT ShareRecipientDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole, TypeRole, LabelRole, InfoRole, InitialsRole };
    static constexpr int rowHeight = 52;

    explicit ShareRecipientDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace VXS
