// Templates, core icons coloured for light and dark mode, and the sizing of
// icons for image providers.

#include "resources/resources.h"
#include "resources/resourcesloader.h"
#include "resources/template.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include "uimode.h"

#include <QtGui/QPalette>


using namespace VXS;
using namespace VXS::Resources;

namespace {
using Values = QMap<QString, QString>;

// Names are paths below the core icon folder without the .svg ending, which is why the state icons
// carry a "states/" prefix. The list has 27 entries, and everyCoreIconInBothModes asks for each of
// them, so a new core icon needs its name added here to be covered.
const QStringList coreIconNames = {"activity", "ban", "bell", "check", "checkbox-check", "checkbox-partial", "copy",
    "defaultSpaceImage", "delete", "folder-sync", "folder-sync-small", "more", "open", "plus-solid", "quit", "settings",
    "space", "step-forward", "undo", "warning", "states/error", "states/information", "states/offline", "states/ok",
    "states/pause", "states/sync", "states/warning"};

// The colour of the first fully opaque pixel: the drawing's fill or stroke.
QColor drawnColour(const QIcon &icon)
{
    // The conversion gives pixels whose colour is not multiplied by their alpha, so a drawn colour
    // compares exactly with the one written in the icon.
    const QImage image = icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels on a smoothed edge are partly transparent and are skipped, because rounding
            // can shift their colour.
            if (c.alpha() == 255) {
                return c;
            }
        }
    }
    // An icon without an opaque pixel, a null icon included, gives an invalid colour, which equals
    // none of the expected colours and so fails the comparison.
    return {};
}
}

// The loader is a member, so the resource trees stay registered for as long as the test object
// lives. The look of the application is shared by the whole process, and the test functions that
// change it rely on cleanup() to put light mode back.
class TestCoreIcons : public QObject
{
    Q_OBJECT

    ResourcesLoader _loader;

private Q_SLOTS:
    // Qt Test calls this after each test function and data row, also when a check has failed and
    // left the function early, so dark mode cannot leak into the next one.
    void cleanup() { Test::setDarkMode(false); }

    void renderTemplate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected");

