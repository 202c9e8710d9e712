#include "filerowdelegate.h"

#include "browsernames.h"
#include "browserroles.h"

#include "gui/pavoroicons.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

namespace VXS {

namespace {
    constexpr int iconSize = 18;
    constexpr int iconStep = 34;
    // The first icon starts this far left of the cell's right edge.
    constexpr int firstIconOffset = 138;

    QModelIndex rowOf(const QModelIndex &index)
    {
        return index.siblingAtColumn(0);
    }

    int iconKind(const QModelIndex &row, int action)
    {
        switch (action) {
        case FileRowDelegate::FavoriteAction:
            return row.data(FavoriteRole).toBool() ? 16 : 15;
        case FileRowDelegate::ShareAction:
            return 34;
        case FileRowDelegate::LinkAction:
            return 17;
        default:
            return 32;
        }
    }

    QString actionToolTip(int action)
    {
        switch (action) {
        case FileRowDelegate::FavoriteAction:
            return QCoreApplication::translate("VXS::PavoroFileBrowser", "Favorite");
        case FileRowDelegate::ShareAction:
            return QCoreApplication::translate("VXS::PavoroFileBrowser", "Share this item with other users");
        case FileRowDelegate::LinkAction:
            return QCoreApplication::translate("VXS::PavoroFileBrowser", "Copy sign-in link");
        default:
            return QCoreApplication::translate("VXS::PavoroFileBrowser", "Actions");
        }
    }
}

FileRowDelegate::FileRowDelegate(QAbstractItemView *view, OnAction onAction, CanRun canRun)
    : QStyledItemDelegate(view)
    , _view(view)
    , _onAction(std::move(onAction))
    , _canRun(std::move(canRun))
{
    Q_ASSERT(_onAction && _canRun);
    if (view && view->viewport()) {
        view->viewport()->installEventFilter(this);
    }
}

FileRowDelegate::~FileRowDelegate() = default;

QRect FileRowDelegate::actionIconRect(const QRect &cell, int action)
{
    return QRect(cell.right() - firstIconOffset + iconStep * action, cell.center().y() - iconSize / 2, iconSize, iconSize);
}

QRect FileRowDelegate::actionHitRect(const QRect &cell, int action)
{
    return actionIconRect(cell, action).adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin);
}

bool FileRowDelegate::showsAction(const QModelIndex &index, int action) const
{
    if (action == MenuAction) {
        return true;
    }
    const QModelIndex row = rowOf(index);
    if ((_view && _view->property(BrowserNames::sharesOverviewProperty).toBool()) || row.data(InTrashRole).toBool()) {
        return false;
    }
    if (action != FavoriteAction) {
        return true;
    }
    return row.data(FavoriteRole).toBool() || (_hoverRow.isValid() && _hoverRow.row() == row.row() && _hoverRow.parent() == row.parent());
}

int FileRowDelegate::actionAt(const QModelIndex &index, const QRect &cell, const QPoint &pos) const
{
    for (int action = 0; action < actionCount; ++action) {
        if (showsAction(index, action) && actionHitRect(cell, action).contains(pos)) {
            return action;
        }
    }
    return -1;
}

void FileRowDelegate::setHoverRow(const QModelIndex &index)
{
    const QModelIndex row = rowOf(index);
    if (row == QModelIndex(_hoverRow)) {
        return;
    }
    const QPersistentModelIndex old = _hoverRow;
    _hoverRow = row;
    if (!_view) {
        return;
    }
    // Repaint whole rows: the favourite icon appears and disappears with the hover.
    for (const QModelIndex &changed : {QModelIndex(old), row}) {
        if (changed.isValid()) {
            const QRect first = _view->visualRect(changed);
            _view->viewport()->update(QRect(0, first.top(), _view->viewport()->width(), first.height()));
        }
    }
}

bool FileRowDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (_view && watched == _view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            setHoverRow(_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
        } else if (event->type() == QEvent::Leave) {
            setHoverRow(QModelIndex());
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void FileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != actionsColumn) {
        return;
    }
    const QModelIndex row = rowOf(index);
    const QPoint mouse = _view ? _view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int action = 0; action < actionCount; ++action) {
        if (!showsAction(index, action)) {
            continue;
        }
        const bool allowed = _canRun(row, action);
        const QRect hit = actionHitRect(option.rect, action);
        if (allowed && hit.contains(mouse)) {
            QColor highlight = option.palette.color(QPalette::Text);
            highlight.setAlpha(22);
            painter->setPen(Qt::NoPen);
            painter->setBrush(highlight);
            painter->drawRoundedRect(hit, 6, 6);
        }
        PavoroIcons::icon(iconKind(row, action)).paint(painter, actionIconRect(option.rect, action), Qt::AlignCenter, allowed ? QIcon::Normal : QIcon::Disabled);
    }
    painter->restore();
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int minimum = 42;
    if (_view && _view->property(BrowserNames::sharesOverviewProperty).toBool()) {
        minimum = 52;
    } else if (_view && _view->property(BrowserNames::condensedProperty).toBool()) {
        minimum = 30;
    }
    size.setHeight(std::max(size.height(), minimum));
    return size;
}

bool FileRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.column() == actionsColumn && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int action = actionAt(index, option.rect, mouse->position().toPoint());
            if (action >= 0) {
                const QModelIndex row = rowOf(index);
                if (_canRun(row, action)) {
                    _onAction(row, action);
                }
                return true;
            }
        }
    }
    // The press and click of an icon must not select the row either: the release decides.
    if (index.column() == actionsColumn && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && actionAt(index, option.rect, mouse->position().toPoint()) >= 0) {
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool FileRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.column() == actionsColumn) {
        const int action = actionAt(index, option.rect, event->pos());
        if (action >= 0) {
            QToolTip::showText(event->globalPos(), actionToolTip(action), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace VXS
