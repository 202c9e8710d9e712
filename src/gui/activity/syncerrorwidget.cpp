/*
 * Lists sync issues in a table that can be filtered by account and status, and keeps that list
 * current. Signals of the progress dispatcher add rows to one bounded model; two proxies stacked
 * on it filter and sort for the table. When a folder's run reaches Reconcile its outdated rows are
 * removed, and at Done its conflicts are announced; removed folders and changed folder lists drop
 * rows too. Changes of the model or of a filter end in updateEmptyState, which sets the count
 * label and picks the page shown.
 */
#include "syncerrorwidget.h"
#include "ui_syncerrorwidget.h"

#include "activityitemdelegate.h"
#include "activitytableparts.h"
#include "expandingheaderview.h"
#include "gui/accounts/accountmanager.h"
#include "gui/commonstrings.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/widgets/lookwatcher.h"
#include "gui/widgets/pavoroicons.h"
#include "localactivitywidget.h"
#include "models.h"
#include "protocolitemmodel.h"
#include "signalledqsortfilterproxymodel.h"
#include "syncfileitemstatussetsortfilterproxymodel.h"

#include "libsync/syncengine.h"
#include "libsync/theme.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QCursor>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>

#include <algorithm>

namespace VXS {

namespace {
    constexpr quint32 issueCapacity = 20000;

    // pruneAtReconcile keeps these rows through a run that reads only part of the local tree,
    // unless their file is gone or its directory is read again. An ignored file counts only with
    // the direction Up.
    bool isPersistentIssue(const ProtocolItem &row)
    {
        return row.status() == SyncFileItem::Conflict || (row.status() == SyncFileItem::FileIgnored && row.direction() == SyncFileItem::Up)
            || row.status() == SyncFileItem::Excluded;
    }

    // Both conditions are needed: a row with this status that carries a direction is pruned like
    // an ordinary error.
    bool isReservedNameRow(const ProtocolItem &row)
    {
        return row.direction() == SyncFileItem::None && row.status() == SyncFileItem::FilenameReserved;
    }

    // Dresses a plain report as a sync item, so that it takes the same ProtocolItem constructor as
    // completed items. No direction is set here, while isReservedNameRow matches only rows with
    // the direction None.
    SyncFileItemPtr reportItem(SyncFileItem::Status status, const QString &path, const QString &message)
    {
        auto item = SyncFileItemPtr::create();
        item->_status = status;
        item->_file = path;
        item->_errorString = message;
        return item;
    }
}

SyncErrorWidget::SyncErrorWidget(QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::SyncErrorWidget)
{
    _ui->setupUi(this);
    _itemCountLabel = ActivityTableParts::setUpToolbar(_ui->verticalLayout, _ui->horizontalLayout, _ui->_filterButton);

    auto *dispatcher = ProgressDispatcher::instance();
    connect(dispatcher, &ProgressDispatcher::progressInfo, this, &SyncErrorWidget::slotProgressInfo);
    connect(dispatcher, &ProgressDispatcher::itemCompleted, this, &SyncErrorWidget::slotItemCompleted);
    connect(dispatcher, &ProgressDispatcher::syncError, this, [this](Folder *folder, const QString &message) {
        // An error of the folder as a whole has no file, hence the empty path; it also skips the
        // showInIssuesTab test that completed items go through.
        addRow(folder, reportItem(SyncFileItem::NormalError, QString(), message));
    });
    // Every run reports a reserved name again and such rows outlive the runs: one row per name, whose time tells the last report.
    connect(dispatcher, &ProgressDispatcher::excluded, this, [this](Folder *folder, const QString &path) {
        // The message is part of the match. It is built from the path and the application name
        // alone, so a repeated report finds its earlier row.
        _model->addOrRefreshProtocolItem(ProtocolItem(folder,
            reportItem(SyncFileItem::FilenameReserved, path, tr("The file %1 was ignored as its name is reserved by %2").arg(path, Theme::instance()->appNameGUI()))));
        updateEmptyState();
    });

    // Rows pass from _model through _sortFilterProxy, which holds the account filter, to
    // _statusSortFilterProxy, which holds the status filter and sorts. Two proxies are used
    // because a QSortFilterProxyModel has a single filter column and pattern.
    _model = new ProtocolItemModel(issueCapacity, true, this);
    _sortFilterProxy = new Models::SignalledQSortFilterProxyModel(this);
    _sortFilterProxy->setSourceModel(_model);
    _statusSortFilterProxy = new SyncFileItemStatusSetSortFilterProxyModel(this);
    _statusSortFilterProxy->setSourceModel(_sortFilterProxy);
    connect(_sortFilterProxy, &Models::SignalledQSortFilterProxyModel::filterChanged, this, &SyncErrorWidget::filterChanged);
    connect(_statusSortFilterProxy, &Models::SignalledQSortFilterProxyModel::filterChanged, this, &SyncErrorWidget::filterChanged);
    // Sorting compares raw values, so sizes go by bytes and not by their text. Under the same role
    // the Status column yields the status as a number for the filter.
    _statusSortFilterProxy->setSortRole(Models::UnderlyingDataRole);
    _statusSortFilterProxy->setFilterRole(Models::UnderlyingDataRole);
    _statusSortFilterProxy->setFilterKeyColumn(ProtocolItemModel::Status);

    QTableView *table = _ui->_tableView;
    table->setModel(_statusSortFilterProxy);
    ActivityTableParts::setUpTable(table);
    _stack = ActivityTableParts::stackTable(this, _ui->verticalLayout, table, &_empty);
    ActivityTableParts::followRowChanges(_statusSortFilterProxy, this, [this] { updateEmptyState(); });
    // The empty page's picture is drawn in the colours of the look.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, [this] { updateEmptyState(); });

    auto *header = new ExpandingHeaderView(QStringLiteral("ActivityErrorListHeaderV2"), table);
    table->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setExpandingColumn(ProtocolItemModel::Action);
    header->setSortIndicator(ProtocolItemModel::Time, Qt::DescendingOrder);

    connect(table, &QWidget::customContextMenuRequested, this, &SyncErrorWidget::slotItemContextMenu);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, header, [this, header] {
        // showFilterMenu only schedules the popup, so the reset action added next is in the menu
        // before it appears.
        QMenu *menu = showFilterMenu(header);
        header->addResetAction(menu);
    });
    connect(_ui->_filterButton, &QPushButton::clicked, this, [this] { showFilterMenu(_ui->_filterButton); });

