/*
 * Supplies the client's default branding and policy values and combines them into about texts,
 * icons and tray states. One theme object, created on first use, serves C++ callers through
 * instance() and QML through create(). Methods that build a value call the simple getters instead
 * of repeating their constants, so a changed name or help address carries through. The version
 * text is nested: about() embeds aboutVersions(), which embeds gitSHA1(), and the format value is
 * passed down so that markup appears in rich text alone.
 */
#include "theme.h"

#include "account.h"
#include "graphapi/space.h"

#include "pavorotheme.h"
#include "resources/themewatcher.h"
#include "syncresult.h"
#include "tessarynbranding.h"

#include "common/utility.h"
#include "common/version.h"
#include "common/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSysInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtNetwork/QSslSocket>
#include <QtQml/QJSEngine>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlmoduleregistration.h>

namespace VXS {

namespace {
    const auto familyWebAddress = QStringLiteral("https://www.tessaryn.eu");
    const auto familyWebHost = QStringLiteral("www.tessaryn.eu");
    const auto familyCompanyName = QStringLiteral("Tessaryn Collective");
    // %1 is the full source revision.
    const auto commitPagePattern = QStringLiteral("https://git.tessaryn.eu/desktop/commit/%1");
}

Theme *Theme::_instance = nullptr;

// Creates the theme on the first call and returns the same pointer from then on. The watcher's
// signal is connected straight to the theme's own themeChanged, so listeners can connect to the
// theme without knowing about the watcher.
Theme *Theme::instance()
{
    if (!_instance) {
        _instance = new PavoroTheme;
        auto *watcher = new Resources::ThemeWatcher(_instance);
        connect(watcher, &Resources::ThemeWatcher::themeChanged, _instance, &Theme::themeChanged);
    }
    return _instance;
}

// Ignores both engines and hands QML the object that C++ code gets from instance(), so a change to
// the mono flag is seen on both sides. Without the explicit C++ ownership an engine could delete
// the shared object and leave _instance dangling.
Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    // The theme outlives every engine.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

Theme::Theme(QObject *parent)
    : QObject(parent)
{
}

Theme::~Theme() = default;

QString Theme::appNameGUI() const
{
    return QStringLiteral("Pavoro");
}

QString Theme::appName() const
{
    return QStringLiteral("Pavoro");
}

QString Theme::orgDomainName() const
{
    return QStringLiteral("eu.pavoro.desktop");
}

QString Theme::configFileName() const
{
    return QStringLiteral("pavoro.cfg");
}

// Derives the resource name from applicationIconName(): "pavoro" is looked up as "pavoro-icon".
// The default aboutIcon() and wizardHeaderLogo() return this icon too, so a new name changes all
// three.
QIcon Theme::applicationIcon() const
{
    return themeUniversalIcon(applicationIconName() + QStringLiteral("-icon"));
}

QString Theme::applicationIconName() const
{
    return QStringLiteral("pavoro");
}

QIcon Theme::aboutIcon() const
{
    return applicationIcon();
}

bool Theme::singleSyncFolder() const
{
    return false;
}

bool Theme::multiAccount() const
{
    return true;
}

QString Theme::helpUrl() const
{
    return QStringLiteral("https://doc.tessaryn.eu/desktop/");
}

// Follows helpUrl() and stays empty when there is no help address. The slash is added just when it
// is missing: a base ending in "desktop/" gives "desktop/conflicts.html", and so does one ending
// in "desktop".
QString Theme::conflictHelpUrl() const
{
    QString url = helpUrl();
    if (url.isEmpty()) {
        return {};
    }
    if (!url.endsWith(QLatin1Char('/'))) {
        url += QLatin1Char('/');
    }
    return url + QStringLiteral("conflicts.html");
}

QString Theme::overrideServerUrl() const
{
    return {};
}

QString Theme::overrideServerPath() const
{
    return {};
}

QString Theme::defaultServerFolder() const
{
    return QStringLiteral("/");
}

QColor Theme::wizardHeaderTitleColor() const
{
    return QGuiApplication::palette().color(QPalette::Text);
}

// A default-constructed QColor is invalid, which isValid() can tell apart from a real black. The
// avatar colours below use the same convention.
QColor Theme::wizardHeaderBackgroundColor() const
{
    return {};
}

QmlButtonColor Theme::primaryButtonColor() const
{
    return {};
}

QmlButtonColor Theme::secondaryButtonColor() const
{
    return {};
}

QIcon Theme::wizardHeaderLogo() const
{
    return applicationIcon();
}

QIcon Theme::wizardFooterLogo() const
{
    return {};
}

QColor Theme::avatarColor() const
{
    return {};
}

QColor Theme::avatarColorChecked() const
{
    return {};
}

QString Theme::about() const
{
    const QString maker = Resources::isVanillaTheme() ? familyCompanyName : vendor();
    // One arg() call fills all six places, so a percent sign inside a value is not mistaken for a
    // placeholder. The first five values are HTML-escaped; the version block goes in unescaped
    // because its own line breaks and link would otherwise show up as literal tags.
    return tr("<p>Version %1. For more information visit <a href=\"%2\">https://%3</a></p>"
              "<p>For known issues and help, please visit the <a href=\"%2/support\">support pages</a>.</p>"
              "<p><small>By the %5 developers and contributors.</small></p>"
              "<p>Copyright %4</p>"
              "<p>Distributed by %4 and licensed under the GNU General Public License (GPL) Version 2.0.<br/>"
              "%5 and its logo are trademarks of %4.</p>"
              "<p>%6</p>")
        .arg(Utility::escape(Version::displayString()), Utility::escape(familyWebAddress),
            Utility::escape(familyWebHost), Utility::escape(maker), Utility::escape(appNameGUI()),
            aboutVersions(RichText));
}

bool Theme::aboutShowCopyright() const
{
    return true;
}

bool Theme::wizardSkipAdvancedPage() const
{
    return false;
}

QString Theme::webDavPath() const
{
    return QStringLiteral("remote.php/webdav/");
}

bool Theme::linkSharing() const
{
    return true;
}

bool Theme::userGroupSharing() const
{
    return true;
}

bool Theme::forceSystemNetworkProxy() const
{
    return false;
}

Theme::UserIDType Theme::userIDType() const
{
    return UserIDUserName;
}

QString Theme::customUserID() const
{
    return {};
}

QString Theme::userIDHint() const
{
    return {};
}

QString Theme::wizardUrlPostfix() const
{
    return {};
}

QString Theme::wizardUrlPlaceholder() const
{
    return {};
}

QString Theme::quotaBaseFolder() const
{
    return QStringLiteral("/");
}

QString Theme::oauthClientId() const
{
    return QStringLiteral(TESSARYN_OAUTH_CLIENT_ID);
}

QString Theme::oauthClientSecret() const
{
    return QStringLiteral(TESSARYN_OAUTH_CLIENT_SECRET);
}

QString Theme::oauthLocalhost() const
{
    return QStringLiteral("http://localhost");
}

QPair<QString, QString> Theme::oauthOverrideAuthUrl() const
{
    return {};
}

// Binding to port 0 asks the operating system for any free port, so this default reserves no fixed
// number.
QList<quint16> Theme::oauthPorts() const
{
    return {0};
}

QString Theme::openIdConnectScopes() const
{
    return QStringLiteral("openid offline_access email profile");
}

QString Theme::openIdConnectPrompt() const
{
    return QStringLiteral("select_account consent");
}

bool Theme::oidcEnableDynamicRegistration() const
{
    return true;
}

// Uses the Url format, which gives newlines and a bare commit link instead of HTML, as suits plain
// text output.
QString Theme::versionSwitchOutput() const
{
    return aboutVersions(Url);
}

bool Theme::showVirtualFilesOption() const
{
    return true;
}

bool Theme::forceVirtualFilesOption() const
{
    return false;
}

bool Theme::connectionValidatorClearCookies() const
{
    return false;
}

bool Theme::enableSocketApiIconSupport() const
{
    return true;
}

bool Theme::warnOnMultipleDb() const
{
    return Resources::isVanillaTheme();
}

bool Theme::allowDuplicatedFolderSyncPair() const
{
    return true;
}

bool Theme::wizardEnableWebfinger() const
{
    return false;
}

QList<Theme::UrlButton> Theme::urlButtons() const
{
    return {};
}

bool Theme::enableMoveToTrash() const
{
    return true;
}

bool Theme::moveToTrashDefaultValue() const
{
    return false;
}

bool Theme::allowSystemConfigOverrides() const
{
    return false;
}

bool Theme::syncNewlyDiscoveredSpaces() const
{
    return false;
}

bool Theme::spacesAreCalledFolders() const
{
    return false;
}

// Builds one text for every format and varies the separator and the place of the revision.
// OneLiner has no case of its own and reaches the default, where a space keeps everything on a
// single line.
QString Theme::aboutVersions(VersionFormat format) const
{
    QString separator;
    switch (format) {
    case Plain:
    case Url:
        separator = QStringLiteral("\n");
        break;
    case RichText:
        separator = QStringLiteral("<br>");
        break;
    default:
        separator = QStringLiteral(" ");
        break;
    }

    // qVersion() reports the Qt library loaded at run time and QT_VERSION_STR the one compiled
    // against. They can differ when Qt is a shared library, and then both are shown.
    const QString runtimeQt = QString::fromLatin1(qVersion());
    const QString builtQt = QStringLiteral(QT_VERSION_STR);
    const QString qtVersion = runtimeQt == builtQt
        ? runtimeQt
        : QCoreApplication::translate("TessarynTheme::qtVer", "%1 (Built against Qt %2)").arg(runtimeQt, builtQt);

    QString clientVersion = Version::displayString();
    QString revisionLine;
    if (!Version::gitSha().isEmpty()) {
        // In Url format the full link gets a line of its own, with its separator already attached
        // so that an empty revisionLine leaves no blank line. The other formats put the revision
        // directly behind the version number.
        if (format == Url) {
            revisionLine = gitSHA1(Url) + separator;
        } else {
            clientVersion = QCoreApplication::translate("TessarynTheme::versionWithSha", "%1 %2")
                                .arg(clientVersion, gitSHA1(format));
        }
    }

    QStringList systemLines = {QStringLiteral("OS: %1-%2 (build arch: %3, CPU arch: %4)")
                                   .arg(QSysInfo::productType(), QSysInfo::kernelVersion(),
                                       QSysInfo::buildCpuArchitecture(), Utility::currentCpuArch())};
    // A program running on a plain QCoreApplication has no platform plugin to report, so the cast
    // fails and the line is left out.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        systemLines.append(QStringLiteral("QPA: %1").arg(QGuiApplication::platformName()));
    }

