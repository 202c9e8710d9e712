#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QModelIndex>
#include <QtCore/QObject>
#include <QtCore/QUuid>

class QItemSelectionModel;
class QStandardItemModel;

namespace VXS {

class Folder;
class FolderItem;
class FolderMan;

/**
 * The folder list of one account: a sorted two-column item model (the folder
 * row and its options cell) with its selection model, kept in step with the
 * folder manager, and the folder of the current row.
 */
class TESSARYN_GUI_EXPORT FolderModelController : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("gui/folders/folder.h")

public:
    FolderModelController(const QUuid &accountId, QObject *parent);

    QStandardItemModel *itemModel() const { return _model; }
    QItemSelectionModel *selectionModel() const { return _selectionModel; }

    /** Follows the manager's folder list, additions and removals. */
    static void connectFolderMan(FolderModelController *controller, FolderMan *folderMan);

Q_SIGNALS:
    /** The folder of the current row; null for no row or an error row. */
    void currentFolderChanged(VXS::Folder *folder);

public Q_SLOTS:
    void onFolderListChanged(const QUuid &accountId, const QList<VXS::Folder *> &folders);
    void onFolderAdded(const QUuid &accountId, VXS::Folder *folder);
    void onFolderRemoved(const QUuid &accountId, VXS::Folder *folder);
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);

private:
    void clearRows();
    void sortRows();
    void makeCurrentRow(const QModelIndex &index);

    QUuid _accountId;
    QStandardItemModel *_model;
    QItemSelectionModel *_selectionModel;
    QHash<QString, FolderItem *> _items;
    bool _bulk = false;
};

} // namespace VXS
