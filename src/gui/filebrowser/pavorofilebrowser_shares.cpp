// The Shares section of the file browser page: the lists of items shared with
// and by the user from the server's Graph API, its three views, the filter row
// and the column layout of the section's overview.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "browserroles.h"
#include "filesproxy.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/networkadapters/urlsecurity.h"
#include "gui/widgets/plaintooltip.h"
#include "pavoroincomingsharesnotifier.h"
#include "shareidentities.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavorocombobox.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/jsonjob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace VXS {

namespace {
    // Spaces are recognised as holding incoming shares by this sort priority alone, in
    // sharesSpaceOfDrive() and in showShares().
    constexpr uint32_t sharesSectionPriority = 50;
    // Upper bound for the rows of the model. It is tested before each item, and everything beyond
    // it counts as one unavailable item.
    constexpr int maximumShareRows = 1000;
    // The same column shows people in the overview and the location in other lists;
    // updateFileColumns() changes its title and setRowPeople() fills it.
    constexpr int locationColumn = 3;
    constexpr int shareActionsColumn = 4;
    // The three view values must stay consecutive from 0: showSharesView() uses them as an index
    // into its texts, and setSharesView() checks the range by the first and the last.
    constexpr int sharedWithMeView = 0;
    constexpr int sharedByMeView = 1;
    constexpr int sharedViaLinkView = 2;
    const QString sharedWithMePath = QStringLiteral("graph/v1beta1/me/drive/sharedWithMe");
    const QString sharedByMePath = QStringLiteral("graph/v1beta1/me/drive/sharedByMe");

    // A missing key or a value of another type gives an empty object, so nested lookups can be
    // chained without a check at each level.
    QJsonObject objectAt(const QJsonObject &object, const char *key)
    {
        return object.value(QLatin1String(key)).toObject();
    }

    QString stringAt(const QJsonObject &object, const char *key)
    {
        return object.value(QLatin1String(key)).toString();
    }

    /** A Graph date as the WebDAV date the row builder reads; empty when it does not parse. */
    QString davDate(const QJsonValue &value)
    {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!date.isValid()) {
            return QString();
        }
        // The C locale keeps day and month names English whatever the user's language is. The
        // literal GMT is true only because of toUTC(): 10:00 at +02:00 is written as 08:00:00 GMT.
        return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    }

    // A size that is missing, not a number or negative leaves the property out, so an unknown size
    // is not passed on as 0 bytes.
    void insertSize(QMap<QString, QString> &properties, const QJsonValue &size)
    {
        if (size.isDouble() && size.toDouble() >= 0) {
            properties.insert(QStringLiteral("getcontentlength"), QString::number(size.toInteger()));
        }
    }

    // Leaves the property out when the date does not parse, instead of passing an empty text to
    // the row builder.
    void insertDate(QMap<QString, QString> &properties, const QJsonValue &date)
    {
        const QString text = davDate(date);
        if (!text.isEmpty()) {
            properties.insert(QStringLiteral("getlastmodified"), text);
        }
    }

    /** The id names an item of that drive: "<driveId>!<something>". */
    bool idOfDrive(const QString &id, const QString &driveId)
    {
        // With the drive "d1", the id "d1!f7" passes; "d10!f7" fails because the "!" is part of
        // the prefix, and "d1!" fails because nothing follows it.
        return id.startsWith(driveId + QLatin1Char('!')) && !id.endsWith(QLatin1Char('!'));
    }

    /** A space's WebDAV root without a trailing "/", as the rows' base. */
    QUrl spaceBase(QUrl url)
    {
        // Decoding and setting must use matching modes. A folder really named "a%20b" decodes to
        // just that text, and DecodedMode keeps the percent sign literal instead of reading it as
        // a space.
        url.setPath(withoutTrailingSlash(url.path(QUrl::FullyDecoded)), QUrl::DecodedMode);
        return url;
    }

    // Item paths are appended to the base's path, so a base with a query or a fragment is refused,
    // as is one that carries user info.
    bool usableBase(const QUrl &base, const QUrl &accountUrl)
    {
        return isSecureUrl(base, accountUrl) && base.userInfo().isEmpty() && !base.hasQuery() && !base.hasFragment();
    }

    /** The item's path in its space from the parent path of a shared-by-me item; "./" and one leading "/" are dropped. */
    QString outgoingRelativePath(QString parent, const QString &name)
    {
        // The order matters: "/./Docs" loses its slash, then "./", and gives "Docs/a.txt" for the
        // name "a.txt". The parents "/", "." and "./" all end up empty and give "a.txt" without a
        // leading slash.
        if (parent.startsWith(QLatin1Char('/'))) {
            parent.remove(0, 1);
        }
        while (parent.startsWith(QLatin1String("./"))) {
            parent.remove(0, 2);
        }
        if (parent == QLatin1String(".")) {
            parent.clear();
        }
        if (!parent.isEmpty()) {
            parent += QLatin1Char('/');
        }
        return parent + name;
    }

    /** The permissions of a shared-by-me item that belong to the view: links, or grants to people and groups. */
    QJsonArray permissionsOfView(const QJsonArray &permissions, bool links)
    {
        QJsonArray kept;
        for (const auto &value : permissions) {
            const QJsonObject permission = value.toObject();
            const bool link = permission.value(QLatin1String("link")).isObject();
            // The grantee may come as one object or as an array. An empty array names nobody and
            // does not count.
            const QJsonValue granted = permission.value(QLatin1String("grantedToV2"));
            const bool person = permission.value(QLatin1String("invitation")).isObject() || granted.isObject()
                || (granted.isArray() && !granted.toArray().isEmpty())
                || !permission.value(QLatin1String("grantedToIdentities")).toArray().isEmpty();
            // A permission with a link belongs to the link view even when it also names people, so
            // none shows in both views. One with neither a link nor a grantee is dropped from
            // both.
            if (links ? link : (!link && person)) {
                kept.append(permission);
            }
        }
        return kept;
    }
}

