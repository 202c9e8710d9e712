#include "etagwatcher.h"

#include "common/utility.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "libsync/graphapi/space.h"
#include "libsync/syncengine.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcETagWatcher, "gui.scheduler.etagwatcher", QtInfoMsg)
}

ETagWatcher::ETagWatcher(QObject *parent)
    : QObject(parent)
{
}

std::optional<QString> ETagWatcher::knownEtag(const QUuid &accountId, const QString &spaceId) const
{
    const auto account = _watchedSpaces.constFind(accountId);
    if (account == _watchedSpaces.cend()) {
        return std::nullopt;
    }
    const auto space = account->constFind(spaceId);
    return space == account->cend() ? std::nullopt : std::optional<QString>(space->etag);
}

ETagWatcher::WatchedSpace *ETagWatcher::watchedSpace(const QUuid &accountId, const QString &spaceId)
{
    const auto account = _watchedSpaces.find(accountId);
    if (account == _watchedSpaces.end()) {
        return nullptr;
    }
    const auto space = account->find(spaceId);
    return space == account->end() ? nullptr : &*space;
}

void ETagWatcher::onFolderAdded(const QUuid &accountId, Folder *folder)
{
    const QString spaceId = folder->spaceId();
    if (!watchedSpace(accountId, spaceId)) {
        _watchedSpaces[accountId].insert(spaceId, WatchedSpace{QString(), folder});
    }
    followEngine(accountId, folder);
}

void ETagWatcher::followEngine(const QUuid &accountId, Folder *folder)
{
    // A folder whose set-up failed stays registered without an engine; its space
    // is tracked all the same, and its ETag comes from the spaces manager alone.
    auto *space = watchedSpace(accountId, folder->spaceId());
    auto *engine = folder->syncEngine();
    if (!space || space->folder != folder || !engine || space->followedEngine == engine) {
        return;
    }
    space->followedEngine = engine;
    connect(engine, &SyncEngine::rootEtag, this,
        [this, accountId, folder](const QString &etag, const QDateTime &time) { takeEngineEtag(accountId, folder, etag, time); });
}

void ETagWatcher::takeEngineEtag(const QUuid &accountId, Folder *folder, const QString &etag, const QDateTime &time)
{
    auto *space = watchedSpace(accountId, folder->spaceId());
    if (!space) {
        return;
    }
    space->etag = etag;
    if (auto *accountState = folder->accountState()) {
        accountState->tagLastSuccessfulETagRequest(time);
    }
}

void ETagWatcher::onFolderRemoved(const QUuid &accountId, Folder *folder)
{
    if (!folder) {
        return;
    }
    const auto account = _watchedSpaces.find(accountId);
    if (account != _watchedSpaces.end()) {
        account->remove(folder->spaceId());
    }
}

void ETagWatcher::slotFolderListChanged(const QUuid &accountId, const QList<Folder *> &folders)
{
    if (!folders.isEmpty()) {
        for (auto *folder : folders) {
            onFolderAdded(accountId, folder);
        }
    } else if (accountId.isNull()) {
        _watchedSpaces.clear();
    } else {
        _watchedSpaces.remove(accountId);
    }
}

void ETagWatcher::slotSpaceChanged(GraphApi::Space *space)
{
    const QUuid accountId = space->accountId();
    // Folders set up before the drive id became the key hold the root item's id.
    for (const QString &spaceId : {space->driveId(), space->id()}) {
        if (watchedSpace(accountId, spaceId)) {
            updateEtag(accountId, spaceId, Utility::normalizeEtag(space->eTag()));
            return;
        }
    }
}

void ETagWatcher::updateEtag(const QUuid &accountId, const QString &spaceId, const QString &newEtag)
{
    auto *space = watchedSpace(accountId, spaceId);
    if (newEtag.isEmpty() || !space) {
        qCWarning(lcETagWatcher) << "Invalid empty etag received for space" << spaceId;
        return;
    }
    // A set-up that failed is tried again when a run is asked for; a change on the server asks for one.
    if (space->folder->hasSetupError()) {
        Q_EMIT requestEnqueueFolder(space->folder);
        return;
    }
    // Not stored: the first report after the folder can sync again that still differs asks for a run.
    if (!space->folder->canSync() || space->etag == newEtag) {
        return;
    }
    const bool firstEtag = space->etag.isEmpty();
    space->etag = newEtag;
    if (firstEtag) {
        return;
    }
    qCDebug(lcETagWatcher) << "Scheduling sync of" << space->folder->displayName() << space->folder->path() << "due to an etag change";
    Q_EMIT requestEnqueueFolder(space->folder);
}

} // namespace VXS
