#pragma once

#include "cfapiexport.h"
#include "wintypes.h"

#include <QtCore/QString>

// Result codes of the layer: Win32 error codes, HRESULTs and NTSTATUS values,
// with the platform's numbers, so that code above the layer compares and logs
// them as it would on Windows.
namespace VXS {

using HRESULT = qint32;
using NTSTATUS = qint32;

// Win32 error codes (GetLastError).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_NOT_A_CLOUD_FILE = 376;
constexpr DWORD ERROR_CLOUD_FILE_ALREADY_CONNECTED = 378;
constexpr DWORD ERROR_CLOUD_FILE_NOT_UNDER_SYNC_ROOT = 389;
constexpr DWORD ERROR_OPLOCK_NOT_GRANTED = 300;
constexpr DWORD ERROR_CANNOT_BREAK_OPLOCK = 802;
constexpr DWORD ERROR_NOT_FOUND = 1168;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    // 0 and values that already are HRESULTs (negative as 32-bit) stay as they are.
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error) : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}

constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

constexpr NTSTATUS STATUS_SUCCESS = 0;

/** The platform's message for the codes the layer returns; a generic text for others. */
TESSARYN_CFAPI_EXPORT QString messageForHResult(HRESULT hr);

} // namespace VXS