    const QString vfsMode = Utility::enumToString(VfsPluginManager::instance().bestAvailableVfsMode());
    // Placeholder %7 is the separator and occurs three times; %8 is the optional revision line.
    // The context and source text together are the key for the translation lookup, so changing
    // either one loses the existing translations.
    return QCoreApplication::translate(
        "TessarynTheme::aboutVersions()", "%1 %2%7%8Libraries Qt %3, %4%7Using virtual files plugin: %5%7%6")
        .arg(appNameGUI(), clientVersion, qtVersion, QSslSocket::sslLibraryVersionString(), vfsMode,
            systemLines.join(separator), separator, revisionLine);
}

// Shortens the revision to six characters, or links to the full one, depending on the format. When
// aboutShowCopyright() is false the short form is returned for every format, including Url, so no
// commit link appears.
QString Theme::gitSHA1(VersionFormat format) const
{
    const QString fullRevision = Version::gitSha();
    const QString shortRevision = fullRevision.left(6);
    if (!aboutShowCopyright()) {
        return shortRevision;
    }
    const QString commitLink = commitPagePattern.arg(fullRevision);
    switch (format) {
    case Plain:
    case OneLiner:
        return shortRevision;
    case Url:
        return commitLink;
    case RichText:
        // arg() assigns its values by rank of the placeholder numbers, so the second value fills
        // %3 although there is no %2.
        return QStringLiteral("<a href=\"%1\">%3</a>").arg(commitLink, shortRevision);
    }
    return {};
}

