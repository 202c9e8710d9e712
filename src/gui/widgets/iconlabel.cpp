/*
 * Fetches the picture at the first paint and keeps it until the look changes.
 */
#include "iconlabel.h"

#include "lookwatcher.h"

namespace VXS {

IconLabel::IconLabel(const QIcon &icon, const QSize &size, QWidget *parent)
    : QLabel(parent)
    , _icon(icon)
{
    setFixedSize(size);
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, [this] {
        // A label not yet painted has no picture to renew; its first paint takes the current one.
        if (!pixmap().isNull()) {
            setPixmap(_icon.pixmap(this->size()));
        }
    });
}

void IconLabel::paintEvent(QPaintEvent *event)
{
    if (pixmap().isNull()) {
        setPixmap(_icon.pixmap(size()));
    }
    QLabel::paintEvent(event);
}

} // namespace VXS
