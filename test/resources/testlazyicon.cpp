// Icons of the theme's picture files read their pictures on the first request:
// until then nothing is decoded, and from then on they answer as an icon made
// from the same files at once.

#include "resources/lazyiconengine.h"
#include "resources/resources.h"
#include "resources/resourcesloader.h"

#include "support/testmain.h"

#include <QtGui/QPainter>

using namespace VXS;
using namespace VXS::Resources;

namespace {
// The same file serves as the source of the lazy icon in the first test and as the reference read
// at once in the last.
const QString applicationIconFile = QStringLiteral(":/client/Pavoro/theme/universal/pavoro-icon.png");

// Draws the icon into a given rectangle of a larger transparent canvas. Comparing whole canvases
// then covers position and margins as well as the picture.
QImage painted(const QIcon &icon, const QSize &canvas, const QRect &rect, QIcon::Mode mode)
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, rect, Qt::AlignCenter, mode);
    return image;
}
}

class TestLazyIcon : public QObject
{
    Q_OBJECT

    ResourcesLoader _loader;

private Q_SLOTS:
    void readsNothingBeforeTheFirstRequest()
    {
        int loads = 0;
        // The icon takes ownership of the engine. The function passed in counts its own calls,
        // which makes the moment of reading visible.
        const QIcon icon(new LazyIconEngine([&loads] {
            ++loads;
            return QIcon(applicationIconFile);
        }));
        // The copy is made before anything is read, and QIcon copies share their engine. A load
        // caused by the copy must therefore serve the original too.
        const QIcon copy = icon;
        QVERIFY(!icon.isNull());
        QVERIFY(!copy.isNull());
        // Copying and asking isNull() must not trigger the load.
        QCOMPARE(loads, 0);

        QCOMPARE(copy.pixmap(QSize(30, 30)).size(), QSize(30, 30));
        QCOMPARE(loads, 1);
        QCOMPARE(icon.pixmap(QSize(16, 16)).size(), QSize(16, 16));
        QCOMPARE(icon.actualSize(QSize(64, 64)), QSize(64, 64));
        QCOMPARE(loads, 1);
    }

    void aPictureThatCannotBeReadAnswersAsItsIcon()
    {
        const QString missing = QStringLiteral(":/no/such/picture.png");
        const QIcon icon(new LazyIconEngine([missing] { return QIcon(missing); }));
        // This request triggers the read; the checks after it compare the state once the failure
        // is known.
        QVERIFY(icon.pixmap(QSize(16, 16)).isNull());
        QCOMPARE(icon.isNull(), QIcon(missing).isNull());
        QVERIFY(icon.availableSizes().isEmpty());
        // An engine without a load function makes a null icon from the start.
        QVERIFY(QIcon(new LazyIconEngine({})).isNull());
    }

    void answersAsTheIconReadAtOnce_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QIcon::Mode>("mode");
        QTest::newRow("menu size") << QSize(16, 16) << QIcon::Normal;
        QTest::newRow("header logo") << QSize(30, 30) << QIcon::Normal;
        QTest::newRow("not square") << QSize(64, 40) << QIcon::Normal;
        QTest::newRow("disabled") << QSize(48, 48) << QIcon::Disabled;
        // The request exceeds the picture, and QIcon does not enlarge bitmaps, so both icons must
        // settle on the same smaller size.
        QTest::newRow("larger than the picture") << QSize(2000, 2000) << QIcon::Normal;
    }

    void answersAsTheIconReadAtOnce()
    {
        QFETCH(QSize, size);
        QFETCH(QIcon::Mode, mode);
        // The theme gives its pictures as lazy icons; the file read at once is the reference.
        const QIcon lazy = themeUniversalIcon(QStringLiteral("pavoro-icon"), BrandedIcon);
        const QIcon eager(applicationIconFile);
        QVERIFY(!eager.isNull());
        QCOMPARE(lazy.availableSizes(mode), eager.availableSizes(mode));
        QCOMPARE(lazy.actualSize(size, mode), eager.actualSize(size, mode));
        QCOMPARE(lazy.pixmap(size, mode).toImage(), eager.pixmap(size, mode).toImage());
        // The margins are unequal. For 16 x 16 the canvas is 26 x 22, leaving 3 on the left, 7 on
        // the right, 2 above and 4 below, so a misplaced picture changes the image.
        const QSize canvas = size + QSize(10, 6);
        const QRect rect(QPoint(3, 2), size);
        QCOMPARE(painted(lazy, canvas, rect, mode), painted(eager, canvas, rect, mode));
    }
};

VX_TEST_MAIN(TestLazyIcon)
#include "testlazyicon.moc"
