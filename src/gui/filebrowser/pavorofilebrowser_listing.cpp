// Listing, navigation, selection and opening of items in the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "filesproxy.h"
#include "gui/networkadapters/serverchecks.h"
#include "searchfield.h"

#include "gui/networkadapters/urlsecurity.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/workspaces/pavorothumbnails.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "common/utility.h"
#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QScrollBar>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtCore/QXmlStreamReader>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>

namespace VXS {

namespace {
    // These two priorities let activateItem choose a section for a space: 100 is Personal, 50 is
    // Shares, and any other value is Workspaces.
    constexpr uint32_t listingPersonalPriority = 100;
    constexpr uint32_t listingSharesPriority = 50;
    // The value of _viewMode for which openSpace shows the tiles; any other value shows the table.
    constexpr int listingTilesViewMode = 2;
    constexpr std::chrono::seconds listingTimeout{30};
    constexpr std::chrono::seconds itemPropertiesTimeout{15};
    // The grid that finds the first row on screen: a few probes, never a walk over all rows.
    constexpr int probeStartX = 8;
    constexpr int probeStepX = 24;
    constexpr int probeStepY = 8;
    // With a viewport 600 pixels high the probes stop at y = 208, which makes 27 lines of probes
    // at most, however tall the window is.
    constexpr int probeMaxY = 216;

    // One set serves both folders and the trash, since startListing uses the same job for either;
    // the trashbin properties describe deleted items.
    QList<QByteArray> listingProperties()
    {
        return {QByteArrayLiteral("resourcetype"), QByteArrayLiteral("getcontentlength"), QByteArrayLiteral("getlastmodified"),
            QByteArrayLiteral("getetag"), privateProperty("size"), privateProperty("permissions"), privateProperty("favorite"),
            privateProperty("privatelink"), privateProperty("trashbin-original-filename"), privateProperty("trashbin-original-location"),
            privateProperty("trashbin-delete-datetime"), privateProperty("fileid"), privateProperty("id")};
    }

    /**
     * The job's error for the user; empty when the transfer itself went well and
     * only the body was unusable (a wrong content type, broken XML, a foreign
     * href), where the network layer would only say "Unknown error".
     */
    QString listingFailureText(const AbstractNetworkJob *job)
    {
        // The timeout is tested apart from the reply, so a job that timed out is reported as such
        // even if its reply holds no error.
        if (!job->timedOut() && job->reply() && job->reply()->error() == QNetworkReply::NoError) {
            return QString();
        }
        return job->errorString();
    }

    /** A WebDAV date: the HTTP form first, ISO 8601 else; always UTC. */
    QDateTime webDavDate(const QString &text)
    {
        // The C locale matters: day and month names in HTTP dates are English, whatever language
        // the user has chosen.
        QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (!date.isValid()) {
            date = QDateTime::fromString(text, Qt::ISODate);
        }
        if (date.isValid()) {
            // "GMT" is matched as plain text, so the parsed value counts as local time. Setting
            // the zone keeps the clock reading: 10:00 GMT becomes 10:00 UTC and is not shifted by
            // the local offset.
            date.setTimeZone(QTimeZone::utc());
        }
        return date;
    }

    /** The port as the comparison of two servers needs it: an absent one counts as 0. */
    int portOrZero(const QUrl &url)
    {
        return url.port(0);
    }

