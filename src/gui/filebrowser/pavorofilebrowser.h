#pragma once

#include "gui/tessaryngui_export.h"

#include "browsertusupload.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QVariant>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QAbstractItemView;
class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QHBoxLayout;
class QIODevice;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPixmap;
class QMouseEvent;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QSaveFile;
class QScrollArea;
class QSortFilterProxyModel;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTemporaryDir;
class QTimer;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class TestPavoroFileBrowser;
class TestPavoroFileBrowserListing;
class TestPavoroFileBrowserSections;
class TestPavoroFileBrowserShares;
class TestPavoroFileBrowserWiring;
class TestPavoroFileBrowserFavorites;
class TestPavoroFileBrowserWorkspaces;
class TestPavoroFileBrowserActions;
class TestPavoroFileBrowserDetails;
class TestPavoroFileBrowserOperations;
class TestPavoroFileBrowserTransfers;
class QJsonArray;
class QJsonObject;
class QJsonValue;

namespace OpenAPI {
class OAIDrive;
}

namespace VXS {

class AbstractNetworkJob;
class AccountState;
class FileDetailsActionButton;
class Folder;
class SyncFileItem;
class JsonApiJob;
class JsonJob;
namespace GraphApi {
class Space;
}
class FilesProxy;
class PavoroComboBox;
class PavoroFilePreview;
class PavoroIncomingSharesNotifier;
class SimpleNetworkJob;
class PavoroMenu;
class PavoroPdfPreview;
class PavoroShareDialog;
class PavoroThumbnails;
class PavoroWorkspaceActions;
class SearchField;
class SelectAllCheckBox;

/**
 * The file browser page of one account: the account's server storage in five
 * sections, folder listings as a table or tiles, the workspace catalogue as
 * cards or a table, and an in-page preview of files and PDF documents.
 *
 * One class whose members live in several source files by concern; this file
 * declares all of them. The account state is held through a guarded pointer
 * and may vanish at any time; every request first asks canUseAccount().
 */
class TESSARYN_GUI_EXPORT PavoroFileBrowser : public QWidget
{
    Q_OBJECT

public:
    enum class Section { Personal = 0, Workspaces = 1, Shares = 2, Favorites = 3, Trash = 4 };
    Q_ENUM(Section)

    /** One earlier version of a file. */
    struct FileVersionItem
    {
        QString href;
        QUrl url;
        qint64 size = -1;
        QDateTime lastModified;
        QString etag;
    };

    /**
     * The files of a WebDAV multistatus body, newest first: collections, entries
     * without a file href and entries that point to another server than
     * requestUrl are left out; what came before broken XML is kept.
     */
    static QList<FileVersionItem> parseListing(const QByteArray &body, const QUrl &requestUrl);

    /** A downloaded read-only copy that opening the same item again may reuse. */
    struct PreviewCopy
    {
        QString localPath;
        qint64 size = 0;
        std::shared_ptr<QTemporaryDir> session;
    };

    /** Index of the sort table: entry 1 is "A-Z", the default. */
    static constexpr int defaultSortMode = 1;
    /** The recently opened map never keeps more entries. */
    static constexpr int maxRecentEntries = 256;

    PavoroFileBrowser(AccountState *accountState, QWidget *parent = nullptr);
    ~PavoroFileBrowser() override;

    // What the main window reads.
    AccountState *accountState() const;
    PavoroIncomingSharesNotifier *notifier() const { return _incomingSharesNotifier; }
    Section section() const { return _section; }
    /** Only while the Workspaces section lists the workspaces themselves. */
    bool isWorkspacesOverview() const { return _section == Section::Workspaces && _workspaceOverview; }
    SearchField *searchField() const;

    // Sections, navigation and view modes.
    void showPersonal();
    void showWorkspaces();
    void showWorkspacesOverview();
    void showShares();
    void showFavorites();
    void showTrash();
    void showHome();
    void navigateToIncomingShares();
    /** Enters a workspace: the Workspaces section without its catalogue. */
    void openWorkspace();
    void showMenu(const QPoint &globalPos, int minimumWidth);
    /** Hands the search field to the caller, without parent; the page's own New button hides. */
    QWidget *takeToolbar();
    void retranslate();
    void setCurrentSection(Section section);
    void updateView();
    void selectSpace();
    void setViewMode(int mode, bool save);
    void setWorkspaceViewMode(bool table, bool save);
    void openInBrowser();
    QAbstractItemView *activeView() const;
    int viewMode() const { return _viewMode; }
    bool workspaceTableMode() const { return _workspaceTableMode; }

