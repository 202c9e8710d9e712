/*
 * Reads and writes the program's settings in one INI file, whose path joins the configuration
 * folder and the branding's file name. Accesses open short-lived QSettings objects on that path.
 * Getters fall back to a default and warn about a damaged file, while writers first ask
 * mayWrite(), which refuses when saving would lose content. Both rest on a verdict drawn from the
 * file's bytes and cached for the file's current state, shared by all threads under a mutex. The
 * folder is static too, so setConfDir() belongs before the first access, or earlier reads come
 * from another file.
 */
#include "configfile.h"

#include "filesystem.h"
#include "logger.h"
#include "theme.h"

#include "common/asserts.h"
#include "csync/csync_exclude.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStringDecoder>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QWidget>

#include <utility>

Q_LOGGING_CATEGORY(lcConfigFile, "sync.configfile", QtInfoMsg)

using namespace std::chrono_literals;

namespace VXS {

namespace {
    // These names are what users' files contain: after renaming one, the stored value is no longer
    // found and the getter answers its default.
    const QString logHttpC = QStringLiteral("logHttp");
    const QString logToTemporaryLogDirC = QStringLiteral("logToTemporaryLogDir");
    const QString numberOfLogsToKeepC = QStringLiteral("numberOfLogsToKeep");
    const QString crashReporterC = QStringLiteral("crashReporter");
    const QString monoIconsC = QStringLiteral("monoIcons");
    const QString optionalDesktopNotificationsC = QStringLiteral("optionalDesktopNotifications");
    const QString promptDeleteC = QStringLiteral("promptDeleteAllFiles");
    const QString moveToTrashC = QStringLiteral("moveToTrash");
    const QString pauseWhenMeteredC = QStringLiteral("pauseWhenMetered");
    const QString uiLanguageC = QStringLiteral("uiLanguage");
    const QString themeModeC = QStringLiteral("themeMode");
    const QString issuesWidgetFilterC = QStringLiteral("issuesWidgetFilter");
    const QString timeoutC = QStringLiteral("timeout");
    const QString clientVersionC = QStringLiteral("clientVersion");
    const QString remotePollIntervalC = QStringLiteral("remotePollInterval");
    const QString forceSyncIntervalC = QStringLiteral("forceSyncInterval");
    const QString fullLocalDiscoveryIntervalC = QStringLiteral("fullLocalDiscoveryInterval");
    const QString updateCheckIntervalC = QStringLiteral("updateCheckInterval");
    // The prefix puts these keys into the [Proxy] section; the names above have none and sit at
    // the top level.
    const QString proxyTypeC = QStringLiteral("Proxy/type");
    const QString proxyHostC = QStringLiteral("Proxy/host");
    const QString proxyPortC = QStringLiteral("Proxy/port");
    const QString proxyNeedsAuthC = QStringLiteral("Proxy/needsAuth");
    const QString proxyUserC = QStringLiteral("Proxy/user");
    // Used inside a group named after the widget, so many widgets can share this key.
    const QString geometryC = QStringLiteral("geometry");

    const QString excludeFileNameC = QStringLiteral("sync-exclude.lst");
    const QString legacyExcludeFileNameC = QStringLiteral("exclude.lst");

    // Intervals are stored in milliseconds, so this minimum is 5000 in the file. The time-out
    // below is stored in seconds.
    constexpr std::chrono::milliseconds minimumRemotePollInterval = 5s;
    constexpr std::chrono::milliseconds defaultRemotePollInterval = 30s;
    constexpr std::chrono::milliseconds defaultForceSyncInterval = 2h;
    constexpr std::chrono::milliseconds defaultFullLocalDiscoveryInterval = 1h;
    constexpr std::chrono::milliseconds defaultUpdateCheckInterval = 10h;
    constexpr std::chrono::milliseconds minimumUpdateCheckInterval = 5min;
    constexpr std::chrono::seconds defaultTimeout = 300s;

    // Only None permits writing. Unkeepable still permits reading without a warning, since the
    // values themselves are intact.
    enum class Damage {
        None,
        Unreadable,
        // Values the toolkit cannot read as written.
        Malformed,
        // Every value reads, but writing the file again would drop text of it.
        Unkeepable,
    };

