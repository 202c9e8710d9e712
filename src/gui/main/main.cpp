// The pavoro client program: start-up in a fixed order, one running copy per
// user, the event loop, and the teardown in reverse order.

#include "commandlineoptions.h"
#include "quickbackend.h"
#include "singleinstance.h"

#include "common/restartmanager.h"
#include "common/version.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/networkinformation.h"
#include "gui/app/application.h"
#include "gui/app/logbrowser.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"
#include "gui/socketapi/socketapi.h"
#include "gui/translations.h"
#include "libsync/configfile.h"
#include "libsync/logger.h"
#include "libsync/platform.h"
#include "libsync/theme.h"
#include "resources/resources.h"
#include "resources/resourcesloader.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtCore/QVersionNumber>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

using namespace VXS;

Q_LOGGING_CATEGORY(lcMain, "gui.main", QtInfoMsg)

void showNewerSettingsDialog()
{
    QMessageBox box(QMessageBox::Warning, Theme::instance()->appNameGUI(),
        QCoreApplication::translate("version check",
            "Some settings were configured in newer versions of this client and use features that are not available in this version"));
    box.addButton(QCoreApplication::translate("VXS::Application", "Quit"), QMessageBox::AcceptRole);
    box.exec();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

/** False when the settings were written by a client of a newer major version. */
bool checkClientVersion()
{
    ConfigFile config;
    const QVersionNumber stored = QVersionNumber::fromString(config.clientVersionWithBuildNumberString());
    const QVersionNumber &current = Version::versionWithBuildNumber();
    if (stored.segmentCount() == current.segmentCount() && stored == current) {
        return true;
    }
    if (current.majorVersion() < stored.majorVersion()) {
        showNewerSettingsDialog();
        return false;
    }
    config.backup();
    config.setClientVersionWithBuildNumberString(current.toString());
    return true;
}

void setupLogging(const CommandLineOptions &options)
{
    auto *logger = Logger::instance();
    logger->setLogFlush(options.logFlush);
    if (!options.logDir.isEmpty()) {
        logger->setLogDir(options.logDir);
    }
    if (!options.logFile.isEmpty()) {
        logger->setLogFile(options.logFile);
    }
    logger->setLogDebug(options.logDebug);
    LogBrowser::setupLoggingFromConfig();

    qCInfo(lcMain).noquote() << "##################" << Theme::instance()->appName() << "locale:" << QLocale::system().name()
                   << "version:" << Theme::instance()->aboutVersions(Theme::VersionFormat::OneLiner);
    qCInfo(lcMain) << "Arguments:" << QCoreApplication::arguments();
}

QString setupTranslations(QCoreApplication *application)
{
    return Translations::installLanguage(ConfigFile().uiLanguage(), application);
}

/**
 * Every name comes first: the first settings read fixes the settings directory
 * for the whole run, and it is named from the application name.
 */
void nameApplication()
{
    QCoreApplication::setOrganizationDomain(Theme::instance()->orgDomainName());
    QCoreApplication::setApplicationName(Theme::instance()->appName());
    QCoreApplication::setApplicationVersion(Theme::instance()->versionSwitchOutput());
}

/** The value of a toolkit option given on the command line ("-name value" or "--name value"); null when absent. */
QString toolkitOption(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const char *argument = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (argument[0] == '-' && qstrcmp(argument + 1, name) == 0) {
            return QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    return {};
}

/**
 * Whether the toolkit will find a screen to start on: the X11 and Wayland
 * platforms need their display; any other platform (offscreen, a frame buffer)
 * brings its own.
 */
bool displayAvailable(int argc, char **argv)
{
    QString platforms = toolkitOption(argc, argv, "platform");
    if (platforms.isNull()) {
        platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    }
    if (platforms.isEmpty()) {
        platforms = QStringLiteral("xcb;wayland");
    }
    for (const QString &platform : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = platform.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("xcb")) {
            if (!toolkitOption(argc, argv, "display").isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY")) {
                return true;
            }
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                || QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/wayland-0"))) {
                return true;
            }
        } else {
            return true;
        }
    }
    return false;
}

/**
 * Without a screen the toolkit's application cannot start. Help, version and a
 * command line in error are answered on the console all the same, and end the
 * process there; for anything else the start goes on, and the toolkit says why
 * it cannot show the client.
 */
void answerCommandLineWithoutDisplay(int argc, char **argv)
{
    int consoleArgc = argc;
    QCoreApplication console(consoleArgc, argv);
    nameApplication();
    setupTranslations(&console);
    parseOptions(QCoreApplication::arguments());
}

/**
 * A second copy's message in the running one: "--show" raises the main window,
 * "--quit" ends the run; nothing else in it acts, and nothing in it can end the
 * run otherwise.
 */
