/*
 * Offers the Win32 file calls on top of Linux descriptors: paths are converted from wide strings,
 * opened or examined with open and statx, and errno is translated into a Win32 error. The
 * attributes combine what statx reports with the PlaceholderState stored for the path, so calls
 * that start from a handle first ask pathOfHandle for its path. Failures leave their reason in a
 * per-thread last error, which callers read before their next call. CreateFileW and
 * GetFileInformationByHandleEx can be made to fail by CfApiTestControl.
 */
#include "fileapi.h"

#include "cfapitestcontrol.h"
#include "placeholderstate.h"

#include <QtCore/QFile>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS {

namespace {
    // One per thread, so a failure on one thread does not replace the error another is about to
    // read.
    thread_local DWORD lastError = ERROR_SUCCESS;

    constexpr qint64 secondsFrom1601To1970 = 11644473600LL;

    LARGE_INTEGER fileTime(const struct statx_timestamp &t)
    {
        LARGE_INTEGER value;
        // Counts 100 ns units: 1970-01-01 with 250 ns gives 11644473600 * 10000000 + 2 =
        // 116444736000000002. The seconds are shifted before the multiplication, and the rest
        // below 100 ns is cut off.
        value.QuadPart = (t.tv_sec + secondsFrom1601To1970) * 10000000LL + t.tv_nsec / 100;
        return value;
    }

    int openFlags(DWORD desiredAccess)
    {
        if (desiredAccess == 0) {
            return O_PATH | O_CLOEXEC;
        }
        const DWORD writesData = GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA;
        // Any write access opens for reading as well. Rights that touch no data, such as
        // FILE_READ_ATTRIBUTES, open read-only, which can fail for lack of permission; CreateFileW
        // handles that case.
        return ((desiredAccess & writesData) ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    }

    HANDLE fail(DWORD error)
    {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }

    DWORD placeholderAttributes(const PlaceholderState &state, qint64 size)
    {
        DWORD attributes = 0;
        if (state.pinState == CF_PIN_STATE_PINNED) {
            attributes |= FILE_ATTRIBUTE_PINNED;
        } else if (state.pinState == CF_PIN_STATE_UNPINNED) {
            attributes |= FILE_ATTRIBUTE_UNPINNED;
        }
        // Whether data is missing depends on the file's current size, which is why the caller
        // passes it in.
        if (state.isPartialAt(size)) {
            attributes |= FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS;
        }
        return attributes;
    }

    DWORD attributesOf(const QString &path, const struct statx &st, const Optional<PlaceholderState> &placeholder)
    {
        DWORD attributes = 0;
        // A placeholder without its content has no mode of its own: the one it gets back says.
        const bool keepsMode = placeholder && !placeholder->onDisk && placeholder->hydratedMode >= 0;
        // Only the permission bits come from the stored mode; whether it is a folder is always
        // taken from statx. A placeholder with mode 0 and a hydratedMode of 0644 is therefore not
        // reported as read-only.
        const mode_t mode = keepsMode ? mode_t(placeholder->hydratedMode) : mode_t(st.stx_mode);
        if (S_ISDIR(st.stx_mode)) {
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            attributes |= FILE_ATTRIBUTE_READONLY;
        }
        // Hidden is a leading "." of the name, the part after the last separator.
        const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
        // For "/a/.b" the last separator is at 2 and the name starts at 3, at the dot. Without a
        // separator lastIndexOf gives -1 and the name starts at 0. A path that ends in a separator
        // has no name to test.
        if (nameStart < path.size() && path.at(nameStart) == QLatin1Char('.')) {
            attributes |= FILE_ATTRIBUTE_HIDDEN;
        }
        if (placeholder) {
            attributes |= placeholderAttributes(*placeholder, qint64(st.stx_size));
        }
        // NORMAL stands alone: it is given only when no other attribute is set.
        return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    }

    DWORD attributesOf(const QString &path, const struct statx &st)
    {
        return attributesOf(path, st, PlaceholderState::read(path));
    }
}

namespace {
    BOOL attributeTagInfo(HANDLE file, LPVOID info, DWORD bufferSize)
    {
        if (bufferSize < sizeof(FILE_ATTRIBUTE_TAG_INFO)) {
            SetLastError(ERROR_BAD_LENGTH);
            return 0;
        }
        struct statx st = {};
        // The empty path with AT_EMPTY_PATH asks about the descriptor itself, which also works for
        // an O_PATH descriptor.
        if (::statx(file, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st) != 0) {
            SetLastError(win32ErrorFromErrno(errno));
            return 0;
        }
        const QString path = pathOfHandle(file);
        auto *tagInfo = static_cast<FILE_ATTRIBUTE_TAG_INFO *>(info);
        // Read once and used for both the attributes and the tag, so the two agree. The reparse
        // point attribute is added here only; FileBasicInfo and GetFileAttributesW do not report
        // it.
        const auto placeholder = PlaceholderState::read(path);
        tagInfo->FileAttributes = attributesOf(path, st, placeholder);
        tagInfo->ReparseTag = 0;
        if (placeholder) {
            tagInfo->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            tagInfo->ReparseTag = IO_REPARSE_TAG_CLOUD;
        }
        SetLastError(ERROR_SUCCESS);
        return 1;
    }
}

// wchar_t holds UTF-32 here. Names are nearly always within the Basic
// Multilingual Plane, whose characters are one UTF-16 unit each: those are
// copied, anything else goes through Qt's decoder.
QString textFromWide(LPCWSTR wide)
{
    // Needs a non-null string; pathFromWide checks for null before it calls.
    const size_t length = std::wcslen(wide);
    QString text(qsizetype(length), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<char32_t>(wide[i]);
        // Values above 0xFFFF need two UTF-16 units and surrogates are not characters of their
        // own, so one such value sends the whole string to the decoder and the partly filled text
        // is dropped.
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return QString::fromWCharArray(wide, qsizetype(length));
        }
        out[i] = static_cast<char16_t>(c);
    }
    return text;
}

