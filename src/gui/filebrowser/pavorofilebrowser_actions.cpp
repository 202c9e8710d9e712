// Item actions, action state, the status line and the breadcrumb of the file browser page.

#include "pavorofilebrowser.h"

#include "breadcrumblabel.h"
#include "browsernames.h"
#include "browserroles.h"
#include "filerowdelegate.h"
#include "filesproxy.h"
#include "gui/widgets/pavoromenu.h"
#include "gui/widgets/plaintooltip.h"
#include "searchfield.h"
#include "selectallcheckbox.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavorotoast.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/graphapi/spacesmanager.h"
#include "common/utility.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QLocale>
#include <QtCore/QSignalBlocker>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

namespace VXS {

namespace {
    // The value of _viewMode for which updateEmptyState shows _fileTiles; other values fall back
    // to _fileTable.
    constexpr int tilesViewMode = 2;
    // Widths in pixels. The two crumb widths limit the elided text, not the button, so icon,
    // padding and frame come on top of them.
    constexpr int rootCrumbWidth = 140;
    constexpr int segmentCrumbWidth = 160;
    constexpr int separatorWidth = 16;
    constexpr int emptyIconSize = 72;

    bool isHttpScheme(const QUrl &url)
    {
        return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    }

    /** Buttons and menu entries read '&' as a mnemonic marker; a doubled one shows itself. */
    QString literalAmpersands(QString text)
    {
        return text.replace(QLatin1Char('&'), QLatin1String("&&"));
    }

    /** An empty permission string is the server saying nothing, which allows. */
    bool permits(const QString &perms, QChar letter)
    {
        return perms.isEmpty() || perms.contains(letter, Qt::CaseSensitive);
    }

    // Style sheet rules that select on a dynamic property are matched when a widget is polished.
    // After such a property changes, the widget keeps its old look until it is unpolished and
    // polished again.
    void repolishButton(QWidget *widget)
    {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }

    // Zero is tested first so that an empty list, where selected and rows are both 0, reads as
    // unchecked rather than checked. With 3 rows, 3 selected gives Checked and 2 gives
    // PartiallyChecked.
    Qt::CheckState selectAllState(int selected, int rows)
    {
        if (selected == 0) {
            return Qt::Unchecked;
        }
        return selected == rows ? Qt::Checked : Qt::PartiallyChecked;
    }

    // Mirrors the selection into a select-all box. Signals are blocked until the function returns,
    // so writing the state here does not reach the box's own handlers as if the user had ticked
    // it. A null box is skipped, which lets callers pass boxes that may not exist.
    void setSelectAllBox(QCheckBox *box, Qt::CheckState state, bool enabled)
    {
        if (!box) {
            return;
        }
        const QSignalBlocker blocker(box);
        box->setCheckState(state);
        box->setEnabled(enabled);
    }

    // What the empty page displays: the sentence and the number handed to PavoroIcons::icon.
    struct EmptyLook
    {
        QString text;
        int icon;
    };
}

// Wires the events that change what the user may do to the refresh methods. The views need their
// models before this runs: setModel gives a view a new selection model, and connections made to
// the earlier one would no longer follow the selection.
void PavoroFileBrowser::connectActionState()
{
    QItemSelectionModel *files = _fileTable->selectionModel();
    connect(files, &QItemSelectionModel::selectionChanged, this, &PavoroFileBrowser::updateActions);
    connect(files, &QItemSelectionModel::currentChanged, this, &PavoroFileBrowser::updateActions);
    // Inserted, removed or reset rows change the counts, the select-all box and the empty page, so
    // they take the lighter updateSelectionStatus; a layout change refreshes the actions as well.
    // Both proxies share these slots because the slots themselves ask which page is showing.
    for (QAbstractItemModel *proxy : {static_cast<QAbstractItemModel *>(_filesProxy), static_cast<QAbstractItemModel *>(_workspaceProxy)}) {
        connect(proxy, &QAbstractItemModel::layoutChanged, this, &PavoroFileBrowser::updateActions);
        connect(proxy, &QAbstractItemModel::rowsInserted, this, &PavoroFileBrowser::updateSelectionStatus);
        connect(proxy, &QAbstractItemModel::rowsRemoved, this, &PavoroFileBrowser::updateSelectionStatus);
        connect(proxy, &QAbstractItemModel::modelReset, this, &PavoroFileBrowser::updateSelectionStatus);
    }
    connect(_workspaceActions, &PavoroWorkspaceActions::busyChanged, this, &PavoroFileBrowser::updateActions);
    connect(_workspaceActions, &PavoroWorkspaceActions::permissionsChanged, this, &PavoroFileBrowser::updateActions);
    if (QItemSelectionModel *workspaces = _workspaceTiles->selectionModel()) {
        connect(workspaces, &QItemSelectionModel::selectionChanged, this, [this] {
            updateSelectionStatus();
            updateActions();
        });
    }
    // The view is captured because the position is relative to the view that was clicked. Qt emits
    // this signal only for widgets whose context menu policy is CustomContextMenu.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(_fileTable), static_cast<QAbstractItemView *>(_fileTiles)}) {
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) { showItemContextMenu(view, pos); });
    }
    connect(_copyLinkAction, &QAction::triggered, this, &PavoroFileBrowser::copySignInLink);
    // An empty path stands for the top folder of the current space.
    connect(_rootButton, &QPushButton::clicked, this, [this] { navigateTo(QString(), _spaceDavUrl); });
}

