/*
 * Turns the shares of a ShareStore into two JSON lists of drive items: those shared with the
 * signed-in user and those the user shared. respond filters the store's shares by the list asked
 * for, byItem gathers shares of the same item, and incomingItem or outgoingItem makes one record
 * of each group. Both kinds of record build their ids from itemKey, so an item can be matched
 * across the lists. The store is only read, and afresh for each request, so a new share shows up
 * in the next answer. The caller is expected to ask serves first and to decide whether the request
 * is authorized.
 */
#include "graphsharelists.h"

#include "graphdrives.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace VXS::Test {

const QString GraphShareLists::sharedWithMePath = QStringLiteral("/graph/v1beta1/me/drive/sharedWithMe");
const QString GraphShareLists::sharedByMePath = QStringLiteral("/graph/v1beta1/me/drive/sharedByMe");

namespace {
    constexpr int userShare = 0;
    constexpr int groupShare = 1;
    constexpr int linkShare = 3;

    // The kind becomes the key around the identity: "user", "alice", "Alice" gives {"user": {"id":
    // "alice", "displayName": "Alice"}}.
    QJsonObject identity(const QString &kind, const QString &id, const QString &displayName)
    {
        return QJsonObject{{kind, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), displayName}}}};
    }

    QJsonObject ownerOf(const StoredShare &share)
    {
        return identity(QStringLiteral("user"), share.owner, share.ownerDisplayName);
    }

    // Drops the last path section: "/a/b.txt" gives "/a". For "/b.txt" nothing is left, which
    // stands for the root and is returned as "/".
    QString parentPath(const QString &path)
    {
        const QString parent = path.section(QLatin1Char('/'), 0, -2);
        return parent.isEmpty() ? QStringLiteral("/") : parent;
    }

    /** The shares grouped by the item they give access to, in the order of each item's first share. */
    QList<QList<StoredShare>> byItem(const QList<StoredShare> &shares)
    {
        QList<QList<StoredShare>> groups;
        for (const auto &share : shares) {
            // Space and path together identify an item, so equal paths in two spaces stay apart. A
            // group is created with its first share, so first() has an element to return.
            auto it = std::find_if(groups.begin(), groups.end(), [&share](const QList<StoredShare> &group) {
                return group.first().item.spaceId == share.item.spaceId && group.first().item.path == share.item.path;
            });
            if (it == groups.end()) {
                groups.append({share});
            } else {
                it->append(share);
            }
        }
        return groups;
    }

    // Exactly one of "folder" and "file" is set, which is how a reader tells them apart. The child
    // count and the MIME type are constants, not taken from the item.
    void addKind(QJsonObject &item, const SharedItem &shared)
    {
        if (shared.isFolder) {
            item.insert(QStringLiteral("folder"), QJsonObject{{QStringLiteral("childCount"), 0}});
        } else {
            item.insert(QStringLiteral("file"), QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("application/octet-stream")}});
        }
    }
}

bool GraphShareLists::serves(const QString &path) const
{
    return _enabled && (path == sharedWithMePath || path == sharedByMePath);
}

QString GraphShareLists::itemKey(const SharedItem &item)
{
    // The key is the first 24 of the 40 hex digits of a SHA-1 over space id, colon and path. It
    // depends on nothing else, so it survives changes to the shares but not a move or a rename of
    // the item.
    const QByteArray source = (item.spaceId + QLatin1Char(':') + item.path).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha1).toHex().left(24));
}

// Recipients are compared with _user and owners with _owner, because setUser allows the two names
// to differ. Link shares match neither branch and so never count as incoming.
bool GraphShareLists::reachesUser(const StoredShare &share) const
{
    // The user's own shares with a group of theirs are not shared with them.
    return share.owner != _owner
        && ((share.shareType == userShare && share.shareWith == _user) || (share.shareType == groupShare && _groups.contains(share.shareWith)));
}

