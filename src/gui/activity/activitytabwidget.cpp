/*
 * Swaps Qt's tab bar for the self-painted one in the constructor, because Qt requires this before
 * tabs are added.
 */
#include "activitytabwidget.h"

#include "activitytabbar.h"

namespace VXS {

ActivityTabWidget::ActivityTabWidget(QWidget *parent)
    : QTabWidget(parent)
    , _tabBar(new ActivityTabBar(this))
{
    setTabBar(_tabBar);
    setObjectName(QStringLiteral("activityTabWidget"));
    _tabBar->setObjectName(QStringLiteral("activityTabBar"));
    setDocumentMode(true);
}

} // namespace VXS
