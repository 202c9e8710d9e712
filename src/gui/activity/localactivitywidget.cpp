/*
 * Collects completed sync items in a bounded source model and shows them in a table through a
 * sorting and filtering proxy. An item runs from the progress dispatcher through slotItemCompleted
 * into the source model; the proxy's row changes then lead to updateEmptyState, which sets the
 * count and picks the table or the empty page. The filter menus write only to the proxy, whose
 * filterChanged signal brings the button and the page into line. Signals of the folder manager
 * remove rows from the source model. The context menu works on source indexes, so a selection from
 * the view is mapped back first.
 */
#include "localactivitywidget.h"
#include "ui_localactivitywidget.h"

#include "activityitemdelegate.h"
#include "activitytableparts.h"
#include "expandingheaderview.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/commonstrings.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"
#include "gui/openfilemanager.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/widgets/lookwatcher.h"
#include "gui/widgets/pavoroicons.h"
#include "models.h"
#include "protocolitemmodel.h"
#include "signalledqsortfilterproxymodel.h"

#include "libsync/account.h"
#include "libsync/networkjobs/privatelink.h"
#include "libsync/progressdispatcher.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>

namespace VXS {

namespace {
    constexpr quint32 activityCapacity = 2000;

    // A status not named here gets no "Retry sync" item in the row's menu.
    bool isRetryable(SyncFileItem::Status status)
    {
        return status == SyncFileItem::SoftError || status == SyncFileItem::DetailError || status == SyncFileItem::BlacklistedError;
    }

    // The path is captured by value, so the action needs neither the row nor the folder once the
    // menu is open.
    void addShowInFileManager(QMenu *menu, QWidget *parent, const QString &localPath)
    {
        QAction *action = menu->addAction(CommonStrings::showInFileManagerLabel());
        action->setEnabled(QFileInfo::exists(localPath));
        // The file may be gone by the time the user chooses the item.
        QObject::connect(action, &QAction::triggered, parent, [localPath] {
            if (QFileInfo::exists(localPath)) {
                showInFileManager(localPath);
            }
        });
    }

    // The item starts disabled and gets its handler only when the link arrives, so it cannot be
    // chosen without a URL.
    void addShowInWebBrowser(QMenu *menu, QWidget *parent, Folder *folder, const QString &path)
    {
        QAction *action = menu->addAction(CommonStrings::showInWebBrowserLabel());
        action->setEnabled(false);
        Account *account = folder->accountState() ? folder->accountState()->account() : nullptr;
        const QPointer<QMenu> guardedMenu(menu);
        fetchPrivateLinkUrl(account, folder->webDavUrl(), folder->remotePathTrailingSlash() + path, parent, [guardedMenu, action, parent](const QUrl &url) {
            // The menu deletes itself on closing and takes its actions with it. The reply may come
            // later, so the action may be touched only while the menu still exists.
            if (!guardedMenu) {
                return;
            }
            QObject::connect(action, &QAction::triggered, parent, [url, parent] { Utility::openBrowser(url, parent); });
            action->setEnabled(true);
        });
    }

    // The column comes from the horizontal click position, and the check mark from the proxy's
    // present order. If the table is sorted descending by the clicked column, the descending item
    // is checked; on a click in another column neither is.
    void addSortItems(QMenu *menu, QTableView *view, Models::SignalledQSortFilterProxyModel *proxy, ProtocolItemModel *model, const QPoint &pos)
    {
        menu->addSeparator();
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        const int column = view->columnAt(pos.x());
        const QString name = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const auto addItem = [&](const QString &text, Qt::SortOrder order) {
            QAction *action = menu->addAction(text.arg(name));
            action->setCheckable(true);
            action->setChecked(proxy->sortColumn() == column && proxy->sortOrder() == order);
            group->addAction(action);
            // Captured by value because this runs after the function has returned, unlike addItem
            // itself, which may use references.
            QObject::connect(action, &QAction::triggered, action, [view, column, order] { view->sortByColumn(column, order); });
        };
        addItem(LocalActivityWidget::tr("Sort ascending by %1"), Qt::AscendingOrder);
        addItem(LocalActivityWidget::tr("Sort descending by %1"), Qt::DescendingOrder);
    }

