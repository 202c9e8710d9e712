#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QString>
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
