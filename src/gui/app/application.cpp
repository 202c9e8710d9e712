#include "application.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/clientproxy.h"
#include "gui/filebrowser/previewsessions.h"
#include "gui/folders/folderman.h"
#include "gui/socketapi/socketapi.h"
#include "gui/translations.h"
#include "gui/widgets/scrollwheelguard.h"
#include "tessaryngui.h"
#include "widgetprompt.h"

#include "common/utility.h"
#include "common/vfspluginmanager.h"
#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/platform.h"
#include "libsync/theme.h"

#include <QTimer>
#include <QtCore/QLoggingCategory>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <array>
#include <optional>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcApplication, "gui.application", QtInfoMsg)

    struct PaletteColour
    {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor light;
        QColor dark;
    };

    // Set in this order: the disabled rows come last and override the "All"
    // value for disabled widgets.
    const std::array<PaletteColour, 15> &themeColours()
    {
        static const std::array<PaletteColour, 15> colours{{
            {QPalette::All, QPalette::Window, QColor(0xFF, 0xFF, 0xFF), QColor(0x20, 0x20, 0x20)},
            {QPalette::All, QPalette::WindowText, QColor(0x2B, 0x30, 0x35), QColor(0xED, 0xEE, 0xF0)},
            {QPalette::All, QPalette::Base, QColor(0xFF, 0xFF, 0xFF), QColor(0x29, 0x29, 0x29)},
            {QPalette::All, QPalette::AlternateBase, QColor(0xF6, 0xF7, 0xF8), QColor(0x30, 0x33, 0x30)},
            {QPalette::All, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xFF), QColor(0x20, 0x20, 0x20)},
            {QPalette::All, QPalette::ToolTipText, QColor(0x2B, 0x30, 0x35), QColor(0xED, 0xEE, 0xF0)},
            {QPalette::All, QPalette::Text, QColor(0x2B, 0x30, 0x35), QColor(0xED, 0xEE, 0xF0)},
            {QPalette::All, QPalette::Button, QColor(0xF4, 0xF5, 0xF4), QColor(0x2B, 0x2D, 0x2F)},
            {QPalette::All, QPalette::ButtonText, QColor(0x2B, 0x30, 0x35), QColor(0xED, 0xEE, 0xF0)},
            {QPalette::All, QPalette::Highlight, QColor(0x00, 0x85, 0x6B), QColor(0x40, 0xD9, 0x79)},
            {QPalette::All, QPalette::HighlightedText, QColor(Qt::white), QColor(0x12, 0x35, 0x1D)},
            {QPalette::Disabled, QPalette::Text, QColor(0x7D, 0x87, 0x81), QColor(0x93, 0x9D, 0x97)},
            {QPalette::Disabled, QPalette::WindowText, QColor(0x7D, 0x87, 0x81), QColor(0x93, 0x9D, 0x97)},
            {QPalette::Disabled, QPalette::ButtonText, QColor(0x7D, 0x87, 0x81), QColor(0x93, 0x9D, 0x97)},
            // On the dark window a button's face stands out: a disabled one loses it, or only its dimmer label would tell.
            {QPalette::Disabled, QPalette::Button, QColor(0xF4, 0xF5, 0xF4), QColor(0x18, 0x18, 0x18)},
        }};
        return colours;
    }

    QPalette themedPalette(const QPalette &systemPalette, bool dark)
    {
        QPalette palette = systemPalette;
        for (const auto &colour : themeColours()) {
            palette.setBrush(colour.group, colour.role, QBrush(dark ? colour.dark : colour.light, Qt::SolidPattern));
        }
        // Hints in empty fields follow the theme's text at half strength: the
        // system's own hint colour is meant for its own base and, on the dark
        // base, left "Search this folder" dark on dark.
        QColor placeholder = palette.color(QPalette::Active, QPalette::Text);
        placeholder.setAlpha(128);
        palette.setColor(QPalette::All, QPalette::PlaceholderText, placeholder);
        return palette;
    }
}

