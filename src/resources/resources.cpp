#include "resources.h"

#include "fontfallback.h"
#include "lazyiconengine.h"
#include "template.h"
#include "themewatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtGui/QFontDatabase>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>

#include <algorithm>
#include <array>

Q_LOGGING_CATEGORY(lcResources, "sync.resources", QtInfoMsg)

namespace VXS::Resources {

namespace {
    const QString brandedRoot = QStringLiteral(":/client/Pavoro/theme");
    const QString vanillaRoot = QStringLiteral(":/client/Tessaryn/theme");

    // Sizes of the bitmaps a theme may carry as "<key>-<size>.png".
    constexpr std::array<int, 9> bitmapSizes = {16, 22, 32, 48, 64, 128, 256, 512, 1024};
    // Below this size a missing bitmap is left out rather than scaled up.
    constexpr int smallestUpscaledSize = 128;

    /**
     * Icons by key, for the life of the process. A theme change may swap the
     * files an icon should come from, so the cache forgets everything then.
     */
    QMap<QString, QIcon> &iconCache()
    {
        static QMap<QString, QIcon> cache;
        static const bool watching = [] {
            auto *watcher = new ThemeWatcher(QCoreApplication::instance());
            QObject::connect(watcher, &ThemeWatcher::themeChanged, watcher, [] { cache.clear(); }, Qt::DirectConnection);
            return true;
        }();
        Q_UNUSED(watching);
        return cache;
    }

    bool hasTheme(IconType type, const QString &flavor)
    {
        const bool branded = type != VanillaIcon;
        static QMap<std::pair<bool, QString>, bool> memo;
        const auto key = std::make_pair(branded, flavor);
        const auto it = memo.constFind(key);
        if (it != memo.cend()) {
            return it.value();
        }
        const QString path = QStringLiteral("%1/%2/").arg(branded ? brandedRoot : vanillaRoot, flavor);
        const bool exists = QFileInfo(path).isDir();
        memo.insert(key, exists);
        return exists;
    }

    QString sizedBitmap(const QString &key, int size)
    {
        return QStringLiteral("%1-%2.png").arg(key, QString::number(size));
    }

    void addSizedBitmaps(QIcon &icon, const QString &key)
    {
        QString largestFound;
        for (const int size : bitmapSizes) {
            const QString file = sizedBitmap(key, size);
            if (QFileInfo::exists(file)) {
                largestFound = file;
                icon.addFile(file, QSize(size, size), QIcon::Normal, QIcon::Off);
            } else if (size >= smallestUpscaledSize && !largestFound.isEmpty()) {
                qCWarning(lcResources) << "Upscaling:" << largestFound << "to" << size;
                const QPixmap scaled =
                    QPixmap(largestFound).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                icon.addPixmap(scaled, QIcon::Normal, QIcon::Off);
            }
        }
    }

    bool hasSizedBitmaps(const QString &key)
    {
        return std::any_of(bitmapSizes.cbegin(), bitmapSizes.cend(), [&key](int size) { return QFileInfo::exists(sizedBitmap(key, size)); });
    }