// Fills a menu from two kinds of entries. The member actions are shared between menus, so the
// state set in updateItemActions shows wherever they appear. Open and Download belong to this one
// menu and have no shared action behind them; they copy text and state from the matching buttons
// each time the menu is about to show.
void PavoroFileBrowser::addItemActions(QMenu *menu)
{
    auto *openEntry = menu->addAction(_openButton->icon(), _openButton->text());
    openEntry->setObjectName(BrowserNames::menuOpen);
    connect(openEntry, &QAction::triggered, this, &PavoroFileBrowser::activateItem);
    menu->addSeparator();
    menu->addActions({_shareAction, _copyLinkAction, _openOnWebAction});
    menu->addSeparator();
    auto *downloadEntry = menu->addAction(PavoroIcons::icon(6), tr("Download"));
    downloadEntry->setObjectName(BrowserNames::menuDownload);
    connect(downloadEntry, &QAction::triggered, this, &PavoroFileBrowser::download);
    menu->addActions({_renameAction, _copyAction, _moveAction, _trashAction, _restoreAction, _deletePermanentlyAction});
    menu->addSeparator();
    menu->addActions({_favoriteAction, _versionsAction, _detailsAction});
    // The captured entries are children of the menu that sends the signal, so they live as long as
    // the connection can fire.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, openEntry, downloadEntry] { refreshActionsMenu(menu, openEntry, downloadEntry); });
}

// Runs just before a menu appears and brings its own two entries in line with _openButton and
// _downloadButton. The buttons' enabled state is copied but not their visibility, because they are
// hidden in the shares overview while the menu still offers both entries there.
void PavoroFileBrowser::refreshActionsMenu(QMenu *menu, QAction *openEntry, QAction *downloadEntry)
{
    Q_UNUSED(menu)
    const ActionContext context = actionContext();
    const QString openText = _openButton->text();
    // The button's translated text is what marks a PDF here. This comparison and updateOpenTexts
    // must keep the same source string "Open PDF", or the shares overview loses its own wording.
    openEntry->setText(context.sharesOverview && openText == tr("Open PDF") ? tr("Open in PDF Viewer") : openText);
    openEntry->setIcon(_openButton->icon());
    openEntry->setEnabled(_openButton->isEnabled());
    openEntry->setVisible(!context.trash);
    downloadEntry->setEnabled(_downloadButton->isEnabled());
    downloadEntry->setVisible(!context.trash);
    // Versions is decided again here with a looser test than in updateItemActions: a running
    // listing or operation does not disable it, while a folder, an item that cannot be synced or
    // an unusable account does.
    _versionsAction->setVisible(!context.trash && !context.sharesOverview);
    _versionsAction->setEnabled(context.usable && context.sel.isValid() && !context.folder && !context.sel.data(NotSyncableRole).toBool());
}

// Takes one snapshot of selection, section and running jobs, so that the update methods judge by
// the same facts. Without a selection the role lookups yield empty values: folder is false and
// perms is empty. Since empty permissions read as "allowed", callers must also test ready or
// sel.isValid() before they enable something.
PavoroFileBrowser::ActionContext PavoroFileBrowser::actionContext() const
{
    ActionContext context;
    context.sel = selectedIndex();
    context.usable = canUseAccount();
    // A download does not count against idle; it is kept apart in downloading. That way it blocks
    // opening, renaming, copying or moving, yet leaves restoring and permanent deletion available.
    context.idle = !_listingJob && !_secondaryListingJob && !_operationJob;
    context.ready = context.sel.isValid() && !context.sel.data(NotSyncableRole).toBool() && context.usable && context.idle && !_emptyingTrash;
    context.trash = _section == Section::Trash;
    context.outgoing = _section == Section::Shares && _listingOwnShares;
    // True for the top of Shares in both directions, where the rows are shares rather than the
    // contents of one folder.
    context.sharesRoot = _section == Section::Shares && _path.isEmpty();
    // Read from a dynamic property on the table, which yields false when it was never set.
    context.sharesOverview = _fileTable->property(BrowserNames::sharesOverviewProperty).toBool();
    context.folder = context.sel.data(IsFolderRole).toBool();
    context.perms = context.sel.data(PermissionsRole).toString();
    context.downloading = _downloadJob;
    const QUrl link = context.sel.data(PrivateLinkRole).toUrl();
    // Either the item's own link or the web address of the space is enough. An item without a
    // private link can therefore still be opened on the web, although its link cannot be copied.
    context.httpLink = isHttpScheme(link) || isHttpScheme(_spaceWebUrl);
    return context;
}