Application *Application::_instance = nullptr;

std::unique_ptr<Application> Application::createInstance(Platform *platform, const QString &displayLanguage, bool debugMode)
{
    std::unique_ptr<Application> application(new Application(platform, displayLanguage, debugMode));
    _instance = application.get();
    return application;
}

Application::Application(Platform *platform, const QString &displayLanguage, bool debugMode)
    : _debugMode(debugMode)
    , _displayLanguage(displayLanguage)
{
    if (platform) {
        platform->migrate();
    }
    cleanUpPreviewSessions();
    qCInfo(lcApplication) << "Plugin search paths:" << QCoreApplication::libraryPaths();
    logVfsAvailability();

    ConfigFile().configureHttpLogging();
    applyNetworkTimeout();
    applyStoredProxy();

    // The client lives in the tray: closing its last window does not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Before the first window: a page scrolled past its controls keeps their values.
    ScrollWheelGuard::install();

    Theme::instance()->setSystrayUseMonoIcons(ConfigFile().monoIcons());
    connect(Theme::instance(), &Theme::systrayUseMonoIconsChanged, this, &Application::slotUseMonoIconsChanged);

    _gui = new tessarynGui(this);
    _prompt = std::make_unique<WidgetPrompt>(_gui);
    UserPrompt::install(_prompt.get());

    connectAccountManager();
    connectFolderManager();
    if (auto *core = QCoreApplication::instance()) {
        connect(core, &QCoreApplication::aboutToQuit, this, &Application::slotCleanup);
    }
    qCDebug(lcApplication) << "Application created";
}

Application::~Application()
{
    if (auto *folderMan = FolderMan::instance()) {
        folderMan->unloadAndDeleteAllFolders();
    }
    if (UserPrompt::installed() == _prompt.get()) {
        UserPrompt::install(nullptr);
    }
    _instance = nullptr;
}

void Application::logVfsAvailability() const
{
    const auto &plugins = VfsPluginManager::instance();
    if (Theme::instance()->showVirtualFilesOption() && plugins.bestAvailableVfsMode() == Vfs::Off) {
        qCWarning(lcApplication) << "Theme wants to show vfs mode, but no vfs plugins are available";
    }
    if (plugins.isVfsPluginAvailable(Vfs::WindowsCfApi)) {
        qCInfo(lcApplication) << "VFS windows plugin is available";
    }
}

void Application::applyNetworkTimeout()
{
    // A time-out set through TESSARYN_TIMEOUT wins over the settings file, even
    // when it equals the default.
    if (!AbstractNetworkJob::httpTimeoutFromEnvironment) {
        AbstractNetworkJob::httpTimeout = ConfigFile().timeout();
    }
}

void Application::applyStoredProxy()
{
    // Set before any account connects, so that nothing goes out past a stored
    // proxy; an authenticating proxy gets its password once the store answers.
    ClientProxy::setupQtProxyFromConfig(QString());
    if (!ConfigFile::exists() || !ConfigFile().proxyNeedsAuth()) {
        return;
    }
    auto *store = new CredentialManager(this);
    CredentialJob *job = store->get(ClientProxy::passwordCredentialKey());
    if (!job) {
        store->deleteLater();
        return;
    }
    connect(job, &CredentialJob::finished, this, [store, job] {
        ClientProxy::setupQtProxyFromConfig(job->data().toString());
        store->deleteLater();
    });
}

void Application::connectAccountManager()
{
    auto *accounts = AccountManager::instance();
    connect(accounts, &AccountManager::accountAdded, this, &Application::slotAccountStateAdded);
    connect(accounts, &AccountManager::lastAccountRemoved, this, &Application::lastAccountStateRemoved);
    for (AccountState *accountState : accounts->accounts()) {
        slotAccountStateAdded(accountState);
    }
}

