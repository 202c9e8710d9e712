// The move dialog's opening from the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "pavoromovedialog.h"

#include "gui/accounts/accountstate.h"

#include <QtGui/QStandardItemModel>

namespace VXS {

void PavoroFileBrowser::promptMove()
{
    const QModelIndex row = selectedIndex();
    if (!row.isValid()) {
        return;
    }
    const QString path = row.data(ItemPathRole).toString();
    const QUrl spaceUrl = selectedUrl();

    // At the space root the listing already knows the top-level folders; the tree shows them before its own listing returns.
    PavoroMoveDialog::FolderList knownFolders;
    if (_path.isEmpty() && _fileModel) {
        for (int i = 0; i < _fileModel->rowCount(); ++i) {
            const QStandardItem *item = _fileModel->item(i, 0);
            const QString folderPath = item->data(ItemPathRole).toString();
            const QString folderName = item->text();
            if (item->data(IsFolderRole).toBool() && !item->data(InTrashRole).toBool() && !folderPath.isEmpty() && !folderName.isEmpty()) {
                knownFolders.append({folderPath, folderName});
            }
        }
    }

    auto *dialog = new PavoroMoveDialog(_accountState, spaceUrl, _title, path, row.data(Qt::DisplayRole).toString(), row.data(IsFolderRole).toBool(),
        knownFolders, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, spaceUrl, path, dialog] { onMoveDialogFinished(spaceUrl, path, dialog->selectedPath()); });
    dialog->open();
}

} // namespace VXS
