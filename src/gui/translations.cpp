/*
 * Switches the program's language at run time and lists the languages it can offer. The requested
 * or system language is first mapped to a code of the edition. Translators from an earlier call
 * are then taken out, and up to three new ones are loaded from the embedded resources or Qt's own
 * directory and remembered for the next call. Loading and listing share one directory and file
 * prefix, so a change to either affects both.
 */
#include "translations.h"

#include "libsync/theme.h"

#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTranslator>
#include <QtCore/QCoreApplication>

Q_LOGGING_CATEGORY(lcTranslations, "gui.translations", QtInfoMsg)

namespace VXS::Translations {

namespace {
    // The translators this module installed last, one per group.
    QPointer<QTranslator> clientTranslator;
    QPointer<QTranslator> toolkitTranslator;
    QPointer<QTranslator> keychainTranslator;

    void removeTranslator(QPointer<QTranslator> &translator)
    {
        // Translators are children of the application and may have been deleted with it; the
        // QPointer is then null, so nothing is deleted twice.
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        translator = nullptr;
    }

    QString systemLanguage()
    {
        const QStringList languages = QLocale::system().uiLanguages();
        if (languages.isEmpty()) {
            return QStringLiteral("en_US");
        }
        // This toolkit version has no separator argument; its separator is "-".
        return QString(languages.first()).replace(QLatin1Char('-'), QLatin1Char('_'));
    }

    // The Pavoro edition narrows the code to its few languages. Otherwise just the two exact
    // script codes are rewritten, and a code such as "de_AT" comes back unchanged.
    QString mapForEdition(const QString &code)
    {
        if (Theme::instance()->appNameGUI() == QLatin1String("Pavoro")) {
            return pavoroLocale(code);
        }
        if (code == QLatin1String("zh_Hans")) {
            return QStringLiteral("zh_CN");
        }
        if (code == QLatin1String("zh_Hant")) {
            return QStringLiteral("zh_TW");
        }
        return code;
    }

    /** Installs the first of the (file name, directory) candidates that loads with texts; null when none does. */
    QTranslator *installFirstLoadable(QCoreApplication *app, const QList<std::pair<QString, QString>> &candidates)
    {
        auto *translator = new QTranslator(app);
        for (const auto &[fileName, directory] : candidates) {
            // QTranslator::load() also tries shorter names, cut at "_" or ".": for "client_de_AT"
            // it goes on to "client_de", so a regional code finds the general catalogue before the
            // next candidate is tried.
            if (translator->load(fileName, directory)) {
                if (!translator->isEmpty() && QCoreApplication::installTranslator(translator)) {
                    return translator;
                }
                break;
            }
        }
        // Without a usable file the caller's pointer stays null, and the next installLanguage()
        // has nothing to remove for that group.
        delete translator;
        return nullptr;
    }
}

QString installLanguage(const QString &language, QCoreApplication *app)
{
    if (!app) {
        app = QCoreApplication::instance();
        if (!app) {
            return {};
        }
    }
    // The old translators go first, so that a language lacking one of the catalogues does not keep
    // showing the previous language's texts.
    removeTranslator(clientTranslator);
    removeTranslator(toolkitTranslator);
    removeTranslator(keychainTranslator);

    const QString code = mapForEdition(language.isEmpty() ? systemLanguage() : language);

    // A language without a client catalogue of its own still gets the English
    // plural forms: the texts ask for "%n item(s)" and would show it as written.
    clientTranslator = installFirstLoadable(app,
        {{translationsFilePrefix() + code, translationsDirectoryPath()}, {translationsFilePrefix() + QStringLiteral("en_US"), translationsDirectoryPath()}});
    if (clientTranslator) {
        qCInfo(lcTranslations) << "Installed client translation for" << code;
    }

    const QString toolkitDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    toolkitTranslator = installFirstLoadable(app,
        {{QStringLiteral("qt_") + code, toolkitDirectory}, {QStringLiteral("qt_") + code, translationsDirectoryPath()},
            {QStringLiteral("qtbase_") + code, toolkitDirectory}, {QStringLiteral("qtbase_") + code, translationsDirectoryPath()}});
    keychainTranslator = installFirstLoadable(app,
        {{QStringLiteral("qtkeychain_") + code, toolkitDirectory}, {QStringLiteral("qtkeychain_") + code, translationsDirectoryPath()}});

    // Locale objects default-constructed from here on format numbers and dates for the mapped
    // code, not for the language as it was passed in.
    QLocale::setDefault(QLocale(code));
    return code;
}

QSet<QString> listAvailableTranslations()
{
    const QString prefix = translationsFilePrefix();
    const QString suffix = translationsFileSuffix();
    QSet<QString> codes;
    const QStringList names = QDir(translationsDirectoryPath()).entryList({prefix + QLatin1Char('*') + suffix}, QDir::NoFilter);
    for (const QString &name : names) {
        // Cuts the code out of the name: "client_de_AT.qm" has 15 characters, less 7 for the
        // prefix and 3 for the suffix, which leaves the 5 of "de_AT".
        codes.insert(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()));
    }
    return codes;
}

QString translationsDirectoryPath()
{
    return QStringLiteral(":/client/translations/");
}

const QString translationsFilePrefix()
{
    return QStringLiteral("client_");
}

const QString translationsFileSuffix()
{
    return QStringLiteral(".qm");
}

// Decides by the language part alone, whatever its case or separator: "KM-kh" gives "km", "zh_TW"
// gives "zh_CN", and "de_AT" or an empty name gives "en_US".
QString pavoroLocale(QString localeName)
{
    localeName.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString languagePart = localeName.section(QLatin1Char('_'), 0, 0).toLower();
    if (languagePart == QLatin1String("km")) {
        return QStringLiteral("km");
    }
    if (languagePart == QLatin1String("zh")) {
        return QStringLiteral("zh_CN");
    }
    return QStringLiteral("en_US");
}

} // namespace VXS::Translations
