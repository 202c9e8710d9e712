// The rows of the file browser's models, built from server data.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "gui/guiutility.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/plaintooltip.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavoroicons.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/openapi/oaidrive.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtGui/QStandardItemModel>

namespace VXS {

namespace {
    // Turns server answers into model rows. appendEntry takes one listed resource, tells the
    // listed folder itself from what lies inside it, and adds a row to _fileModel; appendWorkspace
    // builds a row of _workspaceModel from a drive. Cells show formatted text, while comparable
    // values go into SortKeyRole and further facts about the row into roles on its first item. The
    // free functions decode paths, check names and gather members. appendEntry reads _section,
    // _path, _spaceId and _spaceDavUrl, so these must already describe the place whose listing is
    // being added.
    const QString noValue = QString(QChar(0x2014));
    const QString httpDateFormat = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");

    // Paths are compared in decoded form, so "My%20Files" in a URL becomes "My Files" here.
    // Dropping the trailing slash gives a folder a single spelling.
    QString decodedPath(const QUrl &url)
    {
        return withoutTrailingSlash(url.path(QUrl::FullyDecoded));
    }

    QString lastSegment(const QString &path)
    {
        return path.section(QLatin1Char('/'), -1);
    }

    // Strips every leading slash, not just one: "//docs/a.txt" becomes "docs/a.txt". Text made of
    // slashes alone ends up empty.
    QString withoutLeadingSlashes(QString text)
    {
        while (text.startsWith(QLatin1Char('/'))) {
            text.remove(0, 1);
        }
        return text;
    }

    // A row name must be a single path segment. Besides empty and dot names, this refuses both
    // kinds of separator, so an entry lying deeper than the listed folder, such as "sub/x.txt",
    // gets no row.
    bool forbiddenName(const QString &name)
    {
        return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\')) || name.contains(QChar(0));
    }

    /** The HTTP date form, in English whatever the user's language (two-digit years in the 1900s), as UTC. */
    QDateTime httpDate(const QString &text)
    {
        QDateTime date = QLocale::c().toDateTime(text, httpDateFormat);
        // The quoted GMT in the format is matched as plain text, so the parsed value counts as
        // local time. Setting the zone keeps the clock digits and changes what they mean: 12:00:00
        // stays 12:00:00, now in UTC.
        if (date.isValid()) {
            date.setTimeZone(QTimeZone::utc());
        }
        return date;
    }

    /** The role id the server gives its Manager role, which some servers send in place of the name. */
    const QString managerRoleId = QStringLiteral("312c0871-5ef7-4b3a-85b6-0e4074c64049");

    bool isManagerPermission(const OpenAPI::OAIPermission &permission)
    {
        const QList<QString> roles = permission.getRoles();
        // One matching role is enough, given either as the name or as the id.
        return roles.contains(QStringLiteral("manager")) || roles.contains(managerRoleId);
    }

    /** The people and groups with access to a workspace root: distinct member keys and the managers' names. */
    struct WorkspaceMembers
    {
        QSet<QString> keys;
        QStringList managers;
    };

    // Walks every identity of every permission. Somebody granted access twice is counted once
    // through the key set, but may appear twice in the manager list, which managerText cleans up.
    WorkspaceMembers workspaceMembers(const OpenAPI::OAIDriveItem &root)
    {
        WorkspaceMembers members;
        const QList<OpenAPI::OAIPermission> permissions = root.getPermissions();
        for (const OpenAPI::OAIPermission &permission : permissions) {
            const bool manager = isManagerPermission(permission);
            const QList<OpenAPI::OAIIdentitySet> grantees = permission.getGrantedToIdentities();
            for (const OpenAPI::OAIIdentitySet &grantee : grantees) {
                const bool user = grantee.isUserSet();
                const OpenAPI::OAIIdentity identity = user ? grantee.getUser() : grantee.getGroup();
                const QString id = identity.getId();
                // Without an id the identity cannot be told apart from others, so it is neither
                // counted nor named.
                if (id.isEmpty()) {
                    continue;
                }
                // The prefix keeps a user and a group with the same id apart: "u:7" and "g:7" are
                // two members.
                members.keys.insert((user ? QStringLiteral("u:") : QStringLiteral("g:")) + id);
                if (manager) {
                    const QString name = identity.getDisplayName();
                    members.managers.append(name.isEmpty() ? id : name);
                }
            }
        }
        return members;
    }