    // The proxies signal only changes, so the button's first text and state are set here.
    filterChanged();

    _ui->_tooManyIssuesWarning->hide();
    connect(_model, &QAbstractItemModel::rowsInserted, this, &SyncErrorWidget::onModelChanged);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &SyncErrorWidget::onModelChanged);
    connect(_model, &QAbstractItemModel::modelReset, this, &SyncErrorWidget::onModelChanged);

    _ui->_conflictHelp->hide();
    // The text is set once; reportConflicts decides whether it is visible.
    _ui->_conflictHelp->setText(
        tr("There were conflicts. <a href=\"%1\">Check the documentation on how to resolve them.</a>").arg(Theme::instance()->conflictHelpUrl()));

    if (auto *folderMan = FolderMan::instance()) {
        connect(folderMan, &FolderMan::folderRemoved, this, &SyncErrorWidget::onFolderRemoved);
        connect(folderMan, &FolderMan::folderListChanged, this, &SyncErrorWidget::onFolderListChanged);
    }
    updateEmptyState();
}

SyncErrorWidget::~SyncErrorWidget()
{
    delete _ui;
}

void SyncErrorWidget::addRow(Folder *folder, const SyncFileItemPtr &item)
{
    _model->addProtocolItem(ProtocolItem(folder, item));
    updateEmptyState();
}

// Reports the rows held, not those the filters let through. A row added to a full model brings two
// calls: after the removal the count is 19999 and the warning is hidden, after the insertion it is
// 20000 and the warning is back.
void SyncErrorWidget::onModelChanged()
{
    Q_EMIT issueCountUpdated(_model->rowCount());
    _ui->_tooManyIssuesWarning->setVisible(_model->isModelFull());
    updateEmptyState();
}

void SyncErrorWidget::slotItemCompleted(Folder *folder, const SyncFileItemPtr &item)
{
    if (!item->showInIssuesTab()) {
        return;
    }
    addRow(folder, item);
}

