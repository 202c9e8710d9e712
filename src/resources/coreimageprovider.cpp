/*
 * Turns an image id from QML into a pixmap: the id is decoded to a theme, a name and an enabled
 * flag, the theme selects the icon lookup, and the shared pixmap() helper settles the size and
 * reports it back.
 */
#include "coreimageprovider.h"

#include "qmlresources.h"
#include "resources.h"

namespace VXS::Resources {

namespace {
    QIcon iconForTheme(const QMLResources::Icon &decoded)
    {
        if (decoded.theme == QLatin1String("core")) {
            return getCoreIcon(decoded.icon);
        }
        if (decoded.theme == QLatin1String("universal")) {
            return themeUniversalIcon(decoded.icon, BrandedIcon);
        }
        // Any other theme text is no flavour: themeIcon picks dark or coloured itself.
        return themeIcon(decoded.icon, BrandedIconWithFallbackToVanillaIcon);
    }
}

CoreImageProvider::CoreImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

CoreImageProvider::~CoreImageProvider() = default;

QPixmap CoreImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    // An undecodable id gives empty names and false, so it ends in themeIcon with an empty name
    // and the disabled mode.
    const QMLResources::Icon decoded = QMLResources::parseIcon(id);
    return pixmap(requestedSize, iconForTheme(decoded), decoded.enabled ? QIcon::Normal : QIcon::Disabled, size);
}

} // namespace VXS::Resources
