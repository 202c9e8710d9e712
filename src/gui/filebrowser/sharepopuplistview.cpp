/*
 * Fills the list's viewport with a stored colour before the rows are drawn. Both the constructor
 * and later changes of look go through setBackground, which keeps that colour and the palettes in
 * step.
 */
#include "sharepopuplistview.h"

#include <QtGui/QPainter>

namespace VXS {

SharePopupListView::SharePopupListView(QWidget *parent, const QColor &background)
    : QListView(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setBackground(background);
    viewport()->setAutoFillBackground(true);
}

void SharePopupListView::setBackground(const QColor &background)
{
    _background = background;
    // The row delegates choose their light or dark colours from this palette.
    QPalette filled = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        filled.setBrush(group, QPalette::Base, background);
        filled.setBrush(group, QPalette::Window, background);
    }
    setPalette(filled);
    viewport()->setPalette(filled);
    viewport()->update();
}

QSize SharePopupListView::sizeHint() const
{
    // One row gives a height of 46 + 10 = 56, two or more give 102, and an empty model leaves just
    // the padding.
    const int rows = model() ? qMin(model()->rowCount(), visibleRows) : visibleRows;
    return {popupWidth, rows * rowHeight + padding};
}

QSize SharePopupListView::minimumSizeHint() const
{
    return sizeHint();
}

void SharePopupListView::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QListView opens its own, since a widget takes
        // only one painter at a time.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), _background);
    }
    QListView::paintEvent(event);
}

} // namespace VXS
