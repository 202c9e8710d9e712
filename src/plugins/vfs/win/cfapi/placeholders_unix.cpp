#include "cfapi.h"

#include "cfapitestcontrol.h"
#include "fileapi.h"
#include "placeholderaccess.h"
#include "placeholderstate.h"

#include "common/filesystembase.h"
#include "csync/vio/csync_vio_local.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <cerrno>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS {

namespace {
    constexpr qint64 secondsFrom1601To1970 = 11644473600LL;
    constexpr mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;

    HRESULT lastErrno()
    {
        return HRESULT_FROM_WIN32(win32ErrorFromErrno(errno));
    }

    struct timespec timespecOf(const LARGE_INTEGER &fileTime)
    {
        struct timespec t = {};
        if (fileTime.QuadPart == 0) {
            t.tv_nsec = UTIME_OMIT;
            return t;
        }
        t.tv_sec = fileTime.QuadPart / 10000000LL - secondsFrom1601To1970;
        t.tv_nsec = (fileTime.QuadPart % 10000000LL) * 100;
        return t;
    }

    qint64 unixSeconds(const LARGE_INTEGER &fileTime)
    {
        return fileTime.QuadPart ? fileTime.QuadPart / 10000000LL - secondsFrom1601To1970 : 0;
    }

    HRESULT setTimes(int fd, const FILE_BASIC_INFO &info)
    {
        const struct timespec times[2] = {timespecOf(info.LastAccessTime), timespecOf(info.LastWriteTime)};
        return ::futimens(fd, times) == 0 ? S_OK : lastErrno();
    }

    bool holdsTimes(const struct stat &st, const FILE_BASIC_INFO &info)
    {
        const auto holds = [](const struct timespec &wanted, const struct timespec &held) {
            return wanted.tv_nsec == UTIME_OMIT || (wanted.tv_sec == held.tv_sec && wanted.tv_nsec == held.tv_nsec);
        };
        return holds(timespecOf(info.LastAccessTime), st.st_atim) && holds(timespecOf(info.LastWriteTime), st.st_mtim);
    }

