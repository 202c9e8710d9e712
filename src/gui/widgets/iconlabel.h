#pragma once

#include "gui/tessaryngui_export.h"

#include <QtGui/QIcon>
#include <QtWidgets/QLabel>

namespace VXS {

/**
 * A label that shows an icon as a pixmap of a fixed size, taken from the icon
 * when the label is first drawn: a window built but never shown asks its icons
 * for no picture. (Measuring a label polishes it, and windows are measured
 * while they are built.) A picture drawn in the colours of the look is taken
 * again when the look changes.
 */
class TESSARYN_GUI_EXPORT IconLabel : public QLabel
{
    Q_OBJECT

public:
    IconLabel(const QIcon &icon, const QSize &size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon _icon;
};

} // namespace VXS
