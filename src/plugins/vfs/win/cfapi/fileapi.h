#pragma once

#include "cfapiexport.h"
#include "winerror.h"
#include "wintypes.h"

// Handles on files and folders. A handle is a file descriptor; one opened with
// access 0 is an O_PATH descriptor, which needs no read permission, like a
// Windows handle without access rights.
namespace VXS {

constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_READ = 0x80000000;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD OPEN_EXISTING = 3;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr DWORD FILE_ATTRIBUTE_PINNED = 0x80000;
constexpr DWORD FILE_ATTRIBUTE_UNPINNED = 0x100000;
constexpr DWORD FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr ULONG IO_REPARSE_TAG_CLOUD = 0x9000001A;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

struct SECURITY_ATTRIBUTES;

enum FILE_INFO_BY_HANDLE_CLASS : quint32 {
    FileBasicInfo = 0,
    FileAttributeTagInfo = 9,
};

struct FILE_ATTRIBUTE_TAG_INFO
{
    DWORD FileAttributes = 0;
    DWORD ReparseTag = 0;
};
static_assert(sizeof(FILE_ATTRIBUTE_TAG_INFO) == 8);

struct FILE_BASIC_INFO
{
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    DWORD FileAttributes = 0;
};
static_assert(sizeof(FILE_BASIC_INFO) == 40);

/**
 * Opens an existing file or folder (a folder only with FILE_FLAG_BACKUP_SEMANTICS).
 * Share modes are not enforced: nothing here takes the file's lock. Other
 * dispositions than OPEN_EXISTING are refused with ERROR_INVALID_PARAMETER.
 * INVALID_HANDLE_VALUE on failure, with the reason in GetLastError.
 */
TESSARYN_CFAPI_EXPORT HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES *securityAttributes,
    DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

TESSARYN_CFAPI_EXPORT BOOL CloseHandle(HANDLE handle);

/**
 * FileBasicInfo (times in 100 ns units since 1601 and the attributes) and
 * FileAttributeTagInfo. A placeholder carries IO_REPARSE_TAG_CLOUD, the
 * pinned/unpinned attribute of its pin state and, while data is missing,
 * FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS; no write bits is read-only.
 */
TESSARYN_CFAPI_EXPORT BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD bufferSize);

/** The attributes of a path as FileBasicInfo gives them; INVALID_FILE_ATTRIBUTES on failure. */
TESSARYN_CFAPI_EXPORT DWORD GetFileAttributesW(LPCWSTR fileName);

/** The calling thread's last Win32 error. */
TESSARYN_CFAPI_EXPORT DWORD GetLastError();
TESSARYN_CFAPI_EXPORT void SetLastError(DWORD error);

/** The Win32 error that stands for an errno value. */
TESSARYN_CFAPI_EXPORT DWORD win32ErrorFromErrno(int error);

/** The path a handle was opened on, empty when it cannot be read. */
TESSARYN_CFAPI_EXPORT QString pathOfHandle(HANDLE handle);

/**
 * The file-system path of a path handed to the layer. As on the platform, a
 * long path ("\\?\" and a path with backslashes) names the same file as the
 * path without the prefix.
 */
TESSARYN_CFAPI_EXPORT QString pathFromWide(LPCWSTR path);

/** A wide string of the layer's calls as text (wchar_t holds UTF-32 here). */
TESSARYN_CFAPI_EXPORT QString textFromWide(LPCWSTR text);

} // namespace VXS