void SyncErrorWidget::slotProgressInfo(Folder *folder, const ProgressInfo &progress)
{
    switch (progress.status()) {
    case ProgressInfo::Reconcile:
        pruneAtReconcile(folder);
        break;
    case ProgressInfo::Done:
        reportConflicts(folder);
        break;
    default:
        break;
    }
}

// If the whole local tree was read, the folder's rows go, except reserved names. After a partial
// reading the non-persistent rows still go, and a persistent one stays only while its file exists
// in a directory that shouldDiscoverLocally declines.
void SyncErrorWidget::pruneAtReconcile(Folder *folder)
{
    const SyncEngine *engine = folder->syncEngine();
    const bool readWholeTree = engine->lastLocalDiscoveryStyle() == LocalDiscoveryStyle::ReadFilesystem;
    const QString root = folder->path();
    _model->remove_if([&](const ProtocolItem &row) {
        if (row.folder() != folder || isReservedNameRow(row)) {
            return false;
        }
        if (readWholeTree || !isPersistentIssue(row)) {
            return true;
        }
        // The two parts are joined as they are, so the folder path has to end in a slash: "/data/"
        // and "a/b.txt" give "/data/a/b.txt".
        if (!QFileInfo::exists(root + row.path())) {
            return true;
        }
        QString directory = QFileInfo(row.path()).dir().path();
        // QFileInfo gives "." as the directory of a bare file name, while the engine is asked
        // about the root with an empty string: "a/b.txt" asks for "a", "b.txt" for "".
        if (directory == QLatin1String(".")) {
            directory.clear();
        }
        return engine->shouldDiscoverLocally(directory);
    });
}

// Scans the model and not the table, so conflicts hidden by a filter are included, as are those
// kept from earlier runs.
void SyncErrorWidget::reportConflicts(Folder *folder)
{
    QStringList conflicts;
    _model->rawData().forEach([&](const ProtocolItem &row) {
        if (row.folder() == folder && row.status() == SyncFileItem::Conflict) {
            conflicts.append(row.path());
        }
    });
    // Sent with an empty list as well, so that a listener learns when a folder has no conflicts
    // left.
    Q_EMIT ProgressDispatcher::instance()->folderConflicts(folder, conflicts);
    _ui->_conflictHelp->setVisible(!Theme::instance()->conflictHelpUrl().isEmpty() && !conflicts.isEmpty());
}

// The account filter adds one to the status proxy's own count while its pattern is not empty;
// choosing "All" empties it. If the status proxy reports 1 and an account is chosen, the count is
// 2.
void SyncErrorWidget::filterChanged()
{
    int count = _statusSortFilterProxy->activeFilterCount();
    if (!_sortFilterProxy->filterRegularExpression().pattern().isEmpty()) {
        ++count;
    }
    _ui->_filterButton->setText(count <= 0 ? tr("Filter") : CommonStrings::filterButtonLabel(count));
    ActivityTableParts::setFilterActive(_ui->_filterButton, count > 0);
    updateEmptyState();
}

void SyncErrorWidget::updateEmptyState()
{
    if (!_stack) {
        return;
    }
    // Counts the rows left by both filters, unlike issueCountUpdated.
    const int shown = _statusSortFilterProxy ? _statusSortFilterProxy->rowCount() : 0;
    _itemCountLabel->setText(shown < 1 ? tr("0 issues") : tr("%n issue(s)", nullptr, shown));
    if (shown >= 1) {
        _stack->setCurrentIndex(0);
        return;
    }
    const bool dark = ActivityItemDelegate::isDarkMode();
    // The table is empty from here on: rows in the model mean that the filters hide them, no rows
    // mean that there are no issues to show.
    if (_model->rowCount() > 0) {
        ActivityTableParts::showEmptyState(_stack, _empty,
            PavoroIcons::icon(19, false, QColor(dark ? QStringLiteral("#939D97") : QStringLiteral("#7D8781"))), tr("No matching issues"),
            tr("No sync issues match your active filter settings."));
    } else {
        ActivityTableParts::showEmptyState(_stack, _empty, PavoroIcons::icon(1, false, QColor(dark ? QStringLiteral("#40D979") : QStringLiteral("#00856B"))),
            tr("All files are in sync"), tr("There are no sync errors or conflicts. Your files are up to date."));
    }
}