QString pathFromWide(LPCWSTR path)
{
    QString text = path ? textFromWide(path) : QString();
    const QLatin1String longPathPrefix("\\\\?\\");
    // Keeps the last backslash of the four-character prefix as the root: "\\?\home\a" becomes
    // "\home\a" and then "/home/a". Without the prefix, backslashes stay as they are, since they
    // are valid in a name here.
    if (text.startsWith(longPathPrefix)) {
        // What follows the prefix is a Windows path: its separators are backslashes.
        text = text.mid(longPathPrefix.size() - 1).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return text;
}

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    const QString path = pathFromWide(fileName);
    struct statx st = {};
    // A symbolic link is not followed, so the attributes are those of the link itself.
    if (path.isEmpty() || ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) != 0) {
        SetLastError(path.isEmpty() ? ERROR_PATH_NOT_FOUND : win32ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    return attributesOf(path, st);
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

DWORD win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

QString pathOfHandle(HANDLE handle)
{
    // The descriptor's link is always absolute: readlink alone gives it, without a stat of the file behind it.
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(handle);
    const ssize_t length = handle >= 0 ? ::readlink(link.constData(), target, sizeof(target)) : -1;
    // readlink adds no terminator and cuts silently at the buffer's size. A result that fills the
    // buffer may be incomplete and is refused like an error.
    if (length <= 0 || length >= ssize_t(sizeof(target))) {
        return {};
    }
    return QFile::decodeName(QByteArray(target, length));
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES *, DWORD creationDisposition,
    DWORD flagsAndAttributes, HANDLE)
{
    const QString path = pathFromWide(fileName);
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CreateFile, [&] {
            return QStringLiteral("path=%1, access=0x%2, share=%3").arg(path, QString::number(desiredAccess, 16), QString::number(shareMode));
        })) {
        return fail(static_cast<DWORD>(failure->code));
    }
    if (path.isEmpty()) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    if (creationDisposition != OPEN_EXISTING) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const QByteArray file = QFile::encodeName(path);
    int fd = ::open(file.constData(), openFlags(desiredAccess));
    // A placeholder without its content has no permission bits; a handle for its
    // state and attributes alone needs none.
    constexpr DWORD touchesData = GENERIC_READ | GENERIC_WRITE | FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA;
    // The first open asked for more than such a caller needs. FILE_READ_ATTRIBUTES on a file
    // without permission bits fails with EACCES as read-only and succeeds with O_PATH; a caller
    // that wants data keeps the error.
    if (fd < 0 && errno == EACCES && !(desiredAccess & touchesData)) {
        fd = ::open(file.constData(), O_PATH | O_CLOEXEC);
    }
    if (fd < 0) {
        return fail(win32ErrorFromErrno(errno));
    }
    // A folder opens only for callers that ask for backup semantics; the others
    // need to know what they opened.
    if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
        struct stat st = {};
        // st starts zeroed, so after a failed fstat the folder test is false and the error comes
        // from errno. It is taken before close, which could change errno.
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            const DWORD error = S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : win32ErrorFromErrno(errno);
            ::close(fd);
            return fail(error);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return fd;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle < 0 || ::close(handle) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD bufferSize)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::GetFileInformationByHandleEx,
            QStringLiteral("handle=%1, class=%2").arg(QString::number(file), QString::number(infoClass)))) {
        SetLastError(static_cast<DWORD>(failure->code));
        return 0;
    }
    if ((infoClass != FileBasicInfo && infoClass != FileAttributeTagInfo) || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (infoClass == FileAttributeTagInfo) {
        return attributeTagInfo(file, info, bufferSize);
    }
    if (bufferSize < sizeof(FILE_BASIC_INFO)) {
        SetLastError(ERROR_BAD_LENGTH);
        return 0;
    }
    struct statx st = {};
    if (::statx(file, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        SetLastError(win32ErrorFromErrno(errno));
        return 0;
    }
    auto *basic = static_cast<FILE_BASIC_INFO *>(info);
    // Not every file system records a creation time. stx_mask tells whether statx filled it in;
    // otherwise the modification time stands in.
    basic->CreationTime = fileTime((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime);
    basic->LastAccessTime = fileTime(st.stx_atime);
    basic->LastWriteTime = fileTime(st.stx_mtime);
    basic->ChangeTime = fileTime(st.stx_ctime);
    basic->FileAttributes = attributesOf(pathOfHandle(file), st);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace VXS
