// The listing follows the sync runs: a run that changed items of the folder on
// screen lists that folder again once it ends, so sizes and times are current
// without Refresh.

#include "pavorofilebrowser.h"

#include "searchfield.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"

#include "libsync/progressdispatcher.h"
#include "libsync/syncfileitem.h"

#include <QtCore/QDir>

namespace VXS {

namespace {
    /** The item's path below the space root, without leading "/". */
    QString spacePathOf(const Folder &folder, const QString &folderRelativePath)
    {
        QString path = QDir::cleanPath(folder.remotePath() + QLatin1Char('/') + folderRelativePath);
        while (path.startsWith(QLatin1Char('/'))) {
            path.remove(0, 1);
        }
        return path;
    }

    bool isBelow(const QString &path, const QString &folder)
    {
        return folder.isEmpty() ? !path.isEmpty() : path.startsWith(folder + QLatin1Char('/'));
    }
}

void PavoroFileBrowser::connectSyncRuns()
{
    connect(ProgressDispatcher::instance(), &ProgressDispatcher::itemCompleted, this, &PavoroFileBrowser::onSyncItemCompleted);
}

QString PavoroFileBrowser::shownPlaceKey() const
{
    return QStringLiteral("%1\n%2\n%3").arg(static_cast<int>(_section)).arg(_spaceId, _path);
}

bool PavoroFileBrowser::syncItemChangesShownFolder(const Folder &folder, const SyncFileItem &item) const
{
    if (!_accountState || folder.accountState() != _accountState.data() || _spaceId.isEmpty() || folder.spaceId() != _spaceId) {
        return false;
    }
    if (_section == Section::Favorites || isWorkspacesOverview()) {
        return false;
    }
    if (_section == Section::Trash) {
        // The trash of the space only changes where the run removed something on the server.
        return item.instruction() == CSYNC_INSTRUCTION_REMOVE && item._direction == SyncFileItem::Up;
    }
    // A change deeper down still changes the size and time of the row that holds it.
    return isBelow(spacePathOf(folder, item._file), _path) || isBelow(spacePathOf(folder, item.destination()), _path);
}

void PavoroFileBrowser::onSyncItemCompleted(Folder *folder, const SyncFileItemPtr &item)
{
    if (!folder || !item || _runsChangingShownFolder.contains(folder) || !syncItemChangesShownFolder(*folder, *item)) {
        return;
    }
    _runsChangingShownFolder.insert(folder, shownPlaceKey());
    connect(folder, &Folder::syncFinished, this, &PavoroFileBrowser::onSyncRunFinished, Qt::UniqueConnection);
}

void PavoroFileBrowser::onSyncRunFinished()
{
    const auto *folder = qobject_cast<Folder *>(sender());
    const auto pending = _runsChangingShownFolder.constFind(folder);
    if (pending == _runsChangingShownFolder.cend()) {
        return;
    }
    const bool samePlace = pending.value() == shownPlaceKey();
    _runsChangingShownFolder.erase(pending);
    // A place left in the meantime was listed anew when it was entered.
    if (!samePlace) {
        return;
    }
    // Unlike the Refresh button, a refresh the user did not ask for keeps what they typed into the search.
    const QString search = _searchField ? _searchField->text() : QString();
    refresh();
    if (_searchField && !search.isEmpty()) {
        _searchField->setText(search);
    }
}

} // namespace VXS
