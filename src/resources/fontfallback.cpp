#include "fontfallback.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

namespace VXS::Resources {

namespace {
    QHash<QChar::Script, QStringList> &fallbackLists()
    {
        static QHash<QChar::Script, QStringList> lists;
        return lists;
    }

    // The families whose text should reach the fallback when its own face has no glyph.
    QStringList substitutedFamilies()
    {
        QStringList families = {QGuiApplication::font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
        families.removeAll(QString());
        families.removeDuplicates();
        return families;
    }
}

QStringList applicationFallbackFontFamilies(QChar::Script script)
{
    return fallbackLists().value(script);
}

void addApplicationFallbackFontFamily(QChar::Script script, const QString &family)
{
    if (family.isEmpty()) {
        return;
    }
    QStringList &list = fallbackLists()[script];
    list.removeAll(family);
    list.prepend(family);
    for (const QString &base : substitutedFamilies()) {
        if (base != family) {
            QFont::insertSubstitution(base, family);
        }
    }
}

} // namespace VXS::Resources