    // Guards, cancelling, copying and creating.
    bool canUseAccount() const;
    bool canCreate() const;
    void cancelDownload();
    void cancelLoading();
    void cancelOperation();
    void closeSharePanel();
    void closePreview();
    void chooseDownloadTarget(bool openAfterDownload);
    bool copyItem(const QString &newName);
    bool createNewFolder(const QString &name);
    bool createWorkspace();

    // Listing and navigation.
    void refresh();
    void navigateTo(const QString &path, const QUrl &spaceDavUrl);
    void openSpace(const QString &spaceId);
    void loadItemProperties();
    void appendEntry(const QString &href, const QMap<QString, QString> &properties, const QUrl &baseUrl, const QString &spaceId, bool flat);
    void appendWorkspace(const OpenAPI::OAIDrive &drive, const QString &name);
    void activateItem();
    void selectIndex(const QModelIndex &index);
    QModelIndex selectedIndex() const;
    QUrl selectedUrl() const;
    void requestVisibleThumbnails();
    void scheduleThumbnails();
    QUrl trashUrl() const;
    void onListingEntry(const AbstractNetworkJob *job, const QString &href, const QMap<QString, QString> &properties);
    void onListingFinished(const AbstractNetworkJob *job);
    void onListingFailed(const AbstractNetworkJob *job);
    void onItemPropertiesFinished(const AbstractNetworkJob *job, const QPersistentModelIndex &index, const QMap<QString, QString> &properties, bool ok);
    void onThumbnailReady(const QPersistentModelIndex &index, const QPixmap &pixmap);
    /** Wires the thumbnail loader, its batch timer and the views' scrolling; once, after the views exist. */
    void connectThumbnails();

    // Sorting and recently opened files.
    void setSortMode(int index, bool save);
    int sortMode() const { return _sortMode; }
    QString recentSettingsGroup() const;
    void trimRecent();
    void recordOpened(const QUrl &spaceDavUrl, const QString &itemPath);
    QMap<QString, QVariant> recentOpened() const { return _recentOpened; }

    // Action state, status line and breadcrumb.
    void addItemActions(QMenu *menu);
    void updateActions();
    void updateSelectionStatus();
    void updateEmptyState();
    void updateBreadcrumbs();
    void setActivity(const QString &text);
    void showMessage(const QString &text, int kind);
    void showResult(const QString &text, bool success);
    bool rowActionEnabled(const QModelIndex &row, int action) const;
    void refreshActionsMenu(QMenu *menu, QAction *openEntry, QAction *downloadEntry);
    void onTileActions(const QModelIndex &index);
    void showItemContextMenu(QAbstractItemView *view, const QPoint &pos);
    /** Rows of the file selection: the heights of its column-0 ranges added up. */
    int selectedCount() const;

    // Operations and trash.
    bool runOperation(const QByteArray &verb, const QUrl &base, const QString &path, const QNetworkRequest &request, const QString &successMessage, QIODevice *body);
    void promptNewFolder();
    void promptRenameOrCopy(bool copy);
    void promptMove();
    void confirmDelete(int mode);
    void confirmEmptyTrash();
    void deleteNextTrashItem();
    bool restoreItem();
    bool moveItem(const QString &destinationFolder);
    bool renameItem(const QString &newName);
    void finishEmptyTrash(bool success, const QString &message);
    void stopTransfer();
    /** What a delete confirmation saw when it opened; its acceptance goes on only while all of it still holds. */
    struct DeleteRequest
    {
        int mode = 0;
        QPersistentModelIndex row;
        QUuid account;
        Section section = Section::Personal;
        QUrl url;
        QString path;
        QString name;
        QString etag;
        bool folder = false;
    };
    /** What an empty-trash confirmation saw: the listed rows and, per row, its path and ETag. */
    struct EmptyTrashRequest
    {
        QUrl url;
        QUuid account;
        QList<QPersistentModelIndex> rows;
        QList<QPair<QString, QString>> items;
    };
    void onOperationReply(AbstractNetworkJob *job, const QByteArray &verb, const QString &successMessage, const QUrl &spaceDavUrl,
        const QString &path, Section section);
    void onTrashItemDeleted(AbstractNetworkJob *job);
    void onDeleteConfirmed(const DeleteRequest &request);
    void onEmptyTrashConfirmed(const EmptyTrashRequest &request);
    void onMoveDialogFinished(const QUrl &baseUrl, const QString &itemPath, const QString &destination);
    /** The base URL a delete confirmation of that mode works on: the trash for a permanent deletion, else the row's. */
    QUrl deleteBaseUrl(int mode) const;
    /** Whether nothing that decides the list of an empty-trash run has changed since that request was captured. */
    bool emptyTrashStillValid(const EmptyTrashRequest &request) const;
    /** Whether the run may send its next deletion: same account, section and trash as when it was confirmed. */
    bool emptyTrashRunCurrent(const QUrl &trashRunUrl, const QUuid &trashRunAccount) const;
    void connectOperations();