// Free functions of the share items' people.

void collectSharerIdentities(QMap<QString, QString> &map, const QJsonObject &identitySet)
{
    for (const char *kind : {"user", "group"}) {
        const QJsonObject identity = objectAt(identitySet, kind);
        const QString id = stringAt(identity, "id");
        if (!validName(id) || id.size() > ShareLimits::maximumIdLength) {
            continue;
        }
        // The name is for display only and may be cut; without one the id is shown.
        const QString name = stringAt(identity, "displayName").left(ShareLimits::maximumNameLength);
        map.insert(QLatin1String(kind) + QLatin1Char(':') + id, name.isEmpty() ? id : name);
    }
}

// Uses the same keys as collectSharerIdentities(), but for people who are displayed and not
// filtered by, so an id needs only to be non-empty. The map stops growing at maximumRecipients,
// which bounds the text and tooltip built from it.
void collectRecipientIdentities(QMap<QString, QString> &map, const QJsonObject &identitySet)
{
    for (const char *kind : {"user", "group"}) {
        const QJsonObject identity = objectAt(identitySet, kind);
        const QString id = stringAt(identity, "id");
        // simplified() turns line breaks and runs of spaces into single spaces, since the names
        // are later joined into one line and into a tooltip with one name per line.
        const QString name = stringAt(identity, "displayName").simplified().left(ShareLimits::maximumNameLength);
        if (!id.isEmpty() && map.size() < ShareLimits::maximumRecipients) {
            map.insert(QLatin1String(kind) + QLatin1Char(':') + id, name.isEmpty() ? id.left(ShareLimits::maximumNameLength) : name);
        }
    }
}

// Collects who invited, keyed by identity, so a person who granted several permissions appears
// once. For incoming items the permissions sit inside "remoteItem", for outgoing ones on the item
// itself.
QMap<QString, QString> sharedBy(const QJsonObject &item, bool fromRemoteItem)
{
    const QJsonArray permissions = (fromRemoteItem ? objectAt(item, "remoteItem") : item).value(QLatin1String("permissions")).toArray();
    QMap<QString, QString> sharers;
    for (const auto &permission : permissions) {
        collectSharerIdentities(sharers, objectAt(objectAt(permission.toObject(), "invitation"), "invitedBy"));
    }
    // The creator stands in only for incoming items. For outgoing ones the map may come back
    // empty, and appendOutgoingShare() then enters the account itself.
    if (fromRemoteItem && sharers.isEmpty()) {
        collectSharerIdentities(sharers, objectAt(item, "createdBy"));
    }
    return sharers;
}

// Builds the recipients' display names, in the order of their map keys: "email:" entries, then
// groups, the link, and users. Two people with the same name stay two entries because their ids
// differ.
QStringList sharedWith(const QJsonObject &item)
{
    QMap<QString, QString> recipients;
    for (const auto &value : item.value(QLatin1String("permissions")).toArray()) {
        const QJsonObject permission = value.toObject();
        if (permission.value(QLatin1String("link")).isObject()) {
            // The fixed key folds any number of links on one item into a single entry.
            recipients.insert(QStringLiteral("link"), QCoreApplication::translate("VXS::PavoroFileBrowser", "People with the link"));
            continue;
        }
        // The size before this permission tells below whether its identity fields added somebody.
        const auto before = recipients.size();
        // A grant may name the same person under several of these keys; the map key built from the
        // id folds the repeats.
        for (const char *key : {"grantedToV2", "grantedTo", "grantedToIdentitiesV2", "grantedToIdentities"}) {
            const QJsonValue granted = permission.value(QLatin1String(key));
            if (granted.isObject()) {
                collectRecipientIdentities(recipients, granted.toObject());
                continue;
            }
            // toArray() gives an empty array for a missing value, so an absent key simply adds
            // nobody.
            for (const auto &identitySet : granted.toArray()) {
                collectRecipientIdentities(recipients, identitySet.toObject());
            }
        }
        const QString email = stringAt(objectAt(permission, "invitation"), "email").left(ShareLimits::maximumNameLength);
        // The invitation's address is a fallback for a permission whose identity fields added
        // nobody; otherwise a person could be listed by name and again by address.
        if (recipients.size() == before && !email.isEmpty() && recipients.size() < ShareLimits::maximumRecipients) {
            recipients.insert(QStringLiteral("email:") + email, email);
        }
    }
    return recipients.values();
}