    HRESULT setTimes(const QString &path, const FILE_BASIC_INFO &info)
    {
        const struct timespec times[2] = {timespecOf(info.LastAccessTime), timespecOf(info.LastWriteTime)};
        if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            return lastErrno();
        }
        return S_OK;
    }

    // A placeholder whose content is not on disk has no mode to take the write
    // bits from: the mode it gets back when filled loses them instead.
    HRESULT makeReadOnly(const QString &path, PlaceholderState *state)
    {
        if (!state->onDisk && state->hydratedMode >= 0) {
            state->hydratedMode &= ~writeBits;
            return S_OK;
        }
        struct stat st = {};
        const QByteArray file = QFile::encodeName(path);
        if (::stat(file.constData(), &st) != 0 || PlaceholderAccess::setMode(file, -1, st.st_mode & ~writeBits & 07777) != 0) {
            return lastErrno();
        }
        return S_OK;
    }

    HRESULT writeState(const PlaceholderState &state, const QString &path)
    {
        return state.write(path) ? S_OK : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }

    // Attributes that already hold their value are left alone: a write of each costs the file system a change.
    HRESULT writeState(const PlaceholderState &state, const PlaceholderState &stored, const QString &path)
    {
        return state.writeChanges(path, stored) ? S_OK : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }

    // The pin a new placeholder starts with: its parent's, as the platform lets
    // a pinned or unpinned folder pass its pin on to what appears inside it.
    CF_PIN_STATE inheritedPin(const QString &parent)
    {
        const auto pin = PlaceholderState::readPinState(parent);
        return pin ? *pin : CF_PIN_STATE_UNSPECIFIED;
    }

    HRESULT createdError()
    {
        return errno == EEXIST ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : lastErrno();
    }

    /** A new folder, open (in *fd) for its attributes and times. */
    HRESULT createFolder(const QByteArray &file, int *fd)
    {
        if (::mkdir(file.constData(), 0777) != 0) {
            return createdError();
        }
        *fd = ::open(file.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (*fd < 0) {
            const HRESULT hr = lastErrno();
            ::rmdir(file.constData());
            return hr;
        }
        return S_OK;
    }

    /** A new file of the given size without its data, open (in *fd) for its attributes and times. */
    HRESULT createSparseFile(const QByteArray &file, LONGLONG size, int *fd)
    {
        *fd = ::open(file.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (*fd < 0) {
            return createdError();
        }
        // Truncating up leaves a hole: the size is there, the data is not.
        if (::ftruncate(*fd, size) != 0) {
            const HRESULT hr = lastErrno();
            ::close(*fd);
            ::unlink(file.constData());
            return hr;
        }
        return S_OK;
    }

    /**
     * The same without a name in the directory yet: the file gets its name once it
     * is a whole placeholder, so that a process killed halfway leaves nothing an
     * empty or zeroed file of the user's could be taken for. Nothing when the file
     * system makes no such files.
     */
    std::optional<HRESULT> createUnnamedSparseFile(const QByteArray &directory, LONGLONG size, int *fd)
    {
        *fd = ::open(directory.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (*fd < 0) {
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
                return std::nullopt;
            }
            return lastErrno();
        }
        if (::ftruncate(*fd, size) != 0) {
            const HRESULT hr = lastErrno();
            ::close(*fd);
            *fd = -1;
            return hr;
        }
        return S_OK;
    }

    HRESULT giveName(int fd, const QByteArray &file)
    {
        const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(fd);
        return ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, file.constData(), AT_SYMLINK_FOLLOW) == 0 ? S_OK : createdError();
    }

    HRESULT createOne(const QString &base, CF_PLACEHOLDER_CREATE_INFO &entry)
    {
        const QString name = entry.RelativeFileName ? textFromWide(entry.RelativeFileName) : QString();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String(".")) {
            return E_INVALIDARG;
        }
        const QString path = base + QLatin1Char('/') + name;
        const QByteArray file = QFile::encodeName(path);
        const bool isFolder = entry.FsMetadata.BasicInfo.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        // One descriptor carries the state and the times: no lookup of the path for each.
        int fd = -1;
        std::optional<HRESULT> created;
        if (!isFolder) {
            created = createUnnamedSparseFile(QFile::encodeName(base), entry.FsMetadata.FileSize.QuadPart, &fd);
        }
        const bool unnamed = created.has_value();
        if (!created) {
            created = isFolder ? createFolder(file, &fd) : createSparseFile(file, entry.FsMetadata.FileSize.QuadPart, &fd);
        }
        if (FAILED(*created)) {
            return *created;
        }
        PlaceholderState state;
        state.partial = !isFolder;
        state.onDisk = isFolder || entry.FsMetadata.FileSize.QuadPart == 0;
        state.pinState = inheritedPin(base);
        state.inSyncState = (entry.Flags & CF_PLACEHOLDER_CREATE_FLAG_MARK_IN_SYNC) ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC;
        state.identity = QByteArray(static_cast<const char *>(entry.FileIdentity), entry.FileIdentity ? entry.FileIdentityLength : 0);
        state.birthTime = unixSeconds(entry.FsMetadata.BasicInfo.CreationTime);
        HRESULT hr = state.write(fd, path) ? S_OK : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        if (SUCCEEDED(hr)) {
            hr = setTimes(fd, entry.FsMetadata.BasicInfo);
        }
        if (unnamed) {
            if (SUCCEEDED(hr)) {
                hr = giveName(fd, file);
            }
            // Without a name the file goes with its descriptor.
            ::close(fd);
            return hr;
        }
        ::close(fd);
        if (FAILED(hr)) {
            // A half-made placeholder would look like a downloaded empty file.
            QFile::remove(path) || QDir().rmdir(path);
        }
        return hr;
    }

    Optional<PlaceholderState> placeholderOf(HANDLE handle, QString *path)
    {
        *path = pathOfHandle(handle);
        if (path->isEmpty()) {
            return {};
        }
        return PlaceholderState::read(*path);
    }

    /**
     * The path of a handle, read from /proc only when a call needs it: a call
     * that finds nothing to change gets by with the descriptor alone.
     */
    class HandlePath
    {
    public:
        explicit HandlePath(HANDLE handle)
            : _handle(handle)
        {
        }

        const QString &get()
        {
            if (_path.isEmpty()) {
                _path = pathOfHandle(_handle);
            }
            return _path;
        }

    private:
        HANDLE _handle;
        QString _path;
    };

    // The placeholder a handle is open on; the platform's error for a closed handle or an ordinary file.
    Result<PlaceholderState, HRESULT> existingPlaceholder(HANDLE handle, HandlePath &path)
    {
        if (const auto found = PlaceholderState::read(handle)) {
            return *found;
        }
        return path.get().isEmpty() ? HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE) : HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE);
    }

    // The layer's entry for a call that changes a placeholder's state: the failure a test asked
    // for, or the placeholder, read under the change lock that *lock then holds.
    template <typename MakeDetail>
    Result<PlaceholderState, HRESULT> enterOnPlaceholder(
        CfApiTestControl::Call call, MakeDetail &&makeDetail, HANDLE handle, HandlePath &path, std::unique_lock<QMutex> *lock)
    {
        if (const auto failure = CfApiTestControl::enter(call, std::forward<MakeDetail>(makeDetail))) {
            return failure->code;
        }
        *lock = std::unique_lock<QMutex>(PlaceholderState::changeMutex());
        return existingPlaceholder(handle, path);
    }

    // Writes a changed state; the path is looked up only when there is a change to write.
    HRESULT writeChangedState(const PlaceholderState &state, const PlaceholderState &stored, HandlePath &path)
    {
        if (state.holdsSameStateAs(stored)) {
            return S_OK;
        }
        const QString &file = path.get();
        return file.isEmpty() ? HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE) : writeState(state, stored, file);
    }

    // Freeing the data is no change of the file: it keeps its times, or the next
    // run would take the placeholder for one another program wrote into.
    HRESULT dehydrate(const QString &path)
    {
        const int fd = PlaceholderAccess::openData(path, O_WRONLY);
        if (fd < 0) {
            return lastErrno();
        }
        struct stat st = {};
        HRESULT hr = S_OK;
        // The hole runs to the end of the last block: a hole that stops at the size leaves that
        // block allocated, zeroed only, and a small file would keep all of its space.
        const auto wholeBlocks = [](const struct stat &st) {
            const off_t block = st.st_blksize > 0 ? st.st_blksize : 4096;
            return (st.st_size + block - 1) / block * block;
        };
        if (::fstat(fd, &st) != 0 || (st.st_size > 0 && ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, wholeBlocks(st)) != 0)) {
            hr = lastErrno();
        } else if (st.st_size > 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            hr = ::futimens(fd, times) == 0 ? S_OK : lastErrno();
        }
        ::close(fd);
        return hr;
    }

    /**
     * Records a file as without its content before its content goes: a process
     * killed in between leaves the file's bytes in a placeholder recorded as not
     * holding them, never the hole, zeros to every reader, recorded as the
     * file's content (and taken for an edit by the next run).
     */
    HRESULT freeRecorded(const PlaceholderState &stored, HandlePath &path)
    {
        PlaceholderState freeing = stored;
        freeing.partial = true;
        freeing.onDisk = false;
        return writeChangedState(freeing, stored, path);
    }

    /** Whether any of the file's data is on disk (an empty file counts as whole). */
    bool keepsData(const QString &path)
    {
        const int fd = PlaceholderAccess::openData(path, O_RDONLY);
        if (fd < 0) {
            return true;
        }
        struct stat st = {};
        const bool kept = ::fstat(fd, &st) != 0 || st.st_size == 0 || ::lseek(fd, 0, SEEK_DATA) >= 0 || errno != ENXIO;
        ::close(fd);
        return kept;
    }

    HRESULT resize(const QString &path, LONGLONG size)
    {
        const int fd = PlaceholderAccess::openData(path, O_WRONLY);
        if (fd < 0) {
            return lastErrno();
        }
        const HRESULT hr = ::ftruncate(fd, size) == 0 ? S_OK : lastErrno();
        ::close(fd);
        return hr;
    }

    HRESULT setPinBelow(const QString &folder, CF_PIN_STATE pinState)
    {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const auto found = PlaceholderState::read(path);
            if (!found) {
                continue;
            }
            PlaceholderState state = *found;
            state.pinState = pinState;
            const HRESULT hr = writeState(state, path);
            if (FAILED(hr)) {
                return hr;
            }
        }
        return S_OK;
    }
}

