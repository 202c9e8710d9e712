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
    /**
     * Whether any program's open of a placeholder of mode fills it, so that other
     * programs read its content. The plug-in says so in its metadata
     * ("hydratesOnOpen"); one that does not say is taken to, as the platform's
     * own placeholders do. False for a mode whose plug-in is not available.
     */
    bool hydratesOnOpen(Vfs::Mode mode) const;
    /**
     * Whether a new folder uses virtual files unless the user chooses otherwise:
     * only where they are available and other programs can open them.
     */
    bool virtualFilesByDefault() const;
    /** A new backend from the plug-in of mode, owned by the caller; null on failure. */
    std::unique_ptr<Vfs> createVfsFromPlugin(Vfs::Mode mode) const;

private:
    struct PluginAnswer
    {
        bool available = false;
        bool hydratesOnOpen = false;
    };

    const PluginAnswer &answerFor(Vfs::Mode mode) const;
    static PluginAnswer checkPlugin(const QString &name);

    mutable QMap<Vfs::Mode, PluginAnswer> _pluginCache;
};

} // namespace VXS
