#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWidget>

namespace VXS {

class ActivityTabWidget;

/** The activity page: "Local Activity" and "Not Synced", the latter with the issue count. */
class TESSARYN_GUI_EXPORT ActivitySettings : public QWidget
{
    Q_OBJECT
public:
    explicit ActivitySettings(QWidget *parent = nullptr);

    ActivityTabWidget *tabWidget() const { return _tabWidget; }

public Q_SLOTS:
    void slotShowIssueItemCount(int cnt);

private:
    ActivityTabWidget *_tabWidget;
    int _notSyncedTabIndex = -1;
};

} // namespace VXS
