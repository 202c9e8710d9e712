#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

class QDateTime;

namespace VXS {

class Folder;

namespace GraphApi {
    class Space;
}

/**
 * Turns a changed root ETag of a synced space into a sync request. Per
 * account and space it keeps the last ETag and the folder: a new ETag from the
 * spaces manager asks for a run of that folder, while an ETag the folder's own
 * engine read only updates what is known, so that a run never triggers the
 * next. The first ETag of a space is stored without a request.
 *
 * Holds plain folder pointers: the folder manager reports every removal
 * before it destroys a folder. GUI thread only.
 */
class TESSARYN_GUI_EXPORT ETagWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ETagWatcher(QObject *parent);

    /** The stored ETag of the space; nothing when the space is not tracked. */
    std::optional<QString> knownEtag(const QUuid &accountId, const QString &spaceId) const;

Q_SIGNALS:
    void requestEnqueueFolder(VXS::Folder *folder);

public Q_SLOTS:
    void slotSpaceChanged(VXS::GraphApi::Space *space);
    void slotFolderListChanged(const QUuid &accountId, const QList<VXS::Folder *> &folders);
    /** Also for a folder already watched: an engine it got since, after its set-up succeeded late, is followed from now on. */
    void onFolderAdded(const QUuid &accountId, VXS::Folder *folder);
    void onFolderRemoved(const QUuid &accountId, VXS::Folder *folder);

private:
    struct WatchedSpace
    {
        QString etag;
        Folder *folder = nullptr;
        // The engine whose ETags are taken; a folder whose set-up failed gets one later.
        const QObject *followedEngine = nullptr;
    };

    void followEngine(const QUuid &accountId, Folder *folder);

    void updateEtag(const QUuid &accountId, const QString &spaceId, const QString &newEtag);
    void takeEngineEtag(const QUuid &accountId, Folder *folder, const QString &etag, const QDateTime &time);
    WatchedSpace *watchedSpace(const QUuid &accountId, const QString &spaceId);

    QHash<QUuid, QHash<QString, WatchedSpace>> _watchedSpaces;
};

} // namespace VXS
