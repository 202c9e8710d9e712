#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>

class QMenu;

namespace VXS {

/**
 * The options cell of the folder list: one menu button shared by all rows,
 * handed out as the editor of the current cell; the other rows paint the
 * button's text in its place.
 */
class TESSARYN_GUI_EXPORT ButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ButtonDelegate(const QString &text, QObject *parent);
    ~ButtonDelegate() override;

    void setMenu(QMenu *menu);
    QPushButton *button() const { return _button; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    // Created without a parent; the first editor parent takes it and deletes it.
    QPointer<QPushButton> _button;
    QString _text;
};

} // namespace VXS