// The spelling "@UI.Hidden" wins when it holds a bool, even false. Only otherwise is "@UI.hidden"
// read, and an item with neither counts as visible.
bool shareHidden(const QJsonObject &item)
{
    const QJsonValue upper = item.value(QLatin1String("@UI.Hidden"));
    if (upper.isBool()) {
        return upper.toBool();
    }
    return item.value(QLatin1String("@UI.hidden")).toBool(false);
}

// Limits a reply while it is still arriving. It works through a hook for new replies, so
// requestShareList() installs it before start().
void abortWhenReplyExceeds(SimpleNetworkJob *job, qint64 maximumBytes)
{
    // The lambdas can outlive the job, so they hold a guarded pointer and do nothing once it is
    // null.
    QPointer<SimpleNetworkJob> guarded = job;
    job->addNewReplyHook([guarded, maximumBytes](QNetworkReply *reply) {
        QObject::connect(reply, &QIODevice::readyRead, reply, [guarded, reply, maximumBytes] {
            // bytesAvailable() counts bytes that are buffered and not yet read, so it measures the
            // whole body only as long as nobody reads from the reply before it is complete.
            if (guarded && reply->bytesAvailable() > maximumBytes) {
                guarded->abort();
            }
        });
    });
}

// The requests.

bool PavoroFileBrowser::startShareList()
{
    // Reset before the early returns, so that sharers and filters of an earlier list do not carry
    // over to a folder or to another section. The columns are updated here for the same reason.
    _shareMetadataAvailable = false;
    _sharerNames.clear();
    updateFileColumns();
    if (_section != Section::Shares || !_path.isEmpty() || !canUseAccount()) {
        return false;
    }
    // Own shares come from the Graph API in both of their views. Incoming ones do so until the
    // server has answered that it lacks the list; false then tells the caller that no request was
    // started here.
    const bool graphList = _listingOwnShares || (_sharesView == sharedWithMeView && _sharedWithMeSupported);
    if (!graphList) {
        return false;
    }
    cancelLoading();
    // The reply handlers only append, so the old rows must be gone before the request starts.
    _fileModel->removeRows(0, _fileModel->rowCount());
    if (_listingOwnShares) {
        refreshSharedByMe();
    } else {
        refreshIncomingShares();
    }
    return true;
}

// Both lists share the one slot _secondaryListingJob. A newer request takes the slot over, and the
// handlers recognise an outdated reply by comparing its job with the slot.
void PavoroFileBrowser::requestShareList(const QString &path, const QString &activity, bool incoming)
{
    setActivity(activity);
    Account *account = _accountState->account();
    auto *job = new JsonJob(account, account->url(), path, QByteArrayLiteral("GET"), SimpleNetworkJob::UrlQuery(), QNetworkRequest(), this);
    _secondaryListingJob = job;
    job->setTimeout(std::chrono::seconds(30));
    abortWhenReplyExceeds(job, ShareLimits::maximumListBytes);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, incoming] {
        if (incoming) {
            onSharedWithMeReply(job);
        } else {
            onSharedByMeReply(job);
        }
    });
    job->start();
    // Updated after the slot is filled, because updateSharesModeButtons() reads it to disable the
    // controls while the list loads.
    updateActions();
    updateSharesModeButtons();
}

// Expects an emptied model, since the reply's rows are added to whatever it holds;
// startShareList() and reloadIncomingShares() both remove the rows first.
void PavoroFileBrowser::refreshIncomingShares()
{
    if (canUseAccount()) {
        requestShareList(sharedWithMePath, tr("Loading files shared with you…"), true);
    }
}

void PavoroFileBrowser::refreshSharedByMe()
{
    if (canUseAccount()) {
        requestShareList(sharedByMePath, tr("Loading files shared by you…"), false);
    }
}

// The replies.

QMap<QString, QString> PavoroFileBrowser::incomingShareProperties(const QJsonObject &item) const
{
    const QJsonObject remote = objectAt(item, "remoteItem");
    // The presence of "folder" alone decides the type, and its content is not read. An item with
    // neither "folder" nor "file" is therefore entered like a file; appendIncomingShare() marks it
    // as not syncable.
    QMap<QString, QString> properties{{QStringLiteral("resourcetype"), remote.contains(QLatin1String("folder")) ? QStringLiteral("collection") : QString()},
        {QStringLiteral("permissions"), QStringLiteral("R")}, {QStringLiteral("getetag"), stringAt(item, "eTag")}};
    insertSize(properties, remote.value(QLatin1String("size")));
    insertDate(properties, remote.value(QLatin1String("lastModifiedDateTime")));
    const QUrl web(stringAt(remote, "webUrl"));
    // A link that is not https or carries user info is left out, and the row is still listed
    // without it.
    if (web.isValid() && web.userInfo().isEmpty() && web.scheme() == QLatin1String("https")) {
        properties.insert(QStringLiteral("privatelink"), web.toString());
    }
    return properties;
}