// Needs a group that is not empty and whose shares all have the same item, as byItem makes them;
// the item is read from the first share alone.
QJsonObject GraphShareLists::incomingItem(const QList<StoredShare> &shares, const QUrl &serverUrl) const
{
    const SharedItem &shared = shares.first().item;
    const QString key = itemKey(shared);
    QJsonArray permissions;
    for (const auto &share : shares) {
        permissions.append(QJsonObject{{QStringLiteral("id"), share.id},
            {QStringLiteral("invitation"), QJsonObject{{QStringLiteral("invitedBy"), ownerOf(share)}}},
            {QStringLiteral("grantedToV2"),
                identity(share.shareType == groupShare ? QStringLiteral("group") : QStringLiteral("user"), share.shareWith, share.shareWithDisplayName)}});
    }
    QUrl web = serverUrl;
    web.setPath(QStringLiteral("/f/") + shared.spaceId + QLatin1Char('!') + key);
    // The same item appears twice: here under the drive that holds it, and in the outer record
    // under the Shares drive. Both ids end in the same key, so an item in space "s1" is "s1!" plus
    // the key here.
    QJsonObject remote{{QStringLiteral("id"), QString(shared.spaceId + QLatin1Char('!') + key)}, {QStringLiteral("name"), shared.name()},
        {QStringLiteral("webUrl"), web.toString()}, {QStringLiteral("permissions"), permissions},
        {QStringLiteral("parentReference"), QJsonObject{{QStringLiteral("driveId"), shared.spaceId}}}};
    addKind(remote, shared);
    // The eTag is made from the key, so it doesn't change with the item's content. With several
    // sharers "createdBy" names the owner of the first share, while "permissions" lists them all.
    return QJsonObject{{QStringLiteral("id"), QString(GraphDrives::sharesDriveId + QLatin1Char('!') + key)}, {QStringLiteral("name"), shared.name()},
        {QStringLiteral("eTag"), QStringLiteral("\"%1\"").arg(key)},
        {QStringLiteral("parentReference"), QJsonObject{{QStringLiteral("driveId"), GraphDrives::sharesDriveId}}},
        {QStringLiteral("remoteItem"), remote}, {QStringLiteral("createdBy"), ownerOf(shares.first())}, {QStringLiteral("@client.synchronize"), true},
        {QStringLiteral("@UI.Hidden"), false}};
}

// Has the same precondition as incomingItem, but the record sits directly in the drive that holds
// the item, so there is no "remoteItem" and the parent's path is given too.
QJsonObject GraphShareLists::outgoingItem(const QList<StoredShare> &shares, const QUrl &serverUrl) const
{
    const SharedItem &shared = shares.first().item;
    const QString key = itemKey(shared);
    QJsonArray permissions;
    for (const auto &share : shares) {
        QJsonObject permission{{QStringLiteral("id"), share.id}};
        if (share.shareType == linkShare) {
            QUrl link = serverUrl;
            link.setPath(QStringLiteral("/s/") + share.token);
            // A value of 1 makes a "view" link and anything above it an "edit" link, for example
            // 15.
            permission.insert(QStringLiteral("link"), QJsonObject{{QStringLiteral("type"), share.permissions > 1 ? QStringLiteral("edit") : QStringLiteral("view")},
                                                          {QStringLiteral("webUrl"), link.toString()}});
        } else {
            const QString kind = share.shareType == groupShare ? QStringLiteral("group") : QStringLiteral("user");
            permission.insert(QStringLiteral("grantedToV2"), identity(kind, share.shareWith, share.shareWithDisplayName));
            permission.insert(QStringLiteral("invitation"), QJsonObject{{QStringLiteral("invitedBy"), ownerOf(share)}});
        }
        permissions.append(permission);
    }
    QUrl web = serverUrl;
    web.setPath(QStringLiteral("/f/") + shared.spaceId + QLatin1Char('!') + key);
    QJsonObject item{{QStringLiteral("id"), QString(shared.spaceId + QLatin1Char('!') + key)}, {QStringLiteral("name"), shared.name()},
        {QStringLiteral("eTag"), QStringLiteral("\"%1\"").arg(key)}, {QStringLiteral("webUrl"), web.toString()},
        {QStringLiteral("parentReference"), QJsonObject{{QStringLiteral("driveId"), shared.spaceId}, {QStringLiteral("path"), parentPath(shared.path)}}},
        {QStringLiteral("permissions"), permissions}};
    addKind(item, shared);
    return item;
}

HttpResponse GraphShareLists::respond(const RecordedRequest &request, bool authorized, const QUrl &serverUrl) const
{
    // Comes before the method check, so an unauthorized POST is answered 401 and not 405.
    if (!authorized) {
        return HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
    }
    if (request.method != "GET") {
        return HttpResponse::make(405);
    }
    // Any path other than sharedWithMePath is taken as the list of own shares, so serves must have
    // accepted the path before.
    const bool incoming = request.path == sharedWithMePath;
    QList<StoredShare> wanted;
    for (const auto &share : _store->shares()) {
        // Filtering before grouping keeps shares that don't concern this list out of an item's
        // permissions, even when the item itself is listed.
        if (incoming ? reachesUser(share) : share.owner == _owner) {
            wanted.append(share);
        }
    }
    QJsonArray value;
    for (const auto &shares : byItem(wanted)) {
        value.append(incoming ? incomingItem(shares, serverUrl) : outgoingItem(shares, serverUrl));
    }
    return HttpResponse::make(200, QJsonDocument(QJsonObject{{QStringLiteral("value"), value}}).toJson(QJsonDocument::Compact),
        "application/json; charset=utf-8");
}

} // namespace VXS::Test
