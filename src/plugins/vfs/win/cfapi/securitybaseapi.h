#pragma once

#include "cfapiexport.h"
#include "winerror.h"
#include "wintypes.h"

// The user's security identifier. A Unix user is the SID "S-1-22-1-<uid>" (the
// Unix-user authority 22, sub-authority 1), here of the effective user id.
namespace VXS {

enum TOKEN_INFORMATION_CLASS : quint32 {
    TokenUser = 1,
};

using PSID = void *;

struct SID_AND_ATTRIBUTES
{
    PSID Sid;
    DWORD Attributes;
};

struct TOKEN_USER
{
    SID_AND_ATTRIBUTES User;
};

/** The pseudo-handle of the calling thread's effective token; nothing to close. */
TESSARYN_CFAPI_EXPORT HANDLE GetCurrentThreadEffectiveToken();

/**
 * TokenUser only. Writes the needed size to returnLength; a buffer that is too
 * small (or none) fails with ERROR_INSUFFICIENT_BUFFER.
 */
TESSARYN_CFAPI_EXPORT BOOL GetTokenInformation(
    HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID tokenInformation, DWORD tokenInformationLength, DWORD *returnLength);

/** The "S-1-..." form of the SID, allocated for the caller, who frees it with LocalFree. */
TESSARYN_CFAPI_EXPORT BOOL ConvertSidToStringSidW(PSID sid, LPWSTR *stringSid);

TESSARYN_CFAPI_EXPORT HLOCAL LocalFree(HLOCAL memory);

} // namespace VXS
