/*
 * Strips the text, icon and decoration from its own copy of the option, then lets the widget's
 * style draw what is left.
 */
#include "itembackground.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace VXS {

void paintItemBackground(QPainter *painter, QStyleOptionViewItem option)
{
    option.text.clear();
    option.icon = QIcon();
    option.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}

} // namespace VXS
