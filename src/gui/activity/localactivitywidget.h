#pragma once

#include "gui/tessaryngui_export.h"

#include "activitytableparts.h"

#include "libsync/syncfileitem.h"

#include <QtCore/QList>
#include <QtCore/QModelIndex>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;

namespace VXS {

namespace Ui {
    class LocalActivityWidget;
}

class Folder;
class ProtocolItemModel;

namespace Models {
    class SignalledQSortFilterProxyModel;
}

/**
 * The "Local Activity" tab: the last 2000 completed items of every folder's
 * sync runs that belong in the protocol, newest first, with an item count, an
 * account filter, an empty-state page and the rows' context menu. A folder's
 * rows go when the folder manager announces the folder's removal.
 */
class TESSARYN_GUI_EXPORT LocalActivityWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LocalActivityWidget(QWidget *parent = nullptr);
    ~LocalActivityWidget() override;

    /**
     * The "Actions menu" of the activity tables: copy, show in the file manager,
     * show in the web browser, sort by the clicked column and retry a failed
     * file. The selection holds indexes of the model, one per row; pos is in the
     * view's viewport.
     */
    static void showContextMenu(QWidget *parent, QTableView *view, Models::SignalledQSortFilterProxyModel *proxy, ProtocolItemModel *model,
        const QList<QModelIndex> &selection, const QPoint &pos);

public Q_SLOTS:
    void slotItemCompleted(VXS::Folder *folder, const VXS::SyncFileItemPtr &item);
    void filterDidChange();
    void slotItemContextMenu(const QPoint &pos);
    /** Drops the account's rows whose folder is not listed; a null id stands for every account. */
    void onFolderListChanged(const QUuid &accountId, const QList<VXS::Folder *> &folders);
    void onFolderRemoved(const QUuid &accountId, VXS::Folder *folder);
    void updateEmptyState();

private:
    void setUpHeader();

    ProtocolItemModel *_model = nullptr;
    Models::SignalledQSortFilterProxyModel *_sortModel = nullptr;
    Ui::LocalActivityWidget *_ui;
    QStackedWidget *_stack = nullptr;
    /** The empty-state page and its icon, title and subtitle. */
    ActivityTableParts::EmptyState _empty;
    QLabel *_itemCountLabel = nullptr;
};

/** The account filter menu for the column, shown at the cursor once control returns; callers may append items first. */
TESSARYN_GUI_EXPORT QMenu *showAccountFilterMenu(QWidget *parent, Models::SignalledQSortFilterProxyModel *proxy, int column, const QString &columnName);

} // namespace VXS
