/*
 * Queries files and the user's token and turns the answers into the plug-in's own types. The
 * functions that take a path open a handle through openHandle(), pass it to the query that works
 * on handles, and let Utility::Handle close it when it goes out of scope. Failures travel back as
 * error values in the Result. The functions on attributes and placeholder states only evaluate
 * bits and touch no file.
 */
#include "utility.h"

#include "plugins/vfs/win/cfapi/securitybaseapi.h"

#include <QtCore/QDir>

#include <memory>

namespace VXS {

Q_LOGGING_CATEGORY(lcVfsWin, "sync.vfs.win", QtInfoMsg)

namespace CfAPIUtil {

    namespace {
        constexpr DWORD shareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // Backup semantics let folders open too.
        constexpr DWORD openFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL;

        // The common body of getInfo() and tryGetInfo(), which differ only in logFailure; function
        // is the caller's name for the log.
        Result<CF_PLACEHOLDER_BASIC_INFO, HRESULT> getInfo(const QString &path, const char *function, bool logFailure)
        {
            const auto handle = openHandle(path);
            if (!handle) {
                // openHandle() has already converted the Win32 code, so the comparison needs the
                // HRESULT form as well: 2 becomes 0x80070002.
                if (logFailure && handle.error() != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
                    qCWarning(lcVfsWin) << function << ": couldn't get handle for" << path << Utility::formatWinError(handle.error());
                }
                return handle.error();
            }
            return getPlaceholderInfo(*handle);
        }
    }

    Result<Utility::Handle, HRESULT> openHandle(const QString &path, DWORD desiredAccess)
    {
        // Long-path prefixes are a Windows matter: the path goes to the file system as it is.
        const HANDLE handle = CreateFileW(path.toStdWString().c_str(), desiredAccess, shareEverything, nullptr, OPEN_EXISTING, openFlags, INVALID_HANDLE_VALUE);
        if (handle == INVALID_HANDLE_VALUE) {
            // Read directly after the failed call, before another call can replace the thread's
            // last error.
            return HRESULT_FROM_WIN32(GetLastError());
        }
        return Utility::Handle(handle, [](HANDLE h) { CloseHandle(h); });
    }

    Result<CF_PLACEHOLDER_BASIC_INFO, HRESULT> getPlaceholderInfo(const Utility::Handle &handle)
    {
        CF_PLACEHOLDER_BASIC_INFO info = {};
        DWORD length = 0;
        const HRESULT result = CfGetPlaceholderInfo(handle, CF_PLACEHOLDER_INFO_BASIC, &info, sizeof(info), &length);
        // The fixed buffer leaves no room for a longer file identity, which is not read.
        if (SUCCEEDED(result) || result == HRESULT_FROM_WIN32(ERROR_MORE_DATA)) {
            return info;
        }
        return result;
    }

    Result<CF_PLACEHOLDER_BASIC_INFO, HRESULT> getInfo(const QString &path)
    {
        return getInfo(path, Q_FUNC_INFO, true);
    }

    Result<CF_PLACEHOLDER_BASIC_INFO, HRESULT> tryGetInfo(const QString &path)
    {
        return getInfo(path, Q_FUNC_INFO, false);
    }

    Result<void, qint32> getBasicInfo(const Utility::Handle &handle, FILE_BASIC_INFO *info)
    {
        if (!GetFileInformationByHandleEx(handle, FileBasicInfo, info, sizeof(FILE_BASIC_INFO))) {
            return static_cast<qint32>(GetLastError());
        }
        return {};
    }

    Result<void, qint32> getBasicInfo(const QString &path, FILE_BASIC_INFO *info)
    {
        const auto handle = openHandle(path);
        if (!handle) {
            return handle.error();
        }
        return getBasicInfo(*handle, info);
    }

    QString pathFromCallbackInfo(const CF_CALLBACK_INFO *callbackInfo, PCWSTR path)
    {
        // A null text becomes an empty part instead of reaching fromWCharArray().
        const auto wideText = [](PCWSTR text) { return text ? QString::fromWCharArray(text) : QString(); };
        // The volume and the path within it arrive separately: "C:" and "/sync/a.txt" give
        // "C:/sync/a.txt".
        return QDir::cleanPath(wideText(callbackInfo->VolumeDosName) + wideText(path));
    }

    QString currentUserSid()
    {
        // This is a pseudo handle, so it needs no CloseHandle().
        const HANDLE token = GetCurrentThreadEffectiveToken();
        DWORD size = 0;
        // The first call passes no buffer and only asks for the size. It is expected to fail with
        // ERROR_INSUFFICIENT_BUFFER and to set size; another error means that the token cannot be
        // read.
        if (!GetTokenInformation(token, TokenUser, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            qCInfo(lcVfsWin) << "GetTokenInformation failed";
            return {};
        }
        const auto buffer = std::make_unique<std::byte[]>(size);
        if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
            qCInfo(lcVfsWin) << "GetTokenInformation failed";
            return {};
        }
        // The SID that User.Sid points to lies in the same buffer, which therefore has to live
        // until the conversion is done.
        const auto *tokenUser = reinterpret_cast<const TOKEN_USER *>(buffer.get());
        LPWSTR sidText = nullptr;
        if (!ConvertSidToStringSidW(tokenUser->User.Sid, &sidText)) {
            return {};
        }
        const QString sid = QString::fromWCharArray(sidText);
        // The conversion allocated the text for the caller, so it is released here, after sid has
        // taken its copy.
        LocalFree(sidText);
        return sid;
    }

PinState pinStateFromAttributes(DWORD attributes)
{
    const bool pinned = attributes & FILE_ATTRIBUTE_PINNED;
    const bool unpinned = attributes & FILE_ATTRIBUTE_UNPINNED;
    // Each bit counts only without the other; contradicting bits fall through to Unspecified.
    if (pinned && !unpinned) {
        return PinState::AlwaysLocal;
    }
    if (unpinned && !pinned) {
        return PinState::OnlineOnly;
    }
    return PinState::Unspecified;
}

Optional<ItemType> itemTypeOfPlaceholder(CF_PLACEHOLDER_STATE state, DWORD attributes)
{
    // The invalid state has all bits set and would pass each bit test below, so it is ruled out by
    // comparison first.
    if (state == CF_PLACEHOLDER_STATE_INVALID || !(state & CF_PLACEHOLDER_STATE_PLACEHOLDER)) {
        return {};
    }
    const PinState pin = pinStateFromAttributes(attributes);
    // Partial means that data is missing locally: with a pin the file is due for download,
    // otherwise it stays virtual. A complete file is due for dehydration when it is marked
    // unpinned, and is an ordinary file in the other cases.
    if (state & CF_PLACEHOLDER_STATE_PARTIAL) {
        return pin == PinState::AlwaysLocal ? ItemTypeVirtualFileDownload : ItemTypeVirtualFile;
    }
    return pin == PinState::OnlineOnly ? ItemTypeVirtualFileDehydration : ItemTypeFile;
}

} // namespace CfAPIUtil

} // namespace VXS
