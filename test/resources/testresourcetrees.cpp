// The compiled-in resource trees, their loader and the bundled font.

#include "resources/fontfallback.h"
#include "resources/resources.h"
#include "resources/resourcesloader.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTranslator>
#include <QtGui/QFontDatabase>
#include <QtGui/QImageReader>
#include <QtGui/QFontInfo>
#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <optional>

using namespace VXS;

namespace {
const QString fontPath = QStringLiteral(":/client/resources/fonts/GoogleSans.ttf");

// One file of each tree the loader manages.
const QStringList loaderTreeSamples = {
    QStringLiteral(":/client/translations/client_km.qm"),
    QStringLiteral(":/client/resources/core/settings.svg"),
    QStringLiteral(":/client/Tessaryn/theme/colored/state-ok.svg"),
    QStringLiteral(":/client/Pavoro/theme/colored/state-ok.svg"),
};

// The family name is read from the font file itself, so the tests do not depend on a name written
// here. QRawFont needs some pixel size to load; 12 has no influence on the name. The result is
// empty when the file is not in the resources, and callers check for that.
QString bundledFamily()
{
    QFile file(fontPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QRawFont(file.readAll(), 12).familyName();
}

// The scenarios print what they saw; the test compares.
void report(const QString &line)
{
    // Qt::endl also flushes, so the line has left the buffer by the time the child process ends
    // and the parent reads its output.
    QTextStream(stdout) << line << Qt::endl;
}
}

VX_CHILD_SCENARIO(fontWithoutClientTree)
{
    // The scenario runs in its own process and needs an application object before it can use the
    // font functions.
    QGuiApplication app(argc, argv);
    {
        ResourcesLoader loader; // its end takes the client resources away
    }
    Test::LogCapture log;
    const bool first = Resources::loadPavoroFonts();
    // The second call shows how a failure is repeated: it must fail again but add no second
    // warning, which gives "results 0 0" and "warnings 1".
    const bool second = Resources::loadPavoroFonts();
    report(QStringLiteral("results %1 %2").arg(first).arg(second));
    report(QStringLiteral("warnings %1").arg(log.count(QStringLiteral("Could not load the bundled Khmer font"))));
    report(QStringLiteral("fallbacks %1").arg(Resources::applicationFallbackFontFamilies(QChar::Script_Khmer).size()));
    return 0;
}

VX_CHILD_SCENARIO(fontAlreadyAFallback)
{
    QGuiApplication app(argc, argv);
    const QString family = bundledFamily();
    // The exit code 1 makes fontScenarios() fail, so a missing font file cannot pass as an
    // unchanged list.
    if (family.isEmpty()) {
        return 1;
    }
    // With another face in the list as well, the comparison below notices a changed order and not
    // just a duplicate entry.
    Resources::addApplicationFallbackFontFamily(QChar::Script_Khmer, QStringLiteral("Some Other Face"));
    Resources::addApplicationFallbackFontFamily(QChar::Script_Khmer, family);
    const QStringList before = Resources::applicationFallbackFontFamilies(QChar::Script_Khmer);
    const bool loaded = Resources::loadPavoroFonts();
    // The flags are printed as 1 or 0; the expected line is "loaded 1 unchanged 1".
    report(QStringLiteral("loaded %1 unchanged %2").arg(loaded).arg(before == Resources::applicationFallbackFontFamilies(QChar::Script_Khmer)));
    return 0;
}

// The faces a text is drawn with in the font, one per run.
QStringList drawingFamilies(const QFont &font, const QString &text)
{
    // A text layout does the real shaping, including the switch to a fallback face for characters
    // the font lacks. Glyph runs exist only once a line has been created between beginLayout() and
    // endLayout().
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        // Lower case makes the names comparable, as a family may be spelled differently depending
        // on where the name comes from.
        families.append(run.rawFont().familyName().toLower());
    }
    return families;
}