// Answers for a given row instead of the selection, so it can be asked about rows that are not
// selected. updateItemActions uses it for the share, link and favorite actions too, which keeps
// the toolbar, the menus and the row actions in agreement.
bool PavoroFileBrowser::rowActionEnabled(const QModelIndex &row, int action) const
{
    if (!row.isValid() || !canUseAccount() || _listingJob || _secondaryListingJob || _operationJob) {
        return false;
    }
    // Decided before the trash and sync tests, so that rows in the trash keep their menu, where
    // Restore and Delete permanently are found.
    if (action == FileRowDelegate::MenuAction) {
        return true;
    }
    // An item that cannot be synced keeps just its link action; an item in the trash has none of
    // the three actions below.
    if ((row.data(NotSyncableRole).toBool() && action != FileRowDelegate::LinkAction) || row.data(InTrashRole).toBool()) {
        return false;
    }
    switch (action) {
    case FileRowDelegate::ShareAction: {
        if (_downloadJob) {
            return false;
        }
        const QString perms = row.data(PermissionsRole).toString();
        return perms.isEmpty() || perms.contains(QLatin1Char('R'), Qt::CaseSensitive);
    }
    case FileRowDelegate::LinkAction:
        return isHttpScheme(row.data(PrivateLinkRole).toUrl());
    case FileRowDelegate::FavoriteAction:
        // The action reads either "Add" or "Remove" depending on the favorite state, so it is
        // withheld while that state is unknown.
        return row.data(FavoriteKnownRole).toBool();
    default:
        return false;
    }
}

// The common entry point for state changes. Signals from models and jobs can still arrive while
// the page is being destroyed, hence the guard before a widget is touched.
void PavoroFileBrowser::updateActions()
{
    if (_tearingDown) {
        return;
    }
    if (isWorkspacesOverview()) {
        updateOverviewActions();
    } else {
        updateFileActions();
    }
}

// Refreshes the page while it shows files, and undoes what updateOverviewActions left behind: the
// bulk bar is hidden, and the heading, the tiles and the view mode button get their file list
// state back.
void PavoroFileBrowser::updateFileActions()
{
    if (_tearingDown) {
        return;
    }
    const ActionContext context = actionContext();
    _emptyTrashButton->setVisible(context.trash);
    // Emptying waits for a complete listing. The rows are counted in the source model rather than
    // the proxy, so a search that filters out every row does not disable the button.
    _emptyTrashButton->setEnabled(context.trash && context.usable && context.idle && !_downloadJob && !_emptyingTrash && _listingComplete
        && _fileModel->rowCount() > 0 && !trashUrl().isEmpty());
    // Text that was already shown as a toast is not repeated in the status line; showMessage sets
    // the flag and setActivity clears it.
    _statusLabel->setVisible(!_uploading && !_statusIsMessage);
    // The bulk bar of the workspace overview took the heading's place; in Shares the view tabs stand there instead.
    _heading->setVisible(_section != Section::Shares);
    _workspaceBulkBar->hide();
    _workspaceTiles->setEnabled(context.usable);
    _viewModeButton->setEnabled(true);
    updateOpenTexts(context);
    updateItemActions(context);
    updateHeaderActions(context);

    const bool favorite = context.sel.data(FavoriteRole).toBool();
    _favoriteAction->setText(favorite ? tr("Remove from Favorites") : tr("Add to Favorites"));
    _favoriteAction->setIcon(PavoroIcons::icon(favorite ? 16 : 15));
    _copyLinkAction->setText(context.sharesOverview ? tr("Copy permanent link") : tr("Copy sign-in link"));

    // Whether a row action is available depends on jobs and account state, and the model sends no
    // dataChanged for those, so the visible rows are repainted explicitly.
    _fileTable->viewport()->update();
    updateInfoPanel();
    updateSharesModeButtons();
    updateSelectionStatus();
    // Emitted last, once the creation actions have their new state, so that listeners who read
    // them see the result of this refresh.
    Q_EMIT creationAvailabilityChanged();
}

// The order of the tests matters: a folder named "scans.pdf" must read "Open folder", so the
// folder test precedes the file name test. No selection ends in the "Preview" branch, while
// updateItemActions hides the button. refreshActionsMenu copies the text set here, so this runs
// before a menu opens.
void PavoroFileBrowser::updateOpenTexts(const ActionContext &context)
{
    const QString name = context.sel.data(Qt::DisplayRole).toString();
    if (context.sel.isValid() && context.folder) {
        _openButton->setText(tr("Open folder"));
        _openButton->setToolTip(QString());
    } else if (context.sel.isValid() && name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        _openButton->setText(tr("Open PDF"));
        _openButton->setToolTip(tr("Preview this PDF inside Pavoro."));
    } else if (context.sel.isValid() && PavoroFilePreview::kindForFile(name) == PavoroFilePreview::Kind::Office) {
        _openButton->setText(tr("Open in app"));
        _openButton->setToolTip(tr("Open this file with its installed application. Files outside a sync folder open as read-only copies."));
    } else {
        _openButton->setText(tr("Preview"));
        _openButton->setToolTip(tr("Preview this file inside Pavoro."));
    }
}