    // Uploads, downloads and previews.
    void promptUploadFile();
    void stopUploadProgress();
    void refreshUploadProgress();
    void download();
    bool saveFile(const QString &destination, bool openAfterDownload);
    bool previewPdf();
    bool previewFile();
    void registerPreviewCopy(const QString &key, const QString &localFile, const std::shared_ptr<QTemporaryDir> &session);
    /** Uploads the file into the folder shown; false when nothing was started. */
    bool uploadFile(const QString &localPath);
    void startUploadProgress(const QString &fileName, qint64 totalBytes);
    void uploadProgress(qint64 bytesSent);
    void showPreviewOrOpen(const QString &localFile, const QString &displayName, const QUrl &baseUrl, const QString &path,
        const std::shared_ptr<QTemporaryDir> &session);
    /** The synced local file of a server item inside a sync folder of this account, or empty. */
    QString localSyncedCopy(const QString &path, const QUrl &baseUrl) const;
    QString previewCopyKey(const QModelIndex &row) const;

    // Favorites.
    /** Loads the account's favorites of every space with one report on the account's WebDAV root. */
    void refreshFavorites();
    void onFavoritesReply(AbstractNetworkJob *job);
    /** Adds the reported entry as a row of the enabled space that holds it; false when it fits none. */
    bool onFavoriteEntry(const QString &href, const QMap<QString, QString> &properties);
    /** Marks or unmarks the selected row at once and on the server; false when nothing was sent. */
    bool setFavorite(bool favorite);
    void toggleFavorite();
    void connectFavorites();
    friend class ::TestPavoroFileBrowserFavorites;

    // Shares.
    void refreshIncomingShares();
    void setSharesView(int view);
    void updateSharesModeButtons();
    void resetShareFilters();
    void copySignInLink();
    void refreshSharedByMe();
    void rebuildSharerFilter();
    void updateFileColumns();
    void reloadIncomingShares();
    /**
     * Part of refresh: forgets the shown list's share data and, at the top of the
     * Shares section, empties the rows and loads its Graph list; false when a
     * folder listing is due instead.
     */
    bool startShareList();
    /** The rows of a shared-with-me or shared-by-me list ("value" of a good reply), with the status line and filters. */
    void listIncomingShares(const QJsonArray &value);
    void listOutgoingShares(const QJsonArray &value);

private:
    friend class ::TestPavoroFileBrowserShares;
    void connectSharesControls();
    void requestShareList(const QString &path, const QString &activity, bool incoming);
    void onSharedWithMeReply(JsonJob *job);
    void onSharedByMeReply(JsonJob *job);
    bool shareReplyUsable(AbstractNetworkJob *job, const QJsonValue &value) const;
    void showShareListStatus(int unavailable, const QString &emptyText);
    const GraphApi::Space *sharesSpaceOfDrive(const QString &driveId) const;
    QMap<QString, QString> incomingShareProperties(const QJsonObject &item) const;
    QMap<QString, QString> outgoingShareProperties(const QJsonObject &item) const;
    bool appendIncomingShare(const QJsonObject &item);
    bool appendOutgoingShare(const QJsonObject &item, const QJsonArray &kept, const QString &relativePath);
    void setRowSharers(int row, const QMap<QString, QString> &sharers);
    void setRowPeople(int row, const QStringList &people);
    /** The tab buttons and the scope button's text and menu for that view. */
    void showSharesView(int view);

public:

    // The sharing panel.
    void showFilesharePanel();
    void onAccessListLoaded(PavoroShareDialog *dialog, const QPersistentModelIndex &row, const QStringList &people, int publicLinks);
    /** The details panel's sharing line of the shown row; reads the row's shares first when nothing says who has access. */
    void showSharingSummary(const QModelIndex &row);
    void loadAccessList();
    void onAccessListReply(JsonApiJob *job, const QPersistentModelIndex &row);

