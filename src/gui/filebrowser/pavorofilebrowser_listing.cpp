// Listing, navigation, selection and opening of items in the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "searchfield.h"
#include "serverchecks.h"

#include "gui/accountstate.h"

#include "common/utility.h"
#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtCore/QXmlStreamReader>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>

namespace VXS {

namespace {
    constexpr uint32_t personalPriority = 100;
    constexpr uint32_t sharesPriority = 50;
    constexpr int tilesViewMode = 2;

    /** A WebDAV date: the HTTP form first, ISO 8601 else; always UTC. */
    QDateTime webDavDate(const QString &text)
    {
        QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (!date.isValid()) {
            date = QDateTime::fromString(text, Qt::ISODate);
        }
        if (date.isValid()) {
            date.setTimeZone(QTimeZone::utc());
        }
        return date;
    }

    /** The port as the comparison of two servers needs it: an absent one counts as 0. */
    int portOrZero(const QUrl &url)
    {
        return url.port(0);
    }

    bool sameServer(const QUrl &url, const QUrl &requestUrl)
    {
        const QString scheme = url.scheme();
        return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && scheme == requestUrl.scheme()
            && url.host().compare(requestUrl.host(), Qt::CaseInsensitive) == 0 && portOrZero(url) == portOrZero(requestUrl);
    }
}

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
            const QStringView name = reader.name();
            if (name == QLatin1String("response")) {
                inResponse = true;
                record = FileVersionItem();
                collection = false;
            } else if (!inResponse) {
                continue;
            } else if (name == QLatin1String("href")) {
                record.href = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("collection")) {
                collection = true;
            } else if (name == QLatin1String("getcontentlength") || name == QLatin1String("size")) {
                bool ok = false;
                const qint64 size = reader.readElementText(QXmlStreamReader::IncludeChildElements).toLongLong(&ok, 10);
                record.size = ok ? size : 0;
            } else if (name == QLatin1String("getlastmodified")) {
                record.lastModified = webDavDate(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            } else if (name == QLatin1String("getetag")) {
                record.etag = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (reader.isEndElement() && inResponse && reader.name() == QLatin1String("response")) {
            inResponse = false;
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
        if (a.lastModified.isValid() != b.lastModified.isValid()) {
            return a.lastModified.isValid();
        }
        return a.lastModified > b.lastModified;
    });
    return items;
}

void PavoroFileBrowser::refresh()
{
}

QUrl PavoroFileBrowser::trashUrl() const
{
    if (!_accountState || !_accountState->account() || !validName(_driveId)) {
        return QUrl();
    }
    return Utility::concatUrlPath(_accountState->account()->url(), QStringLiteral("dav/spaces/trash-bin/") + _driveId);
}

void PavoroFileBrowser::navigateTo(const QString &path, const QUrl &spaceDavUrl)
{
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
    if (_uploading || _emptyingTrash) {
        cancelOperation();
    }
    _section = Section::Workspaces;
    _workspaceOverview = false;
    _spaceId = space->id();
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
    _fileViews->setCurrentWidget(_viewMode == tilesViewMode ? static_cast<QWidget *>(_fileTiles) : _fileTable);
    _statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    updateBreadcrumbs();
    updateView();
    refresh();
    Q_EMIT sectionChanged(_section);
    Q_EMIT creationAvailabilityChanged();
}

void PavoroFileBrowser::scheduleThumbnails()
{
}

void PavoroFileBrowser::selectIndex(const QModelIndex &index)
{
    QItemSelectionModel *selection = _fileTable->selectionModel();
    selection->setCurrentIndex(index.siblingAtColumn(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QModelIndex PavoroFileBrowser::selectedIndex() const
{
    // Table and tiles share one selection model, so either view answers for the active one.
    const QModelIndexList rows = _fileTable->selectionModel()->selectedRows(0);
    return rows.size() == 1 ? rows.first() : QModelIndex();
}

QUrl PavoroFileBrowser::selectedUrl() const
{
    // Rows of the current folder may leave their base empty; they live in the current space.
    const QUrl url = selectedIndex().data(BaseUrlRole).toUrl();
    return url.isEmpty() ? _spaceDavUrl : url;
}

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
        if (!previewPdf()) {
            previewFile();
        }
        return;
    }
    cancelDownload();
    closePreview();
    if (_section == Section::Favorites || (_section == Section::Shares && _listingOwnShares)) {
        const QString spaceId = row.data(SpaceIdRole).toString();
        auto *spaces = _accountState->account()->spacesManager();
        const QList<GraphApi::Space *> known = spaces ? spaces->spaces() : QList<GraphApi::Space *>();
        const auto match = std::find_if(known.cbegin(), known.cend(), [&spaceId](const GraphApi::Space *space) { return space->id() == spaceId; });
        if (match != known.cend()) {
            const uint32_t priority = (*match)->sortPriority();
            _section = priority == personalPriority ? Section::Personal : priority == sharesPriority ? Section::Shares : Section::Workspaces;
            _spaceId = spaceId;
            updateView();
            Q_EMIT sectionChanged(_section);
        }
    }
    _path = row.data(ItemPathRole).toString();
    refresh();
}

} // namespace VXS
