/*
 * Turns the state of one account into what its page shows, and clicks on the page into calls on
 * that account. State changes run through slotAccountStateChanged into showConnectionLabel, which
 * writes text and picture; folder changes end in updateFolderShortcut. Modal content comes in two
 * ways, as a plain widget wrapped in a container or as an account widget that is itself the page;
 * both ask the main window for modality and give it back at the end. The account state is held by
 * a weak pointer, so the slots check account() before they use it.
 */
#include "accountview.h"
#include "ui_accountview.h"

#include "confirmremoveaccountdialog.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/networkinformation.h"
#include "gui/commonstrings.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/FoldersGui/accountfolderscontroller.h"
#include "gui/folderwizard/folderwizard.h"
#include "gui/widgets/lookwatcher.h"
#include "gui/userprompt.h"
#include "gui/widgets/accountmodalwidget.h"
#include "gui/widgets/pavoroicons.h"
#include "settingsdialog.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>

namespace VXS {

Q_LOGGING_CATEGORY(lcAccountView, "gui.account.view", QtInfoMsg)

namespace {
    constexpr int folderIconKind = 4;
    constexpr int globeIconKind = 1;
    constexpr int gearIconKind = 30;

    // Null when the current dialog parent is not a SettingsDialog; callers test the result and
    // then go without the modality request.
    SettingsDialog *mainWindow()
    {
        return qobject_cast<SettingsDialog *>(UserPrompt::current().dialogParent());
    }

    QIcon statusIcon(AccountView::StatusIcon icon)
    {
        switch (icon) {
        case AccountView::Ok:
            return Resources::getCoreIcon(QStringLiteral("states/ok"));
        case AccountView::Offline:
            return Resources::getCoreIcon(QStringLiteral("states/offline"));
        case AccountView::Information:
            return Resources::getCoreIcon(QStringLiteral("states/information"));
        case AccountView::Warning:
            return Resources::getCoreIcon(QStringLiteral("states/warning"));
        case AccountView::None:
            break;
        }
        // None ends here with a null icon, which showConnectionLabel tests before it replaces the
        // pixmap.
        return {};
    }

    // Only logs. The modal page in addModalLegacyDialog is taken down by the widget's destroyed
    // signal, so a widget that merely hides on close would leave its page and the window's
    // modality in place.
    void warnWithoutDeleteOnClose(QWidget *widget, const char *message)
    {
        if (!widget->testAttribute(Qt::WA_DeleteOnClose)) {
            qCWarning(lcAccountView) << message << widget->metaObject()->className() << widget;
        }
    }
}

AccountView::AccountView(AccountState *accountState, QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::AccountView)
    , _accountState(accountState)
{
    _ui->setupUi(this);
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("VXS__AccountView"));
    }
    _ui->workspaceTitle->setText(tr("Sync"));
    _ui->openFolderButton->setIcon(PavoroIcons::icon(folderIconKind));
    _ui->viewOnlineButton->setIcon(PavoroIcons::icon(globeIconKind));
    _ui->manageAccountButton->setIcon(PavoroIcons::icon(gearIconKind));
    _ui->openFolderButton->setEnabled(false);
    _ui->viewOnlineButton->setEnabled(false);
    _ui->stackedWidget->setCurrentWidget(_ui->loadingPage);

    // Without an account the constructor stops here: both shortcuts stay disabled, the loading
    // page stays up, and no menu is built, so the two menu actions remain null.
    if (!account()) {
        return;
    }
    auto *controller = new AccountFoldersController(_accountState, _ui->accountFoldersView, this);
    connect(controller, &AccountFoldersController::requestShowModalWidget, this, &AccountView::onRequestShowModalWidget);
    connect(controller, &AccountFoldersController::requestAccountModalWidget, this, &AccountView::onRequestAccountModalWidget);

    _ui->connectionStatusLabel->clear();
    connect(_accountState, &AccountState::stateChanged, this, &AccountView::slotAccountStateChanged);
    connect(_accountState, &AccountState::signInNotStoredChanged, this, [this] { slotAccountStateChanged(_accountState->state()); });
    // The signals report later changes only, so the current state is shown once by hand.
    slotAccountStateChanged(_accountState->state());

    buildManageAccountMenu();

    _ui->viewOnlineButton->setEnabled(true);
    connect(_ui->viewOnlineButton, &QPushButton::clicked, this, &AccountView::slotOpenAccountInBrowser);
    connect(_ui->openFolderButton, &QPushButton::clicked, this, &AccountView::slotOpenLocalFolder);

    if (auto *folderMan = FolderMan::instance()) {
        connect(folderMan, &FolderMan::folderAdded, this, &AccountView::updateFolderShortcut);
        connect(folderMan, &FolderMan::folderListChanged, this, &AccountView::updateFolderShortcut);
        // Queued, so the folder list is read again from the event loop, after the code that
        // emitted the removal has finished, and not in the middle of it.
        connect(folderMan, &FolderMan::folderRemoved, this, &AccountView::updateFolderShortcut, Qt::QueuedConnection);
    }
    updateFolderShortcut();

    connect(_accountState, &AccountState::isSettingUpChanged, this, &AccountView::accountSettingUpChanged);

    // Connected before the switch to the folder list at the end of the constructor, so that this
    // switch already runs applyPageRule and sets up the header.
    connect(_ui->stackedWidget, &QStackedWidget::currentChanged, this, &AccountView::applyPageRule);
    // The status picture is drawn in the colours of the look.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, [this] {
        if (_accountState) {
            slotAccountStateChanged(_accountState->state());
        }
    });
    _ui->stackedWidget->setCurrentWidget(_ui->accountFoldersView);
}