        const Values colour = {{"color", "#435671"}};
        QTest::newRow("no placeholder") << "plain @ { } text" << colour << "plain @ { } text";
        QTest::newRow("same placeholder twice") << "@{color}-@{color}" << colour << "#435671-#435671";
        // A placeholder whose key is not in the map is replaced by nothing; the text around it
        // closes up.
        QTest::newRow("missing key") << "a@{other}b" << colour << "ab";
        QTest::newRow("empty map") << "a@{color}b" << Values() << "ab";
        // A placeholder needs at least one character between its braces, so "@{}" counts as plain
        // text and is kept. In the next row an opening brace inside the key likewise prevents a
        // match.
        QTest::newRow("empty braces stay") << "a@{}b" << colour << "a@{}b";
        QTest::newRow("nested brace stays") << "@{co{lor}" << colour << "@{co{lor}";
        QTest::newRow("key with blanks") << "@{page title}" << Values{{"page title", "T"}} << "T";
        QTest::newRow("keys are case-sensitive") << "[@{Color}]" << colour << "[]";
        QTest::newRow("value filled in a second pass")
            << "<h1>@{TITLE}</h1>" << Values{{"TITLE", "@{app} sign-in"}, {"app", "Pavoro"}} << "<h1>Pavoro sign-in</h1>";
        // Each pass turns "@{a}" into "1@{a}", so the length of the run of 1s shows how many
        // passes are made before rendering gives up. The placeholder still left at that point is
        // emptied.
        QTest::newRow("value reproducing itself ends") << "x@{a}y" << Values{{"a", "1@{a}"}} << "x1111111111111111y";
        // The text swaps between "@{b}" and "@{a}" without settling; the limit on passes ends it
        // and the leftover is dropped.
        QTest::newRow("values reproducing each other end") << "@{a}" << Values{{"a", "@{b}"}, {"b", "@{a}"}} << "";
        // Emptying the last "@{a}" leaves "@@..@{b}{b}..": placeholders again, emptied in turn.
        QTest::newRow("leftover that joins its neighbours") << "<@{a}>" << Values{{"a", "@@{a}{b}"}, {"b", "!"}} << "<>";
    }

    void renderTemplate()
    {
        QFETCH(QString, text);
        QFETCH(Values, values);
        QFETCH(QString, expected);
        const QString rendered = Template::renderTemplate(text, values);
        QCOMPARE(rendered, expected);
    }

    void renderTemplateFromFile()
    {
        const QString page = Template::renderTemplateFromFile(
            QStringLiteral(":/client/resources/oauth/success.html.in"), {{"TITLE", "Signed in"}, {"MESSAGE", "Close this page"}});
        QVERIFY(page.contains(QLatin1String("<title>Signed in</title>")));
        QVERIFY(page.contains(QLatin1String("Close this page")));
        // Both keys of the page were supplied, so no placeholder may be left over.
        QVERIFY(!page.contains(QLatin1String("@{")));

        Test::LogCapture log;
        // A file that cannot be opened yields an empty text and a critical log entry that quotes
        // the failed condition; the process goes on.
        QCOMPARE(Template::renderTemplateFromFile(QStringLiteral(":/no/such/file.in"), {}), QString());
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"f.open(QFile::ReadOnly)\"")), qPrintable(log.dump()));
    }

    void everyCoreIconInBothModes()
    {
        for (const bool dark : {false, true}) {
            Test::setDarkMode(dark);
            // Confirms that the switch took effect; otherwise both rounds of the loop could test
            // the same mode.
            QCOMPARE(isUsingDarkTheme(), dark);
            for (const QString &name : coreIconNames) {
                QVERIFY2(!getCoreIcon(name).isNull(), qPrintable(name));
            }
            // This icon has a fixed colour in its drawing, so the mode must not change it.
            QCOMPARE(drawnColour(getCoreIcon(QStringLiteral("checkbox-check"))), QColor(QStringLiteral("#143B20")));
        }
    }

    void coreIconColourFollowsTheMode()
    {
        const QColor light(QStringLiteral("#435671"));
        const QColor dark(QStringLiteral("#ADACAB"));
        QCOMPARE(drawnColour(getCoreIcon(QStringLiteral("states/ok"))), light);
        // The client's own choice of look changes the palette alone, without a theme change: the icon follows it all the same.
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Base, Qt::black);
        QGuiApplication::setPalette(palette);
        // The icon was already requested in light mode above, so a result kept without regard to
        // the mode would show up here as the old colour.
        QCOMPARE(drawnColour(getCoreIcon(QStringLiteral("states/ok"))), dark);
        palette.setColor(QPalette::Base, Qt::white);
        QGuiApplication::setPalette(palette);
        QCOMPARE(drawnColour(getCoreIcon(QStringLiteral("states/ok"))), light);
        Test::setDarkMode(true);
        QCOMPARE(drawnColour(getCoreIcon(QStringLiteral("states/ok"))), dark);
        Test::setDarkMode(false);
        QCOMPARE(drawnColour(getCoreIcon(QStringLiteral("states/ok"))), light);
    }

    void coreIconFailures()
    {
        QVERIFY(getCoreIcon(QString()).isNull());
        QVERIFY(getCoreIcon(QStringLiteral("no-such-icon")).isNull());
    }

    void pixmapSizes_data()
    {
        // "requested" goes in, "reported" is the size written through the out parameter, and
        // "rendered" is the size of the pixmap itself. The last two differ when a small request is
        // raised.
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("reported");
        QTest::addColumn<QSize>("rendered");
        // The core icon "settings" is drawn for 24 x 24.
        QTest::newRow("8x8 is asked for 16x16") << QSize(8, 8) << QSize(8, 8) << QSize(16, 16);
        // QSize(0, 0) counts as valid in Qt, so it is raised like any small size. One negative
        // dimension is enough to make a size invalid, as in the row with -1 x 32.
        QTest::newRow("0x0 is asked for 16x16") << QSize(0, 0) << QSize(0, 0) << QSize(16, 16);
        // Raised to 16 x 40; the square icon keeps its shape inside that box.
        QTest::newRow("10x40 is raised in one dimension") << QSize(10, 40) << QSize(10, 40) << QSize(16, 16);
        QTest::newRow("invalid takes the icon's size") << QSize() << QSize(24, 24) << QSize(24, 24);
        QTest::newRow("negative takes the icon's size") << QSize(-1, 32) << QSize(24, 24) << QSize(24, 24);
    }

    void pixmapSizes()
    {
        QFETCH(QSize, requested);
        QFETCH(QSize, reported);
        QFETCH(QSize, rendered);
        // No row expects this value, so a call that leaves the out parameter untouched is noticed.
        QSize used(-5, -5);
        const QPixmap result = pixmap(requested, getCoreIcon(QStringLiteral("settings")), QIcon::Normal, &used);
        QCOMPARE(used, reported);
        QCOMPARE(result.size(), rendered);
        // The out parameter may be left out, and the pixmap has the same size without it.
        QCOMPARE(pixmap(requested, getCoreIcon(QStringLiteral("settings")), QIcon::Normal).size(), rendered);
    }

    void pixmapOfNullIcon()
    {
        QSize used(-5, -5);
        QVERIFY(pixmap(QSize(16, 16), QIcon(), QIcon::Normal, &used).isNull());
        // The requested size is reported even though there is nothing to draw. With an invalid
        // request and a null icon there is no icon size to fall back on, so the report stays
        // invalid.
        QCOMPARE(used, QSize(16, 16));
        QVERIFY(pixmap(QSize(), QIcon(), QIcon::Normal, &used).isNull());
        QVERIFY(!used.isValid());
    }
};

// The moc include has to follow because the Q_OBJECT class is declared in this source file;
// without it the meta-object code would be missing when linking.
VX_TEST_MAIN(TestCoreIcons)
#include "testcoreicons.moc"
