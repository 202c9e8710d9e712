#pragma once

#include <QtCore/QString>

// What a placeholder carries on this platform beyond what the Cloud Files calls pass on.
namespace VXS::VfsWinPlatform {

/**
 * Passes on to file, which replaces the placeholder replaced, what the platform
 * keeps of the replaced file apart from its pin state: here the permission bits
 * that a placeholder without its content keeps for the day its content is back.
 */
void takeOverReplacedFileAccess(const QString &file, const QString &replaced);

} // namespace VXS::VfsWinPlatform