AccountView::~AccountView()
{
    // Child widgets are deleted by the base class after this body, and a modal widget's destroyed
    // signal can then still run the handler from addModalLegacyDialog. The flag keeps that handler
    // from calling the main window for a view that is going away.
    _destroying = true;
    // Frees only the struct of pointers; the widgets it names belong to their Qt parents.
    delete _ui;
}

Account *AccountView::account() const
{
    // The weak pointer turns null when the state object is destroyed, so one null result covers
    // both a missing state and a state without an account.
    return _accountState ? _accountState->account() : nullptr;
}

// The header and the account menu belong to the folder list: on the loading page or a modal page
// the header is hidden and the menu button is disabled, so no second account action can be started
// from there.
void AccountView::applyPageRule()
{
    const bool folders = _ui->stackedWidget->currentWidget() == _ui->accountFoldersView;
    _ui->manageAccountButton->setEnabled(folders);
    _ui->workspaceHeader->setVisible(folders);
}

void AccountView::accountSettingUpChanged(bool settingUp)
{
    if (settingUp) {
        _ui->spinner->startAnimation();
        _ui->stackedWidget->setCurrentWidget(_ui->loadingPage);
    } else {
        _ui->spinner->stopAnimation();
        _ui->stackedWidget->setCurrentWidget(_ui->accountFoldersView);
    }
}

void AccountView::slotAccountStateChanged(AccountState::State state)
{
    if (!account()) {
        return;
    }
    qCDebug(lcAccountView) << "Account state changed to" << state << "for account" << account();
    switch (state) {
    case AccountState::SignedOut:
        showConnectionLabel(tr("Signed out"), Offline);
        break;
    case AccountState::Disconnected:
    case AccountState::NetworkError:
        showConnectionLabel(tr("Disconnected"), Offline);
        break;
    case AccountState::Connected:
        // A connection to a server outside the supported range still counts as connected, but gets
        // the warning picture and a second line with the server's version.
        if (account()->serverSupportLevel() != Account::ServerSupportLevel::Supported) {
            showConnectionLabel(tr("Connected"), Warning,
                {tr("The server version %1 is unsupported! Proceed at your own risk.").arg(account()->capabilities().status().versionString())});
        } else {
            showConnectionLabel(tr("Connected"), Ok);
        }
        break;
    case AccountState::ServiceUnavailable:
        showConnectionLabel(tr("Server is temporarily unavailable"), Offline);
        break;
    case AccountState::MaintenanceMode:
        showConnectionLabel(tr("Server is currently in maintenance mode"), Offline);
        break;
    case AccountState::ConfigurationError:
        showConnectionLabel(tr("Server configuration error"), Warning, _accountState->connectionErrors());
        break;
    case AccountState::AskingCredentials:
        showConnectionLabel(tr("Updating credentials\u2026"), Information);
        break;
    case AccountState::Connecting:
        // The order decides which reason is shown: a captive portal wins over a metered network,
        // and a metered network counts only if the configuration also pauses syncing on it.
        // Otherwise the attempt is shown as a plain connection in progress.
        if (NetworkInformation::instance()->isBehindCaptivePortal()) {
            showConnectionLabel(tr("Captive portal prevents connections to the server."), Offline);
        } else if (NetworkInformation::instance()->isMetered() && ConfigFile().pauseSyncWhenMetered()) {
            showConnectionLabel(tr("Sync is paused due to metered internet connection"), Offline);
        } else {
            showConnectionLabel(tr("Connecting\u2026"), Information);
        }
        break;
    }
}

