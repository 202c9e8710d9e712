#pragma once

#include "tessaryncsynclib.h"

#include "filesystembase.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtCore/QtGlobal>

#include <functional>

namespace VXS {

// Windows file-time values, kept as plain structs with the platform's arithmetic:
// 100-nanosecond units since 1601-01-01 UTC.
struct FILETIME
{
    quint32 dwLowDateTime = 0;
    quint32 dwHighDateTime = 0;
};

union LARGE_INTEGER {
    struct
    {
        quint32 LowPart;
        qint32 HighPart;
    };
    qint64 QuadPart = 0;
};

namespace Utility {

    TESSARYN_CSYNC_EXPORT const QLoggingCategory &lcUtility();

    // ---- URLs and ETags ----

    /** A copy of url with path appended to its path (one "/" between them) and the query replaced by queryItems. */
    TESSARYN_CSYNC_EXPORT QUrl concatUrlPath(const QUrl &url, const QString &concatPath, const QUrlQuery &queryItems = {});
    /** The items, each without trailing "/", joined by the separator. */
    TESSARYN_CSYNC_EXPORT QString concatUrlPathItems(QStringList &&items, QChar separator = QLatin1Char('/'));
    /** True when both URLs match after their paths are normalised (an empty path is "/"). */
    TESSARYN_CSYNC_EXPORT bool urlEqual(QUrl a, QUrl b);
    /** The ETag without weak marker, quotes and "-gzip" suffix; null for an empty one. */
    TESSARYN_CSYNC_EXPORT QString normalizeEtag(QStringView etag);
    /**
     * The text as UTF-8 in a block of its own size. toUtf8() reserves three
     * bytes per character, and squeeze() may leave the block as it was (the
     * heap does not split off a small rest): for bytes that a run keeps per path.
     */
    TESSARYN_CSYNC_EXPORT QByteArray toUtf8Exact(QStringView text);

    // ---- Sizes, durations and dates for people ----

    TESSARYN_CSYNC_EXPORT QString octetsToString(qint64 octets);
    /** The value with prec decimals, trailing zero decimals dropped, and the unit after a space. */
    TESSARYN_CSYNC_EXPORT QString compactFormatDouble(double value, int prec, const QString &unit = {});
    /** The duration in its largest unit, rounded: "2 hour(s)". */
    TESSARYN_CSYNC_EXPORT QString durationToDescriptiveString1(quint64 msecs);
    /** The duration in up to two units: "1 hour(s) 30 minute(s)". */
    TESSARYN_CSYNC_EXPORT QString durationToDescriptiveString2(quint64 msecs);
    /** "3 day(s) ago", "now", ...; from is the reference time, now when invalid. */
    TESSARYN_CSYNC_EXPORT QString timeAgoInWords(const QDateTime &dt, const QDateTime &from = QDateTime());

    TESSARYN_CSYNC_EXPORT QDateTime qDateTimeFromTime_t(qint64 t);
    TESSARYN_CSYNC_EXPORT qint64 qDateTimeToTime_t(const QDateTime &t);
    /** An HTTP date ("Tue, 05 Mar 2024 14:07:09 GMT") as UTC; invalid when it does not parse. */
    TESSARYN_CSYNC_EXPORT QDateTime parseRFC1123Date(const QString &date);
    TESSARYN_CSYNC_EXPORT QString formatRFC1123Date(const QDateTime &date);

    // ---- Conflict files ----

    /** The path of the conflict copy of fn: " (conflicted copy <dt>)" before the extension. */
    TESSARYN_CSYNC_EXPORT QString makeConflictFileName(const QString &fn, const QDateTime &dt);
    /** True when the file name (not a directory above it) carries a conflict marker. */
    TESSARYN_CSYNC_EXPORT bool isConflictFile(QStringView name);
    /** The path of the file a conflict copy was made of, or empty when it has no marker. */
    TESSARYN_CSYNC_EXPORT QByteArray conflictFileBaseNameFromPattern(const QByteArray &conflictName);

    // ---- The platform ----