// Finds the enabled Shares space on the item's drive, or null. Null is a normal result that the
// caller handles. The pointer comes from the manager's list, so use it at once and do not keep it.
const GraphApi::Space *PavoroFileBrowser::sharesSpaceOfDrive(const QString &driveId) const
{
    const auto *spaces = _accountState->account()->spacesManager();
    if (!spaces) {
        return nullptr;
    }
    for (const GraphApi::Space *space : spaces->spaces()) {
        if (space->sortPriority() == sharesSectionPriority && !space->disabled() && space->driveId() == driveId) {
            return space;
        }
    }
    return nullptr;
}

// Stores the list for code that reads PeopleRole, such as the details panel, and the joined text
// for the column. The row and its column items must exist already, because the pointers are used
// unchecked.
void PavoroFileBrowser::setRowPeople(int row, const QStringList &people)
{
    QStandardItem *nameItem = _fileModel->item(row, 0);
    nameItem->setData(people, PeopleRole);
    QStandardItem *peopleItem = _fileModel->item(row, locationColumn);
    peopleItem->setText(people.join(QStringLiteral(", ")));
    peopleItem->setToolTip(plainToolTip(people.join(QLatin1Char('\n'))));
}

// Adds to the page-wide map of names and stores only the keys on the row. The filter compares
// keys, and rebuildSharerFilter() looks the names up in _sharerNames.
void PavoroFileBrowser::setRowSharers(int row, const QMap<QString, QString> &sharers)
{
    for (auto it = sharers.cbegin(); it != sharers.cend(); ++it) {
        _sharerNames.insert(it.key(), it.value());
    }
    _fileModel->item(row, 0)->setData(QStringList(sharers.keys()), SharerIdsRole);
}

// Adds one row for an incoming item and returns false when none was added, which the caller counts
// as unavailable. The caller has already checked the name and the ids.
bool PavoroFileBrowser::appendIncomingShare(const QJsonObject &item)
{
    const QString driveId = stringAt(objectAt(item, "parentReference"), "driveId");
    const QString name = stringAt(item, "name");
    const GraphApi::Space *space = sharesSpaceOfDrive(driveId);
    const bool sync = space && item.value(QLatin1String("@client.synchronize")).toBool(false);
    const QUrl accountUrl = _accountState->account()->url();
    // Without a matching space the account's own URL serves as the base, so the share can still be
    // listed; it then has no space id and is marked as not syncable below.
    const QUrl base = spaceBase(space ? space->webDavUrl() : accountUrl);
    if (!usableBase(base, accountUrl)) {
        return false;
    }
    const QJsonObject remote = objectAt(item, "remoteItem");
    const bool known = remote.contains(QLatin1String("folder")) || remote.contains(QLatin1String("file"));
    const int row = _fileModel->rowCount();
    appendEntry(base.path(QUrl::FullyDecoded) + QLatin1Char('/') + name, incomingShareProperties(item), base, space ? space->id() : QString(), true);
    // appendEntry() reports nothing here, so the row count shows whether it added the row. Without
    // this test the calls below would use an item that does not exist.
    if (_fileModel->rowCount() != row + 1) {
        return false;
    }
    const QMap<QString, QString> sharers = sharedBy(item, true);
    setRowSharers(row, sharers);
    setRowPeople(row, sharers.values());
    QStandardItem *nameItem = _fileModel->item(row, 0);
    nameItem->setData(shareHidden(item), HiddenShareRole);
    // Syncing needs all three: a Shares space, the client.synchronize flag, and a remote item
    // known to be a folder or a file. A folder with the flag but no space is thus marked as not
    // syncable.
    const bool unsynced = !(sync && known);
    nameItem->setData(unsynced, NotSyncableRole);
    if (unsynced) {
        nameItem->setToolTip(tr("Open this share on the web to enable syncing with this device."));
    }
    return true;
}

bool PavoroFileBrowser::shareReplyUsable(AbstractNetworkJob *job, const QJsonValue &value) const
{
    // The reply pointer is tested first because the next test uses it. An empty array passes:
    // having no shares is a result and not a failure.
    return job->reply() && job->reply()->error() == QNetworkReply::NoError && job->httpStatusCode() == 200 && value.isArray();
}

// Unavailable items take precedence: 3 rows and 1 skipped item give the text with 3 shown, and 0
// rows with 1 skipped do not read as an empty list. The number skipped is not displayed, only that
// there were some.
void PavoroFileBrowser::showShareListStatus(int unavailable, const QString &emptyText)
{
    const int rows = _fileModel->rowCount();
    if (unavailable > 0) {
        setActivity(tr("%1 shared items shown; some items are no longer available.").arg(rows));
    } else if (rows > 0) {
        setActivity(tr("%n item(s)", nullptr, rows));
    } else {
        setActivity(emptyText);
    }
}

void PavoroFileBrowser::onSharedWithMeReply(JsonJob *job)
{
    // The user may have changed the section, view or folder, or started another list, since the
    // request was sent; such a reply must not fill the table.
    if (job != _secondaryListingJob || _section != Section::Shares || _sharesView != sharedWithMeView || !_path.isEmpty() || !canUseAccount()) {
        return;
    }
    // Freed before anything below runs, because the controls take a filled slot for a load in
    // progress.
    _secondaryListingJob.clear();
    const int status = job->httpStatusCode();
    if (status == 404 || status == 405 || status == 501) {
        // This server has no such list; the section shows the Shares space's folder from now on.
        _sharedWithMeSupported = false;
        _showHiddenShares = false;
        refresh();
        return;
    }
    const QJsonValue value = job->data().value(QLatin1String("value"));
    if (!shareReplyUsable(job, value)) {
        setActivity(tr("Could not load files shared with you. %1").arg(job->errorString()));
        // The page is idle again after a failure, so the controls that were disabled for the load
        // need this update too.
        updateActions();
        updateSharesModeButtons();
        return;
    }
    listIncomingShares(value.toArray());
}

