/*
 * Provides string constants in two forms: QString values for setObjectName and findChild, and char
 * arrays for setProperty and property, which take a const char pointer. As inline variables they
 * can be included by several sources without clashing definitions, and QStringLiteral keeps the
 * characters in the binary, so creating the strings allocates nothing. A value is mostly "browser"
 * plus the capitalised constant name, as in searchIcon and browserSearchIcon; the exceptions have
 * to be looked up. Nothing here ties a name to a widget, so using the wrong constant still
 * compiles and the lookup finds nothing or something else.
 */
#pragma once

#include <QtCore/QString>

/**
 * Object names and dynamic properties of the file browser's widgets. The main
 * window's style sheet selects the widgets by them and code finds them by them,
 * so both sides use these constants rather than literals.
 */
namespace VXS::BrowserNames {

// Page and top row.
inline const QString page = QStringLiteral("pavoroFileBrowser");
// Names match whole and case-sensitively, in findChild as in a # selector, so browserSearch does
// not also pick browserSearchIcon.
inline const QString search = QStringLiteral("browserSearch");
inline const QString searchIcon = QStringLiteral("browserSearchIcon");
inline const QString clearSearch = QStringLiteral("browserClearSearch");
// The value is browserNew, without the Button of the identifier.
inline const QString newButton = QStringLiteral("browserNew");
inline const QString newMenu = QStringLiteral("browserNewMenu");

// Header row.
inline const QString workspaceBulkActions = QStringLiteral("browserWorkspaceBulkActions");
// The start of a name, to be completed after the underscore, so it is no use for an exact lookup
// by itself. A startsWith test on it rejects browserWorkspaceBulkActions, which has an A where the
// underscore would be.
inline const QString workspaceBulkPrefix = QStringLiteral("browserWorkspaceBulk_");
inline const QString heading = QStringLiteral("browserHeading");
inline const QString workspaceTitleDivider = QStringLiteral("browserWorkspaceTitleDivider");
inline const QString learnWorkspaces = QStringLiteral("browserLearnWorkspaces");
inline const QString shareScope = QStringLiteral("browserShareScope");
inline const QString sharedByMe = QStringLiteral("browserSharedByMe");
inline const QString sharedWithMe = QStringLiteral("browserSharedWithMe");
inline const QString spaces = QStringLiteral("browserSpaces");
inline const QString spacesPopup = QStringLiteral("browserSpacesPopup");
inline const QString sharesNav = QStringLiteral("browserSharesNav");
// A different name from sharedWithMe: only the Button ending separates the values, so a rule or
// lookup for one leaves the other alone.
inline const QString sharedWithMeButton = QStringLiteral("browserSharedWithMeButton");
inline const QString sharedWithOthersButton = QStringLiteral("browserSharedWithOthersButton");
inline const QString sharedViaLinkButton = QStringLiteral("browserSharedViaLinkButton");
inline const QString shareSettings = QStringLiteral("browserShareSettings");
inline const QString shareSettingsMenu = QStringLiteral("browserShareSettingsMenu");
inline const QString showHiddenShares = QStringLiteral("browserShowHiddenShares");
inline const QString resetShareFilters = QStringLiteral("browserResetShareFilters");
inline const QString workspaceHeaderActions = QStringLiteral("browserWorkspaceHeaderActions");
// Kept apart from viewMode, whose value is browserViewMode. With separate names both controls can
// live in one widget tree without findChild, which returns a single match, picking the wrong one.
inline const QString workspaceViewMode = QStringLiteral("browserWorkspaceViewMode");
inline const QString workspaceRefresh = QStringLiteral("browserWorkspaceRefresh");
inline const QString workspaceViewTable = QStringLiteral("browserWorkspaceViewTable");
inline const QString workspaceViewTiles = QStringLiteral("browserWorkspaceViewTiles");

// File tool row and its menus.
inline const QString emptyTrash = QStringLiteral("browserEmptyTrash");
inline const QString selectAll = QStringLiteral("browserSelectAll");
inline const QString sort = QStringLiteral("browserSort");
// The underscore tells built names from the sort control itself: browserSort fails
// startsWith(sortPrefix), while browserSort_name passes. The reverse test, startsWith(sort), would
// accept both.
inline const QString sortPrefix = QStringLiteral("browserSort_");
inline const QString refresh = QStringLiteral("browserRefresh");
inline const QString viewMode = QStringLiteral("browserViewMode");
inline const QString viewCondensed = QStringLiteral("browserViewCondensed");
inline const QString viewDefault = QStringLiteral("browserViewDefault");
inline const QString viewTiles = QStringLiteral("browserViewTiles");

// Workspace catalogue controls.
inline const QString workspaceControls = QStringLiteral("browserWorkspaceControls");
inline const QString includeDisabled = QStringLiteral("browserIncludeDisabled");
inline const QString workspaceSearch = QStringLiteral("browserWorkspaceSearch");
inline const QString workspaceSelectAll = QStringLiteral("browserWorkspaceSelectAll");
inline const QString workspaceSort = QStringLiteral("browserWorkspaceSort");
inline const QString workspaceRule = QStringLiteral("browserWorkspaceRule");
// One of three select-all names, beside selectAll and workspaceSelectAll. Each is matched exactly,
// so code that has to reach more than one of these controls must look each up by its own name.
inline const QString workspaceHeaderSelectAll = QStringLiteral("browserWorkspaceHeaderSelectAll");
inline const QString workspaceCount = QStringLiteral("browserWorkspaceCount");

// Shares controls.
inline const QString sharesControls = QStringLiteral("browserSharesControls");
inline const QString shareFilterShares = QStringLiteral("browserShareFilterShares");
inline const QString shareFilterHidden = QStringLiteral("browserShareFilterHidden");
inline const QString shareTypeFilter = QStringLiteral("browserShareTypeFilter");
inline const QString shareByFilter = QStringLiteral("browserShareByFilter");
// Search fields have a name per area: browserSearch, browserWorkspaceSearch and this one.
inline const QString shareSearch = QStringLiteral("browserShareSearch");
inline const QString sharesRule = QStringLiteral("browserSharesRule");

// Path row, content and bottom rows.
inline const QString breadcrumbs = QStringLiteral("browserBreadcrumbs");
inline const QString root = QStringLiteral("browserRoot");
inline const QString breadcrumbWorkspaces = QStringLiteral("browserBreadcrumbWorkspaces");
inline const QString breadcrumbOverflow = QStringLiteral("browserBreadcrumbOverflow");
// One letter short of breadcrumbs, and both compile wherever a QString is expected. Qt does not
// require object names to be unique, so if several widgets carry this one, findChildren is needed
// to reach them all.
inline const QString breadcrumb = QStringLiteral("browserBreadcrumb");
// The main window's style sheet colours the separators by this name.
inline const QString breadcrumbSeparator = QStringLiteral("pavoroBreadcrumbSeparator");
inline const QString currentFolder = QStringLiteral("browserCurrentFolder");
inline const QString fileContent = QStringLiteral("browserFileContent");
inline const QString status = QStringLiteral("browserStatus");
// Short names like this one are best written with their namespace, as BrowserNames::open. Inside a
// class derived from QDialog a bare open would find the member function first, even under a using
// directive.
inline const QString open = QStringLiteral("browserOpen");
inline const QString download = QStringLiteral("browserDownload");
inline const QString share = QStringLiteral("browserShare");
inline const QString restore = QStringLiteral("browserRestore");
inline const QString uploadDetails = QStringLiteral("browserUploadDetails");
// Object names belong to QObject, so one may also be given to an object that is no widget;
// findChild<QWidget *> would then pass it over.
inline const QString uploadProgressTimer = QStringLiteral("browserUploadProgressTimer");
inline const QString transferProgress = QStringLiteral("browserTransferProgress");
inline const QString cancelDownload = QStringLiteral("browserCancelDownload");

// Views and pages.
inline const QString fileViews = QStringLiteral("browserFileViews");
inline const QString files = QStringLiteral("browserFiles");
inline const QString tiles = QStringLiteral("browserTiles");
inline const QString workspacesView = QStringLiteral("browserWorkspacesView");
inline const QString workspacesTable = QStringLiteral("browserWorkspacesTable");
inline const QString emptyState = QStringLiteral("browserEmptyState");
inline const QString emptyIcon = QStringLiteral("browserEmptyIcon");
inline const QString emptyText = QStringLiteral("browserEmptyText");

// Item actions and their menu.
inline const QString actionsMenu = QStringLiteral("browserActionsMenu");
// Not interchangeable with share, which holds browserShare, or detailsShare, which holds
// browserDetailsShare.
inline const QString shareAction = QStringLiteral("browserShareAction");
inline const QString permanentDelete = QStringLiteral("browserPermanentDelete");
inline const QString favorite = QStringLiteral("browserFavorite");
inline const QString webAction = QStringLiteral("browserWebAction");
inline const QString detailsAction = QStringLiteral("browserDetailsAction");
inline const QString menuVersions = QStringLiteral("browserMenuVersions");
// The Menu part keeps this apart from open: browserMenuOpen against browserOpen. The download pair
// differs in the same way.
inline const QString menuOpen = QStringLiteral("browserMenuOpen");
inline const QString menuDownload = QStringLiteral("browserMenuDownload");

// The details side panel.
inline const QString fileDetails = QStringLiteral("browserFileDetails");
inline const QString detailsPages = QStringLiteral("browserDetailsPages");
inline const QString detailsBack = QStringLiteral("browserDetailsBack");
inline const QString detailsTitle = QStringLiteral("browserDetailsTitle");
inline const QString detailsClose = QStringLiteral("browserDetailsClose");
inline const QString detailsFileIcon = QStringLiteral("browserDetailsFileIcon");
inline const QString detailsName = QStringLiteral("browserDetailsName");
inline const QString detailsOverview = QStringLiteral("browserDetailsOverview");
inline const QString detailsCard = QStringLiteral("browserDetailsCard");
inline const QString detailsIcon = QStringLiteral("browserDetailsIcon");
inline const QString detailsPeople = QStringLiteral("browserDetailsPeople");
inline const QString detailsModified = QStringLiteral("browserDetailsModified");
inline const QString detailsOwner = QStringLiteral("browserDetailsOwner");
inline const QString detailsSize = QStringLiteral("browserDetailsSize");
inline const QString detailsLocation = QStringLiteral("browserDetailsLocation");
inline const QString detailsActions = QStringLiteral("browserDetailsActions");
// Only the final s separates this from detailsShare. Confusing the two gives a null pointer or the
// wrong widget at run time, not a compile error.
inline const QString detailsShares = QStringLiteral("browserDetailsShares");
inline const QString detailsVersions = QStringLiteral("browserDetailsVersions");
inline const QString detailsActionsPage = QStringLiteral("browserDetailsActionsPage");
inline const QString detailsOpen = QStringLiteral("browserDetailsOpen");
inline const QString detailsDownload = QStringLiteral("browserDetailsDownload");
inline const QString detailsDelete = QStringLiteral("browserDetailsDelete");
inline const QString detailsMove = QStringLiteral("browserDetailsMove");
inline const QString detailsCopy = QStringLiteral("browserDetailsCopy");
inline const QString detailsRename = QStringLiteral("browserDetailsRename");
inline const QString detailsFavorite = QStringLiteral("browserDetailsFavorite");
inline const QString detailsShare = QStringLiteral("browserDetailsShare");
inline const QString detailsWeb = QStringLiteral("browserDetailsWeb");
// Three values begin with browserDetailsVersions: that name alone, this one and the one ending in
// Page. Comparing by prefix would mix them up, so compare the whole name.
inline const QString detailsVersionsAction = QStringLiteral("browserDetailsVersionsAction");
inline const QString detailsVersionsPage = QStringLiteral("browserDetailsVersionsPage");
// The versions names from here to versionsList start with browserVersions, not browserDetails, so
// a prefix test for the panel's other names misses them.
inline const QString versionsStatus = QStringLiteral("browserVersionsStatus");
inline const QString versionsScroll = QStringLiteral("browserVersionsScroll");
inline const QString versionsList = QStringLiteral("browserVersionsList");
// Widgets of the panel that share a look, each kind under one name.
inline const QString detailsContent = QStringLiteral("browserDetailsContent");
// Where several widgets carry this name, a # rule styles each of them, but findChild returns just
// one; use findChildren to change them all.
inline const QString detailsCaption = QStringLiteral("browserDetailsCaption");
inline const QString detailsSeparator = QStringLiteral("browserDetailsSeparator");
inline const QString detailsSectionIcon = QStringLiteral("browserDetailsSectionIcon");
inline const QString detailsSectionTitle = QStringLiteral("browserDetailsSectionTitle");
inline const QString detailsChevron = QStringLiteral("browserDetailsChevron");
// A property key rather than an object name, hence the char array. Reading it from an object that
// never had it set gives an invalid QVariant, whose toBool is false, so a misspelt key would go
// unnoticed.
inline constexpr char detailsSizedProperty[] = "pavoroDetailsSized";

// Workspace actions menu and dialogs.
inline const QString workspaceActionsMenu = QStringLiteral("browserWorkspaceActionsMenu");
// The value lacks the Action of the identifier. It also falls outside workspaceActionPrefix:
// browserWorkspaceMembers has an M where the prefix has its underscore, so a startsWith test on
// that prefix does not cover this action.
inline const QString workspaceMembersAction = QStringLiteral("browserWorkspaceMembers");
// Completed by a suffix, as in browserWorkspace_x. Dropping the underscore would make the prefix
// match many unrelated names, such as browserWorkspaceSearch and browserWorkspaceCount.
inline const QString workspaceActionPrefix = QStringLiteral("browserWorkspace_");
inline const QString workspaceDetailsDialog = QStringLiteral("browserWorkspaceDetailsDialog");
inline const QString workspaceDescriptionDialog = QStringLiteral("browserWorkspaceDescriptionDialog");
inline const QString workspaceDescriptionText = QStringLiteral("browserWorkspaceDescriptionText");
inline const QString workspaceDeleteConfirmation = QStringLiteral("browserWorkspaceDeleteConfirmation");

// Dynamic properties the style sheet selects on.
inline constexpr char toolbarButtonProperty[] = "browserToolbarButton";
// A selector such as [pavoroPrimary="true"] compares the property's value as text. Changing the
// property on a widget that is already styled does not restyle it by itself; its style has to be
// unpolished and polished again.
inline constexpr char primaryProperty[] = "pavoroPrimary";
inline constexpr char menuButtonProperty[] = "pavoroMenuButton";
inline constexpr char comboProperty[] = "pavoroCombo";
inline constexpr char breadcrumbProperty[] = "pavoroBreadcrumb";
// This key has no browser or pavoro prefix, so take care that no widget class declares a
// Q_PROPERTY called shareTab: setProperty would then write that property instead of adding a
// dynamic one.
inline constexpr char shareTabProperty[] = "shareTab";
inline constexpr char sharesOverviewProperty[] = "browserSharesOverview";
inline constexpr char condensedProperty[] = "browserCondensed";
inline constexpr char breadcrumbCurrentProperty[] = "breadcrumbCurrent";
// Independent of breadcrumbProperty and breadcrumbCurrentProperty: setting one leaves the others
// unset, and a widget may carry several at once. Setting a dynamic property to an invalid QVariant
// removes it again.
inline constexpr char breadcrumbPathProperty[] = "breadcrumbPath";

} // namespace VXS::BrowserNames