// Builds the label from the message and any error lines, one per line. For example, "Connected"
// with Ok and a sign-in that was not stored becomes two lines with the Warning picture, while an
// Offline picture stays Offline, because being offline is the more pressing news.
void AccountView::showConnectionLabel(const QString &message, StatusIcon icon, const QStringList &shownErrors)
{
    QStringList errors = shownErrors;
    // Syncing goes on, but the next start asks for the sign-in again: the status says why.
    if (_accountState && _accountState->signInNotStored() && !_accountState->isSignedOut()) {
        errors.append(AccountState::signInNotStoredNotice());
        if (icon != Offline) {
            icon = Warning;
        }
    }
    if (errors.isEmpty()) {
        _ui->connectionStatusLabel->setText(message);
    } else {
        const QString text = (QStringList{message} + errors).join(QLatin1Char('\n'));
        qCDebug(lcAccountView) << text;
        _ui->connectionStatusLabel->setText(text);
    }
    _ui->connectionStatusLabel->setToolTip(QString());
    _ui->accountStatus->setVisible(!message.isEmpty());

    const QIcon picture = statusIcon(icon);
    if (!picture.isNull()) {
        _ui->warningLabel->setPixmap(picture.pixmap(_ui->warningLabel->size(), QIcon::Normal, QIcon::Off));
    }
    // For None the pixmap above was left as it was, so hiding the label is what keeps an earlier
    // picture from showing.
    _ui->warningLabel->setVisible(icon != None);
}

void AccountView::buildManageAccountMenu()
{
    auto *menu = new QMenu(this);
    menu->setAccessibleName(tr("Account options menu"));
    // Created without text; updateManageAccountMenu names it after the sign-in state.
    _signInAction = menu->addAction(QString(), this, &AccountView::slotToggleSignInState);
    _reconnectAction = menu->addAction(tr("Reconnect"), this, [this] {
        if (_accountState) {
            _accountState->checkConnectivity(true);
        }
    });
    menu->addAction(CommonStrings::showInWebBrowserLabel(), this, &AccountView::slotOpenAccountInBrowser);
    menu->addAction(tr("Remove"), this, &AccountView::slotDeleteAccount);
    _ui->manageAccountButton->setMenu(menu);

    // Runs after both actions exist, since it uses them unchecked, and once by hand because the
    // connection below reports only later changes.
    updateManageAccountMenu();
    connect(_accountState, &AccountState::stateChanged, this, &AccountView::updateManageAccountMenu);
}

void AccountView::updateManageAccountMenu()
{
    if (!_accountState) {
        return;
    }
    _signInAction->setText(_accountState->isSignedOut() ? tr("Log in") : tr("Log out"));
    // Reconnecting makes sense only between the two end states: a connected account has no need of
    // it, and a signed-out one has to log in first.
    _reconnectAction->setEnabled(!_accountState->isConnected() && !_accountState->isSignedOut());
}

void AccountView::slotToggleSignInState()
{
    if (!account()) {
        return;
    }
    if (_accountState->isSignedOut()) {
        _accountState->signIn();
    } else {
        _accountState->signOutByUi();
    }
}

void AccountView::slotOpenAccountInBrowser()
{
    if (!account()) {
        return;
    }
    QUrl url = account()->url();
    // When the theme overrides the server path, the path of the account's URL is dropped and the
    // browser opens the host without it.
    if (!Theme::instance()->overrideServerPath().isEmpty()) {
        url.setPath(QString());
    }
    QDesktopServices::openUrl(url);
}

// The button is enabled as soon as one folder of the account exists as a directory on disk.
// Directories can appear or vanish without a signal from the folder manager, which is why
// showEvent repeats this check.
void AccountView::updateFolderShortcut()
{
    bool openable = false;
    if (account() && FolderMan::instance()) {
        const auto folders = FolderMan::instance()->foldersForAccount(account()->uuid());
        openable = std::any_of(folders.cbegin(), folders.cend(), [](Folder *folder) { return QFileInfo(folder->path()).isDir(); });
    }
    _ui->openFolderButton->setEnabled(openable);
    _ui->openFolderButton->setToolTip(
        openable ? tr("Open your synced files in the file manager") : tr("Add a space sync to open files on this computer"));
}

// Collects the folders that exist on disk and acts on their number. With three folders of which
// one is missing, two paths remain and the menu opens under the button; with a single path that
// folder opens at once and the menu is never shown; with none the button's state is refreshed, as
// the directories have gone since the last check.
void AccountView::slotOpenLocalFolder()
{
    if (!account() || !FolderMan::instance()) {
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAccessibleName(tr("Synced folders"));
    QStringList paths;
    for (auto *folder : FolderMan::instance()->foldersForAccount(account()->uuid())) {
        const QString path = folder->path();
        if (!QFileInfo(path).isDir()) {
            continue;
        }
        paths.append(path);
        // The path is captured by value, so the action does not depend on the folder object, which
        // may be removed while the menu is open.
        auto *action = menu->addAction(folder->displayName(), this, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        action->setToolTip(QDir::toNativeSeparators(path));
    }
    if (paths.size() == 1) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(paths.first()));
    } else if (paths.size() > 1) {
        menu->exec(_ui->openFolderButton->mapToGlobal(QPoint(0, _ui->openFolderButton->height())));
    } else {
        updateFolderShortcut();
    }
    // exec has returned by now, but deletion waits for the event loop so that the menu is not
    // destroyed inside its own handling. This also covers the cases where it was not shown.
    menu->deleteLater();
}

