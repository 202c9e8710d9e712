#include "filetiledelegate.h"

#include "delegateclicks.h"

#include "gui/pavoroicons.h"

#include <QtGui/QPainter>

namespace VXS {

namespace {
    const QSize tileSize(200, 214);
}

FileTileDelegate::FileTileDelegate(QObject *parent, OnMenu onMenu)
    : QStyledItemDelegate(parent)
    , _onMenu(std::move(onMenu))
{
    Q_ASSERT(_onMenu);
}

FileTileDelegate::~FileTileDelegate() = default;

QRect FileTileDelegate::menuHitRect(const QRect &tile)
{
    return QRect(tile.right() - 35, tile.top() + 172, 18, 18).adjusted(-8, -6, 8, 6);
}

void FileTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    PavoroIcons::icon(32).paint(painter, QRect(option.rect.right() - 35, option.rect.top() + 172, 18, 18));
}

QSize FileTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return tileSize;
}

bool FileTileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (isLeftRelease(event) && menuHitRect(option.rect).contains(clickPosition(event))) {
        _onMenu(index.siblingAtColumn(0));
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VXS
