// The icon label of the main window's header takes its picture from the icon
// only once it is drawn: building and measuring a window reads none.

#include "gui/widgets/iconlabel.h"
#include "resources/lazyiconengine.h"

#include "support/testmain.h"

#include <QtWidgets/QHBoxLayout>

using namespace VXS;

class TestIconLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takesThePictureWhenDrawn()
    {
        int loads = 0;
        const QIcon icon(new Resources::LazyIconEngine([&loads] {
            ++loads;
            QPixmap picture(64, 64);
            picture.fill(Qt::red);
            return QIcon(picture);
        }));
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *label = new IconLabel(icon, QSize(30, 30), &window);
        layout->addWidget(label);
        // What the main window does while it is built: measure its rows.
        QVERIFY(layout->sizeHint().width() >= 30);
        label->ensurePolished();
        QCOMPARE(label->size(), QSize(30, 30));
        QCOMPARE(loads, 0);
        QVERIFY(label->pixmap().isNull());

        const QImage drawn = window.grab().toImage();
        QCOMPARE(loads, 1);
        QCOMPARE(label->pixmap().deviceIndependentSize().toSize(), QSize(30, 30));
        QCOMPARE(drawn.pixelColor(label->geometry().center()), QColor(Qt::red));

        // Shown again, it keeps the picture it has.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(loads, 1);
    }
};

VX_TEST_MAIN(TestIconLabel)
#include "testiconlabel.moc"
