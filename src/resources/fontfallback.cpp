#include "fontfallback.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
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

namespace {
    // The toolkit draws with the substitutes of a family it does not hold
    // itself. A generic alias ("Sans Serif") is such a family: its substitutes
    // must begin with the face the alias stands for, or the fallback face would
    // draw every text instead of only what the face lacks.
    void substituteBehind(const QString &base, const QString &family)
    {
        const QString face = QFontInfo(QFont(base)).family();
        if (face.isEmpty() || face.compare(base, Qt::CaseInsensitive) == 0 || face == family) {
            QFont::insertSubstitution(base, family);
            return;
        }
        QStringList substitutes = QFont::substitutes(base);
        substitutes.removeAll(face);
        substitutes.removeAll(family);
        substitutes.prepend(face);
        substitutes.append(family);
        QFont::removeSubstitutions(base);
        QFont::insertSubstitutions(base, substitutes);
        QFont::insertSubstitution(face, family);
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
            substituteBehind(base, family);
        }
    }
}

} // namespace VXS::Resources
