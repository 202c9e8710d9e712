// Construction of the file browser page and its widget tree.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "browserroles.h"
#include "filerowdelegate.h"
#include "filesproxy.h"
#include "filetiledelegate.h"
#include "gui/widgets/pavoromenu.h"
#include "pavoroincomingsharesnotifier.h"
#include "previewsessions.h"
#include "searchfield.h"
#include "selectallcheckbox.h"
#include "spaceitemdelegate.h"
#include "workspacecarddelegate.h"
#include "workspaceheader.h"
#include "workspacetabledelegate.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/flowlayout.h"
#include "gui/widgets/iconlabel.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/weightedpushbutton.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavoropdfpreview.h"
#include "gui/workspaces/pavorothumbnails.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QActionGroup>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // Both are in milliseconds and go to a QTimer: the first to one that repeats, the second to a
    // single-shot one, where a start() during the 40 ms begins the wait anew.
    constexpr int uploadProgressInterval = 1000;
    constexpr int thumbnailBatchDelay = 40;

    // A dynamic property marks the button as one of a kind, leaving its object name free to tell
    // it from the others.
    void markToolbarButton(QWidget *widget)
    {
        widget->setProperty(BrowserNames::toolbarButtonProperty, true);
    }

    /** A horizontal box on a new widget of the page, without margins. */
    QHBoxLayout *rowOn(QWidget *widget, int spacing)
    {
        // Given the widget as parent, the layout installs itself on it and belongs to it, so the
        // widget must not have a layout yet.
        auto *layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        return layout;
    }

    // The data holds the value an entry stands for, such as 2 for the tiles view, so code need not
    // go by the translated text. Only one entry stays checked if the caller made the group
    // exclusive, as the callers here do.
    QAction *addCheckableEntry(QMenu *menu, QActionGroup *group, const QString &text, const QString &objectName, const QVariant &data)
    {
        auto *action = menu->addAction(text);
        action->setObjectName(objectName);
        action->setCheckable(true);
        action->setData(data);
        group->addAction(action);
        return action;
    }

    /**
     * The block above a list of the Workspaces and Shares sections: the filter row, which goes on onto a second
     * line where the page is too narrow for it. The filters follow; finishFilterRow() ends it with the search field.
     */
    FlowLayout *addFilterBlock(QWidget *block)
    {
        // Becomes the block's own layout. buildWorkspaceControls and buildSharesControls fetch it
        // back with layout() to put more rows under the filters, and the former casts it to
        // QVBoxLayout, so the type has to stay.
        auto *outer = new QVBoxLayout(block);
        outer->setContentsMargins(0, 8, 0, 0);
        outer->setSpacing(16);
        auto *filterRow = new FlowLayout;
        filterRow->setHorizontalSpacing(10);
        filterRow->setVerticalSpacing(8);
        filterRow->addWidget(new IconLabel(PavoroIcons::icon(37), QSize(22, 22), block));
        // A free function has no tr() of the page, so the context is written out. It has to be the
        // page's class name with its namespace, or the text is looked up in the wrong context and
        // stays untranslated.
        filterRow->addWidget(new QLabel(QCoreApplication::translate("VXS::PavoroFileBrowser", "Filter:"), block));
        outer->addLayout(filterRow);
        return filterRow;
    }

    /** Ends the filter row with the search field under its "Search" label, at the right end of the line it falls on. */
    void finishFilterRow(FlowLayout *filterRow, QWidget *block, QLineEdit *search)
    {
        auto *searchBlock = new QWidget(block);
        auto *column = new QVBoxLayout(searchBlock);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *searchLabel = new QLabel(QCoreApplication::translate("VXS::PavoroFileBrowser", "Search"), searchBlock);
        searchLabel->setBuddy(search);
        column->addWidget(searchLabel);
        // The field comes in as a child of the block and moves into the column with its label, so
        // that the two wrap to a new line together.
        search->setParent(searchBlock);
        search->setClearButtonEnabled(true);
        search->setMinimumHeight(30);
        search->setFixedWidth(224);
        column->addWidget(search);
        filterRow->addTrailingWidget(searchBlock, Qt::AlignBottom);
    }

    /** The settings both tile views share: wrapped icon mode on a fixed grid, scrolled per pixel. */
    void setUpTileView(QListView *view, QAbstractItemView::SelectionBehavior behavior, const QSize &grid)
    {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(behavior);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setViewMode(QListView::IconMode);
        // Lays the tiles out again on a resize, so the number of columns follows the width: with a
        // 208 px grid a viewport 1000 px wide has room for 4, one 1100 px wide for 5.
        view->setResizeMode(QListView::Adjust);
        // Icon mode would otherwise let the user drag the tiles about; Static keeps each in its
        // grid cell.
        view->setMovement(QListView::Static);
        view->setFlow(QListView::LeftToRight);
        view->setWrapping(true);
        view->setGridSize(grid);
        view->setUniformItemSizes(true);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    QFrame *horizontalRule(QWidget *parent, const QString &objectName)
    {
        auto *rule = new QFrame(parent);
        rule->setObjectName(objectName);
        rule->setFrameShape(QFrame::HLine);
        return rule;
    }
}

// One line of the sort menu. text is the English source that QT_TRANSLATE_NOOP only marks for the
// translation tools; buildToolbar passes it to tr() when it builds the menu. key stays the same in
// every language.
struct SortEntry
{
    const char *text;
    const char *key;
};

// Index order is the stored "sortMode" contract; keys are what the settings hold.
static const SortEntry sortTable[] = {
    {QT_TRANSLATE_NOOP("VXS::PavoroFileBrowser", "Recent"), "recent"},
    {QT_TRANSLATE_NOOP("VXS::PavoroFileBrowser", "A-Z"), "nameAscending"},
    {QT_TRANSLATE_NOOP("VXS::PavoroFileBrowser", "Z-A"), "nameDescending"},
    {QT_TRANSLATE_NOOP("VXS::PavoroFileBrowser", "Newest"), "newest"},
    {QT_TRANSLATE_NOOP("VXS::PavoroFileBrowser", "Oldest"), "oldest"},
    {QT_TRANSLATE_NOOP("VXS::PavoroFileBrowser", "Largest"), "largest"},
    {QT_TRANSLATE_NOOP("VXS::PavoroFileBrowser", "Smallest"), "smallest"},
};