// Maps a sync status to the bare icon name, to which themeTrayIcon() adds its "state-" prefix.
QString Theme::syncStateIconName(const SyncResult &result) const
{
    switch (result.status()) {
    case SyncResult::Undefined:
        return QStringLiteral("information");
    case SyncResult::Success:
    case SyncResult::SyncPrepare:
        // Conflicts left from earlier runs count as well: 0 new and 2 old ones still give
        // "information" instead of "ok".
        if (result.numNewConflictItems() + result.numOldConflictItems() > 0) {
            return QStringLiteral("information");
        }
        return QStringLiteral("ok");
    case SyncResult::NotYetStarted:
    case SyncResult::SyncRunning:
        return QStringLiteral("sync");
    case SyncResult::SyncAbortRequested:
    case SyncResult::Paused:
        return QStringLiteral("pause");
    case SyncResult::Offline:
        return QStringLiteral("offline");
    case SyncResult::Problem:
        return QStringLiteral("information");
    case SyncResult::Error:
    case SyncResult::SetupError:
    case SyncResult::Unavailable:
        return QStringLiteral("error");
    }
    // Reached just for a status value without a case above. With no default label in the switch,
    // compilers can warn when a new status is not handled.
    return QStringLiteral("error");
}

// Picks a flavor folder and a state name, for example "white" and "state-ok" for a successful sync
// with mono icons on a dark tray. The unnamed bool has no effect.
QIcon Theme::themeTrayIcon(const SyncResult &result, bool, Resources::IconType iconType) const
{
    const QString name = QStringLiteral("state-%1").arg(syncStateIconName(result));
    const bool darkTray = Utility::hasDarkSystray();
    QString flavor;
    if (_mono) {
        flavor = darkTray ? QStringLiteral("white") : QStringLiteral("black");
    } else {
        // Coloured icons switch to the dark flavor just when the tray and the theme are both dark;
        // a dark tray alone keeps "colored".
        flavor = darkTray && Resources::hasDarkTheme() ? QStringLiteral("dark") : QStringLiteral("colored");
    }
    return Resources::loadIcon(flavor, name, iconType);
}