    // The row is copied into the handler and the folder is held weakly, since both the model's row
    // and the folder can go while the menu is open. The blacklist entry is wiped before the folder
    // is queued, so it is gone by the time the new run is requested.
    void addRetrySync(QMenu *menu, QWidget *parent, const ProtocolItem &row)
    {
        menu->addSeparator();
        QAction *action = menu->addAction(LocalActivityWidget::tr("Retry sync"));
        const QPointer<Folder> folder(row.folder());
        QObject::connect(action, &QAction::triggered, parent, [folder, row] {
            if (!folder) {
                return;
            }
            folder->journalDb()->wipeErrorBlacklistEntry(row.path());
            FolderMan::instance()->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Medium);
        });
    }
}

// The order matters: updateEmptyState uses the count label, both models and the stack, so these
// exist before row changes are connected to it. The header is set up after the table has its
// model, because hiding a section needs the sections to be there.
LocalActivityWidget::LocalActivityWidget(QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::LocalActivityWidget)
{
    _ui->setupUi(this);
    _itemCountLabel = ActivityTableParts::setUpToolbar(_ui->verticalLayout, _ui->horizontalLayout, _ui->_filterButton);

    connect(ProgressDispatcher::instance(), &ProgressDispatcher::itemCompleted, this, &LocalActivityWidget::slotItemCompleted);
    connect(_ui->_tableView, &QWidget::customContextMenuRequested, this, &LocalActivityWidget::slotItemContextMenu);

    _model = new ProtocolItemModel(activityCapacity, false, this);
    _sortModel = new Models::SignalledQSortFilterProxyModel(this);
    connect(_sortModel, &Models::SignalledQSortFilterProxyModel::filterChanged, this, &LocalActivityWidget::filterDidChange);
    _sortModel->setSourceModel(_model);
    // Sorting compares this role instead of the display text, whereas the account filter matches
    // the display text.
    _sortModel->setSortRole(Models::UnderlyingDataRole);

    QTableView *table = _ui->_tableView;
    table->setModel(_sortModel);
    ActivityTableParts::setUpTable(table);
    _stack = ActivityTableParts::stackTable(this, _ui->verticalLayout, table, &_empty);
    ActivityTableParts::followRowChanges(_sortModel, this, [this] { updateEmptyState(); });
    // The empty page's picture is drawn in the colours of the look.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, [this] { updateEmptyState(); });

    setUpHeader();

    connect(_ui->_filterButton, &QPushButton::clicked, this, [this] {
        showAccountFilterMenu(_ui->_filterButton, _sortModel, ProtocolItemModel::Account, tr("Account"));
    });
    if (auto *folderMan = FolderMan::instance()) {
        connect(folderMan, &FolderMan::folderRemoved, this, &LocalActivityWidget::onFolderRemoved);
        connect(folderMan, &FolderMan::folderListChanged, this, &LocalActivityWidget::onFolderListChanged);
    }
    // The model starts without rows and so sends no row signal; this call puts up the first empty
    // page.
    updateEmptyState();
}

LocalActivityWidget::~LocalActivityWidget()
{
    // The form object is not a QObject and has no parent to delete it; the widgets it points to
    // belong to this widget's tree.
    delete _ui;
}

// The table already has its model, so installing the header brings in the sections and with them
// the saved state. The settings after that call therefore win over the saved ones: Status is
// hidden whatever was stored.
void LocalActivityWidget::setUpHeader()
{
    QTableView *table = _ui->_tableView;
    auto *header = new ExpandingHeaderView(QStringLiteral("ActivityListHeaderV2"), table);
    table->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setExpandingColumn(ProtocolItemModel::File);
    header->setSortIndicator(ProtocolItemModel::Time, Qt::DescendingOrder);
    header->hideSection(ProtocolItemModel::Status);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, header, [this, header] {
        // The menu comes back before it is shown, which leaves time to append the reset item.
        QMenu *menu = showAccountFilterMenu(header, _sortModel, ProtocolItemModel::Account, tr("Account"));
        menu->addSeparator();
        header->addResetAction(menu);
    });
}

void LocalActivityWidget::slotItemCompleted(Folder *folder, const SyncFileItemPtr &item)
{
    if (!item->showInProtocolTab()) {
        return;
    }
    _model->addProtocolItem(ProtocolItem(folder, item));
    // An item that the filter hides adds no row to the proxy, so no row signal need arrive. If it
    // is the first item stored, this call is what changes the page from "No activity yet" to "No
    // matching activity".
    updateEmptyState();
}

void LocalActivityWidget::filterDidChange()
{
    // Choosing "All" sets an empty filter string, so an empty pattern means that no filter is
    // active. There is one filter here, hence a count of 1 or 0 on the button.
    const bool active = !_sortModel->filterRegularExpression().pattern().isEmpty();
    _ui->_filterButton->setText(CommonStrings::filterButtonLabel(active ? 1 : 0));
    ActivityTableParts::setFilterActive(_ui->_filterButton, active);
    updateEmptyState();
}

