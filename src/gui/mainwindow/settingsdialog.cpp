/*
 * Builds the main window and keeps its page stack in step with the accounts and the chosen page.
 * Each account gets a view, and in the sidebar layout also a file browser and an administration
 * page, all found by the account's uuid. _selectedAccount remembers the account to work with,
 * while _currentAccount is set only while a page of that account is shown. Navigation goes through
 * setCurrentAccount and setCurrentPage, which update both pointers and _currentPage before they
 * emit signals. Modal requests queue accounts and lock the QML bar until the queue is empty.
 */
#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "accountview.h"
#include "avatarimageprovider.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/activity/activitysettings.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folderman.h"
#include "gui/settings/generalsettings.h"

#include "gui/admin/pavoroadminwidget.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "gui/networkadapters/pavoroadminapi.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolBar>

#include <cmath>

namespace VXS {

Q_LOGGING_CATEGORY(lcSettingsDialog, "gui.settingsdialog", QtInfoMsg)

namespace {
    const QString qmlBase = QStringLiteral("qrc:/qt/qml/org/Tessaryn/gui/qml/");

    /** 90 % of the screen's available size bounds the size; halves round away from zero. */
    QSize boundedBy(const QSize &size, QScreen *screen)
    {
        // Without a usable screen there is nothing to measure against, so the wanted size stands.
        if (!screen || !screen->availableSize().isValid()) {
            return size;
        }
        const QSize available = screen->availableSize();
        // With 1366 x 728 available the bounds are 1229 x 655, so a wanted 960 x 700 becomes 960 x
        // 655.
        const int width = static_cast<int>(std::lround(available.width() * 0.9));
        const int height = static_cast<int>(std::lround(available.height() * 0.9));
        return size.boundedTo(QSize(width, height));
    }