QDialog *AccountView::createFolderWizard()
{
    return new FolderWizard(_accountState, this);
}

void AccountView::slotAddFolder()
{
    if (!account()) {
        return;
    }
    QDialog *wizard = createFolderWizard();
    if (!wizard) {
        return;
    }
    // Closing the wizard must delete it, because its destruction is what removes the modal page
    // and ends the modality.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    connect(wizard, &QDialog::accepted, this, &AccountView::slotFolderWizardAccepted);
    connect(wizard, &QDialog::rejected, this, [] { qCInfo(lcAccountView) << "Folder wizard cancelled"; });
    addModalLegacyDialog(wizard, Expanding);
}

void AccountView::slotFolderWizardAccepted()
{
    // sender() is set only while a signal of the wizard is being delivered, so a direct call of
    // this slot finds no wizard and does nothing.
    auto *wizard = qobject_cast<FolderWizard *>(sender());
    if (!wizard || !account() || !FolderMan::instance()) {
        return;
    }
    qCInfo(lcAccountView) << "Folder wizard completed";
    FolderMan::instance()->addFolderFromGui(_accountState, wizard->result());
}

void AccountView::slotDeleteAccount()
{
    if (!account()) {
        return;
    }
    ConfirmRemoveAccountDialog dialog(account()->displayNameWithHost(), this);
    // exec runs its own event loop, in which the account can disappear; the weak pointer is
    // therefore tested again after the dialog was accepted.
    if (dialog.exec() != QDialog::Accepted || !_accountState) {
        return;
    }
    AccountManager::instance()->deleteAccount(_accountState);
    AccountManager::instance()->save();
}

void AccountView::onRequestShowModalWidget(QWidget *widget)
{
    addModalLegacyDialog(widget, Expanding);
}

void AccountView::onRequestAccountModalWidget(AccountModalWidget *widget)
{
    addModalAccountWidget(widget);
}

// Puts the widget into a titled group box inside a new container and makes that container the
// current page. The page lives as long as the widget: nothing here takes it down except the
// widget's destruction.
void AccountView::addModalLegacyDialog(QWidget *widget, ModalWidgetSizePolicy sizePolicy)
{
    if (!account()) {
        return;
    }
    warnWithoutDeleteOnClose(widget, "Missing WA_DeleteOnClose! (1)");

    auto *container = new QWidget;
    auto *groupBox = new QGroupBox;
    // Minimum centres the box at its own size; the other policy lets it fill the page up to a
    // margin of 50 pixels on each side.
    if (sizePolicy == Minimum) {
        auto *layout = new QGridLayout(container);
        layout->addWidget(groupBox, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    } else {
        auto *layout = new QHBoxLayout(container);
        layout->setContentsMargins(50, 50, 50, 50);
        layout->addWidget(groupBox);
    }
    auto *groupLayout = new QHBoxLayout(groupBox);
    groupLayout->addWidget(widget);
    groupBox->setTitle(widget->windowTitle());

    _ui->stackedWidget->addWidget(container);
    _ui->stackedWidget->setCurrentWidget(container);

    warnWithoutDeleteOnClose(widget, "Missing WA_DeleteOnClose! (2)");

    // Links the lifetimes in the direction the layout does not: the container owns the widget, but
    // a widget that closes itself would leave an empty container in the stack.
    connect(widget, &QObject::destroyed, this, [this, container] {
        container->deleteLater();
        if (!_destroying) {
            if (auto *window = mainWindow()) {
                window->ceaseModality(account());
            }
        }
    });
    widget->setVisible(true);
    if (auto *window = mainWindow()) {
        window->requestModality(account());
    }
}

// Here the widget is the page itself, without a container, and its finished signal, not its
// destruction, ends the modality. It is deleted later because the signal is still being delivered
// from it; once it is gone, the stack picks another page.
void AccountView::addModalAccountWidget(AccountModalWidget *widget)
{
    if (!account()) {
        return;
    }
    _ui->stackedWidget->addWidget(widget);
    _ui->stackedWidget->setCurrentWidget(widget);
    connect(widget, &AccountModalWidget::finished, this, [this, widget] {
        widget->deleteLater();
        if (auto *window = mainWindow()) {
            window->ceaseModality(account());
        }
    });
    if (auto *window = mainWindow()) {
        window->requestModality(account());
    }
}

void AccountView::showEvent(QShowEvent *event)
{
    // The check is repeated on showing, since the disk may have changed while the page was hidden.
    updateFolderShortcut();
    _ui->manageAccountButton->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

} // namespace VXS
