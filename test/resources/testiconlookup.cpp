// Themed icon lookup: branded and vanilla themes, name forms, sized bitmaps,
// the icon cache and theme changes, dark sets and dark mode.

#include "resources/resources.h"
#include "resources/resourcesloader.h"
#include "resources/themewatcher.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtGui/QPalette>

using namespace VXS;
using namespace VXS::Resources;

namespace {
// The three colours are far apart, so a single pixel tells which fixture picture an icon was drawn
// from.
const QColor branded(Qt::red);
const QColor vanilla(Qt::blue);
const QColor png(Qt::green);

// The centre is taken from the image received, not from the size asked for, because a bitmap icon
// may answer with a smaller picture than requested.
QColor centreColour(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Combined with the states below and the two themes, the flavours give 2 x 4 x 6 = 48 icons that
// the shipped themes must contain.
const QString flavours[] = {QStringLiteral("colored"), QStringLiteral("dark"), QStringLiteral("white"), QStringLiteral("black")};
const QString states[] = {QStringLiteral("ok"), QStringLiteral("sync"), QStringLiteral("pause"), QStringLiteral("information"),
    QStringLiteral("error"), QStringLiteral("offline")};

// Counts the theme-change events that reach it.
class ThemeEventTarget : public QObject
{
public:
    int themeChanges = 0;
    // The event is passed on after counting. A count that goes up proves the event really arrived
    // here and was not swallowed by a filter on its way.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ThemeChange) {
            ++themeChanges;
        }
        return QObject::event(e);
    }
};

// Changes the one palette role that decides between light and dark and keeps the others. The
// palette belongs to the whole application, so callers save it first and set it back.
void setBaseColour(const QColor &colour)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Base, colour);
    QGuiApplication::setPalette(palette);
}

}

// Answers the dark-set question in a process whose branded theme is reduced to
// the fixture flavour folders that are kept.
static int darkSetAnswer(bool keepColored, bool keepDark)
{
    {
        ResourcesLoader loader; // its end takes the client's trees away
    }
    if (!keepColored) {
        // The macro declares a function of the generated resource code, so it must not be used
        // inside a namespace; this helper therefore has to stay outside the unnamed one above. The
        // argument is the name of the compiled resource collection, not a path in the tree.
        Q_CLEANUP_RESOURCE(coloredonly);
    }
    if (!keepDark) {
        Q_CLEANUP_RESOURCE(darkonly);
    }
    // The answer becomes the exit code of the child process, which darkSets() compares with its
    // expected column.
    return hasDarkTheme() ? 1 : 0;
}

// Removing a resource affects the whole process, so each combination runs in a child of its own
// and leaves the trees of the test process alone.
VX_CHILD_SCENARIO(darkSetWithoutThemes)
{
    return darkSetAnswer(false, false);
}

VX_CHILD_SCENARIO(darkSetWithColoredOnly)
{
    return darkSetAnswer(true, false);
}

VX_CHILD_SCENARIO(darkSetWithDarkOnly)
{
    return darkSetAnswer(false, true);
}

// The members are set up before the first test function runs. _forcedDark thus holds the
// environment as it was at the start, before forceDarkModeIsReadOncePerProcess() overwrites the
// variable, and darkMode() can rely on it for its expectations.
class TestIconLookup : public QObject
{
    Q_OBJECT

    ResourcesLoader _loader;
    // The registration sets this once for the whole process.
    const bool _forcedDark = qgetenv("TESSARYN_FORCE_DARK_MODE") == "1";

private Q_SLOTS:
    void lookupByIconType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("expected"); // invalid: a null icon
        QTest::addColumn<QString>("warnedKey");

