#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>

class QAbstractItemView;

namespace VXS {

/**
 * Draws the rows of the browser's file table and handles the action icons of
 * its "Actions" column: favourite, share, copy sign-in link and the actions
 * menu, at fixed 34-pixel steps from the cell's right edge.
 */
class TESSARYN_GUI_EXPORT FileRowDelegate : public QStyledItemDelegate
{
public:
    enum Action { FavoriteAction = 0, ShareAction = 1, LinkAction = 2, MenuAction = 3 };
    static constexpr int actionCount = 4;
    static constexpr int actionsColumn = 4;
    /** The hit and hover area of an icon reaches this far beyond its picture. */
    static constexpr int hitMargin = 5;

    using OnAction = std::function<void(const QModelIndex &row, int action)>;
    using CanRun = std::function<bool(const QModelIndex &row, int action)>;

    FileRowDelegate(QAbstractItemView *view, OnAction onAction, CanRun canRun);
    ~FileRowDelegate() override;

    /** The 18 x 18 picture of icon `action` in a cell rectangle. */
    static QRect actionIconRect(const QRect &cell, int action);
    /** The icon with its hit margin. */
    static QRect actionHitRect(const QRect &cell, int action);
    /** Whether the row shows that icon now: the menu always, the others by section, row and hover. */
    bool showsAction(const QModelIndex &index, int action) const;
    /** Whether the row of index is the one under the pointer, by the last move or by the pointer now. */
    bool isHoveredRow(const QModelIndex &index) const;
    /** The decoration of a row, whether the model holds an icon or a thumbnail picture. */
    static QIcon decorationOf(const QModelIndex &index);
    /** The text a hovered icon explains itself with. */
    static QString actionToolTip(const QModelIndex &row, int action);
    /** The shown icon whose hit area holds `pos`, or -1. */
    int actionAt(const QModelIndex &index, const QRect &cell, const QPoint &pos) const;

    QPersistentModelIndex hoverRow() const { return _hoverRow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    void setHoverRow(const QModelIndex &index);
    /** The row across the viewport's whole width, so that every cell of it repaints. */
    QRect rowRect(const QPersistentModelIndex &row) const;
    bool sharesOverview() const;
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintNameCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintTwoLineName(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintPeople(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintActionIcons(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void followPointer(const QPoint &pos);

    QAbstractItemView *_view;
    OnAction _onAction;
    CanRun _canRun;
    QPersistentModelIndex _hoverRow;
};

} // namespace VXS