    bool isValidUtf8(const QByteArray &content)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() does its work only when its result is converted, so the string is built just to
        // make hasError() meaningful. The stateless flag makes a sequence cut off at the end an
        // error instead of something awaiting more input.
        static_cast<void>(QString(decoder.decode(content)));
        return !decoder.hasError();
    }

    bool hasBareCarriageReturn(const QByteArray &content)
    {
        for (qsizetype cr = content.indexOf('\r'); cr >= 0; cr = content.indexOf('\r', cr + 1)) {
            // A carriage return as the last byte counts as bare; testing for the end first also
            // keeps at() within the content. "a\r\nb" passes, "a\rb" does not.
            if (cr + 1 == content.size() || content.at(cr + 1) != '\n') {
                return true;
            }
        }
        return false;
    }

    /**
     * Malformed: text that is neither a comment, a group header nor a key with a
     * value, or that is no UTF-8; the toolkit drops or changes it silently (it
     * flags only some of it, and only while it parses). Unkeepable: comments and
     * bare carriage returns, which read well but are not written back.
     */
    Damage damageOfContent(QByteArray content)
    {
        if (content.contains('\0') || !isValidUtf8(content)) {
            return Damage::Malformed;
        }
        // Has to be found out before the next line turns every kind of line end into the same one.
        bool unkeepable = hasBareCarriageReturn(content);
        // Pairs go first. In the other order each "\r\n" would become two line ends, and the empty
        // line between them would use up the continuation mark meant for the real next line.
        content.replace("\r\n", "\n").replace('\r', '\n');
        bool continued = false;
        for (const QByteArray &rawLine : content.split('\n')) {
            const QByteArray line = rawLine.trimmed();
            // The exchange comes first so that the mark is renewed for every line, blank ones
            // included. After a line ending in a backslash the next is skipped unjudged: with
            // "a=one\" followed by "two", the second line needs no equals sign.
            if (std::exchange(continued, line.endsWith('\\')) || line.isEmpty()) {
                continue;
            }
            if (line.startsWith(';') || line.startsWith('#')) {
                // Only noted, not returned, because a later line may still prove the file
                // malformed, which weighs more.
                unkeepable = true;
            } else if (line.startsWith('[') ? !line.endsWith(']') : !line.contains('=')) {
                // "[General" and a lone "timeout" end here; "[General]" and "timeout=" pass.
                return Damage::Malformed;
            }
        }
        return unkeepable ? Damage::Unkeepable : Damage::None;
    }