// Turns the checked array into rows. Bad entries are counted and skipped one by one, so a single
// broken item does not cost the user the whole list.
void PavoroFileBrowser::listIncomingShares(const QJsonArray &value)
{
    _shareMetadataAvailable = true;
    QSet<QString> seen;
    int unavailable = 0;
    for (const auto &element : value) {
        if (_fileModel->rowCount() >= maximumShareRows) {
            // Adds one however many entries remain, which is enough for the status text to say
            // that the list is not complete.
            ++unavailable;
            break;
        }
        const QJsonObject item = element.toObject();
        const QString driveId = stringAt(objectAt(item, "parentReference"), "driveId");
        const QString id = stringAt(item, "id");
        // The id must belong to the drive the item claims, since the drive picks the space that
        // the row is built on.
        if (!validName(driveId) || !validName(id) || !validName(stringAt(item, "name")) || !idOfDrive(id, driveId)
            || !item.value(QLatin1String("remoteItem")).isObject()) {
            ++unavailable;
            continue;
        }
        if (seen.contains(id)) {
            continue;
        }
        // Recorded before the row is tried, so a repeated entry is neither counted as unavailable
        // twice nor missing from the ids given to the notifier.
        seen.insert(id);
        if (!appendIncomingShare(item)) {
            ++unavailable;
        }
    }
    if (_incomingSharesNotifier) {
        // Passes on the ids just listed, including those that got no row, so the notifier can take
        // them as known.
        _incomingSharesNotifier->recordKnownShares(seen);
    }
    _listingComplete = true;
    // The sharer combo comes first: updateSharesModeButtons() reads its entry count and current
    // key to enable it and to set the proxy's filter.
    rebuildSharerFilter();
    showShareListStatus(unavailable, tr("No shares"));
    updateActions();
    updateSharesModeButtons();
    scheduleThumbnails();
}

// The counterpart of incomingShareProperties() for the user's own items, whose type, size, date
// and link lie on the item itself.
QMap<QString, QString> PavoroFileBrowser::outgoingShareProperties(const QJsonObject &item) const
{
    QMap<QString, QString> properties{{QStringLiteral("resourcetype"), item.contains(QLatin1String("folder")) ? QStringLiteral("collection") : QString()},
        {QStringLiteral("permissions"), QStringLiteral("R")}, {QStringLiteral("getetag"), stringAt(item, "eTag")}};
    insertSize(properties, item.value(QLatin1String("size")));
    insertDate(properties, item.value(QLatin1String("lastModifiedDateTime")));
    const QString web = stringAt(item, "webUrl");
    // The link is checked against the account's URL; one that fails is dropped without losing the
    // row.
    if (!web.isEmpty() && isSecureUrl(QUrl(web), _accountState->account()->url())) {
        properties.insert(QStringLiteral("privatelink"), web);
    }
    return properties;
}

// Tries the spaces on the item's drive in turn and stops at the first one that yields a row, so an
// item is listed once even if several spaces match. Returns false when none does.
bool PavoroFileBrowser::appendOutgoingShare(const QJsonObject &item, const QJsonArray &kept, const QString &relativePath)
{
    const QString driveId = stringAt(objectAt(item, "parentReference"), "driveId");
    const QString id = stringAt(item, "id");
    const auto *spaces = _accountState->account()->spacesManager();
    if (!spaces) {
        return false;
    }
    const QUrl accountUrl = _accountState->account()->url();
    const QMap<QString, QString> properties = outgoingShareProperties(item);
    for (const GraphApi::Space *space : spaces->spaces()) {
        // The root of a space is not listed through that space.
        if (space->disabled() || space->driveId() != driveId || space->id() == id) {
            continue;
        }
        const QUrl base = spaceBase(space->webDavUrl());
        if (!usableBase(base, accountUrl)) {
            continue;
        }
        const int row = _fileModel->rowCount();
        appendEntry(base.path(QUrl::FullyDecoded) + QLatin1Char('/') + relativePath, properties, base, space->id(), true);
        if (_fileModel->rowCount() != row + 1) {
            // Another space on the same drive may still accept the item, so a failed attempt moves
            // on instead of giving up.
            continue;
        }
        QJsonObject copy = item;
        // The people are read from a copy that holds only this view's permissions. An item with a
        // link and a grant to Ann shows the link in one view and Ann in the other.
        copy.insert(QStringLiteral("permissions"), kept);
        QMap<QString, QString> sharers = sharedBy(copy, false);
        if (sharers.isEmpty()) {
            // Gives the filter an entry even when no inviter is named. The "account:" prefix
            // cannot clash with the "user:" and "group:" keys.
            sharers.insert(QStringLiteral("account:") + _accountState->account()->uuid().toString(), tr("Shared by me"));
        }
        setRowSharers(row, sharers);
        setRowPeople(row, sharedWith(copy));
        return true;
    }
    return false;
}

