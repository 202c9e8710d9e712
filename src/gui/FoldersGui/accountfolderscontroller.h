#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUuid>

class QAction;

namespace VXS {

class AccountFoldersView;
class AccountModalWidget;
class AccountState;
class Folder;

/**
 * The controller of one account's folder list: installs the folder model in
 * the view, keeps the options menu's actions in step with the current folder
 * and carries them out, and keeps the view's count line current.
 */
class TESSARYN_GUI_EXPORT AccountFoldersController : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("gui/widgets/accountmodalwidget.h")
    Q_MOC_INCLUDE("gui/folders/folder.h")

public:
    AccountFoldersController(AccountState *accountState, AccountFoldersView *view, QObject *parent);

Q_SIGNALS:
    void requestAccountModalWidget(VXS::AccountModalWidget *widget);
    void requestShowModalWidget(QWidget *widget);

public Q_SLOTS:
    void onCurrentFolderChanged(VXS::Folder *folder);
    void onUnsyncedSpaceCountChanged(const QUuid &accountId, int unsyncedCount, int totalSpaces);
    void updateActions();

    void onShowInFileSystem();
    void onShowInBrowser();
    void onForceSync();
    void onTogglePause();
    void onEnableVfs();
    void onChooseWhatToSync();
    void onRemoveSync();

private:
    void buildActions();
    /** Stores the folder's new block list and syncs it at once. */
    void applySelectiveSync(Folder *folder, const QSet<QString> &blockList);
    QAction *addAction(QList<QAction *> &actions, const QString &objectName, const QString &text, void (AccountFoldersController::*slot)());

    AccountState *_accountState;
    QUuid _accountId;
    QPointer<Folder> _currentFolder;
    AccountFoldersView *_view;

    QAction *_showInFileSystem = nullptr;
    QAction *_showInBrowser = nullptr;
    QAction *_forceSync = nullptr;
    QAction *_pauseSync = nullptr;
    QAction *_removeFolderSync = nullptr;
    QAction *_selectiveSync = nullptr;
    QAction *_virtualFiles = nullptr;
};

} // namespace VXS
