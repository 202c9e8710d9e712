/*
 * Answers the Windows token and SID calls on Unix with a SID built from the effective user id of
 * the process. A caller takes the pseudo-handle, asks GetTokenInformation first for the size and
 * then for the data, hands the SID in that data to ConvertSidToStringSidW and releases the string
 * with LocalFree. The two calls that can fail first ask CfApiTestControl for a failure to report,
 * and they signal errors by returning 0 after SetLastError.
 */
#include "securitybaseapi.h"

#include "cfapitestcontrol.h"
#include "fileapi.h"

#include <QtCore/QString>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace VXS {

namespace {
    // Windows' value of the pseudo-handle.
    constexpr HANDLE currentThreadEffectiveToken = -6;

    constexpr BYTE unixUserAuthority = 22;
    constexpr DWORD unixUserSubAuthority = 1;
    constexpr BYTE sidRevision = 1;

    /** The platform's variable-length SID, with the two sub-authorities of a Unix user. */
    struct UnixUserSid
    {
        BYTE Revision;
        BYTE SubAuthorityCount;
        BYTE IdentifierAuthority[6];
        DWORD SubAuthority[2];
    };

    // The SID lies behind the TOKEN_USER in one block, so the caller has a single buffer to
    // manage. Sid points into that buffer and is valid only as long as it is.
    struct TokenUserBuffer
    {
        TOKEN_USER tokenUser;
        UnixUserSid sid;
    };

    BOOL fail(DWORD error)
    {
        SetLastError(error);
        return 0;
    }
}

HANDLE GetCurrentThreadEffectiveToken()
{
    return currentThreadEffectiveToken;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID tokenInformation, DWORD tokenInformationLength, DWORD *returnLength)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::GetTokenInformation,
            QStringLiteral("class=%1, length=%2").arg(QString::number(infoClass), QString::number(tokenInformationLength)))) {
        return fail(static_cast<DWORD>(failure->code));
    }
    if (token != currentThreadEffectiveToken) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (infoClass != TokenUser) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // Written before the buffer is checked, so a first call without a buffer fails but still
    // learns the size.
    if (returnLength) {
        *returnLength = sizeof(TokenUserBuffer);
    }
    if (!tokenInformation || tokenInformationLength < sizeof(TokenUserBuffer)) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto *buffer = static_cast<TokenUserBuffer *>(tokenInformation);
    // The authority is big-endian, hence 22 in the last of its six bytes. User id 1000 becomes
    // S-1-22-1-1000.
    buffer->sid = UnixUserSid{sidRevision, 2, {0, 0, 0, 0, 0, unixUserAuthority}, {unixUserSubAuthority, static_cast<DWORD>(::geteuid())}};
    buffer->tokenUser.User.Sid = &buffer->sid;
    buffer->tokenUser.User.Attributes = 0;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR *stringSid)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::ConvertSidToStringSid, {})) {
        return fail(static_cast<DWORD>(failure->code));
    }
    if (!sid || !stringSid) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const auto *header = static_cast<const BYTE *>(sid);
    const BYTE revision = header[0];
    const BYTE count = header[1];
    // A SID holds at most 15 sub-authorities; the limit also bounds the read to 8 + 15 * 4 = 68
    // bytes.
    if (revision != sidRevision || count > 15) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    quint64 authority = 0;
    for (int i = 0; i < 6; ++i) {
        authority = (authority << 8) | header[2 + i];
    }
    QString text = QStringLiteral("S-%1-%2").arg(revision).arg(authority);
    for (int i = 0; i < count; ++i) {
        DWORD subAuthority;
        // Copied bytewise because the caller's SID need not be aligned for a DWORD.
        std::memcpy(&subAuthority, header + 8 + i * sizeof(DWORD), sizeof(DWORD));
        text += QStringLiteral("-%1").arg(subAuthority);
    }
    const std::wstring wide = text.toStdWString();
    // Allocated with calloc to match the free in LocalFree; the zeroed extra element ends the
    // string, since wmemcpy copies only the characters.
    auto *copy = static_cast<wchar_t *>(std::calloc(wide.size() + 1, sizeof(wchar_t)));
    if (!copy) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::wmemcpy(copy, wide.c_str(), wide.size());
    *stringSid = copy;
    return 1;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

} // namespace VXS