// Serves both the shared-by-me view and the link view, which send the same request;
// listOutgoingShares() separates them by the current view. There is no fallback by status code
// here, so any unusable reply ends in the message.
void PavoroFileBrowser::onSharedByMeReply(JsonJob *job)
{
    if (job != _secondaryListingJob || _section != Section::Shares || !_listingOwnShares || !canUseAccount()) {
        return;
    }
    _secondaryListingJob.clear();
    const QJsonValue value = job->data().value(QLatin1String("value"));
    if (!shareReplyUsable(job, value)) {
        setActivity(tr("Could not load files shared by you. %1").arg(job->errorString()));
        updateActions();
        updateSharesModeButtons();
        updateEmptyState();
        return;
    }
    listOutgoingShares(value.toArray());
}

void PavoroFileBrowser::listOutgoingShares(const QJsonArray &value)
{
    _shareMetadataAvailable = true;
    QSet<QString> listed;
    int unavailable = 0;
    for (const auto &element : value) {
        if (_fileModel->rowCount() >= maximumShareRows) {
            ++unavailable;
            break;
        }
        const QJsonObject item = element.toObject();
        // Without a permissions array it cannot be told which view the item belongs to, so it
        // counts as unavailable.
        if (!item.value(QLatin1String("permissions")).isArray()) {
            ++unavailable;
            continue;
        }
        const QJsonArray kept = permissionsOfView(item.value(QLatin1String("permissions")).toArray(), _sharesView == sharedViaLinkView);
        // Nothing left for this view means that the item belongs to the other one. That is no
        // loss, so it is not counted.
        if (kept.isEmpty()) {
            continue;
        }
        const QJsonObject parent = objectAt(item, "parentReference");
        const QString driveId = stringAt(parent, "driveId");
        const QString id = stringAt(item, "id");
        const QString name = stringAt(item, "name");
        const QString relativePath = outgoingRelativePath(stringAt(parent, "path"), name);
        // The parent path must really be a string: a missing one would read as empty and place the
        // item at the top of its space. The combined path is checked as well as the name, because
        // the parent part comes from the reply too.
        if (!parent.value(QLatin1String("path")).isString() || !validName(name) || !validPath(relativePath) || !validName(id) || driveId.isEmpty()
            || !idOfDrive(id, driveId)) {
            ++unavailable;
            continue;
        }
        if (listed.contains(id)) {
            continue;
        }
        if (appendOutgoingShare(item, kept, relativePath)) {
            // Unlike in the incoming list, the id is recorded only after a row was added, so a
            // repeated entry gets another try if the first one failed.
            listed.insert(id);
        } else {
            ++unavailable;
        }
    }
    _listingComplete = true;
    rebuildSharerFilter();
    showShareListStatus(unavailable, tr("No files shared by you yet."));
    updateActions();
    updateSharesModeButtons();
    scheduleThumbnails();
    // The empty state depends on the finished rows, so it is updated after the filters have been
    // applied.
    updateEmptyState();
}

// Views, controls and filters.

void PavoroFileBrowser::connectSharesControls()
{
    connect(_sharedWithMeButton, &QPushButton::clicked, this, [this] { setSharesView(sharedWithMeView); });
    connect(_sharedWithOthersButton, &QPushButton::clicked, this, [this] { setSharesView(sharedByMeView); });
    connect(_sharedViaLinkButton, &QPushButton::clicked, this, [this] { setSharesView(sharedViaLinkView); });
    QMenu *scopeMenu = _shareDirectionButton->menu();
    connect(scopeMenu->findChild<QAction *>(BrowserNames::sharedWithMe), &QAction::triggered, this, [this] { setSharesView(sharedWithMeView); });
    connect(scopeMenu->findChild<QAction *>(BrowserNames::sharedByMe), &QAction::triggered, this, [this] { setSharesView(sharedByMeView); });
    connect(_sharesFilterButton, &QPushButton::clicked, this, [this] {
        _showHiddenShares = false;
        updateSharesModeButtons();
    });
    connect(_hiddenSharesFilterButton, &QPushButton::clicked, this, [this] {
        _showHiddenShares = true;
        updateSharesModeButtons();
    });
    QMenu *settingsMenu = _shareSettingsButton->menu();
    auto *hidden = settingsMenu->findChild<QAction *>(BrowserNames::showHiddenShares);
    connect(hidden, &QAction::triggered, this, [this](bool checked) {
        _showHiddenShares = checked;
        updateSharesModeButtons();
    });
    // The flag also changes through the two buttons and through resets, so the entry is brought up
    // to date each time the menu opens.
    connect(settingsMenu, &QMenu::aboutToShow, this, [this, hidden] {
        hidden->setChecked(_showHiddenShares);
        hidden->setEnabled(_sharesView == sharedWithMeView && _path.isEmpty() && _shareMetadataAvailable && !_secondaryListingJob);
    });
    connect(settingsMenu->findChild<QAction *>(BrowserNames::resetShareFilters), &QAction::triggered, this, &PavoroFileBrowser::resetShareFilters);
    // This signal also fires when code changes the index, so setting it to 0 elsewhere updates the
    // filter by itself, provided the index was not 0 already.
    connect(_sharedByCombo, &QComboBox::currentIndexChanged, this, &PavoroFileBrowser::updateSharesModeButtons);
    connect(_shareTypeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A cleared combo reports -1: no type chosen.
        _filesProxy->setTypeFilter(std::max(index, 0));
        _filesProxy->refilter();
        updateEmptyState();
    });
    connect(_incomingSharesNotifier, &PavoroIncomingSharesNotifier::incomingSharesUpdated, this, &PavoroFileBrowser::reloadIncomingShares);
}

