/*
 * Keeps a folder's size twice, as readable text and as plain bytes, so that sorting by size
 * compares numbers: as text, "10 MB" would come before "9 MB".
 */
#include "selectivesynctreeviewitem.h"

#include "common/utility.h"

#include <QtWidgets/QTreeWidget>

namespace VXS {

void SelectiveSyncTreeViewItem::setSize(qint64 bytes)
{
    setText(SizeColumn, Utility::octetsToString(bytes));
    setData(SizeColumn, Qt::UserRole, bytes);
}

bool SelectiveSyncTreeViewItem::operator<(const QTreeWidgetItem &other) const
{
    // An item outside a tree has no sort column and compares by name.
    const int column = treeWidget() ? treeWidget()->sortColumn() : NameColumn;
    if (column == SizeColumn) {
        return data(SizeColumn, Qt::UserRole).toLongLong() < other.data(SizeColumn, Qt::UserRole).toLongLong();
    }
    return QTreeWidgetItem::operator<(other);
}

} // namespace VXS