// Stores the flag before emitting, so a slot that asks for a tray icon already gets the new
// flavor. The signal is sent even when the value has not changed.
void Theme::setSystrayUseMonoIcons(bool mono)
{
    _mono = mono;
    Q_EMIT systrayUseMonoIconsChanged(mono);
}

bool Theme::systrayUseMonoIcons() const
{
    return _mono;
}

QString Theme::vendor() const
{
    return QStringLiteral("Brastow Labs");
}

QString Theme::overrideServerUrlV2() const
{
    // The environment is read once, on the first call, so later changes to the variable go
    // unnoticed. An unset and an empty variable both fall back to overrideServerUrl().
    static const QString fromEnvironment = qEnvironmentVariable("TESSARYN_OVERRIDE_SERVER_URL");
    return fromEnvironment.isEmpty() ? overrideServerUrl() : fromEnvironment;
}

QUrl Theme::updateCheckUrl() const
{
    return QUrl(QStringLiteral("https://updates.tessaryn.eu/client/"));
}

bool Theme::withCrashReporter() const
{
    return false;
}

bool Theme::enableVornBranding() const
{
    return false;
}

QIcon Theme::themeUniversalIcon(const QString &name) const
{
    return Resources::themeUniversalIcon(name, Resources::BrandedIcon);
}

// Converts urlButtons() for QML in the same order and puts the icon folder in front of each name:
// "help" becomes "urlIcons/help".
QList<QmlUrlButton> Theme::qmlUrlButtons() const
{
    QList<QmlUrlButton> buttons;
    for (const auto &[icon, name, url] : urlButtons()) {
        buttons.append({QStringLiteral("urlIcons/%1").arg(icon), name, url});
    }
    return buttons;
}

namespace {
    // The views import the module in programs that never call the registration themselves.
    const QQmlModuleRegistration libSyncModuleRegistration("org.Tessaryn.libsync", registerLibSyncQmlTypes);
}

void registerLibSyncQmlTypes()
{
    // The static initialiser runs the registration once per process, however often the function is
    // called, so a direct call and the module import can both happen.
    static const bool registered = [] {
        const char uri[] = "org.Tessaryn.libsync";
        qmlRegisterTypesAndRevisions<Theme, QmlButtonColor, QmlUrlButton, Account, GraphApi::Space, GraphApi::SpaceImage>(uri, 1);
        qmlRegisterModule(uri, 1, 0);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace VXS
