#pragma once

#include "common/utility.h"

#include <QtCore/QtGlobal>

// The Windows base types the Cloud Files layer's functions are declared with.
// A HANDLE is a file descriptor here, so it fits Utility::Handle.
namespace VXS {

using BOOL = int;
using BYTE = quint8;
using UCHAR = quint8;
using WORD = quint16;
using DWORD = quint32;
using ULONG = quint32;
using LONG = qint32;
using LONGLONG = qint64;
using WCHAR = wchar_t;
using LPWSTR = wchar_t *;
using LPCWSTR = const wchar_t *;
using PCWSTR = const wchar_t *;
using LPVOID = void *;
using LPCVOID = const void *;
using HLOCAL = void *;
using HANDLE = Utility::Handle::NativeHandle;

constexpr HANDLE INVALID_HANDLE_VALUE = Utility::Handle::InvalidHandleValue;

struct GUID
{
    quint32 Data1 = 0;
    quint16 Data2 = 0;
    quint16 Data3 = 0;
    quint8 Data4[8] = {};

    friend bool operator==(const GUID &, const GUID &) = default;
};

} // namespace VXS
