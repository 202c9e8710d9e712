#pragma once

#include "cfapiexport.h"
#include "fileapi.h"
#include "winerror.h"
#include "wintypes.h"

struct WIN32_FIND_DATAW;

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

using USN = LONGLONG;
struct OVERLAPPED;

struct CF_FS_METADATA
{
    FILE_BASIC_INFO BasicInfo;
    LARGE_INTEGER FileSize;
};

enum CF_PLACEHOLDER_CREATE_FLAGS : quint32 {
    CF_PLACEHOLDER_CREATE_FLAG_NONE = 0,
    CF_PLACEHOLDER_CREATE_FLAG_DISABLE_ON_DEMAND_POPULATION = 0x1,
    CF_PLACEHOLDER_CREATE_FLAG_MARK_IN_SYNC = 0x2,
};

struct CF_PLACEHOLDER_CREATE_INFO
{
    LPCWSTR RelativeFileName = nullptr;
    CF_FS_METADATA FsMetadata;
    LPCVOID FileIdentity = nullptr;
    DWORD FileIdentityLength = 0;
    CF_PLACEHOLDER_CREATE_FLAGS Flags = CF_PLACEHOLDER_CREATE_FLAG_NONE;
    HRESULT Result = S_OK;
    USN CreateUsn = 0;
};

enum CF_CREATE_FLAGS : quint32 {
    CF_CREATE_FLAG_NONE = 0,
    CF_CREATE_FLAG_STOP_ON_ERROR = 0x1,
};

enum CF_OPEN_FILE_FLAGS : quint32 {
    CF_OPEN_FILE_FLAG_NONE = 0,
    CF_OPEN_FILE_FLAG_EXCLUSIVE = 0x1,
    CF_OPEN_FILE_FLAG_WRITE_ACCESS = 0x2,
    CF_OPEN_FILE_FLAG_DELETE_ACCESS = 0x4,
};

enum CF_CONVERT_FLAGS : quint32 {
    CF_CONVERT_FLAG_NONE = 0,
    CF_CONVERT_FLAG_MARK_IN_SYNC = 0x1,
    CF_CONVERT_FLAG_DEHYDRATE = 0x2,
};

enum CF_UPDATE_FLAGS : quint32 {
    CF_UPDATE_FLAG_NONE = 0,
    CF_UPDATE_FLAG_VERIFY_IN_SYNC = 0x1,
    CF_UPDATE_FLAG_MARK_IN_SYNC = 0x2,
    CF_UPDATE_FLAG_DEHYDRATE = 0x4,
    CF_UPDATE_FLAG_MARK_NOT_IN_SYNC = 0x8,
};

enum CF_SET_PIN_FLAGS : quint32 {
    CF_SET_PIN_FLAG_NONE = 0,
    CF_SET_PIN_FLAG_RECURSE = 0x1,
    CF_SET_PIN_FLAG_RECURSE_ONLY = 0x2,
};

enum CF_SET_IN_SYNC_FLAGS : quint32 {
    CF_SET_IN_SYNC_FLAG_NONE = 0,
};

struct CF_FILE_RANGE
{
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER Length;
};

enum CF_PLACEHOLDER_STATE : quint32 {
    CF_PLACEHOLDER_STATE_NO_STATES = 0,
    CF_PLACEHOLDER_STATE_PLACEHOLDER = 0x1,
    CF_PLACEHOLDER_STATE_SYNC_ROOT = 0x2,
    CF_PLACEHOLDER_STATE_ESSENTIAL_PROP_PRESENT = 0x4,
    CF_PLACEHOLDER_STATE_IN_SYNC = 0x8,
    CF_PLACEHOLDER_STATE_PARTIAL = 0x10,
    CF_PLACEHOLDER_STATE_PARTIALLY_ON_DISK = 0x20,
    CF_PLACEHOLDER_STATE_INVALID = 0xffffffff,
};

/**
 * Creates dehydrated placeholders (or folders, for entries whose attributes
 * carry FILE_ATTRIBUTE_DIRECTORY) in baseDirectoryPath: sparse files of the
 * given size and times. A new placeholder takes the pin state of its parent
 * placeholder. Each entry's Result says how it went; the call returns the
 * first failure.
 */
TESSARYN_CFAPI_EXPORT HRESULT CfCreatePlaceholders(LPCWSTR baseDirectoryPath, CF_PLACEHOLDER_CREATE_INFO *placeholderArray, DWORD placeholderCount,
    CF_CREATE_FLAGS createFlags, DWORD *entriesProcessed);

/**
 * A handle on the file for placeholder calls. EXCLUSIVE is refused with a
 * sharing violation while another opener holds a lock on the file.
 */
TESSARYN_CFAPI_EXPORT HRESULT CfOpenFileWithOplock(LPCWSTR filePath, CF_OPEN_FILE_FLAGS flags, HANDLE *protectedHandle);
TESSARYN_CFAPI_EXPORT void CfCloseHandle(HANDLE fileHandle);

/** Makes an ordinary file or folder a full placeholder with the identity. */
TESSARYN_CFAPI_EXPORT HRESULT CfConvertToPlaceholder(HANDLE fileHandle, LPCVOID fileIdentity, DWORD fileIdentityLength, CF_CONVERT_FLAGS convertFlags,
    USN *convertUsn, OVERLAPPED *overlapped);

/**
 * Writes metadata into a placeholder: times that are not 0; the size when a
 * last-write time is given; FILE_ATTRIBUTE_READONLY takes the write bits away.
 * DEHYDRATE frees the file's blocks and keeps its size.
 */
TESSARYN_CFAPI_EXPORT HRESULT CfUpdatePlaceholder(HANDLE fileHandle, const CF_FS_METADATA *fsMetadata, LPCVOID fileIdentity, DWORD fileIdentityLength,
    const CF_FILE_RANGE *dehydrateRangeArray, DWORD dehydrateRangeCount, CF_UPDATE_FLAGS updateFlags, USN *updateUsn, OVERLAPPED *overlapped);

/** RECURSE sets the state on the placeholder and every placeholder below it. */
TESSARYN_CFAPI_EXPORT HRESULT CfSetPinState(HANDLE fileHandle, CF_PIN_STATE pinState, CF_SET_PIN_FLAGS pinFlags, OVERLAPPED *overlapped);
TESSARYN_CFAPI_EXPORT HRESULT CfSetInSyncState(HANDLE fileHandle, CF_IN_SYNC_STATE inSyncState, CF_SET_IN_SYNC_FLAGS inSyncFlags, USN *inSyncUsn);

/** The state of a file from its attributes and reparse tag (see FileAttributeTagInfo). */
TESSARYN_CFAPI_EXPORT CF_PLACEHOLDER_STATE CfGetPlaceholderStateFromAttributeTag(DWORD fileAttributes, ULONG reparseTag);
/** The state of the directory reader's entry, from the attributes at its path. */
TESSARYN_CFAPI_EXPORT CF_PLACEHOLDER_STATE CfGetPlaceholderStateFromFindData(const WIN32_FIND_DATAW *findData);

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