void PavoroFileBrowser::rebuildSharerFilter()
{
    // The choice is remembered by key and not by position or name, since both can change with the
    // new list.
    const QString current = _sharedByCombo->currentData(Qt::UserRole).toString();
    // Clearing and refilling would emit index changes and run the filter on a half-built combo.
    // With the signals blocked, the callers must run updateSharesModeButtons() afterwards.
    const QSignalBlocker blocker(_sharedByCombo);
    _sharedByCombo->clear();
    _sharedByCombo->addItem(tr("Anyone"), QString());
    QStringList keys = _sharerNames.keys();
    // Sorted by name as the user's language orders it. Equal names fall back to the key, so two
    // people called Ann keep the same order at each rebuild.
    std::stable_sort(keys.begin(), keys.end(), [this](const QString &a, const QString &b) {
        const int order = QString::localeAwareCompare(_sharerNames.value(a), _sharerNames.value(b));
        return order != 0 ? order < 0 : a < b;
    });
    for (const auto &key : keys) {
        _sharedByCombo->addItem(_sharerNames.value(key), key);
    }
    const int match = current.isEmpty() ? -1 : _sharedByCombo->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Position 0 is "Anyone". A sharer who is no longer in the list gives -1, and the filter
    // returns to "Anyone" instead of hiding all rows.
    _sharedByCombo->setCurrentIndex(match > 0 ? match : 0);
}

// Sets the view state and the controls that mirror it, but loads nothing. The view must be 0, 1 or
// 2, because it indexes the texts below without a check.
void PavoroFileBrowser::showSharesView(int view)
{
    _sharesView = view;
    _listingOwnShares = view == sharedByMeView || view == sharedViaLinkView;
    _sharedWithMeButton->setChecked(view == sharedWithMeView);
    _sharedWithOthersButton->setChecked(view == sharedByMeView);
    _sharedViaLinkButton->setChecked(view == sharedViaLinkView);
    // The macro only marks the texts for translation; tr() translates them when used, so the
    // static array does not fix a language.
    static const char *const scopeTexts[] = {QT_TR_NOOP("Shared with me"), QT_TR_NOOP("Shared by me"), QT_TR_NOOP("Shared via link")};
    _shareDirectionButton->setText(tr(scopeTexts[view]));
    QMenu *menu = _shareDirectionButton->menu();
    menu->findChild<QAction *>(BrowserNames::sharedByMe)->setChecked(view == sharedByMeView);
    menu->findChild<QAction *>(BrowserNames::sharedWithMe)->setChecked(view == sharedWithMeView);
}

// Changes the view from a button or menu entry and goes back to the top of the section. Choosing
// the current view again also leaves an open folder and reloads, but keeps the filters.
void PavoroFileBrowser::setSharesView(int view)
{
    if (view < sharedWithMeView || view > sharedViaLinkView) {
        return;
    }
    if (view != _sharesView) {
        // A sharer or the hidden list chosen for one view would filter the next one by something
        // that the user did not pick there.
        _showHiddenShares = false;
        _sharedByCombo->setCurrentIndex(0);
    }
    showSharesView(view);
    // Outside the section the choice is only remembered; loads and downloads of other sections
    // must go on undisturbed.
    if (_section != Section::Shares) {
        return;
    }
    cancelLoading();
    cancelDownload();
    // Space, base URL and path are cleared before updateView() and the refresh, because
    // startShareList() takes over only when the path is empty.
    _spaceId.clear();
    _spaceDavUrl.clear();
    _path.clear();
    updateView();
    // Choosing the Shares space again has reloaded already; a second load would only abort the first one.
    if (!_listingJob && !_secondaryListingJob) {
        refresh();
    }
}

void PavoroFileBrowser::showShares()
{
    // Stays false while there is no account or spaces manager, and the section then opens with the
    // user's own shares.
    bool sharesSpace = false;
    if (_accountState && _accountState->account() && _accountState->account()->spacesManager()) {
        const auto spaces = _accountState->account()->spacesManager()->spaces();
        sharesSpace = std::any_of(spaces.cbegin(), spaces.cend(), [](const GraphApi::Space *space) {
            return space->sortPriority() == sharesSectionPriority && !space->disabled();
        });
    }
    // The action group of the scope menu keeps one entry checked; "Shared via link" has none there.
    showSharesView(sharesSpace ? sharedWithMeView : sharedByMeView);
    // The section is changed last, so that a listing started for it finds the view and
    // _listingOwnShares already set.
    setCurrentSection(Section::Shares);
}

