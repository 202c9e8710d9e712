/*
 * Builds a page of two tabs and keeps the second one's icon, text and badge in step with the
 * number of issues. SyncErrorWidget reports a count by signal, and slotShowIssueItemCount() passes
 * it to the tab bar and rewrites the tab.
 */
#include "activitysettings.h"

#include "activitytabbar.h"
#include "activitytabwidget.h"
#include "gui/widgets/pavoroicons.h"
#include "localactivitywidget.h"
#include "syncerrorwidget.h"

#include "resources/resources.h"

#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    constexpr int clockKind = 31;
    constexpr int globeKind = 1;
}

ActivitySettings::ActivitySettings(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tabWidget = new ActivityTabWidget(this);
    layout->addWidget(_tabWidget);

    auto *localActivity = new LocalActivityWidget(this);
    const int localTab = _tabWidget->addTab(localActivity, PavoroIcons::icon(clockKind), tr("Local Activity"));
    auto *issues = new SyncErrorWidget(this);
    // The order of the two addTab() calls matters: the tab bar draws its badge on index 1, so this
    // tab has to come second.
    _notSyncedTabIndex = _tabWidget->addTab(issues, PavoroIcons::icon(globeKind), tr("Not Synced"));
    // The bar paints this fixed title; the tab text carries the count for accessibility.
    _tabWidget->tabBar()->setTabData(_notSyncedTabIndex, tr("Not Synced"));

    // Sets the starting look of the tab, and so must follow the assignment of its index.
    slotShowIssueItemCount(0);
    connect(issues, &SyncErrorWidget::issueCountUpdated, this, &ActivitySettings::slotShowIssueItemCount);
    _tabWidget->setCurrentIndex(localTab);
}

void ActivitySettings::slotShowIssueItemCount(int cnt)
{
    _tabWidget->activityTabBar()->setIssueCount(cnt);
    _tabWidget->setTabIcon(_notSyncedTabIndex, cnt < 1 ? PavoroIcons::icon(globeKind) : Resources::getCoreIcon(QStringLiteral("states/warning")));
    _tabWidget->setTabText(_notSyncedTabIndex, cnt != 0 ? tr("Not Synced (%1)").arg(cnt) : tr("Not Synced"));
}

} // namespace VXS