HRESULT CfCreatePlaceholders(LPCWSTR baseDirectoryPath, CF_PLACEHOLDER_CREATE_INFO *placeholderArray, DWORD placeholderCount,
    CF_CREATE_FLAGS createFlags, DWORD *entriesProcessed)
{
    const QString base = pathFromWide(baseDirectoryPath);
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfCreatePlaceholders, [&] {
            return QStringLiteral("base=%1, count=%2, flags=%3, entryFlags=%4")
                .arg(base, QString::number(placeholderCount), QString::number(createFlags),
                    placeholderCount && placeholderArray ? QString::number(placeholderArray[0].Flags) : QString());
        })) {
        return failure->code;
    }
    if (entriesProcessed) {
        *entriesProcessed = 0;
    }
    if (base.isEmpty() || (placeholderCount && !placeholderArray)) {
        return E_INVALIDARG;
    }
    // A missing base directory fails the first creation too: only then is it looked at,
    // and the call ends as if it had been checked first.
    const auto baseIsMissing = [&base] { return !QFileInfo(base).isDir(); };
    if (placeholderCount == 0 && baseIsMissing()) {
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    HRESULT first = S_OK;
    for (DWORD i = 0; i < placeholderCount; ++i) {
        const HRESULT created = createOne(base, placeholderArray[i]);
        if (i == 0 && FAILED(created) && baseIsMissing()) {
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        }
        placeholderArray[i].Result = created;
        if (entriesProcessed) {
            ++*entriesProcessed;
        }
        if (FAILED(placeholderArray[i].Result) && SUCCEEDED(first)) {
            first = placeholderArray[i].Result;
            if (createFlags & CF_CREATE_FLAG_STOP_ON_ERROR) {
                break;
            }
        }
    }
    return first;
}