    // The details panel and versions.
    void updateInfoPanel();
    void showFileDetails(bool focus);
    void showFileActions(bool show, bool focus);
    void showFileVersions(bool show, bool focus);
    /** The versions collection of a file on the account's server; empty for an id that is not one safe path segment. */
    QUrl metaVersionsUrl(const QString &fileId) const;
    void loadVersions(const QModelIndex &index);
    void setVersions(const QList<FileVersionItem> &versions, const QString &fileName, const QString &path, const QUrl &spaceUrl, bool canRestore);
    void confirmRestoreVersion(const FileVersionItem &version, const QString &fileName, const QString &path, const QUrl &spaceUrl);
    void onRestoreVersionConfirmed(const FileVersionItem &version, const QString &fileName, const QString &path, const QUrl &spaceUrl);
    void downloadVersion(const FileVersionItem &version, const QString &fileName);

    // Workspaces.
    QModelIndexList selectedWorkspaceIndexes() const;
    void selectAllWorkspaces(bool select);
    void runBulkWorkspaceAction(const QString &action);
    void showWorkspaceActions(const QModelIndex &row);
    void showWorkspaceMembers(const QModelIndex &row);
    void editWorkspaceDescription(const OpenAPI::OAIDrive &drive, const QString &text);
    /** Copies the spaces' pictures into the overview's rows; the number of rows. */
    int updateWorkspaceImages();
    void closeWorkspaceDialogs();
    /** Runs one workspace action on the drives, once every drive allows it; asks the user first where the action needs it. */
    void workspaceAction(const QString &action, const QList<OpenAPI::OAIDrive> &drives);
    void onIncludeDisabledToggled(bool checked);
    void onWorkspaceSortChanged(int index);
    /** Caps the overview's views at their content, so that the count sits right under the last card or row. */
    void updateWorkspaceAreaHeight();

private:
    friend class ::TestPavoroFileBrowserWorkspaces;
    void connectWorkspaceControls();
    void addWorkspaceMenuAction(QMenu *menu, const OpenAPI::OAIDrive &drive, bool notBusy, const QString &text, const QString &action, int iconKind,
        bool offered);
    /** The browser still exists and may use the account: what every step after a modal dialog asks. */
    static bool workspaceActionStillWanted(const QPointer<PavoroFileBrowser> &browser);
    void workingWhen(bool started);
    QModelIndex workspaceRowOf(const OpenAPI::OAIDrive &drive) const;
    void showMembersOfDrive(const OpenAPI::OAIDrive &drive);
    void showTrashOfDrive(const OpenAPI::OAIDrive &drive);
    void openWorkspaceWebUrl(const OpenAPI::OAIDrive &drive, bool copy);
    void showWorkspaceDetails(const OpenAPI::OAIDrive &drive, bool allActive);
    void editWorkspaceText(const QString &action, const QList<OpenAPI::OAIDrive> &drives);
    /** A plain question of the input dialog; true when accepted and the browser may still act. */
    bool askWorkspaceQuestion(const QString &title, const QString &label, const QString &button, const QString &objectName);
    void confirmDeleteWorkspaces(const QList<OpenAPI::OAIDrive> &drives);
    void disableWorkspaces(const QList<OpenAPI::OAIDrive> &drives, bool restore);
    void duplicateWorkspaces(const QList<OpenAPI::OAIDrive> &drives);
    void downloadWorkspaces(const QList<OpenAPI::OAIDrive> &drives);
    void setWorkspaceImage(const OpenAPI::OAIDrive &drive, bool icon);

public:

Q_SIGNALS:
    void creationAvailabilityChanged();
    void downloadFinished(bool success, const QString &destination);
    void operationFinished(bool success, const QString &message);
    void sectionChanged(VXS::PavoroFileBrowser::Section section);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class ::TestPavoroFileBrowser;
    friend class ::TestPavoroFileBrowserActions;
    friend class ::TestPavoroFileBrowserDetails;
    friend class ::TestPavoroFileBrowserOperations;
    friend class ::TestPavoroFileBrowserTransfers;
    friend class ::TestPavoroFileBrowserSections;
    friend class ::TestPavoroFileBrowserWiring;

