/*
 * Decides which file rows are shown and in what order. The setters store a value and then
 * invalidate the filter or the whole sorting, upon which Qt asks filterAcceptsRow and lessThan
 * again. Both read item roles from column 0, while the sort key comes from the column being
 * sorted.
 */
#include "filesproxy.h"

#include "browserroles.h"

namespace VXS {

namespace {
    constexpr int proxySizeColumn = 1;
    constexpr int modifiedColumn = 2;
}

FilesProxy::FilesProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

FilesProxy::~FilesProxy() = default;

void FilesProxy::setRecentFirst(bool on)
{
    _recentFirst = on;
    // The order of the rows changes, so invalidating the filter alone would not be enough.
    invalidate();
}

void FilesProxy::setSharesSection(bool on)
{
    _sharesSection = on;
    invalidateFilter();
}

void FilesProxy::setTypeFilter(int filter)
{
    _typeFilter = filter;
    invalidateFilter();
}

void FilesProxy::setShareFilter(bool hiddenFilterActive, bool showHidden, const QString &sharerId)
{
    // An unchanged state returns early and spares a pass over the rows.
    if (hiddenFilterActive == _hiddenFilterActive && showHidden == _showHidden && sharerId == _sharerFilter) {
        return;
    }
    _hiddenFilterActive = hiddenFilterActive;
    _showHidden = showHidden;
    _sharerFilter = sharerId;
    invalidateFilter();
}

bool FilesProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (_sharesSection) {
        const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
        if (_hiddenFilterActive) {
            // Shows either the hidden shares or the others, never both together. The sharer is
            // compared only while this filter is active.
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
    // Rows that pass the section's filters must still match the base class's filter.
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool FilesProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The view asks with the arguments swapped for a descending order; the rules that
    // must hold in both orders answer for the side that has to come first in this one.
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    const bool leftFolder = left.siblingAtColumn(0).data(IsFolderRole).toBool();
    const bool rightFolder = right.siblingAtColumn(0).data(IsFolderRole).toBool();
    if (leftFolder != rightFolder) {
        // For a file on the left and a folder on the right, descending order answers true: the
        // file counts as smaller and so lands after the folder.
        return ascending ? leftFolder : rightFolder;
    }
    if (_recentFirst) {
        const qint64 leftOpened = left.siblingAtColumn(0).data(LastOpenedRole).toLongLong();
        const qint64 rightOpened = right.siblingAtColumn(0).data(LastOpenedRole).toLongLong();
        if (leftOpened != rightOpened) {
            // Plain time order, so the latest come first under a descending sort.
            return leftOpened < rightOpened;
        }
    }
    const QVariant leftKey = left.data(SortKeyRole);
    const QVariant rightKey = right.data(SortKeyRole);
    if (left.column() == proxySizeColumn || left.column() == modifiedColumn) {
        const auto known = [&left](const QVariant &key) {
            // A negative size or an invalid date counts as unknown and goes last in both orders.
            return left.column() == proxySizeColumn ? key.toLongLong() >= 0 : key.toDateTime().isValid();
        };
        const bool leftKnown = known(leftKey);
        const bool rightKnown = known(rightKey);
        if (leftKnown != rightKnown) {
            return ascending ? leftKnown : rightKnown;
        }
    }
    if (leftKey == rightKey) {
        // Equal keys fall back to the name, ignoring case.
        return left.siblingAtColumn(0).data().toString().compare(right.siblingAtColumn(0).data().toString(), Qt::CaseInsensitive) < 0;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace VXS
