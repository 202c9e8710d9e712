// Sections, navigation and view modes of the file browser page.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "browserroles.h"
#include "filesproxy.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/pavoromenu.h"
#include "jobpointer.h"
#include "searchfield.h"
#include "selectallcheckbox.h"

#include "gui/accounts/accountstate.h"
#include "gui/guiutility.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavorotoast.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavorothumbnails.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/theme.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <functional>

namespace VXS {

namespace {
    // Decides which section, space and folder the page shows, and in which view. A section change
    // stops work tied to the old place, clears the place and calls updateView, which either builds
    // the workspaces overview or fills the space combo; the combo path ends in selectSpace, which
    // stores the new space and starts its listing. _section, _workspaceOverview, _spaceId,
    // _spaceDavUrl and _path form the shared state, and running work is cancelled before they
    // change. The rest handles account loss, showing and hiding, and clicks on the check boxes
    // drawn inside the item views.
    constexpr int tilesMode = 2;
    constexpr int condensedMode = 1;
    constexpr uint32_t personalPriority = 100;
    constexpr uint32_t sharesPriority = 50;
    constexpr int personalIcon = 4;
    constexpr int sharesIcon = 17;
    constexpr int workspaceIcon = 28;
    constexpr int tableIcon = 29;
    constexpr int checkBoxSize = 18;
    const QString preferencesGroup = QStringLiteral("PavoroFileBrowser");

    // The entry is found by comparing QVariants, so callers pass the type stored in the menu: an
    // int for file views, a bool for workspace views. Nothing is unchecked here; the other entries
    // change only if the actions form an exclusive group.
    void checkEntryWithData(QMenu *menu, const QVariant &data)
    {
        for (QAction *action : menu->actions()) {
            if (action->isCheckable() && action->data() == data) {
                action->setChecked(true);
            }
        }
    }

    /** The icon a space gets in the combo, or -1 when the section does not list it. */
    int spaceIconInSection(PavoroFileBrowser::Section section, uint32_t priority)
    {
        const bool personal = priority == personalPriority;
        const bool shares = priority == sharesPriority;
        switch (section) {
        case PavoroFileBrowser::Section::Personal:
            return personal ? personalIcon : -1;
        case PavoroFileBrowser::Section::Workspaces:
            return personal || shares ? -1 : workspaceIcon;
        case PavoroFileBrowser::Section::Shares:
            return shares ? sharesIcon : -1;
        case PavoroFileBrowser::Section::Favorites:
            return personal ? personalIcon : shares ? sharesIcon : workspaceIcon;
        case PavoroFileBrowser::Section::Trash:
            return personal ? personalIcon : shares ? -1 : workspaceIcon;
        }
        return -1;
    }

    // Sorts a copy of the list, so the manager's own order is untouched. The stable sort keeps
    // spaces with equal names in the order the manager gave; a null manager yields an empty list.
    QList<GraphApi::Space *> spacesByName(const GraphApi::SpacesManager *manager)
    {
        QList<GraphApi::Space *> spaces = manager ? manager->spaces() : QList<GraphApi::Space *>();
        std::stable_sort(spaces.begin(), spaces.end(),
            [](const GraphApi::Space *left, const GraphApi::Space *right) { return left->displayName().localeAwareCompare(right->displayName()) < 0; });
        return spaces;
    }

    /** The workspaces page of the branding's help site. */
    QUrl workspacesHelpUrl()
    {
        QString url = Theme::instance()->helpUrl();
        // Adds the missing slash, so that a help address ending in "help" leads to
        // "help/workspaces.html" and not to "helpworkspaces.html".
        if (!url.isEmpty() && !url.endsWith(QLatin1Char('/'))) {
            url += QLatin1Char('/');
        }
        return QUrl(url + QStringLiteral("workspaces.html"));
    }