    // Construction, one step of the page each.
    QWidget *buildPageStack();
    void buildTopRow(QVBoxLayout *page);
    void buildHeading();
    void createWorkspaceActions();
    void buildHeaderRow(QVBoxLayout *page);
    QAction *addBulkWorkspaceAction(QHBoxLayout *bulkRow, const QString &title, const QString &action, int iconKind);
    void buildSharesNav();
    void buildShareDirection();
    void buildToolbar();
    void buildWorkspaceHeaderActions();
    void buildWorkspaceControls(QVBoxLayout *page);
    void buildSharesControls(QVBoxLayout *page);
    void buildBreadcrumbs(QVBoxLayout *page);
    QSplitter *buildModelsAndViews(QVBoxLayout *page);
    void buildFileTable();
    void buildFileTiles();
    void buildWorkspaceViews();
    void buildFileViews();
    void buildBottomRows(QVBoxLayout *page, QSplitter *content);
    void buildItemActions();
    void buildDetailsPanel(QSplitter *content);
    struct DetailsColours;
    static DetailsColours detailsColours(bool light);
    void buildDetailsHeader(QWidget *content, QVBoxLayout *layout);
    QWidget *buildDetailsOverview();
    QWidget *buildDetailsActions();
    QWidget *buildDetailsVersions();
    /** Colours the panel for the application's look of now; a panel that has them already is left alone. */
    void applyDetailsLook();
    void showDetailsPage(int page, const QString &title, const QString &accessibleName, bool focus);
    void fillDetailsOverview(const QModelIndex &row);
    QString detailsOwnerText(const QModelIndex &row) const;
    void sizeDetailsPanelOnce();
    void abortVersionsJob();
    void clearVersionRows();
    void showVersionsStatus(const QString &text);
    void onVersionsReply(AbstractNetworkJob *job, const QString &fileName, const QString &path, const QUrl &spaceUrl, bool canRestore);
    /** The file name the save dialog offers for a version of fileName: its local time stamp before the suffix. */
    static QString suggestedVersionName(const FileVersionItem &version, const QString &fileName);
    struct VersionDownload;
    void onVersionDownloaded(AbstractNetworkJob *job, const std::shared_ptr<VersionDownload> &download);
    void onVersionRestored(AbstractNetworkJob *job, const QString &fileName);
    void createThumbnails();
    void connectOpening();
    void connectAccount();
    void connectPreviews();
    void connectChildObjects();
    // Following the sync runs.
    void connectSyncRuns();
    /** Section, space and folder on screen, as one comparable key. */
    QString shownPlaceKey() const;
    bool syncItemChangesShownFolder(const Folder &folder, const SyncFileItem &item) const;
    void onSyncItemCompleted(Folder *folder, const QSharedPointer<SyncFileItem> &item);
    void onSyncRunFinished();
    void connectHeaderRow();
    void connectSearch();
    /** One pass of the three mirrored search fields and both proxies' filters. */
    void mirrorSearch(const QString &text);
    void connectCatalogue();
    void connectItemActions();
    void restorePreferences();
    /** Reads the stored map, dropping what cannot be a stamp of this account's opens as of nowMs. */
    void loadRecentOpened(qint64 nowMs);
    /** The column-3 text of a row: where the item lies, named by its space for rows of other spaces. */
    QString locationText(const QString &itemPath, const QMap<QString, QString> &properties, const QString &spaceId, bool flat) const;
    /** Whether the listing should be looked at again after the share panel of that row closed with a changed access. */
    bool sharePanelRefreshDue(const QPersistentModelIndex &row) const;
    void onRowAction(const QModelIndex &row, int action);
    // Listing and navigation.
    friend class ::TestPavoroFileBrowserListing;
    void refreshWorkspaceOverview();
    void startListing();
    bool rowOnScreen(const QAbstractItemView *view, const QModelIndex &proxyIndex) const;
    void releaseThumbnailsOffScreen(const QAbstractItemView *view);
    int firstVisibleRow(const QAbstractItemView *view) const;

    // Sections and view state.
    void connectViewState();
    void addShortcuts();
    /** Stops the work tied to the place shown: listing, download and the transfers of this place. */
    void leavePlace();
    void clearSpace();
    void applySectionFilters();
    void closeWorkspaceDialogWindows();
    void updateSectionWidgets();
    void updateSearchPlaceholder();
    void fillWorkspaceOverview();
    /** The disabled workspaces: the spaces manager's trashed drives with the catalogue's entries laid over them. */
    QList<OpenAPI::OAIDrive> disabledWorkspaceDrives() const;
    QStringList workspaceHeaders() const;
    void sortWorkspaceProxy();
    void fillSpacesCombo();
    void onAccountStateChanged();
    void onSpacesUpdated();
    /** Drops everything of the account; explain adds the sign-in hint to the status line. */
    void leaveAccount(bool explain);
    void restoreTypeIcons();
    void storePreference(const QString &key, const QString &value);
    QAbstractItemView *viewOfViewport(const QObject *viewport) const;
    QRect checkBoxRect(const QAbstractItemView *view, const QRect &item) const;
    bool continuesCheckBoxPress(QEvent *event);
    bool pressOnCheckBox(QAbstractItemView *view, QMouseEvent *event);