    // Only http and https can match, and the schemes have to be equal, so an https request does
    // not accept an http link. Host names are compared without regard to case.
    bool sameServer(const QUrl &url, const QUrl &requestUrl)
    {
        const QString scheme = url.scheme();
        return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && scheme == requestUrl.scheme()
            && url.host().compare(requestUrl.host(), Qt::CaseInsensitive) == 0 && portOrZero(url) == portOrZero(requestUrl);
    }
}

// Reads a multistatus body into file versions, newest first. Each response element fills one
// record, which is judged at its end tag. Broken XML ends the loop, and the records completed
// until then are returned; an empty body gives an empty list.
QList<PavoroFileBrowser::FileVersionItem> PavoroFileBrowser::parseListing(const QByteArray &body, const QUrl &requestUrl)
{
    QList<FileVersionItem> items;
    QXmlStreamReader reader(body);
    FileVersionItem record;
    bool inResponse = false;
    bool collection = false;
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The name comes without its prefix, so "d:response" and "D:response" are treated
            // alike.
            const QStringView name = reader.name();
            if (name == QLatin1String("response")) {
                inResponse = true;
                record = FileVersionItem();
                // Reset for each response; otherwise one folder would make every file after it
                // look like a folder too.
                collection = false;
            } else if (!inResponse) {
                continue;
            } else if (name == QLatin1String("href")) {
                // Reading the text also moves the reader to the element's end tag. Nested elements
                // are included because the default behaviour would raise an error and end the
                // whole parse.
                record.href = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("collection")) {
                collection = true;
            } else if (name == QLatin1String("getcontentlength") || name == QLatin1String("size")) {
                bool ok = false;
                const qint64 size = reader.readElementText(QXmlStreamReader::IncludeChildElements).toLongLong(&ok, 10);
                // Both size elements write to the same field, so the later one wins. Text that is
                // not a number gives 0.
                record.size = ok ? size : 0;
            } else if (name == QLatin1String("getlastmodified")) {
                record.lastModified = webDavDate(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            } else if (name == QLatin1String("getetag")) {
                record.etag = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (reader.isEndElement() && inResponse && reader.name() == QLatin1String("response")) {
            inResponse = false;
            // Decided at the end tag because the href and the resource type may come in either
            // order. Folders, which include the requested collection, are not versions and are
            // left out.
            if (collection || record.href.isEmpty() || record.href.endsWith(QLatin1Char('/'))) {
                continue;
            }
            record.url = requestUrl.resolved(QUrl(record.href));
            if (sameServer(record.url, requestUrl)) {
                items.append(record);
            }
        }
    }
    // Invalid dates go last; equal dates keep the server's order.
    std::stable_sort(items.begin(), items.end(), [](const FileVersionItem &a, const FileVersionItem &b) {
        // With the dates none, 2 January and 5 January the result is 5 January, 2 January, none.
        // The validity test comes first so that the dates are compared only when both are valid or
        // both are not.
        if (a.lastModified.isValid() != b.lastModified.isValid()) {
            return a.lastModified.isValid();
        }
        return a.lastModified > b.lastModified;
    });
    return items;
}

// Reloads whatever the page shows now. It resets the shared state first and then hands over to one
// loader: the workspace overview, the favorites report, a share list or the plain folder listing.
void PavoroFileBrowser::refresh()
{
    if (_emptyingTrash) {
        // The empty-trash run reloads the list itself when it ends.
        return;
    }
    if (isWorkspacesOverview()) {
        refreshWorkspaceOverview();
        return;
    }
    // Loading is cancelled before the rows go, so that entries of the old request do not land in
    // the emptied list.
    cancelLoading();
    _shareMetadataAvailable = false;
    _sharerNames.clear();
    _fileModel->removeRows(0, _fileModel->rowCount());
    updateBreadcrumbs();
    if (_searchField) {
        _searchField->clear();
    }
    _folderPermissions.clear();
    _folderPermissionsKnown = false;
    updateActions();
    // Tested only after the reset, so a signed-out page does not keep showing the former rows.
    if (!canUseAccount()) {
        setActivity(tr("Sign in to browse your files. You can open synced folders from Sync."));
        return;
    }
    if (_section == Section::Favorites) {
        // Favorites come from a report across all spaces, not from a folder listing.
        refreshFavorites();
        return;
    }
    // The share lists are loaded by the Shares section; inside a share the folder is listed below.
    if (startShareList()) {
        return;
    }
    startListing();
}

void PavoroFileBrowser::refreshWorkspaceOverview()
{
    // The catalog is left alone while a workspace action is running; the spaces of the account are
    // refreshed in either case.
    if (!_workspaceActions->busy()) {
        _workspaceActions->refreshCatalog();
    }
    _overviewActivity = false;
    cancelLoading();
    updateView();
    if (canUseAccount()) {
        if (GraphApi::SpacesManager *spaces = _accountState->account()->spacesManager()) {
            spaces->refresh();
        }
    }
}

// Requests the content of the current folder or of the trash. The caller must have checked
// canUseAccount(), as refresh() does, because the account is used here without a test.
void PavoroFileBrowser::startListing()
{
    Account *account = _accountState->account();
    const GraphApi::SpacesManager *spaces = account->spacesManager();
    // Without a space address there is nothing to request. In Shares, once the spaces are loaded,
    // this counts as a complete and empty list; in other sections the listing stays incomplete.
    if (_spaceDavUrl.isEmpty()) {
        const bool spacesLoaded = spaces && spaces->isReady();
        _listingComplete = _section == Section::Shares && spacesLoaded;
        setActivity(spacesLoaded ? tr("No spaces are available in this section.") : tr("Waiting for your spaces. Use Sync to check your connection."));
        return;
    }
    // The address came from the server and item paths are appended to it, so a query or fragment
    // would end up in the wrong place.
    if (!isSecureUrl(_spaceDavUrl, account->url()) || _spaceDavUrl.hasQuery() || _spaceDavUrl.hasFragment()) {
        setActivity(tr("The server returned an invalid space address."));
        return;
    }
    setActivity(tr("Loading files…"));
    const bool inTrash = _section == Section::Trash;
    // The trash has a URL of its own and is listed from its top, so _path is not used for it.
    const QUrl root = inTrash ? trashUrl() : _spaceDavUrl;
    if (root.isEmpty()) {
        setActivity(tr("Deleted files are not available for this space."));
        return;
    }
    auto *job = new PropfindJob(account, root, inTrash ? QString() : _path, PropfindJob::Depth::One, this);
    // Set before the start, since the three handlers below compare their job with this member and
    // drop whatever does not belong to it.
    _listingJob = job;
    job->setTimeout(listingTimeout);
    job->setProperties(listingProperties());
    connect(job, &PropfindJob::directoryListingIterated, this,
        [this, job](const QString &href, const QMap<QString, QString> &properties) { onListingEntry(job, href, properties); });
    connect(job, &PropfindJob::finishedWithoutError, this, [this, job] { onListingFinished(job); });
    connect(job, &PropfindJob::finishedWithError, this, [this, job] { onListingFailed(job); });
    job->start();
    updateActions();
}

void PavoroFileBrowser::onListingEntry(const AbstractNetworkJob *job, const QString &href, const QMap<QString, QString> &properties)
{
    if (!job || _listingJob.data() != job) {
        return;
    }
    // No base URL or space id is passed for rows of the current folder; selectedUrl() falls back
    // to _spaceDavUrl when a row has no base.
    appendEntry(href, properties, QUrl(), QString(), false);
}

// Closes a successful listing: sums the sizes for the status text and starts the steps that need
// the full list. The job is cleared first, because activateItem refuses to open items while one is
// set.
void PavoroFileBrowser::onListingFinished(const AbstractNetworkJob *job)
{
    if (!job || _listingJob.data() != job) {
        return;
    }
    _listingJob.clear();
    _listingComplete = true;
    const int rows = _fileModel->rowCount();
    qint64 total = 0;
    bool anySize = false;
    for (int row = 0; row < rows; ++row) {
        const qint64 size = _fileModel->index(row, 1).data(SortKeyRole).toLongLong();
        // A negative sort key means that no size is known and is left out: 2048, -1 and 1024 add
        // up to 3072. With a total of 0 the text shows only the number of items.
        if (size >= 0) {
            total += size;
            anySize = true;
        }
    }
    if (rows == 0) {
        setActivity(tr("This folder is empty."));
    } else if (anySize && total > 0) {
        setActivity(tr("%n item(s) (%1)", nullptr, rows).arg(Utility::octetsToString(total)));
    } else {
        setActivity(tr("%n item(s)", nullptr, rows));
    }
    updateActions();
    scheduleThumbnails();
    updateEmptyState();
}

void PavoroFileBrowser::onListingFailed(const AbstractNetworkJob *job)
{
    if (!job || _listingJob.data() != job) {
        return;
    }
    _listingJob.clear();
    // Entries arrive one by one, so some may already be in the model when the job fails; a partial
    // folder must not pass for a whole one.
    _fileModel->removeRows(0, _fileModel->rowCount());
    const QString error = listingFailureText(job);
    setActivity(error.isEmpty() ? tr("The server did not return a valid folder listing.") : tr("Could not load this folder: %1").arg(error));
    updateActions();
    updateEmptyState();
}

// Asks the server for the permissions and ETag of the row shown in the details. The request has
// depth zero, so it covers the item alone, and onItemPropertiesFinished writes the answer into the
// row.
void PavoroFileBrowser::loadItemProperties()
{
    // A copy of the index goes into the handlers; comparing it later with _detailsIndex shows
    // whether the user has moved on to another item.
    const QPersistentModelIndex index = _detailsIndex;
    const QModelIndex row = QModelIndex(index).siblingAtColumn(0);
    const QUrl base = row.data(BaseUrlRole).toUrl();
    const QString path = row.data(ItemPathRole).toString();
    // The base URL is row data, so it has to pass the checks again before the account's request is
    // sent to it.
    if (!canUseAccount() || !index.isValid() || !validPath(path) || !base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment()
        || !isSecureUrl(base, _accountState->account()->url())) {
        return;
    }
    auto *job = new PropfindJob(_accountState->account(), base, path, PropfindJob::Depth::Zero, this);
    _itemPropertiesJob = job;
    job->setTimeout(itemPropertiesTimeout);
    job->setProperties({privateProperty("permissions"), QByteArrayLiteral("getetag")});
    const QString expectedHref = withoutTrailingSlash(Utility::concatUrlPath(base, path).path(QUrl::FullyDecoded));
    // Shared by the handlers, which run after this function has returned. It stays empty when no
    // entry matched, and the empty permissions then tell onItemPropertiesFinished to keep the old
    // values.
    auto received = std::make_shared<QMap<QString, QString>>();
    connect(job, &PropfindJob::directoryListingIterated, this,
        [this, job, index, expectedHref, received](const QString &href, const QMap<QString, QString> &properties) {
            if (_itemPropertiesJob.data() == job && index == _detailsIndex && withoutTrailingSlash(href) == expectedHref) {
                *received = properties;
            }
        });
    connect(job, &PropfindJob::finishedWithoutError, this, [this, job, index, received] { onItemPropertiesFinished(job, index, *received, true); });
    connect(job, &PropfindJob::finishedWithError, this, [this, job, index, received] { onItemPropertiesFinished(job, index, *received, false); });
    job->start();
}

void PavoroFileBrowser::onItemPropertiesFinished(
    const AbstractNetworkJob *job, const QPersistentModelIndex &index, const QMap<QString, QString> &properties, bool ok)
{
    if (!job || _itemPropertiesJob.data() != job) {
        return;
    }
    _itemPropertiesJob.clear();
    if (!canUseAccount() || !index.isValid() || index != _detailsIndex) {
        return;
    }
    const QModelIndex row = QModelIndex(index).siblingAtColumn(0);
    // Set after a failed request too: the role says that the question was answered or given up,
    // not that new values arrived.
    _fileModel->setData(row, true, PropertiesLoadedRole);
    const QString permissions = properties.value(QStringLiteral("permissions"));
    // Without permissions the answer is not the item's own; the listing's values stay, its ETag included.
    if (ok && !permissions.isEmpty()) {
        _fileModel->setData(row, permissions, PermissionsRole);
        const QString etag = properties.value(QStringLiteral("getetag"));
        if (!etag.isEmpty()) {
            _fileModel->setData(row, etag, ETagRole);
        }
    }
    updateActions();
}

// Returns an empty URL when there is no account or no valid drive id, which startListing reports
// as a space without deleted files. For the drive "d1" the path ends in "dav/spaces/trash-bin/d1".
QUrl PavoroFileBrowser::trashUrl() const
{
    if (!_accountState || !_accountState->account() || !validName(_driveId)) {
        return QUrl();
    }
    return Utility::concatUrlPath(_accountState->account()->url(), QStringLiteral("dav/spaces/trash-bin/") + _driveId);
}

// Moves up within the current space; a request that does not fit is ignored without a message.
// From "a/b/c" the paths "a/b", "a" and the empty root are accepted, while "a/bb" is not, because
// the comparison includes the slash.
void PavoroFileBrowser::navigateTo(const QString &path, const QUrl &spaceDavUrl)
{
    // A differing space URL means that the request belongs to a space the page has already left.
    if (!canUseAccount() || _operationJob || spaceDavUrl != _spaceDavUrl || _section == Section::Favorites || _section == Section::Trash
        || path == _path) {
        return;
    }
    // Only the root or a folder above the current one; children are opened as items.
    if (!path.isEmpty() && (!validPath(path) || !_path.startsWith(path + QLatin1Char('/')))) {
        return;
    }
    cancelDownload();
    closePreview();
    _path = path;
    refresh();
    if (QAbstractItemView *view = activeView()) {
        view->setFocus();
    }
}

// Switches the page to the root of a space. The space is looked up before anything is changed, so
// an unknown id leaves the page as it was.
void PavoroFileBrowser::openSpace(const QString &spaceId)
{
    if (!canUseAccount()) {
        return;
    }
    const GraphApi::SpacesManager *spaces = _accountState->account()->spacesManager();
    if (!spaces) {
        return;
    }
    // A workspace row names its space by the root item's id, which for a project drive is the drive id.
    GraphApi::Space *space = spaces->space(spaceId);
    if (!space) {
        const QList<GraphApi::Space *> known = spaces->spaces();
        const auto match = std::find_if(known.cbegin(), known.cend(),
            [&spaceId](const GraphApi::Space *candidate) { return candidate->id() == spaceId || candidate->driveId() == spaceId; });
        space = match != known.cend() ? *match : nullptr;
    }
    if (!space) {
        return;
    }
    closePreview();
    cancelLoading();
    cancelDownload();
    // refresh() returns early while _emptyingTrash is set, so such a run has to be ended before
    // the new space can be listed.
    if (_uploading || _emptyingTrash) {
        cancelOperation();
    }
    _section = Section::Workspaces;
    _workspaceOverview = false;
    _spaceId = space->id();
    // The path is read and written in decoded form, so a percent sign in it is not encoded twice.
    // The final slash goes, giving one spelling of the address for the comparison in navigateTo.
    QUrl davUrl = space->webDavUrl();
    davUrl.setPath(withoutTrailingSlash(davUrl.path(QUrl::FullyDecoded)), QUrl::DecodedMode);
    _spaceDavUrl = davUrl;
    _spaceWebUrl = space->webUrl();
    _driveId = space->driveId();
    _title = space->displayName();
    _path.clear();
    if (_searchField) {
        _searchField->clear();
    }
    _fileViews->setCurrentWidget(_viewMode == listingTilesViewMode ? static_cast<QWidget *>(_fileTiles) : _fileTable);
    _statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    updateBreadcrumbs();
    updateView();
    refresh();
    // Emitted last, so that receivers find the section, space and path already changed.
    Q_EMIT sectionChanged(_section);
    Q_EMIT creationAvailabilityChanged();
}

// Starting a running timer restarts it, so a burst of scroll events delays the request instead of
// sending one for each event.
void PavoroFileBrowser::scheduleThumbnails()
{
    if (isVisible() && canUseAccount() && _section != Section::Trash && !isWorkspacesOverview()) {
        _thumbnailTimer->start();
    }
}

void PavoroFileBrowser::connectThumbnails()
{
    connect(_thumbnailTimer, &QTimer::timeout, this, &PavoroFileBrowser::requestVisibleThumbnails);
    connect(_thumbnails, &PavoroThumbnails::ready, this, &PavoroFileBrowser::onThumbnailReady);
    // Both views are connected because either can become the active one; requestVisibleThumbnails
    // asks activeView() when the timer fires.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(_fileTable), static_cast<QAbstractItemView *>(_fileTiles)}) {
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &PavoroFileBrowser::scheduleThumbnails);
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PavoroFileBrowser::scheduleThumbnails);
    }
}