    /** The HTTP user agent of every request. */
    TESSARYN_CSYNC_EXPORT QByteArray userAgentString();
    TESSARYN_CSYNC_EXPORT QString platformName();
    TESSARYN_CSYNC_EXPORT QString currentCpuArch();
    /** Bytes available to the user on the volume of path, or -1. */
    TESSARYN_CSYNC_EXPORT qint64 freeDiskSpace(const QString &path);
    TESSARYN_CSYNC_EXPORT bool runningInAppImage();
    /** Only to be asked when runningInAppImage() is true. */
    TESSARYN_CSYNC_EXPORT QString appImageLocation();
    /** Ends the process with an invalid memory access (for testing crash handling). */
    [[noreturn]] TESSARYN_CSYNC_EXPORT void crash();

    // ---- File names ----

    /** True when both paths name the same existing entry; follows the case flag. */
    TESSARYN_CSYNC_EXPORT bool fileNamesEqual(const QString &fn1, const QString &fn2);
    TESSARYN_CSYNC_EXPORT QString fileNameForGuiUse(const QString &fName);
    /** HTML-escaped text. */
    TESSARYN_CSYNC_EXPORT QString escape(const QString &in);
    /** The text without characters that may not appear in a file name. */
    TESSARYN_CSYNC_EXPORT QString sanitizeForFileName(const QString &name);
    /** Sorts in place, case-insensitively, with digit runs compared by value. */
    TESSARYN_CSYNC_EXPORT void sortFilenames(QStringList &fileNames);

    // ---- Operating-system handles, error texts, file times, start at log-in ----

    /**
     * Owns one operating-system handle (a file descriptor here) and closes it exactly once.
     * Movable, not copyable. -1 is the invalid handle.
     */
    class TESSARYN_CSYNC_EXPORT Handle
    {
    public:
        using NativeHandle = int;
        using CloseFunction = std::function<void(NativeHandle)>;
        static constexpr NativeHandle InvalidHandleValue = -1;

        Handle() = default;
        /** Owns the handle; closes it with close(2). */
        explicit Handle(NativeHandle handle);
        Handle(NativeHandle handle, CloseFunction &&close);
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;
        Handle(Handle &&other) noexcept;
        Handle &operator=(Handle &&other) noexcept;
        ~Handle();

        void close();

        NativeHandle &handle() { return _handle; }
        operator NativeHandle() const { return _handle; }
        explicit operator bool() const { return _handle != InvalidHandleValue; }

    private:
        NativeHandle _handle = InvalidHandleValue;
        CloseFunction _close;
    };

    /** "WindowsError: <hex code>: <system text>"; failure HRESULTs read as negative hex. */
    TESSARYN_CSYNC_EXPORT QString formatWinError(qint32 errorCode);
    /**
     * The text of an error number of this system's own calls (errno here):
     * "<system text> (errno <decimal code>)". The platform layer reports its
     * failures with it, so that no text names a platform the client is not on.
     */
    TESSARYN_CSYNC_EXPORT QString formatSystemError(int errorNumber);

    TESSARYN_CSYNC_EXPORT void UnixTimeToFiletime(qint64 seconds, FILETIME *filetime);
    TESSARYN_CSYNC_EXPORT void UnixTimeToLargeIntegerFiletime(qint64 seconds, LARGE_INTEGER *hundredNSecs);
    TESSARYN_CSYNC_EXPORT void FiletimeToLargeIntegerFiletime(const FILETIME *filetime, LARGE_INTEGER *hundredNSecs);

    TESSARYN_CSYNC_EXPORT void setLaunchOnStartup(const QString &appName, const QString &guiName, bool enable);
    TESSARYN_CSYNC_EXPORT bool hasLaunchOnStartup(const QString &appName);
    TESSARYN_CSYNC_EXPORT bool hasSystemLaunchOnStartup(const QString &appName);
    /** True when the task bar (system tray) uses the dark theme. */
    TESSARYN_CSYNC_EXPORT bool hasDarkSystray();
    TESSARYN_CSYNC_EXPORT void setupFavLink(const QString &folder);

} // namespace Utility
} // namespace VXS
