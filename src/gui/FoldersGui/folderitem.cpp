/*
 * Answers a view's role queries for one folder row. The status text and the picture are cached in
 * fields, while the name, status icon and sort key are worked out on each query. The updater made
 * in the constructor listens to the folder and calls back into the row. Progress figures are
 * stored first and turned into text by the refresh that follows, so progressText() depends on
 * updateProgress() having run.
 */
#include "folderitem.h"

#include "folderitemupdater.h"

#include "common/utility.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/folders/folder.h"
#include "gui/spaces/spacesmodel.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/progressdispatcher.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include <algorithm>
#include <cmath>

namespace VXS {

namespace {
    // The role QStandardItem keeps its flags under: left to the base, so a row keeps
    // its flags after its folder is gone.
    constexpr int flagsRole = Qt::UserRole - 1;
}

// The updater's constructor reads folder() and connects to it, so _folder has to be set first and
// a row without a folder gets no updater.
FolderItem::FolderItem(Folder *folder)
    : _folder(folder)
{
    if (!folder) {
        return;
    }
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    _updater = std::make_unique<FolderItemUpdater>(this);
    updateStatusText();
    updateIcon();
}

FolderItem::~FolderItem() = default;

QVariant FolderItem::data(int role) const
{
    // Has to come before the folder check: QStandardItem::flags() reads this role through data(),
    // and an invalid answer makes it fall back to default flags, which include editable.
    if (role == flagsRole) {
        return QStandardItem::data(role);
    }
    if (!_folder) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return _folder->displayName();
    case Qt::DecorationRole:
        return _icon;
    case Qt::AccessibleTextRole:
        return tr("%1, sync status: %2").arg(_folder->displayName(), _statusText);
    case StatusIconRole: {
        const QString name = statusIconName();
        return name.isEmpty() ? QIcon() : Resources::getCoreIcon(name);
    }
    case StatusTextRole:
        return _statusText;
    case SortRole:
        return sortKey();
    default:
        return QStandardItem::data(role);
    }
}

void FolderItem::refresh()
{
    updateStatusText();
    emitDataChanged();
}

void FolderItem::updateStatusText()
{
    // SyncPrepare, for instance, gives no text, so a row reading "Synced" keeps that text until
    // the run reports something else.
    const QString text = statusText();
    if (!text.isEmpty()) {
        _statusText = text;
    }
}

QString FolderItem::statusText() const
{
    if (!_folder || !_folder->accountState()) {
        return {};
    }
    const QString unavailable = tr("Unavailable: the space is no longer available on the server");
    // The order of the checks sets the priority: a folder that is both offline and paused reads
    // "Offline", and the sync result counts only for a connected, available folder that is not
    // paused.
    if (!_folder->isConnected()) {
        return tr("Offline");
    }
    if (!_folder->isAvailable()) {
        return unavailable;
    }
    if (_folder->syncPaused()) {
        return tr("Sync paused");
    }
    switch (_folder->syncResult().status()) {
    case SyncResult::Success:
        return tr("Synced");
    case SyncResult::NotYetStarted:
        return tr("Sync pending");
    case SyncResult::SyncRunning:
        return progressText();
    case SyncResult::Paused:
        return tr("Sync paused");
    case SyncResult::Offline:
        return tr("Offline");
    case SyncResult::Problem:
    case SyncResult::Error:
    case SyncResult::SetupError:
        return tr("Sync failed");
    case SyncResult::Unavailable:
        return unavailable;
    case SyncResult::Undefined:
    case SyncResult::SyncPrepare:
    case SyncResult::SyncAbortRequested:
        break;
    }
    return {};
}

QString FolderItem::progressText() const
{
    // The bracket stays open here so that the transfer rates can go inside it; the return line
    // closes it.
    QString text = tr("Syncing %1 of %2 (%3 %")
                       .arg(Utility::octetsToString(_completedSize), Utility::octetsToString(_totalSize), QString::number(_percentage));
    if (_downloadBandwidth != 0) {
        text += tr(", \u2B07\uFE0F %1/s").arg(Utility::octetsToString(_downloadBandwidth));
    }
    if (_uploadBandwidth != 0) {
        text += tr(", \u2B06\uFE0F %1/s").arg(Utility::octetsToString(_uploadBandwidth));
    }
    return text + QLatin1Char(')');
}

QString FolderItem::statusIconName() const
{
    if (!_folder || !_folder->accountState()) {
        return {};
    }
    // A copy, so the folder's own result keeps its status. While connected, a pause replaces even
    // an error status; without a connection Offline wins over both.
    SyncResult shown = _folder->syncResult();
    if (_folder->isConnected()) {
        auto *network = NetworkInformation::instance();
        if (_folder->syncPaused() || network->isBehindCaptivePortal() || (network->isMetered() && ConfigFile().pauseSyncWhenMetered())) {
            shown.setStatus(SyncResult::Paused);
        }
    } else {
        shown.setStatus(SyncResult::Offline);
    }
    return QStringLiteral("states/%1").arg(Theme::instance()->syncStateIconName(shown));
}

qint64 FolderItem::sortKey() const
{
    if (!_folder) {
        return 0;
    }
    return Spaces::SpacesModel::sortKey(_folder->sortPriority(), _folder->displayName());
}

void FolderItem::updateIcon()
{
    QIcon icon;
    if (_folder) {
        if (auto *space = _folder->space()) {
            // A space without an image object and an image whose icon is still null both end at
            // the default picture.
            if (auto *image = space->image(); image && !image->image().isNull()) {
                icon = image->image();
            }
        }
    }
    _icon = icon.isNull() ? Resources::getCoreIcon(QStringLiteral("defaultSpaceImage")) : icon;
    emitDataChanged();
}

// The total must not be 0. 1 of 3 gives 33.3 and so 33; 5 of 4 gives 125, which the clamp brings
// down to 100.
int FolderItem::percentage(qint64 completed, qint64 total)
{
    const double ratio = static_cast<double>(completed) / static_cast<double>(total) * 100.0;
    return static_cast<int>(std::clamp(std::round(ratio), 0.0, 100.0));
}

void FolderItem::updateProgress(const ProgressInfo &progress)
{
    // Keeps a zero total away from the division in percentage(); the earlier figures and text
    // stay.
    if (progress.totalSize() == 0) {
        return;
    }
    _totalSize = progress.totalSize();
    _completedSize = progress.completedSize();
    _percentage = percentage(_completedSize, _totalSize);
    // The rates are summed anew from the files in progress; without this reset they would grow
    // with each report.
    _uploadBandwidth = 0;
    _downloadBandwidth = 0;
    for (const auto &entry : progress._itemsInProgress) {
        const qint64 rate = progress.fileProgress(entry.fileItem).estimatedRate;
        if (entry.fileItem._direction == SyncFileItem::Up) {
            _uploadBandwidth += rate;
        } else {
            _downloadBandwidth += rate;
        }
    }
    refresh();
}

// Does not tell the views: the text built from the old figures stays until the next refresh().
void FolderItem::resetProgress()
{
    _totalSize = 0;
    _completedSize = 0;
    _uploadBandwidth = 0;
    _downloadBandwidth = 0;
    _percentage = 0;
}

} // namespace VXS