    // Sorting.
    void connectSorting();
    void onSortIndicatorChanged(int column, Qt::SortOrder order);

    // Uploads, downloads and previews.
    bool uploadFilePut(const QString &localPath, const QString &remotePath, qint64 size);
    bool uploadFileTus(const QString &localPath, const QString &remotePath, qint64 size);
    void onTusCreationReply(AbstractNetworkJob *job, const std::shared_ptr<BrowserTusUpload> &upload, qint64 first);
    void sendTusChunk(const std::shared_ptr<BrowserTusUpload> &upload, qint64 offset);
    void onTusChunkReply(AbstractNetworkJob *job, const std::shared_ptr<BrowserTusUpload> &upload, qint64 offset, qint64 length);
    /** What the user reads when the server's answer ends a resumable upload. */
    static QString tusFailureText(const AbstractNetworkJob *job, BrowserTusUpload::Answer answer);
    /** Shows the bytes the job's replies send, from offset on and at most length of them. */
    void trackUploadProgress(SimpleNetworkJob *job, qint64 offset, qint64 length);
    /** Ends the running upload with its result, as every browser operation does. */
    void finishUpload(bool success, const QString &text);
    bool isUploadTargetSafe(const QUrl &url) const;
    struct Download;
    bool startDownload(const QString &destination, bool pdfPreview, bool openAfterDownload);
    void onDownloadReply(const std::shared_ptr<Download> &download, QNetworkReply *reply);
    void writeDownloadChunk(const std::shared_ptr<Download> &download, QNetworkReply *reply);
    /** Appends the bytes under the download's size limit; false with _downloadError set when they do not fit or fail. */
    bool appendDownloadBytes(const std::shared_ptr<Download> &download, const QByteArray &data);
    void onDownloadFinished(const std::shared_ptr<Download> &download);
    /** Opens a finished download with the desktop's application unless it could run as a program; the result text. */
    QString openDownloaded(const std::shared_ptr<Download> &download);

