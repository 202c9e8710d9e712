// The built-in icon engine: its colour rule against the palette, the placement
// of the picture in its rectangle, pixmaps at pixel ratios, kinds out of range,
// the file-type icons by name, and a sheet of every picture for a reviewer to
// look at.

#include "gui/app/application.h"
#include "gui/widgets/pavoroicons.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

using namespace VXS;

namespace {

/** An application palette whose window colour has this HSL lightness. */
void setWindowLightness(int lightness)
{
    // Only the window colour changes, and the grey comes from zero saturation. The palette belongs
    // to the whole application, so cleanup() has to undo this after the test.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, QColor::fromHsl(0, 0, lightness));
    QApplication::setPalette(palette);
    // Confirms that the colour kept its exact lightness, as the rows at 127 and 128 differ by a
    // single step. A failure here returns from this helper only; the calling test goes on.
    QCOMPARE(QGuiApplication::palette().color(QPalette::Window).lightness(), lightness);
}

// Starts from a transparent image, so any pixel with some alpha was painted by the icon. The size
// is in real pixels, at a ratio of 1.
QImage draw(const QIcon &icon, int side, QIcon::Mode mode = QIcon::Normal)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect(), Qt::AlignCenter, mode);
    return image;
}

// Looks at alpha alone, whatever the colour. An image without pixels counts as transparent too, so
// a picture that failed to load is recognised by this as well.
bool isTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// At 48 pixels the strokes of the plus (kind 0) and the body of the filled
// star (kind 16) cover the centre pixel completely.
constexpr int sampleSide = 48;
// Half of sampleSide in both directions; the two have to change together.
const QPoint centre(24, 24);

}

