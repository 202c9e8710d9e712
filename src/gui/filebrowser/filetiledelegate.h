#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyledItemDelegate>

#include <functional>

namespace VXS {

/** Draws the file tiles of the browser; the menu button at the tile's lower right opens the row's menu. */
class TESSARYN_GUI_EXPORT FileTileDelegate : public QStyledItemDelegate
{
public:
    using OnMenu = std::function<void(const QModelIndex &row)>;

    FileTileDelegate(QObject *parent, OnMenu onMenu);
    ~FileTileDelegate() override;

    /** The menu button's hit area in a tile rectangle. */
    static QRect menuHitRect(const QRect &tile);

protected:
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    OnMenu _onMenu;
};

} // namespace VXS