    /** An icon of existing picture files, read when a picture of it is first asked for: windows and menus built but not shown read none. */
    QIcon lazyIcon(LazyIconEngine::Loader loader)
    {
        return QIcon(new LazyIconEngine(std::move(loader)));
    }
}

QIcon loadIcon(const QString &flavor, const QString &name, IconType iconType)
{
    const bool vanilla = iconType == VanillaIcon || isVanillaTheme();
    const QString key = QStringLiteral("%1/%2/%3").arg(vanilla ? vanillaRoot : brandedRoot, flavor, name);

    QIcon &cached = iconCache()[key];
    if (!cached.isNull()) {
        return cached;
    }

    const QString svg = key + QStringLiteral(".svg");
    const QString png = key + QStringLiteral(".png");
    if (QFileInfo::exists(svg)) {
        cached = lazyIcon([svg] { return QIcon(svg); });
        return cached;
    }
    if (QFileInfo::exists(png)) {
        cached = lazyIcon([png] { return QIcon(png); });
        return cached;
    }
    if (hasSizedBitmaps(key)) {
        cached = lazyIcon([key] {
            QIcon icon;
            addSizedBitmaps(icon, key);
            return icon;
        });
    }
    if (cached.isNull()) {
        if (!vanilla && iconType == BrandedIconWithFallbackToVanillaIcon) {
            return loadIcon(flavor, name, VanillaIcon);
        }
        qCWarning(lcResources) << "Failed to locate the icon" << key;
    }
    return cached;
}

QIcon themeIcon(const QString &name, IconType iconType)
{
    const QString flavor = isUsingDarkTheme() && hasDarkTheme() ? QStringLiteral("dark") : QStringLiteral("colored");
    return loadIcon(flavor, name, iconType);
}

QIcon themeUniversalIcon(const QString &name, IconType iconType)
{
    return loadIcon(QStringLiteral("universal"), name, iconType);
}

bool hasDarkTheme()
{
    // Equal, not "dark exists": a theme without either set has nothing to mismatch.
    static const bool coloredExists = hasTheme(BrandedIcon, QStringLiteral("colored"));
    static const bool darkExists = hasTheme(BrandedIcon, QStringLiteral("dark"));
    return darkExists == coloredExists;
}

bool hasMonoTheme()
{
    return hasTheme(BrandedIcon, QStringLiteral("white"));
}

bool isVanillaTheme()
{
    return false;
}

bool isUsingDarkTheme()
{
    static const bool forcedDark = qEnvironmentVariableIntValue("TESSARYN_FORCE_DARK_MODE") != 0;
    if (forcedDark) {
        return true;
    }
    // A colour keeps its lightness in 16 bits, where one half is stored as
    // 32768/65535: compare at that precision so that a lightness of 0.5 is dark.
    static const float halfLightness = float(qRound(0.5 * USHRT_MAX)) / float(USHRT_MAX);
    const QColor base = QPalette().brush(QPalette::Current, QPalette::Base).color();
    return base.lightnessF() <= halfLightness;
}

QIcon getCoreIcon(const QString &iconName)
{
    if (iconName.isEmpty()) {
        return {};
    }
    // One picture per look: one drawn for the light look is near invisible on the dark one.
    const bool dark = isUsingDarkTheme();
    QIcon &cached = iconCache()[iconName + (dark ? QStringLiteral("|dark") : QStringLiteral("|light"))];
    if (cached.isNull()) {
        const QString colour = dark ? QStringLiteral("#ADACAB") : QStringLiteral("#435671");
        const QString svg = Template::renderTemplateFromFile(
            QStringLiteral(":/client/resources/core/%1.svg").arg(iconName), {{QStringLiteral("color"), colour}});
        QPixmap rendered;
        rendered.loadFromData(svg.toUtf8(), "svg");
        cached = QIcon(rendered);
    }
    return cached;
}

QPixmap pixmap(const QSize &requestedSize, const QIcon &icon, QIcon::Mode mode, QSize *usedSize)
{
    QSize size = requestedSize;
    if (!size.isValid()) {
        const QList<QSize> available = icon.availableSizes(QIcon::Normal, QIcon::Off);
        if (available.isEmpty()) {
            // Nothing to size by: asking the icon for a made-up size would
            // hand the provider a picture of arbitrary size.
            if (usedSize) {
                *usedSize = QSize();
            }
            return {};
        }
        size = available.first();
    }
    if (usedSize) {
        *usedSize = size;
    }
    return icon.pixmap(size.expandedTo(QSize(16, 16)), mode, QIcon::Off);
}

bool loadPavoroFonts()
{
    static const QStringList families = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/client/resources/fonts/GoogleSans.ttf"));
        if (id < 0) {
            qCWarning(lcResources) << "Could not load the bundled Khmer font";
            return QStringList();
        }
        return QFontDatabase::applicationFontFamilies(id);
    }();
    if (families.isEmpty()) {
        return false;
    }
    const QString &family = families.first();
    if (!applicationFallbackFontFamilies(QChar::Script_Khmer).contains(family)) {
        addApplicationFallbackFontFamily(QChar::Script_Khmer, family);
    }
    return true;
}

} // namespace VXS::Resources
