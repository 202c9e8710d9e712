#pragma once

#include "cfapiexport.h"
#include "winerror.h"
#include "wintypes.h"

// The Cloud Files API: its structures, flags and functions, with the platform's
// layouts and values. Placeholders are sparse files carrying extended attributes
// (see PlaceholderState); sync roots come from the per-user store of
// StorageProviderSyncRootManager.
namespace VXS {

struct CF_CONNECTION_KEY
{
    LONGLONG Internal = 0;
};
using CF_TRANSFER_KEY = LARGE_INTEGER;
using CF_REQUEST_KEY = LONGLONG;
constexpr CF_REQUEST_KEY CF_REQUEST_KEY_DEFAULT = 0;

constexpr int RTL_CORRELATION_VECTOR_STRING_LENGTH = 129;
struct CORRELATION_VECTOR
{
    char Version = 0;
    char Vector[RTL_CORRELATION_VECTOR_STRING_LENGTH] = {};
};

// Defined where the callbacks that carry them are built.
struct CF_PROCESS_INFO;
struct CF_SYNC_STATUS;
struct CF_CALLBACK_PARAMETERS;

struct CF_CALLBACK_INFO
{
    DWORD StructSize = sizeof(CF_CALLBACK_INFO);
    CF_CONNECTION_KEY ConnectionKey;
    LPVOID CallbackContext = nullptr;
    PCWSTR VolumeGuidName = nullptr;
    /** The drive name on Windows; empty here, where the normalized path is absolute. */
    PCWSTR VolumeDosName = nullptr;
    DWORD VolumeSerialNumber = 0;
    LARGE_INTEGER SyncRootFileId;
    LPCVOID SyncRootIdentity = nullptr;
    DWORD SyncRootIdentityLength = 0;
    LARGE_INTEGER FileId;
    LARGE_INTEGER FileSize;
    LPCVOID FileIdentity = nullptr;
    DWORD FileIdentityLength = 0;
    PCWSTR NormalizedPath = nullptr;
    CF_TRANSFER_KEY TransferKey;
    UCHAR PriorityHint = 0;
    CORRELATION_VECTOR *CorrelationVector = nullptr;
    CF_PROCESS_INFO *ProcessInfo = nullptr;
    CF_REQUEST_KEY RequestKey = CF_REQUEST_KEY_DEFAULT;
};

enum CF_OPERATION_TYPE : quint32 {
    CF_OPERATION_TYPE_TRANSFER_DATA = 0,
    CF_OPERATION_TYPE_RETRIEVE_DATA = 1,
    CF_OPERATION_TYPE_ACK_DATA = 2,
    CF_OPERATION_TYPE_RESTART_HYDRATION = 3,
    CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS = 4,
    CF_OPERATION_TYPE_ACK_DEHYDRATE = 5,
    CF_OPERATION_TYPE_ACK_DELETE = 6,
    CF_OPERATION_TYPE_ACK_RENAME = 7,
};

struct CF_OPERATION_INFO
{
    DWORD StructSize = sizeof(CF_OPERATION_INFO);
    CF_OPERATION_TYPE Type = CF_OPERATION_TYPE_TRANSFER_DATA;
    CF_CONNECTION_KEY ConnectionKey;
    CF_TRANSFER_KEY TransferKey;
    const CORRELATION_VECTOR *CorrelationVector = nullptr;
    const CF_SYNC_STATUS *SyncStatus = nullptr;
    CF_REQUEST_KEY RequestKey = CF_REQUEST_KEY_DEFAULT;
};
static_assert(sizeof(CF_OPERATION_INFO) == 48);

enum CF_PIN_STATE : quint32 {
    CF_PIN_STATE_UNSPECIFIED = 0,
    CF_PIN_STATE_PINNED = 1,
    CF_PIN_STATE_UNPINNED = 2,
    CF_PIN_STATE_EXCLUDED = 3,
    CF_PIN_STATE_INHERIT = 4,
};

enum CF_IN_SYNC_STATE : quint32 {
    CF_IN_SYNC_STATE_NOT_IN_SYNC = 0,
    CF_IN_SYNC_STATE_IN_SYNC = 1,
};

enum CF_PLACEHOLDER_INFO_CLASS : quint32 {
    CF_PLACEHOLDER_INFO_BASIC = 0,
};

struct CF_PLACEHOLDER_BASIC_INFO
{
    CF_PIN_STATE PinState;
    CF_IN_SYNC_STATE InSyncState;
    LARGE_INTEGER FileId;
    LARGE_INTEGER SyncRootFileId;
    ULONG FileIdentityLength;
    /** The first bytes of the identity; the rest follows in a larger buffer. */
    BYTE FileIdentity[1];
};
static_assert(sizeof(CF_PLACEHOLDER_BASIC_INFO) == 32);

enum CF_CALLBACK_TYPE : quint32 {
    CF_CALLBACK_TYPE_FETCH_DATA = 0,
    CF_CALLBACK_TYPE_VALIDATE_DATA = 1,
    CF_CALLBACK_TYPE_CANCEL_FETCH_DATA = 2,
    CF_CALLBACK_TYPE_FETCH_PLACEHOLDERS = 3,
    CF_CALLBACK_TYPE_CANCEL_FETCH_PLACEHOLDERS = 4,
    CF_CALLBACK_TYPE_NOTIFY_FILE_OPEN_COMPLETION = 5,
    CF_CALLBACK_TYPE_NOTIFY_FILE_CLOSE_COMPLETION = 6,
    CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE = 7,
    CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE_COMPLETION = 8,
    CF_CALLBACK_TYPE_NOTIFY_DELETE = 9,
    CF_CALLBACK_TYPE_NOTIFY_DELETE_COMPLETION = 10,
    CF_CALLBACK_TYPE_NOTIFY_RENAME = 11,
    CF_CALLBACK_TYPE_NOTIFY_RENAME_COMPLETION = 12,
    CF_CALLBACK_TYPE_NONE = 0xffffffff,
};

using CF_CALLBACK = void (*)(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters);

struct CF_CALLBACK_REGISTRATION
{
    CF_CALLBACK_TYPE Type;
    CF_CALLBACK Callback;
};
/** The entry that ends a callback table. */
constexpr CF_CALLBACK_REGISTRATION CF_CALLBACK_REGISTRATION_END = {CF_CALLBACK_TYPE_NONE, nullptr};

enum CF_CONNECT_FLAGS : quint32 {
    CF_CONNECT_FLAG_NONE = 0,
    CF_CONNECT_FLAG_REQUIRE_PROCESS_INFO = 2,
    CF_CONNECT_FLAG_REQUIRE_FULL_FILE_PATH = 4,
    CF_CONNECT_FLAG_BLOCK_SELF_IMPLICIT_HYDRATION = 8,
};

constexpr CF_CONNECT_FLAGS operator|(CF_CONNECT_FLAGS a, CF_CONNECT_FLAGS b)
{
    return static_cast<CF_CONNECT_FLAGS>(static_cast<quint32>(a) | static_cast<quint32>(b));
}

/**
 * The placeholder information of an open handle. A file that is no placeholder
 * gives ERROR_NOT_A_CLOUD_FILE; a buffer too small for the file identity is
 * filled as far as it goes and gives ERROR_MORE_DATA (both as HRESULT).
 */
TESSARYN_CFAPI_EXPORT HRESULT CfGetPlaceholderInfo(HANDLE fileHandle, CF_PLACEHOLDER_INFO_CLASS infoClass, LPVOID infoBuffer,
    DWORD infoBufferLength, DWORD *returnedLength);

/**
 * Connects the callback table to a registered sync root (the exact path of a
 * registration); the key names the connection until CfDisconnectSyncRoot.
 */
TESSARYN_CFAPI_EXPORT HRESULT CfConnectSyncRoot(LPCWSTR syncRootPath, const CF_CALLBACK_REGISTRATION *callbackTable, LPCVOID callbackContext,
    CF_CONNECT_FLAGS connectFlags, CF_CONNECTION_KEY *connectionKey);

TESSARYN_CFAPI_EXPORT HRESULT CfDisconnectSyncRoot(CF_CONNECTION_KEY connectionKey);

} // namespace VXS