        // A failed lookup names the place it searched: theme root, flavour and icon name joined,
        // without a file ending. The rows append the icon name to these prefixes.
        const QString brandedKey = QStringLiteral(":/client/Pavoro/theme/fixture/");
        const QString vanillaKey = QStringLiteral(":/client/Tessaryn/theme/fixture/");
        QTest::newRow("branded finds branded") << int(BrandedIcon) << "shared" << branded << QString();
        QTest::newRow("vanilla never looks at branded") << int(VanillaIcon) << "shared" << vanilla << QString();
        QTest::newRow("fallback prefers branded") << int(BrandedIconWithFallbackToVanillaIcon) << "shared" << branded << QString();
        QTest::newRow("branded has no fallback") << int(BrandedIcon) << "vanillaonly" << QColor() << brandedKey + "vanillaonly";
        QTest::newRow("fallback finds vanilla") << int(BrandedIconWithFallbackToVanillaIcon) << "vanillaonly" << vanilla << QString();
        QTest::newRow("vanilla misses branded-only") << int(VanillaIcon) << "brandedonly" << QColor() << vanillaKey + "brandedonly";
        // Although neither theme has the icon, a single warning is expected, and it names the
        // vanilla place rather than the branded one.
        QTest::newRow("fallback warns with vanilla key") << int(BrandedIconWithFallbackToVanillaIcon) << "nowhere" << QColor()
                                                         << vanillaKey + "nowhere";
    }

    void lookupByIconType()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QColor, expected);
        QFETCH(QString, warnedKey);

        Test::LogCapture log;
        const QIcon icon = loadIcon(QStringLiteral("fixture"), name, IconType(type));
        // An invalid expected colour stands for a null icon, so this one comparison covers both
        // the found and the missing rows.
        QCOMPARE(icon.isNull(), !expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(centreColour(icon, 16), expected);
        }
        const auto warnings = log.entries();
        QStringList failures;
        for (const auto &entry : warnings) {
            // Other messages may be logged during the lookup; they are left out so that they
            // cannot disturb the count below.
            if (entry.message.contains(QLatin1String("Failed to locate the icon"))) {
                QCOMPARE(entry.type, QtWarningMsg);
                QCOMPARE(entry.category, QStringLiteral("sync.resources"));
                failures.append(entry.message);
            }
        }
        if (warnedKey.isEmpty()) {
            QVERIFY2(failures.isEmpty(), qPrintable(log.dump()));
        } else {
            // Exactly one warning is wanted. A fallback lookup that complained about the branded
            // theme as well would give two.
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures.first().contains(warnedKey), qPrintable(failures.first()));
        }
    }

    void svgIsPreferredToPng()
    {
        // The first name must show the red of the vector drawing. The second shows that a PNG on
        // its own is still found.
        QCOMPARE(centreColour(loadIcon(QStringLiteral("fixture"), QStringLiteral("svgfirst"), BrandedIcon), 8), branded);
        QCOMPARE(centreColour(loadIcon(QStringLiteral("fixture"), QStringLiteral("pngonly"), BrandedIcon), 8), png);
    }

    void sizedBitmaps_data()
    {
        QTest::addColumn<QString>("name");
        // "sizes" is everything the icon offers, while "upscaled" is the part made by enlarging.
        // The difference is what was read from files: 16 and 32 in the first row, 256 in the
        // second.
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QList<int>>("upscaled");
        QTest::addColumn<QString>("upscaledFrom");

        // The largest file, 32, is the source for the bigger sizes 128, 256, 512 and 1024; the 16
        // file is not used for that.
        QTest::newRow("16 and 32") << "small" << QList<int>{16, 32, 128, 256, 512, 1024} << QList<int>{128, 256, 512, 1024}
                                   << "small-32.png";
        // Enlarging starts above the biggest file. With 256 present, 512 and 1024 are made, but no
        // 128, since nothing is scaled down in advance.
        QTest::newRow("256 only") << "large" << QList<int>{256, 512, 1024} << QList<int>{512, 1024} << "large-256.png";
    }

    void sizedBitmaps()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, sizes);
        QFETCH(QList<int>, upscaled);
        QFETCH(QString, upscaledFrom);

        Test::LogCapture log;
        const QIcon icon = loadIcon(QStringLiteral("fixture"), name, BrandedIcon);
        QList<int> found;
        for (const QSize &size : icon.availableSizes()) {
            QCOMPARE(size.width(), size.height());
            found.append(size.width());
        }
        // QIcon does not promise an order for its sizes, so they are sorted before the comparison.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, sizes);

        QList<int> warned;
        for (const auto &entry : log.entries()) {
            if (entry.message.startsWith(QLatin1String("Upscaling:"))) {
                QVERIFY2(entry.message.contains(upscaledFrom), qPrintable(entry.message));
                // The last word of the message is the target size. If the wording changed so that
                // it no longer ended in a number, toInt() would give 0 and the comparison below
                // would fail.
                warned.append(entry.message.section(QLatin1Char(' '), -1).toInt());
            }
        }
        // This list is not sorted first, so the warnings must also come in ascending order of
        // size.
        QCOMPARE(warned, upscaled);
        // A scaled size shows the file it came from, at the size asked for.
        const QPixmap scaled = icon.pixmap(QSize(upscaled.first(), upscaled.first()));
        // QIcon does not enlarge bitmaps by itself. Getting 128 x 128 for "small" or 512 x 512 for
        // "large" therefore means that a picture of that size was added to the icon.
        QCOMPARE(scaled.size(), QSize(upscaled.first(), upscaled.first()));
        QCOMPARE(centreColour(icon, upscaled.first()), name == QLatin1String("small") ? png : vanilla);

        // Found icons come from the cache: no second round of scaling.
        log.clear();
        // The result is ignored on purpose: what matters is whether this second request logs any
        // scaling.
        loadIcon(QStringLiteral("fixture"), name, BrandedIcon);
        QCOMPARE(log.count(QStringLiteral("Upscaling:")), 0);
    }

    void shippedThemesHaveEveryStateIcon_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("flavour");
        QTest::addColumn<QString>("name");
        // These loops give 48 rows. The universal pictures below add 4 branded and 3 vanilla ones,
        // since the two themes carry different names there.
        for (const auto type : {BrandedIcon, VanillaIcon}) {
            for (const QString &flavour : flavours) {
                for (const QString &state : states) {
                    QTest::addRow("%s %s %s", type == BrandedIcon ? "branded" : "vanilla", qPrintable(flavour), qPrintable(state))
                        << int(type) << flavour << QStringLiteral("state-") + state;
                }
            }
        }
        for (const char *name : {"pavoro-icon", "wizard_logo", "wizard_logo_dark", "wizard_footer_logo"}) {
            QTest::addRow("branded universal %s", name) << int(BrandedIcon) << "universal" << name;
        }
        for (const char *name : {"tessaryn-icon", "vx-image-about", "wizard_logo"}) {
            QTest::addRow("vanilla universal %s", name) << int(VanillaIcon) << "universal" << name;
        }
    }

    void shippedThemesHaveEveryStateIcon()
    {
        QFETCH(int, type);
        QFETCH(QString, flavour);
        QFETCH(QString, name);
        Test::LogCapture log;
        const QIcon icon = loadIcon(flavour, name, IconType(type));
        QVERIFY(!icon.isNull());
        // A theme icon may read its picture on the first request, so a non-null icon alone does
        // not prove that the file can be decoded. Asking for a pixmap forces the reading.
        QVERIFY(!icon.pixmap(QSize(32, 32)).isNull());
        QVERIFY2(!log.contains(QStringLiteral("Failed to locate the icon")), qPrintable(log.dump()));
    }

    void universalIconsComeFromTheUniversalFlavour()
    {
        const QIcon logo = themeUniversalIcon(QStringLiteral("pavoro-icon"), BrandedIcon);
        // Equal cache keys mean that both calls returned the same icon data, so the shortcut and
        // the explicit flavour share one cache entry.
        QCOMPARE(logo.cacheKey(), loadIcon(QStringLiteral("universal"), QStringLiteral("pavoro-icon"), BrandedIcon).cacheKey());
        // The vanilla theme's images reach a branded caller through the fallback.
        QVERIFY(!themeUniversalIcon(QStringLiteral("tessaryn-icon"), BrandedIconWithFallbackToVanillaIcon).isNull());
    }

    void themeChangeEmptiesTheCache()
    {
        const QIcon first = loadIcon(QStringLiteral("colored"), QStringLiteral("state-ok"), BrandedIcon);
        // Shows that the icon is cached to begin with. Without this step, the different key at the
        // end would say nothing about the theme change.
        QCOMPARE(loadIcon(QStringLiteral("colored"), QStringLiteral("state-ok"), BrandedIcon).cacheKey(), first.cacheKey());

        ThemeEventTarget target;
        QEvent change(QEvent::ThemeChange);
        // The event goes to an unrelated object and is delivered before the call returns, so the
        // cache must already be empty on the next line that loads an icon.
        QCoreApplication::sendEvent(&target, &change);
        QCOMPARE(target.themeChanges, 1);

        const QIcon rebuilt = loadIcon(QStringLiteral("colored"), QStringLiteral("state-ok"), BrandedIcon);
        QVERIFY(!rebuilt.isNull());
        QVERIFY(rebuilt.cacheKey() != first.cacheKey());
    }

    void missesAreNotRemembered()
    {
        Test::LogCapture log;
        QVERIFY(loadIcon(QStringLiteral("fixture"), QStringLiteral("absent"), BrandedIcon).isNull());
        QVERIFY(loadIcon(QStringLiteral("fixture"), QStringLiteral("absent"), BrandedIcon).isNull());
        // Two warnings for two requests show that the second one searched again instead of using a
        // remembered failure.
        QCOMPARE(log.count(QStringLiteral("Failed to locate the icon")), 2);
    }

    void watcherReportsThemeChangesWithoutConsumingThem()
    {
        QObject parent;
        // The watcher belongs to the local parent and is deleted with it at the end of the
        // function, so it does not go on watching during later tests.
        auto *watcher = new ThemeWatcher(&parent);
        QSignalSpy spy(watcher, &ThemeWatcher::themeChanged);
        ThemeEventTarget target;

        // A palette change is a different event type and must not be reported, though it often
        // accompanies a change of theme.
        QEvent other(QEvent::PaletteChange);
        QCoreApplication::sendEvent(&target, &other);
        QCOMPARE(spy.count(), 0);

        // The second round shows that the watcher keeps working after its first report. Each event
        // must give one signal and still reach its target.
        for (int i = 1; i <= 2; ++i) {
            QEvent change(QEvent::ThemeChange);
            QCoreApplication::sendEvent(&target, &change);
            QCOMPARE(spy.count(), i);
            QCOMPARE(target.themeChanges, i);
        }
    }

    void darkSets_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("expected");
        // The answer is yes when the two sets agree and no when just one of them exists. Having
        // neither therefore counts as 1, which may be unexpected.
        QTest::newRow("neither colored nor dark") << "darkSetWithoutThemes" << 1;
        QTest::newRow("colored without dark") << "darkSetWithColoredOnly" << 0;
        QTest::newRow("dark without colored") << "darkSetWithDarkOnly" << 0;
    }

    void darkSets()
    {
        QFETCH(QString, scenario);
        QFETCH(int, expected);
        const auto outcome = Test::ChildProcess::run(scenario);
        QVERIFY(outcome.started);
        // An exit code means nothing after a crash, so this is checked first; the child's error
        // output explains the failure.
        QVERIFY2(!outcome.crashed, outcome.standardError.constData());
        QCOMPARE(outcome.exitCode, expected);
    }

    void iconTypePrintsByName()
    {
        QString text;
        // The temporary QDebug writes its text out when it is destroyed at the end of this
        // statement, so the string is complete on the next line.
        QDebug(&text) << BrandedIconWithFallbackToVanillaIcon;
        QVERIFY2(text.contains(QLatin1String("BrandedIconWithFallbackToVanillaIcon")), qPrintable(text));
    }

    void shippedThemeHasDarkAndMonoSets()
    {
        QVERIFY(hasDarkTheme());
        QVERIFY(hasMonoTheme());
        QVERIFY(!isVanillaTheme());
    }

    void darkMode_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<bool>("dark");
        QTest::newRow("white") << QColor(Qt::white) << false;
        QTest::newRow("black") << QColor(Qt::black) << true;
        // The limit itself belongs to the dark side: a lightness of exactly 0.5 is dark. Pure red
        // lands there too, as its lightness is (255 + 0) / 2 of 255.
        QTest::newRow("lightness 0.5 is dark") << QColor::fromHslF(0.3f, 0.4f, 0.5f) << true;
        QTest::newRow("pure red has lightness 0.5") << QColor(Qt::red) << true;
        // The two greys lie on either side of the limit: 127 / 255 is about 0.498 and dark, 128 /
        // 255 is about 0.502 and light.
        QTest::newRow("grey 127") << QColor(127, 127, 127) << true;
        QTest::newRow("grey 128 is above 0.5") << QColor(128, 128, 128) << false;
    }

    void darkMode()
    {
        QFETCH(QColor, base);
        QFETCH(bool, dark);
        const QPalette saved = QGuiApplication::palette();
        setBaseColour(base);
        // When dark mode is forced through the environment, the rows with a light base must answer
        // dark as well.
        QCOMPARE(isUsingDarkTheme(), dark || _forcedDark);

        // Dark mode picks the dark set for theme icons.
        const QString expectedFlavour = (dark || _forcedDark) ? QStringLiteral("dark") : QStringLiteral("colored");
        // Comparing cache keys shows which flavour was picked without looking at pixels, because
        // both calls then return the same cached icon.
        QCOMPARE(themeIcon(QStringLiteral("state-sync"), BrandedIcon).cacheKey(),
            loadIcon(expectedFlavour, QStringLiteral("state-sync"), BrandedIcon).cacheKey());
        QGuiApplication::setPalette(saved);
    }

    void forceDarkModeIsReadOncePerProcess()
    {
        // This call makes sure the variable has been read before it is changed below, even when
        // this test function runs alone.
        isUsingDarkTheme();
        const QByteArray saved = qgetenv("TESSARYN_FORCE_DARK_MODE");
        // The variable gets the opposite of its starting value, so a second reading would turn the
        // answer round.
        qputenv("TESSARYN_FORCE_DARK_MODE", _forcedDark ? "0" : "1");
        const QPalette palette = QGuiApplication::palette();
        // With a white base the palette asks for light mode, so the variable is the one thing that
        // could make the answer dark.
        setBaseColour(Qt::white);
        QCOMPARE(isUsingDarkTheme(), _forcedDark);
        QGuiApplication::setPalette(palette);
        qputenv("TESSARYN_FORCE_DARK_MODE", saved);
    }
};

VX_TEST_MAIN(TestIconLookup)
#include "testiconlookup.moc"