// Brings the filter row and the proxy in line with the page state. It is called after each change
// of section, view, job or filter and may run repeatedly, since it touches the proxy only when a
// value differs.
void PavoroFileBrowser::updateSharesModeButtons()
{
    // Without the combo the filter row is not there yet, and the code below uses its widgets
    // unchecked.
    if (!_sharedByCombo) {
        return;
    }
    const bool atRoot = _section == Section::Shares && _path.isEmpty();
    const bool toggles = atRoot && _sharesView == sharedWithMeView;
    const bool idle = canUseAccount() && !_listingJob && !_secondaryListingJob && !_operationJob;
    const bool meta = atRoot && _shareMetadataAvailable;
    // Hidden shares exist only at the top of the incoming view; leaving it drops the choice, so
    // that it does not return unnoticed later.
    if (!toggles) {
        _showHiddenShares = false;
    }
    for (QPushButton *button : {_sharesFilterButton, _hiddenSharesFilterButton}) {
        button->setVisible(toggles);
        button->setEnabled(idle && meta);
    }
    _sharesFilterButton->setChecked(!_showHiddenShares);
    _hiddenSharesFilterButton->setChecked(_showHiddenShares);
    _hiddenSharesFilterButton->setToolTip(meta ? QString() : tr("Share metadata is not available from this server."));
    // One entry is just "Anyone", which leaves nothing to choose.
    _sharedByCombo->setEnabled(idle && meta && _sharedByCombo->count() > 1);
    _shareSettingsButton->setEnabled(idle && atRoot);
    _shareTypeCombo->setEnabled(idle);

    // Without share metadata the rows carry no sharer keys to compare, so an empty key turns the
    // filter off instead of hiding everything.
    const QString sharer = meta ? _sharedByCombo->currentData(Qt::UserRole).toString() : QString();
    const bool showHidden = meta && _showHiddenShares;
    // All four values are compared first and then set together, so that one refilter covers them.
    // Filtering on each call would repeat the work whenever a button is updated.
    if (_filesProxy->hiddenFilterActive() != meta || _filesProxy->showHidden() != showHidden || _filesProxy->sharerFilter() != sharer
        || _filesProxy->sharesSection() != (_section == Section::Shares)) {
        _filesProxy->setSharesSection(_section == Section::Shares);
        _filesProxy->setHiddenFilterActive(meta);
        _filesProxy->setShowHidden(showHidden);
        _filesProxy->setSharerFilter(sharer);
        _filesProxy->refilter();
    }
    updateSelectionStatus();
}

void PavoroFileBrowser::resetShareFilters()
{
    _showHiddenShares = false;
    _sharedByCombo->setCurrentIndex(0);
    _shareTypeCombo->setCurrentIndex(0);
    _shareSearch->clear();
    // Needed even though the combos report their own changes: when only the hidden flag was on, no
    // index changes and nothing else would update the filter.
    updateSharesModeButtons();
}

// Called when the notifier reports changes. It does nothing while another view or a folder is
// open, or while a list is loading, so it does not remove rows under a running load. It goes
// straight to the request, without the resets in startShareList().
void PavoroFileBrowser::reloadIncomingShares()
{
    if (_section != Section::Shares || _sharesView != sharedWithMeView || !_path.isEmpty() || _listingJob || _secondaryListingJob) {
        return;
    }
    _fileModel->removeRows(0, _fileModel->rowCount());
    refreshIncomingShares();
}

void PavoroFileBrowser::updateFileColumns()
{
    const bool overview = _section == Section::Shares && _path.isEmpty();
    _fileTable->setProperty(BrowserNames::sharesOverviewProperty, overview);
    // A style sheet rule that depends on a property is not evaluated again when the property
    // changes; unpolish and polish make the style apply it.
    _fileTable->style()->unpolish(_fileTable);
    _fileTable->style()->polish(_fileTable);
    QHeaderView *header = _fileTable->header();
    header->setSectionHidden(1, overview);
    header->setSectionHidden(2, overview);
    // The column is shown where rows can come from different folders, and in the overview for the
    // people. Inside a folder of incoming shares it stays hidden.
    const bool location = overview || _section == Section::Favorites || _section == Section::Trash || (_section == Section::Shares && _listingOwnShares);
    header->setSectionHidden(locationColumn, !location);
    // At the top of the section the title follows the view: "Shared by" for incoming items,
    // "Shared with" for both outgoing views. Inside a folder it reads "Location" again.
    const QString title = !overview ? tr("Location") : _sharesView == sharedWithMeView ? tr("Shared by") : tr("Shared with");
    _fileModel->setHeaderData(locationColumn, Qt::Horizontal, title, Qt::EditRole);
    // Fixed only stops the user from dragging the column; resizeSection() still works, so the
    // widths below apply in both modes.
    header->setSectionResizeMode(locationColumn, overview ? QHeaderView::Fixed : QHeaderView::Interactive);
    header->resizeSection(locationColumn, overview ? 130 : 180);
    header->resizeSection(shareActionsColumn, overview ? 70 : 154);
}

} // namespace VXS