// Visibility follows the kind of page (trash, shares overview, ordinary folder), while enabling
// follows the selected item, its permissions and the running jobs. Actions thus stay in place in
// the menu and turn grey instead of vanishing when a job starts.
void PavoroFileBrowser::updateItemActions(const ActionContext &context)
{
    const bool onItem = !context.trash && !context.sharesOverview;
    const bool buttonShown = context.sel.isValid() && onItem;
    // The common condition for opening, downloading and changing an item outside the trash.
    const bool changeable = context.ready && !context.trash && !context.downloading;
    _openButton->setVisible(buttonShown);
    _openButton->setEnabled(changeable);
    _downloadButton->setVisible(buttonShown);
    _downloadButton->setEnabled(changeable && !context.folder);
    _shareAction->setVisible(!context.trash);
    _shareAction->setEnabled(rowActionEnabled(context.sel, FileRowDelegate::ShareAction));
    _shareButton->setVisible(buttonShown);
    _shareButton->setEnabled(_shareAction->isEnabled());
    _copyLinkAction->setVisible(!context.trash);
    _copyLinkAction->setEnabled(rowActionEnabled(context.sel, FileRowDelegate::LinkAction));
    _openOnWebAction->setVisible(onItem);
    _openOnWebAction->setEnabled(context.sel.isValid() && context.usable && context.idle && !context.trash && context.httpLink);
    _renameAction->setVisible(!context.trash);
    // Renaming is stricter than moving or deleting: an empty permission string allows it only
    // outside the list of own shares. There, "" leaves it disabled and "RN" enables it; elsewhere
    // "" enables it and "RD" does not, because the letter N is missing.
    _renameAction->setEnabled(changeable
        && (context.perms.contains(QLatin1Char('N'), Qt::CaseSensitive) || (context.perms.isEmpty() && !context.outgoing)));
    // Copying is judged by the permissions of the folder being shown, not those of the item. With
    // folder permissions "C" a file can be copied but a folder cannot, since that needs "K".
    // Unknown folder permissions allow both. updateHeaderActions tests the same letters for
    // uploading and for creating folders.
    const QChar createLetter = context.folder ? QLatin1Char('K') : QLatin1Char('C');
    _copyAction->setVisible(onItem);
    _copyAction->setEnabled(changeable && !context.outgoing && !context.sharesRoot
        && (!_folderPermissionsKnown || _folderPermissions.contains(createLetter, Qt::CaseSensitive)));
    _moveAction->setVisible(onItem);
    _moveAction->setEnabled(changeable && !context.outgoing && permits(context.perms, QLatin1Char('V')));
    _trashAction->setVisible(onItem);
    _trashAction->setEnabled(changeable && !context.outgoing && permits(context.perms, QLatin1Char('D')));
    // Restoring needs the original location. A trashed item with an empty TrashOriginRole can be
    // deleted permanently but not restored.
    const bool restorable = context.ready && context.trash && !context.sel.data(TrashOriginRole).toString().isEmpty();
    _restoreAction->setVisible(context.trash);
    _restoreAction->setEnabled(restorable);
    _restoreButton->setVisible(context.sel.isValid() && context.trash);
    _restoreButton->setEnabled(restorable);
    _deletePermanentlyAction->setVisible(context.trash);
    _deletePermanentlyAction->setEnabled(context.ready && context.trash);
    _favoriteAction->setVisible(onItem);
    _favoriteAction->setEnabled(rowActionEnabled(context.sel, FileRowDelegate::FavoriteAction));
    _versionsAction->setVisible(onItem);
    _versionsAction->setEnabled(context.ready && !context.trash && !context.folder && !context.sharesOverview);
    // onRowAction and onTileActions test this flag before they open the menu, so it must be
    // current when they run.
    _actionsMenu->setEnabled(context.ready);
}

// Sets the controls that depend on the folder or section rather than on the selected item.
void PavoroFileBrowser::updateHeaderActions(const ActionContext &context)
{
    // Creating needs a real target folder. Favorites, the trash, the list of own shares and the
    // top of Shares are collections, so they are ruled out even when a space address is set.
    const bool creatable = context.usable && !_spaceDavUrl.isEmpty() && context.idle && !_downloadJob && !context.trash
        && _section != Section::Favorites && !context.outgoing && !(_section == Section::Shares && _path.isEmpty());
    const auto folderAllows = [this](QChar letter) { return !_folderPermissionsKnown || _folderPermissions.contains(letter, Qt::CaseSensitive); };
    _newFolderAction->setEnabled(creatable && folderAllows(QLatin1Char('K')));
    _uploadFileAction->setEnabled(creatable && folderAllows(QLatin1Char('C')));
    _newButton->setEnabled(_newFolderAction->isEnabled() || _uploadFileAction->isEnabled());
    // The share lists can be refreshed and searched without a space address, so they count as a
    // place of their own.
    const bool somewhere = !_spaceDavUrl.isEmpty() || context.outgoing || context.sharesRoot;
    _refreshButton->setEnabled(context.usable && !_emptyingTrash && somewhere);
    // The field may be gone, so it is tested before use.
    if (_searchField) {
        _searchField->setEnabled(context.usable && somewhere);
    }
    _spacesCombo->setEnabled(context.usable && _spacesCombo->count() > 0);
    _shareDirectionButton->setEnabled(context.usable && !_operationJob);
    _breadcrumbs->setEnabled(context.usable && !_spaceDavUrl.isEmpty() && _section != Section::Favorites && !context.outgoing && !context.trash
        && !_operationJob);
    // At the top folder the root crumb is the current place and leads nowhere.
    _rootButton->setEnabled(!_path.isEmpty());
}

