/*
 * Holds the part of a virtual-files backend that does not depend on the platform: the mode's text
 * form, the check whether a folder can use it, the start, and the journal work. start() must come
 * first, because the journal methods reach the database through params(), which enforces that
 * parameters are stored. Availability and pin states are worked out from journal rows alone, while
 * the wipe also looks at the disk and asks the backend's own isDehydratedPlaceholder().
 */
#include "vfs.h"

#include "asserts.h"
#include "filesystembase.h"
#include "syncjournaldb.h"
#include "vfsplatform.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

Q_LOGGING_CATEGORY(lcVfs, "sync.vfs", QtInfoMsg)

VfsSetupParams::VfsSetupParams(Account *account, const QUrl &baseUrl, SyncEngine *syncEngine)
    : account(account)
    , _baseUrl(baseUrl)
    , _syncEngine(syncEngine)
{
}

Vfs::Vfs(QObject *parent)
    : QObject(parent)
{
}

Vfs::~Vfs() = default;

Vfs::Mode Vfs::modeFromString(const QString &text)
{
    if (text == QLatin1String("wincfapi")) {
        return WindowsCfApi;
    }
    return Off;
}

QString Utility::enumToString(Vfs::Mode mode)
{
    switch (mode) {
    case Vfs::WindowsCfApi:
        return QStringLiteral("wincfapi");
    case Vfs::Off:
        break;
    }
    return QStringLiteral("off");
}

QString Vfs::pathSupportDetail(const QString &path, Mode mode)
{
    if (mode != WindowsCfApi) {
        return {};
    }
    const QFileInfo info(path);
    // The canonical path has symbolic links resolved, so a link that leads to a drive root is
    // refused as well.
    if (VfsPlatform::isDriveRoot(info.canonicalFilePath())) {
        return tr("The Virtual filesystem feature does not support a drive as sync root");
    }
    const QString absolutePath = info.absoluteFilePath();
    const QString fileSystem = FileSystem::fileSystemForPath(absolutePath);
    if (!VfsPlatform::fileSystemSupportsPlaceholders(absolutePath, fileSystem)) {
        return tr("The Virtual filesystem feature requires a NTFS file system, %1 is using %2").arg(path, fileSystem);
    }
    if (VfsPlatform::isNetworkDrive(absolutePath, fileSystem)) {
        return tr("The Virtual filesystem feature is not supported on network drives");
    }
    return {};
}

void Vfs::start(const VfsSetupParams &params)
{
    // Stored before startImpl() runs, so the backend can already call params() there. Another
    // start replaces the object, which ends the life of references handed out earlier.
    _params = std::make_unique<VfsSetupParams>(params);
    startImpl(*_params);
}

const VfsSetupParams &Vfs::params() const
{
    VX_ENFORCE_X(_params, "the parameters of a virtual-files backend are read before it was started");
    return *_params;
}

namespace {
    // A journal path from a damaged file could climb out of the folder; nothing
    // outside the folder is ours to remove.
    bool staysInsideFolder(const QString &localRootPath, const QString &localPath)
    {
        // The added slash keeps siblings out: with root "/a/Sync", "/a/Sync2/x" fails the prefix
        // test. Cleaning resolves ".." first, so "/a/Sync/../x" becomes "/a/x" and fails too.
        const QString root = QDir::cleanPath(localRootPath) + QLatin1Char('/');
        return QDir::cleanPath(localPath).startsWith(root);
    }
}

void Vfs::wipeDehydratedVirtualFiles()
{
    if (mode() == Vfs::Off) {
        return;
    }
    auto *journal = params().journal;

    // Gathered first, so that no row is deleted under the statement that lists them.
    QList<QByteArray> dehydratedPaths;
    journal->getFilesBelowPath(QByteArray(), [&dehydratedPaths](const SyncJournalFileRecord &record) {
        if (record._type == ItemTypeVirtualFile || record._type == ItemTypeVirtualFileDownload) {
            dehydratedPaths.append(record._path);
        }
    });

    for (const auto &path : std::as_const(dehydratedPaths)) {
        qCDebug(lcVfs) << "Removing db record for dehydrated file" << path;
        // The row goes before the checks below, so a record is dropped even when its path is
        // refused or has no file on disk.
        journal->deleteFileRecord(QString::fromUtf8(path));

        const QString localPath = params().localRootPath + QString::fromUtf8(path);
        if (!staysInsideFolder(params().localRootPath, localPath)) {
            qCWarning(lcVfs) << "Not looking for a placeholder outside the sync folder" << path;
            continue;
        }
        // A hydrated or ordinary file may have taken this path since the record was written; its
        // content must stay, so only a dehydrated placeholder is removed.
        if (!QFileInfo::exists(localPath) || !isDehydratedPlaceholder(localPath)) {
            continue;
        }
        qCDebug(lcVfs) << "Removing local dehydrated placeholder" << path;
        FileSystem::remove(localPath);
    }

    // Reached even when no row was deleted, but not in Off mode, which returns at the top.
    journal->forceRemoteDiscoveryNextSync();
}

Vfs::AvailabilityResult Vfs::availabilityInDb(const QString &folderPath)
{
    const QByteArray path = folderPath.toUtf8();
    auto pinStates = params().journal->internalPinStates();
    const auto pin = pinStates.effectiveForPathRecursive(path);
    const auto hydration = params().journal->hasHydratedOrDehydratedFiles(path);
    if (!hydration) {
        return AvailabilityError::JournalUnreadable;
    }

    // The pin state only refines a uniform result. Both kinds below the folder give Mixed whatever
    // the pin, and dehydrated files under an AlwaysLocal pin give AllDehydrated.
    if (hydration->hasDehydrated) {
        if (hydration->hasHydrated) {
            return VfsItemAvailability::Mixed;
        }
        if (pin && *pin == PinState::OnlineOnly) {
            return VfsItemAvailability::OnlineOnly;
        }
        return VfsItemAvailability::AllDehydrated;
    }
    if (hydration->hasHydrated) {
        if (pin && *pin == PinState::AlwaysLocal) {
            return VfsItemAvailability::AlwaysLocal;
        }
        return VfsItemAvailability::AllHydrated;
    }
    return AvailabilityError::NoRecords;
}

Optional<PinState> Vfs::pinStateInDb(const QString &folderPath)
{
    return params().journal->internalPinStates().effectiveForPath(folderPath.toUtf8());
}

bool Vfs::setPinStateInDb(const QString &folderPath, PinState state)
{
    const QByteArray path = folderPath.toUtf8();
    auto pinStates = params().journal->internalPinStates();
    // Wiping covers the path itself, so it has to come before setForPath() or the new state would
    // be lost. For Inherited the wipe is all that is needed.
    pinStates.wipeForPathAndBelow(path);
    if (state != PinState::Inherited) {
        pinStates.setForPath(path, state);
    }
    return true;
}

} // namespace VXS