void SyncErrorWidget::slotItemContextMenu(const QPoint &pos)
{
    QList<QModelIndex> selection;
    const auto rows = _ui->_tableView->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows) {
        // Undoes the proxy chain from the table inwards; the result has to be an index of _model,
        // as protocolItem asserts.
        selection.append(_sortFilterProxy->mapToSource(_statusSortFilterProxy->mapToSource(index)));
    }
    // The sort items reflect the proxy the table sorts with.
    LocalActivityWidget::showContextMenu(this, _ui->_tableView, _statusSortFilterProxy, _model, selection, pos);
}

void SyncErrorWidget::onFolderListChanged(const QUuid &accountId, const QList<Folder *> &folders)
{
    _model->remove_if([&accountId, &folders](const ProtocolItem &row) { return ActivityTableParts::isRowOfUnlistedFolder(row, accountId, folders); });
}

// Matches by pointer, which works only while the folder object exists, because a row's guarded
// pointer reads null afterwards.
void SyncErrorWidget::onFolderRemoved(const QUuid &, Folder *folder)
{
    _model->remove_if([folder](const ProtocolItem &row) { return row.folder() == folder; });
}

// Builds a new menu on each call, so that its check marks mirror the filters of the moment; the
// menu deletes itself when closed.
QMenu *SyncErrorWidget::showFilterMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(tr("Filter menu"));
    const auto resetAccounts = Models::addFilterMenuItems(
        menu, AccountManager::instance()->accountNames(), _sortFilterProxy, ProtocolItemModel::Account, tr("Account"), Qt::DisplayRole);
    menu->addSeparator();
    const auto resetStatuses = addStatusFilter(menu);
    menu->addSeparator();
    Models::addResetFiltersAction(menu, {resetAccounts, resetStatuses});
    // Runs from the event loop once the caller has returned, so items the caller appends are there
    // when the menu is sized and placed. With the menu as context, the call is dropped if the menu
    // is gone by then.
    QTimer::singleShot(0, menu, [menu] {
        menu->popup(QCursor::pos());
        menu->setFocus(Qt::OtherFocusReason);
    });
    return menu;
}

// The entries are independent check boxes, not a choice of one. The returned function uses the
// action group, which the menu owns, so it must not be called after the menu is gone.
std::function<void()> SyncErrorWidget::addStatusFilter(QMenu *menu)
{
    menu->addAction(QCoreApplication::translate("VXS::Models", "Status Filter:"))->setEnabled(false);
    auto *group = new QActionGroup(menu);
    group->setExclusive(false);
    const SyncFileItemStatusSet current = _statusSortFilterProxy->statusSet();
    auto *proxy = _statusSortFilterProxy;

    // One entry can stand for several statuses, as the error entry does: it shows the state of the
    // first and switches them together. The parameter is auto because arrays of different lengths
    // are passed.
    const auto addItem = [&](SyncFileItem::Status shownBy, auto statuses) {
        QAction *action = menu->addAction(Utility::enumToDisplayName(shownBy));
        action->setCheckable(true);
        action->setChecked(current[statuses.front()]);
        group->addAction(action);
        connect(action, &QAction::triggered, menu, [proxy, statuses](bool checked) {
            // Read at the click and not when the menu was built, so that changes made in between
            // are kept.
            SyncFileItemStatusSet set = proxy->statusSet();
            for (const auto status : statuses) {
                set[status] = checked;
            }
            proxy->setStatusSet(set, true);
        });
    };

    addItem(SyncFileItem::NormalError, SyncFileItem::ErrorStatusItems);
    menu->addSeparator();
    // A copy, so that sorting by display name leaves the shared list in its own order.
    auto others = SyncFileItem::OtherDisplayableStatusItems;
    std::sort(others.begin(), others.end(),
        [](SyncFileItem::Status a, SyncFileItem::Status b) { return Utility::enumToDisplayName(a) < Utility::enumToDisplayName(b); });
    for (const auto status : others) {
        addItem(status, std::array<SyncFileItem::Status, 1>{status});
    }
    menu->addSeparator();

    return [group, proxy] {
        for (QAction *action : group->actions()) {
            // setChecked does not emit triggered, so the entries' handlers stay silent and the
            // proxy is changed just once, below.
            action->setChecked(true);
        }
        proxy->resetToDefault();
    };
}

} // namespace VXS