    // Style sheet rules that depend on a dynamic property are not evaluated again when the
    // property changes. Removing and reapplying the style makes them take effect.
    void repolish(QWidget *widget)
    {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

void PavoroFileBrowser::connectViewState()
{
    // Any index change reaches selectSpace, including those made by code. Methods that rebuild the
    // combo therefore block its signals first.
    connect(_spacesCombo, &QComboBox::currentIndexChanged, this, &PavoroFileBrowser::selectSpace);
    for (QAction *entry : _viewModeButton->menu()->actions()) {
        // The true marks a choice made by the user, which is also written to the preferences.
        connect(entry, &QAction::triggered, this, [this, entry] { setViewMode(entry->data().toInt(), true); });
    }
    for (QAction *entry : _workspaceViewModeButton->menu()->actions()) {
        connect(entry, &QAction::triggered, this, [this, entry] { setWorkspaceViewMode(entry->data().toBool(), true); });
    }
    QMenu *newMenu = _newButton->menu();
    connect(newMenu, &QMenu::aboutToShow, this, [this, newMenu] {
        // While the button is visible the menu is at least as wide as it. With the button hidden,
        // the width set by showMenu stands.
        if (_newButton->isVisible()) {
            newMenu->setMinimumWidth(_newButton->width());
        }
    });
    connect(_openOnWebAction, &QAction::triggered, this, &PavoroFileBrowser::openInBrowser);
    connect(_learnWorkspacesButton, &QPushButton::clicked, this, [this] { Utility::openBrowser(workspacesHelpUrl(), this); });
    // New catalogue data matters to the overview alone, so a listing of files is not disturbed by
    // it.
    connect(_workspaceActions, &PavoroWorkspaceActions::catalogChanged, this, [this] {
        if (isWorkspacesOverview()) {
            updateView();
        }
    });
    addShortcuts();
    if (_accountState) {
        connect(_accountState, &AccountState::stateChanged, this, &PavoroFileBrowser::onAccountStateChanged);
        // When the account state goes away the page is emptied without the hint to sign in.
        connect(_accountState, &QObject::destroyed, this, [this] { leaveAccount(false); });
    }
}

void PavoroFileBrowser::addShortcuts()
{
    const auto addShortcut = [this](QKeySequence::StandardKey key, const std::function<void()> &run) {
        auto *action = new QAction(this);
        // Takes a standard key rather than a fixed sequence, so all bindings the platform has for
        // it work. The context set next limits them to times when the focus is in this page or its
        // children.
        action->setShortcuts(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    };
    addShortcut(QKeySequence::Refresh, [this] { refresh(); });
    addShortcut(QKeySequence::Find, [this] {
        // The search field may be absent, so its users in this class check it first.
        if (_searchField) {
            _searchField->setFocus(Qt::OtherFocusReason);
        }
    });
    // The same rule as the Select all boxes: nothing is selected while a listing
    // or an operation holds the list.
    addShortcut(QKeySequence::SelectAll, [this] { selectAllWorkspaces(true); });
}

// Choosing the current section again closes the preview and nothing more: the space, folder and
// listing stay. showPersonal and openWorkspace build on that and do the remaining step themselves.
void PavoroFileBrowser::setCurrentSection(Section section)
{
    closePreview();
    const Section previous = _section;
    _section = section;
    // The overview flag survives only while the section stays Workspaces; entering any other
    // section drops it.
    if (section != Section::Workspaces) {
        _workspaceOverview = false;
    }
    if (section == previous) {
        return;
    }
    applySectionFilters();
    _workspaceActions->cancel();
    closeWorkspaceDialogWindows();
    leavePlace();
    // Clearing the id makes selectSpace see a change even if the new section offers the same space
    // as the old one. Otherwise it would return early and leave the old section's rows in place.
    _spaceId.clear();
    _path.clear();
    // The view is brought up to date before the signals go out, so listeners find the new section
    // already in effect.
    updateView();
    Q_EMIT sectionChanged(section);
    Q_EMIT creationAvailabilityChanged();
}

void PavoroFileBrowser::leavePlace()
{
    cancelLoading();
    cancelDownload();
    // A single-item operation finishes on its own; transfers tied to the place do not.
    if (_uploading || _emptyingTrash) {
        cancelOperation();
    }
}

// One proxy serves all file sections, so every switch has to set its filters anew. Shares filters
// by its own search box; the other sections reset the share controls and use the page's search
// field. Running it twice does no harm, which happens on a section change because updateView calls
// it as well.
void PavoroFileBrowser::applySectionFilters()
{
    const bool shares = _section == Section::Shares;
    _filesProxy->setSharesSection(shares);
    if (shares) {
        _filesProxy->setFilterFixedString(_shareSearch->text());
        return;
    }
    {
        // With signals blocked, resetting the two controls does not set off whatever listens to
        // them. The proxy is then set explicitly below.
        const QSignalBlocker typeBlocker(_shareTypeCombo);
        const QSignalBlocker searchBlocker(_shareSearch);
        _shareTypeCombo->setCurrentIndex(0);
        _shareSearch->clear();
    }
    _filesProxy->setTypeFilter(FilesProxy::AllItems);
    _filesProxy->setFilterFixedString(_searchField ? _searchField->text() : QString());
}

void PavoroFileBrowser::closeWorkspaceDialogWindows()
{
    const auto dialogs = findChildren<QDialog *>();
    for (QDialog *dialog : dialogs) {
        // Only dialogs carrying this property are closed; other child dialogs stay open.
        if (dialog->property("pavoroWorkspaceDialog").toBool()) {
            dialog->close();
        }
    }
}

void PavoroFileBrowser::showPersonal()
{
    // Has to be read before setCurrentSection, which overwrites _section.
    const bool alreadyPersonal = _section == Section::Personal;
    setCurrentSection(Section::Personal);
    // Choosing the section again leads to its root, as entering it from another section does.
    if (alreadyPersonal && !_path.isEmpty()) {
        navigateTo(QString(), _spaceDavUrl);
    }
}

void PavoroFileBrowser::showWorkspaces()
{
    // Once takeToolbar has handed the search field out, the section opens on the overview.
    // Otherwise it opens like any other section, with a space chosen in the combo.
    if (_searchFieldDetached) {
        showWorkspacesOverview();
    } else {
        setCurrentSection(Section::Workspaces);
    }
}

// Sets the state itself instead of going through setCurrentSection, which returns early when the
// section is already Workspaces and so could not lead back from an open workspace to the overview.
void PavoroFileBrowser::showWorkspacesOverview()
{
    closePreview();
    const bool sectionChanges = _section != Section::Workspaces;
    _section = Section::Workspaces;
    _workspaceOverview = true;
    leavePlace();
    _fileModel->removeRows(0, _fileModel->rowCount());
    // The overview belongs to no single space, and its path through updateView does not reach
    // selectSpace, so the old space has to be cleared here.
    clearSpace();
    _path.clear();
    if (_searchField) {
        _searchField->clear();
    }
    updateView();
    // The settings window treats a section signal as a page change; back from a workspace the page stays.
    if (sectionChanges) {
        Q_EMIT sectionChanged(Section::Workspaces);
    }
    Q_EMIT creationAvailabilityChanged();
}

// These four values describe one space and are reset together. _path is separate, so a caller that
// leaves the folder clears it itself.
void PavoroFileBrowser::clearSpace()
{
    _spaceId.clear();
    _spaceDavUrl.clear();
    _spaceWebUrl.clear();
    _driveId.clear();
}

void PavoroFileBrowser::openWorkspace()
{
    // Coming from another section, this rebuilds the view, and the overview flag is already false.
    // The block below therefore matters when the overview itself is open: it drops the flag but
    // loads nothing, which is left to the caller.
    setCurrentSection(Section::Workspaces);
    if (_workspaceOverview) {
        _workspaceOverview = false;
        Q_EMIT creationAvailabilityChanged();
    }
}

void PavoroFileBrowser::showFavorites()
{
    setCurrentSection(Section::Favorites);
}

void PavoroFileBrowser::showTrash()
{
    setCurrentSection(Section::Trash);
}

void PavoroFileBrowser::showHome()
{
    showPersonal();
    if (_searchField) {
        _searchField->clear();
    }
    // The address is read after showPersonal, which may have switched to another space. Going to
    // the root here covers an already open Personal section as well.
    navigateTo(QString(), _spaceDavUrl);
}

void PavoroFileBrowser::navigateToIncomingShares()
{
    setCurrentSection(Section::Shares);
    setSharesView(0);
}

void PavoroFileBrowser::showMenu(const QPoint &globalPos, int minimumWidth)
{
    if (!canCreate()) {
        return;
    }
    QMenu *menu = _newButton->menu();
    // A negative width is treated as 0. If the New button is visible, the aboutToShow handler then
    // replaces this value with the button's width.
    menu->setMinimumWidth(std::max(0, minimumWidth));
    menu->popup(globalPos);
}

// Hands the search field to the caller, who has to give it a parent; the page keeps its pointer
// and goes on reading and clearing the field. Without a field the result is null, but the page
// still counts as detached from then on.
QWidget *PavoroFileBrowser::takeToolbar()
{
    // This flag also keeps the New button hidden in updateSectionWidgets and makes showWorkspaces
    // open the overview.
    _searchFieldDetached = true;
    _newButton->hide();
    updateBreadcrumbs();
    if (!_searchField) {
        return nullptr;
    }
    // Taking away the parent also hides the widget, so the new owner must show it again.
    _searchField->setParent(nullptr);
    return _searchField;
}

// The common route for refreshing the page after a change of section, account state, space list or
// language. It may run at any time: selectSpace keeps the current listing if the selected space is
// still the same.
void PavoroFileBrowser::updateView()
{
    // Indexed by the numeric value of Section, so the order here must follow the enum. The texts
    // are only marked for translation and go through tr() at each call, which lets a language
    // change take effect.
    static const char *const headings[] = {
        QT_TR_NOOP("Personal"), QT_TR_NOOP("Workspaces"), QT_TR_NOOP("Shares"), QT_TR_NOOP("Favorites"), QT_TR_NOOP("Deleted files")};
    _heading->show();
    _workspaceBulkBar->hide();
    _heading->setText(tr(headings[static_cast<int>(_section)]));
    applySectionFilters();
    updateSectionWidgets();
    updateSearchPlaceholder();
    _fileModel->setHeaderData(2, Qt::Horizontal, _section == Section::Trash ? tr("Deleted") : tr("Modified"));
    // The overview lists workspaces rather than files, so it skips the space combo and with it the
    // listing that selectSpace would start.
    if (isWorkspacesOverview()) {
        fillWorkspaceOverview();
        return;
    }
    _statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fillSpacesCombo();
}

void PavoroFileBrowser::updateSectionWidgets()
{
    const bool shares = _section == Section::Shares;
    const bool overview = isWorkspacesOverview();
    // The casts give the list a single element type, which the range loop needs.
    for (QWidget *widget : {_sharesNav, _sharesControls, static_cast<QWidget *>(_shareDirectionButton)}) {
        widget->setVisible(shares);
    }
    for (QWidget *widget : {static_cast<QWidget *>(_learnWorkspacesButton), static_cast<QWidget *>(_workspaceTitleDivider), _workspaceHeaderActions,
             _workspaceControls}) {
        widget->setVisible(overview);
    }
    _toolbar->setVisible(!overview && !shares);
    _heading->setVisible(!shares);
    // New belongs to places with a folder to create in: Personal or an opened workspace. It stays
    // hidden once the toolbar has been taken.
    const bool placeForNew = _section == Section::Personal || (_section == Section::Workspaces && !overview);
    _newButton->setVisible(placeForNew && !_searchFieldDetached);
    if (shares) {
        _sharedWithMeButton->setChecked(_sharesView == 0);
        _sharedWithOthersButton->setChecked(_sharesView == 1);
        _sharedViaLinkButton->setChecked(_sharesView == 2);
    }
}

void PavoroFileBrowser::updateSearchPlaceholder()
{
    if (!_searchField) {
        return;
    }
    QString text;
    if (_section == Section::Favorites) {
        text = tr("Search Favorites");
    } else if (_section == Section::Trash) {
        // Tested before the general case, because an opened workspace shares the section with the
        // overview but searches a folder.
        text = tr("Search Deleted files");
    } else if (isWorkspacesOverview()) {
        text = tr("Search workspaces");
    } else if (_section == Section::Shares) {
        text = _listingOwnShares ? tr("Search files shared by me") : tr("Search files shared with you");
    } else {
        text = tr("Search this folder");
    }
    _searchField->setPlaceholderText(text);
    // Screen readers get the same text as the placeholder.
    _searchField->setAccessibleName(text);
}

void PavoroFileBrowser::fillWorkspaceOverview()
{
    {
        // Clearing the combo would otherwise trigger selectSpace, which would start a file listing
        // behind the overview. The inner block ends the blocking as soon as the combo is empty.
        const QSignalBlocker blocker(_spacesCombo);
        _spacesCombo->hide();
        _spacesCombo->clear();
    }
    _workspaceModel->removeRows(0, _workspaceModel->rowCount());
    _workspaceModel->setHorizontalHeaderLabels(workspaceHeaders());

    // Without a usable account the model stays empty and the code below reports that no workspaces
    // were found.
    if (canUseAccount()) {
        const GraphApi::SpacesManager *manager = _accountState->account()->spacesManager();
        QSet<QString> listed;
        for (const GraphApi::Space *space : spacesByName(manager)) {
            const uint32_t priority = space->sortPriority();
            // Personal and shares spaces are not workspaces. Disabled ones appear only if the user
            // has included them.
            if (priority == personalPriority || priority == sharesPriority || (space->disabled() && !_includeDisabledWorkspaces)) {
                continue;
            }
            appendWorkspace(space->drive(), space->displayName());
            listed.insert(space->drive().getId());
        }
        if (_includeDisabledWorkspaces) {
            for (const OpenAPI::OAIDrive &drive : disabledWorkspaceDrives()) {
                // A workspace the account lists as a space already has its row.
                if (drive.getDriveType() == QLatin1String("project") && validName(drive.getId()) && !listed.contains(drive.getId())) {
                    appendWorkspace(drive, drive.getName());
                    listed.insert(drive.getId());
                }
            }
        }
    }
    sortWorkspaceProxy();

    // The drives are read back from the source model, so the actions object works with exactly the
    // set shown before any filtering by the proxy.
    QList<OpenAPI::OAIDrive> drives;
    for (int row = 0; row < _workspaceModel->rowCount(); ++row) {
        drives.append(_workspaceModel->index(row, 0).data(DriveRole).value<OpenAPI::OAIDrive>());
    }
    _workspaceActions->setWorkspaces(drives);

    // A pinned status message outlives the rebuild; otherwise the count, or the note about an
    // empty list, replaces it.
    if (!_statusPinned) {
        _statusText = drives.isEmpty() ? tr("No workspaces found.") : tr("Workspaces: %1").arg(drives.size());
    }
    _statusLabel->setAlignment(Qt::AlignCenter);
    _statusLabel->setText(_statusText);
    _fileViews->setCurrentWidget(_workspacePage);
    updateBreadcrumbs();
    updateActions();
}

// Combines the manager's disabled drives with the catalogue. For an id found in both, the
// catalogue entry replaces the other in its position; new ids go to the end. The account is used
// without a check, so callers must have tested canUseAccount first, as fillWorkspaceOverview does.
QList<OpenAPI::OAIDrive> PavoroFileBrowser::disabledWorkspaceDrives() const
{
    QList<OpenAPI::OAIDrive> drives = _accountState->account()->spacesManager() ? _accountState->account()->spacesManager()->disabledDrives()
                                                                                 : QList<OpenAPI::OAIDrive>();
    for (const OpenAPI::OAIDrive &entry : _workspaceActions->catalog()) {
        const auto same = std::find_if(drives.begin(), drives.end(), [&entry](const OpenAPI::OAIDrive &drive) { return drive.getId() == entry.getId(); });
        if (same != drives.end()) {
            *same = entry;
        } else {
            drives.append(entry);
        }
    }
    return drives;
}

QStringList PavoroFileBrowser::workspaceHeaders() const
{
    // The order matches the cells that appendWorkspace puts into a row.
    return {tr("Name"), tr("Manager"), tr("Members"), tr("Remaining quota"), tr("Modified"), tr("Actions")};
}

// The table sorts by whatever column its header indicates. Tiles have no header, so they sort by
// name, descending when the second entry of the sort combo is chosen.
void PavoroFileBrowser::sortWorkspaceProxy()
{
    if (_workspaceTableMode) {
        const QHeaderView *header = _workspaceTable->header();
        _workspaceProxy->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    } else {
        _workspaceProxy->sort(0, _workspaceSortCombo->currentIndex() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

void PavoroFileBrowser::fillSpacesCombo()
{
    // Kept so that the same space can be selected again after the combo has been rebuilt.
    const QString remembered = _spaceId;
    // Clearing and adding items changes the current index several times. With signals blocked,
    // selectSpace runs once, at the end, on the final choice.
    const QSignalBlocker blocker(_spacesCombo);
    _spacesCombo->clear();
    if (canUseAccount()) {
        for (const GraphApi::Space *space : spacesByName(_accountState->account()->spacesManager())) {
            const int icon = spaceIconInSection(_section, space->sortPriority());
            if (space->disabled() || icon < 0) {
                continue;
            }
            _spacesCombo->addItem(PavoroIcons::icon(icon), space->displayName());
            const int item = _spacesCombo->count() - 1;
            _spacesCombo->setItemData(item, space->id(), SpaceItemIdRole);
            _spacesCombo->setItemData(item, space->webDavUrl(), SpaceItemDavUrlRole);
            _spacesCombo->setItemData(item, space->webUrl(), SpaceItemWebUrlRole);
            _spacesCombo->setItemData(item, space->driveId(), SpaceItemDriveIdRole);
        }
    }
    const int match = _spacesCombo->findData(remembered, SpaceItemIdRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With spaces A, B and C and B remembered, index 1 is restored. If B is gone the first entry
    // is taken and selectSpace treats it as a new place; an empty combo gets -1.
    _spacesCombo->setCurrentIndex(match >= 0 ? match : (_spacesCombo->count() > 0 ? 0 : -1));
    // A single space needs no chooser; Favorites and Shares span spaces.
    const bool acrossSpaces = _section == Section::Favorites || _section == Section::Shares;
    _spacesCombo->setVisible(!acrossSpaces && _spacesCombo->count() >= 2);
    _spacesCombo->setEnabled(canUseAccount() && _spacesCombo->count() > 0);
    selectSpace();
}

// Takes over the space chosen in the combo. The same space with the same address merely refreshes
// labels and actions and keeps folder and search; anything else, including no space at all, stops
// the running work, resets to the root and calls refresh.
void PavoroFileBrowser::selectSpace()
{
    updateEmptyState();
    _statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString id = _spacesCombo->currentData(SpaceItemIdRole).toString();
    QUrl davUrl = _spacesCombo->currentData(SpaceItemDavUrlRole).toUrl();
    if (!davUrl.isEmpty()) {
        // The path is read decoded and written back in decoded mode, so a percent sign in a name
        // stays literal: "a%2520b" decodes to "a%20b" and is encoded back, not taken for a space.
        // Without the trailing slash, the comparison below sees equal addresses as equal.
        davUrl.setPath(withoutTrailingSlash(davUrl.path(QUrl::FullyDecoded)), QUrl::DecodedMode);
    }
    _spaceWebUrl = _spacesCombo->currentData(SpaceItemWebUrlRole).toUrl();
    _driveId = _spacesCombo->currentData(SpaceItemDriveIdRole).toString();
    _title = _spacesCombo->currentText().isEmpty() ? _heading->text() : _spacesCombo->currentText();
    _spacesCombo->setToolTip(_spacesCombo->currentText());
    // An empty id never takes this shortcut, so losing the last space also goes through refresh.
    if (!id.isEmpty() && id == _spaceId && davUrl == _spaceDavUrl) {
        updateBreadcrumbs();
        updateActions();
        return;
    }
    // Work for the old space is stopped while _spaceId and _spaceDavUrl still describe it.
    cancelLoading();
    closePreview();
    cancelDownload();
    if (_uploading || _emptyingTrash) {
        cancelOperation();
    }
    _spaceId = id;
    _spaceDavUrl = davUrl;
    _path.clear();
    if (_searchField) {
        _searchField->clear();
    }
    refresh();
}

void PavoroFileBrowser::openInBrowser()
{
    const QModelIndex row = selectedIndex();
    QUrl url = row.isValid() ? row.data(PrivateLinkRole).toUrl() : QUrl();
    // Only web addresses are opened from a row. A missing link has an empty scheme, so it falls
    // back to the space's page too.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        url = _spaceWebUrl;
    }
    Utility::openBrowser(url, this);
}

void PavoroFileBrowser::retranslate()
{
    updateView();
    updateActions();
    updateSelectionStatus();
    // Needed here because updateView sets these headers only while the overview is shown.
    _workspaceModel->setHorizontalHeaderLabels(workspaceHeaders());
    _fileModel->setHeaderData(0, Qt::Horizontal, tr("Name"));
    _fileModel->setHeaderData(1, Qt::Horizontal, tr("Size"));
    _fileModel->setHeaderData(2, Qt::Horizontal, _section == Section::Trash ? tr("Deleted") : tr("Modified"));
    _fileModel->setHeaderData(3, Qt::Horizontal, tr("Shared by"));
    _sharedWithMeButton->setText(tr("Shared with me"));
    _sharedWithOthersButton->setText(tr("Shared with others"));
    _sharedViaLinkButton->setText(tr("Shared via link"));
    _openButton->setText(tr("Open"));
    _downloadButton->setText(tr("Download"));
    _shareButton->setText(tr("Share"));
    _restoreButton->setText(tr("Restore"));
    _emptyTrashButton->setText(tr("Empty trash"));
}

void PavoroFileBrowser::onAccountStateChanged()
{
    if (canUseAccount()) {
        updateView();
        // If the space did not change, updateView has kept the old rows, so a new listing is
        // requested here. A listing already under way is left alone instead of being started
        // twice.
        if (!_spaceDavUrl.isEmpty() && !_listingJob) {
            refresh();
        }
        return;
    }
    leaveAccount(true);
}

void PavoroFileBrowser::onSpacesUpdated()
{
    updateView();
    // The extra catalogue is asked for only while disabled workspaces are included.
    if (_includeDisabledWorkspaces && canUseAccount()) {
        _workspaceActions->refreshAccess();
    }
}

// Empties the page when the account can no longer be used. With explain the user is told to sign
// in; the destroyed handler passes false.
void PavoroFileBrowser::leaveAccount(bool explain)
{
    // An open confirmation would act for an account that can no longer be used.
    if (_confirmation) {
        _confirmation->reject();
    }
    cancelLoading();
    cancelDownload();
    closePreview();
    _previewCopies.clear();
    _previewCopyOrder.clear();
    // Unlike leavePlace, this cancels without conditions, because even a single-item operation
    // depends on the account.
    cancelOperation();
    _fileModel->removeRows(0, _fileModel->rowCount());
    _workspaceModel->removeRows(0, _workspaceModel->rowCount());
    clearSpace();
    if (explain) {
        setActivity(tr("Sign in to browse your files. You can open synced folders from Sync."));
    }
    updateActions();
}

void PavoroFileBrowser::setViewMode(int mode, bool save)
{
    // A persistent index stays tied to its row, so the selected item can be scrolled into view
    // once the layout has changed.
    const QPersistentModelIndex selected = selectedIndex();
    closePreview();
    // Pictures made for the old size are given up and the type icons come back first;
    // scheduleThumbnails at the end asks for pictures in the new size.
    _thumbnails->clear(false);
    restoreTypeIcons();
    _viewMode = mode;
    _thumbnails->setSize(mode == tilesMode ? 256 : 64);

    _fileTable->setProperty(BrowserNames::condensedProperty, mode == condensedMode);
    // The condensed look depends on the property just set, so the style has to be reapplied.
    repolish(_fileTable);
    _fileTable->setIconSize(mode == condensedMode ? QSize(20, 20) : QSize(32, 32));
    _fileTable->doItemsLayout();
    _fileViews->setCurrentWidget(mode == tilesMode ? static_cast<QWidget *>(_fileTiles) : _fileTable);
    _viewModeButton->setIcon(PavoroIcons::icon(mode == tilesMode ? workspaceIcon : tableIcon));
    checkEntryWithData(_viewModeButton->menu(), mode);

    // Saved as a word rather than as the mode number.
    if (save) {
        const QString value = mode == tilesMode ? QStringLiteral("tiles") : mode == condensedMode ? QStringLiteral("condensed") : QStringLiteral("default");
        storePreference(QStringLiteral("viewMode"), value);
    }
    updateEmptyState();
    QAbstractItemView *view = activeView();
    if (selected.isValid()) {
        view->scrollTo(selected, QAbstractItemView::EnsureVisible);
    }
    view->setFocus();
    scheduleThumbnails();
}

void PavoroFileBrowser::restoreTypeIcons()
{
    for (const QPersistentModelIndex &row : std::as_const(_thumbnailRows)) {
        // The row may have been removed since its thumbnail was set.
        if (!row.isValid()) {
            continue;
        }
        // The remembered indexes can belong to the proxy or to the source model, while the data is
        // written to the source.
        const QModelIndex source = row.model() == _filesProxy ? _filesProxy->mapToSource(row) : QModelIndex(row);
        if (source.model() != _fileModel) {
            continue;
        }
        _fileModel->setData(source, false, HasThumbnailRole);
        _fileModel->setData(source, PavoroIcons::fileTypeIcon(source.data().toString(), source.data(IsFolderRole).toBool()), Qt::DecorationRole);
    }
    _thumbnailRows.clear();
}

void PavoroFileBrowser::storePreference(const QString &key, const QString &value)
{
    if (auto settings = ConfigFile::settingsToChange(preferencesGroup, key)) {
        settings->setValue(key, value);
    }
    PavoroToast::show(this, tr("Preference saved."), 0);
}

void PavoroFileBrowser::setWorkspaceViewMode(bool table, bool save)
{
    // Sorting below moves rows, so the selection is held in persistent indexes, which follow their
    // rows.
    QList<QPersistentModelIndex> selected;
    for (const QModelIndex &row : selectedWorkspaceIndexes()) {
        selected.append(row);
    }
    _workspaceTableMode = table;
    sortWorkspaceProxy();
    _workspaceViews->setCurrentWidget(table ? static_cast<QWidget *>(_workspaceTable) : _workspaceTiles);
    _workspaceSelectionRow->setVisible(!table);
    _workspaceControls->findChild<QWidget *>(BrowserNames::workspaceRule)->setVisible(!table);
    _workspaceViewModeButton->setIcon(PavoroIcons::icon(table ? tableIcon : workspaceIcon));
    checkEntryWithData(_workspaceViewModeButton->menu(), table);

    QItemSelectionModel *selection = _workspaceTiles->selectionModel();
    selection->clearSelection();
    // The rows are put back into the tiles' selection model whichever view is now shown.
    for (const QPersistentModelIndex &row : std::as_const(selected)) {
        if (row.isValid()) {
            selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    if (save) {
        storePreference(QStringLiteral("workspaceViewMode"), table ? QStringLiteral("table") : QStringLiteral("tiles"));
    }
    if (isWorkspacesOverview()) {
        activeView()->setFocus();
    }
    updateWorkspaceAreaHeight();
}

// The view that takes focus and scrolling: table or tiles in the overview, otherwise the file
// tiles or the file table. The default and condensed modes share the table.
QAbstractItemView *PavoroFileBrowser::activeView() const
{
    if (isWorkspacesOverview()) {
        if (_workspaceTableMode) {
            return _workspaceTable;
        }
        if (_workspaceTiles) {
            return _workspaceTiles;
        }
    }
    if (_viewMode == tilesMode) {
        return _fileTiles;
    }
    return _fileTable;
}

void PavoroFileBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateInfoPanel();
    scheduleThumbnails();
}

void PavoroFileBrowser::hideEvent(QHideEvent *event)
{
    showFileActions(false, false);
    if (_itemPropertiesJob) {
        _itemPropertiesJob->abort();
    }
    // Shown again, the panel reads the shares anew.
    takeAndAbort(_accessListJob);
    _accessListRow = QPersistentModelIndex();
    // The member is emptied before the abort, so anything the abort sets off no longer finds a
    // current job there.
    if (QPointer<AbstractNetworkJob> versions = _versionsJob) {
        _versionsJob.clear();
        versions->abort();
    }
    _workspaceActions->cancel();
    closeWorkspaceDialogWindows();
    // A hidden page may never get the mouse release that would end a check box press.
    _pressedViewport.clear();
    if (_confirmation) {
        _confirmation->reject();
    }
    // Uploads and downloads to a chosen file go on while the page is hidden.
    if (_emptyingTrash) {
        cancelOperation();
    }
    // Pending thumbnail work is dropped while nothing can be seen; showEvent schedules it again.
    _thumbnailTimer->stop();
    _thumbnails->clear(false);
    closePreview();
    _previewCopies.clear();
    _previewCopyOrder.clear();
    QWidget::hideEvent(event);
}

// Mouse events of an item view arrive at its viewport, so the filter has to trace the view from
// there. Null means that the watched object is not one of these viewports.
QAbstractItemView *PavoroFileBrowser::viewOfViewport(const QObject *viewport) const
{
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(_fileTable), static_cast<QAbstractItemView *>(_fileTiles),
             static_cast<QAbstractItemView *>(_workspaceTiles), static_cast<QAbstractItemView *>(_workspaceTable)}) {
        if (view && view->viewport() == viewport) {
            return view;
        }
    }
    return nullptr;
}

// The clickable area, which has to agree with where the box is painted. For an item at (100, 200),
// file tiles give an 18-pixel box at (115, 215). Workspace tiles start from (118, 218) and grow by
// 4 on each side, giving 26 pixels at (114, 214). A table row 40 high gives (108, 211), centred
// vertically.
QRect PavoroFileBrowser::checkBoxRect(const QAbstractItemView *view, const QRect &item) const
{
    if (view == _fileTiles) {
        return QRect(item.left() + 15, item.top() + 15, checkBoxSize, checkBoxSize);
    }
    if (view == _workspaceTiles) {
        return QRect(item.left() + 18, item.top() + 18, checkBoxSize, checkBoxSize).adjusted(-4, -4, 4, 4);
    }
    return QRect(item.left() + 8, item.top() + item.height() / 2 - 9, checkBoxSize, checkBoxSize);
}

bool PavoroFileBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _workspacePage && event->type() == QEvent::Resize) {
        updateWorkspaceAreaHeight();
    }
    QAbstractItemView *view = viewOfViewport(watched);
    if (!view) {
        return QWidget::eventFilter(watched, event);
    }
    // Asked first, so that the rest of a click begun on a check box never reaches the view.
    if (watched == _pressedViewport && continuesCheckBoxPress(event)) {
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick double click arrives as this type. On a box it is swallowed
    // without toggling again, so the item is not opened; elsewhere the view handles it as usual.
    case QEvent::MouseButtonDblClick:
        return pressOnCheckBox(view, static_cast<QMouseEvent *>(event));
    case QEvent::Resize:
    case QEvent::Show:
        scheduleThumbnails();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Follows a press that began on a check box until it ends. True means the event is swallowed;
// other events go on, some of them ending the press.
bool PavoroFileBrowser::continuesCheckBoxPress(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            _pressedViewport.clear();
            return true;
        }
        return false;
    case QEvent::MouseMove:
        // Moves with the button held are kept from the view, so they cannot start a drag or extend
        // the selection.
        if (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) {
            return true;
        }
        // The button is up although no release was seen, so the press is over and this move
        // belongs to the view.
        _pressedViewport.clear();
        return false;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
        // The release may never arrive after these events, so the press ends here, while the event
        // itself is still delivered.
        _pressedViewport.clear();
        return false;
    default:
        return false;
    }
}

bool PavoroFileBrowser::pressOnCheckBox(QAbstractItemView *view, QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = view->indexAt(pos);
    // Only a left click within the box of the first column counts. Any other press forgets an
    // earlier box press and goes to the view.
    const bool onBox = event->button() == Qt::LeftButton && index.isValid() && index.column() == 0
        && checkBoxRect(view, view->visualRect(index)).contains(pos);
    if (!onBox) {
        _pressedViewport.clear();
        return false;
    }
    // The whole click belongs to the box: its release and moves must not reach the view.
    _pressedViewport = view->viewport();
    // While the Select all box is disabled the click is still swallowed, but it changes nothing.
    if (event->type() == QEvent::MouseButtonPress && _selectAllBox->isEnabled()) {
        view->setFocus();
        // Moves the current index without touching the selection. The toggle that follows then
        // flips this one row and leaves the other selected rows as they are.
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        view->selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    }
    return true;
}

} // namespace VXS