// Builds the widget tree first, connects it next and restores the preferences last, so that
// changes made while restoring meet connected slots. The order of the build steps matters:
// buildHeading makes the refresh button that buildToolbar moves, and buildModelsAndViews returns
// the splitter that buildBottomRows passes on to buildDetailsPanel. The steps that take page
// append to the same vertical layout, so their order is also the order on screen from top to
// bottom.
PavoroFileBrowser::PavoroFileBrowser(AccountState *accountState, QWidget *parent)
    : QWidget(parent)
    , _accountState(accountState)
{
    setObjectName(BrowserNames::page);
    cleanUpPreviewSessions();

    auto *browserPage = buildPageStack();
    auto *page = new QVBoxLayout(browserPage);
    page->setContentsMargins(20, 18, 20, 16);
    page->setSpacing(10);
    buildTopRow(page);
    buildHeading();
    createWorkspaceActions();
    buildHeaderRow(page);
    buildWorkspaceControls(page);
    buildSharesControls(page);
    buildBreadcrumbs(page);
    auto *content = buildModelsAndViews(page);
    buildBottomRows(page, content);
    createThumbnails();
    connectThumbnails();
    connectOpening();
    connectPreviews();
    connectChildObjects();
    connectSyncRuns();
    connectHeaderRow();
    connectSearch();
    connectCatalogue();
    connectItemActions();
    connectOperations();
    connectAccount();
    connectActionState();
    connectViewState();
    connectSorting();
    connectSharesControls();
    connectFavorites();
    connectWorkspaceControls();
    restorePreferences();
    updateView();
}

// The first page added to a stacked widget is the one shown, so the browser page is up at the
// start; the two previews follow at indexes 1 and 2. The browser page is returned without a
// layout, which the constructor then gives it.
QWidget *PavoroFileBrowser::buildPageStack()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _pageStack = new QStackedWidget(this);
    outer->addWidget(_pageStack);
    auto *browserPage = new QWidget(_pageStack);
    _pageStack->addWidget(browserPage);
    _filePreview = new PavoroFilePreview(_pageStack);
    _pageStack->addWidget(_filePreview);
    _pdfPreview = new PavoroPdfPreview(_pageStack);
    _pageStack->addWidget(_pdfPreview);
    return browserPage;
}

void PavoroFileBrowser::buildTopRow(QVBoxLayout *page)
{
    auto *row = new QHBoxLayout;
    _searchField = new SearchField(tr("Search"), tr("Clear search"), this);
    _searchField->setObjectName(BrowserNames::search);
    _searchField->setPlaceholderText(tr("Search this folder"));
    _searchField->setAccessibleName(tr("Search this folder"));
    row->addWidget(_searchField, 1);

    _newButton = new QPushButton(tr("New"), this);
    _newButton->setObjectName(BrowserNames::newButton);
    _newButton->setProperty(BrowserNames::primaryProperty, true);
    _newButton->setProperty(BrowserNames::menuButtonProperty, true);
    _newButton->setMinimumWidth(96);
    _newButton->setIcon(PavoroIcons::icon(0, true));
    auto *newMenu = createMenu(_newButton);
    newMenu->setObjectName(BrowserNames::newMenu);
    _newFolderAction = newMenu->addAction(tr("New folder"));
    _newFolderAction->setIcon(PavoroIcons::icon(4));
    _uploadFileAction = newMenu->addAction(tr("Upload file"));
    _uploadFileAction->setIcon(PavoroIcons::icon(8));
    _newButton->setMenu(newMenu);
    row->addWidget(_newButton);
    // The widgets above were made with this as parent. Adding the row to the page's layout moves
    // them to the browser page, so they disappear with it when the stack shows a preview.
    page->addLayout(row);
}

// Creates three widgets without placing them. buildHeaderRow puts the heading and the space
// chooser into its row, and buildToolbar, called from there, takes the refresh button, so this
// step has to come before.
void PavoroFileBrowser::buildHeading()
{
    _heading = new QLabel(tr("Personal"), this);
    _heading->setObjectName(BrowserNames::heading);
    _heading->setTextFormat(Qt::PlainText);
    QFont font = _heading->font();
    font.setPointSize(13);
    font.setBold(true);
    _heading->setFont(font);

    _spacesCombo = new PavoroComboBox(this);
    _spacesCombo->setObjectName(BrowserNames::spaces);
    _spacesCombo->setProperty(BrowserNames::comboProperty, true);
    _spacesCombo->setAccessibleName(tr("Choose a space"));
    _spacesCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _spacesCombo->setMinimumWidth(144);
    _spacesCombo->setMaximumWidth(240);
    _spacesCombo->setFixedHeight(34);
    _spacesCombo->setIconSize(QSize(16, 16));
    auto *popup = new QListView(_spacesCombo);
    popup->setObjectName(BrowserNames::spacesPopup);
    popup->setFrameShape(QFrame::NoFrame);
    popup->setUniformItemSizes(true);
    popup->setSpacing(2);
    popup->setMinimumWidth(180);
    popup->setTextElideMode(Qt::ElideRight);
    popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _spacesCombo->setView(popup);
    // The combo box hands the delegate on to its popup view, so the view has to be in place first
    // or the delegate would go to the default one.
    _spacesCombo->setItemDelegate(new SpaceItemDelegate(_spacesCombo));
    _spacesCombo->setMaxVisibleItems(8);

    _refreshButton = new QPushButton(tr("Refresh"), this);
    // Only the icon is to show, which buildToolbar sets along with the accessible name that stands
    // in for the missing text.
    _refreshButton->setText(QString());
}

void PavoroFileBrowser::createWorkspaceActions()
{
    _workspaceActions = new PavoroWorkspaceActions(_accountState, this);
    _incomingSharesNotifier = new PavoroIncomingSharesNotifier(_accountState, this);
    // Without an account there is no state to follow. With one, any change of its state runs
    // closeWorkspaceDialogs.
    if (_accountState) {
        connect(_accountState, &AccountState::stateChanged, this, &PavoroFileBrowser::closeWorkspaceDialogs);
    }
    connect(_workspaceActions, &PavoroWorkspaceActions::descriptionLoaded, this, &PavoroFileBrowser::editWorkspaceDescription);
}