// A row hidden by the filter maps to an invalid proxy index and so counts as off screen.
bool PavoroFileBrowser::rowOnScreen(const QAbstractItemView *view, const QModelIndex &proxyIndex) const
{
    return proxyIndex.isValid() && view->visualRect(proxyIndex).intersects(view->viewport()->rect());
}

// Bounds the number of pictures held by the model: rows that left the viewport get their file type
// icon back. Entries whose row was removed are just dropped from the set.
void PavoroFileBrowser::releaseThumbnailsOffScreen(const QAbstractItemView *view)
{
    for (auto it = _thumbnailRows.begin(); it != _thumbnailRows.end();) {
        const QPersistentModelIndex source = *it;
        if (source.isValid() && rowOnScreen(view, _filesProxy->mapFromSource(source))) {
            ++it;
            continue;
        }
        if (source.isValid()) {
            // Clearing the role lets requestVisibleThumbnails ask again when the row scrolls back,
            // since it skips rows that have the role set.
            _fileModel->setData(source, false, HasThumbnailRole);
            _fileModel->setData(source, PavoroIcons::fileTypeIcon(source.data().toString(), false), Qt::DecorationRole);
        }
        it = _thumbnailRows.erase(it);
    }
}

// Probes points from the top left until one hits an item, as tiles leave gaps between them. If
// nothing is hit the result is 0, and the caller's loop skips rows above the viewport by itself.
int PavoroFileBrowser::firstVisibleRow(const QAbstractItemView *view) const
{
    const QRect viewport = view->viewport()->rect();
    const int bottom = std::min(viewport.height(), probeMaxY);
    for (int y = 0; y < bottom; y += probeStepY) {
        for (int x = probeStartX; x < viewport.width(); x += probeStepX) {
            const QModelIndex hit = view->indexAt(QPoint(x, y));
            if (hit.isValid()) {
                return hit.row();
            }
        }
    }
    return 0;
}

