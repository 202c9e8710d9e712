// Placeholders here are sparse files with extended attributes in the "user"
// namespace, so a local file system qualifies when it keeps those; a mount
// point stands for a drive root, and network file systems for network drives.

#include "vfsplatform.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>

#include <cerrno>
#include <sys/xattr.h>

namespace VXS::VfsPlatform {

namespace {
    bool isNetworkFileSystem(const QString &fileSystem)
    {
        static const QStringList prefixes = {
            QStringLiteral("nfs"), QStringLiteral("cifs"), QStringLiteral("smb"), QStringLiteral("fuse.sshfs"),
            QStringLiteral("9p"), QStringLiteral("ceph"), QStringLiteral("davfs"), QStringLiteral("fuse.davfs"),
            QStringLiteral("afs"), QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs"), QStringLiteral("lustre"),
        };
        for (const auto &prefix : prefixes) {
            if (fileSystem.startsWith(prefix, Qt::CaseInsensitive)) {
                return true;
            }
        }
        return false;
    }

    // File systems known to keep no extended attributes, named as the volume
    // query names them.
    bool isFatFileSystem(const QString &fileSystem)
    {
        static const QStringList names = {
            QStringLiteral("FAT"), QStringLiteral("FAT12"), QStringLiteral("FAT16"), QStringLiteral("FAT32"),
            QStringLiteral("exFAT"), QStringLiteral("vfat"), QStringLiteral("msdos"),
        };
        return names.contains(fileSystem, Qt::CaseInsensitive);
    }

    QString nearestExistingPath(QString path)
    {
        while (!QFileInfo::exists(path)) {
            const QString parent = QFileInfo(path).absolutePath();
            if (parent == path) {
                break;
            }
            path = parent;
        }
        return path;
    }

    // Reading an attribute that nobody set fails with "no data" where the
    // namespace is kept, and with "not supported" where it is not; nothing is
    // written.
    bool keepsUserExtendedAttributes(const QString &path)
    {
        const QByteArray nativePath = QFile::encodeName(nearestExistingPath(path));
        if (::getxattr(nativePath.constData(), "user.tessaryn.probe", nullptr, 0) >= 0) {
            return true;
        }
        return errno != ENOTSUP;
    }
}

bool isDriveRoot(const QString &canonicalPath)
{
    if (canonicalPath.isEmpty()) {
        return false;
    }
    const QStorageInfo storage(canonicalPath);
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == QDir::cleanPath(canonicalPath);
}

bool fileSystemSupportsPlaceholders(const QString &absolutePath, const QString &fileSystem)
{
    if (fileSystem == QLatin1String("NTFS")) {
        return true;
    }
    // What a share's server keeps is not ours to probe; such a folder is
    // refused as a network drive instead.
    if (isNetworkFileSystem(fileSystem)) {
        return true;
    }
    if (fileSystem.isEmpty() || isFatFileSystem(fileSystem)) {
        return false;
    }
    return keepsUserExtendedAttributes(absolutePath);
}

bool isNetworkDrive(const QString &absolutePath, const QString &fileSystem)
{
    Q_UNUSED(absolutePath)
    return isNetworkFileSystem(fileSystem);
}

} // namespace VXS::VfsPlatform
