// The workspace catalogue and workspace actions of the file browser page.

#include "pavorofilebrowser.h"

#include "gui/pavorotoast.h"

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
