// Listing, navigation, selection and opening of items in the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"

#include "gui/accountstate.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

namespace VXS {

namespace {
    constexpr uint32_t personalPriority = 100;
    constexpr uint32_t sharesPriority = 50;
}

void PavoroFileBrowser::refresh()
{
}

void PavoroFileBrowser::openSpace(const QString &spaceId)
{
    Q_UNUSED(spaceId)
}

void PavoroFileBrowser::scheduleThumbnails()
{
}

bool PavoroFileBrowser::previewPdf()
{
    return false;
}

void PavoroFileBrowser::previewFile()
{
}

void PavoroFileBrowser::selectIndex(const QModelIndex &index)
{
    QItemSelectionModel *selection = _fileTable->selectionModel();
    selection->setCurrentIndex(index.siblingAtColumn(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QModelIndex PavoroFileBrowser::selectedIndex() const
{
    // Table and tiles share one selection model, so either view answers for the active one.
    const QModelIndexList rows = _fileTable->selectionModel()->selectedRows(0);
    return rows.size() == 1 ? rows.first() : QModelIndex();
}

QUrl PavoroFileBrowser::selectedUrl() const
{
    return selectedIndex().data(BaseUrlRole).toUrl();
}

void PavoroFileBrowser::activateItem()
{
    if (isWorkspacesOverview()) {
        if (_workspaceTiles && _workspaceTiles->selectionModel()) {
            const QModelIndexList rows = selectedWorkspaceIndexes();
            if (!rows.isEmpty()) {
                openSpace(rows.first().data(RootIdRole).toString());
            }
        }
        return;
    }
    const QModelIndex row = selectedIndex();
    if (!row.isValid()) {
        return;
    }
    if (_listingJob || _secondaryListingJob || _operationJob || !canUseAccount() || _section == Section::Trash) {
        return;
    }
    if (row.data(NotSyncableRole).toBool()) {
        setActivity(tr("Open this share on the web to enable syncing with this device."));
        return;
    }
    if (!row.data(IsFolderRole).toBool()) {
        if (!previewPdf()) {
            previewFile();
        }
        return;
    }
    cancelDownload();
    closePreview();
    if (_section == Section::Favorites || (_section == Section::Shares && _listingOwnShares)) {
        const QString spaceId = row.data(SpaceIdRole).toString();
        auto *spaces = _accountState->account()->spacesManager();
        const QList<GraphApi::Space *> known = spaces ? spaces->spaces() : QList<GraphApi::Space *>();
        const auto match = std::find_if(known.cbegin(), known.cend(), [&spaceId](const GraphApi::Space *space) { return space->id() == spaceId; });
        if (match != known.cend()) {
            const uint32_t priority = (*match)->sortPriority();
            _section = priority == personalPriority ? Section::Personal : priority == sharesPriority ? Section::Shares : Section::Workspaces;
            _spaceId = spaceId;
            updateView();
            Q_EMIT sectionChanged(_section);
        }
    }
    _path = row.data(ItemPathRole).toString();
    refresh();
}

} // namespace VXS
