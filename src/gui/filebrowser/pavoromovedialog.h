#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace VXS {

class AccountState;

/**
 * Chooses the folder of one space that an item of the file browser moves to.
 * The space's folders show as a tree that lists each folder's subfolders from
 * the server when it is first expanded; the item's present folder and, for a
 * folder, the folder itself and everything below it are refused. The dialog
 * only chooses: the browser reads selectedPath() once it was accepted.
 *
 * Listings and folder creations are children of the dialog and end with it;
 * each reply first checks that its tree item still belongs to the tree.
 */
class TESSARYN_GUI_EXPORT PavoroMoveDialog : public QDialog
{
    Q_OBJECT

public:
    /** Data of a tree item, column 0. */
    enum Role {
        FolderPathRole = Qt::UserRole, // the folder's path relative to the space root; empty for the root
        FolderLoadedRole, // its subfolders were listed, successfully or not
        PlaceholderRole, // the "Loading…" child of a folder not listed yet
    };

    /** Folders directly below the space root that the caller already knows: (path, name). */
    using FolderList = QList<QPair<QString, QString>>;

    PavoroMoveDialog(AccountState *accountState, const QUrl &davUrl, const QString &spaceName, const QString &itemPath, const QString &itemName,
        int isFolder, const FolderList &knownFolders, QWidget *parent = nullptr);
    ~PavoroMoveDialog() override;

    /** The folder path of the current tree item; empty when there is none (or for the root). */
    QString selectedPath() const;

    /** Asks for a name and creates that folder below the current item (the root when none). */
    void createNewFolder();

private:
    void buildLayout();
    QString styleSheetFor(bool light) const;
    QString shownSpaceName() const;
    bool isInsideItem(const QString &path) const;
    bool belongsToTree(QTreeWidgetItem *item) const;
    QTreeWidgetItem *addFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &name, bool loaded);
    void addPlaceholder(QTreeWidgetItem *item);
    void removePlaceholders(QTreeWidgetItem *item);
    void populateFolders(const FolderList &folders);
    void loadChildren(QTreeWidgetItem *item, const QString &path);
    void onListingEntry(QTreeWidgetItem *item, const QString &path, const QString &href, const QMap<QString, QString> &properties);
    void onListingFinished(QTreeWidgetItem *item);
    void onItemExpanded(QTreeWidgetItem *item);
    void updateLocation();
    void onFolderCreated(QTreeWidgetItem *parent, const QString &name, const QString &path);

    QPointer<AccountState> _accountState;
    QUrl _davUrl;
    QString _spaceName;
    QString _itemPath;
    QString _itemName;
    QString _currentFolder;
    int _isFolder = 0;
    QTreeWidget *_tree = nullptr;
    QTreeWidgetItem *_rootItem = nullptr;
    QPushButton *_newFolderButton = nullptr;
    QPushButton *_cancelButton = nullptr;
    QPushButton *_moveButton = nullptr;
    QLabel *_locationLabel = nullptr;
};

} // namespace VXS