// A bulk action needs the consent of each selected workspace: if one of three refuses, the action
// is disabled for the whole selection. The test for an empty selection is essential, because
// std::all_of returns true for an empty range and would enable the action with nothing selected.
bool PavoroFileBrowser::selectedWorkspacesAllow(const QString &action) const
{
    const QModelIndexList rows = selectedWorkspaceIndexes();
    if (!canUseAccount() || rows.isEmpty()) {
        return false;
    }
    return std::all_of(rows.cbegin(), rows.cend(),
        [this, &action](const QModelIndex &row) { return _workspaceActions->can(action, row.data(DriveRole).value<OpenAPI::OAIDrive>()); });
}

// The counterpart of updateFileActions for the workspace overview. The bulk bar and the heading
// with its companions swap places depending on whether something is selected or running.
void PavoroFileBrowser::updateOverviewActions()
{
    const bool usable = canUseAccount();
    const bool busy = _workspaceActions->busy();
    const QModelIndexList rows = selectedWorkspaceIndexes();
    // A running bulk job keeps the bar up even after the selection is gone, so that its Cancel
    // button stays within reach.
    const bool bulk = !rows.isEmpty() || busy;
    _workspaceBulkBar->setVisible(bulk);
    _heading->setVisible(!bulk);
    _learnWorkspacesButton->setVisible(!bulk);
    _workspaceTitleDivider->setVisible(!bulk);
    // Stays false for an empty selection, which std::all_of alone would report as true. A mixed
    // selection of one disabled and one enabled workspace also counts as not all disabled: Disable
    // is shown, while Enable and Delete are hidden.
    const bool allDisabled =
        !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](const QModelIndex &row) { return row.data(DisabledRole).toBool(); });

    _bulkDownloadAction->setVisible(!allDisabled);
    _bulkDownloadAction->setEnabled(selectedWorkspacesAllow(QStringLiteral("download")) && _workspaceActions->archiveAvailable());
    _bulkDuplicateAction->setVisible(!allDisabled);
    _bulkDuplicateAction->setEnabled(selectedWorkspacesAllow(QStringLiteral("duplicate")));
    _bulkQuotaAction->setEnabled(selectedWorkspacesAllow(QStringLiteral("quota")));
    _bulkDisableAction->setVisible(!allDisabled);
    _bulkDisableAction->setEnabled(selectedWorkspacesAllow(QStringLiteral("disable")));
    _bulkEnableAction->setVisible(allDisabled);
    _bulkEnableAction->setEnabled(selectedWorkspacesAllow(QStringLiteral("restore")));
    _bulkDeleteAction->setVisible(allDisabled);
    _bulkDeleteAction->setEnabled(selectedWorkspacesAllow(QStringLiteral("delete")));
    _bulkCancelButton->setVisible(busy);

    const QItemSelectionModel *selection = _workspaceTiles->selectionModel();
    _openButton->setText(tr("Open workspace"));
    _openButton->setToolTip(QString());
    // The size is checked before first() is called, which must not run on an empty list. Exactly
    // one workspace that is not disabled can be opened.
    _openButton->setEnabled(usable && !busy && selection && selection->hasSelection() && rows.size() == 1 && !rows.first().data(DisabledRole).toBool());
    _openButton->setVisible(!rows.isEmpty() && !allDisabled);

    const bool open = usable && !busy;
    // While a bulk job runs, the lists and their controls are locked so that the user cannot
    // change the selection under it. Entries may be null; the casts bring the different widget
    // types into one list.
    for (QWidget *widget : {static_cast<QWidget *>(_workspaceTiles), static_cast<QWidget *>(_workspaceTable), static_cast<QWidget *>(_refreshButton),
             static_cast<QWidget *>(_searchField.data()), static_cast<QWidget *>(_includeDisabledButton), static_cast<QWidget *>(_workspaceSelectAll),
             static_cast<QWidget *>(_workspaceSortCombo), static_cast<QWidget *>(_workspaceSearch), _workspaceHeaderActions}) {
        if (widget) {
            widget->setEnabled(open);
        }
    }
    // Switching the view applies to file lists; updateFileActions enables the button again.
    _viewModeButton->setEnabled(false);
    _downloadButton->hide();
    _shareButton->hide();
    _restoreButton->hide();
    // The overview shows the same text in _workspaceCountLabel instead, filled by the call that
    // follows.
    _statusLabel->hide();
    updateSelectionStatus();
    updateInfoPanel();
    Q_EMIT creationAvailabilityChanged();
}

// Counts rows from the selection ranges without building a list of indexes. Only ranges that start
// at column 0 count, so a row split into several column ranges is not counted twice. A range over
// rows 2 to 5 that begins in column 0 adds 4; one that begins in column 1 adds nothing.
int PavoroFileBrowser::selectedCount() const
{
    int count = 0;
    const QItemSelection selection = _fileTable->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        if (range.left() == 0) {
            count += range.height();
        }
    }
    return count;
}

void PavoroFileBrowser::updateSelectionStatus()
{
    if (isWorkspacesOverview()) {
        updateOverviewSelectionStatus();
    } else {
        updateFileSelectionStatus();
    }
}

