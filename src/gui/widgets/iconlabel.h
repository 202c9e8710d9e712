#pragma once

#include "gui/tessaryngui_export.h"

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

namespace VXS {

/**
 * An icon at the widget's size, drawn from the icon whenever the widget is
 * painted. Unlike a label given the icon's pixmap, it asks the icon for no
 * picture before it is drawn: a window built but never shown reads none.
 */
class TESSARYN_GUI_EXPORT IconLabel : public QWidget
{
    Q_OBJECT

public:
    IconLabel(const QIcon &icon, const QSize &size, QWidget *parent = nullptr);

    QIcon icon() const { return _icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon _icon;
};

} // namespace VXS