// An application font named by a generic alias ("Sans Serif" on a desktop
// without its own theme) must stay the face the alias stands for.
VX_CHILD_SCENARIO(fontBehindAnAlias)
{
    QGuiApplication app(argc, argv);
    // The alias has to be the application font before the bundled font is loaded, because loading
    // adds its fallback to the font in use at that time.
    QGuiApplication::setFont(QFont(QStringLiteral("Sans Serif")));
    // The face behind the alias is noted before loading and serves as the reference for the checks
    // below.
    const QString face = QFontInfo(QFont(QStringLiteral("Sans Serif"))).family().toLower();
    if (!Resources::loadPavoroFonts()) {
        return 1;
    }
    const QString bundled = bundledFamily().toLower();
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(11);
    // The list must hold exactly one entry: the Latin text is drawn in a single run with the
    // original face, without a part taken over by the bundled font.
    report(QStringLiteral("latin %1").arg(drawingFamilies(font, QStringLiteral("Hello")) == QStringList{face}));
    // Here it is enough that the bundled face takes part, since the text may be split into several
    // runs.
    report(QStringLiteral("khmer %1").arg(drawingFamilies(font, QStringLiteral("\u1781\u17D2\u1798\u17C2\u179A")).contains(bundled)));
    // Font matching must still resolve the alias to its old face; drawing alone would not show
    // that it had been redirected.
    report(QStringLiteral("face %1").arg(QFontInfo(font).family().toLower() == face));
    return 0;
}

// The loader is optional so that initTestCase() can look at the trees before one exists and
// loaderHoldsTheTreesWhileItLives() can end and renew it. Between test functions it is expected to
// be in place, because most of them read files from the trees.
class TestResourceTrees : public QObject
{
    Q_OBJECT

    std::optional<ResourcesLoader> _loader;

    // Builds 2 themes x 4 flavours x 6 states = 48 paths, for example
    // ":/client/Pavoro/theme/dark/state-ok.svg".
    static QStringList themeFiles()
    {
        QStringList files;
        for (const char *root : {":/client/Tessaryn/theme", ":/client/Pavoro/theme"}) {
            for (const char *flavour : {"colored", "dark", "white", "black"}) {
                for (const char *state : {"error", "information", "offline", "ok", "pause", "sync"}) {
                    files.append(QStringLiteral("%1/%2/state-%3.svg").arg(QLatin1String(root), QLatin1String(flavour), QLatin1String(state)));
                }
            }
        }
        return files;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Loading the library registers every tree before any loader exists.
        for (const QString &path : loaderTreeSamples) {
            // This has to run before the loader is created below; afterwards it could not tell who
            // had registered the trees.
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        }
        _loader.emplace();
    }

