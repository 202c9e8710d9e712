#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWidget>

namespace VXS {

/**
 * The round badge of a theme card: a sun for light, a crescent for dark and
 * a monitor for the system's choice, each on a pale disc of its own colour.
 * Mouse events pass through to the card.
 */
class TESSARYN_GUI_EXPORT ThemeBadgeIconWidget : public QWidget
{
    Q_OBJECT

public:
    ThemeBadgeIconWidget(int mode, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _mode;
};

} // namespace VXS
