/*
 * Turns signals of a folder, its account and its space into calls on one row. The folder and
 * account connections last as long as the updater, while those for progress and pictures come and
 * go, with their handles telling whether they are live. Slots check the row's folder before using
 * it, since the row may outlive it. Error rows are rebuilt from the folder's sync result, not kept
 * in step one by one.
 */
#include "folderitemupdater.h"

#include "folderitem.h"

#include "gui/folders/folder.h"
#include "libsync/graphapi/space.h"
#include "libsync/progressdispatcher.h"
#include "libsync/syncresult.h"
#include "resources/resources.h"

namespace VXS {

namespace {
    // One clock for all updaters, made on first use; while it is empty, now() reads the steady
    // clock.
    FolderItemUpdater::Clock &clockOverride()
    {
        static FolderItemUpdater::Clock clock;
        return clock;
    }
}

FolderItemUpdater::FolderItemUpdater(FolderItem *item)
    : _item(item)
{
    Folder *folder = item->folder();
    connect(folder, &Folder::spaceChanged, this, &FolderItemUpdater::onSpaceChanged);
    connect(folder, &Folder::syncStateChange, this, &FolderItemUpdater::onSyncStateChanged);
    if (auto *accountState = folder->accountState()) {
        connect(accountState, &AccountState::stateChanged, this, &FolderItemUpdater::onAccountStateChanged);
    }
}

FolderItemUpdater::~FolderItemUpdater() = default;

void FolderItemUpdater::setClock(Clock clock)
{
    clockOverride() = std::move(clock);
}

std::chrono::nanoseconds FolderItemUpdater::now()
{
    if (const auto &clock = clockOverride()) {
        return clock();
    }
    return std::chrono::steady_clock::now().time_since_epoch();
}

void FolderItemUpdater::onSyncStateChanged()
{
    Folder *folder = _item->folder();
    if (!folder) {
        return;
    }
    const SyncResult result = folder->syncResult();
    if (result.status() == SyncResult::SyncRunning) {
        // SyncRunning can be reported again during one run. A second connection would deliver each
        // progress report twice.
        if (!_progressConnection) {
            _progressConnection = connect(folder, &Folder::progressUpdate, this, &FolderItemUpdater::onProgress);
        }
        _item->refresh();
        return;
    }
    // Outside a run no progress reaches the row. Disconnecting also makes the handle false, so the
    // next run connects again.
    disconnect(_progressConnection);
    _item->refresh();
    // States not named here leave the error rows alone, so they stay readable until the next run
    // prepares or another error replaces them.
    switch (result.status()) {
    case SyncResult::Problem:
    case SyncResult::Error:
    case SyncResult::SetupError:
        // Two error states can follow each other without a run (and its SyncPrepare) between them.
        removeErrorRows();
        appendErrorRows();
        break;
    case SyncResult::SyncPrepare:
        removeErrorRows();
        break;
    default:
        break;
    }
}

void FolderItemUpdater::appendErrorRows()
{
    const SyncResult result = _item->folder()->syncResult();
    QStringList messages = result.errorStrings();
    if (result.hasUnresolvedConflicts()) {
        messages.append(tr("There are unresolved conflicts."));
    }
    for (const QString &message : std::as_const(messages)) {
        auto *text = new QStandardItem(Resources::getCoreIcon(QStringLiteral("states/warning")), message);
        text->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        text->setData(tr("Sync error: %1").arg(message), Qt::AccessibleTextRole);
        // The model has two columns, so the error row fills the second with a cell that can be
        // neither selected nor edited. The parent item takes ownership of both.
        auto *options = new QStandardItem;
        options->setFlags(Qt::NoItemFlags);
        _item->appendRow({text, options});
    }
}

void FolderItemUpdater::removeErrorRows()
{
    if (_item->hasChildren()) {
        _item->removeRows(0, _item->rowCount());
    }
}

void FolderItemUpdater::onAccountStateChanged(AccountState::State state)
{
    Folder *folder = _item->folder();
    if (!folder) {
        return;
    }
    if (state == AccountState::Connected) {
        // A live subscription stays: the space's later pictures keep reaching the row.
        subscribeImage();
        _item->updateIcon();
    } else {
        // The picture already shown stays; only later changes to it are no longer followed.
        dropImage();
    }
    _item->refresh();
}

void FolderItemUpdater::onSpaceChanged()
{
    Folder *folder = _item->folder();
    if (!folder) {
        return;
    }
    // A live handle means the picture is already followed. It is false before the space is first
    // known, after dropImage() and once the space object is destroyed.
    if (!_imageConnection && folder->space()) {
        subscribeImage();
        _item->updateIcon();
    }
    _item->refresh();
}

void FolderItemUpdater::subscribeImage()
{
    if (_imageConnection) {
        return;
    }
    if (auto *space = _item->folder()->space()) {
        _imageConnection = connect(space, &GraphApi::Space::imageChanged, this, &FolderItemUpdater::onImageChanged);
    }
}

void FolderItemUpdater::dropImage()
{
    disconnect(_imageConnection);
}

void FolderItemUpdater::onImageChanged()
{
    if (_item->folder()) {
        _item->updateIcon();
    }
}

void FolderItemUpdater::onProgress(const ProgressInfo &progress)
{
    if (!_item->folder()) {
        return;
    }
    switch (progress.status()) {
    case ProgressInfo::Propagation: {
        const auto time = now();
        // The first report of a phase passes at once. After an update at 10.0 s, reports at 10.4 s
        // and 11.0 s are dropped and one at 11.1 s passes; a dropped report is not made up for
        // later.
        if (_lastProgressUpdate.count() == 0 || time - _lastProgressUpdate > progressInterval) {
            _lastProgressUpdate = time;
            _item->updateProgress(progress);
        }
        return;
    }
    case ProgressInfo::Done:
        _item->resetProgress();
        break;
    default:
        break;
    }
    // Reached by every status but Propagation, so the next propagation phase shows its first
    // report without waiting.
    _lastProgressUpdate = std::chrono::nanoseconds(0);
}

} // namespace VXS