// Some tests go through QIcon as the widgets do, others call the engine directly where a pixmap of
// an exact size or ratio is needed.
class TestPavoroIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, so a palette or theme set in one does not leak into
    // the next.
    void cleanup() { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); }

    // The rows spell out an order of precedence. Disabled wins over everything; then comes an
    // explicit colour, then amber for the star, then the accent, and last the text colour chosen
    // by the lightness of the window.
    void colourFollowsModePaletteAndFlags_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QIcon::Mode>("mode");
        QTest::addColumn<int>("lightness");
        QTest::addColumn<bool>("accent");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("expected");

        // A default QColor is invalid, which the engine takes as "no colour given".
        const QColor automatic;
        const QColor red(Qt::red);
        const QColor darkText(QStringLiteral("#EDEEF0"));
        const QColor lightText(QStringLiteral("#2B3035"));
        const QColor accentColour(QStringLiteral("#12351D"));
        const QColor amber(QStringLiteral("#FFA000"));
        const QColor darkDisabled(QStringLiteral("#939D97"));
        const QColor lightDisabled(QStringLiteral("#7D8781"));

        // 127 is the highest lightness that counts as dark and 128 the lowest that counts as
        // light, so these two rows pin the boundary.
        QTest::newRow("normal dark") << 0 << QIcon::Normal << 127 << false << automatic << darkText;
        QTest::newRow("normal light") << 0 << QIcon::Normal << 128 << false << automatic << lightText;
        QTest::newRow("active like normal") << 0 << QIcon::Active << 128 << false << automatic << lightText;
        QTest::newRow("selected like normal") << 0 << QIcon::Selected << 127 << false << automatic << darkText;
        QTest::newRow("accent dark") << 0 << QIcon::Normal << 127 << true << automatic << accentColour;
        QTest::newRow("accent light") << 0 << QIcon::Normal << 128 << true << automatic << accentColour;
        QTest::newRow("explicit before accent") << 0 << QIcon::Normal << 128 << true << red << red;
        // The red passed in has to be ignored, or a disabled button would look usable.
        QTest::newRow("disabled dark ignores colour") << 0 << QIcon::Disabled << 127 << false << red << darkDisabled;
        QTest::newRow("disabled light ignores accent") << 0 << QIcon::Disabled << 128 << true << automatic << lightDisabled;
        QTest::newRow("star amber on dark") << 16 << QIcon::Normal << 127 << false << automatic << amber;
        // The star keeps its amber although the accent is asked for; only an explicit colour, in
        // the next row, replaces it.
        QTest::newRow("star amber with accent") << 16 << QIcon::Normal << 128 << true << automatic << amber;
        QTest::newRow("star explicit colour") << 16 << QIcon::Normal << 128 << false << red << red;
        QTest::newRow("star disabled grey") << 16 << QIcon::Disabled << 127 << false << automatic << darkDisabled;
    }

    void colourFollowsModePaletteAndFlags()
    {
        QFETCH(int, kind);
        QFETCH(QIcon::Mode, mode);
        QFETCH(int, lightness);
        QFETCH(bool, accent);
        QFETCH(QColor, colour);
        QFETCH(QColor, expected);

        setWindowLightness(lightness);
        const QImage image = draw(PavoroIcons::icon(kind, accent, colour), sampleSide, mode);
        // One pixel is enough, since it is fully covered and has no blending with the background.
        // The comparison can therefore be exact.
        QCOMPARE(image.pixelColor(centre), expected);
    }

    void paletteSwitchRecoloursAtTheNextPaint()
    {
        // Both icons are made before the theme changes and then drawn again as they are. A colour
        // fixed at creation, or a pixmap cached at the same size, would show up as the wrong
        // colour after the switch.
        const QIcon automatic = PavoroIcons::icon(0);
        const QIcon explicitColour = PavoroIcons::icon(0, false, Qt::blue);

        Application::applyApplicationTheme(ConfigFile::ThemeMode::Light);
        QCOMPARE(draw(automatic, sampleSide).pixelColor(centre), QColor(QStringLiteral("#2B3035")));
        Application::applyApplicationTheme(ConfigFile::ThemeMode::Dark);
        QCOMPARE(draw(automatic, sampleSide).pixelColor(centre), QColor(QStringLiteral("#EDEEF0")));
        QCOMPARE(draw(explicitColour, sampleSide).pixelColor(centre), QColor(Qt::blue));
    }

    void wideRectangleDrawsACentredSquare()
    {
        PavoroIcons::Engine engine(19, false, Qt::black);
        // The largest square in 24 x 16 has a side of 16 and leaves (24 - 16) / 2 = 4 columns on
        // either side: the picture takes columns 4 to 19.
        const QImage wide = engine.pixmap(QSize(24, 16), QIcon::Normal, QIcon::Off).toImage();
        const QImage square = engine.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage();
        QCOMPARE(wide.size(), QSize(24, 16));
        // Equal pixel for pixel, so the picture is neither stretched nor shifted by a fraction of
        // a pixel.
        QCOMPARE(wide.copy(4, 0, 16, 16), square);
        QVERIFY(isTransparent(wide.copy(0, 0, 4, 16)));
        QVERIFY(isTransparent(wide.copy(20, 0, 4, 16)));
    }

    void pixmapsAtPixelRatios_data()
    {
        // The size asked for is 16 x 16 throughout; the real pixels are 16 times the ratio, such
        // as 20 for 1.25.
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("1") << 1.0 << QSize(16, 16);
        QTest::newRow("1.25") << 1.25 << QSize(20, 20);
        QTest::newRow("2") << 2.0 << QSize(32, 32);
    }

    void pixmapsAtPixelRatios()
    {
        QFETCH(qreal, scale);
        QFETCH(QSize, pixels);
        PavoroIcons::Engine engine(30, false, Qt::black);
        const QPixmap scaled = engine.scaledPixmap(QSize(16, 16), QIcon::Normal, QIcon::Off, scale);
        QCOMPARE(scaled.size(), pixels);
        QCOMPARE(scaled.devicePixelRatio(), scale);
        // The whole picture at full resolution, as if drawn at the larger size.
        QImage drawn = scaled.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(1);
        // Both sides are converted because a comparison of QImage includes the format, which
        // toImage() may choose differently. Equality shows that the engine drew at the larger size
        // and did not enlarge a small pixmap.
        QCOMPARE(drawn, engine.pixmap(pixels, QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));

        const QPixmap plain = engine.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
        QCOMPARE(plain.devicePixelRatio(), 1.0);
    }

    void kindsOutOfRangeDrawNothing_data()
    {
        // sheetOfEveryPicture() demands a visible picture for each kind below kindCount, so a new
        // kind 54 would make that row fail and it would have to move up.
        QTest::addColumn<int>("kind");
        QTest::newRow("-1") << -1;
        QTest::newRow("54") << 54;
        QTest::newRow("large") << 1000;
    }

    void kindsOutOfRangeDrawNothing()
    {
        QFETCH(int, kind);
        // Accent and colour are both set, so an empty result can only come from the kind.
        PavoroIcons::Engine engine(kind, true, Qt::red);
        QVERIFY(isTransparent(engine.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).toImage()));
        QVERIFY(isTransparent(engine.scaledPixmap(QSize(24, 24), QIcon::Disabled, QIcon::On, 2).toImage()));

        // The target is left as it was.
        QImage target(24, 24, QImage::Format_ARGB32);
        // A painted background tells "nothing drawn" from "cleared to transparent", which the two
        // checks above cannot.
        target.fill(Qt::green);
        QPainter painter(&target);
        engine.paint(&painter, target.rect(), QIcon::Normal, QIcon::Off);
        painter.end();
        QCOMPARE(target.pixelColor(12, 12), QColor(Qt::green));
    }

    void cloneKeepsItsValues()
    {
        const PavoroIcons::Engine engine(42, true, Qt::red);
        // clone() hands over an object that the caller owns, hence the smart pointer.
        std::unique_ptr<QIconEngine> copy(engine.clone());
        // Has to be the engine's own type; a clone of another type would lose kind, accent and
        // colour.
        auto *clone = dynamic_cast<PavoroIcons::Engine *>(copy.get());
        QVERIFY(clone);
        QCOMPARE(clone->kind(), 42);
        QCOMPARE(clone->accent(), true);
        QCOMPARE(clone->colour(), QColor(Qt::red));
    }

    void fileTypeIconBySuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QIcon>("expected");

        // Some types have a picture in the resources, others a built-in kind with a fixed colour.
        // Types that are not recognised get kind 22 without a colour, which then follows the
        // palette.
        const auto image = [](const char *name) { return QIcon(QStringLiteral(":/client/resources/filetypes/%1.png").arg(QLatin1String(name))); };
        const auto builtIn = [](int kind, const char *colour) { return PavoroIcons::icon(kind, false, QColor(QLatin1String(colour))); };
        // The directory flag is judged before the name, so the pdf suffix has no effect.
        QTest::newRow("directory named report.pdf") << "report.pdf" << true << builtIn(4, "#40D979");
        QTest::newRow("report.pdf") << "report.pdf" << false << builtIn(24, "#FF4B55");
        QTest::newRow("archive.tar.gz") << "archive.tar.gz" << false << builtIn(22, "#F59E0B");
        QTest::newRow("Makefile") << "Makefile" << false << PavoroIcons::icon(22);
        QTest::newRow("photo.JPG") << "photo.JPG" << false << builtIn(23, "#8B5CF6");
        // A name without a dot is matched as a whole: "h" is a known suffix and gets its colour,
        // while "Makefile" matches nothing.
        QTest::newRow("h") << "h" << false << builtIn(22, "#10B981");
        QTest::newRow("trailing dot") << "notes." << false << PavoroIcons::icon(22);
        QTest::newRow("clip.webm") << "clip.webm" << false << builtIn(25, "#00BCD4");
        QTest::newRow("song.m4a") << "song.m4a" << false << builtIn(22, "#EC4899");
        QTest::newRow("slides.PPSX") << "slides.PPSX" << false << image("presentation");
        QTest::newRow("table.tsv") << "table.tsv" << false << image("spreadsheet");
        QTest::newRow("plan.drawio") << "plan.drawio" << false << image("drawing");
        QTest::newRow("letter.rtf") << "letter.rtf" << false << image("document");
    }

    void fileTypeIconBySuffix()
    {
        QFETCH(QString, name);
        QFETCH(bool, isDirectory);
        QFETCH(QIcon, expected);

        // Fixes the palette, on which the icons without a colour of their own depend.
        Application::applyApplicationTheme(ConfigFile::ThemeMode::Light);
        const QImage shown = draw(PavoroIcons::fileTypeIcon(name, isDirectory), sampleSide);
        // Needed before the comparison: two pictures that both failed to load would be equal as
        // well.
        QVERIFY(!isTransparent(shown));
        // QIcon has no comparison operator, so the drawn pixels are compared.
        QCOMPARE(shown, draw(expected, sampleSide));
    }

    void fileTypePicturesAreShared()
    {
        const QIcon first = PavoroIcons::fileTypeIcon(QStringLiteral("a.xlsx"), false);
        // Equal cache keys mean one shared icon: xlsx and csv both lead to the spreadsheet
        // picture, which is not loaded again for each file in a list.
        QCOMPARE(PavoroIcons::fileTypeIcon(QStringLiteral("b.csv"), false).cacheKey(), first.cacheKey());
        QVERIFY(PavoroIcons::fileTypeIcon(QStringLiteral("c.odp"), false).cacheKey() != first.cacheKey());
        // Built-in icons are not shared, so two calls for the same name give two separate icons.
        QVERIFY(PavoroIcons::fileTypeIcon(QStringLiteral("d.txt"), false).cacheKey() != PavoroIcons::fileTypeIcon(QStringLiteral("d.txt"), false).cacheKey());
    }

    void sheetOfEveryPicture()
    {
        Application::applyApplicationTheme(ConfigFile::ThemeMode::Light);
        constexpr int cell = 48;
        constexpr int columns = 9;
        // The number of rows is rounded up so that a last, partly filled row has room: 10 kinds in
        // 9 columns would give (10 + 8) / 9 = 2 rows.
        QImage sheet(columns * cell, (PavoroIcons::Engine::kindCount + columns - 1) / columns * cell, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int kind = 0; kind < PavoroIcons::Engine::kindCount; ++kind) {
            const QPixmap picture = PavoroIcons::icon(kind).pixmap(QSize(32, 32));
            // The message carries the number of the kind, as the loop would not otherwise tell
            // which picture is empty.
            QVERIFY2(!isTransparent(picture.toImage()), qPrintable(QString::number(kind)));
            // A picture of 32 pixels in a cell of 48 leaves 8 on each side.
            painter.drawPixmap((kind % columns) * cell + 8, (kind / columns) * cell + 8, picture);
        }
        // Painting has to end before the image is saved.
        painter.end();
        QVERIFY(!Test::saveScreenshot(sheet, QStringLiteral("sheet")).isEmpty());
    }
};

VX_TEST_MAIN(TestPavoroIcons)
#include "testpavoroicons.moc"
