// The Favorites section of the file browser page and the favorite mark of items.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "filesproxy.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/networkadapters/urlsecurity.h"

#include "gui/accounts/accountstate.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/lscolxmlparser.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include <QtCore/QBuffer>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtNetwork/QNetworkReply>

#include <optional>

namespace VXS {

namespace {
    constexpr std::chrono::seconds favoritesTimeout{30};
    // Spaces whose sortPriority() equals 100 are treated as personal ones. onFavoriteEntry counts
    // them, and pathInSpace lets only such a space claim the account's own WebDAV path.
    constexpr uint32_t favoritesPersonalPriority = 100;
    const QByteArray xmlContentType = QByteArrayLiteral("application/xml; charset=utf-8");

    // The filter rule asks for items whose favorite property is 1. The spaceid property has to
    // stay in the list: onFavoriteEntry reads it, and without it pathInSpace could not match a
    // path by drive id.
    QByteArray favoritesReportBody()
    {
        return QByteArrayLiteral("<?xml version=\"1.0\"?><vx:filter-files xmlns:d=\"DAV:\" xmlns:vx=\"") + privateNamespace
            + QByteArrayLiteral("\"><d:prop><d:resourcetype/><d:getcontentlength/><d:getlastmodified/><d:getetag/><vx:permissions/>"
                                "<vx:favorite/><vx:privatelink/><vx:spaceid/><vx:size/><vx:fileid/><vx:id/></d:prop>"
                                "<vx:filter-rules><vx:favorite>1</vx:favorite></vx:filter-rules></vx:filter-files>");
    }

    // Removing the mark is also a d:set, with the text "false"; no d:remove is sent, so both
    // directions share one body form.
    QByteArray favoriteUpdateBody(bool favorite)
    {
        return QByteArrayLiteral("<?xml version=\"1.0\"?><d:propertyupdate xmlns:d=\"DAV:\" xmlns:vx=\"") + privateNamespace
            + QByteArrayLiteral("\"><d:set><d:prop><vx:favorite>") + (favorite ? QByteArrayLiteral("true") : QByteArrayLiteral("false"))
            + QByteArrayLiteral("</vx:favorite></d:prop></d:set></d:propertyupdate>");
    }

    /** Servers report the same item under "/remote.php/dav/…" and under "/dav/…"; both compare as the latter. */
    QString normalisedDavPath(const QString &path)
    {
        // Only the 11 characters of "/remote.php" are cut, so the slash before "dav" stays:
        // "/remote.php/dav/spaces/s1" becomes "/dav/spaces/s1". A path with any other start passes
        // unchanged.
        return path.startsWith(QLatin1String("/remote.php/dav/")) ? path.mid(QLatin1String("/remote.php").size()) : path;
    }

    // Paths are compared in decoded form, so "/dav/My%20Files/" yields "/dav/My Files". Callers
    // append their own slash, which gives exactly one at the join.
    QString decodedPathWithoutSlash(const QUrl &url)
    {
        return withoutTrailingSlash(url.path(QUrl::FullyDecoded));
    }

