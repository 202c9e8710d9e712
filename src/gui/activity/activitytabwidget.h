#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QTabWidget>

namespace VXS {

class ActivityTabBar;

/** The activity page's tab widget, with the self-painted bar. */
class TESSARYN_GUI_EXPORT ActivityTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit ActivityTabWidget(QWidget *parent = nullptr);

    ActivityTabBar *activityTabBar() const { return _tabBar; }

private:
    ActivityTabBar *_tabBar;
};

} // namespace VXS
