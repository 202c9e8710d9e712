// The user-interface language: the client's, the toolkit's and the keychain's
// translators, the edition's locale mapping and the list of client languages.
// The program is registered once per system language (LANGUAGE).

#include "gui/translations.h"
#include "resources/resourcesloader.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTranslator>

using namespace VXS;

namespace {
// The files of the translators currently children of the application.
QStringList installedFiles()
{
    // Looks at direct children of the application only and keeps the bare file names. Sorting
    // makes the lists comparable whatever order the translators were installed in.
    QStringList files;
    for (const QTranslator *translator : qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly)) {
        files.append(QFileInfo(translator->filePath()).fileName());
    }
    files.sort();
    return files;
}

// The prefix is used as a regular expression anchored at the start, so "client_" does not match in
// the middle of a name.
QString installedFile(const QString &prefix)
{
    const QStringList files = installedFiles().filter(QRegularExpression(QStringLiteral("^") + prefix));
    // One match gives its name. None gives an empty string and several give a comma-separated
    // list, so a comparison with a single name fails and shows what was installed.
    return files.size() == 1 ? files.first() : files.join(QLatin1Char(','));
}

QString systemLanguage()
{
    // value(0) gives an empty string when the system reports no language, and the startsWith()
    // checks are then simply false.
    return QLocale::system().uiLanguages().value(0);
}

bool cLocale()
{
    // An empty LANGUAGE counts the same as one that is not set.
    return qEnvironmentVariableIsEmpty("LANGUAGE");
}
}

VX_CHILD_SCENARIO(installWithoutApplication)
{
    // The result becomes the exit code: 0 when no language was installed, 1 when the call reports
    // one. The parent process reads it.
    return Translations::installLanguage(QStringLiteral("km")).isEmpty() ? 0 : 1;
}

class TestTranslations : public QObject
{
    Q_OBJECT

    ResourcesLoader _loader;

private Q_SLOTS:
    // The installed translators and the default locale belong to the whole process. Going back to
    // English after each test function and data row keeps one language from leaking into the next.
    void cleanup() { Translations::installLanguage(QStringLiteral("en_US")); }

    void emptySettingFollowsTheSystemLanguage()
    {
        // The registration sets the system language (none: the C locale); make sure it arrived.
        QVERIFY2(systemLanguage().startsWith(QLatin1String("fr")) || systemLanguage().startsWith(QLatin1String("zh")) || cLocale(),
            qPrintable(systemLanguage()));
        // French and the C locale share one expectation: neither has a client catalogue, so both
        // must end up with en_US.
        const bool chinese = systemLanguage().startsWith(QLatin1String("zh"));
        const QString expected = chinese ? QStringLiteral("zh_CN") : QStringLiteral("en_US");

        Test::LogCapture log;
        QCOMPARE(Translations::installLanguage(QString()), expected);
        QCOMPARE(installedFile(QStringLiteral("client_")), QStringLiteral("client_%1.qm").arg(expected));
        QVERIFY2(log.contains(QStringLiteral("Installed client translation for \"%1\"").arg(expected)), qPrintable(log.dump()));
        // A QLocale made without arguments is the default locale, so this checks that numbers and
        // dates follow the installed language too.
        QCOMPARE(QLocale().name(), expected);
        if (chinese) {
            // Chinese uses one form for every count, so a single number is enough here.
            QCOMPARE(QCoreApplication::translate("Utility", "%n day(s)", nullptr, 3), QStringLiteral("3 天"));
        } else {
            // English needs both forms. Without a loaded catalogue the source text itself would
            // come back, with "day(s)" in it.
            QCOMPARE(QCoreApplication::translate("Utility", "%n day(s)", nullptr, 1), QStringLiteral("1 day"));
            QCOMPARE(QCoreApplication::translate("Utility", "%n day(s)", nullptr, 3), QStringLiteral("3 days"));
            QCOMPARE(QCoreApplication::translate("QObject", "%n minute(s) ago", "", 1), QStringLiteral("1 minute ago"));
        }
    }

    void secondCallLeavesOneTranslatorPerGroup()
    {
        // Installing the same language again must replace the translators. If they piled up, the
        // second list would hold four names instead of two.
        Translations::installLanguage(QStringLiteral("zh_CN"));
        const QStringList first = installedFiles();
        Translations::installLanguage(QStringLiteral("zh_CN"));
        QCOMPARE(installedFiles(), first);
        // The toolkit's own catalogue: "qt_" is found first, so "qtbase_" is never taken.
        QCOMPARE(first, QStringList({"client_zh_CN.qm", "qt_zh_CN.qm"}));

        // Changing to Khmer must also remove the toolkit's Chinese catalogue, not only the
        // client's; no toolkit file takes its place.
        Translations::installLanguage(QStringLiteral("km"));
        QCOMPARE(installedFiles(), QStringList({"client_km.qm"}));
        QCOMPARE(QCoreApplication::translate("Utility", "%n day(s)", nullptr, 3), QStringLiteral("3 ថ្ងៃ"));
    }

