// The operating-system layer of the Utility namespace: handles are file
// descriptors, error texts come from the C library, start-at-log-in entries are
// XDG autostart files, the task-bar theme is read from our registry store and
// free space comes from statvfs.

#include "utility.h"

#include "asserts.h"
#include "registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace VXS::Utility {

namespace {
    constexpr qint64 secondsFrom1601To1970 = 11644473600LL;
    constexpr qint64 fileTimeUnitsPerSecond = 10000000LL;

    QString personalizeKey()
    {
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
    }

    QString userAutostartFile(const QString &appName)
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") + appName
            + QStringLiteral(".desktop");
    }

    // The machine-wide configuration folders in order of importance. Relative
    // entries are not valid there and are skipped; unset or empty means "/etc/xdg".
    QStringList systemConfigDirs()
    {
        QStringList dirs;
        const QStringList listed = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString &dir : listed) {
            if (QDir::isAbsolutePath(dir)) {
                dirs.append(dir);
            }
        }
        if (dirs.isEmpty()) {
            dirs.append(QStringLiteral("/etc/xdg"));
        }
        return dirs;
    }

    // The entry of the most important folder that has one decides, as the
    // session's autostart does; empty when none has one.
    QString systemAutostartFile(const QString &appName)
    {
        for (const QString &dir : systemConfigDirs()) {
            const QString file = dir + QStringLiteral("/autostart/") + appName + QStringLiteral(".desktop");
            if (QFileInfo::exists(file)) {
                return file;
            }
        }
        return {};
    }

    // Quotes a program path for the Exec key of a desktop entry: inside double
    // quotes '"', '`', '$' and '\' are escaped with a backslash, and then every
    // backslash is doubled once more for the string-value escaping of the file.
    // A literal '%' is written "%%", or it would start a field code.
    QString quoteForExec(const QString &path)
    {
        QString quoted;
        for (const QChar c : path) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
                quoted += QLatin1Char('\\');
            }
            quoted += c;
        }
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    }

    // Desktop-entry values must not contain line breaks.
    QString singleLine(QString text)
    {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    }

    bool isEnabledAutostartEntry(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            return false;
        }
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (line == "Hidden=true") {
                return false;
            }
        }
        return true;
    }
}

Handle::Handle(NativeHandle handle)
    : Handle(handle, [](NativeHandle h) { ::close(h); })
{
}

Handle::Handle(NativeHandle handle, CloseFunction &&close)
    : _handle(handle)
    , _close(std::move(close))
{
}

Handle::Handle(Handle &&other) noexcept
    : _handle(std::exchange(other._handle, InvalidHandleValue))
    , _close(std::exchange(other._close, {}))
{
}

Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        std::swap(_handle, other._handle);
        std::swap(_close, other._close);
    }
    return *this;
}

Handle::~Handle()
{
    close();
}

void Handle::close()
{
    if (_handle != InvalidHandleValue) {
        if (_close) {
            _close(_handle);
        }
        _handle = InvalidHandleValue;
    }
}

QString formatWinError(qint32 errorCode)
{
    QString text;
    if (errorCode > 0) {
        if (const char *description = strerrordesc_np(errorCode)) {
            text = QString::fromLocal8Bit(description);
        }
    }
    if (text.size() >= 2 && text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
        if (text.endsWith(QLatin1Char('\r'))) {
            text.chop(1);
        }
    }
    if (text.isEmpty()) {
        const quint32 code = static_cast<quint32>(errorCode);
        if (code >= 0x80040201u && code <= 0x8004FFFFu) {
            text = QStringLiteral("IDispatch error #%1").arg(code - 0x80040200u);
        } else {
            text = QStringLiteral("Unknown error 0x%1").arg(QString::number(code, 16).toUpper());
        }
    }
    return QStringLiteral("WindowsError: %1: %2").arg(QString::number(errorCode, 16), text);
}

QString formatSystemError(int errorNumber)
{
    const char *description = errorNumber > 0 ? strerrordesc_np(errorNumber) : nullptr;
    const QString text = description ? QString::fromLocal8Bit(description) : QStringLiteral("Unknown error");
    return QStringLiteral("%1 (errno %2)").arg(text).arg(errorNumber);
}

void UnixTimeToFiletime(qint64 seconds, FILETIME *filetime)
{
    LARGE_INTEGER value;
    UnixTimeToLargeIntegerFiletime(seconds, &value);
    filetime->dwLowDateTime = value.LowPart;
    filetime->dwHighDateTime = static_cast<quint32>(value.HighPart);
}

void UnixTimeToLargeIntegerFiletime(qint64 seconds, LARGE_INTEGER *hundredNSecs)
{
    hundredNSecs->QuadPart = (seconds + secondsFrom1601To1970) * fileTimeUnitsPerSecond;
}

void FiletimeToLargeIntegerFiletime(const FILETIME *filetime, LARGE_INTEGER *hundredNSecs)
{
    hundredNSecs->LowPart = filetime->dwLowDateTime;
    hundredNSecs->HighPart = static_cast<qint32>(filetime->dwHighDateTime);
}

void setLaunchOnStartup(const QString &appName, const QString &guiName, bool enable)
{
    const QString file = userAutostartFile(appName);
    if (!enable) {
        QFile::remove(file);
        return;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(singleLine(guiName), quoteForExec(singleLine(program)));
    out.write(entry.toUtf8());
    out.commit();
}

bool hasLaunchOnStartup(const QString &appName)
{
    return isEnabledAutostartEntry(userAutostartFile(appName));
}

bool hasSystemLaunchOnStartup(const QString &appName)
{
    // Most machines have no entry for the client: nothing to open then.
    const QString file = systemAutostartFile(appName);
    return !file.isEmpty() && isEnabledAutostartEntry(file);
}

bool hasDarkSystray()
{
    return !Registry::value(personalizeKey(), QStringLiteral("SystemUsesLightTheme"), 0).toBool();
}

void setupFavLink(const QString &)
{
}

qint64 freeDiskSpace(const QString &path)
{
    struct statvfs stat = {};
    if (::statvfs(QFile::encodeName(path).constData(), &stat) != 0) {
        return -1;
    }
    return static_cast<qint64>(stat.f_bavail) * static_cast<qint64>(stat.f_frsize);
}

bool runningInAppImage()
{
    // The client is installed as a package here, never run from an AppImage.
    return false;
}

QString appImageLocation()
{
    VX_ASSERT(runningInAppImage());
    return {};
}

} // namespace VXS::Utility
