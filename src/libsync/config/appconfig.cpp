/*
 * Builds the administrator's presets in two layers. The constructor first takes each default from
 * the branding or a fixed value, then lets readSystemPolicy() replace single values from one INI
 * file, but only when the branding allows overrides. That file is judged as a whole before a value
 * is taken from it, so a missing, unreadable or malformed policy leaves the defaults untouched.
 * The path is the platform's own unless setConfigPathOverride() named another before the object
 * was constructed.
 */
#include "appconfig.h"

#include "libsync/theme.h"

#include "common/asserts.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>

// Debug messages are off by default here, so the note about an absent policy shows only when this
// category is turned up.
Q_LOGGING_CATEGORY(lcSystemConfig, "sync.systemconfig", QtInfoMsg)

namespace VXS {

namespace {
    // A static inside a function exists from its first use, so the setter and the constructor
    // share one path whatever the start-up order.
    QString &configPathOverride()
    {
        static QString path;
        return path;
    }

    // The INI reader yields a list for 8080,8081 but one string for a single port or a quoted
    // list, hence the two ways to split. Parts that are no 16-bit number are dropped: "8080, x,
    // 70000" gives only 8080.
    QList<quint16> parsePorts(const QVariant &value)
    {
        const QStringList parts = value.typeId() == QMetaType::QString
            ? value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)
            : value.toStringList();
        QList<quint16> ports;
        for (const QString &part : parts) {
            bool ok = false;
            const quint16 port = part.trimmed().toUShort(&ok, 10);
            if (ok) {
                ports.append(port);
            }
        }
        if (ports.isEmpty()) {
            // Without a usable port the list becomes {0}, so the result is not empty and validity
            // of a policy's client depends on its client id alone.
            ports.append(0);
        }
        return ports;
    }

    // The toolkit's INI reader drops lines it cannot read without a word, which
    // would hide a broken policy from the administrator: every line must be
    // blank, a comment, a [section] or a key=value pair.
    bool hasUnreadableLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        // The toolkit skips a UTF-8 byte-order mark, which many editors write.
        if (file.peek(3) == "\xef\xbb\xbf") {
            // With the mark left in place, a first line such as [Setup] would not start with a
            // bracket and would count as unreadable.
            file.skip(3);
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            const bool readable = line.isEmpty() || line.startsWith(';') || line.startsWith('#')
                || (line.startsWith('[') && line.endsWith(']')) || line.indexOf('=') > 0;
            if (!readable) {
                return true;
            }
        }
        return false;
    }
}

// The part before the slash is the INI section: this key is ServerUrl under [Setup].
const QString AppConfig::SetupServerUrlKey = QStringLiteral("Setup/ServerUrl");
const QString AppConfig::SetupAllowServerUrlChangeKey = QStringLiteral("Setup/AllowServerUrlChange");
const QString AppConfig::UpdaterSkipUpdateCheckKey = QStringLiteral("Updater/SkipUpdateCheck");
const QString AppConfig::OidcClientIdKey = QStringLiteral("OpenIDConnect/ClientId");
const QString AppConfig::OidcClientSecretKey = QStringLiteral("OpenIDConnect/ClientSecret");
const QString AppConfig::OidcPortsKey = QStringLiteral("OpenIDConnect/Ports");
const QString AppConfig::OidcScopesKey = QStringLiteral("OpenIDConnect/Scopes");
const QString AppConfig::OidcPromptKey = QStringLiteral("OpenIDConnect/Prompt");

AppConfig::AppConfig()
{
    const Theme *theme = Theme::instance();
    _serverUrl = theme->overrideServerUrlV2();
    // A branding that fixes the server URL also locks it, until a policy says otherwise.
    _allowServerUrlChange = _serverUrl.isEmpty();
    _skipUpdateCheck = false;
    _openIdConfig = loadOpenIdConfigFromTheme();

    if (theme->allowSystemConfigOverrides()) {
        const QString &overridden = configPathOverride();
        readSystemPolicy(
            overridden.isEmpty() ? configPath(QOperatingSystemVersion::currentType(), *theme) : overridden);
    }
}

void AppConfig::readSystemPolicy(const QString &path)
{
    // Most machines have no policy: that is no news worth a warning.
    const QFileInfo info(path);
    // Existence is tested first because QSettings reports no error for a missing file.
    if (!info.exists()) {
        qCDebug(lcSystemConfig) << "No system policy at" << path;
        return;
    }
    const QSettings system(path, QSettings::IniFormat);
    if (!info.isFile() || system.status() == QSettings::AccessError) {
        qCWarning(lcSystemConfig) << "The system policy" << path << "cannot be read; using the defaults";
        return;
    }
    if (system.status() == QSettings::FormatError || hasUnreadableLines(path)) {
        qCWarning(lcSystemConfig) << "The system policy" << path << "is malformed; using the defaults";
        return;
    }

    // Presence counts, not content: an empty ServerUrl entry still replaces the branding's URL.
    // Setting the URL does not lock it; that takes the separate key below.
    if (system.contains(SetupServerUrlKey)) {
        _serverUrl = system.value(SetupServerUrlKey).toString();
    }
    if (system.contains(SetupAllowServerUrlChangeKey)) {
        _allowServerUrlChange = system.value(SetupAllowServerUrlChangeKey).toBool();
    }
    _skipUpdateCheck = system.value(UpdaterSkipUpdateCheckKey, false).toBool();

    // The policy's client replaces the branding's as a whole: a secret or a scope
    // list never belongs to another client than the one it came with.
    const OpenIdConfig fromSystem = loadOpenIdConfigFromSystemConfig(system);
    if (fromSystem.isValid()) {
        qCInfo(lcSystemConfig) << "Using OpenID config from system config";
        _openIdConfig = fromSystem;
    }
}

QString AppConfig::configPath(QOperatingSystemVersion::OSType os, const Theme &theme)
{
    switch (os) {
    case QOperatingSystemVersion::Windows:
        return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Policies\\%1\\%2").arg(theme.vendor(), theme.appNameGUI());
    case QOperatingSystemVersion::MacOS:
        return QStringLiteral("/Library/Preferences/%1/%2.ini").arg(theme.orgDomainName(), theme.appName());
    default:
        // Both places hold %1, so the one argument fills the folder and the file name.
        return QStringLiteral("/etc/%1/%1.ini").arg(theme.appName());
    }
}

// Affects only objects constructed afterwards, and only when the branding allows overrides.
void AppConfig::setConfigPathOverride(const QString &path)
{
    configPathOverride() = path;
}

OpenIdConfig AppConfig::loadOpenIdConfigFromSystemConfig(const QSettings &system)
{
    return OpenIdConfig(system.value(OidcClientIdKey).toString(), system.value(OidcClientSecretKey).toString(),
        parsePorts(system.value(OidcPortsKey)), system.value(OidcScopesKey).toString(),
        system.value(OidcPromptKey).toString());
}

OpenIdConfig AppConfig::loadOpenIdConfigFromTheme()
{
    const Theme *theme = Theme::instance();
    const OpenIdConfig cfg(theme->oauthClientId(), theme->oauthClientSecret(), theme->oauthPorts(),
        theme->openIdConnectScopes(), theme->openIdConnectPrompt());
    // The branding is the last fallback, so it has to supply a client id and at least one port
    // itself.
    VX_ASSERT(cfg.isValid());
    return cfg;
}

} // namespace VXS
