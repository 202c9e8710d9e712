#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QStyledItemDelegate>

namespace VXS {

/**
 * Paints every cell of the activity tables in the edition's flat look: whole-row
 * backgrounds that alternate and follow the selection and the pointer, a divider
 * under each row, a file-type icon before the file name, the status icon before
 * the message and a coloured pill in the status column. A cell too narrow for
 * its text shows the whole text as a tool tip.
 */
class TESSARYN_GUI_EXPORT ActivityItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    /** With a view as parent it follows the pointer over the view's viewport. */
    explicit ActivityItemDelegate(QObject *parent = nullptr);

    /** Dark by the configured theme mode; following the system, by the application palette. */
    static bool isDarkMode();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /** A cut cell shows its whole text as a tool tip. */
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

    /** Whether the cell's content is wider than the cell, so that it is drawn cut. */
    static bool isCut(const QStyleOptionViewItem &option, const QModelIndex &index);
    /** A cell's text: dates in the client's one date format. */
    QString displayText(const QVariant &value, const QLocale &locale) const override;

private:
    QColor rowBackground(const QStyleOptionViewItem &option, const QModelIndex &index, bool dark) const;

    /** Column 0 of the row under the pointer. */
    QPersistentModelIndex _hoveredIndex;
};

} // namespace VXS
