// The workspace catalogue and workspace actions of the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"

#include "gui/accountstate.h"
#include "gui/pavorotoast.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/graphapi/spacesmanager.h"

#include <QtGui/QStandardItemModel>

#include <QtWidgets/QDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

namespace VXS {

QModelIndexList PavoroFileBrowser::selectedWorkspaceIndexes() const
{
    // Cards and table share one selection model.
    if (!_workspaceTiles || !_workspaceTiles->selectionModel()) {
        return {};
    }
    QModelIndexList rows;
    const QModelIndexList selected = _workspaceTiles->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        const QModelIndex row = index.siblingAtColumn(0);
        if (!rows.contains(row)) {
            rows.append(row);
        }
    }
    return rows;
}

void PavoroFileBrowser::closeWorkspaceDialogs()
{
    if (canUseAccount()) {
        return;
    }
    PavoroToast::dismiss(this);
    const auto dialogs = findChildren<QDialog *>();
    for (QDialog *dialog : dialogs) {
        if (dialog->property("pavoroWorkspaceDialog").toBool()) {
            dialog->close();
        }
    }
}

void PavoroFileBrowser::updateWorkspaceImages()
{
    if (!canUseAccount()) {
        return;
    }
    const GraphApi::SpacesManager *spaces = _accountState->account()->spacesManager();
    if (!spaces) {
        return;
    }
    for (int row = 0; row < _workspaceModel->rowCount(); ++row) {
        QStandardItem *item = _workspaceModel->item(row, 0);
        if (const GraphApi::Space *space = spaces->space(item->data(DriveIdRole).toString())) {
            item->setIcon(space->image()->image());
        }
    }
}

void PavoroFileBrowser::runBulkWorkspaceAction(const QString &action)
{
    Q_UNUSED(action)
}

void PavoroFileBrowser::showWorkspaceActions(const QModelIndex &row)
{
    Q_UNUSED(row)
}

void PavoroFileBrowser::showWorkspaceMembers(const QModelIndex &row)
{
    Q_UNUSED(row)
}

void PavoroFileBrowser::editWorkspaceDescription(const OpenAPI::OAIDrive &drive, const QString &text)
{
    Q_UNUSED(drive)
    Q_UNUSED(text)
}

} // namespace VXS