HRESULT CfOpenFileWithOplock(LPCWSTR filePath, CF_OPEN_FILE_FLAGS flags, HANDLE *protectedHandle)
{
    const QString path = pathFromWide(filePath);
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfOpenFileWithOplock,
            QStringLiteral("path=%1, flags=%2").arg(path, QString::number(flags)))) {
        return failure->code;
    }
    if (!protectedHandle || path.isEmpty()) {
        return E_INVALIDARG;
    }
    *protectedHandle = INVALID_HANDLE_VALUE;
    // Another process's lock is the one "in use" this system shows.
    if ((flags & CF_OPEN_FILE_FLAG_EXCLUSIVE) && FileSystem::isFileLocked(path, FileSystem::LockMode::Exclusive)) {
        return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return lastErrno();
    }
    *protectedHandle = fd;
    return S_OK;
}

void CfCloseHandle(HANDLE fileHandle)
{
    if (fileHandle >= 0) {
        ::close(fileHandle);
    }
}

HRESULT CfConvertToPlaceholder(HANDLE fileHandle, LPCVOID fileIdentity, DWORD fileIdentityLength, CF_CONVERT_FLAGS convertFlags, USN *convertUsn,
    OVERLAPPED *)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfConvertToPlaceholder,
            QStringLiteral("handle=%1, flags=%2").arg(QString::number(fileHandle), QString::number(convertFlags)))) {
        return failure->code;
    }
    const std::unique_lock<QMutex> changing(PlaceholderState::changeMutex());
    QString path;
    const auto existing = placeholderOf(fileHandle, &path);
    if (path.isEmpty()) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    }
    PlaceholderState state = existing ? *existing : PlaceholderState();
    state.partial = false;
    state.onDisk = true;
    state.identity = QByteArray(static_cast<const char *>(fileIdentity), fileIdentity ? fileIdentityLength : 0);
    state.inSyncState = (convertFlags & CF_CONVERT_FLAG_MARK_IN_SYNC) ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC;
    const bool freed = (convertFlags & CF_CONVERT_FLAG_DEHYDRATE) && !QFileInfo(path).isDir();
    if (freed) {
        // Recorded as without its content before the content goes (see freeRecorded()).
        state.partial = true;
        state.onDisk = false;
    }
    HRESULT hr = writeState(state, path);
    if (SUCCEEDED(hr) && freed) {
        hr = dehydrate(path);
        if (FAILED(hr) && keepsData(path)) {
            // Content that did not go is the file's again.
            state.partial = false;
            state.onDisk = true;
        }
        // Written again now that no data is left: the layer closes the file only then.
        const HRESULT written = writeState(state, path);
        hr = SUCCEEDED(hr) ? written : hr;
    }
    if (convertUsn) {
        *convertUsn = 0;
    }
    return hr;
}

