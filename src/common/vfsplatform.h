#pragma once

#include <QtCore/QString>

// The platform's answers to whether a folder can hold placeholders.
namespace VXS::VfsPlatform {

/** True when the canonical path is the root of a drive (here: of a mounted file system). */
bool isDriveRoot(const QString &canonicalPath);

/** True when the file system named fileSystem, holding absolutePath, can keep placeholders. */
bool fileSystemSupportsPlaceholders(const QString &absolutePath, const QString &fileSystem);

/** True when absolutePath lies on a drive reached over the network. */
bool isNetworkDrive(const QString &absolutePath, const QString &fileSystem);

} // namespace VXS::VfsPlatform
