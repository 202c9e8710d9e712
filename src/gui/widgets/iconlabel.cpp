#include "iconlabel.h"

namespace VXS {

IconLabel::IconLabel(const QIcon &icon, const QSize &size, QWidget *parent)
    : QLabel(parent)
    , _icon(icon)
{
    setFixedSize(size);
}

void IconLabel::paintEvent(QPaintEvent *event)
{
    if (pixmap().isNull()) {
        setPixmap(_icon.pixmap(size()));
    }
    QLabel::paintEvent(event);
}

} // namespace VXS