    /** The rest of path after the space it belongs to, or nothing when the space does not hold it. */
    std::optional<QString> pathInSpace(const QString &path, const GraphApi::Space &space, const QString &spaceId, const QString &accountBase,
        bool onePersonalSpace)
    {
        // The closing slash keeps similar names apart: for the space path "/dav/spaces/s1", the
        // item "/dav/spaces/s1/Docs/a.txt" gives "Docs/a.txt", while "/dav/spaces/s12/a.txt" does
        // not match.
        const QString own = normalisedDavPath(decodedPathWithoutSlash(space.webDavUrl())) + QLatin1Char('/');
        if (path.startsWith(own)) {
            return path.mid(own.size());
        }
        const QString driveId = space.driveId();
        const QString byDrive = QStringLiteral("/dav/") + driveId + QLatin1Char('/');
        // The drive id form "/dav/<drive id>/…" is accepted only when the server also named that
        // drive in spaceid; the path alone is not enough.
        if (!spaceId.isEmpty() && spaceId == driveId && validName(driveId) && path.startsWith(byDrive)) {
            return path.mid(byDrive.size());
        }
        // Only the one personal space can be meant by the account's own WebDAV path.
        if (space.sortPriority() == favoritesPersonalPriority && onePersonalSpace && path.startsWith(accountBase)
            && (spaceId.isEmpty() || spaceId == driveId || spaceId == space.id())) {
            return path.mid(accountBase.size());
        }
        // An empty string is a possible match, namely the space's root with its slash, so "not in
        // this space" needs a value of its own.
        return std::nullopt;
    }
}

void PavoroFileBrowser::connectFavorites()
{
    connect(_favoriteAction, &QAction::triggered, this, &PavoroFileBrowser::toggleFavorite);
}

// Asks for the favorites of all spaces with one REPORT on the account's WebDAV URL. Rows are not
// cleared here: refresh() has emptied the model before it calls this, and onFavoritesReply fills
// it.
void PavoroFileBrowser::refreshFavorites()
{
    // Rows of several spaces say where they lie.
    updateFileColumns();
    if (!canUseAccount()) {
        return;
    }
    setActivity(tr("Loading Favorites…"));
    Account *account = _accountState->account();
    QNetworkRequest request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, xmlContentType);
    auto *job = new SimpleNetworkJob(account, account->davUrl(), QString(), QByteArrayLiteral("REPORT"), favoritesReportBody(), request, this);
    job->setTimeout(favoritesTimeout);
    // Stored before the start, because onFavoritesReply accepts only the job held here. Once
    // another job takes this place, the late reply of the old one is ignored.
    _secondaryListingJob = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onFavoritesReply(job); });
    job->start();
    updateActions();
}

// Turns the multistatus answer into rows: the parser emits one signal for each entry,
// onFavoriteEntry appends the row, and the status text is chosen from the number of rows and of
// skipped entries.
void PavoroFileBrowser::onFavoritesReply(AbstractNetworkJob *job)
{
    if (!job || job != _secondaryListingJob) {
        return;
    }
    _secondaryListingJob.clear();
    QNetworkReply *reply = job->reply();
    // A REPORT is answered with 207 Multi-Status; another success code such as 200 carries no
    // listing and counts as a failure.
    bool ok = reply && reply->error() == QNetworkReply::NoError && job->httpStatusCode() == 207;
    int skipped = 0;
    if (ok) {
        LsColXMLParser parser;
        // Capturing the local counter by reference works because parse() below emits while this
        // function is still running, and the connection ends with the local parser.
        connect(&parser, &LsColXMLParser::directoryListingIterated, this, [this, &skipped](const QString &href, const QMap<QString, QString> &properties) {
            // An entry the server reported without properties tells nothing the user misses.
            if (!onFavoriteEntry(href, properties) && !properties.isEmpty()) {
                ++skipped;
            }
        });
        ok = parser.parse(reply->readAll(), nullptr, QString());
    }
    _listingComplete = ok;
    const int rows = _fileModel->rowCount();
    if (!ok) {
        // The parser may have added rows before it met an error, so a failed load removes them
        // instead of showing a partial list as if it were complete.
        _fileModel->removeRows(0, rows);
        setActivity(tr("Could not load Favorites. %1").arg(job->errorString()));
    } else if (skipped > 0) {
        setActivity(tr("%1 Favorites shown; some items are no longer available.").arg(rows));
    } else if (rows > 0) {
        setActivity(tr("%n favorite(s)", nullptr, rows));
    } else {
        setActivity(tr("No Favorites yet. Use Actions to add a file or folder."));
    }
    updateActions();
    scheduleThumbnails();
}

