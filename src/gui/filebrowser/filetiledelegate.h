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

    /** The 18 x 18 menu button in a tile rectangle. */
    static QRect menuButtonRect(const QRect &tile);
    /** The menu button's hit area in a tile rectangle. */
    static QRect menuHitRect(const QRect &tile);
    /**
     * The one line of details under the name: the size, or for folders and
     * empty files the modification time, else the location, when known.
     */
    static QString detailText(const QModelIndex &index);

protected:
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    void paintPreview(QPainter *painter, const QRect &card, const QModelIndex &index) const;

    OnMenu _onMenu;
};

} // namespace VXS