// The proxy's row count chooses between table and empty page, and the source model's count chooses
// the wording. With 5 stored rows and 3 matches the table shows with a count of 3; with 5 stored
// and no match the label is blank and the page reads "No matching activity"; with none stored it
// reads "No activity yet".
void LocalActivityWidget::updateEmptyState()
{
    const int shown = _sortModel->rowCount();
    _itemCountLabel->setText(shown <= 0 ? QString() : tr("%n item(s)", nullptr, shown));
    if (shown > 0) {
        _stack->setCurrentIndex(0);
        return;
    }
    const bool dark = ActivityItemDelegate::isDarkMode();
    if (_model->rowCount() > 0) {
        ActivityTableParts::showEmptyState(_stack, _empty,
            PavoroIcons::icon(19, false, QColor(dark ? QStringLiteral("#939D97") : QStringLiteral("#7D8781"))), tr("No matching activity"),
            tr("Try selecting a different filter or account."));
    } else {
        ActivityTableParts::showEmptyState(_stack, _empty,
            PavoroIcons::icon(31, false, QColor(dark ? QStringLiteral("#63E493") : QStringLiteral("#00856B"))), tr("No activity yet"),
            tr("Synced files and updates will appear here as activity occurs."));
    }
}

void LocalActivityWidget::slotItemContextMenu(const QPoint &pos)
{
    QList<QModelIndex> selection;
    // The selected indexes belong to the proxy, whose row numbers follow sorting and filtering.
    // showContextMenu looks rows up in the source model, where the same number may be another
    // item.
    const auto rows = _ui->_tableView->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows) {
        selection.append(_sortModel->mapToSource(index));
    }
    showContextMenu(this, _ui->_tableView, _sortModel, _model, selection, pos);
}

void LocalActivityWidget::onFolderListChanged(const QUuid &accountId, const QList<Folder *> &folders)
{
    // Unloading every folder is announced with a null id: no row may outlive its folder.
    _model->remove_if([&accountId, &folders](const ProtocolItem &row) { return ActivityTableParts::isRowOfUnlistedFolder(row, accountId, folders); });
}

// The folder pointer alone picks out the rows, so the account id is not needed. The pointer is
// only compared here, not followed.
void LocalActivityWidget::onFolderRemoved(const QUuid &, Folder *folder)
{
    _model->remove_if([folder](const ProtocolItem &row) { return row.folder() == folder; });
}

// Copy is offered for a selection of any size, the other items only for exactly one row: three
// selected rows give just Copy. A row without a folder still gets the sort items but neither
// "show" item. popup returns at once, so the menu deletes itself on closing and the handlers must
// not refer to this function's locals.
void LocalActivityWidget::showContextMenu(QWidget *parent, QTableView *view, Models::SignalledQSortFilterProxyModel *proxy, ProtocolItemModel *model,
    const QList<QModelIndex> &selection, const QPoint &pos)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(tr("Actions menu"));

    // Formatted before the menu opens, so the copy holds the rows as they were then, even if the
    // model changes meanwhile.
    const QString text = Models::formatSelection(selection, Qt::DisplayRole);
    connect(menu->addAction(CommonStrings::copyLabel()), &QAction::triggered, parent,
        [text] { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); });

    if (selection.size() == 1) {
        const ProtocolItem &row = model->protocolItem(selection.first());
        if (Folder *folder = row.folder()) {
            addShowInFileManager(menu, parent, folder->path() + row.path());
            addShowInWebBrowser(menu, parent, folder, row.path());
        }
        addSortItems(menu, view, proxy, model, pos);
        if (isRetryable(row.status())) {
            addRetrySync(menu, parent, row);
        }
    }
    menu->popup(view->viewport()->mapToGlobal(pos));
    menu->setFocus(Qt::OtherFocusReason);
}

QMenu *showAccountFilterMenu(QWidget *parent, Models::SignalledQSortFilterProxyModel *proxy, int column, const QString &columnName)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(LocalActivityWidget::tr("Filter menu"));
    Models::addFilterMenuItems(menu, AccountManager::instance()->accountNames(), proxy, column, columnName, Qt::DisplayRole);
    // The menu is the timer's context: if it is deleted before the event loop runs, the call is
    // dropped. The cursor position is read at that later moment.
    QTimer::singleShot(0, menu, [menu] {
        menu->popup(QCursor::pos());
        menu->setFocus(Qt::OtherFocusReason);
    });
    return menu;
}

} // namespace VXS