// Finds the enabled space that holds the reported item and appends a row for it. Returns false,
// without adding a row, when the account is unusable, the host is unknown or no space matches.
bool PavoroFileBrowser::onFavoriteEntry(const QString &href, const QMap<QString, QString> &properties)
{
    if (!canUseAccount()) {
        return false;
    }
    const Account *account = _accountState->account();
    const GraphApi::SpacesManager *spaces = account->spacesManager();
    if (!spaces) {
        return false;
    }
    const QList<GraphApi::Space *> all = spaces->spaces();
    QString path = href;
    const qsizetype schemeEnd = href.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0 && !href.startsWith(QLatin1Char('/'))) {
        // An absolute href counts only on the account's server or a server of one of its spaces.
        const qsizetype slash = href.indexOf(QLatin1Char('/'), schemeEnd + 3);
        const QUrl origin(slash < 0 ? href : href.left(slash));
        const bool known = sameOrigin(origin, account->url()) || std::any_of(all.cbegin(), all.cend(), [&origin](const GraphApi::Space *space) {
            return !space->disabled() && sameOrigin(origin, space->webDavUrl());
        });
        if (!known) {
            return false;
        }
        path = slash < 0 ? QString() : href.mid(slash);
    }
    path = normalisedDavPath(path);

    const QString spaceId = properties.value(QStringLiteral("spaceid"));
    const QString accountBase = normalisedDavPath(decodedPathWithoutSlash(account->davUrl())) + QLatin1Char('/');
    // With two enabled personal spaces the account's path would be ambiguous, so pathInSpace gets
    // true only for a count of exactly one.
    const auto personalCount = std::count_if(all.cbegin(), all.cend(), [](const GraphApi::Space *space) {
        return !space->disabled() && space->sortPriority() == favoritesPersonalPriority;
    });
    for (const GraphApi::Space *space : all) {
        if (space->disabled()) {
            continue;
        }
        const auto rest = pathInSpace(path, *space, spaceId, accountBase, personalCount == 1);
        if (rest) {
            const QUrl url = space->webDavUrl();
            // The path is rebuilt under the space's own URL path, whichever of the accepted forms
            // the server used, so that it agrees with the base URL handed over beside it.
            appendEntry(decodedPathWithoutSlash(url) + QLatin1Char('/') + *rest, properties, url, space->id(), true);
            return true;
        }
    }
    return false;
}

// Returns whether the PROPPATCH was started, not whether the server accepted it; that result
// arrives later through operationFinished. The enabled state of the action is the only
// precondition tested here.
bool PavoroFileBrowser::setFavorite(bool favorite)
{
    if (!_favoriteAction->isEnabled()) {
        return false;
    }
    const QModelIndex selected = selectedIndex();
    // The star changes at once; a refused or failed request puts the old one back.
    const QPersistentModelIndex row(_filesProxy->mapToSource(selected));
    const QVariant previous = row.data(FavoriteRole);
    _fileModel->setData(row, favorite, FavoriteRole);
    // The persistent index follows the row through sorting and turns invalid when a reload removes
    // it; then there is nothing left to put back.
    const auto restore = [this, row, previous] {
        if (row.isValid()) {
            _fileModel->setData(row, previous, FavoriteRole);
            updateActions();
        }
    };
    // Connected before the request starts, so that no result can be missed. It fires once, so a
    // later operation's failure cannot undo this star.
    const QMetaObject::Connection restorer = connect(
        this, &PavoroFileBrowser::operationFinished, this,
        [restore](bool success) {
            if (!success) {
                restore();
            }
        },
        Qt::SingleShotConnection);

    QNetworkRequest request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, xmlContentType);
    auto *body = new QBuffer;
    body->setData(favoriteUpdateBody(favorite));
    body->open(QIODevice::ReadOnly);
    const QString done = favorite ? tr("Added to Favorites.") : tr("Removed from Favorites.");
    const bool started = runOperation("PROPPATCH", selectedUrl(), selected.data(ItemPathRole).toString(), request, done, body);
    if (!started) {
        // No result is awaited for a request that never started. Left connected, the handler would
        // react to the next, unrelated operation.
        disconnect(restorer);
        restore();
    }
    return started;
}

void PavoroFileBrowser::toggleFavorite()
{
    // Without a single selected row the data is empty and reads as false; setFavorite then still
    // depends on the action being enabled.
    setFavorite(!selectedIndex().data(FavoriteRole).toBool());
}

} // namespace VXS
