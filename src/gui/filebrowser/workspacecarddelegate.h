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

    static QRect membersHitRect(const QRect &card);
    static QRect actionsHitRect(const QRect &card);

protected:
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    OnRow _onMembers;
    OnRow _onActions;
};

} // namespace VXS
