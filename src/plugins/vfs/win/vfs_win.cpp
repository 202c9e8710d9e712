/*
 * Drives the Cloud Files API for one sync folder: it starts and stops the connection, creates and
 * converts placeholders, and reads or writes their pin and in-sync states. Registration and
 * creation are handed to VfsWinPrivate, whose registration state and connection key stop() reads.
 * The calls that change a file open a handle on its path just for that change. updateMetadata()
 * has the longest path: it tries the update, converts a file that is no placeholder yet, and tries
 * again. Platform failures come back as false, an empty value or an error text, or are just
 * logged.
 */
#include "vfs_win.h"

#include "connectionmutex.h"
#include "vfswinplatform.h"
#include "vfswinprivate.h"

#include "utility.h"

#include "plugins/vfs/win/cfapi/cfapi.h"

#include "common/filesystembase.h"
#include "common/syncfilestatus.h"
#include "common/syncjournaldb.h"
#include "csync/vio/csync_vio_local.h"
#include "libsync/filesystem.h"
#include "libsync/syncfileitem.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <optional>

namespace VXS {

namespace {
    constexpr int stopPollStepMs = 100;
}

VfsWin::VfsWin(QObject *parent)
    : Vfs(parent)
    , d(std::make_unique<VfsWinPrivate>(this))
{
}

VfsWin::~VfsWin()
{
    // Both waits come before d goes. The completion step runs on a platform thread with a bare
    // pointer to d and emits signals of this object, and the search worker is a QThread owned by
    // d, which must not be destroyed while it runs.
    d->waitForRegistrationStep();
    d->waitForSearchIndexer();
}

Vfs::Mode VfsWin::mode() const
{
    return WindowsCfApi;
}

void VfsWin::stop()
{
    // The registration finishes on a platform thread; until it has, the
    // connection key is not known yet. Events keep flowing meanwhile, so that
    // what the registration queues for this thread is not held up.
    while (d->_registrationState.load() == VfsWinPrivate::RegistrationPending) {
        // Each nested loop runs for one step of 100 ms, then the state is looked at again. Other
        // slots can therefore run inside stop(), so a caller must not assume that nothing else
        // changed when it returns.
        QEventLoop loop;
        QTimer::singleShot(stopPollStepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // completeRegistration() holds the same mutex while it registers and connects, so these
    // platform calls do not overlap, not even between two folders of this process.
    ConnectionMutex::instance().lock();
    CfDisconnectSyncRoot(d->_connectionKey);
    ConnectionMutex::instance().unlock();
}

void VfsWin::unregisterFolder()
{
    d->unregisterFolder();
}

bool VfsWin::showsPinActionsInShellMenu() const
{
    return false;
}

void VfsWin::startImpl(const VfsSetupParams &params)
{
    // Returns before the folder is usable: the outcome comes later as the started or the error
    // signal, emitted on a platform thread. An error can also be emitted during this call, when
    // the state property is not found. The root path is read from params() of this object, not
    // from the argument, so it has to be set by now.
    d->registerFolder(params);
}

namespace {
    constexpr HRESULT fileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    constexpr HRESULT pathNotFound = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    constexpr HRESULT notACloudFile = HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE);
    constexpr HRESULT sharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    constexpr HRESULT cannotBreakOplock = HRESULT_FROM_WIN32(ERROR_CANNOT_BREAK_OPLOCK);

    QString formatted(qint32 error)
    {
        return Utility::formatWinError(error);
    }

    CF_PIN_STATE cfPinState(PinState state)
    {
        switch (state) {
        case PinState::Inherited:
            return CF_PIN_STATE_INHERIT;
        case PinState::AlwaysLocal:
            return CF_PIN_STATE_PINNED;
        case PinState::OnlineOnly:
            return CF_PIN_STATE_UNPINNED;
        case PinState::Unspecified:
            break;
        }
        // Reached for Unspecified and for a value outside the enum, so the platform is not given
        // an arbitrary number.
        return CF_PIN_STATE_UNSPECIFIED;
    }

    // A replaced file passes its pin on, but never a state that would keep the
    // new file from being synced or free it right after its download.
    void propagatePinState(const QString &target, const QString &source)
    {
        const auto info = CfAPIUtil::tryGetInfo(source);
        if (!info) {
            // A source that is no cloud file has no pin to pass on. That is ordinary and not worth
            // a warning.
            if (info.error() != notACloudFile) {
                qCWarning(lcVfsWin) << Q_FUNC_INFO << ": couldn't get info for" << source << formatted(info.error());
            }
            return;
        }
        CF_PIN_STATE state = info->PinState;
        // A pinned source hands on PINNED and an inheriting one INHERIT, while an excluded or
        // unpinned one gives UNSPECIFIED.
        if (state == CF_PIN_STATE_EXCLUDED || state == CF_PIN_STATE_UNPINNED) {
            state = CF_PIN_STATE_UNSPECIFIED;
        }
        // A target that cannot be opened is passed over silently, and a failed write below is only
        // logged: the conversion is done by then and is not undone for a lost pin.
        const auto handle = CfAPIUtil::openHandle(target, WRITE_DAC);
        if (!handle) {
            return;
        }
        const HRESULT hr = CfSetPinState(*handle, state, CF_SET_PIN_FLAG_NONE, nullptr);
        if (FAILED(hr)) {
            qCWarning(lcVfsWin) << Q_FUNC_INFO << ": couldn't write pin state to file" << formatted(hr);
        }
    }

    // Turns an ordinary file into an in-sync placeholder that carries the item's file id. Ok does
    // not prove that a conversion took place: a file that is a placeholder already is left as it
    // is, its pin included, and a missing file gives Ok as well. updateMetadata() notices the
    // missing one when it opens the path again.
    Result<Vfs::ConvertToPlaceholderResult, QString> convertToPlaceholder(const QString &path, const SyncFileItem &item, const QString &replacesFile)
    {
        const QString longPath = FileSystem::longWinPath(path);
        const auto info = CfAPIUtil::tryGetInfo(longPath);
        if (info || info.error() == fileNotFound) {
            return Vfs::ConvertToPlaceholderResult::Ok;
        }
        // An unexpected error is logged but does not end the attempt; the open below decides.
        if (info.error() != notACloudFile) {
            qCWarning(lcVfsWin) << Q_FUNC_INFO << ": couldn't get info for" << path << formatted(info.error());
        }
        HANDLE rawHandle = INVALID_HANDLE_VALUE;
        const std::wstring widePath = longPath.toStdWString();
        const HRESULT opened = CfOpenFileWithOplock(widePath.c_str(), CF_OPEN_FILE_FLAG_EXCLUSIVE, &rawHandle);
        if (FAILED(opened)) {
            const QString text = QStringLiteral("CfOpenWithOplock error %1 %2").arg(path, formatted(opened));
            qCWarning(lcVfsWin) << text;
            // Somebody else holding the file is a passing condition. It is returned as Locked,
            // which is a value and not an error of the Result, so a caller has to test for it
            // separately.
            if (opened == cannotBreakOplock || opened == sharingViolation) {
                return Vfs::ConvertToPlaceholderResult::Locked;
            }
            return text;
        }
        // A handle from CfOpenFileWithOplock has to be closed with CfCloseHandle and not with
        // CloseHandle, hence the deleter.
        const Utility::Handle handle(rawHandle, [](HANDLE h) { CfCloseHandle(h); });
        USN usn = 0;
        const HRESULT converted = CfConvertToPlaceholder(handle, item._fileId.constData(), static_cast<DWORD>(item._fileId.size()),
            CF_CONVERT_FLAG_MARK_IN_SYNC, &usn, nullptr);
        if (FAILED(converted)) {
            const QString text = QStringLiteral("CfConvertToPlaceholder error %1 %2").arg(path, formatted(converted));
            qCWarning(lcVfsWin) << text;
            return text;
        }
        if (!replacesFile.isEmpty()) {
            propagatePinState(longPath, replacesFile);
            VfsWinPlatform::takeOverReplacedFileAccess(path, replacesFile);
        }
        return Vfs::ConvertToPlaceholderResult::Ok;
    }
}

Result<void, QString> VfsWin::createPlaceholder(const SyncFileItem &item)
{
    FILE_BASIC_INFO basicInfo;
    basicInfo.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // All four times get the item's modification time, so that a new placeholder does not show the
    // moment of its local creation.
    Utility::UnixTimeToLargeIntegerFiletime(item._modtime, &basicInfo.CreationTime);
    basicInfo.LastAccessTime = basicInfo.CreationTime;
    basicInfo.LastWriteTime = basicInfo.CreationTime;
    basicInfo.ChangeTime = basicInfo.CreationTime;
    return d->createPlaceholderInternal(item, basicInfo);
}

bool VfsWin::needsMetadataUpdate(const SyncFileItem &item)
{
    const auto handle = CfAPIUtil::openHandle(params().localRootPath + item._file);
    if (!handle) {
        return false;
    }
    // True for an entry that opens but yields no placeholder info, such as an ordinary file. One
    // that cannot be opened, a missing one included, gives false, the same answer as a proper
    // placeholder.
    return !CfAPIUtil::getPlaceholderInfo(*handle);
}

bool VfsWin::isDehydratedPlaceholder(const QString &filePath)
{
    const auto handle = CfAPIUtil::openHandle(filePath);
    if (!handle) {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tagInfo;
    if (!GetFileInformationByHandleEx(*handle, FileAttributeTagInfo, &tagInfo, sizeof(tagInfo))) {
        return false;
    }
    const auto state = CfGetPlaceholderStateFromAttributeTag(tagInfo.FileAttributes, tagInfo.ReparseTag);
    // Either bit is enough, so a placeholder with part of its content on disk counts as dehydrated
    // just like one with none.
    return state != CF_PLACEHOLDER_STATE_NO_STATES && (state & (CF_PLACEHOLDER_STATE_PARTIAL | CF_PLACEHOLDER_STATE_PARTIALLY_ON_DISK));
}

// True means that entry->type has been set. On false the entry is untouched and its type is left
// to the caller.
bool VfsWin::classifyDirectoryEntry(csync_file_stat_t *entry, WIN32_FIND_DATAW *findData)
{
    if (S_ISDIR(findData->info.st_mode)) {
        entry->type = ItemTypeDirectory;
        return true;
    }
    const auto state = CfGetPlaceholderStateFromFindData(findData);
    // INVALID has to be tested by itself: it has all bits set and would pass the placeholder mask.
    if (state == CF_PLACEHOLDER_STATE_INVALID || !(state & CF_PLACEHOLDER_STATE_PLACEHOLDER)) {
        return false; // an ordinary file: no need to read its attributes
    }
    const std::wstring widePath = findData->path.toStdWString();
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    // The file can vanish between the listing and this call. It is then classified from its state
    // alone, with no attributes.
    const auto type = CfAPIUtil::itemTypeOfPlaceholder(state, attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes);
    if (!type) {
        return false;
    }
    entry->type = *type;
    return true;
}

bool VfsWin::setPinState(const QString &relativePath, PinState state)
{
    const QString path = params().localRootPath + relativePath;
    const auto handle = CfAPIUtil::openHandle(path, WRITE_DAC);
    if (!handle) {
        // A missing path has no pin of its own, which is what Inherited asks for, so that counts
        // as done. Any other state on a missing path is a failure.
        if (state == PinState::Inherited && (handle.error() == pathNotFound || handle.error() == fileNotFound)) {
            return true;
        }
        qCWarning(lcVfsWin) << Q_FUNC_INFO << ": could not make handle for" << path << formatted(handle.error());
        return false;
    }
    // For a folder the state is written to everything below it too, replacing the pins set there.
    const HRESULT hr = CfSetPinState(*handle, cfPinState(state), CF_SET_PIN_FLAG_RECURSE, nullptr);
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << Q_FUNC_INFO << ": could not set pin state on" << path << formatted(hr);
        return false;
    }
    return true;
}

Optional<PinState> VfsWin::pinState(const QString &relativePath)
{
    FILE_BASIC_INFO info;
    // An empty result means that the attributes could not be read, not that the file has no pin.
    if (!CfAPIUtil::getBasicInfo(params().localRootPath + relativePath, &info)) {
        return {};
    }
    return CfAPIUtil::pinStateFromAttributes(info.FileAttributes);
}

Vfs::AvailabilityResult VfsWin::availability(const QString &relativeFolderPath)
{
    // The journal answers first, not the disk. Rows of both kinds give Mixed, only dehydrated ones
    // AllDehydrated, and none at all NoRecords. Just when all rows are hydrated is the platform
    // asked, which can turn AllHydrated into AlwaysLocal.
    const auto rows = params().journal->hasHydratedOrDehydratedFiles(relativeFolderPath.toUtf8());
    if (!rows) {
        return AvailabilityError::JournalUnreadable;
    }
    if (rows->hasDehydrated) {
        return rows->hasHydrated ? VfsItemAvailability::Mixed : VfsItemAvailability::AllDehydrated;
    }
    if (!rows->hasHydrated) {
        return AvailabilityError::NoRecords;
    }
    return d->availabilityOfHydrated(relativeFolderPath);
}

void VfsWin::fileStatusChanged(const QString &systemFileName, SyncFileStatus fileStatus)
{
    const auto info = CfAPIUtil::tryGetInfo(systemFileName);
    if (!info) {
        const HRESULT error = info.error();
        // Files that are gone or are no placeholders have no state to keep up to date, so they are
        // left without a warning.
        if (error != fileNotFound && error != pathNotFound && error != notACloudFile) {
            qCWarning(lcVfsWin) << Q_FUNC_INFO << ": could not retrieve placeholder info for" << systemFileName << formatted(error);
        }
        return;
    }
    const bool excluded = fileStatus.tag() == SyncFileStatus::StatusExcluded;
    const bool pinExcluded = info->PinState == CF_PIN_STATE_EXCLUDED;
    const bool upToDate = fileStatus.tag() == SyncFileStatus::StatusUpToDate;
    const bool inSync = info->InSyncState == CF_IN_SYNC_STATE_IN_SYNC;
    // Nothing to write, so no writable handle is opened. The in-sync state does not count for an
    // excluded file. An up-to-date file with an inherited pin that is marked in sync ends here;
    // the same file marked not in sync goes on, skips the pin step and has its in-sync state set.
    if ((excluded && pinExcluded) || (!excluded && !pinExcluded && upToDate == inSync)) {
        return;
    }
    const auto handle = CfAPIUtil::openHandle(systemFileName, WRITE_DAC);
    if (!handle) {
        qCCritical(lcVfsWin) << "Error setting file sync status: could not make writable handle for" << systemFileName << ":" << formatted(handle.error());
        return;
    }
    // A file that is no longer excluded gets INHERIT; a pin it had before the exclusion is not
    // brought back. If this step fails, the in-sync state is left alone.
    if (excluded != pinExcluded) {
        const HRESULT hr = CfSetPinState(*handle, excluded ? CF_PIN_STATE_EXCLUDED : CF_PIN_STATE_INHERIT, CF_SET_PIN_FLAG_RECURSE, nullptr);
        if (FAILED(hr)) {
            qCCritical(lcVfsWin) << "Error setting sync exclusion state for" << systemFileName << ":" << formatted(hr);
            return;
        }
    }
    if (!excluded) {
        const HRESULT hr = CfSetInSyncState(*handle, upToDate ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC, CF_SET_IN_SYNC_FLAG_NONE, nullptr);
        if (FAILED(hr)) {
            qCCritical(lcVfsWin) << "Error setting file in-sync state for" << systemFileName << ":" << formatted(hr);
        }
    }
}

namespace {
    // What a download writes into the placeholder: size and times, and the read-only
    // attribute when the server lets nobody change the file. An upload writes none of it.
    Result<CF_FS_METADATA, QString> metadataOf(const SyncFileItem &item, const QString &filePath)
    {
        // Zeroed, because not all fields are filled below: an upload returns the block as it is,
        // and a download leaves CreationTime zero, and the attributes too unless the file becomes
        // read-only.
        CF_FS_METADATA metadata = {};
        if (item._direction != SyncFileItem::Down) {
            return metadata;
        }
        metadata.FileSize.QuadPart = item._size;
        Utility::UnixTimeToLargeIntegerFiletime(item._modtime, &metadata.BasicInfo.LastWriteTime);
        metadata.BasicInfo.LastAccessTime = metadata.BasicInfo.LastWriteTime;
        metadata.BasicInfo.ChangeTime = metadata.BasicInfo.LastWriteTime;
        // Null permissions are not taken as a ban on writing, and folders do not get the
        // attribute.
        if (!item.isDirectory() && !item._remotePerm.isNull() && !item._remotePerm.hasPermission(RemotePermissions::MayWrite)) {
            FILE_BASIC_INFO basicInfo;
            const auto read = CfAPIUtil::getBasicInfo(filePath, &basicInfo);
            if (!read) {
                return formatted(read.error());
            }
            // The step exists to make the file read-only: the bit is added to
            // what the file has, not the only one kept.
            metadata.BasicInfo.FileAttributes = basicInfo.FileAttributes | FILE_ATTRIBUTE_READONLY;
        }
        return metadata;
    }

    HRESULT updatePlaceholder(const Utility::Handle &handle, const SyncFileItem &item, const CF_FS_METADATA &metadata)
    {
        // Just an item to be dehydrated is marked in sync and loses its content in this same call.
        // For the others the call leaves the in-sync mark alone.
        const auto flags = item._type == ItemTypeVirtualFileDehydration ? static_cast<CF_UPDATE_FLAGS>(CF_UPDATE_FLAG_MARK_IN_SYNC | CF_UPDATE_FLAG_DEHYDRATE)
                                                                         : CF_UPDATE_FLAG_NONE;
        return CfUpdatePlaceholder(handle, &metadata, item._fileId.constData(), static_cast<DWORD>(item._fileId.size()), nullptr, 0, flags, nullptr, nullptr);
    }
}

Result<Vfs::ConvertToPlaceholderResult, QString> VfsWin::updateMetadata(const SyncFileItem &item, const QString &filePath, const QString &replacesFile)
{
    // Mostly the file is a placeholder already: the update itself tells so,
    // without asking first. Any other file is converted first, with no handle
    // of ours open on it meanwhile, and updated then.
    auto handle = CfAPIUtil::openHandle(filePath, WRITE_DAC);
    std::optional<CF_FS_METADATA> metadata;
    // Also stands for a failed first open, which then goes straight to the conversion. For an
    // ordinary file that opens, the first update returns this same code, the handle is closed, the
    // file is converted and opened again, and the second update writes the metadata.
    HRESULT hr = notACloudFile;
    if (handle) {
        const auto wanted = metadataOf(item, filePath);
        if (!wanted) {
            return wanted.error();
        }
        metadata = *wanted;
        hr = updatePlaceholder(*handle, item, *metadata);
    }
    if (hr == notACloudFile) {
        handle = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE); // closes ours before the conversion opens the file
        const auto converted = convertToPlaceholder(filePath, item, replacesFile);
        // With Locked, no metadata has been written.
        if (!converted || *converted == ConvertToPlaceholderResult::Locked) {
            return converted;
        }
        handle = CfAPIUtil::openHandle(filePath, WRITE_DAC);
        if (!handle) {
            return formatted(handle.error());
        }
        // Missing just when the first open failed. Otherwise the values worked out before the
        // conversion are used again.
        if (!metadata) {
            const auto wanted = metadataOf(item, filePath);
            if (!wanted) {
                return wanted.error();
            }
            metadata = *wanted;
        }
        hr = updatePlaceholder(*handle, item, *metadata);
    }
    // Comes after the update, when the file is known to be a placeholder. The result replaces hr,
    // so a failure here fails the whole call although the metadata is already written.
    if (SUCCEEDED(hr) && uploadedFromAPlaceholderWithoutContent(item, filePath)) {
        hr = CfConvertToPlaceholder(*handle, item._fileId.constData(), static_cast<DWORD>(item._fileId.size()), CF_CONVERT_FLAG_MARK_IN_SYNC, nullptr, nullptr);
    }
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << Q_FUNC_INFO << filePath << formatted(hr);
        return formatted(hr);
    }
    return ConvertToPlaceholderResult::Ok;
}

bool VfsWin::uploadedFromAPlaceholderWithoutContent(const SyncFileItem &item, const QString &filePath)
{
    // Bytes its owner wrote into a placeholder without its content went up as the
    // file: they are its whole content now, as the platform's fill before the
    // write would have made them, and the placeholder says so.
    return item._direction == SyncFileItem::Up && item._type == ItemTypeFile && isDehydratedPlaceholder(filePath)
        && FileSystem::holdsDataOnDisk(filePath);
}

} // namespace VXS
