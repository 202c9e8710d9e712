#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"
#include "sharestore.h"

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace VXS::Test {

/**
 * The Graph lists of shares over the server's ShareStore, off until a test
 * switches it on:
 *   GET "/graph/v1beta1/me/drive/sharedWithMe": one drive item per item that
 *       a user share to the signed-in user or a group share to one of their
 *       groups reaches, in the Shares drive (GraphDrives::sharesDriveId), with
 *       the item itself as "remoteItem" and the sharers as the inviters of its
 *       "permissions";
 *   GET "/graph/v1beta1/me/drive/sharedByMe": one drive item per item the
 *       signed-in user shared, in the drive that holds it, with one permission
 *       per share: "grantedToV2" for users and groups, "link" for links.
 * Like the other Graph routes it wants the bearer token (else 401).
 *
 *     server.graphShareLists().setUser("alice", {"g1"});
 *     server.graphShareLists().setEnabled(true);
 */
class GraphShareLists
{
public:
    static const QString sharedWithMePath;
    static const QString sharedByMePath;

    explicit GraphShareLists(const ShareStore *store)
        : _store(store)
    {
    }

    void setEnabled(bool enabled) { _enabled = enabled; }
    /**
     * The signed-in user as shares name a recipient, the groups they belong to,
     * and the owner name their own shares carry (empty: the same id).
     */
    void setUser(const QString &id, const QStringList &groupIds, const QString &ownerId = {})
    {
        _user = id;
        _groups = groupIds;
        _owner = ownerId.isEmpty() ? id : ownerId;
    }

    bool serves(const QString &path) const;
    HttpResponse respond(const RecordedRequest &request, bool authorized, const QUrl &serverUrl) const;

    /** The part after "!" of the ids of an item: the same for the item wherever it is listed. */
    static QString itemKey(const SharedItem &item);

private:
    bool reachesUser(const StoredShare &share) const;
    QJsonObject incomingItem(const QList<StoredShare> &shares, const QUrl &serverUrl) const;
    QJsonObject outgoingItem(const QList<StoredShare> &shares, const QUrl &serverUrl) const;

    const ShareStore *_store;
    QString _user = QStringLiteral("alice");
    QStringList _groups;
    QString _owner = QStringLiteral("alice");
    bool _enabled = false;
};

} // namespace VXS::Test
