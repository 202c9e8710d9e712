#pragma once

#include "libsync/tessarynsynclib.h"

#include "openidconfig.h"

#include <QtCore/QOperatingSystemVersion>
#include <QtCore/QString>

class QSettings;

namespace VXS {

class Theme;

/**
 * The settings an administrator may preset for every user of the machine, with
 * the branding as their defaults: the server URL and whether it may be changed,
 * the update check switch and the OpenID Connect client settings.
 *
 * The machine policy is read once, when the value is constructed. Here it is
 * the INI file configPath() names (e.g. "/etc/Tessaryn/Tessaryn.ini"); a missing
 * file is an empty policy.
 */
class TESSARYN_SYNC_EXPORT AppConfig
{
public:
    AppConfig();

    QString serverUrl() const { return _serverUrl; }
    bool allowServerUrlChange() const { return _allowServerUrlChange; }
    bool skipUpdateCheck() const { return _skipUpdateCheck; }
    OpenIdConfig openIdConfig() const { return _openIdConfig; }

    /** Where the machine policy of the given system lives, with the names from theme. */
    static QString configPath(QOperatingSystemVersion::OSType os, const Theme &theme);

    /**
     * Reads the policy from path instead of the machine's location; an empty
     * path restores the machine's. For tests.
     */
    static void setConfigPathOverride(const QString &path);

private:
    static OpenIdConfig loadOpenIdConfigFromSystemConfig(const QSettings &system);
    static OpenIdConfig loadOpenIdConfigFromTheme();
    void readSystemPolicy(const QString &path);

    bool _allowServerUrlChange = true;
    QString _serverUrl;
    bool _skipUpdateCheck = false;
    OpenIdConfig _openIdConfig;

    static const QString SetupServerUrlKey;
    static const QString SetupAllowServerUrlChangeKey;
    static const QString UpdaterSkipUpdateCheckKey;
    static const QString OidcClientIdKey;
    static const QString OidcClientSecretKey;
    static const QString OidcPortsKey;
    static const QString OidcScopesKey;
    static const QString OidcPromptKey;
};

} // namespace VXS