    bool _searchFieldDetached = false;
    bool _workspaceOverview = false;
    bool _includeDisabledWorkspaces = false;
    bool _statusPinned = false;
    QWidget *_toolbar = nullptr;
    QWidget *_workspaceHeaderActions = nullptr;
    QWidget *_workspaceBulkBar = nullptr;
    PavoroWorkspaceActions *_workspaceActions = nullptr;
    QAction *_bulkDownloadAction = nullptr;
    QAction *_bulkDuplicateAction = nullptr;
    QAction *_bulkQuotaAction = nullptr;
    QAction *_bulkDisableAction = nullptr;
    QAction *_bulkEnableAction = nullptr;
    QAction *_bulkDeleteAction = nullptr;
    QToolButton *_bulkCancelButton = nullptr;
    QFrame *_workspaceTitleDivider = nullptr;
    QWidget *_workspaceControls = nullptr;
    QWidget *_workspacePage = nullptr;
    QWidget *_workspaceSelectionRow = nullptr;
    QStackedWidget *_workspaceViews = nullptr;
    QTreeView *_workspaceTable = nullptr;
    QToolButton *_workspaceViewModeButton = nullptr;
    QCheckBox *_workspaceHeaderCheckBox = nullptr;
    QLabel *_workspaceCountLabel = nullptr;
    QLineEdit *_workspaceSearch = nullptr;
    QPushButton *_includeDisabledButton = nullptr;
    SelectAllCheckBox *_workspaceSelectAll = nullptr;
    PavoroComboBox *_workspaceSortCombo = nullptr;
    QPushButton *_learnWorkspacesButton = nullptr;
    QListView *_workspaceTiles = nullptr;
    QStandardItemModel *_workspaceModel = nullptr;
    QSortFilterProxyModel *_workspaceProxy = nullptr;
    QPointer<AccountState> _accountState;
    /** Runs that changed the folder on screen, with the place they changed; each lists it again once it ends. */
    QHash<const Folder *, QString> _runsChangingShownFolder;
    Section _section = Section::Personal;
    int _sharesView = 0;
    bool _listingOwnShares = false;
    bool _showHiddenShares = false;
    bool _sharedWithMeSupported = true;
    bool _shareMetadataAvailable = false;
    QMap<QString, QString> _sharerNames;
    QPushButton *_shareDirectionButton = nullptr;
    QWidget *_sharesNav = nullptr;
    QPushButton *_sharedWithMeButton = nullptr;
    QPushButton *_sharedWithOthersButton = nullptr;
    QPushButton *_sharedViaLinkButton = nullptr;
    QToolButton *_shareSettingsButton = nullptr;
    QWidget *_sharesControls = nullptr;
    QPushButton *_sharesFilterButton = nullptr;
    QPushButton *_hiddenSharesFilterButton = nullptr;
    PavoroComboBox *_shareTypeCombo = nullptr;
    PavoroComboBox *_sharedByCombo = nullptr;
    QLineEdit *_shareSearch = nullptr;
    bool _listingComplete = false;
    QWidget *_emptyState = nullptr;
    QLabel *_emptyIcon = nullptr;
    QLabel *_emptyText = nullptr;
    QUrl _spaceDavUrl;
    QUrl _spaceWebUrl;
    QString _spaceId;
    QString _path;
    QPointer<AbstractNetworkJob> _listingJob;
    QPointer<AbstractNetworkJob> _secondaryListingJob;
    QPointer<AbstractNetworkJob> _operationJob;
    QPointer<QDialog> _confirmation;
    bool _emptyingTrash = false;
    QList<QPair<QString, QString>> _trashQueue;
    int _trashProgress = 0;
    QUrl _trashRunUrl;
    QUuid _trashRunAccount;
    bool _uploading = false;
    QString _uploadName;
    qint64 _uploadTotal = 0;
    qint64 _uploadSent = 0;
    QElapsedTimer _uploadClock;
    QTimer *_uploadProgressTimer = nullptr;
    QLabel *_uploadDetailsLabel = nullptr;
    QString _driveId;
    QString _folderPermissions;
    bool _folderPermissionsKnown = false;
    QPointer<AbstractNetworkJob> _downloadJob;
    QSaveFile *_downloadFile = nullptr;
    QString _downloadTarget;
    QString _downloadError;
    QString _previewKey;
    bool _downloadToOpen = false;
    bool _downloadForPreview = false;
    QStackedWidget *_pageStack = nullptr;
    PavoroFilePreview *_filePreview = nullptr;
    QMap<QString, PreviewCopy> _previewCopies;
    QStringList _previewCopyOrder;
    PavoroPdfPreview *_pdfPreview = nullptr;
    std::shared_ptr<QTemporaryDir> _pendingPreviewSession;
    PavoroComboBox *_spacesCombo = nullptr;
    QPointer<SearchField> _searchField;
    /** Set by the destructor: the page no longer works out its action states. */
    bool _tearingDown = false;
    QLabel *_heading = nullptr;
    QWidget *_breadcrumbs = nullptr;
    QHBoxLayout *_breadcrumbLayout = nullptr;
    QString _title;
    QLabel *_statusLabel = nullptr;
    QString _statusText;
    bool _statusIsMessage = false;
    SelectAllCheckBox *_selectAllBox = nullptr;
    QPushButton *_rootButton = nullptr;
    QPushButton *_refreshButton = nullptr;
    QPushButton *_openButton = nullptr;
    QPushButton *_downloadButton = nullptr;
    QPushButton *_restoreButton = nullptr;
    QPushButton *_emptyTrashButton = nullptr;
    QPushButton *_shareButton = nullptr;
    QPushButton *_cancelDownloadButton = nullptr;
    QPushButton *_newButton = nullptr;
    PavoroMenu *_actionsMenu = nullptr;
    QAction *_newFolderAction = nullptr;
    QAction *_uploadFileAction = nullptr;
    QAction *_renameAction = nullptr;
    QAction *_copyAction = nullptr;
    QAction *_moveAction = nullptr;
    QAction *_trashAction = nullptr;
    QAction *_restoreAction = nullptr;
    QAction *_deletePermanentlyAction = nullptr;
    QAction *_favoriteAction = nullptr;
    QAction *_copyLinkAction = nullptr;
    QAction *_openOnWebAction = nullptr;
    QAction *_shareAction = nullptr;
    QAction *_versionsAction = nullptr;
    QAction *_detailsAction = nullptr;
    // The details panel, built by buildDetailsPanel.
    QScrollArea *_detailsScroll = nullptr;
    QStackedWidget *_detailsStack = nullptr;
    QPointer<PavoroShareDialog> _sharePanel;
    QPointer<AbstractNetworkJob> _versionsJob;
    // The file (space URL, path and id) whose versions the page shows or loads; empty when none.
    QString _versionsFor;
    QLabel *_versionsStatusLabel = nullptr;
    QScrollArea *_versionsList = nullptr;
    QVBoxLayout *_versionsLayout = nullptr;
    bool _detailsRequested = false;
    // The look the panel's colours are for: unset until it is first coloured.
    std::optional<bool> _detailsLight;
    QPersistentModelIndex _detailsIndex;
    QPointer<AbstractNetworkJob> _itemPropertiesJob;
    // The shares of the shown row, read for its sharing line; the row whose read ran, also when it failed.
    QPointer<AbstractNetworkJob> _accessListJob;
    QPersistentModelIndex _accessListRow;
    QToolButton *_detailsBackButton = nullptr;
    QLabel *_detailsTitle = nullptr;
    QLabel *_detailsFileIcon = nullptr;
    QLabel *_detailsName = nullptr;
    QLabel *_detailsIcon = nullptr;
    QLabel *_detailsPeople = nullptr;
    QLabel *_detailsModified = nullptr;
    QLabel *_detailsOwner = nullptr;
    QLabel *_detailsSize = nullptr;
    QLabel *_detailsLocation = nullptr;
    QPushButton *_versionsSectionButton = nullptr;
    FileDetailsActionButton *_detailsOpenButton = nullptr;
    FileDetailsActionButton *_detailsDownloadButton = nullptr;
    FileDetailsActionButton *_detailsRenameButton = nullptr;
    FileDetailsActionButton *_detailsShareButton = nullptr;
    FileDetailsActionButton *_detailsWebButton = nullptr;
    QWidget *_versionsPage = nullptr;
    QProgressBar *_transferProgress = nullptr;
    QTreeView *_fileTable = nullptr;
    QListView *_fileTiles = nullptr;
    QPointer<QWidget> _pressedViewport;
    QStackedWidget *_fileViews = nullptr;
    QPushButton *_viewModeButton = nullptr;
    QPushButton *_sortButton = nullptr;
    int _sortMode = defaultSortMode;
    QMap<QString, QVariant> _recentOpened;
    int _viewMode = 0;
    bool _workspaceTableMode = false;
    bool _overviewActivity = false;
    QStandardItemModel *_fileModel = nullptr;
    FilesProxy *_filesProxy = nullptr;
    PavoroThumbnails *_thumbnails = nullptr;
    QTimer *_thumbnailTimer = nullptr;
    QSet<QPersistentModelIndex> _thumbnailRows;
    PavoroIncomingSharesNotifier *_incomingSharesNotifier = nullptr;