    /**
     * Judged from the bytes on disk: the toolkit reports a format error only to
     * the settings object that parsed the file, and later objects of the process
     * share that parse without a word.
     */
    Damage judgeContent(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return Damage::Unreadable;
        }
        QByteArray content = file.readAll();
        // Editors on Windows start the file with one; the toolkit reads past it
        // and only the mark is lost on writing. Their line ends fare the same.
        if (content.startsWith("\xef\xbb\xbf")) {
            // Otherwise a first line like [General] would not begin with its bracket and the whole
            // file would be judged malformed.
            content.remove(0, 3);
        }
        return damageOfContent(content);
    }

    /** The judgement of one state of a file, and whether its warning was given. */
    struct Verdict
    {
        // The state as it was before the content was read; a verdict holds only while the file
        // still has it.
        FileSystem::FileState state;
        Damage damage = Damage::None;
        bool warned = false;
    };

    /**
     * Judging reads the whole file, and settings are read in many places: each
     * state of the file (any write, ours or another program's, makes a new one)
     * is judged once. Any thread may read settings.
     */
    class Verdicts
    {
    public:
        // The language guarantees that the first call constructs the object once, even when
        // several threads arrive together.
        static Verdicts &instance()
        {
            static Verdicts verdicts;
            return verdicts;
        }

        Damage damageOf(const QString &path)
        {
            // Taken before the content is read. If the file changes in between, the stored state
            // is already outdated, so the next call finds a mismatch and judges again.
            const auto state = FileSystem::fileState(path);
            if (!state) {
                // Nothing there yet: the first write creates the file.
                return Damage::None;
            }
            {
                // The lock covers the lookup and later the insertion, but not the reading between
                // them, so a slow disk does not hold up other threads. Two threads may therefore
                // judge the same state, and the later insertion replaces the earlier.
                QMutexLocker lock(&_mutex);
                const auto known = _verdicts.constFind(path);
                if (known != _verdicts.cend() && known->state == *state) {
                    return known->damage;
                }
            }
            // Should the file change while it is read, its next state is judged anew.
            const Damage damage = judgeContent(path);
            QMutexLocker lock(&_mutex);
            // Replaces the verdict on the previous state and clears its warning mark, so a file
            // that changed and is still damaged is reported again.
            _verdicts.insert(path, Verdict{*state, damage, false});
            return damage;
        }

        /** True only the first time it is asked for the file's current verdict. */
        bool takeWarning(const QString &path)
        {
            // Does not look at the file itself: damageOf() has to run just before, so that the
            // entry belongs to the current state. A path without an entry gives false.
            QMutexLocker lock(&_mutex);
            const auto known = _verdicts.find(path);
            return known != _verdicts.end() && !std::exchange(known->warned, true);
        }

    private:
        QMutex _mutex;
        QHash<QString, Verdict> _verdicts;
    };

    Damage damageOf(const QString &path)
    {
        return Verdicts::instance().damageOf(path);
    }

    // The phrases complete a sentence that begins with the file's name. None has no wording of its
    // own, as callers return before describing it.
    QString describe(Damage damage)
    {
        switch (damage) {
        case Damage::Unreadable:
            return QStringLiteral("cannot be read");
        case Damage::Unkeepable:
            return QStringLiteral("holds comments or line ends that saving would drop");
        default:
            return QStringLiteral("is damaged");
        }
    }

    /**
     * Warns once for each state of a damaged file: getters run in many places, and
     * one clear message is enough to explain why they answer their defaults.
     */
    void warnWhenDamaged(const QSettings &settings)
    {
        // takeWarning() stands last in the condition below, so the mark is used up only when a
        // warning really follows.
        const Damage damage = damageOf(settings.fileName());
        // A file whose values all read needs no word until something is saved.
        if (damage == Damage::None || damage == Damage::Unkeepable || !Verdicts::instance().takeWarning(settings.fileName())) {
            return;
        }
        qCWarning(lcConfigFile).noquote() << QStringLiteral("The settings file %1 %2; settings that cannot be read use their defaults")
                                                 .arg(settings.fileName(), describe(damage));
    }
}

// Empty until setConfDir() sets it or configPath() fills in the platform's default.
QString ConfigFile::_confDir;

// Stands before every write in this class. A missing file counts as undamaged, so the first save
// can create it; a file with comments is refused because saving would drop them. Each refusal is
// logged, not just the first, since each one means a setting was lost; the what argument only
// names it in that message.
bool ConfigFile::mayWrite(const QSettings &settings, const QString &what)
{
    // Writing through a settings object that could not read the whole file
    // would replace the file with the part it understood.
    const Damage damage = damageOf(settings.fileName());
    if (damage == Damage::None) {
        return true;
    }
    qCWarning(lcConfigFile).noquote() << QStringLiteral("The settings file %1 %2; %3 is not saved so that the file keeps its content")
                                             .arg(settings.fileName(), describe(damage), what);
    return false;
}

// Returns null when the file must not be written, so callers have to test the result. An empty
// group leaves the object at the top level. The check covers the file as it is now, not as it may
// be when the caller writes.
std::unique_ptr<QSettings> ConfigFile::settingsToChange(const QString &group, const QString &what)
{
    auto settings = std::make_unique<QSettings>(configFile(), QSettings::IniFormat);
    if (!mayWrite(*settings, what)) {
        return nullptr;
    }
    if (!group.isEmpty()) {
        settings->beginGroup(group);
    }
    return settings;
}