HRESULT CfUpdatePlaceholder(HANDLE fileHandle, const CF_FS_METADATA *fsMetadata, LPCVOID fileIdentity, DWORD fileIdentityLength,
    const CF_FILE_RANGE *, DWORD dehydrateRangeCount, CF_UPDATE_FLAGS updateFlags, USN *updateUsn, OVERLAPPED *)
{
    HandlePath path(fileHandle);
    std::unique_lock<QMutex> changing;
    const auto found = enterOnPlaceholder(CfApiTestControl::Call::CfUpdatePlaceholder,
        [&] {
            return QStringLiteral("handle=%1, flags=%2, ranges=%3")
                .arg(QString::number(fileHandle), QString::number(updateFlags), QString::number(dehydrateRangeCount));
        },
        fileHandle, path, &changing);
    if (!found) {
        return found.error();
    }
    const PlaceholderState stored = *found;
    PlaceholderState state = stored;
    struct stat st = {};
    if (::fstat(fileHandle, &st) != 0) {
        return lastErrno();
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    if (!isFolder && !stored.isPartialAt(st.st_size)) {
        // What the directory reader already counts as full is recorded as full: emptied
        // again, the file stays the content its program wrote, not an empty placeholder.
        state.partial = false;
    }
    HRESULT hr = S_OK;
    bool dropData = (updateFlags & CF_UPDATE_FLAG_DEHYDRATE) && !isFolder;
    const bool resized = fsMetadata && fsMetadata->BasicInfo.LastWriteTime.QuadPart != 0 && !isFolder && st.st_size != fsMetadata->FileSize.QuadPart;
    bool recordedFreed = false;
    if (stored.onDisk && (dropData || (resized && fsMetadata->FileSize.QuadPart > 0))) {
        hr = freeRecorded(stored, path);
        if (FAILED(hr)) {
            return hr;
        }
        recordedFreed = true;
    }
    // The bytes go before the file takes its new size and time: a process killed
    // in between leaves a placeholder without them, never old bytes under new
    // metadata, which would look like bytes written into it.
    const bool droppedFirst = dropData || recordedFreed;
    if (droppedFirst) {
        if (path.get().isEmpty()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
        }
        hr = dehydrate(path.get());
    }
    if (fsMetadata) {
        // A resize moves the modification time; times the file already holds are not written again.
        const bool retimed = resized || !holdsTimes(st, fsMetadata->BasicInfo);
        const bool readOnly = fsMetadata->BasicInfo.FileAttributes & FILE_ATTRIBUTE_READONLY;
        if ((resized || retimed || readOnly) && path.get().isEmpty()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
        }
        if (SUCCEEDED(hr) && resized) {
            hr = resize(path.get(), fsMetadata->FileSize.QuadPart);
            // The bytes on disk are no longer the file's: with a size the placeholder
            // stands for content that is not here, and an empty one is complete.
            if (fsMetadata->FileSize.QuadPart > 0) {
                dropData = dropData || stored.onDisk;
                state.partial = true;
                state.onDisk = false;
            } else {
                state.onDisk = true;
            }
        }
        if (SUCCEEDED(hr) && retimed) {
            hr = setTimes(path.get(), fsMetadata->BasicInfo);
        }
        if (SUCCEEDED(hr) && readOnly) {
            hr = makeReadOnly(path.get(), &state);
        }
        if (fsMetadata->BasicInfo.CreationTime.QuadPart != 0) {
            state.birthTime = unixSeconds(fsMetadata->BasicInfo.CreationTime);
        }
    }
    if (SUCCEEDED(hr) && dropData) {
        if (path.get().isEmpty()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
        }
        if (!droppedFirst) {
            hr = dehydrate(path.get());
        }
        state.partial = true;
        state.onDisk = false;
    }
    if (FAILED(hr)) {
        // Content that did not go is the file's again.
        if (recordedFreed && keepsData(path.get())) {
            PlaceholderState freeing = stored;
            freeing.partial = true;
            freeing.onDisk = false;
            writeChangedState(stored, freeing, path);
        }
        return hr;
    }
    if (fileIdentity) {
        state.identity = QByteArray(static_cast<const char *>(fileIdentity), fileIdentityLength);
    }
    if (updateFlags & CF_UPDATE_FLAG_MARK_IN_SYNC) {
        state.inSyncState = CF_IN_SYNC_STATE_IN_SYNC;
    } else if (updateFlags & CF_UPDATE_FLAG_MARK_NOT_IN_SYNC) {
        state.inSyncState = CF_IN_SYNC_STATE_NOT_IN_SYNC;
    }
    if (updateUsn) {
        *updateUsn = 0;
    }
    return writeChangedState(state, stored, path);
}

HRESULT CfSetPinState(HANDLE fileHandle, CF_PIN_STATE pinState, CF_SET_PIN_FLAGS pinFlags, OVERLAPPED *)
{
    HandlePath path(fileHandle);
    std::unique_lock<QMutex> changing;
    const auto found = enterOnPlaceholder(CfApiTestControl::Call::CfSetPinState,
        [&] {
            return QStringLiteral("handle=%1, state=%2, flags=%3").arg(QString::number(fileHandle), QString::number(pinState), QString::number(pinFlags));
        },
        fileHandle, path, &changing);
    if (!found) {
        return found.error();
    }
    const PlaceholderState stored = *found;
    PlaceholderState state = stored;
    if (!(pinFlags & CF_SET_PIN_FLAG_RECURSE_ONLY)) {
        state.pinState = pinState;
        const HRESULT hr = writeChangedState(state, stored, path);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if ((pinFlags & (CF_SET_PIN_FLAG_RECURSE | CF_SET_PIN_FLAG_RECURSE_ONLY)) && QFileInfo(path.get()).isDir()) {
        return setPinBelow(path.get(), pinState);
    }
    return S_OK;
}

HRESULT CfSetInSyncState(HANDLE fileHandle, CF_IN_SYNC_STATE inSyncState, CF_SET_IN_SYNC_FLAGS inSyncFlags, USN *inSyncUsn)
{
    HandlePath path(fileHandle);
    std::unique_lock<QMutex> changing;
    const auto found = enterOnPlaceholder(CfApiTestControl::Call::CfSetInSyncState,
        [&] {
            return QStringLiteral("handle=%1, state=%2, flags=%3")
                .arg(QString::number(fileHandle), QString::number(inSyncState), QString::number(inSyncFlags));
        },
        fileHandle, path, &changing);
    if (!found) {
        return found.error();
    }
    const PlaceholderState stored = *found;
    PlaceholderState state = stored;
    state.inSyncState = inSyncState;
    if (inSyncUsn) {
        *inSyncUsn = 0;
    }
    return writeChangedState(state, stored, path);
}

CF_PLACEHOLDER_STATE CfGetPlaceholderStateFromAttributeTag(DWORD fileAttributes, ULONG reparseTag)
{
    if (reparseTag != IO_REPARSE_TAG_CLOUD) {
        return CF_PLACEHOLDER_STATE_NO_STATES;
    }
    quint32 state = CF_PLACEHOLDER_STATE_PLACEHOLDER;
    if (fileAttributes & FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS) {
        state |= CF_PLACEHOLDER_STATE_PARTIAL;
    }
    return static_cast<CF_PLACEHOLDER_STATE>(state);
}

CF_PLACEHOLDER_STATE CfGetPlaceholderStateFromFindData(const WIN32_FIND_DATAW *findData)
{
    if (!findData) {
        return CF_PLACEHOLDER_STATE_INVALID;
    }
    const auto state = PlaceholderState::read(findData->path);
    if (!state) {
        return CF_PLACEHOLDER_STATE_NO_STATES;
    }
    quint32 result = CF_PLACEHOLDER_STATE_PLACEHOLDER;
    if (state->isPartialAt(findData->info.st_size)) {
        result |= CF_PLACEHOLDER_STATE_PARTIAL;
    }
    if (state->inSyncState == CF_IN_SYNC_STATE_IN_SYNC) {
        result |= CF_PLACEHOLDER_STATE_IN_SYNC;
    }
    return static_cast<CF_PLACEHOLDER_STATE>(result);
}

} // namespace VXS
