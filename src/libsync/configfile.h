#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtNetwork/QNetworkProxy>

#include <chrono>
#include <memory>
#include <optional>

class QHeaderView;
class QWidget;

namespace VXS {

class ExcludedFiles;

/**
 * The client's per-user settings file ("tessaryn.cfg", INI format): typed
 * accessors with their defaults and floors, settings objects for the parts that
 * keep groups of their own there, the exclude files, backups and the HTTP log
 * switch.
 *
 * Holds no data: every accessor opens the file anew and has written it when it
 * returns, so any ConfigFile sees what another wrote. Use on the GUI thread.
 *
 * A file that cannot be read, or holds text the toolkit would drop or change on
 * writing (malformed lines, bytes that are no UTF-8, comments, bare carriage
 * returns), is never written, whatever was read before: getters answer what
 * could be read (else their defaults), with one warning per state of a file
 * whose values do not all read, and every change is refused with a warning, so
 * the file keeps all it holds. The file is judged once per state (size,
 * modification time to the nanosecond, file identifier), not at every access.
 *
 * Code that keeps values of its own in the file reads them through
 * makeQSettings or settingsWithGroup and changes them only through
 * settingsToChange, or after mayWrite said yes for the settings object at hand.
 */
class TESSARYN_SYNC_EXPORT ConfigFile
{
public:
    enum Scope {
        UserScope = 0,
        SystemScope = 1,
    };

    enum class ThemeMode {
        System = 0,
        Light = 1,
        Dark = 2,
    };

    /** Also makes INI the default format of every settings object of the process. */
    ConfigFile();

    /** The configuration directory, with a trailing "/"; fixed at its first use unless setConfDir changes it. */
    static QString configPath();
    /** Makes dir (created when missing) the configuration directory; false when it cannot be one. */
    static bool setConfDir(const QString &dir);
    static QString configFile();
    static bool exists();

    /** A settings object on the file, no group begun. */
    static QSettings makeQSettings();
    /** A settings object on the file with group begun; destroying it writes pending values. */
    static std::unique_ptr<QSettings> settingsWithGroup(const QString &group);

    /**
     * The guard of every change to the settings file: true when the file that
     * the settings object works on may be written now; otherwise false, with a
     * warning that names what is not saved.
     */
    static bool mayWrite(const QSettings &settings, const QString &what);
    /** A settings object for changes, group begun unless empty; null when mayWrite refuses (what names the change). */
    static std::unique_ptr<QSettings> settingsToChange(const QString &group, const QString &what);

    /** The group of the connection values: the application name. */
    QString defaultConnection() const;

    QString excludeFile(Scope scope) const;
    static QString excludeFileFromSystem();
    /** Registers the system exclude file and, when it exists, the user's. */
    static void setupDefaultExcludeFilePaths(ExcludedFiles &excludedFiles);

    /** Copies the settings file to a dated backup beside it (never over an existing one); returns the backup's path. */
    QString backup() const;

    /** Stores the switch (the stored one when none is given) and turns the HTTP log on or off. */
    void configureHttpLogging(std::optional<bool> enable = {});
    bool logHttp() const;

    bool automaticLogDir() const;
    void setAutomaticLogDir(bool enabled);
    int automaticDeleteOldLogs() const;
    void setAutomaticDeleteOldLogs(int count);
    bool crashReporter() const;
    void setCrashReporter(bool enabled);
    bool monoIcons() const;
    void setMonoIcons(bool enabled);
    bool optionalDesktopNotifications() const;
    void setOptionalDesktopNotifications(bool show);
    bool promptDeleteFiles() const;
    void setPromptDeleteFiles(bool prompt);
    bool moveToTrash() const;
    void setMoveToTrash(bool enabled);
    bool pauseSyncWhenMetered() const;
    void setPauseSyncWhenMetered(bool pause);
    QString uiLanguage() const;
    void setUiLanguage(const QString &language);
    ThemeMode themeMode() const;
    void setThemeMode(ThemeMode mode);
    /** No value when nothing is stored. */
    std::optional<QStringList> issuesWidgetFilter() const;
    void setIssuesWidgetFilter(const QStringList &filter);
    QString clientVersionWithBuildNumberString() const;
    void setClientVersionWithBuildNumberString(const QString &version);

    /** The network time-out; 300 s unless a positive value is stored. */
    std::chrono::seconds timeout() const;

    /** Never below 5 s; defaultValue (30 s when 5 s or less) when nothing usable is stored. */
    std::chrono::milliseconds remotePollInterval(std::chrono::seconds defaultValue, const QString &connection = {}) const;
    void setRemotePollInterval(std::chrono::milliseconds interval, const QString &connection = {});
    /** Never below the remote poll interval. */
    std::chrono::milliseconds forceSyncInterval(std::chrono::seconds defaultPollInterval, const QString &connection = {}) const;
    /** Negative: no periodic full local discovery. */
    std::chrono::milliseconds fullLocalDiscoveryInterval() const;
    /** Never below 5 minutes. */
    std::chrono::milliseconds updateCheckInterval(const QString &connection = {}) const;

    int proxyType() const;
    QString proxyHostName() const;
    int proxyPort() const;
    bool proxyNeedsAuth() const;
    QString proxyUser() const;
    /** Host, port, authentication flag and user are written only for SOCKS 5 and HTTP proxies. */
    void setProxyType(QNetworkProxy::ProxyType type, const QString &host = {}, int port = 0, bool needsAuth = false,
        const QString &user = {});

    void saveGeometry(QWidget *widget);
    void restoreGeometry(QWidget *widget);
    void saveGeometryHeader(QHeaderView *header);
    /** False, and the header unchanged, when nothing was stored. */
    bool restoreGeometryHeader(QHeaderView *header);

protected:
    void storeData(const QString &group, const QString &key, const QVariant &value);
    void removeData(const QString &group, const QString &key);
    bool dataExists(const QString &group, const QString &key) const;

private:
    QVariant getValue(const QString &key, const QString &group = {}, const QVariant &defaultValue = {}) const;
    void setValue(const QString &key, const QVariant &value);
    QString connectionGroup(const QString &connection) const;

    static QString _confDir;
};

} // namespace VXS