// One row serves several sections of the page: the parts meant for only some of them start hidden,
// and a hidden widget takes no room in the layout. Widgets added before the stretch sit at the
// left, those after it at the right. The members made by the build calls inside have to exist
// before they are added, hence the calls right in between.
void PavoroFileBrowser::buildHeaderRow(QVBoxLayout *page)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->setAlignment(Qt::AlignVCenter);

    _workspaceBulkBar = new QWidget(this);
    _workspaceBulkBar->setObjectName(BrowserNames::workspaceBulkActions);
    auto *bulkRow = rowOn(_workspaceBulkBar, 8);
    _bulkDownloadAction = addBulkWorkspaceAction(bulkRow, tr("Download"), QStringLiteral("download"), 6);
    _bulkDuplicateAction = addBulkWorkspaceAction(bulkRow, tr("Duplicate"), QStringLiteral("duplicate"), 10);
    _bulkQuotaAction = addBulkWorkspaceAction(bulkRow, tr("Edit quota"), QStringLiteral("quota"), 38);
    _bulkDisableAction = addBulkWorkspaceAction(bulkRow, tr("Disable"), QStringLiteral("disable"), 39);
    _bulkEnableAction = addBulkWorkspaceAction(bulkRow, tr("Enable"), QStringLiteral("restore"), 40);
    _bulkDeleteAction = addBulkWorkspaceAction(bulkRow, tr("Delete"), QStringLiteral("delete"), 12);
    _bulkCancelButton = new QToolButton(_workspaceBulkBar);
    _bulkCancelButton->setText(tr("Cancel"));
    bulkRow->addWidget(_bulkCancelButton);
    _workspaceBulkBar->hide();
    row->addWidget(_workspaceBulkBar);

    row->addWidget(_heading);
    _workspaceTitleDivider = new QFrame(this);
    _workspaceTitleDivider->setObjectName(BrowserNames::workspaceTitleDivider);
    _workspaceTitleDivider->setFrameShape(QFrame::VLine);
    _workspaceTitleDivider->setFixedHeight(20);
    _workspaceTitleDivider->hide();
    row->addWidget(_workspaceTitleDivider);

    _learnWorkspacesButton = new QPushButton(tr("Learn about workspaces"), this);
    _learnWorkspacesButton->setObjectName(BrowserNames::learnWorkspaces);
    _learnWorkspacesButton->setFixedHeight(32);
    _learnWorkspacesButton->setCursor(Qt::PointingHandCursor);
    _learnWorkspacesButton->setIcon(PavoroIcons::icon(41));
    _learnWorkspacesButton->setIconSize(QSize(16, 16));
    _learnWorkspacesButton->hide();
    row->addWidget(_learnWorkspacesButton);

    buildSharesNav();
    buildShareDirection();
    row->addWidget(_shareDirectionButton);
    row->addWidget(_spacesCombo);
    row->addStretch(1);
    row->addWidget(_sharesNav);
    buildToolbar();
    row->addWidget(_toolbar);
    buildWorkspaceHeaderActions();
    row->addWidget(_workspaceHeaderActions);
    page->addLayout(row);
}