    // Null when the cursor is on no screen; boundedBy accepts that.
    QScreen *screenUnderCursor()
    {
        return QGuiApplication::screenAt(QCursor::pos());
    }
}

// Wraps a page in a titled frame. The layout reparents content to the frame, which itself has no
// parent yet, so the caller has to hand it to an owner such as the stack.
QWidget *createPageFrame(QWidget *content, const QString &title, const QString &subtitle)
{
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    auto *titleLabel = new QLabel(title, frame);
    QFont font = titleLabel->font();
    font.setPointSize(20);
    font.setWeight(QFont::Bold);
    titleLabel->setFont(font);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    auto *subtitleLabel = new QLabel(subtitle, frame);
    subtitleLabel->setObjectName(QStringLiteral("workspaceDescription"));
    subtitleLabel->setWordWrap(true);
    layout->addWidget(subtitleLabel);
    if (content->layout()) {
        // The frame already supplies the outer margins; the content keeps only 8 pixels of
        // distance to the subtitle.
        content->layout()->setContentsMargins(0, 8, 0, 0);
    }
    layout->addWidget(content, 1);
    return frame;
}

SettingsDialog::SettingsDialog(tessarynGui *gui, QWidget *parent)
    : QMainWindow(parent)
    , _ui(new Ui::SettingsDialog)
    , _gui(gui)
{
    // Set before the form so that it also names the group the geometry is kept under.
    setObjectName(QStringLiteral("Settings"));
    setWindowTitle(Theme::instance()->appNameGUI());
    _ui->setupUi(this);
    const bool sidebar = isSidebarLayout();

    // A window handle exists only once the native window has been created, so the screen under the
    // cursor stands in for it.
    QScreen *ownScreen = windowHandle() ? windowHandle()->screen() : screenUnderCursor();
    setMinimumSize(boundedBy(sidebar ? QSize(960, 700) : QSize(800, 700), ownScreen));

    if (sidebar) {
        // Turning the box from its form direction to left-to-right puts the QML widget beside the
        // pages instead of in line above or below them.
        _ui->verticalLayout_2->setDirection(QBoxLayout::LeftToRight);
        _ui->verticalLayout_2->setSpacing(12);
        _ui->verticalLayout_2->setContentsMargins(10, 0, 10, 10);
        createWorkspaceHeader();
        _ui->quickWidget->setFixedWidth(_sidebarVisible ? 236 : 56);
        resize(boundedBy(QSize(1280, 820), screenUnderCursor()));
        updatePavoroAppearance();
        // Installed on the application, the filter sees events of all objects in the GUI thread,
        // not just this window's; the destructor takes it out again.
        qApp->installEventFilter(this);
    }

    auto *hide = new QAction(tr("Hide"), this);
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    hide->setShortcutContext(Qt::WindowShortcut);
    connect(hide, &QAction::triggered, this, &QWidget::hide);
    addAction(hide);

    if (sidebar) {
        // One action per key, both leading to the same slot: Ctrl+B and Ctrl+Backslash.
        for (const auto key : {Qt::Key_B, Qt::Key_Backslash}) {
            auto *toggle = new QAction(tr("Toggle Sidebar"), this);
            toggle->setShortcut(QKeySequence(Qt::CTRL | key));
            toggle->setShortcutContext(Qt::WindowShortcut);
            connect(toggle, &QAction::triggered, this, &SettingsDialog::toggleSidebar);
            addAction(toggle);
        }
    } else {
        // Uses the minimum height already bounded by the screen: 700 gives 91 pixels, 655 gives 85
        // because the cast truncates.
        _ui->quickWidget->setFixedHeight(static_cast<int>(minimumHeight() * 0.13));
    }

    // Registered before the QML source is set so that avatar images can be resolved from the first
    // load on. The engine takes ownership of the provider.
    _ui->quickWidget->engine()->addImageProvider(QStringLiteral("avatar"), new AvatarImageProvider);
    _ui->quickWidget->setVXContext(QUrl(qmlBase + (sidebar ? QStringLiteral("PavoroSidebar.qml") : QStringLiteral("AccountBar.qml"))), this);
    // Qt.quit() in QML only makes the engine emit this signal; here it leads to the question in
    // confirmQuit instead of an immediate exit.
    connect(_ui->quickWidget->engine(), &QQmlEngine::quit, qApp, [this] { confirmQuit(); });

    _activitySettings = new ActivitySettings;
    _activityPage = sidebar ? createPageFrame(_activitySettings, tr("Activity"), tr("Review file transfers and sync issues.")) : _activitySettings;
    _ui->stack->addWidget(_activityPage);

    _generalSettings = createSettingsPage();
    _settingsPage = sidebar ? createPageFrame(_generalSettings, tr("Settings"), tr("Choose how Pavoro works on this computer.")) : _generalSettings;
    _ui->stack->addWidget(_settingsPage);

    // Comes after the minimum size and the default resize, so that a stored geometry has the last
    // word over the default.
    ConfigFile().restoreGeometry(this);
    connect(_ui->dialogStack, &QStackedWidget::currentChanged, this, &SettingsDialog::updateWindowTitle);

    // Gives the window a defined page even when there are no accounts.
    setCurrentPage(SettingsPage::Settings);
    auto *accountManager = AccountManager::instance();
    const auto accounts = accountManager->accounts();
    for (auto *state : accounts) {
        onAccountAdded(state);
    }
    // Each onAccountAdded call above selected its own account, so the last one would stay
    // selected. This goes back to the first; setCurrentAccount shows its account view, and the
    // sidebar layout then moves on to the files.
    if (!_accountViews.isEmpty() && !accounts.isEmpty()) {
        setCurrentAccount(accounts.first()->account());
        if (sidebar) {
            setCurrentPage(SettingsPage::Files);
        }
    }
    connect(accountManager, &AccountManager::accountAdded, this, &SettingsDialog::onAccountAdded);
    connect(accountManager, &AccountManager::accountRemoved, this, &SettingsDialog::onAccountRemoved);
}

// Takes the window apart while its members still exist. Child widgets are deleted later, by the
// base class destructor, when the maps and pointers of this class are already gone.
SettingsDialog::~SettingsDialog()
{
    qApp->removeEventFilter(this);
    // Unloads the QML while the dialog it received as its context is still whole.
    _ui->quickWidget->setSource(QUrl());
    // Cuts the children's connections to this window; otherwise the destroyed signal of a file
    // browser would run its handler on a map that no longer exists.
    for (auto *child : findChildren<QObject *>()) {
        disconnect(child, nullptr, this, nullptr);
    }
    disconnect(AccountManager::instance(), nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
    if (_accountPopup) {
        _accountPopup->close();
    }
    if (_notificationPopup) {
        disconnect(_notificationPopup, nullptr, nullptr, nullptr);
        _notificationPopup->close();
        delete _notificationPopup;
    }
    // Frees only the structure of pointers; the widgets belong to the widget tree.
    delete _ui;
}

// Decides the layout by an exact, case-sensitive match of the application name. The constructor
// and addAccountPages ask separately, so the answer must stay the same for the window's lifetime:
// file browsers, admin pages and header toolbars are only created when it is true.
bool SettingsDialog::isSidebarLayout() const
{
    return Theme::instance()->appNameGUI() == QLatin1String("Pavoro");
}

GeneralSettings *SettingsDialog::createSettingsPage()
{
    auto *page = new GeneralSettings;
    // Without a gui object the page still works, but its about signal leads nowhere.
    if (_gui) {
        connect(page, &GeneralSettings::showAbout, _gui, &tessarynGui::slotAbout);
    }
    connect(page, &GeneralSettings::syncOptionsChanged, FolderMan::instance(), &FolderMan::slotReloadSyncOptions);
    return page;
}

// Makes the account both current and selected and shows its account view, whatever page was open
// before. Callers that want another page call setCurrentPage afterwards, which relies on the
// selection made here.
void SettingsDialog::setCurrentAccount(Account *account)
{
    // The same account is skipped only while its own view is the page; from Files, for example,
    // the call still switches to the account view.
    if (!account || (account == _currentAccount && _currentPage == SettingsPage::Account)) {
        return;
    }
    _currentAccount = account;
    _selectedAccount = account;
    if (auto *view = accountView(account)) {
        _ui->stack->setCurrentWidget(view);
    }
    _currentPage = SettingsPage::Account;
    Q_EMIT currentAccountChanged();
    Q_EMIT currentPageChanged();
}

// Switches the page for the selected account. The helpers may replace the requested page by one
// that can be shown, and the signals come last so that listeners read the final state.
void SettingsDialog::setCurrentPage(SettingsPage page)
{
    // Choosing Workspaces again returns the browser to its overview, for instance from inside a
    // workspace; page and account stay, so no signal is emitted here.
    if (page == _currentPage && page == SettingsPage::Workspaces) {
        if (_selectedAccount) {
            if (auto *browser = fileBrowser(_selectedAccount)) {
                browser->showWorkspaces();
            }
        }
        return;
    }
    _currentPage = page;
    // Cleared first, because Activity and Settings belong to no account; the account pages set it
    // again from _selectedAccount.
    _currentAccount.clear();
    switch (page) {
    case SettingsPage::Activity:
        _ui->stack->setCurrentWidget(_activityPage);
        break;
    case SettingsPage::Settings:
        showSettingsPage();
        break;
    case SettingsPage::Administration: {
        auto *admin = _selectedAccount ? adminWidget(_selectedAccount) : nullptr;
        // An admin page that is missing or not available falls back to Settings, and
        // _currentAccount then stays empty.
        if (admin && admin->api()->available()) {
            _currentAccount = _selectedAccount;
            _ui->stack->setCurrentWidget(admin);
        } else {
            showSettingsPage();
        }
        break;
    }
    case SettingsPage::Account:
    case SettingsPage::Files:
    case SettingsPage::Workspaces:
    case SettingsPage::Shares:
    case SettingsPage::Favorites:
    case SettingsPage::Trash:
        showAccountPage(page);
        break;
    case SettingsPage::None:
    default:
        break;
    }
    Q_EMIT currentAccountChanged();
    Q_EMIT currentPageChanged();
    Q_EMIT workspaceChanged();
}

// Also serves as the fallback for pages that cannot be shown, so it overwrites _currentPage, which
// would otherwise name a page that is not visible.
void SettingsDialog::showSettingsPage()
{
    _currentPage = SettingsPage::Settings;
    _ui->stack->setCurrentWidget(_settingsPage);
}

// Resolves the page in two steps: no account view leads to Settings, and no file browser leads to
// the account view. A request for Shares in the layout without sidebar therefore ends with
// _currentPage at Account.
void SettingsDialog::showAccountPage(SettingsPage page)
{
    auto *view = _selectedAccount ? accountView(_selectedAccount) : nullptr;
    if (!view) {
        showSettingsPage();
        return;
    }
    _currentAccount = _selectedAccount;
    auto *browser = fileBrowser(_selectedAccount);
    if (page == SettingsPage::Account || !browser) {
        _currentPage = SettingsPage::Account;
        _ui->stack->setCurrentWidget(view);
        return;
    }
    switch (page) {
    case SettingsPage::Files:
        browser->showPersonal();
        break;
    case SettingsPage::Workspaces:
        browser->showWorkspaces();
        break;
    case SettingsPage::Shares:
        browser->showShares();
        break;
    case SettingsPage::Favorites:
        browser->showFavorites();
        break;
    // Only Trash is left here, as setCurrentPage passes no other page and Account has returned
    // above.
    default:
        browser->showTrash();
        break;
    }
    _ui->stack->setCurrentWidget(browser);
}

// Requires a non-null account, as do the two lookups below; an unknown uuid gives null, which
// callers have to check.
AccountView *SettingsDialog::accountView(Account *account) const
{
    return _accountViews.value(account->uuid());
}

PavoroFileBrowser *SettingsDialog::fileBrowser(Account *account) const
{
    return _fileBrowsers.value(account->uuid());
}

PavoroAdminWidget *SettingsDialog::adminWidget(Account *account) const
{
    return _adminWidgets.value(account->uuid());
}

void SettingsDialog::addModalWidget(QWidget *widget)
{
    tessarynGui::raise();
    // A widget already in the stack is neither added twice nor brought to the front of the stack
    // again.
    if (_ui->dialogStack->indexOf(widget) == -1) {
        _ui->dialogStack->addWidget(widget);
        _ui->dialogStack->setCurrentWidget(widget);
    }
}

// Queues the account and locks the QML bar. Only the first request switches the view; later ones
// wait until ceaseModality reaches them. An account may be queued more than once, one entry per
// request.
void SettingsDialog::requestModality(Account *account)
{
    if (!account) {
        return;
    }
    _ui->quickWidget->setEnabled(false);
    if (_modalAccounts.isEmpty()) {
        setCurrentAccount(account);
    }
    _modalAccounts.append(account);
    tessarynGui::raise();
}

// Ends one request. With A, B, A queued, ending one for A leaves B, A and shows B; the bar stays
// locked until the list is empty.
void SettingsDialog::ceaseModality(Account *account)
{
    if (account && _modalAccounts.removeOne(account) && !_modalAccounts.isEmpty()) {
        setCurrentAccount(_modalAccounts.first());
    }
    _ui->quickWidget->setEnabled(_modalAccounts.isEmpty());
}

void SettingsDialog::dropModalAccount(Account *account)
{
    // The account's modal pages go down with its view and can no longer end their requests.
    if (_modalAccounts.removeAll(account) == 0) {
        return;
    }
    if (!_modalAccounts.isEmpty()) {
        setCurrentAccount(_modalAccounts.first());
    }
    _ui->quickWidget->setEnabled(_modalAccounts.isEmpty());
}

void SettingsDialog::runFolderWizard(Account *account)
{
    if (!account) {
        return;
    }
    setCurrentAccount(account);
    if (auto *view = accountView(_currentAccount)) {
        view->slotAddFolder();
    }
}

void SettingsDialog::createNewAccount()
{
    vxApp()->gui()->runAccountWizard();
}

// The admin page answers for itself; elsewhere the visible widget counts, and the cast yields
// null, hence false, for pages that are not a file browser.
bool SettingsDialog::canCreateFiles() const
{
    if (_currentPage == SettingsPage::Administration && _selectedAccount) {
        auto *admin = adminWidget(_selectedAccount);
        return admin && admin->canCreate();
    }
    auto *browser = qobject_cast<PavoroFileBrowser *>(_ui->stack->currentWidget());
    return browser && browser->canCreate();
}

bool SettingsDialog::isWorkspacesOverview() const
{
    auto *browser = qobject_cast<PavoroFileBrowser *>(_ui->stack->currentWidget());
    return browser && browser->isWorkspacesOverview();
}

// Tests the same condition under which setCurrentPage opens Administration instead of falling back
// to Settings.
bool SettingsDialog::canAdminister() const
{
    auto *admin = _selectedAccount ? adminWidget(_selectedAccount) : nullptr;
    return admin && admin->api()->available();
}

QString SettingsDialog::adminCreationLabel() const
{
    auto *admin = _selectedAccount ? adminWidget(_selectedAccount) : nullptr;
    return admin ? admin->creationLabel() : QString();
}

// Runs for the accounts found at construction and for later ones. The account has to be selected
// before Files is requested, since that page is looked up through _selectedAccount; without file
// browsers the account view stays.
void SettingsDialog::onAccountAdded(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    addAccountPages(state);
    setCurrentAccount(state->account());
    if (!_fileBrowsers.isEmpty()) {
        setCurrentPage(SettingsPage::Files);
    }
}

void SettingsDialog::addAccountPages(AccountState *state)
{
    Account *account = state->account();
    const QUuid uuid = account->uuid();
    auto *view = new AccountView(state, this);
    _ui->stack->addWidget(view);
    _accountViews.insert(uuid, view);
    if (!isSidebarLayout()) {
        return;
    }
    auto *browser = new PavoroFileBrowser(state, this);
    _ui->stack->addWidget(browser);
    _fileBrowsers.insert(uuid, browser);
    // A page can go before its account does; the window must not keep a dangling page.
    connect(browser, &QObject::destroyed, this, [this, uuid, browser] {
        // The address is only compared, never dereferenced, and a newer browser stored under the
        // same uuid is left alone. After removeFileBrowser the entry is already gone and nothing
        // happens.
        if (_fileBrowsers.value(uuid) == browser) {
            _fileBrowsers.remove(uuid);
        }
    });

    auto *admin = new PavoroAdminWidget(state, this);
    _adminWidgets.insert(uuid, admin);
    _ui->stack->addWidget(admin);
    connect(admin, &PavoroAdminWidget::controlsChanged, this, &SettingsDialog::workspaceChanged);
    connect(admin, &PavoroAdminWidget::availabilityChanged, this, [this, admin, uuid] { onAdminAvailabilityChanged(admin, uuid); });
    // Waits for the event loop, so the request starts after the pages are set up; with admin as
    // context it is dropped if the page is deleted first.
    QTimer::singleShot(0, admin, [admin] { admin->api()->refreshAccess(); });

    if (auto *notifier = browser->notifier()) {
        connect(notifier, &PavoroIncomingSharesNotifier::unreadCountChanged, this, &SettingsDialog::updateNotificationBadge);
    }
    if (auto *toolbar = browser->takeToolbar()) {
        // The toolbar leaves the browser for the shared header, so this tag is what lets
        // removeFileBrowser find it again.
        toolbar->setProperty("accountId", uuid);
        _headerSearchStack->addWidget(toolbar);
    }
    connect(browser, &PavoroFileBrowser::creationAvailabilityChanged, this, &SettingsDialog::workspaceChanged);
    if (auto *spaces = account->spacesManager()) {
        connect(spaces, &GraphApi::SpacesManager::updated, this, &SettingsDialog::workspaceChanged);
    }
    connect(browser, &PavoroFileBrowser::sectionChanged, this,
        [this, browser](PavoroFileBrowser::Section section) { onSectionChanged(browser, static_cast<int>(section)); });
}

// Reacts only for the selected account. If access is lost while Administration is open, the window
// moves to Files, because the admin page may no longer be shown.
void SettingsDialog::onAdminAvailabilityChanged(PavoroAdminWidget *adminWidget, const QUuid &uuid)
{
    if (!_selectedAccount || _selectedAccount->uuid() != uuid) {
        return;
    }
    if (_accountPopup) {
        _accountPopup->close();
    }
    Q_EMIT workspaceChanged();
    if (_currentPage == SettingsPage::Administration && !adminWidget->api()->available()) {
        setCurrentPage(SettingsPage::Files);
    }
}

// Follows navigation that happens inside the browser. It sets _currentPage directly, since
// setCurrentPage would call the browser's show functions again. Browsers in the background are
// ignored, so they cannot change the page of the visible one.
void SettingsDialog::onSectionChanged(PavoroFileBrowser *browser, int section)
{
    if (_ui->stack->currentWidget() != browser) {
        return;
    }
    switch (static_cast<PavoroFileBrowser::Section>(section)) {
    case PavoroFileBrowser::Section::Personal:
        _currentPage = SettingsPage::Files;
        break;
    case PavoroFileBrowser::Section::Workspaces:
        _currentPage = SettingsPage::Workspaces;
        break;
    case PavoroFileBrowser::Section::Shares:
        _currentPage = SettingsPage::Shares;
        break;
    case PavoroFileBrowser::Section::Favorites:
        _currentPage = SettingsPage::Favorites;
        break;
    case PavoroFileBrowser::Section::Trash:
        _currentPage = SettingsPage::Trash;
        break;
    default:
        break;
    }
    Q_EMIT currentPageChanged();
    Q_EMIT workspaceChanged();
}

// Removes everything kept for the account, then picks what to show next. The uuid is the key for
// all maps and for the stored settings group.
void SettingsDialog::onAccountRemoved(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    Account *removed = state->account();
    const QUuid uuid = removed->uuid();
    if (!_adminWidgets.isEmpty()) {
        if (auto *admin = _adminWidgets.take(uuid)) {
            admin->api()->clear();
            _ui->stack->removeWidget(admin);
            admin->deleteLater();
        }
    }
    // The uuid in the group name keeps the entries of other accounts out of this removal.
    const QString recentGroup = QStringLiteral("PavoroFileBrowserRecent/") + uuid.toString(QUuid::WithoutBraces);
    if (auto settings = ConfigFile::settingsToChange(recentGroup, recentGroup)) {
        settings->remove(QString());
    }
    removeFileBrowser(uuid);
    if (_notificationPopup) {
        _notificationPopup->close();
        delete _notificationPopup;
    }
    if (_selectedAccount == removed) {
        _selectedAccount.clear();
    }
    // May already switch to another queued account; the removed one is then no longer current and
    // the choice of a successor below is skipped.
    dropModalAccount(removed);
    auto *view = _accountViews.take(uuid);
    if (!view) {
        return;
    }
    _ui->stack->removeWidget(view);
    view->deleteLater();
    if (_accountViews.isEmpty()) {
        setCurrentPage(SettingsPage::Settings);
    } else if (removed == _currentAccount) {
        const auto accounts = AccountManager::instance()->accounts();
        // The manager's list may still hold the removed account, so it is passed over explicitly.
        const auto next = std::find_if(accounts.cbegin(), accounts.cend(), [removed](AccountState *other) { return other->account() != removed; });
        _currentAccount.clear();
        if (next != accounts.cend()) {
            setCurrentAccount((*next)->account());
        }
        if (!_fileBrowsers.isEmpty()) {
            setCurrentPage(SettingsPage::Files);
        }
    }
}

void SettingsDialog::removeFileBrowser(const QUuid &uuid)
{
    // Also the way out for the layout without sidebar, which fills no browsers and puts no
    // toolbars into the header.
    if (_fileBrowsers.isEmpty()) {
        return;
    }
    auto *browser = _fileBrowsers.take(uuid);
    if (!browser) {
        return;
    }
    // The widget at index 0 is never considered. The loop stops at the first match, as each
    // account adds at most one toolbar and the removal shifts the later indices.
    for (int i = 1; i < _headerSearchStack->count(); ++i) {
        auto *toolbar = _headerSearchStack->widget(i);
        if (toolbar->property("accountId").toUuid() == uuid) {
            _headerSearchStack->removeWidget(toolbar);
            delete toolbar;
            break;
        }
    }
    _ui->stack->removeWidget(browser);
    delete browser;
}

// A dialog page titled "Log in" gives "Pavoro - Log in"; with no page or an empty title the
// application name stands alone.
void SettingsDialog::updateWindowTitle()
{
    const QString title = _ui->dialogStack->currentWidget() ? _ui->dialogStack->currentWidget()->windowTitle() : QString();
    const QString appName = Theme::instance()->appNameGUI();
    setWindowTitle(title.isEmpty() ? appName : tr("%1 - %2").arg(appName, title));
}

void SettingsDialog::confirmQuit()
{
    const QString appName = Theme::instance()->appNameGUI();
    auto *box = new QMessageBox(QMessageBox::Question, tr("Quit %1").arg(appName), tr("Are you sure you want to quit %1?").arg(appName),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("quitBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Yes emits accepted; the zero timer lets the box finish closing before the application quits.
    // No leaves everything running.
    connect(box, &QMessageBox::accepted, qApp, [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
    // Returns at once instead of blocking, so the box has to live on the heap and delete itself on
    // closing.
    box->open();
}

// show, hide and close all pass through here, so the geometry is stored on each hiding, before the
// window disappears; the constructor restores it.
void SettingsDialog::setVisible(bool visible)
{
    if (!visible) {
        ConfigFile().saveGeometry(this);
    }
    QMainWindow::setVisible(visible);
}

} // namespace VXS
