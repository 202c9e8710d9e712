/*
 * Takes the standard item size and raises its height to 32 pixels where it is smaller, leaving the
 * width alone.
 */
#include "spaceitemdelegate.h"

namespace VXS {

SpaceItemDelegate::SpaceItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

SpaceItemDelegate::~SpaceItemDelegate() = default;

QSize SpaceItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 32));
    return size;
}

} // namespace VXS
