#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QObject>

namespace VXS {

/**
 * Pin states say where the content of a file or folder should live; the
 * availability says where the content of a folder's files lives now.
 */
namespace PinStateEnums {
    Q_NAMESPACE_EXPORT(TESSARYN_CSYNC_EXPORT)

    /** Stored as its number in the journal; the numbers never change. */
    enum class PinState {
        /** Takes the pin state of the parent. */
        Inherited = 0,
        /** The content stays on disk. */
        AlwaysLocal = 1,
        /** The content stays on the server only; the local item is a placeholder. */
        OnlineOnly = 2,
        /** No preference. */
        Unspecified = 3,
    };
    Q_ENUM_NS(PinState)

    /** Where the contents of a folder are, as menus and views show it. */
    enum class VfsItemAvailability {
        /** Pinned to stay local, and all hydrated. */
        AlwaysLocal = 0,
        /** All hydrated, without a pin that keeps it so. */
        AllHydrated = 1,
        /** Some hydrated and some dehydrated files. */
        Mixed = 2,
        /** All dehydrated, without a pin that keeps it so. */
        AllDehydrated = 3,
        /** Pinned online-only, and all dehydrated. */
        OnlineOnly = 4,
    };
    Q_ENUM_NS(VfsItemAvailability)
}
using namespace PinStateEnums;

namespace Utility {
    /** "Always available locally", ...; AllDehydrated and OnlineOnly read the same to the user. */
    TESSARYN_CSYNC_EXPORT QString enumToDisplayName(VfsItemAvailability availability);
}

} // namespace VXS
