#include "vfs.h"

#include "asserts.h"
#include "filesystembase.h"
#include "syncjournaldb.h"
#include "vfsplatform.h"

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
    _params = std::make_unique<VfsSetupParams>(params);
    startImpl(*_params);
}

const VfsSetupParams &Vfs::params() const
{
    VX_ENFORCE_X(_params, "the parameters of a virtual-files backend are read before it was started");
    return *_params;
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
    pinStates.wipeForPathAndBelow(path);
    if (state != PinState::Inherited) {
        pinStates.setForPath(path, state);
    }
    return true;
}

} // namespace VXS
