#pragma once

#include "tessaryncsynclib.h"
#include "vfs.h"

#include <QtCore/QMap>

#include <memory>

namespace VXS {

/**
 * Finds, checks and loads the virtual-files plug-in of each mode, and asks it
 * for backends. A plug-in qualifies when its interface id, type and version
 * match this client; the answer is kept for the life of the process, so a
 * plug-in that failed once is not tried again until the client restarts.
 *
 * Use from the UI thread only.
 */
class TESSARYN_CSYNC_EXPORT VfsPluginManager
{
public:
    /** The process's manager, created on first use and never deleted. */
    static const VfsPluginManager &instance();

    /** True when the plug-in of mode exists, passes the checks and loads. */
    bool isVfsPluginAvailable(Vfs::Mode mode) const;
    /** WindowsCfApi when its plug-in is available, else Off. */
    Vfs::Mode bestAvailableVfsMode() const;
    /** A new backend from the plug-in of mode, owned by the caller; null on failure. */
    std::unique_ptr<Vfs> createVfsFromPlugin(Vfs::Mode mode) const;

private:
    bool checkPlugin(const QString &name) const;

    mutable QMap<Vfs::Mode, bool> _pluginCache;
};

} // namespace VXS
