#include "filesproxy.h"

#include "browserroles.h"

namespace VXS {

FilesProxy::FilesProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

FilesProxy::~FilesProxy() = default;

bool FilesProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (_sharesSection) {
        const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
        if (_hiddenFilterActive) {
            if (row.data(HiddenShareRole).toBool() != _showHidden) {
                return false;
            }
            if (!_sharerFilter.isEmpty() && !row.data(SharerIdsRole).toStringList().contains(_sharerFilter)) {
                return false;
            }
        }
        const bool folder = row.data(IsFolderRole).toBool();
        if ((_typeFilter == FilesOnly && folder) || (_typeFilter == FoldersOnly && !folder)) {
            return false;
        }
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool FilesProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const bool leftFolder = left.siblingAtColumn(0).data(IsFolderRole).toBool();
    const bool rightFolder = right.siblingAtColumn(0).data(IsFolderRole).toBool();
    if (leftFolder != rightFolder) {
        // Folders lead in either order, so the comparison turns with the order.
        return (sortOrder() == Qt::AscendingOrder) == leftFolder;
    }
    if (_recentFirst) {
        const qint64 leftOpened = left.siblingAtColumn(0).data(LastOpenedRole).toLongLong();
        const qint64 rightOpened = right.siblingAtColumn(0).data(LastOpenedRole).toLongLong();
        if (leftOpened != rightOpened) {
            return leftOpened < rightOpened;
        }
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace VXS