// Runs when the timer fires and checks the page state again, because it may have changed since
// scheduleThumbnails() tested it.
void PavoroFileBrowser::requestVisibleThumbnails()
{
    QAbstractItemView *view = activeView();
    if (!isVisible() || !view || !view->isVisible() || !canUseAccount() || _section == Section::Trash || isWorkspacesOverview()) {
        return;
    }
    releaseThumbnailsOffScreen(view);
    const int viewportHeight = view->viewport()->height();
    for (int row = firstVisibleRow(view); row < _filesProxy->rowCount(); ++row) {
        const QModelIndex proxyIndex = _filesProxy->index(row, 0);
        const QRect rect = view->visualRect(proxyIndex);
        // Rows are taken in view order, so the first one that starts below the viewport ends the
        // loop and long folders cost no more than short ones.
        if (rect.top() >= viewportHeight) {
            break;
        }
        if (rect.bottom() < 0) {
            continue;
        }
        if (proxyIndex.data(NotSyncableRole).toBool() || proxyIndex.data(IsFolderRole).toBool() || proxyIndex.data(HasThumbnailRole).toBool()
            || !PavoroThumbnails::supportsSuffix(proxyIndex.data().toString())) {
            continue;
        }
        // The source index is passed on because onThumbnailReady accepts only indexes of
        // _fileModel; a proxy index would be refused there.
        _thumbnails->request(_filesProxy->mapToSource(proxyIndex), proxyIndex.data(BaseUrlRole).toUrl(), proxyIndex.data(ItemPathRole).toString(),
            proxyIndex.data(ETagRole).toString());
    }
}

