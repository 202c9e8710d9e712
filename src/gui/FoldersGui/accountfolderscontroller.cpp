/*
 * Connects one account's folder model to its view and turns the options menu into operations on
 * the current folder. The constructor builds the actions, hands them and the models to the view
 * and subscribes to FolderMan, whose signals are filtered by account id. The model reports the
 * current folder into a QPointer, which the action slots read when they are triggered. Just before
 * the menu opens, the view asks for an update, and texts and enabled states are worked out afresh
 * from that folder. Slots that need a yes or no share one modal helper and check the folder again
 * after it returns.
 */
#include "accountfolderscontroller.h"

#include "accountfoldersview.h"
#include "foldermodelcontroller.h"

#include "common/syncjournaldb.h"
#include "common/vfs.h"
#include "common/vfspluginmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/commonstrings.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"
#include "gui/openfilemanager.h"
#include "gui/userprompt.h"
#include "gui/widgets/accountmodalwidget.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/networkjobs/privatelink.h"
#include "libsync/theme.h"
#include "selectivesyncwidget.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtGui/QAction>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcFolderListController)

namespace {
    // Callers fill this by position, so the order of the fields matters. The pause question, for
    // instance, passes two empty texts just to reach the last field and make No the default.
    struct Confirmation
    {
        QString objectName;
        QString title;
        QString text;
        QString yesName;
        QString noName;
        QString yesText = {};
        QString noText = {};
        bool noIsDefault = false;
    };

    QWidget *controllerMainWindow()
    {
        // A box without a main window still runs, as a window of its own.
        return UserPrompt::current().dialogParent();
    }