// Updates the select-all box, the status text and the empty page for a file list. It counts proxy
// rows, so the box reads as checked when every row that passes the filter is selected, even if the
// model holds more.
void PavoroFileBrowser::updateFileSelectionStatus()
{
    const int selected = selectedCount();
    const int rows = _filesProxy->rowCount();
    setSelectAllBox(_selectAllBox, selectAllState(selected, rows),
        canUseAccount() && rows > 0 && !_listingJob && !_secondaryListingJob && !_operationJob && !_downloadJob);
    // The workspace overview centres the line; file lists read it from the left.
    _statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // With no item or a single one selected, the stored status text stays in place; the summary
    // begins at two.
    if (selected < 2) {
        _statusLabel->setText(_statusText);
    } else {
        qint64 sum = 0;
        bool anyKnown = false;
        const QModelIndexList selectedRows = _fileTable->selectionModel()->selectedRows(0);
        for (const QModelIndex &row : selectedRows) {
            // The selection holds proxy rows, whose numbers differ from the model's once the list
            // is sorted or filtered. They are mapped back before the size is read from the sort
            // key of column 1.
            const QModelIndex source = _filesProxy->mapToSource(row);
            const qint64 size = _fileModel->index(source.row(), 1).data(SortKeyRole).toLongLong();
            // A negative key means the size is not known, and it is left out of the sum. Sizes of
            // 100, -1 and 50 give "3 selected" with a total of 150. If the total is 0, the text
            // leaves the size out.
            if (size >= 0) {
                anyKnown = true;
                sum += size;
            }
        }
        _statusLabel->setText(anyKnown && sum > 0
                ? tr("%1 selected (%2). Select one item to use file actions.").arg(selected).arg(Utility::octetsToString(sum))
                : tr("%1 selected. Select one item to use file actions.").arg(selected));
    }
    updateEmptyState();
}

// Keeps three select-all boxes and two labels in step with the workspace selection. A tile view
// that has no selection model yet counts as nothing selected.
void PavoroFileBrowser::updateOverviewSelectionStatus()
{
    const bool hasSelectionModel = _workspaceTiles->selectionModel();
    const int selected = hasSelectionModel ? selectedWorkspaceIndexes().size() : 0;
    const int rows = _workspaceProxy->rowCount();
    const Qt::CheckState state = selectAllState(selected, rows);
    const bool enabled = canUseAccount() && !_workspaceActions->busy() && rows > 0;
    for (QCheckBox *box : {static_cast<QCheckBox *>(_selectAllBox), static_cast<QCheckBox *>(_workspaceSelectAll), _workspaceHeaderCheckBox}) {
        setSelectAllBox(box, state, enabled);
    }
    QString text;
    // A text set through setActivity on the overview takes precedence over the counts until
    // showMessage clears the flag, or setActivity is called elsewhere.
    if (_overviewActivity) {
        text = _statusText;
    } else if (selected <= 0) {
        text = rows == 0 ? tr("No workspaces found.") : tr("Workspaces: %1").arg(rows);
    } else {
        text = tr("Selected workspaces: %1").arg(selected);
    }
    _statusLabel->setAlignment(Qt::AlignCenter);
    _statusLabel->setText(text);
    _workspaceCountLabel->setText(text);
    updateWorkspaceAreaHeight();
    updateEmptyState();
}

// Chooses between the list and the page that explains why it is empty. The explanation appears
// only when the account is usable, loading has finished, nothing is running and no row is visible;
// otherwise the list stays, so a list that is still loading is not announced as empty.
void PavoroFileBrowser::updateEmptyState()
{
    if (!_emptyState) {
        return;
    }
    const bool overview = isWorkspacesOverview();
    const bool usable = canUseAccount();
    // The account is touched only when it is usable; the null pointer then makes loaded false for
    // the overview.
    const GraphApi::SpacesManager *spaces = usable ? _accountState->account()->spacesManager() : nullptr;
    const bool loaded = overview ? spaces && spaces->isReady() : _listingComplete;
    // The proxy tells what is visible and the source model what exists. The difference between
    // them separates an empty list from one that is filtered down to nothing.
    const QAbstractItemModel *shown = overview ? static_cast<QAbstractItemModel *>(_workspaceProxy) : _filesProxy;
    const QAbstractItemModel *all = overview ? _workspaceModel : _fileModel;
    const bool busy = _listingJob || _secondaryListingJob || _operationJob || (overview && _workspaceActions->busy());
    if (!usable || !loaded || shown->rowCount() > 0 || busy) {
        QWidget *page = _viewMode == tilesViewMode ? static_cast<QWidget *>(_fileTiles) : _fileTable;
        _fileViews->setCurrentWidget(overview ? _workspacePage : page);
        return;
    }
    EmptyLook look{tr("This folder is empty."), 4};
    switch (_section) {
    case Section::Personal:
        break;
    case Section::Workspaces:
        if (overview) {
            look = {tr("No workspaces found."), 28};
        }
        break;
    case Section::Shares:
        look = {tr("No shares"), _sharesView == 1 ? 35 : _sharesView == 2 ? 17 : 34};
        break;
    case Section::Favorites:
        look = {tr("No Favorites"), 15};
        break;
    case Section::Trash:
        look = {tr("No deleted files"), 12};
        break;
    }
    // This overrides the text of the section: with 12 files in the model and none passing the
    // filter, the folder is not empty, the search just found nothing.
    if (all->rowCount() > 0) {
        look = {tr("No results found."), 19};
    }
    _emptyIcon->setPixmap(PavoroIcons::icon(look.icon).pixmap(emptyIconSize, emptyIconSize));
    _emptyText->setText(look.text);
    _fileViews->setCurrentWidget(_emptyState);
}

