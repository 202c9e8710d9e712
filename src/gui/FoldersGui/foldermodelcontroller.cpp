/*
 * Keeps the two-column model and the selection for the folders of one account. Signals of the
 * folder manager add and remove rows, and _items finds a row by its folder's space id. The model
 * owns the items and the map only points to them, so both have to change together. Moves of the
 * current index end in currentFolderChanged, with a null folder for error rows or no row.
 */
#include "foldermodelcontroller.h"

#include "folderitem.h"

#include "gui/commonstrings.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QLoggingCategory>
#include <QtGui/QStandardItemModel>

namespace VXS {

Q_LOGGING_CATEGORY(lcFolderListController, "gui.accountfolders.controller", QtInfoMsg)

FolderModelController::FolderModelController(const QUuid &accountId, QObject *parent)
    : QObject(parent)
    , _accountId(accountId)
    , _model(new QStandardItemModel(0, 2, this))
    , _selectionModel(new QItemSelectionModel(_model, this))
{
    // The view hides the header; the names only tell the columns apart when debugging.
    _model->setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("bling")));
    _model->setHorizontalHeaderItem(1, new QStandardItem(QStringLiteral("boop")));
    _model->setSortRole(FolderItem::SortRole);
    // A move that changes both row and column runs the slot twice, so receivers have to cope with
    // hearing the same folder again.
    connect(_selectionModel, &QItemSelectionModel::currentColumnChanged, this, &FolderModelController::onCurrentChanged);
    connect(_selectionModel, &QItemSelectionModel::currentRowChanged, this, &FolderModelController::onCurrentChanged);
}

void FolderModelController::connectFolderMan(FolderModelController *controller, FolderMan *folderMan)
{
    connect(folderMan, &FolderMan::folderListChanged, controller, &FolderModelController::onFolderListChanged);
    connect(folderMan, &FolderMan::folderAdded, controller, &FolderModelController::onFolderAdded);
    connect(folderMan, &FolderMan::folderRemoved, controller, &FolderModelController::onFolderRemoved);
}

void FolderModelController::onFolderListChanged(const QUuid &accountId, const QList<Folder *> &folders)
{
    // A null account id empties the list whichever account this controller serves; the check for
    // other accounts must come after it.
    if (accountId.isNull()) {
        clearRows();
        return;
    }
    if (accountId != _accountId) {
        return;
    }
    clearRows();
    // Holds back sorting and selecting in onFolderAdded(), so a long list is sorted once at the
    // end and no row is made current on the way.
    _bulk = true;
    for (auto *folder : folders) {
        onFolderAdded(accountId, folder);
    }
    _bulk = false;
    sortRows();
    _selectionModel->clear();
}

void FolderModelController::onFolderAdded(const QUuid &accountId, Folder *folder)
{
    if (!folder || folder->id().isEmpty() || accountId != _accountId) {
        if (folder && accountId == _accountId) {
            qCWarning(lcFolderListController) << "A folder without id gets no row:" << folder->path();
        }
        return;
    }
    auto *item = new FolderItem(folder);
    auto *options = new QStandardItem;
    // Editable, because the options column shows its shared menu button as the editor of the
    // current cell.
    options->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    options->setData(tr("%1 options").arg(CommonStrings::spaceNoun()), Qt::AccessibleTextRole);
    options->setData(tr("Menu button with %1 options. Use the space key to pop the %2 options menu").arg(CommonStrings::spaceNoun(), CommonStrings::spaceNoun()),
        Qt::AccessibleDescriptionRole);
    _model->appendRow({item, options});
    _items.insert(folder->spaceId(), item);
    if (!_bulk) {
        // Sorting comes first, and the index is asked for afterwards, because the appended row may
        // move away from the end.
        sortRows();
        makeCurrentRow(item->index());
    }
}

void FolderModelController::onFolderRemoved(const QUuid &accountId, Folder *folder)
{
    if (!folder || accountId != _accountId || folder->spaceId().isEmpty()) {
        return;
    }
    auto *item = _items.value(folder->spaceId());
    if (!item) {
        return;
    }
    const QModelIndex index = item->index();
    // Taken before the removal, while the row number still holds; removing a row leaves those
    // above it in place. For the top row this asks for row -1 and gives an invalid index.
    const QModelIndex above = index.sibling(index.row() - 1, 0);
    // Deletes the item, so the map entry has to go too, or a later lookup would return a dangling
    // pointer.
    _model->removeRow(index.row(), index.parent());
    _items.remove(folder->spaceId());
    makeCurrentRow(above);
}

void FolderModelController::onCurrentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Error rows are the only rows with a parent, and they stand for no folder.
    if (current.parent().isValid()) {
        Q_EMIT currentFolderChanged(nullptr);
        return;
    }
    // Only the column changed. An error row's number says nothing about the
    // folder rows, so a row of another parent counts as another row.
    if (current.isValid() && current.row() == previous.row() && current.parent() == previous.parent()) {
        // The current cell always goes back to the options column, where the menu button sits. The
        // call runs this slot again, and that inner call stops here because the column is then 1.
        if (current.column() != 1) {
            _selectionModel->setCurrentIndex(current.siblingAtColumn(1), QItemSelectionModel::Current);
        }
        return;
    }
    // An invalid index has row -1, for which the model returns no item, so the cast gives null.
    auto *item = dynamic_cast<FolderItem *>(_model->item(current.row(), 0));
    if (!current.isValid() || !item) {
        Q_EMIT currentFolderChanged(nullptr);
        return;
    }
    // Moved before the signal goes out. The inner call sees an unchanged row and emits nothing, so
    // this step adds no extra signal.
    if (current.column() != 1) {
        _selectionModel->setCurrentIndex(current.siblingAtColumn(1), QItemSelectionModel::Current);
    }
    Q_EMIT currentFolderChanged(item->folder());
}

// Removing the rows deletes their items, which leaves the map's pointers invalid until it is
// cleared.
void FolderModelController::clearRows()
{
    _model->removeRows(0, _model->rowCount());
    _items.clear();
}

void FolderModelController::sortRows()
{
    // Descending, because a higher sort key belongs nearer the top.
    _model->sort(0, Qt::DescendingOrder);
}

void FolderModelController::makeCurrentRow(const QModelIndex &index)
{
    _selectionModel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current | QItemSelectionModel::Rows);
}

} // namespace VXS
