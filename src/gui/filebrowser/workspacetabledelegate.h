#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyledItemDelegate>

#include <functional>

namespace VXS {

/** Draws the cells of the catalogue table; a click in its "Actions" column opens the row's actions. */
class TESSARYN_GUI_EXPORT WorkspaceTableDelegate : public QStyledItemDelegate
{
public:
    static constexpr int actionsColumn = 5;
    using OnRow = std::function<void(const QModelIndex &row)>;

    WorkspaceTableDelegate(QObject *parent, OnRow onActions);
    ~WorkspaceTableDelegate() override;

protected:
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    OnRow _onActions;
};

} // namespace VXS
