// A placeholder whose content is not on disk has no permission bits here, and
// a download is given the permissions of the file it replaces: without the mode
// the placeholder kept, the downloaded file would be closed to everyone.

#include "vfswinplatform.h"

#include "plugins/vfs/win/cfapi/placeholderaccess.h"

namespace VXS::VfsWinPlatform {

void takeOverReplacedFileAccess(const QString &file, const QString &replaced)
{
    PlaceholderAccess::takeOverKeptMode(file, replaced);
}

} // namespace VXS::VfsWinPlatform