    /** True only for the Yes button: any other way out of the box is a No. */
    bool confirm(const Confirmation &confirmation)
    {
        QMessageBox box(QMessageBox::Question, confirmation.title, confirmation.text, QMessageBox::Yes | QMessageBox::No, controllerMainWindow(),
            Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.setObjectName(confirmation.objectName);
        QAbstractButton *yes = box.button(QMessageBox::Yes);
        QAbstractButton *no = box.button(QMessageBox::No);
        yes->setObjectName(confirmation.yesName);
        no->setObjectName(confirmation.noName);
        // An empty text keeps the caption that QMessageBox gives its standard button.
        if (!confirmation.yesText.isEmpty()) {
            yes->setText(confirmation.yesText);
        }
        if (!confirmation.noText.isEmpty()) {
            no->setText(confirmation.noText);
        }
        // Without an explicit default, QMessageBox chooses the button that Enter presses by
        // itself.
        if (confirmation.noIsDefault) {
            box.setDefaultButton(QMessageBox::No);
        }
        // Escape and closing the window then count as a click on No, so comparing the clicked
        // button with Yes is enough.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

    // Only the Windows cloud files mode counts: with any other best mode the virtual files action
    // is not built and its slot does nothing.
    bool offersVirtualFiles()
    {
        return VfsPluginManager::instance().bestAvailableVfsMode() == Vfs::WindowsCfApi;
    }

    // Null is allowed and gives false, so callers can put this first and dereference the folder
    // after it.
    bool canBrowse(const Folder *folder)
    {
        return folder && folder->isConnected() && folder->isAvailable();
    }
}

AccountFoldersController::AccountFoldersController(AccountState *accountState, AccountFoldersView *view, QObject *parent)
    : QObject(parent)
    , _accountState(accountState)
    , _view(view)
{
    // With any of these absent the controller stays inert: no actions, no models and no
    // connections, so none of the code below needs to test them again.
    if (!_view || !_accountState || !_accountState->account() || !FolderMan::instance()) {
        return;
    }
    _accountId = _accountState->account()->uuid();
    buildActions();

    auto *models = new FolderModelController(_accountId, this);
    // Connected before the view receives the models, so a current folder that is set while they
    // are being installed is not missed.
    connect(models, &FolderModelController::currentFolderChanged, this, &AccountFoldersController::onCurrentFolderChanged);
    _view->setModels(models->itemModel(), models->selectionModel());
    FolderModelController::connectFolderMan(models, FolderMan::instance());
    connect(FolderMan::instance(), &FolderMan::unsyncedSpaceCountChanged, this, &AccountFoldersController::onUnsyncedSpaceCountChanged);
    // FolderMan serves all accounts, so each message list is compared with this account's id
    // before it reaches the view.
    connect(FolderMan::instance(), &FolderMan::refusedDefinitionsChanged, this, [this](const QUuid &accountId, const QStringList &messages) {
        if (accountId == _accountId && _view) {
            _view->showRefusedDefinitions(messages);
        }
    });
    // The signal reports later changes only; definitions refused before this controller existed
    // have to be fetched once here.
    _view->showRefusedDefinitions(FolderMan::instance()->refusedDefinitions(_accountId));
}

// The action belongs to the controller, not to the menu that shows it. A null slot leaves it
// unconnected, which is how the separator is made.
QAction *AccountFoldersController::addAction(
    QList<QAction *> &actions, const QString &objectName, const QString &text, void (AccountFoldersController::*slot)())
{
    auto *action = new QAction(text, this);
    action->setObjectName(objectName);
    if (slot) {
        connect(action, &QAction::triggered, this, slot);
    }
    actions.append(action);
    return action;
}

void AccountFoldersController::buildActions()
{
    QList<QAction *> actions;
    _showInFileSystem = addAction(
        actions, QStringLiteral("showInFileSystemAction"), CommonStrings::showInFileManagerLabel(), &AccountFoldersController::onShowInFileSystem);
    // Decided once, at construction. Without the capability the pointer stays null, which is why
    // updateActions() tests each action before using it.
    if (_accountState->account()->capabilities().privateLinkPropertyAvailable()) {
        _showInBrowser = addAction(
            actions, QStringLiteral("showInBrowserAction"), CommonStrings::showInWebBrowserLabel(), &AccountFoldersController::onShowInBrowser);
    }
    addAction(actions, QStringLiteral("sparatorAction"), {}, nullptr)->setSeparator(true);
    _forceSync = addAction(actions, QStringLiteral("forceSyncAction"), tr("Sync now"), &AccountFoldersController::onForceSync);
    // The empty text is filled in by updateActions() before the menu shows, because it depends on
    // whether the folder is paused. The virtual files action works the same way.
    _pauseSync = addAction(actions, QStringLiteral("pauseSyncAction"), {}, &AccountFoldersController::onTogglePause);

    // Three cases follow. Virtual files offered and forced by the theme: neither the toggle nor
    // the subfolder choice is built. Offered but not forced: both are. Not offered: only the
    // subfolder choice is, even if the theme asks for forcing.
    const bool forceVirtualFiles = offersVirtualFiles() && Theme::instance()->forceVirtualFilesOption();
    if (offersVirtualFiles() && !Theme::instance()->forceVirtualFilesOption()) {
        _virtualFiles = addAction(actions, QStringLiteral("enableVfsAction"), {}, &AccountFoldersController::onEnableVfs);
    }
    if (!forceVirtualFiles) {
        _selectiveSync = addAction(
            actions, QStringLiteral("selectiveSyncAction"), tr("Manage subfolder sync"), &AccountFoldersController::onChooseWhatToSync);
    }
    _removeFolderSync = addAction(
        actions, QStringLiteral("removeFolderSyncAction"), tr("Remove %1 sync").arg(CommonStrings::spaceNoun()), &AccountFoldersController::onRemoveSync);

    _view->setFolderActions(actions);
    connect(_view, &AccountFoldersView::requestActionsUpdate, this, &AccountFoldersController::updateActions);
}

// Runs each time the options menu is about to show. Without a current folder every action here is
// disabled and the changing texts fall back to their defaults, such as "Sync now" and "Pause
// sync".
void AccountFoldersController::updateActions()
{
    Folder *folder = _currentFolder.data();
    if (_showInFileSystem) {
        _showInFileSystem->setEnabled(folder && QFileInfo::exists(folder->path()));
    }
    if (_showInBrowser) {
        _showInBrowser->setEnabled(canBrowse(folder));
    }
    if (_forceSync) {
        _forceSync->setText(folder && folder->isSyncRunning() ? tr("Restart sync") : tr("Sync now"));
        _forceSync->setEnabled(folder && folder->canSync());
    }
    if (_pauseSync) {
        _pauseSync->setText(folder && folder->syncPaused() ? tr("Resume sync") : tr("Pause sync"));
        // A disconnected folder can still be paused or resumed; a connected one has to be
        // available as well.
        _pauseSync->setEnabled(folder && (!folder->isConnected() || folder->isAvailable()));
    }
    if (_virtualFiles) {
        _virtualFiles->setText(folder && folder->virtualFilesEnabled() ? tr("Deactivate virtual files") : tr("Activate virtual files"));
        // An empty detail means that the path has nothing against virtual files. The folder test
        // has to stay first, since the later terms dereference it.
        _virtualFiles->setEnabled(folder && Vfs::pathSupportDetail(folder->path(), Vfs::WindowsCfApi).isEmpty() && folder->canSync());
    }
    if (_selectiveSync) {
        // Virtual files and the subfolder choice exclude each other. canBrowse() has already ruled
        // out null when the second term is evaluated.
        _selectiveSync->setEnabled(canBrowse(folder) && !folder->virtualFilesEnabled());
    }
    if (_removeFolderSync) {
        _removeFolderSync->setEnabled(folder);
    }
}

// Null is a valid value and means no current folder. The actions are not touched here, as they are
// brought up to date when the menu opens. The QPointer also turns null by itself when the folder
// is destroyed.
void AccountFoldersController::onCurrentFolderChanged(Folder *folder)
{
    if (_currentFolder != folder) {
        _currentFolder = folder;
    }
}

void AccountFoldersController::onUnsyncedSpaceCountChanged(const QUuid &accountId, int unsyncedCount, int totalSpaces)
{
    if (accountId != _accountId || !_view) {
        return;
    }
    // With 10 spaces and 3 unsynced the view gets 7 of 10. The minimum matters for a negative
    // unsynced count: -1 would give 11, which is cut to 10.
    _view->updateFolderCount(std::min(totalSpaces - unsyncedCount, totalSpaces), totalSpaces);
}

void AccountFoldersController::onShowInFileSystem()
{
    if (_currentFolder && QFileInfo::exists(_currentFolder->path())) {
        showInFileManager(_currentFolder->path());
    }
}

void AccountFoldersController::onShowInBrowser()
{
    if (!_currentFolder || !_accountState || !_accountState->account()) {
        return;
    }
    // The address and path are read now, while the browser opens from the callback. The callback
    // captures nothing, so a change of the current folder in the meantime does not affect it.
    fetchPrivateLinkUrl(_accountState->account(), _currentFolder->webDavUrl(), _currentFolder->remotePathTrailingSlash(), this,
        [](const QUrl &url) { Utility::openBrowser(url, nullptr); });
}

// The boxes below run nested event loops in which rows can move or go away:
// each slot keeps the folder it began with and acts on that one only, while it lives.

void AccountFoldersController::onForceSync()
{
    const QPointer<Folder> folder = _currentFolder;
    if (!folder) {
        return;
    }
    // The question is asked only if the connection is metered and the setting to pause on such
    // connections is on; otherwise the sync is forced straight away.
    if (NetworkInformation::instance()->isMetered() && ConfigFile().pauseSyncWhenMetered()) {
        const bool force = confirm({QStringLiteral("confirmForceSyncWhenMeteredDialog"), tr("Internet connection is metered"),
            tr("Synchronization is paused because the Internet connection is a metered connection"
               "<p>Do you really want to force a Synchronization now?"),
            QStringLiteral("forceSyncWhenMeteredButton"), QStringLiteral("cancelForceSyncWhenMeteredButton")});
        if (!force || !folder) {
            return;
        }
    }
    FolderMan::instance()->forceFolderSync(folder);
}

void AccountFoldersController::onTogglePause()
{
    const QPointer<Folder> folder = _currentFolder;
    if (!folder) {
        return;
    }
    // Read before the box opens, so the slot carries out the change the user asked for even if the
    // folder's state moves on while the question is showing.
    const bool paused = folder->syncPaused();
    if (!paused && folder->isSyncRunning()) {
        const bool stop = confirm({QStringLiteral("confirmPauseRunningSyncDialog"), tr("Sync Running"),
            tr("The sync operation is running.<br/>Do you want to stop it?"), QStringLiteral("pauseRunningSyncButton"),
            QStringLiteral("cancelPausRunningSyncButton"), {}, {}, true});
        if (!stop || !folder) {
            return;
        }
        // The running sync is ended first, then the folder is paused.
        folder->slotTerminateSync(tr("Sync paused by user"));
    }
    // Requested for pausing and resuming alike, and before the flag changes, so that it is already
    // in place should the change start a sync.
    folder->slotNextSyncFullLocalDiscovery();
    folder->setSyncPaused(!paused);
}

// Switches in both directions, despite its name. Only turning virtual files off asks first,
// because that leads to downloads and aborts a running sync; turning them on happens at once.
void AccountFoldersController::onEnableVfs()
{
    const QPointer<Folder> folder = _currentFolder;
    if (!folder || !offersVirtualFiles()) {
        return;
    }
    if (folder->virtualFilesEnabled()) {
        const bool disable = confirm({QStringLiteral("confirmDisableVfsDialog"), tr("Disable virtual file support?"),
            tr("This action will disable virtual file support. As a consequence contents of folders that are currently marked as "
               "'available online only' will be downloaded.\n\n"
               "The only advantage of disabling virtual file support is that the selective sync feature will become available again.\n\n"
               "This action will abort any currently running synchronization."),
            QStringLiteral("disableVfsButton"), QStringLiteral("cancelDisableVfsButton"), tr("Disable support"), tr("Cancel")});
        if (!disable || !folder) {
            return;
        }
        qCInfo(lcFolderListController) << "Disabling vfs support for folder" << folder->path();
        folder->setVirtualFilesEnabled(false);
        return;
    }
    qCInfo(lcFolderListController) << "Enabling vfs support for folder" << folder->path();
    folder->setVirtualFilesEnabled(true);
}

void AccountFoldersController::onChooseWhatToSync()
{
    const QPointer<Folder> folder = _currentFolder;
    if (!folder || !_accountState || !_accountState->account()) {
        return;
    }
    bool ok = false;
    const auto blockList = folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok);
    // After a failed read the page must not open: it would start from a list that is not the
    // stored one, and accepting it would overwrite the stored list.
    if (!ok) {
        return;
    }
    auto *tree = new SelectiveSyncWidget(_accountState->account());
    tree->setDavUrl(folder->webDavUrl());
    tree->setFolderInfo(folder->remotePath(), folder->displayName(), blockList);

    auto *page = new AccountModalWidget(tr("Choose what to sync"), tree);
    page->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The page stays open while rows move: its choice belongs to the folder it was opened for.
    connect(page, &AccountModalWidget::accepted, this, [this, folder, tree] {
        if (folder) {
            applySelectiveSync(folder, tree->createBlackList());
        }
    });
    Q_EMIT requestAccountModalWidget(page);
}

void AccountFoldersController::applySelectiveSync(Folder *folder, const QSet<QString> &blockList)
{
    // Stored before the sync is forced, so that the new run finds the new list.
    folder->journalDb()->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, blockList);
    FolderMan::instance()->forceFolderSync(folder);
}

void AccountFoldersController::onRemoveSync()
{
    const QPointer<Folder> folder = _currentFolder;
    if (!folder) {
        return;
    }
    qCInfo(lcFolderListController) << "Remove Folder " << folder->path();
    // The text is HTML, so the path is escaped: a folder called "a<b>" would otherwise lose part
    // of its name to a tag.
    const bool remove = confirm({QStringLiteral("confirmRemoveFolderSyncDialog"), tr("Confirm Folder Sync Connection Removal"),
        tr("<p>Do you really want to stop syncing the folder <i>%1</i>?</p><p><b>Note:</b> This will <b>not</b> delete any files.</p>")
            .arg(folder->shortGuiLocalPath().toHtmlEscaped()),
        QStringLiteral("removeFolderSyncButton"), QStringLiteral("cancelRemoveFolderSyncButton"), tr("Remove Folder Sync Connection"),
        tr("Cancel")});
    if (!remove || !folder) {
        return;
    }
    FolderMan::instance()->removeFolderFromGui(folder);
}

} // namespace VXS