// title is what the user sees, while action is the fixed name passed to runBulkWorkspaceAction and
// the end of the object names: "quota" gives workspaceBulkPrefix + "quota" for the action and the
// same with "Button" for its button. The two need not match: the entry titled Enable runs
// "restore".
QAction *PavoroFileBrowser::addBulkWorkspaceAction(QHBoxLayout *bulkRow, const QString &title, const QString &action, int iconKind)
{
    auto *bulkAction = new QAction(PavoroIcons::icon(iconKind), title, this);
    bulkAction->setObjectName(BrowserNames::workspaceBulkPrefix + action);
    auto *button = new QToolButton(_workspaceBulkBar);
    button->setDefaultAction(bulkAction);
    button->setObjectName(bulkAction->objectName() + QStringLiteral("Button"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    // A tool button follows its default action's text, icon and enabled state but not its
    // visibility, so hiding an action would leave its button standing. With the button as context
    // the connection ends when the button is deleted.
    connect(bulkAction, &QAction::changed, button, [button, bulkAction] { button->setVisible(bulkAction->isVisible()); });
    // action is a reference to the caller's temporary string, so the lambda keeps its own copy for
    // later clicks.
    connect(bulkAction, &QAction::triggered, this, [this, action] { runBulkWorkspaceAction(action); });
    bulkRow->addWidget(button);
    return bulkAction;
}

void PavoroFileBrowser::buildSharesNav()
{
    _sharesNav = new QWidget(this);
    _sharesNav->setObjectName(BrowserNames::sharesNav);
    auto *row = rowOn(_sharesNav, 8);
    const auto addTab = [this, row](const QString &text, const QString &objectName, int iconKind) {
        // The style sheet draws the chosen tab in weight 600.
        auto *button = new WeightedPushButton(PavoroIcons::icon(iconKind), text, QFont::DemiBold, _sharesNav);
        button->setObjectName(objectName);
        button->setProperty(BrowserNames::shareTabProperty, true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(36);
        row->addWidget(button);
        return button;
    };
    _sharedWithMeButton = addTab(tr("Shared with me"), BrowserNames::sharedWithMeButton, 34);
    // The menu that buildShareDirection makes starts on the same choice, so tabs and menu agree
    // from the beginning.
    _sharedWithMeButton->setChecked(true);
    _sharedWithOthersButton = addTab(tr("Shared with others"), BrowserNames::sharedWithOthersButton, 35);
    _sharedViaLinkButton = addTab(tr("Shared via link"), BrowserNames::sharedViaLinkButton, 17);

    _shareSettingsButton = new QToolButton(_sharesNav);
    _shareSettingsButton->setObjectName(BrowserNames::shareSettings);
    _shareSettingsButton->setIcon(PavoroIcons::icon(30));
    _shareSettingsButton->setIconSize(QSize(20, 20));
    _shareSettingsButton->setAutoRaise(true);
    _shareSettingsButton->setFixedSize(36, 36);
    _shareSettingsButton->setCursor(Qt::PointingHandCursor);
    _shareSettingsButton->setToolTip(tr("Share settings"));
    _shareSettingsButton->setPopupMode(QToolButton::InstantPopup);
    auto *settingsMenu = createMenu(_shareSettingsButton);
    settingsMenu->setObjectName(BrowserNames::shareSettingsMenu);
    // No member keeps this entry or the one below, so their object names are what identifies them
    // afterwards.
    auto *hidden = settingsMenu->addAction(tr("Hidden Shares"));
    hidden->setObjectName(BrowserNames::showHiddenShares);
    hidden->setCheckable(true);
    settingsMenu->addAction(tr("Reset filters"))->setObjectName(BrowserNames::resetShareFilters);
    _shareSettingsButton->setMenu(settingsMenu);
    row->addWidget(_shareSettingsButton);
    _sharesNav->hide();
}

void PavoroFileBrowser::buildShareDirection()
{
    _shareDirectionButton = new QPushButton(tr("Shared with me"), this);
    _shareDirectionButton->setObjectName(BrowserNames::shareScope);
    markToolbarButton(_shareDirectionButton);
    _shareDirectionButton->setAccessibleName(tr("Share direction"));
    // Fixed at 0 x 0, the button takes up no space even if it is shown. Its menu still holds the
    // direction, an exclusive choice with 1 for shared by me and 0 for shared with me.
    _shareDirectionButton->setFixedSize(0, 0);
    _shareDirectionButton->hide();
    auto *menu = createMenu(_shareDirectionButton);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    addCheckableEntry(menu, group, tr("Shared by me"), BrowserNames::sharedByMe, 1);
    addCheckableEntry(menu, group, tr("Shared with me"), BrowserNames::sharedWithMe, 0)->setChecked(true);
    _shareDirectionButton->setMenu(menu);
}

// Fills the toolbar from left to right. The buttons are 34 px high so that they line up, and the
// one for emptying the trash starts hidden.
void PavoroFileBrowser::buildToolbar()
{
    _toolbar = new QWidget(this);
    auto *row = rowOn(_toolbar, 8);

    _emptyTrashButton = new QPushButton(PavoroIcons::icon(12, false, QColor(QStringLiteral("#E03838"))), tr("Empty trash"), _toolbar);
    _emptyTrashButton->setObjectName(BrowserNames::emptyTrash);
    markToolbarButton(_emptyTrashButton);
    _emptyTrashButton->setFixedHeight(34);
    _emptyTrashButton->setToolTip(tr("Permanently delete all items in this space’s Deleted files."));
    _emptyTrashButton->hide();
    row->addWidget(_emptyTrashButton);

    _selectAllBox = new SelectAllCheckBox(tr("Select all"), _toolbar);
    _selectAllBox->setObjectName(BrowserNames::selectAll);
    // Gives the box a third state, partly checked, for a selection between none and all.
    _selectAllBox->setTristate(true);
    _selectAllBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _selectAllBox->setToolTip(tr("Select all files in the current results."));
    row->addWidget(_selectAllBox);
    row->addSpacing(12);

    _sortButton = new QPushButton(_toolbar);
    auto *sortLabel = new QLabel(tr("Sort by"), _toolbar);
    sortLabel->setBuddy(_sortButton);
    row->addWidget(sortLabel);
    _sortButton->setObjectName(BrowserNames::sort);
    markToolbarButton(_sortButton);
    _sortButton->setFixedHeight(34);
    auto *sortMenu = createMenu(_sortButton);
    auto *sortGroup = new QActionGroup(sortMenu);
    sortGroup->setExclusive(true);
    // Walks sortTable in order, so an entry's place in the menu equals its index in the table:
    // "A-Z" is index 1, has the key "nameAscending" as its data and is named sortPrefix plus that
    // key.
    for (const auto &entry : sortTable) {
        const QString key = QString::fromLatin1(entry.key);
        addCheckableEntry(sortMenu, sortGroup, tr(entry.text), BrowserNames::sortPrefix + key, key);
    }
    _sortButton->setMenu(sortMenu);
    row->addWidget(_sortButton);

    _refreshButton->setParent(_toolbar);
    _refreshButton->setObjectName(BrowserNames::refresh);
    markToolbarButton(_refreshButton);
    _refreshButton->setAccessibleName(tr("Refresh"));
    _refreshButton->setToolTip(tr("Refresh"));
    _refreshButton->setFixedSize(34, 34);
    _refreshButton->setIcon(PavoroIcons::icon(2));
    row->addWidget(_refreshButton);

    _viewModeButton = new QPushButton(_toolbar);
    _viewModeButton->setObjectName(BrowserNames::viewMode);
    markToolbarButton(_viewModeButton);
    _viewModeButton->setAccessibleName(tr("Change file view"));
    _viewModeButton->setToolTip(tr("Change file view"));
    _viewModeButton->setIcon(PavoroIcons::icon(29));
    _viewModeButton->setIconSize(QSize(18, 18));
    _viewModeButton->setFixedSize(48, 34);
    auto *viewMenu = createMenu(_viewModeButton);
    auto *viewGroup = new QActionGroup(viewMenu);
    viewGroup->setExclusive(true);
    // The data tells the views apart, not the place in the menu: the condensed table comes first
    // but has 1, the default table has 0 and the tiles have 2. All three share an exclusive group,
    // so checking one clears the others.
    addCheckableEntry(viewMenu, viewGroup, tr("Condensed table view"), BrowserNames::viewCondensed, 1)->setIcon(PavoroIcons::icon(29));
    addCheckableEntry(viewMenu, viewGroup, tr("Default table view"), BrowserNames::viewDefault, 0)->setIcon(PavoroIcons::icon(29));
    addCheckableEntry(viewMenu, viewGroup, tr("Tiles view"), BrowserNames::viewTiles, 2)->setIcon(PavoroIcons::icon(28));
    _viewModeButton->setMenu(viewMenu);
    row->addWidget(_viewModeButton);
}

void PavoroFileBrowser::buildWorkspaceHeaderActions()
{
    _workspaceHeaderActions = new QWidget(this);
    _workspaceHeaderActions->setObjectName(BrowserNames::workspaceHeaderActions);
    auto *row = rowOn(_workspaceHeaderActions, 8);

    _workspaceViewModeButton = new QToolButton(_workspaceHeaderActions);
    _workspaceViewModeButton->setObjectName(BrowserNames::workspaceViewMode);
    _workspaceViewModeButton->setAccessibleName(tr("Workspace view"));
    _workspaceViewModeButton->setToolTip(tr("Workspace view"));
    _workspaceViewModeButton->setIconSize(QSize(20, 20));
    _workspaceViewModeButton->setFixedSize(32, 32);
    _workspaceViewModeButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = createMenu(_workspaceViewModeButton);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    // A braced list is evaluated from left to right, so the table entry lands in the menu before
    // the tiles. The data is true for the table and false for the tiles, and the loop picks the
    // icon by it: 29 or 28, the same as in the file view's menu.
    for (auto *entry : {addCheckableEntry(menu, group, tr("Default table view"), BrowserNames::workspaceViewTable, true),
             addCheckableEntry(menu, group, tr("Tiles view"), BrowserNames::workspaceViewTiles, false)}) {
        entry->setIcon(PavoroIcons::icon(entry->data().toBool() ? 29 : 28));
        entry->setIconVisibleInMenu(true);
    }
    _workspaceViewModeButton->setMenu(menu);
    row->addWidget(_workspaceViewModeButton);

    auto *refresh = new QToolButton(_workspaceHeaderActions);
    refresh->setObjectName(BrowserNames::workspaceRefresh);
    refresh->setIcon(PavoroIcons::icon(2));
    refresh->setIconSize(QSize(20, 20));
    refresh->setAutoRaise(true);
    refresh->setFixedSize(32, 32);
    refresh->setAccessibleName(tr("Refresh"));
    refresh->setToolTip(tr("Refresh"));
    row->addWidget(refresh);
    _workspaceHeaderActions->hide();
}

void PavoroFileBrowser::buildWorkspaceControls(QVBoxLayout *page)
{
    _workspaceControls = new QWidget(this);
    _workspaceControls->setObjectName(BrowserNames::workspaceControls);
    _workspaceSearch = new QLineEdit(_workspaceControls);
    _workspaceSearch->setObjectName(BrowserNames::workspaceSearch);
    _workspaceSearch->setAccessibleName(tr("Search workspaces"));
    auto *filterRow = addFilterBlock(_workspaceControls);
    _includeDisabledButton = new QPushButton(tr("Include disabled"), _workspaceControls);
    _includeDisabledButton->setObjectName(BrowserNames::includeDisabled);
    _includeDisabledButton->setCheckable(true);
    _includeDisabledButton->setAccessibleName(tr("Include disabled"));
    _includeDisabledButton->setIconSize(QSize(16, 16));
    _includeDisabledButton->setCursor(Qt::PointingHandCursor);
    filterRow->addWidget(_includeDisabledButton);
    finishFilterRow(filterRow, _workspaceControls, _workspaceSearch);

    _workspaceSelectionRow = new QWidget(_workspaceControls);
    auto *selectionRow = rowOn(_workspaceSelectionRow, 12);
    selectionRow->setAlignment(Qt::AlignVCenter);
    _workspaceSelectAll = new SelectAllCheckBox(tr("Select all"), _workspaceSelectionRow);
    _workspaceSelectAll->setObjectName(BrowserNames::workspaceSelectAll);
    _workspaceSelectAll->setTristate(true);
    selectionRow->addWidget(_workspaceSelectAll);
    selectionRow->addSpacing(6);
    _workspaceSortCombo = new PavoroComboBox(_workspaceSelectionRow);
    auto *sortLabel = new QLabel(tr("Sort by"), _workspaceSelectionRow);
    sortLabel->setBuddy(_workspaceSortCombo);
    selectionRow->addWidget(sortLabel);
    _workspaceSortCombo->setObjectName(BrowserNames::workspaceSort);
    _workspaceSortCombo->setProperty(BrowserNames::comboProperty, true);
    // The items carry no data, so the index is the choice: 0 for A-Z, the one selected at first,
    // and 1 for Z-A.
    _workspaceSortCombo->addItems({tr("A-Z"), tr("Z-A")});
    _workspaceSortCombo->setMinimumWidth(100);
    selectionRow->addWidget(_workspaceSortCombo);
    selectionRow->addStretch(1);

    // addFilterBlock gave the block this QVBoxLayout. static_cast doesn't check the type at run
    // time, so a different layout there would break this without a message.
    auto *outer = static_cast<QVBoxLayout *>(_workspaceControls->layout());
    outer->addWidget(_workspaceSelectionRow);
    outer->addWidget(horizontalRule(_workspaceControls, BrowserNames::workspaceRule));
    _workspaceControls->hide();
    page->addWidget(_workspaceControls);
}

void PavoroFileBrowser::buildSharesControls(QVBoxLayout *page)
{
    _sharesControls = new QWidget(this);
    _sharesControls->setObjectName(BrowserNames::sharesControls);
    _shareSearch = new QLineEdit(_sharesControls);
    _shareSearch->setObjectName(BrowserNames::shareSearch);
    _shareSearch->setAccessibleName(tr("Search shares"));
    auto *filterRow = addFilterBlock(_sharesControls);
    const auto addToggle = [this, filterRow](const QString &text, const QString &objectName) {
        // The style sheet draws a checked chip in weight 600.
        auto *button = new WeightedPushButton(text, QFont::DemiBold, _sharesControls);
        button->setObjectName(objectName);
        button->setCursor(Qt::PointingHandCursor);
        filterRow->addWidget(button);
        return button;
    };
    _sharesFilterButton = addToggle(tr("Shares"), BrowserNames::shareFilterShares);
    _sharesFilterButton->setChecked(true);
    // Starts unchecked, like the entry of the same title in the share settings menu, while the
    // Shares chip beside it starts checked.
    _hiddenSharesFilterButton = addToggle(tr("Hidden Shares"), BrowserNames::shareFilterHidden);

    _shareTypeCombo = new PavoroComboBox(_sharesControls);
    _shareTypeCombo->setObjectName(BrowserNames::shareTypeFilter);
    _shareTypeCombo->setProperty(BrowserNames::comboProperty, true);
    // The first item doubles as the filter's caption and is current from the start. None of the
    // three has data, so the index tells them apart: 1 for files, 2 for folders.
    _shareTypeCombo->addItems({tr("Share Type"), tr("Files"), tr("Folders")});
    // Its items are fixed: the filter shows the whole of each (the sharers' list below may grow long instead).
    _shareTypeCombo->keepItemsWhole(110);
    filterRow->addWidget(_shareTypeCombo);
    _sharedByCombo = new PavoroComboBox(_sharesControls);
    _sharedByCombo->setObjectName(BrowserNames::shareByFilter);
    _sharedByCombo->setProperty(BrowserNames::comboProperty, true);
    _sharedByCombo->setAccessibleName(tr("Shared By"));
    _sharedByCombo->addItem(tr("Anyone"), QString());
    _sharedByCombo->setMinimumWidth(110);
    filterRow->addWidget(_sharedByCombo);
    finishFilterRow(filterRow, _sharesControls, _shareSearch);

    _sharesControls->layout()->addWidget(horizontalRule(_sharesControls, BrowserNames::sharesRule));
    _sharesControls->hide();
    page->addWidget(_sharesControls);
}

void PavoroFileBrowser::buildBreadcrumbs(QVBoxLayout *page)
{
    _breadcrumbs = new QWidget(this);
    _breadcrumbs->setObjectName(BrowserNames::breadcrumbs);
    _breadcrumbs->setAccessibleName(tr("Folder path"));
    _breadcrumbLayout = rowOn(_breadcrumbs, 4);
    // The style sheet draws the crumb of the folder shown in weight 600: measured in that weight, its name stays whole.
    _rootButton = new WeightedPushButton(PavoroIcons::icon(4), tr("Personal"), QFont::DemiBold, _breadcrumbs);
    // The root crumb is a plain button to click, so it must not keep a checked state afterwards.
    _rootButton->setCheckable(false);
    _rootButton->setObjectName(BrowserNames::root);
    _rootButton->setAccessibleName(tr("Open space root"));
    _rootButton->setProperty(BrowserNames::breadcrumbProperty, true);
    // Left-aligned until the path row adds the stretching current-folder label.
    _breadcrumbLayout->addWidget(_rootButton, 0, Qt::AlignLeft);
    page->addWidget(_breadcrumbs);
}

// The order follows what each step needs: the file model and proxy come before the two file views,
// the table before the tiles, which borrow its selection model, and the views before
// buildFileViews, which stacks them. The splitter is returned so that the constructor can hand it
// on for the details panel.
QSplitter *PavoroFileBrowser::buildModelsAndViews(QVBoxLayout *page)
{
    _fileModel = new QStandardItemModel(this);
    // buildFileTable refers to these columns by number, with Location as 3 and Actions as 4.
    // Adding or moving one here means changing the numbers there as well.
    _fileModel->setHorizontalHeaderLabels({tr("Name"), tr("Size"), tr("Modified"), tr("Location"), tr("Actions")});
    _filesProxy = new FilesProxy(this);
    _filesProxy->setSourceModel(_fileModel);
    _filesProxy->setFilterKeyColumn(0);
    _filesProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    _filesProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Sorting goes by a key of its own rather than by the shown text, in which "10 KB" would come
    // before "9 KB" because "1" is less than "9".
    _filesProxy->setSortRole(SortKeyRole);
    buildFileTable();
    buildFileTiles();
    buildWorkspaceViews();
    buildFileViews();

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(BrowserNames::fileContent);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(_fileViews);
    splitter->setStretchFactor(0, 1);
    // The stretch factor of 1 gives the splitter the page's spare height, while the other rows,
    // added without one, keep to their own.
    page->addWidget(splitter, 1);
    return splitter;
}

void PavoroFileBrowser::buildFileTable()
{
    _fileTable = new QTreeView(this);
    _fileTable->setObjectName(BrowserNames::files);
    _fileTable->setAccessibleName(tr("Files in this folder"));
    // Set before the header is configured below: a section's resize mode can only be given once
    // the model's columns exist.
    _fileTable->setModel(_filesProxy);
    _fileTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _fileTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    _fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _fileTable->setRootIsDecorated(false);
    _fileTable->setUniformRowHeights(true);
    _fileTable->setAlternatingRowColors(false);
    // Switching sorting on already sorts by the header's current indicator, so the next line puts
    // the name column in ascending order as the definite start.
    _fileTable->setSortingEnabled(true);
    _fileTable->sortByColumn(0, Qt::AscendingOrder);
    auto *header = _fileTable->header();
    // A tree view stretches its last column by default, which would widen the fixed Actions
    // column. The name column stretches instead and takes what the others leave, and Location
    // starts out hidden.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Interactive);
    header->setSectionHidden(3, true);
    header->setSectionResizeMode(4, QHeaderView::Fixed);
    header->resizeSection(4, 154);
    header->setMinimumSectionSize(70);
    _fileTable->setIconSize(QSize(32, 32));
    // The delegate reaches the page through these two callbacks: one carries out an action on a
    // row, the other tells whether that action is enabled for it. Both capture the page, so they
    // must not be called once it is gone.
    _fileTable->setItemDelegate(new FileRowDelegate(
        _fileTable, [this](const QModelIndex &row, int action) { onRowAction(row, action); },
        [this](const QModelIndex &row, int action) { return rowActionEnabled(row, action); }));
    // Lets the mouse be followed without a pressed button; otherwise moves would be reported only
    // during a drag.
    _fileTable->setMouseTracking(true);
    _fileTable->setContextMenuPolicy(Qt::CustomContextMenu);
}

void PavoroFileBrowser::buildFileTiles()
{
    _fileTiles = new QListView(this);
    _fileTiles->setObjectName(BrowserNames::tiles);
    _fileTiles->setAccessibleName(tr("Files in tiles view"));
    _fileTiles->setModel(_filesProxy);
    // Shares one selection between table and tiles, so a switch of view keeps what is selected.
    // This works only because both show the same proxy, and it has to follow setModel(), which
    // gives the view a new selection model of its own.
    _fileTiles->setSelectionModel(_fileTable->selectionModel());
    _fileTiles->setModelColumn(0);
    // A tile shows column 0 only, yet SelectRows makes a click select the entire row, as in the
    // table, so the shared selection has the same shape from either view.
    setUpTileView(_fileTiles, QAbstractItemView::SelectRows, QSize(208, 222));
    _fileTiles->setIconSize(QSize(128, 128));
    // The view doesn't own its delegate, so the tiles are passed as the parent that deletes it.
    _fileTiles->setItemDelegate(new FileTileDelegate(_fileTiles, [this](const QModelIndex &row) { onTileActions(row); }));
    _fileTiles->setMouseTracking(true);
    _fileTiles->setContextMenuPolicy(Qt::CustomContextMenu);
}

void PavoroFileBrowser::buildWorkspaceViews()
{
    _workspaceModel = new QStandardItemModel(this);
    // The header below addresses these six columns by number: 0 stretches, 1 to 4 fit their
    // contents and 5, Actions, is fixed. A new column has to be fitted into those numbers too.
    _workspaceModel->setHorizontalHeaderLabels({tr("Name"), tr("Manager"), tr("Members"), tr("Remaining quota"), tr("Modified"), tr("Actions")});
    _workspaceProxy = new QSortFilterProxyModel(this);
    _workspaceProxy->setSourceModel(_workspaceModel);
    _workspaceProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    _workspaceProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    _workspaceProxy->setSortRole(SortKeyRole);
    _workspaceProxy->setFilterKeyColumn(0);

    _workspaceTiles = new QListView(this);
    _workspaceTiles->setObjectName(BrowserNames::workspacesView);
    _workspaceTiles->setAccessibleName(tr("Workspaces catalog"));
    _workspaceTiles->setModel(_workspaceProxy);
    // SelectItems selects just the cell in column 0, while the table selects entire rows through
    // the same selection model. Two chosen workspaces are thus 2 indexes from the tiles but up to
    // 2 * 6 = 12 from the table, so count rows rather than indexes.
    setUpTileView(_workspaceTiles, QAbstractItemView::SelectItems, QSize(246, 190));
    _workspaceTiles->setItemDelegate(new WorkspaceCardDelegate(
        _workspaceTiles, [this](const QModelIndex &row) { showWorkspaceMembers(row); }, [this](const QModelIndex &row) { showWorkspaceActions(row); }));
    _workspaceTiles->setMouseTracking(true);

    _workspaceTable = new QTreeView(this);
    _workspaceTable->setObjectName(BrowserNames::workspacesTable);
    _workspaceTable->setAccessibleName(tr("Workspaces catalog"));
    _workspaceTable->setModel(_workspaceProxy);
    // As with the files, both workspace views use one proxy and one selection, and the shared
    // model has to be set after setModel().
    _workspaceTable->setSelectionModel(_workspaceTiles->selectionModel());
    _workspaceTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _workspaceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    _workspaceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _workspaceTable->setRootIsDecorated(false);
    _workspaceTable->setUniformRowHeights(true);
    auto *header = new WorkspaceHeader(_workspaceTable);
    // Replaces the tree view's own header, so it has to happen before the sections are set up, or
    // the settings would go to the header being dropped.
    _workspaceTable->setHeader(header);
    _workspaceHeaderCheckBox = header->selectAllBox();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setMinimumSectionSize(80);
    for (int section = 1; section <= 4; ++section) {
        header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(5, QHeaderView::Fixed);
    header->resizeSection(5, 60);
    _workspaceTable->setSortingEnabled(true);
    _workspaceTable->sortByColumn(0, Qt::AscendingOrder);
    _workspaceTable->setItemDelegate(new WorkspaceTableDelegate(_workspaceTable, [this](const QModelIndex &row) { showWorkspaceActions(row); }));
}

// The pages of the stack are, from 0, the file table, the file tiles, the workspace page and the
// empty state. The first one added is shown until another is chosen.
void PavoroFileBrowser::buildFileViews()
{
    _fileViews = new QStackedWidget(this);
    _fileViews->setObjectName(BrowserNames::fileViews);
    _fileViews->addWidget(_fileTable);
    _fileViews->addWidget(_fileTiles);

    _workspacePage = new QWidget(_fileViews);
    auto *workspaceLayout = new QVBoxLayout(_workspacePage);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->setSpacing(10);
    _workspaceViews = new QStackedWidget(_workspacePage);
    // The order is the reverse of the file views: here the tiles are page 0 and the table is page
    // 1.
    _workspaceViews->addWidget(_workspaceTiles);
    _workspaceViews->addWidget(_workspaceTable);
    workspaceLayout->addWidget(_workspaceViews, 1);
    _workspaceCountLabel = new QLabel(_workspacePage);
    _workspaceCountLabel->setObjectName(BrowserNames::workspaceCount);
    _workspaceCountLabel->setTextFormat(Qt::PlainText);
    _workspaceCountLabel->setAlignment(Qt::AlignCenter);
    _workspaceCountLabel->setWordWrap(true);
    workspaceLayout->addWidget(_workspaceCountLabel);
    // The views stop at their content; the count follows right under them.
    workspaceLayout->addStretch(0);
    _fileViews->addWidget(_workspacePage);

    _emptyState = new QWidget(_fileViews);
    _emptyState->setObjectName(BrowserNames::emptyState);
    auto *emptyLayout = new QVBoxLayout(_emptyState);
    emptyLayout->setAlignment(Qt::AlignCenter);
    emptyLayout->setSpacing(16);
    _emptyIcon = new QLabel(_emptyState);
    _emptyIcon->setObjectName(BrowserNames::emptyIcon);
    _emptyIcon->setAlignment(Qt::AlignCenter);
    _emptyIcon->setFixedSize(72, 72);
    _emptyIcon->setPixmap(PavoroIcons::icon(34).pixmap(72, 72));
    emptyLayout->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
    _emptyText = new QLabel(tr("No shares"), _emptyState);
    _emptyText->setObjectName(BrowserNames::emptyText);
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _emptyText->setMaximumWidth(520);
    emptyLayout->addWidget(_emptyText, 0, Qt::AlignHCenter);
    _fileViews->addWidget(_emptyState);

    _workspacePage->installEventFilter(this);
    // The casts give the braced list one element type, as QTreeView and QListView pointers don't
    // agree on one by themselves.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(_fileTable), static_cast<QAbstractItemView *>(_fileTiles),
             static_cast<QAbstractItemView *>(_workspaceTiles), static_cast<QAbstractItemView *>(_workspaceTable)}) {
        // Mouse, wheel and paint events of a scroll area go to its viewport, so a filter on the
        // view itself would miss them.
        view->viewport()->installEventFilter(this);
    }
}

// Adds three rows under the file views: the status with the action buttons, the upload details,
// and the progress bar with its cancel button. buildItemActions and buildDetailsPanel are called
// from here too, before the first row joins the page, and the details panel is given the splitter
// instead of the page's layout.
void PavoroFileBrowser::buildBottomRows(QVBoxLayout *page, QSplitter *content)
{
    auto *bottomRow = new QHBoxLayout;
    _statusLabel = new QLabel(this);
    _statusLabel->setObjectName(BrowserNames::status);
    _statusLabel->setTextFormat(Qt::PlainText);
    _statusLabel->setWordWrap(true);
    bottomRow->addWidget(_statusLabel, 1);
    _openButton = new QPushButton(PavoroIcons::icon(5), tr("Open"), this);
    _openButton->setObjectName(BrowserNames::open);
    bottomRow->addWidget(_openButton);
    _downloadButton = new QPushButton(PavoroIcons::icon(6, true), tr("Download"), this);
    _downloadButton->setObjectName(BrowserNames::download);
    _downloadButton->setProperty(BrowserNames::primaryProperty, true);
    bottomRow->addWidget(_downloadButton);
    _shareButton = new QPushButton(PavoroIcons::icon(34), tr("Share"), this);
    _shareButton->setObjectName(BrowserNames::share);
    _shareButton->setCursor(Qt::PointingHandCursor);
    _shareButton->hide();
    bottomRow->addWidget(_shareButton);
    _restoreButton = new QPushButton(PavoroIcons::icon(13, true), tr("Restore"), this);
    _restoreButton->setObjectName(BrowserNames::restore);
    _restoreButton->setProperty(BrowserNames::primaryProperty, true);
    _restoreButton->hide();
    bottomRow->addWidget(_restoreButton);

    buildItemActions();
    buildDetailsPanel(content);
    page->addLayout(bottomRow);

    _uploadDetailsLabel = new QLabel(this);
    _uploadDetailsLabel->setObjectName(BrowserNames::uploadDetails);
    _uploadDetailsLabel->setAccessibleName(tr("Upload details"));
    _uploadDetailsLabel->setTextFormat(Qt::PlainText);
    _uploadDetailsLabel->setWordWrap(true);
    _uploadDetailsLabel->hide();
    page->addWidget(_uploadDetailsLabel);
    _uploadProgressTimer = new QTimer(this);
    _uploadProgressTimer->setObjectName(BrowserNames::uploadProgressTimer);
    _uploadProgressTimer->setInterval(uploadProgressInterval);
    // Once started, the timer ticks every second until it is stopped; it is not started here.
    _uploadProgressTimer->setSingleShot(false);

    auto *progressRow = new QHBoxLayout;
    _transferProgress = new QProgressBar(this);
    _transferProgress->setObjectName(BrowserNames::transferProgress);
    _transferProgress->setAccessibleName(tr("Download progress"));
    _transferProgress->hide();
    progressRow->addWidget(_transferProgress, 1);
    _cancelDownloadButton = new QPushButton(PavoroIcons::icon(18), tr("Cancel download"), this);
    _cancelDownloadButton->setObjectName(BrowserNames::cancelDownload);
    _cancelDownloadButton->hide();
    progressRow->addWidget(_cancelDownloadButton);
    page->addLayout(progressRow);

    // Runs once the buttons made by buildTopRow, buildHeading, buildBreadcrumbs and this method
    // all exist. The list works only while the members share one pointer type.
    for (auto *button : {_newButton, _refreshButton, _rootButton, _openButton, _downloadButton, _shareButton, _restoreButton, _cancelDownloadButton}) {
        button->setIconSize(QSize(20, 20));
    }
    // These two take smaller icons, set after the loop, which would otherwise put them back to 20
    // px.
    _refreshButton->setIconSize(QSize(18, 18));
    _rootButton->setIconSize(QSize(18, 18));
}

void PavoroFileBrowser::buildItemActions()
{
    const auto makeAction = [this](const QString &text, const QIcon &icon, const QString &objectName = {}, const QString &toolTip = {}) {
        // The page is the parent, not the menu, so an action can appear in more than one menu and
        // doesn't vanish with any of them.
        auto *action = new QAction(icon, text, this);
        action->setObjectName(objectName);
        if (!toolTip.isEmpty()) {
            action->setToolTip(toolTip);
        }
        return action;
    };
    _actionsMenu = createMenu(this);
    _actionsMenu->setObjectName(BrowserNames::actionsMenu);
    _shareAction = makeAction(tr("Share"), PavoroIcons::icon(34), BrowserNames::shareAction, tr("Share this item with other users"));
    _renameAction = makeAction(tr("Rename"), PavoroIcons::icon(9));
    _copyAction = makeAction(tr("Make a copy"), PavoroIcons::icon(10));
    _moveAction = makeAction(tr("Move to folder"), PavoroIcons::icon(11));
    _trashAction = makeAction(tr("Move to Deleted files"), PavoroIcons::icon(12));
    _restoreAction = makeAction(tr("Restore"), PavoroIcons::icon(13));
    _deletePermanentlyAction = makeAction(tr("Delete permanently"), PavoroIcons::icon(12, false, QColor(QStringLiteral("#E03838"))), BrowserNames::permanentDelete);
    _favoriteAction = makeAction(tr("Add to Favorites"), PavoroIcons::icon(15), BrowserNames::favorite);
    _copyLinkAction = makeAction(tr("Copy sign-in link"), PavoroIcons::icon(17), QString(), tr("People opening this link must sign in and have access to this file."));
    _openOnWebAction = makeAction(tr("Open on Web"), PavoroIcons::icon(1), BrowserNames::webAction, tr("Open this item in your web browser"));
    _detailsAction = makeAction(tr("Details"), PavoroIcons::icon(41), BrowserNames::detailsAction);
    _versionsAction = makeAction(tr("Version history"), PavoroIcons::icon(14), BrowserNames::menuVersions, tr("View and restore previous versions of this file"));
    // Comes last, so that the actions exist by the time they are put into the menu.
    addItemActions(_actionsMenu);
}

// Creates the thumbnail loader and its batch timer; the constructor goes on to connectThumbnails
// once both exist. The single-shot timer fires once, 40 ms after the last start(), so requests
// that come in quick succession can be handled together.
void PavoroFileBrowser::createThumbnails()
{
    _thumbnails = new PavoroThumbnails(_accountState, this, PavoroThumbnails::Decoder());
    _thumbnailTimer = new QTimer(this);
    _thumbnailTimer->setSingleShot(true);
    _thumbnailTimer->setInterval(thumbnailBatchDelay);
}

} // namespace VXS