    // Action state, status line and breadcrumb.
    /** What every action rule of the file sections reads, taken once per update. */
    struct ActionContext
    {
        QModelIndex sel;
        QString perms;
        bool usable = false;
        bool idle = false;
        bool ready = false;
        bool trash = false;
        bool outgoing = false;
        bool sharesRoot = false;
        bool sharesOverview = false;
        bool folder = false;
        bool downloading = false;
        bool httpLink = false;
    };
    ActionContext actionContext() const;
    void connectActionState();
    void updateFileActions();
    void updateItemActions(const ActionContext &context);
    void updateHeaderActions(const ActionContext &context);
    void updateOpenTexts(const ActionContext &context);
    void updateOverviewActions();
    void updateFileSelectionStatus();
    void updateOverviewSelectionStatus();
    bool selectedWorkspacesAllow(const QString &action) const;
    void addBreadcrumbSeparator();
    void addBreadcrumbOverflow(const QStringList &segments);
    void addBreadcrumbSegment(const QStringList &segments, int index);
};

/** A duration as "mm:ss", with the whole hours in front from one hour on: "00:59", "1:00:00". */
TESSARYN_GUI_EXPORT QString uploadDurationText(qint64 ms);
/** The details line of a running upload: percent, sizes, rate, elapsed and remaining time. */
TESSARYN_GUI_EXPORT QString uploadProgressText(qint64 sent, qint64 total, qint64 elapsedMs);
/** Whole percents of an upload; 100 only when every byte is counted. */
TESSARYN_GUI_EXPORT int uploadPercent(qint64 sent, qint64 total);

} // namespace VXS