void PavoroFileBrowser::onThumbnailReady(const QPersistentModelIndex &index, const QPixmap &pixmap)
{
    QAbstractItemView *view = activeView();
    if (!index.isValid() || index.model() != _fileModel || !canUseAccount() || !view || !view->isVisible()) {
        return;
    }
    // A row that scrolled away meanwhile keeps its type icon.
    if (!rowOnScreen(view, _filesProxy->mapFromSource(index))) {
        return;
    }
    // Remembered so that releaseThumbnailsOffScreen can find the row later; a picture set without
    // this entry would not be released by it.
    _thumbnailRows.insert(index);
    _fileModel->setData(index, true, HasThumbnailRole);
    _fileModel->setData(index, QIcon(pixmap), Qt::DecorationRole);
}

// Replaces the whole selection by one row. The index has to belong to the table's model, which is
// the proxy and not _fileModel.
void PavoroFileBrowser::selectIndex(const QModelIndex &index)
{
    QItemSelectionModel *selection = _fileTable->selectionModel();
    selection->setCurrentIndex(index.siblingAtColumn(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QModelIndex PavoroFileBrowser::selectedIndex() const
{
    // Table and tiles share one selection model, so either view answers for the active one.
    const QModelIndexList rows = _fileTable->selectionModel()->selectedRows(0);
    // Several selected rows give an invalid index just as none does, so callers only ever act on a
    // single item.
    return rows.size() == 1 ? rows.first() : QModelIndex();
}

QUrl PavoroFileBrowser::selectedUrl() const
{
    // Rows of the current folder may leave their base empty; they live in the current space.
    const QUrl url = selectedIndex().data(BaseUrlRole).toUrl();
    return url.isEmpty() ? _spaceDavUrl : url;
}

// Opens the selected item: a workspace in the overview, a preview for a file, or the listing of a
// folder. Does nothing while a listing or an operation is running, or in the trash.
void PavoroFileBrowser::activateItem()
{
    if (isWorkspacesOverview()) {
        if (_workspaceTiles && _workspaceTiles->selectionModel()) {
            const QModelIndexList rows = selectedWorkspaceIndexes();
            if (!rows.isEmpty()) {
                openSpace(rows.first().data(RootIdRole).toString());
            }
        }
        return;
    }
    const QModelIndex row = selectedIndex();
    if (!row.isValid()) {
        return;
    }
    if (_listingJob || _secondaryListingJob || _operationJob || !canUseAccount() || _section == Section::Trash) {
        return;
    }
    if (row.data(NotSyncableRole).toBool()) {
        setActivity(tr("Open this share on the web to enable syncing with this device."));
        return;
    }
    if (!row.data(IsFolderRole).toBool()) {
        // previewFile() is the fallback for files that previewPdf() does not take.
        if (!previewPdf()) {
            previewFile();
        }
        return;
    }
    cancelDownload();
    closePreview();
    // Read before the space changes: choosing the row's space reloads the list, which removes the row.
    const QString itemPath = row.data(ItemPathRole).toString();
    // Rows of these two lists can lie in different spaces, so the page first moves to the section
    // of the row's space. When that space is not known, section and space stay as they are.
    if (_section == Section::Favorites || (_section == Section::Shares && _listingOwnShares)) {
        const QString spaceId = row.data(SpaceIdRole).toString();
        auto *spaces = _accountState->account()->spacesManager();
        const QList<GraphApi::Space *> known = spaces ? spaces->spaces() : QList<GraphApi::Space *>();
        const auto match = std::find_if(known.cbegin(), known.cend(), [&spaceId](const GraphApi::Space *space) { return space->id() == spaceId; });
        if (match != known.cend()) {
            const uint32_t priority = (*match)->sortPriority();
            _section = priority == listingPersonalPriority ? Section::Personal : priority == listingSharesPriority ? Section::Shares : Section::Workspaces;
            _spaceId = spaceId;
            updateView();
            Q_EMIT sectionChanged(_section);
        }
    }
    _path = itemPath;
    refresh();
}

} // namespace VXS
