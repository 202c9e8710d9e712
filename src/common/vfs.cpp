#include "vfs.h"

#include "asserts.h"
#include "filesystembase.h"
#include "vfsplatform.h"

#include <QtCore/QFileInfo>

namespace VXS {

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

} // namespace VXS