    // Works on its own copy of the list. Duplicates are dropped by name, so two managers with the
    // same display name show up once. Case is ignored when sorting, giving "Anna, bob, Carl"; an
    // empty list gives the dash.
    QString managerText(QStringList managers)
    {
        managers.removeDuplicates();
        std::sort(managers.begin(), managers.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return managers.isEmpty() ? noValue : managers.join(QStringLiteral(", "));
    }

    /** A size from the first of the keys that parses; -1 when none does or it is negative. */
    qint64 entrySize(const QMap<QString, QString> &properties)
    {
        bool ok = false;
        qint64 size = -1;
        if (properties.contains(QStringLiteral("size"))) {
            size = properties.value(QStringLiteral("size")).toLongLong(&ok, 10);
        }
        // The second key is tried when the first is missing or is not a number. A negative "size"
        // does parse, so it ends as -1 without a second try.
        if (!ok && properties.contains(QStringLiteral("getcontentlength"))) {
            size = properties.value(QStringLiteral("getcontentlength")).toLongLong(&ok, 10);
        }
        // A failed conversion leaves 0 in size, so ok has to be checked too; otherwise an
        // unreadable size would pass for an empty file.
        return ok && size >= 0 ? size : -1;
    }
}

// With root "/dav/a" and _path "docs", the href "/dav/a/docs/x.txt" gives the item path
// "docs/x.txt" and the name "x.txt". A flat list or the trash is matched against its root alone,
// without _path. Entries that do not fit are dropped silently.
void PavoroFileBrowser::appendEntry(const QString &href, const QMap<QString, QString> &properties, const QUrl &baseUrl, const QString &spaceId, bool flat)
{
    const bool inTrash = _section == Section::Trash;
    const QUrl rowBase = baseUrl.isEmpty() ? _spaceDavUrl : baseUrl;
    const QUrl listingRoot = inTrash ? trashUrl() : rowBase;
    const bool inFolder = !flat && !inTrash;
    const QString listedFolder = decodedPath(Utility::concatUrlPath(listingRoot, inFolder ? _path : QString()));
    // A listing also contains the folder that was asked for. It gets no row, but its permissions
    // are kept, along with whether the server sent them at all, since an absent value differs from
    // an empty one.
    if (withoutTrailingSlash(href) == listedFolder) {
        _folderPermissions = properties.value(QStringLiteral("permissions"));
        _folderPermissionsKnown = properties.contains(QStringLiteral("permissions"));
        return;
    }

    // The closing slash matters: without it, root "/dav/a" would also accept "/dav/ab/x.txt".
    const QString rootPrefix = decodedPath(listingRoot) + QLatin1Char('/');
    if (!href.startsWith(rootPrefix)) {
        return;
    }
    const QString itemPath = withoutTrailingSlash(href.mid(rootPrefix.size()));
    if (!validPath(itemPath)) {
        return;
    }
    const QString folderPrefix = inFolder && !_path.isEmpty() ? _path + QLatin1Char('/') : QString();
    if (!itemPath.startsWith(folderPrefix)) {
        return;
    }
    QString name = flat ? lastSegment(itemPath) : itemPath.mid(folderPrefix.size());
    // In the trash the name comes from the original file name, not from the item path. If that
    // property is missing the name is empty and the entry is skipped below.
    if (inTrash) {
        name = lastSegment(properties.value(QStringLiteral("trashbin-original-filename")));
    }
    if (forbiddenName(name)) {
        return;
    }
    const bool folder = properties.value(QStringLiteral("resourcetype")).contains(QLatin1String("collection"));

    // The early returns all lie above this point, so no item is allocated and then left without an
    // owner; appendRow at the end hands them to the model.
    auto *nameItem = new QStandardItem(PavoroIcons::fileTypeIcon(name, folder), name);
    nameItem->setData(itemPath, ItemPathRole);
    nameItem->setData(folder, IsFolderRole);
    nameItem->setData(inTrash, InTrashRole);
    nameItem->setData(rowBase, BaseUrlRole);
    // A folder listing's rows live in the current space; a row of a flat list names its own space, or none.
    nameItem->setData(spaceId.isEmpty() && !flat ? _spaceId : spaceId, SpaceIdRole);
    nameItem->setData(properties.value(QStringLiteral("permissions")), PermissionsRole);
    const QString favorite = properties.value(QStringLiteral("favorite"));
    nameItem->setData(favorite == QLatin1String("1") || favorite == QLatin1String("true"), FavoriteRole);
    // Separates "not a favorite" from "the server did not say".
    nameItem->setData(properties.contains(QStringLiteral("favorite")), FavoriteKnownRole);
    nameItem->setData(properties.value(QStringLiteral("getetag")), ETagRole);
    nameItem->setData(QUrl(properties.value(QStringLiteral("privatelink"))), PrivateLinkRole);
    const QString fileId = properties.value(QStringLiteral("fileid"));
    nameItem->setData(fileId.isEmpty() ? properties.value(QStringLiteral("id")) : fileId, FileIdRole);
    const QString origin = withoutLeadingSlashes(properties.value(QStringLiteral("trashbin-original-location")));
    // An original location that fails the path check is stored as empty rather than passed on.
    nameItem->setData(validPath(origin) ? origin : QString(), TrashOriginRole);
    nameItem->setData(name, SortKeyRole);
    // Zero stands for an item with no recorded opening.
    nameItem->setData(_recentOpened.value(recentFileKey(rowBase, itemPath), QVariant::fromValue<qint64>(0)).toLongLong(), LastOpenedRole);
    // Server names may look like markup; the tooltip shows them as they are.
    nameItem->setToolTip(plainToolTip(name));

    const qint64 size = entrySize(properties);
    auto *sizeItem = new QStandardItem(size >= 0 ? Utility::octetsToString(size) : noValue);
    // The raw byte count, with -1 for unknown, so that an unknown size stays distinct from the 0
    // of an empty file.
    sizeItem->setData(size, SortKeyRole);
    sizeItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    QDateTime modified;
    if (inTrash) {
        const QString deleted = properties.value(QStringLiteral("trashbin-delete-datetime"));
        // The deletion time is tried as an ISO date first and then in the HTTP form; ordinary
        // listings use the HTTP form alone.
        modified = QDateTime::fromString(deleted, Qt::ISODate);
        if (!modified.isValid()) {
            modified = httpDate(deleted);
        }
    } else {
        modified = httpDate(properties.value(QStringLiteral("getlastmodified")));
    }
    auto *modifiedItem = new QStandardItem(modified.isValid() ? Utility::dateTimeToString(modified) : noValue);
    modifiedItem->setData(modified, SortKeyRole);
    modifiedItem->setToolTip(Utility::dateTimeToString(modified, QLocale::LongFormat));

    const QString location = locationText(itemPath, properties, spaceId, flat);
    auto *locationItem = new QStandardItem(location);
    locationItem->setData(location, SortKeyRole);
    nameItem->setData(location, LocationRole);

    // The order must match the header columns: name, size, modified or deleted, location. The
    // fifth cell is left empty.
    _fileModel->appendRow({nameItem, sizeItem, modifiedItem, locationItem, new QStandardItem});
}

void PavoroFileBrowser::appendWorkspace(const OpenAPI::OAIDrive &drive, const QString &name)
{
    const OpenAPI::OAIDriveItem root = drive.getRoot();
    // The disabled state is read from the root item's deleted state, not from the drive itself.
    const bool disabled = root.getDeleted().getState() == QLatin1String("trashed");

    auto *nameItem = new QStandardItem(name);
    nameItem->setData(root.getId(), RootIdRole);
    nameItem->setData(drive.getId(), DriveIdRole);
    nameItem->setData(QUrl(root.getWebDavUrl()), RootDavUrlRole);
    nameItem->setData(QUrl(root.getWebUrl().isEmpty() ? drive.getWebUrl() : root.getWebUrl()), WebUrlRole);
    nameItem->setData(disabled, DisabledRole);
    nameItem->setData(drive.getDescription(), DescriptionRole);
    nameItem->setData(QVariant::fromValue(drive), DriveRole);
    GraphApi::SpacesManager *spaces = _accountState && _accountState->account() ? _accountState->account()->spacesManager() : nullptr;
    // A drive can have a row without a matching space, and then it simply gets no icon here.
    if (GraphApi::Space *space = spaces ? spaces->space(drive.getId()) : nullptr) {
        // A picture not loaded yet is requested now; the row starts with the null icon and
        // imageChanged brings the update.
        if (space->image()->image().isNull()) {
            space->image()->update();
        }
        nameItem->setIcon(space->image()->image());
        // The catalogue is rebuilt often; one connection per space is enough to follow its picture.
        connect(space, &GraphApi::Space::imageChanged, this, &PavoroFileBrowser::updateWorkspaceImages, Qt::UniqueConnection);
    }
    nameItem->setData(name, SortKeyRole);
    nameItem->setToolTip(disabled ? tr("Disabled") : plainToolTip(drive.getDescription()));

    const WorkspaceMembers members = workspaceMembers(root);
    const QString managers = managerText(members.managers);
    auto *managerItem = new QStandardItem(managers);
    managerItem->setData(managers, SortKeyRole);
    managerItem->setToolTip(plainToolTip(managers));

    auto *memberItem = new QStandardItem(noValue);
    // The count is shown when the server sent readable permissions. Otherwise the dash stays,
    // because 0 would claim that nobody has access.
    if (root.isPermissionsSet() && root.isPermissionsValid()) {
        const qint64 count = members.keys.size();
        memberItem->setText(QString::number(count));
        memberItem->setData(count, SortKeyRole);
    }

    auto *quotaItem = new QStandardItem(noValue);
    const OpenAPI::OAIQuota quota = drive.getQuota();
    const qint64 remaining = quota.getRemaining();
    // A missing or negative remainder keeps the dash and gets no sort key.
    if (quota.isRemainingValid() && remaining >= 0) {
        quotaItem->setText(Utility::octetsToString(remaining));
        quotaItem->setData(remaining, SortKeyRole);
    }

    auto *modifiedItem = new QStandardItem(noValue);
    const QDateTime modified = drive.getLastModifiedDateTime();
    if (modified.isValid()) {
        modifiedItem->setText(Utility::dateTimeToString(modified));
        // The key here is milliseconds since the epoch, whereas file rows store the QDateTime
        // itself.
        modifiedItem->setData(modified.toMSecsSinceEpoch(), SortKeyRole);
    }

    // Six cells in the order given by workspaceHeaders; change both together.
    _workspaceModel->appendRow({nameItem, managerItem, memberItem, quotaItem, modifiedItem, new QStandardItem});
}

QString PavoroFileBrowser::locationText(const QString &itemPath, const QMap<QString, QString> &properties, const QString &spaceId, bool flat) const
{
    if (_section == Section::Trash) {
        return withoutLeadingSlashes(properties.value(QStringLiteral("trashbin-original-location")));
    }
    // "a/b/c.txt" gives "a/b", and a file at the root gives an empty parent.
    const QString parent = itemPath.contains(QLatin1Char('/')) ? itemPath.section(QLatin1Char('/'), 0, -2) : QString();
    if (!flat || !_accountState || !_accountState->account() || !_accountState->account()->spacesManager()) {
        return parent;
    }
    const auto spaces = _accountState->account()->spacesManager()->spaces();
    const auto match = std::find_if(spaces.cbegin(), spaces.cend(), [&spaceId](const GraphApi::Space *space) { return space->id() == spaceId; });
    // A row whose space id is not among the known spaces falls back to the bare parent folder.
    // With a match the result reads like "Marketing / a/b", or "Marketing" for an item at the
    // root.
    if (match == spaces.cend()) {
        return parent;
    }
    const QString spaceName = (*match)->displayName();
    return parent.isEmpty() ? spaceName : spaceName + QStringLiteral(" / ") + parent;
}

} // namespace VXS