void Application::connectFolderManager()
{
    // Parts tested alone run without a folder manager.
    auto *folderMan = FolderMan::instance();
    if (!folderMan) {
        return;
    }
    if (auto *socketApi = folderMan->socketApi()) {
        connect(socketApi, &SocketApi::shareCommandReceived, _gui.data(), &tessarynGui::slotShowShareInBrowser);
    }
    connect(_gui.data(), &tessarynGui::requestSetUpSyncFoldersForAccount, folderMan, &FolderMan::setUpInitialSyncFolders);
    connect(_gui.data(), &tessarynGui::requestLoadSpacesOnly, folderMan, &FolderMan::setUpInitialSpaces);
}

Application *Application::instance()
{
    return _instance;
}

bool Application::hasInstance()
{
    return _instance != nullptr;
}

tessarynGui *Application::gui() const
{
    return _gui;
}

void Application::applyLanguage(const QString &language)
{
    _displayLanguage = Translations::installLanguage(language);
    // The language asked for, not the resolved one: empty stays the system's.
    ConfigFile().setUiLanguage(language);
    if (_gui) {
        _gui->setupTrayContextMenu();
    }
}

void Application::updateAutoRun(bool enable)
{
    if (!enable) {
        return;
    }
    Utility::setLaunchOnStartup(Theme::instance()->appName(), Theme::instance()->appNameGUI(), true);
}

void Application::applyApplicationTheme(ConfigFile::ThemeMode mode)
{
    static std::optional<QPalette> systemPalette;
    if (!QCoreApplication::instance()) {
        return;
    }
    if (!systemPalette) {
        systemPalette = QGuiApplication::palette();
    }
    // The toolkit here has no colour-scheme setter: the palette alone changes.
    switch (mode) {
    case ConfigFile::ThemeMode::Light:
        QApplication::setPalette(themedPalette(*systemPalette, false));
        break;
    case ConfigFile::ThemeMode::Dark:
        QApplication::setPalette(themedPalette(*systemPalette, true));
        break;
    default:
        QApplication::setPalette(*systemPalette);
        break;
    }
}

void Application::slotUseMonoIconsChanged(bool)
{
    if (_gui) {
        _gui->slotComputeOverallSyncStatus();
    }
}

void Application::slotCleanup()
{
    if (_gui) {
        _gui->slotShutdown();
        delete _gui.data();
    }
    AccountManager::instance()->save();
    if (auto *folderMan = FolderMan::instance()) {
        folderMan->unloadAndDeleteAllFolders();
    }
    AccountManager::instance()->shutdown();
}

void Application::slotAccountStateAdded(AccountState *accountState) const
{
    if (!accountState || !accountState->account()) {
        return;
    }
    Account *account = accountState->account();
    tessarynGui *gui = _gui;
    if (gui) {
        connect(accountState, &AccountState::stateChanged, gui, &tessarynGui::slotComputeOverallSyncStatus);
        connect(account, &Account::serverVersionChanged, gui, [gui, account] { gui->slotTrayMessageIfServerUnsupported(account); });
    }
    if (auto *folderMan = FolderMan::instance()) {
        connect(accountState, &AccountState::isConnectedChanged, folderMan, &FolderMan::slotIsConnectedChanged);
        connect(account, &Account::serverVersionChanged, folderMan, [folderMan, account] { folderMan->slotServerVersionChanged(account); });
    }
}

void Application::lastAccountStateRemoved() const
{
    if (!_gui || !AccountManager::instance()->accounts().isEmpty()) {
        return;
    }
    // The wizard runs modally: opened from inside the removal, its event loop would
    // delete the page that asked for the removal while that page is still on the stack.
    QTimer::singleShot(0, _gui.data(), [gui = _gui.data()] {
        if (AccountManager::instance()->accounts().isEmpty()) {
            gui->runAccountWizard();
        }
    });
}

Application *vxApp()
{
    if (!Application::instance()) {
        qFatal("ENFORCE: \"%s\" in file %s, line %d %s", "Application::_instance", __FILE__, __LINE__, Q_FUNC_INFO);
    }
    return Application::instance();
}

} // namespace VXS
