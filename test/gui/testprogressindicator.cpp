// The busy indicator: the wheel it paints at two sizes, its steps, and the one
// timer behind start, stop and delay changes. Timer events are sent by the test.

#include "gui/widgets/qprogressindicator.h"

#include "support/testmain.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtGui/QPainter>

namespace {

// Paints the indicator into a transparent image and reads the result back as pixels, and looks up
// its timer in the event dispatcher. Without the window background in the render flags, the pixels
// that are not transparent come from the wheel itself. step() replaces the passing of time: it
// sends timer events directly, so angles and images do not depend on how fast the machine is.
// Tests therefore start the animation first, step it, and then compare the angle, the opaque area
// or the registered timers.
QImage render(QProgressIndicator &indicator)
{
    QImage image(indicator.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    indicator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

/**
 * The pixels of full opacity: only the leading capsule (alpha 1) is drawn
 * opaque, the others fade by twelfths.
 */
QRect opaqueBounds(const QImage &image)
{
    // Starts as a null rectangle and stays null if no pixel is opaque, which the tests use to tell
    // that no wheel was painted.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

QList<QAbstractEventDispatcher::TimerInfo> timersOf(QObject *object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object);
}

// Needs a running animation: the id comes from the registered timer, and with the timer stopped
// the list would be empty and first() invalid.
void step(QProgressIndicator &indicator, int times)
{
    for (int i = 0; i < times; ++i) {
        QTimerEvent event(timersOf(&indicator).first().timerId);
        QCoreApplication::sendEvent(&indicator, &event);
    }
}

}

class TestProgressIndicator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leadingCapsuleGeometry_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QRect>("opaque");
        // Capsule at the top: width 2 and height 6 (radius 1) at 20 pixels,
        // width 4 and height 20 (radius 2) at 64, from the outer radius (9,
        // 31) inwards. The pixels its round ends cut are not fully opaque.
        QTest::newRow("20") << 20 << QRect(8, 1, 2, 4);
        // The capsule covers rows 0 to 19 and loses one row to each round end, which leaves 1 to
        // 18. At 20 pixels rows 0 to 5 become 1 to 4 in the same way.
        QTest::newRow("64") << 64 << QRect(29, 1, 4, 18);
    }

    void leadingCapsuleGeometry()
    {
        QFETCH(int, side);
        QFETCH(QRect, opaque);
        QProgressIndicator indicator;
        indicator.resize(side, side);
        QVERIFY(opaqueBounds(render(indicator)).isNull());

        indicator.startAnimation();
        const QImage image = render(indicator);
        QCOMPARE(opaqueBounds(image), opaque);
        QCOMPARE(image.pixelColor(opaque.center()), QColor(Qt::black));
        indicator.stopAnimation();
        QVERIFY(opaqueBounds(render(indicator)).isNull());
    }

    void defaults()
    {
        QProgressIndicator indicator;
        QCOMPARE(indicator.sizeHint(), QSize(20, 20));
        QCOMPARE(indicator.heightForWidth(33), 33);
        QCOMPARE(indicator.animationDelay(), 40);
        QCOMPARE(indicator.color(), QColor(Qt::black));
        QVERIFY(!indicator.isDisplayedWhenStopped());
        QVERIFY(!indicator.isRunning());
        QCOMPARE(indicator.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(indicator.focusPolicy(), Qt::NoFocus);
    }

    void twelveStepsComeBackToTheStart()
    {
        QProgressIndicator indicator;
        indicator.startAnimation();
        step(indicator, 1);
        QCOMPARE(indicator.angle(), 30);
        // A step is 30 degrees, so the twelfth reaches 360 and wraps to 0.
        step(indicator, 11);
        QCOMPARE(indicator.angle(), 0);
    }

    void secondStartKeepsOneTimerAndResetsTheAngle()
    {
        QProgressIndicator indicator;
        indicator.startAnimation();
        step(indicator, 3);
        // After three steps the angle is 90. The second start must set it back to 0 and keep this
        // very timer; a second timer would turn the wheel at double speed.
        const int timerId = timersOf(&indicator).first().timerId;
        indicator.startAnimation();
        QCOMPARE(indicator.angle(), 0);
        QCOMPARE(timersOf(&indicator).size(), 1);
        QCOMPARE(timersOf(&indicator).first().timerId, timerId);
        QCOMPARE(timersOf(&indicator).first().interval, 40);

        indicator.stopAnimation();
        QVERIFY(!indicator.isRunning());
        QVERIFY(timersOf(&indicator).isEmpty());
    }

    void delayChanges()
    {
        QProgressIndicator indicator;
        indicator.setAnimationDelay(100);
        // A new delay is just remembered while the wheel stands still and must not start a timer.
        QVERIFY(timersOf(&indicator).isEmpty());
        indicator.startAnimation();
        QCOMPARE(timersOf(&indicator).size(), 1);
        QCOMPARE(timersOf(&indicator).first().interval, 100);

        indicator.setAnimationDelay(70);
        // While running, the new delay takes effect at once and still leaves a single timer.
        QCOMPARE(timersOf(&indicator).size(), 1);
        QCOMPARE(timersOf(&indicator).first().interval, 70);
        QCOMPARE(indicator.property("delay").toInt(), 70);
    }

    void stoppedWheelShownAtItsLastAngle()
    {
        QProgressIndicator indicator;
        indicator.resize(64, 64);
        indicator.startAnimation();
        step(indicator, 3);
        // Stopping keeps the angle of 90 degrees; startAnimation() is what resets it.
        indicator.stopAnimation();
        indicator.setDisplayedWhenStopped(true);
        indicator.setColor(Qt::blue);
        const QImage image = render(indicator);
        // A quarter turn: the leading capsule points to the right.
        QCOMPARE(opaqueBounds(image), QRect(43, 29, 18, 4));
        // (50, 31) lies inside the capsule, which covers x 43 to 60 and y 29 to 32.
        QCOMPARE(image.pixelColor(50, 31), QColor(Qt::blue));
    }
};

VX_TEST_MAIN(TestProgressIndicator)
#include "testprogressindicator.moc"
