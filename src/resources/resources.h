#pragma once

#include "tessarynresourceslib.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace VXS {
namespace Resources {
    Q_NAMESPACE_EXPORT(TESSARYN_RESOURCES_EXPORT)

    /** Which theme a themed icon is looked for in. */
    enum IconType {
        BrandedIcon = 0,
        BrandedIconWithFallbackToVanillaIcon = 1,
        VanillaIcon = 2,
    };
    Q_ENUM_NS(IconType)

    /**
     * The icon of that flavour ("colored", "dark", "white", "black", "universal")
     * and name, from the branded or the vanilla theme; a null icon when there is
     * none. Found icons are cached until the platform theme changes.
     */
    TESSARYN_RESOURCES_EXPORT QIcon loadIcon(const QString &flavor, const QString &name, IconType iconType);

    /** The icon in the "dark" flavour when the user interface is dark and the theme has one, else "colored". */
    TESSARYN_RESOURCES_EXPORT QIcon themeIcon(const QString &name, IconType iconType);

    /** Flavour-independent images: application icon, about image, wizard logos. */
    TESSARYN_RESOURCES_EXPORT QIcon themeUniversalIcon(const QString &name, IconType iconType);

    /** Whether the branded theme's dark and coloured sets go together (both present or both absent). */
    TESSARYN_RESOURCES_EXPORT bool hasDarkTheme();

    /** Whether the branded theme has monochrome ("white") icons. */
    TESSARYN_RESOURCES_EXPORT bool hasMonoTheme();

    /** Always false: this build is branded, the vanilla theme is only the fallback. */
    TESSARYN_RESOURCES_EXPORT bool isVanillaTheme();

    /**
     * Whether the user interface is dark: forced by TESSARYN_FORCE_DARK_MODE
     * (read once per process), else a base colour of lightness 0.5 or less.
     */
    TESSARYN_RESOURCES_EXPORT bool isUsingDarkTheme();

    /**
     * The core icon of that name (":/client/resources/core/<name>.svg"), its
     * colour placeholders filled for the current light or dark mode. Cached
     * like the themed icons, so a theme change colours it anew.
     */
    TESSARYN_RESOURCES_EXPORT QIcon getCoreIcon(const QString &iconName);

    /**
     * The icon's pixmap for an image provider: the requested size when valid,
     * else the icon's first size (a null pixmap when it has none); never
     * smaller than 16 x 16. usedSize gets the size before that minimum.
     */
    TESSARYN_RESOURCES_EXPORT QPixmap pixmap(const QSize &requestedSize, const QIcon &icon, QIcon::Mode mode, QSize *usedSize = nullptr);

    /**
     * Installs the bundled font and makes it the fallback for Khmer text.
     * Safe to call repeatedly; the file is added once per process.
     */
    TESSARYN_RESOURCES_EXPORT bool loadPavoroFonts();

} // namespace Resources
} // namespace VXS
