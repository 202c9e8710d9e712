#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QTreeWidgetItem>

namespace VXS {

/**
 * One remote folder of the selective-sync tree. Column 0 holds the name, the
 * check state and (UserRole) the path relative to the listed folder; column 1
 * the size as text and (UserRole) in bytes.
 */
class TESSARYN_GUI_EXPORT SelectiveSyncTreeViewItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    static constexpr int NameColumn = 0;
    static constexpr int SizeColumn = 1;

    /** Shows the size as text and keeps the bytes for sorting. */
    void setSize(qint64 bytes);

    /** By bytes in the size column (a missing size counts as 0), by text elsewhere. */
    bool operator<(const QTreeWidgetItem &other) const override;
};

} // namespace VXS