    // The names vary in separator, letter case and script, as systems and settings write them.
    // Traditional Chinese maps to zh_CN as well, and what is neither Chinese nor Khmer falls back
    // to en_US.
    void editionMapsEveryLocaleToItsThreeLanguages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh_TW") << "zh_TW" << "zh_CN";
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << "zh_CN";
        QTest::newRow("ZH") << "ZH" << "zh_CN";
        QTest::newRow("km_KH") << "km_KH" << "km";
        QTest::newRow("KM-kh") << "KM-kh" << "km";
        QTest::newRow("de_DE") << "de_DE" << "en_US";
        QTest::newRow("empty") << "" << "en_US";
        // Guards against comparing only the first two letters: "kmr" begins with "km" but is a
        // different language.
        QTest::newRow("kmr is not km") << "kmr_TR" << "en_US";
    }

    void editionMapsEveryLocaleToItsThreeLanguages()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(Translations::pavoroLocale(name), expected);
        if (!name.isEmpty()) { // an empty setting means the system's language
            // Asks the same through the installing call, to show that it applies the mapping
            // before it picks a catalogue.
            QCOMPARE(Translations::installLanguage(name), expected);
        }
    }

    void listsOnlyClientCatalogues()
    {
        // Compared as a set, so order does not matter. A toolkit file such as qt_zh_CN.qm must not
        // add an entry of its own.
        QCOMPARE(Translations::listAvailableTranslations(), QSet<QString>({"en_US", "km", "zh_CN"}));
    }

    // A language without a client catalogue of its own counts in English: the
    // texts ask for plural forms, which the English catalogue holds.
    void countsReadAsEnglishWithoutCatalogueOfTheirOwn_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("seven");
        // Context, source text, and the text for 1 and for 7. The %1 stays in the expected texts
        // because translate() fills in only %n.
        const QList<std::tuple<QByteArray, QString, QString, QString>> places{
            {"VXS::SyncErrorWidget", QStringLiteral("%n issue(s)"), QStringLiteral("1 issue"), QStringLiteral("7 issues")},
            {"VXS::Folder", QStringLiteral("%1 and %n other item(s) have been added."), QStringLiteral("%1 and 1 other item have been added."),
                QStringLiteral("%1 and 7 other items have been added.")},
            {"VXS::PavoroAdminWidget", QStringLiteral("%n entries"), QStringLiteral("1 entry"), QStringLiteral("7 entries")},
            {"VXS::LocalActivityWidget", QStringLiteral("%n item(s)"), QStringLiteral("1 item"), QStringLiteral("7 items")},
        };
        // The system's language where the registration gives one without a catalogue (the C locale, French).
        const QStringList languages = systemLanguage().startsWith(QLatin1String("zh")) ? QStringList{QStringLiteral("de_DE")}
                                                                                       : QStringList{QString(), QStringLiteral("de_DE")};
        // Two languages times four places give eight rows; under a Chinese system only German is
        // left, which gives four.
        for (const QString &language : languages) {
            for (const auto &[context, source, one, seven] : places) {
                // The source text is passed as an argument and not as the format, because its own
                // %n would be read as a conversion. An empty language appears as "system" in the
                // row's name.
                QTest::addRow("%s %s", language.isEmpty() ? "system" : qPrintable(language), qPrintable(source))
                    << language << context << source << one << seven;
            }
        }
    }

    void countsReadAsEnglishWithoutCatalogueOfTheirOwn()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, context);
        QFETCH(QString, source);
        QFETCH(QString, one);
        QFETCH(QString, seven);
        QCOMPARE(Translations::installLanguage(language), QStringLiteral("en_US"));
        // Both counts are needed: 1 selects the singular form and 7 the plural.
        QCOMPARE(QCoreApplication::translate(context.constData(), qPrintable(source), nullptr, 1), one);
        QCOMPARE(QCoreApplication::translate(context.constData(), qPrintable(source), nullptr, 7), seven);
    }

    void withoutApplicationNothingHappens()
    {
        // This process already has an application object, so the case without one needs a child
        // process.
        const auto outcome = Test::ChildProcess::run(QStringLiteral("installWithoutApplication"));
        QCOMPARE(outcome.exitCode, 0);
    }
};

VX_TEST_MAIN(TestTranslations)
#include "testtranslations.moc"
