#pragma once

#include "gui/tessaryngui_export.h"

#include "activitytableparts.h"

#include "libsync/progressdispatcher.h"
#include "libsync/syncfileitem.h"

#include <QtCore/QList>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QMenu;
class QStackedWidget;

namespace VXS {

class Folder;
class ProtocolItemModel;
class SyncFileItemStatusSetSortFilterProxyModel;

namespace Models {
    class SignalledQSortFilterProxyModel;
}
namespace Ui {
    class SyncErrorWidget;
}

/**
 * The "Not Synced" table: items of sync runs shown as issues, sync errors and
 * reserved names of every folder, at most 20000, filtered by account and
 * status. A folder's stale rows go when its next run reaches reconcile; at the
 * end of a run the folder hears of its conflicts.
 */
class TESSARYN_GUI_EXPORT SyncErrorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SyncErrorWidget(QWidget *parent = nullptr);
    ~SyncErrorWidget() override;

Q_SIGNALS:
    /** The number of rows held, before any filter. */
    void issueCountUpdated(int count);

public Q_SLOTS:
    void slotProgressInfo(VXS::Folder *folder, const VXS::ProgressInfo &progress);
    void slotItemCompleted(VXS::Folder *folder, const VXS::SyncFileItemPtr &item);
    void filterChanged();
    QMenu *showFilterMenu(QWidget *parent);
    void slotItemContextMenu(const QPoint &pos);
    /** Drops the account's rows whose folder is not listed; a null id stands for every account. */
    void onFolderListChanged(const QUuid &accountId, const QList<VXS::Folder *> &folders);
    void onFolderRemoved(const QUuid &accountId, VXS::Folder *folder);
    void updateEmptyState();

private:
    std::function<void()> addStatusFilter(QMenu *menu);
    void addRow(Folder *folder, const SyncFileItemPtr &item);
    void pruneAtReconcile(Folder *folder);
    void reportConflicts(Folder *folder);
    void onModelChanged();

    ProtocolItemModel *_model = nullptr;
    Models::SignalledQSortFilterProxyModel *_sortFilterProxy = nullptr;
    SyncFileItemStatusSetSortFilterProxyModel *_statusSortFilterProxy = nullptr;
    Ui::SyncErrorWidget *_ui;
    QStackedWidget *_stack = nullptr;
    /** The empty-state page and its icon, title and subtitle. */
    ActivityTableParts::EmptyState _empty;
    QLabel *_itemCountLabel = nullptr;
};

} // namespace VXS
