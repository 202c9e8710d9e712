#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QSet>
#include <QtCore/QString>

class QCoreApplication;

namespace VXS::Translations {

/**
 * Replaces the client's, the toolkit's and QtKeychain's translators by those
 * for the language (the system's first user-interface language when empty)
 * and makes it the default locale. Returns the language code in force after
 * the edition's mapping, or an empty text when there is no application.
 */
TESSARYN_GUI_EXPORT QString installLanguage(const QString &language, QCoreApplication *app = nullptr);

/** The language codes for which the client has a translation file. */
TESSARYN_GUI_EXPORT QSet<QString> listAvailableTranslations();

TESSARYN_GUI_EXPORT QString translationsDirectoryPath();
TESSARYN_GUI_EXPORT const QString translationsFilePrefix();
TESSARYN_GUI_EXPORT const QString translationsFileSuffix();

/** The edition's language for a locale name: "km", "zh_CN" or, for everything else, "en_US". */
TESSARYN_GUI_EXPORT QString pavoroLocale(QString localeName);

} // namespace VXS::Translations