    void everyListedPathExists_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList core = {"activity", "ban", "bell", "check", "checkbox-check", "checkbox-partial", "copy", "defaultSpaceImage",
            "delete", "folder-sync", "folder-sync-small", "more", "open", "plus-solid", "quit", "settings", "space", "step-forward", "undo",
            "warning", "states/error", "states/information", "states/offline", "states/ok", "states/pause", "states/sync",
            "states/warning"};
        // The lists add up to 95 rows: 27 core icons, 8 other resources, 48 state icons, 5 vanilla
        // and 4 branded universal pictures, and 3 translation catalogues.
        QStringList paths;
        for (const QString &name : core) {
            paths.append(QStringLiteral(":/client/resources/core/%1.svg").arg(name));
        }
        for (const char *name : {"filetypes/document.png", "filetypes/drawing.png", "filetypes/presentation.png",
                 "filetypes/spreadsheet.png", "fonts/GoogleSans.ttf", "fonts/GoogleSans-OFL.txt", "oauth/success.html.in",
                 "oauth/error.html.in"}) {
            paths.append(QStringLiteral(":/client/resources/") + QLatin1String(name));
        }
        paths += themeFiles();
        for (const char *name : {"vx-image-about.svg", "tessaryn-icon.svg", "wizard_logo.svg", "wizard_logo_dark.svg", "wizard_footer_logo.svg"}) {
            paths.append(QStringLiteral(":/client/Tessaryn/theme/universal/") + QLatin1String(name));
        }
        for (const char *name : {"pavoro-icon.png", "wizard_logo.png", "wizard_logo_dark.png", "wizard_footer_logo.png"}) {
            paths.append(QStringLiteral(":/client/Pavoro/theme/universal/") + QLatin1String(name));
        }
        for (const char *locale : {"en_US", "km", "zh_CN"}) {
            paths.append(QStringLiteral(":/client/translations/client_%1.qm").arg(QLatin1String(locale)));
        }
        for (const QString &path : paths) {
            QTest::newRow(qPrintable(path)) << path;
        }
    }

    void everyListedPathExists()
    {
        QFETCH(QString, path);
        QVERIFY(QFileInfo(path).isFile());
        // An empty file would still exist, so the size is checked too.
        QVERIFY(QFileInfo(path).size() > 0);
    }

    void imageSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        for (const char *name : {"document", "drawing", "presentation", "spreadsheet"}) {
            QTest::addRow("filetype %s", name) << QStringLiteral(":/client/resources/filetypes/%1.png").arg(QLatin1String(name)) << QSize(1254, 1254);
        }
        QTest::newRow("pavoro-icon") << ":/client/Pavoro/theme/universal/pavoro-icon.png" << QSize(1254, 1254);
        for (const char *name : {"wizard_logo", "wizard_logo_dark", "wizard_footer_logo"}) {
            QTest::addRow("branded %s", name) << QStringLiteral(":/client/Pavoro/theme/universal/%1.png").arg(QLatin1String(name)) << QSize(1000, 320);
        }
        QTest::newRow("vx-image-about") << ":/client/Tessaryn/theme/universal/vx-image-about.svg" << QSize(182, 182);
        QTest::newRow("tessaryn-icon") << ":/client/Tessaryn/theme/universal/tessaryn-icon.svg" << QSize(128, 128);
        QTest::newRow("vanilla wizard_logo") << ":/client/Tessaryn/theme/universal/wizard_logo.svg" << QSize(187, 88);
        QTest::newRow("vanilla wizard_logo_dark") << ":/client/Tessaryn/theme/universal/wizard_logo_dark.svg" << QSize(201, 32);
        QTest::newRow("vanilla wizard_footer_logo") << ":/client/Tessaryn/theme/universal/wizard_footer_logo.svg" << QSize(201, 32);
        QTest::newRow("vanilla state icon") << ":/client/Tessaryn/theme/dark/state-sync.svg" << QSize(512, 512);
        QTest::newRow("branded state icon") << ":/client/Pavoro/theme/dark/state-sync.svg" << QSize(32, 32);
        QTest::newRow("checkbox") << ":/client/resources/core/checkbox-check.svg" << QSize(18, 18);
    }

    void imageSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QImageReader reader(path);
        // The reader takes the size from the file without drawing the picture. For an SVG it is
        // the size the drawing declares. An unreadable file gives an invalid size and fails the
        // row.
        QCOMPARE(reader.size(), size);
    }

    void coreIconsAreColourTemplates()
    {
        // Matches a written-out colour of three to six hexadecimal digits that ends at a word
        // boundary: "#435671" is found, while "#settings" is not.
        const QRegularExpression literalColour(QStringLiteral("#[0-9A-Fa-f]{3,6}\\b"));
        // The search goes into subfolders because the state icons lie in "states" below the core
        // folder.
        QDirIterator it(QStringLiteral(":/client/resources/core"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString svg = QString::fromUtf8(file.readAll());
            ++count;
            // The two checkbox icons are the exception: they carry a fixed colour and no
            // placeholder, so they look the same in both modes. The other icons must take their
            // colour from the placeholder alone, or a part of the drawing would not follow the
            // mode.
            if (path.contains(QLatin1String("checkbox-"))) {
                QVERIFY2(svg.contains(QLatin1String("#143B20")) && !svg.contains(QLatin1String("@{color}")), qPrintable(path));
            } else {
                QVERIFY2(svg.contains(QLatin1String("@{color}")), qPrintable(path));
                QVERIFY2(!literalColour.match(svg).hasMatch(), qPrintable(path));
            }
        }
        // The number matches the core list in everyListedPathExists_data(). It also catches a
        // search that finds nothing, in which case the loop would have checked nothing. Adding an
        // icon means changing both places.
        QCOMPARE(count, 27);
    }

    void signInPagesHavePlaceholders_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("symbolColour");
        QTest::newRow("success") << "success" << "#49851C";
        QTest::newRow("error") << "error" << "#E50101";
    }

    void signInPagesHavePlaceholders()
    {
        QFETCH(QString, page);
        QFETCH(QString, symbolColour);
        QFile file(QStringLiteral(":/client/resources/oauth/%1.html.in").arg(page));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // The raw file is read here, without rendering, so the placeholders must still be present.
        // The title is used twice, in the head and as the heading.
        QVERIFY(html.contains(QLatin1String("<title>@{TITLE}</title>")));
        QVERIFY(html.contains(QLatin1String("<h1>@{TITLE}</h1>")));
        QVERIFY(html.contains(QLatin1String("<h2>@{MESSAGE}</h2>")));
        QVERIFY(html.contains(symbolColour));
        // The page chooses its dark look through the browser's media query, so no placeholder is
        // needed for it.
        QVERIFY(html.contains(QLatin1String("prefers-color-scheme: dark")));
    }

    void themesCarryNoSizedBitmaps()
    {
        // Finds names such as "small-32.png", the form the icon lookup reads as a bitmap of one
        // size. "pavoro-icon.png" does not match, because digits have to stand between the dash
        // and the ending.
        const QRegularExpression sized(QStringLiteral("-\\d+\\.png$"));
        for (const char *root : {":/client/Tessaryn/theme", ":/client/Pavoro/theme"}) {
            QDirIterator it(QLatin1String(root), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QVERIFY2(!sized.match(path).hasMatch(), qPrintable(path));
            }
        }
    }

    void translationCataloguesLoad()
    {
        for (const char *locale : {"en_US", "km", "zh_CN"}) {
            QTranslator translator;
            // QTranslator tries the name with ".qm" added, so "client_km" finds client_km.qm in
            // the given folder.
            QVERIFY(translator.load(QStringLiteral("client_%1").arg(QLatin1String(locale)), QStringLiteral(":/client/translations/")));
        }
    }

    void loaderHoldsTheTreesWhileItLives()
    {
        // Ends the only loader, after which a sample from each tree must be gone.
        _loader.reset();
        for (const QString &path : loaderTreeSamples) {
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        }
        // A new loader registers the trees again, so they can be removed and restored within one
        // process.
        _loader.emplace();
        for (const QString &path : loaderTreeSamples) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        }
        // Assigning one loader to another changes nothing.
        {
            // This second loader lives to the end of the block. The check after the assignment
            // shows that copying neither registers nor removes anything; its destructor then takes
            // the trees away from the outer loader as well.
            ResourcesLoader other;
            *_loader = other;
            QVERIFY(QFileInfo::exists(loaderTreeSamples.first()));
        }
        // Any loader's end takes the trees away, also while another one lives.
        QVERIFY(!QFileInfo::exists(loaderTreeSamples.first()));
        // Needed for the test functions that follow: the old loader still exists, but its trees
        // are gone. emplace() destroys it first and then creates a new one, which registers them
        // again.
        _loader.emplace();
    }

    void bundledFontInstallsOnce()
    {
        const QString family = bundledFamily();
        QVERIFY(!family.isEmpty());
        // The starting point must be empty, so no earlier test function in this class may load the
        // fonts.
        QVERIFY(Resources::applicationFallbackFontFamilies(QChar::Script_Khmer).isEmpty());

        QVERIFY(Resources::loadPavoroFonts());
        QCOMPARE(Resources::applicationFallbackFontFamilies(QChar::Script_Khmer), QStringList{family});
        QVERIFY(QFontDatabase::families().contains(family));
        QVERIFY(QFontDatabase::writingSystems(family).contains(QFontDatabase::Khmer));
        // The bundled family is also entered as a substitute for the application font. Case is
        // ignored because Qt may store substitute names in lower case.
        QVERIFY(QFont::substitutes(QGuiApplication::font().family()).contains(family, Qt::CaseInsensitive));

        QVERIFY(Resources::loadPavoroFonts());
        // The second call succeeds as well, but the list must still have a single entry.
        QCOMPARE(Resources::applicationFallbackFontFamilies(QChar::Script_Khmer), QStringList{family});
        // Application fonts are numbered in the order they are added: had the two
        // calls added the file twice, this one would not be the second.
        const int id = QFontDatabase::addApplicationFont(fontPath);
        // Numbering starts at 0, so the font installed above holds 0 and this addition gets 1.
        // With a double installation it would be 2.
        QCOMPARE(id, 1);
        // Takes away the extra copy added just for the count.
        QFontDatabase::removeApplicationFont(id);
    }

    void fontScenarios_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("output");
        // Each expected text is one line printed by report() in the scenario, in the order of the
        // calls; 0 and 1 stand for false and true.
        QTest::newRow("font file missing: false, warned once, no fallback")
            << "fontWithoutClientTree" << QStringList{"results 0 0", "warnings 1", "fallbacks 0"};
        QTest::newRow("family already a fallback: list unchanged") << "fontAlreadyAFallback" << QStringList{"loaded 1 unchanged 1"};
        QTest::newRow("application font behind an alias: its face kept, Khmer from the bundled face")
            << "fontBehindAnAlias" << QStringList{"latin 1", "khmer 1", "face 1"};
    }

    void fontScenarios()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, output);
        // A child process starts with a fresh font state. The test process may already have loaded
        // the font, and that cannot be undone for these cases.
        const auto outcome = Test::ChildProcess::run(scenario);
        QVERIFY(outcome.started);
        QVERIFY2(!outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        const QStringList lines = QString::fromUtf8(outcome.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The whole output is compared, so an additional line on standard output fails the test
        // just as a missing one does.
        QCOMPARE(lines, output);
    }
};

VX_TEST_MAIN(TestResourceTrees)
#include "testresourcetrees.moc"
