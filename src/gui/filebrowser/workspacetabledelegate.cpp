#include "workspacetabledelegate.h"

#include "delegateclicks.h"

#include "gui/pavoroicons.h"

#include <QtGui/QPainter>

namespace VXS {

WorkspaceTableDelegate::WorkspaceTableDelegate(QObject *parent, OnRow onActions)
    : QStyledItemDelegate(parent)
    , _onActions(std::move(onActions))
{
    Q_ASSERT(_onActions);
}

WorkspaceTableDelegate::~WorkspaceTableDelegate() = default;

void WorkspaceTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == actionsColumn) {
        PavoroIcons::icon(32).paint(painter, QRect(option.rect.center() - QPoint(9, 9), QSize(18, 18)));
    }
}

QSize WorkspaceTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 44));
    return size;
}

bool WorkspaceTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.column() == actionsColumn && isLeftRelease(event)) {
        _onActions(index.siblingAtColumn(0));
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VXS