void onSecondaryInstanceMessage(Application &application, const QByteArray &message)
{
    const QString text = QString::fromUtf8(message);
    qCInfo(lcMain).noquote() << Q_FUNC_INFO << Utility::shortenedForLog(text);
    const auto arguments = argumentsOfInstanceMessage(text);
    if (!arguments) {
        return;
    }
    const InstanceRequest request = parseInstanceArguments(*arguments);
    if (!request.notApplied.isEmpty()) {
        qCInfo(lcMain) << "Not applied to the running copy:" << request.notApplied;
    }
    if (!request.ignored.isEmpty()) {
        qCWarning(lcMain) << "Ignored in a message of a second copy:" << request.ignored;
    }
    if (request.show) {
        application.gui()->slotShowSettings();
    }
    if (request.quit) {
        // Ends every event loop, a modal window's too, without asking the
        // windows to close: a window that asks before it closes (the account
        // wizard) would keep the client running on a "No".
        QCoreApplication::exit(0);
    }
}

int runSecondary(const SingleInstance &instance)
{
    qCInfo(lcMain) << "Already running, exiting...";
    if (qApp->isSessionRestored()) {
        qCInfo(lcMain) << "Session was restored, don't notify app!";
        return -1;
    }
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() <= 1) {
        return 0;
    }
    return instance.sendMessage(instanceMessage(arguments)) ? 0 : -1;
}

int runPrimary(Platform &platform, SingleInstance &instance, const CommandLineOptions &options, const QString &displayLanguage)
{
    // Its child process runs while the start-up goes on.
    QuickBackendChooser quickBackend;
    quickBackend.start();
    // Read before the version check, which writes the settings file.
    const bool firstRun = !ConfigFile::exists();
    if (!checkClientVersion()) {
        return -1;
    }
    setupLogging(options);
    NetworkInformation::instance();
    platform.setApplication(qApp);

    std::unique_ptr<FolderMan> folderMan = FolderMan::createInstance();
    if (!AccountManager::instance()->restore()) {
        qCCritical(lcMain) << "Could not read the account settings, quitting";
        QMessageBox::critical(nullptr, QCoreApplication::translate("account loading", "Error accessing the configuration file"),
            QCoreApplication::translate("account loading", "There was an error while accessing the configuration file at %1.").arg(ConfigFile::configFile()),
            QMessageBox::Close);
        return -1;
    }

    // Before the main window makes its QML views.
    quickBackend.choose();
    std::unique_ptr<Application> application = Application::createInstance(&platform, displayLanguage, options.debugMode);
    application->updateAutoRun(firstRun);
    QObject::connect(&platform, &Platform::requestAttention, application->gui(), &tessarynGui::slotShowSettings);
    QObject::connect(&instance, &SingleInstance::messageReceived, application.get(),
        [app = application.get()](const QByteArray &message) { onSecondaryInstanceMessage(*app, message); });
    platform.startServices();

    if (!folderMan->setupFoldersFromConfig()) {
        showNewerSettingsDialog();
        return -1;
    }
    if (options.show) {
        application->gui()->slotShowSettings();
    }
    if (AccountManager::instance()->accounts().isEmpty()) {
        QTimer::singleShot(0, application->gui(), &tessarynGui::runAccountWizard);
    }
    folderMan->socketApi()->startShellIntegration();

    const int result = QApplication::exec();
    // The application goes before the folder manager; the about-to-quit clean-up already ran.
    application.reset();
    return result;
}

int mainImpl(int argc, char **argv)
{
    ResourcesLoader resources;
    std::unique_ptr<Platform> platform = Platform::create();
    if (!displayAvailable(argc, argv)) {
        answerCommandLineWithoutDisplay(argc, argv);
    }
    QApplication app(argc, argv);

    nameApplication();
    QGuiApplication::setApplicationDisplayName(Theme::instance()->appNameGUI());
    if (Theme::instance()->appNameGUI() == QLatin1String("Pavoro")) {
        Resources::loadPavoroFonts();
        Application::applyApplicationTheme(ConfigFile().themeMode());
    }
    QGuiApplication::setWindowIcon(Theme::instance()->applicationIcon());

    const QString displayLanguage = setupTranslations(&app);
    const CommandLineOptions options = parseOptions(QCoreApplication::arguments());

    SingleInstance instance(QCoreApplication::applicationName());
    if (!instance.isPrimary()) {
        return runSecondary(instance);
    }
    return runPrimary(*platform, instance, options, displayLanguage);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], VXS::QuickBackendChooser::contextCheckArgument) == 0) {
        return VXS::QuickBackendChooser::runContextCheck(argc, argv);
    }
    int result = 0;
    {
        VXS::RestartManager manager(mainImpl);
        result = manager.exec(argc, argv);
    }
    return result;
}
