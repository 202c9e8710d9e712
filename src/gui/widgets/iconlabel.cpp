#include "iconlabel.h"

#include <QtGui/QPainter>

namespace VXS {

IconLabel::IconLabel(const QIcon &icon, const QSize &size, QWidget *parent)
    : QWidget(parent)
    , _icon(icon)
{
    setFixedSize(size);
}

QSize IconLabel::sizeHint() const
{
    return size();
}

void IconLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace VXS