ConfigFile::ConfigFile()
{
    // Applies to the whole process, for settings objects made without naming a format; those made
    // here name it themselves.
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

QString ConfigFile::configPath()
{
    // The default is worked out once and kept, so the application name has to be set before the
    // first call.
    if (_confDir.isEmpty()) {
        // Decided by the application name; no organisation folder.
        _confDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    // Works on a copy: the slash that callers rely on when appending a file name is not stored in
    // the shared folder.
    QString dir = _confDir;
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir.append(QLatin1Char('/'));
    }
    return dir;
}

// Creates the folder when it is missing. On false the previous folder stays in use.
bool ConfigFile::setConfDir(const QString &dir)
{
    if (dir.isEmpty()) {
        return false;
    }
    const QFileInfo info(dir);
    if (!info.exists()) {
        QDir().mkpath(dir);
    }
    // Asks with a fresh object, because the one above may have cached its answer from before the
    // folder was made. This one test covers both a failed creation and a path that names a plain
    // file.
    if (!QFileInfo(dir).isDir()) {
        return false;
    }
    // Made absolute now, so a later change of the working directory does not move the settings.
    _confDir = QFileInfo(dir).absoluteFilePath();
    qCInfo(lcConfigFile) << "Using custom config dir " << _confDir;
    return true;
}

QString ConfigFile::configFile()
{
    return configPath() + Theme::instance()->configFileName();
}

bool ConfigFile::exists()
{
    return QFileInfo::exists(configFile());
}

// Returned without a copy, which QSettings does not allow: the object is built directly in the
// caller's variable.
QSettings ConfigFile::makeQSettings()
{
    return QSettings(configFile(), QSettings::IniFormat);
}

// Hands out the object unchecked; whoever writes through it has to ask mayWrite() first.
std::unique_ptr<QSettings> ConfigFile::settingsWithGroup(const QString &group)
{
    auto settings = std::make_unique<QSettings>(configFile(), QSettings::IniFormat);
    settings->beginGroup(group);
    return settings;
}

QString ConfigFile::defaultConnection() const
{
    return Theme::instance()->appName();
}

// For the user scope the current name wins over the legacy one, and a file that cannot be read is
// passed over. The returned path need not exist, so callers test it before reading.
QString ConfigFile::excludeFile(Scope scope) const
{
    switch (scope) {
    case UserScope: {
        const QDir dir(configPath());
        for (const QString &name : {excludeFileNameC, legacyExcludeFileNameC}) {
            const QFileInfo candidate(dir.filePath(name));
            if (candidate.isReadable()) {
                return candidate.absoluteFilePath();
            }
        }
        // Where a new user list is to be written.
        return QFileInfo(dir.filePath(excludeFileNameC)).absoluteFilePath();
    }
    case SystemScope:
        return excludeFileFromSystem();
    }
    // Reached only by a scope that has no case above.
    VX_ASSERT(false);
    return {};
}

QString ConfigFile::excludeFileFromSystem()
{
    return QFileInfo(QDir(QCoreApplication::applicationDirPath()), excludeFileNameC).absoluteFilePath();
}

void ConfigFile::setupDefaultExcludeFilePaths(ExcludedFiles &excludedFiles)
{
    const ConfigFile config;
    const QString systemList = config.excludeFile(SystemScope);
    qCInfo(lcConfigFile) << "Adding system ignore list to csync:" << systemList;
    // Added without a test for existence, unlike the user's list, whose path may only say where a
    // new one would go.
    excludedFiles.addExcludeFilePath(systemList);

    const QString userList = config.excludeFile(UserScope);
    if (QFileInfo::exists(userList)) {
        qCInfo(lcConfigFile) << "Adding user defined ignore list to csync:" << userList;
        excludedFiles.addExcludeFilePath(userList);
    }
}

// The version in the name is the one recorded in the settings, not that of the running program. To
// label the copy with the version that wrote the file, call this before storing a new one.
QString ConfigFile::backup() const
{
    const QString file = configFile();
    QString version = clientVersionWithBuildNumberString();
    if (!version.isEmpty()) {
        version.prepend(QLatin1Char('_'));
    }
    // All three parts are filled in by one call, so a percent sign in the path is not mistaken for
    // a placeholder.
    const QString backupFile = QStringLiteral("%1.backup_%2%3")
                                   .arg(file, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")), version);
    // QFile::copy never replaces an existing file.
    if (!QFileInfo::exists(backupFile)) {
        QFile::copy(file, backupFile);
    }
    return backupFile;
}

// Without an argument the stored choice is applied again, which suits start-up. The choice is also
// written back; if the file refuses the write, logging still switches for this run.
void ConfigFile::configureHttpLogging(std::optional<bool> enable)
{
    const bool on = enable.value_or(logHttp());
    setValue(logHttpC, on);
    static const QSet<QString> rule = {QStringLiteral("sync.httplogger=true")};
    if (on) {
        Logger::instance()->addLogRule(rule);
    } else {
        Logger::instance()->removeLogRule(rule);
    }
}

// Like the other plain switches below, a top-level key whose absence gives the default named in
// the call.
bool ConfigFile::logHttp() const
{
    return getValue(logHttpC, {}, false).toBool();
}

bool ConfigFile::automaticLogDir() const
{
    return getValue(logToTemporaryLogDirC, {}, false).toBool();
}

void ConfigFile::setAutomaticLogDir(bool enabled)
{
    setValue(logToTemporaryLogDirC, enabled);
}

int ConfigFile::automaticDeleteOldLogs() const
{
    return getValue(numberOfLogsToKeepC, {}, 0).toInt();
}

void ConfigFile::setAutomaticDeleteOldLogs(int count)
{
    setValue(numberOfLogsToKeepC, count);
}

bool ConfigFile::crashReporter() const
{
    return getValue(crashReporterC, {}, true).toBool();
}

void ConfigFile::setCrashReporter(bool enabled)
{
    setValue(crashReporterC, enabled);
}

bool ConfigFile::monoIcons() const
{
    return getValue(monoIconsC, {}, false).toBool();
}

void ConfigFile::setMonoIcons(bool enabled)
{
    setValue(monoIconsC, enabled);
}

bool ConfigFile::optionalDesktopNotifications() const
{
    return getValue(optionalDesktopNotificationsC, {}, true).toBool();
}

void ConfigFile::setOptionalDesktopNotifications(bool show)
{
    setValue(optionalDesktopNotificationsC, show);
}

bool ConfigFile::promptDeleteFiles() const
{
    return getValue(promptDeleteC, {}, true).toBool();
}

void ConfigFile::setPromptDeleteFiles(bool prompt)
{
    setValue(promptDeleteC, prompt);
}

bool ConfigFile::moveToTrash() const
{
    // The branding's default is not written to the file, so users who made no choice follow it
    // when it changes.
    return getValue(moveToTrashC, {}, Theme::instance()->moveToTrashDefaultValue()).toBool();
}

void ConfigFile::setMoveToTrash(bool enabled)
{
    setValue(moveToTrashC, enabled);
}

bool ConfigFile::pauseSyncWhenMetered() const
{
    return getValue(pauseWhenMeteredC, {}, false).toBool();
}

void ConfigFile::setPauseSyncWhenMetered(bool pause)
{
    setValue(pauseWhenMeteredC, pause);
}

QString ConfigFile::uiLanguage() const
{
    // An empty string when no language was chosen.
    return getValue(uiLanguageC).toString();
}

void ConfigFile::setUiLanguage(const QString &language)
{
    setValue(uiLanguageC, language);
}

ConfigFile::ThemeMode ConfigFile::themeMode() const
{
    // Stored as a number; one that matches neither Light nor Dark, including text that is no
    // number, means System.
    switch (getValue(themeModeC, {}, 0).toInt()) {
    case int(ThemeMode::Light):
        return ThemeMode::Light;
    case int(ThemeMode::Dark):
        return ThemeMode::Dark;
    default:
        return ThemeMode::System;
    }
}

void ConfigFile::setThemeMode(ThemeMode mode)
{
    setValue(themeModeC, int(mode));
}

std::optional<QStringList> ConfigFile::issuesWidgetFilter() const
{
    const QSettings settings = makeQSettings();
    warnWhenDamaged(settings);
    // Keeps "no filter saved yet" apart from a saved filter that is empty, which a plain default
    // could not.
    if (!settings.contains(issuesWidgetFilterC)) {
        return std::nullopt;
    }
    return settings.value(issuesWidgetFilterC).toStringList();
}

void ConfigFile::setIssuesWidgetFilter(const QStringList &filter)
{
    setValue(issuesWidgetFilterC, filter);
}

QString ConfigFile::clientVersionWithBuildNumberString() const
{
    return getValue(clientVersionC).toString();
}

void ConfigFile::setClientVersionWithBuildNumberString(const QString &version)
{
    setValue(clientVersionC, version);
}

std::chrono::seconds ConfigFile::timeout() const
{
    // A time-out of zero or less would make every request fail at once.
    const int seconds = getValue(timeoutC).toInt();
    return seconds > 0 ? std::chrono::seconds(seconds) : defaultTimeout;
}

std::chrono::milliseconds ConfigFile::remotePollInterval(std::chrono::seconds defaultValue, const QString &connection) const
{
    // A caller's default of five seconds or less, such as the zero of a server that states no
    // interval, is replaced by 30 seconds.
    const std::chrono::milliseconds fallback = defaultValue <= 5s ? defaultRemotePollInterval : defaultValue;
    std::chrono::milliseconds interval(
        getValue(remotePollIntervalC, connectionGroup(connection), qlonglong(fallback.count())).toLongLong());
    // Only the returned value is corrected; the file keeps its entry. With a default of 60
    // seconds, a stored 3000 gives 60000, while a stored 5000 is accepted.
    if (interval < minimumRemotePollInterval) {
        qCWarning(lcConfigFile) << "Remote Interval is less than 5 seconds, reverting to" << fallback.count();
        interval = fallback;
    }
    return interval;
}

void ConfigFile::setRemotePollInterval(std::chrono::milliseconds interval, const QString &connection)
{
    // Refuses a too short interval instead of raising it, so the earlier entry stays in force.
    if (interval < minimumRemotePollInterval) {
        qCWarning(lcConfigFile) << "Remote Poll interval of " << interval.count() << " is below five seconds.";
        return;
    }
    storeData(connection, remotePollIntervalC, qlonglong(interval.count()));
}

// The result is at least the poll interval of the same connection. With polling every 30 seconds a
// stored 10000 gives 30000; with nothing stored it is two hours, or the poll interval if that is
// longer.
std::chrono::milliseconds ConfigFile::forceSyncInterval(std::chrono::seconds defaultPollInterval, const QString &connection) const
{
    const std::chrono::milliseconds pollInterval = remotePollInterval(defaultPollInterval, connection);
    const std::chrono::milliseconds interval(
        getValue(forceSyncIntervalC, connectionGroup(connection), qlonglong(defaultForceSyncInterval.count())).toLongLong());
    if (interval < pollInterval) {
        qCWarning(lcConfigFile) << "Force sync interval is less than the remote poll inteval, reverting to" << pollInterval.count();
        return pollInterval;
    }
    return interval;
}

std::chrono::milliseconds ConfigFile::fullLocalDiscoveryInterval() const
{
    // Read from the default connection's group whatever account is in use, and without a lower
    // limit.
    return std::chrono::milliseconds(getValue(fullLocalDiscoveryIntervalC, defaultConnection(),
        qlonglong(defaultFullLocalDiscoveryInterval.count()))
                                         .toLongLong());
}

std::chrono::milliseconds ConfigFile::updateCheckInterval(const QString &connection) const
{
    const std::chrono::milliseconds interval(
        getValue(updateCheckIntervalC, connectionGroup(connection), qlonglong(defaultUpdateCheckInterval.count())).toLongLong());
    // Too small a value is raised to the minimum, not reset to the default: a stored 60000 gives
    // 300000, while a missing key gives ten hours. Text that is no number reads as 0 and is raised
    // as well.
    if (interval < minimumUpdateCheckInterval) {
        qCWarning(lcConfigFile) << "Update check interval less than five minutes, resetting to 5 minutes";
        return minimumUpdateCheckInterval;
    }
    return interval;
}

int ConfigFile::proxyType() const
{
    // A branding that forces the system's proxy wins over whatever the user stored. The 0 used
    // below when nothing is stored is the same DefaultProxy.
    if (Theme::instance()->forceSystemNetworkProxy()) {
        return QNetworkProxy::DefaultProxy;
    }
    return getValue(proxyTypeC, {}, 0).toInt();
}

QString ConfigFile::proxyHostName() const
{
    return getValue(proxyHostC).toString();
}

int ConfigFile::proxyPort() const
{
    return getValue(proxyPortC, {}, 0).toInt();
}

bool ConfigFile::proxyNeedsAuth() const
{
    return getValue(proxyNeedsAuthC, {}, false).toBool();
}

QString ConfigFile::proxyUser() const
{
    return getValue(proxyUserC).toString();
}

void ConfigFile::setProxyType(QNetworkProxy::ProxyType type, const QString &host, int port, bool needsAuth, const QString &user)
{
    QSettings settings = makeQSettings();
    // One check covers all the values, so type, host and port are either all attempted or all left
    // alone.
    if (!mayWrite(settings, proxyTypeC)) {
        return;
    }
    settings.setValue(proxyTypeC, int(type));
    // Other types leave the stored host, port and user as they were, so switching back finds them
    // again.
    if (type == QNetworkProxy::Socks5Proxy || type == QNetworkProxy::HttpProxy) {
        settings.setValue(proxyHostC, host);
        settings.setValue(proxyPortC, port);
        settings.setValue(proxyNeedsAuthC, needsAuth);
        settings.setValue(proxyUserC, user);
    }
}

void ConfigFile::saveGeometry(QWidget *w)
{
    // The object name becomes the group, so it has to be set, and to differ between widgets that
    // should not overwrite each other's geometry.
    VX_ASSERT(!w->objectName().isNull());
    auto settings = settingsWithGroup(w->objectName());
    if (mayWrite(*settings, geometryC)) {
        settings->setValue(geometryC, w->saveGeometry());
    }
}

void ConfigFile::restoreGeometry(QWidget *w)
{
    // With nothing stored the byte array is empty, which Qt rejects, leaving the widget as it is.
    w->restoreGeometry(getValue(geometryC, w->objectName()).toByteArray());
}

void ConfigFile::saveGeometryHeader(QHeaderView *header)
{
    if (!header) {
        return;
    }
    VX_ASSERT(!header->objectName().isEmpty());
    auto settings = settingsWithGroup(header->objectName());
    if (mayWrite(*settings, geometryC)) {
        settings->setValue(geometryC, header->saveState());
    }
}

// False tells the caller that no state was stored, so it can set up its own columns. The header
// must not be null here, unlike in the saving counterpart.
bool ConfigFile::restoreGeometryHeader(QHeaderView *header)
{
    const auto settings = settingsWithGroup(header->objectName());
    warnWhenDamaged(*settings);
    if (!settings->contains(geometryC)) {
        return false;
    }
    header->restoreState(settings->value(geometryC).toByteArray());
    return true;
}

// An empty group means the default connection, not the top level; setValue() is the way to write
// there.
void ConfigFile::storeData(const QString &group, const QString &key, const QVariant &value)
{
    auto settings = settingsWithGroup(connectionGroup(group));
    if (mayWrite(*settings, key)) {
        settings->setValue(key, value);
    }
}

void ConfigFile::removeData(const QString &group, const QString &key)
{
    auto settings = settingsWithGroup(connectionGroup(group));
    if (mayWrite(*settings, key)) {
        // QSettings also removes entries below the key, and an empty key would clear the
        // connection's whole group.
        settings->remove(key);
    }
}

bool ConfigFile::dataExists(const QString &group, const QString &key) const
{
    const auto settings = settingsWithGroup(connectionGroup(group));
    warnWhenDamaged(*settings);
    return settings->contains(key);
}

// An empty group means the top level here, so per-connection callers pass the name through
// connectionGroup() first. In a damaged file, values the toolkit could still read are returned;
// only the others become the default.
QVariant ConfigFile::getValue(const QString &key, const QString &group, const QVariant &defaultValue) const
{
    QSettings settings = makeQSettings();
    if (!group.isEmpty()) {
        settings.beginGroup(group);
    }
    const QVariant value = settings.value(key, defaultValue);
    warnWhenDamaged(settings);
    return value;
}

// Writes at the top level. A refused write is only logged, so callers are not told that the old
// value remains.
void ConfigFile::setValue(const QString &key, const QVariant &value)
{
    QSettings settings = makeQSettings();
    if (mayWrite(settings, key)) {
        settings.setValue(key, value);
    }
}

// Keeps readers and writers of connection settings on the same group when no connection is named.
QString ConfigFile::connectionGroup(const QString &connection) const
{
    return connection.isEmpty() ? defaultConnection() : connection;
}

} // namespace VXS
