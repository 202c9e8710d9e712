#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QStyledItemDelegate>

namespace VXS {

/**
 * Paints column 0 of the folder list: a folder row with its picture, name,
 * status icon and status text; an error row with the warning icon and the
 * wrapped message, widened over the tree's indentation.
 */
class TESSARYN_GUI_EXPORT FolderItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int margin = 10;
    static constexpr int spacing = 10;
    static constexpr int separatorWidth = 1;
    static constexpr int titlePixelSize = 14;
    static constexpr int lineGap = 5;
    /** "#807F7F7F": half-transparent grey, visible on light and dark backgrounds. */
    static QColor lineColour();

    FolderItemDelegate(int indentation, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /** The option's font at the title size. */
    static QFont titleFont(const QFont &font);
    /** Title line, gap and status line; also the side of the folder picture. */
    static int textBlockHeight(const QFont &font);
    /** The line under a row. */
    static void drawSeparator(QPainter *painter, const QPoint &from, const QPoint &to);
    /** The option with the edition's selection colour in every colour group. */
    static QStyleOptionViewItem highlighted(const QStyleOptionViewItem &option);
    /** The text colour of every row, selected or not: the view's text colour. */
    static QColor textColour(const QStyleOptionViewItem &option);

private:
    void paintFolderRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintErrorRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    int _indentation;
};

} // namespace VXS
