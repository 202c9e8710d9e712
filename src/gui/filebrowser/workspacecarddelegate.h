#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyledItemDelegate>

#include <functional>

namespace VXS {

/** Draws the workspace cards of the catalogue; its members and actions buttons call back into the browser. */
class TESSARYN_GUI_EXPORT WorkspaceCardDelegate : public QStyledItemDelegate
{
public:
    using OnRow = std::function<void(const QModelIndex &row)>;

    WorkspaceCardDelegate(QObject *parent, OnRow onMembers, OnRow onActions);
    ~WorkspaceCardDelegate() override;

    /** The card inside an item rectangle of the grid. */
    static QRect cardRect(const QRect &item);
    static QRect membersHitRect(const QRect &item);
    static QRect actionsHitRect(const QRect &item);
    /** The selection box of a card or table row: 18 x 18 at topLeft, ticked in green when selected. */
    static void paintCheckBox(QPainter *painter, const QPoint &topLeft, bool selected, const QColor &unselectedPen);

protected:
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    OnRow _onMembers;
    OnRow _onActions;
};

} // namespace VXS
