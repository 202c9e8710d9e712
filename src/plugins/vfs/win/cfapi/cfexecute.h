#pragma once

#include "cfapi.h"
#include "cfapiexport.h"

// The requests of the platform's callbacks and the provider's answers to them
// (CfExecute), with the platform's layouts: the size a caller puts in
// ParamSize is the offset of its member plus the member's size.
namespace VXS {

constexpr NTSTATUS STATUS_CLOUD_FILE_NOT_IN_SYNC = static_cast<NTSTATUS>(0xC000CF08u);
constexpr NTSTATUS STATUS_CLOUD_FILE_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC000CF0Au);
constexpr NTSTATUS STATUS_CLOUD_FILE_VALIDATION_FAILED = static_cast<NTSTATUS>(0xC000CF0Eu);
constexpr NTSTATUS STATUS_CLOUD_FILE_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC000CF12u);
constexpr NTSTATUS STATUS_CLOUD_FILE_REQUEST_TIMEOUT = static_cast<NTSTATUS>(0xC000CF1Du);

constexpr DWORD ERROR_CLOUD_FILE_INVALID_REQUEST = 380;
constexpr DWORD ERROR_CLOUD_FILE_REQUEST_CANCELED = 398;

struct CF_SYNC_STATUS;

enum CF_CALLBACK_DEHYDRATION_REASON : quint32 {
    CF_CALLBACK_DEHYDRATION_REASON_NONE = 0,
    CF_CALLBACK_DEHYDRATION_REASON_USER_MANUAL = 1,
    CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_LOW_SPACE = 2,
    CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_INACTIVITY = 3,
    CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_OS_UPGRADE = 4,
};

struct CF_CALLBACK_PARAMETERS
{
    CF_CALLBACK_PARAMETERS()
        : FetchData{}
    {
    }

    ULONG ParamSize = 0;
    union {
        struct
        {
            quint32 Flags;
            LARGE_INTEGER RequiredFileOffset;
            LARGE_INTEGER RequiredLength;
            LARGE_INTEGER OptionalFileOffset;
            LARGE_INTEGER OptionalLength;
            LARGE_INTEGER LastDehydrationTime;
            CF_CALLBACK_DEHYDRATION_REASON LastDehydrationReason;
        } FetchData;
        struct
        {
            quint32 Flags;
            LARGE_INTEGER RequiredFileOffset;
            LARGE_INTEGER RequiredLength;
        } ValidateData;
        struct
        {
            quint32 Flags;
            LARGE_INTEGER FileOffset;
            LARGE_INTEGER Length;
        } Cancel;
        struct
        {
            quint32 Flags;
            PCWSTR Pattern;
        } FetchPlaceholders;
        struct
        {
            quint32 Flags;
            CF_CALLBACK_DEHYDRATION_REASON Reason;
        } Dehydrate;
        struct
        {
            quint32 Flags;
            CF_CALLBACK_DEHYDRATION_REASON Reason;
        } DehydrateCompletion;
        struct
        {
            quint32 Flags;
            PCWSTR TargetPath;
        } Rename;
    };
};

struct CF_OPERATION_PARAMETERS
{
    CF_OPERATION_PARAMETERS()
        : TransferData{}
    {
    }

    ULONG ParamSize = 0;
    union {
        struct
        {
            quint32 Flags;
            NTSTATUS CompletionStatus;
            LPCVOID Buffer;
            LARGE_INTEGER Offset;
            LARGE_INTEGER Length;
        } TransferData;
        struct
        {
            quint32 Flags;
            LPVOID Buffer;
            LARGE_INTEGER Offset;
            LARGE_INTEGER Length;
            LARGE_INTEGER ReturnedLength;
        } RetrieveData;
        struct
        {
            quint32 Flags;
            NTSTATUS CompletionStatus;
            LARGE_INTEGER Offset;
            LARGE_INTEGER Length;
        } AckData;
        struct
        {
            quint32 Flags;
            const CF_FS_METADATA *FsMetadata;
            LPCVOID FileIdentity;
            DWORD FileIdentityLength;
        } RestartHydration;
        struct
        {
            quint32 Flags;
            NTSTATUS CompletionStatus;
        } AckRename;
    };
};

/** The ParamSize of an operation: up to the end of its member of the union. */
#define CF_SIZE_OF_OP_PARAM(field) (offsetof(::VXS::CF_OPERATION_PARAMETERS, field) + sizeof(::VXS::CF_OPERATION_PARAMETERS::field))
static_assert(CF_SIZE_OF_OP_PARAM(TransferData) == 40);
static_assert(CF_SIZE_OF_OP_PARAM(RetrieveData) == 48);
static_assert(CF_SIZE_OF_OP_PARAM(AckData) == 32);
static_assert(CF_SIZE_OF_OP_PARAM(RestartHydration) == 40);
static_assert(CF_SIZE_OF_OP_PARAM(AckRename) == 16);

/**
 * Answers a request of a callback, named by the connection and transfer key of
 * the operation information:
 * - TRANSFER_DATA writes the buffer into the placeholder (offset aligned to
 *   4096, length too unless the range reaches the end of the file); a failure
 *   status instead fails the fetch.
 * - RETRIEVE_DATA reads placeholder data back, in the same alignment.
 * - ACK_DATA with status 0 marks the data as on disk; any other status refuses
 *   it and the data goes again.
 * - RESTART_HYDRATION applies the given size and times and asks for the data again.
 * - ACK_RENAME lets a rename go ahead (status 0) or refuses it.
 * A request that is no longer open gives ERROR_CLOUD_FILE_REQUEST_CANCELED.
 */
TESSARYN_CFAPI_EXPORT HRESULT CfExecute(const CF_OPERATION_INFO *opInfo, CF_OPERATION_PARAMETERS *opParams);

/** Tells the platform how far a fetch got. */
TESSARYN_CFAPI_EXPORT HRESULT CfReportProviderProgress(
    CF_CONNECTION_KEY connectionKey, CF_TRANSFER_KEY transferKey, LARGE_INTEGER providerProgressTotal, LARGE_INTEGER providerProgressCompleted);

} // namespace VXS