// Rebuilds the whole trail from _path on each call. The root button is a lasting member and is put
// back; the other crumbs are created afresh.
void PavoroFileBrowser::updateBreadcrumbs()
{
    // takeAt hands over the layout item but not its widget, so both need handling. Old crumbs are
    // hidden at once because deleteLater waits for the event loop, and it is used because the
    // rebuild may stem from a click on one of those very buttons.
    while (QLayoutItem *item = _breadcrumbLayout->takeAt(0)) {
        QWidget *widget = item->widget();
        if (widget && widget != _rootButton) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool insideWorkspace = _section == Section::Workspaces && !_workspaceOverview;
    const bool outgoing = _section == Section::Shares && _listingOwnShares;
    if (isWorkspacesOverview() || _section == Section::Favorites || _section == Section::Trash || outgoing) {
        _breadcrumbs->hide();
    } else {
        // Inside a workspace the trail stays visible even at the top folder, since it holds the
        // way back to the overview. Elsewhere it disappears at the top folder while the search
        // field is detached.
        _breadcrumbs->setVisible(insideWorkspace || !(_searchFieldDetached && _path.isEmpty()));
    }

    if (insideWorkspace) {
        auto *workspaces = new QPushButton(PavoroIcons::icon(28), tr("Workspaces"), _breadcrumbs);
        workspaces->setObjectName(BrowserNames::breadcrumbWorkspaces);
        workspaces->setProperty(BrowserNames::breadcrumbProperty, true);
        workspaces->setToolTip(tr("All workspaces"));
        workspaces->setIconSize(QSize(16, 16));
        connect(workspaces, &QPushButton::clicked, this, &PavoroFileBrowser::showWorkspacesOverview);
        _breadcrumbLayout->addWidget(workspaces);
        addBreadcrumbSeparator();
    }

    const QString rootName = _title.isEmpty() ? _heading->text() : _title;
    // The text is shortened before its ampersands are doubled. The other way round, the cut could
    // split a pair, and the extra characters would count towards the width.
    _rootButton->setText(literalAmpersands(_rootButton->fontMetrics().elidedText(rootName, Qt::ElideMiddle, rootCrumbWidth)));
    _rootButton->setToolTip(plainToolTip(rootName));
    // The property changes with the path, and the style must be applied again for it to show.
    _rootButton->setProperty(BrowserNames::breadcrumbCurrentProperty, _path.isEmpty());
    repolishButton(_rootButton);
    _rootButton->show();
    _breadcrumbLayout->addWidget(_rootButton);

    const QStringList segments = _path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int count = segments.size();
    if (count > 2) {
        addBreadcrumbOverflow(segments);
    }
    // The last two folders get crumbs of their own and the earlier ones go into the overflow menu.
    // For a/b/c/d/e the menu holds a, b and c, followed by d and e; for a/b there is no menu and
    // the loop starts at 0.
    for (int i = count > 2 ? count - 2 : 0; i < count; ++i) {
        addBreadcrumbSegment(segments, i);
    }
    // With folders present, the label of the current one takes up the spare width; at the top
    // folder a stretch does so and keeps the crumbs to the left.
    if (count == 0) {
        _breadcrumbLayout->addStretch(1);
    }
}

void PavoroFileBrowser::addBreadcrumbSeparator()
{
    auto *separator = new QLabel(QStringLiteral("\u203A"), _breadcrumbs);
    separator->setObjectName(BrowserNames::breadcrumbSeparator);
    separator->setTextFormat(Qt::PlainText);
    separator->setAlignment(Qt::AlignCenter);
    separator->setFixedWidth(separatorWidth);
    _breadcrumbLayout->addWidget(separator);
}

// Expects at least three segments, and offers all but the last two in a menu.
void PavoroFileBrowser::addBreadcrumbOverflow(const QStringList &segments)
{
    addBreadcrumbSeparator();
    auto *overflow = new QPushButton(QStringLiteral("\u2026"), _breadcrumbs);
    overflow->setObjectName(BrowserNames::breadcrumbOverflow);
    overflow->setProperty(BrowserNames::breadcrumbProperty, true);
    overflow->setAccessibleName(tr("Earlier parent folders"));
    overflow->setToolTip(tr("Earlier parent folders"));
    auto *menu = createMenu(overflow);
    // QMenu does not show the tooltips of its actions unless told to; here they carry the full
    // path.
    menu->setToolTipsVisible(true);
    for (int i = 0; i <= segments.size() - 3; ++i) {
        // Joins the segments up to and including this one: for a/b/c/d, index 1 gives "a/b". The
        // path is captured by value, as the segment list is gone by the time of a click.
        const QString path = segments.mid(0, i + 1).join(QLatin1Char('/'));
        auto *entry = menu->addAction(PavoroIcons::icon(4), literalAmpersands(segments.at(i)));
        entry->setToolTip(plainToolTip(path));
        connect(entry, &QAction::triggered, this, [this, path] { navigateTo(path, _spaceDavUrl); });
    }
    overflow->setMenu(menu);
    _breadcrumbLayout->addWidget(overflow);
}

// The last segment is the folder being shown, so it becomes a label that cannot be clicked and
// takes the remaining width. An earlier one becomes a button that leads to its own path.
void PavoroFileBrowser::addBreadcrumbSegment(const QStringList &segments, int index)
{
    addBreadcrumbSeparator();
    const QString name = segments.at(index);
    const QString path = segments.mid(0, index + 1).join(QLatin1Char('/'));
    if (index == segments.size() - 1) {
        auto *current = new BreadcrumbLabel(name, _breadcrumbs);
        current->setObjectName(BrowserNames::currentFolder);
        current->setAccessibleDescription(path);
        _breadcrumbLayout->addWidget(current, 1);
        return;
    }
    auto *button = new QPushButton(_breadcrumbs);
    button->setObjectName(BrowserNames::breadcrumb);
    button->setProperty(BrowserNames::breadcrumbProperty, true);
    button->setText(literalAmpersands(button->fontMetrics().elidedText(name, Qt::ElideMiddle, segmentCrumbWidth)));
    // The visible text may be shortened and has doubled ampersands, so assistive tools get the
    // plain full name.
    button->setAccessibleName(name);
    button->setToolTip(plainToolTip(path));
    button->setProperty(BrowserNames::breadcrumbPathProperty, path);
    connect(button, &QPushButton::clicked, this, [this, path] { navigateTo(path, _spaceDavUrl); });
    _breadcrumbLayout->addWidget(button);
}

// Stores a lasting status text. Clearing the message flag lets the next updateFileActions show the
// status label again; with two or more files selected, the summary covers the text until the
// selection shrinks.
void PavoroFileBrowser::setActivity(const QString &text)
{
    _statusIsMessage = false;
    _statusText = text;
    _overviewActivity = isWorkspacesOverview();
    updateSelectionStatus();
}

// Shows a passing message as a toast rather than in the status line. On a hidden page no toast
// appears and the text is merely stored. A kind outside 0 to 2 is treated as 0, so both -1 and 7
// become 0.
void PavoroFileBrowser::showMessage(const QString &text, int kind)
{
    _statusText = text;
    _statusIsMessage = true;
    // Gives the overview its workspace counts back in place of an earlier activity text.
    _overviewActivity = false;
    updateSelectionStatus();
    _statusLabel->hide();
    if (isVisible()) {
        PavoroToast::show(this, text, kind >= 0 && kind <= 2 ? kind : 0);
    }
}

void PavoroFileBrowser::showResult(const QString &text, bool success)
{
    showMessage(text, success ? 1 : 2);
}

void PavoroFileBrowser::copySignInLink()
{
    // The action is enabled only for an item with an http or https link, so this test also keeps
    // an empty or foreign address off the clipboard when the method is called directly.
    if (!_copyLinkAction->isEnabled()) {
        return;
    }
    QGuiApplication::clipboard()->setText(selectedIndex().data(PrivateLinkRole).toUrl().toString());
    showResult(tr("Sign-in link copied. Access permissions still apply."), true);
}

// Handles a click on an action within a row. The shared actions work on the selection, so the row
// is selected first and their state refreshed before one is triggered. The explicit refresh
// matters because selecting a row that is already selected sends no change signal.
void PavoroFileBrowser::onRowAction(const QModelIndex &row, int action)
{
    selectIndex(row);
    updateActions();
    const auto triggerIfEnabled = [](QAction *itemAction) {
        if (itemAction->isEnabled()) {
            itemAction->trigger();
        }
    };
    switch (action) {
    case FileRowDelegate::FavoriteAction:
        triggerIfEnabled(_favoriteAction);
        break;
    case FileRowDelegate::ShareAction:
        triggerIfEnabled(_shareAction);
        break;
    case FileRowDelegate::LinkAction:
        triggerIfEnabled(_copyLinkAction);
        break;
    default:
        // Other action values, the menu button among them, open the shared menu at the mouse
        // pointer.
        if (_actionsMenu->isEnabled()) {
            _actionsMenu->popup(QCursor::pos());
        }
        break;
    }
}

// The tile counterpart of onRowAction: it has the menu alone, but needs the same order of
// selecting, refreshing and then testing the menu.
void PavoroFileBrowser::onTileActions(const QModelIndex &index)
{
    selectIndex(index);
    updateActions();
    if (_actionsMenu->isEnabled()) {
        _actionsMenu->popup(QCursor::pos());
    }
}

void PavoroFileBrowser::showItemContextMenu(QAbstractItemView *view, const QPoint &pos)
{
    // Both indexAt and the mapping below work in viewport coordinates, which is how item views
    // report the position. A click on empty space opens no menu.
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid()) {
        return;
    }
    selectIndex(index);
    // A new menu is built for each click. Deleting it afterwards removes its own Open and Download
    // entries but not the shared actions, which addActions does not take over.
    auto *menu = createMenu(this);
    addItemActions(menu);
    // exec returns only after the menu has closed, so the menu is not scheduled for deletion while
    // it is still in use.
    menu->exec(view->viewport()->mapToGlobal(pos));
    menu->deleteLater();
}

} // namespace VXS
