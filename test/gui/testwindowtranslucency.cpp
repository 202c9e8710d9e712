// Rounded popups and menus on a window system with and without a compositing
// manager. The offscreen registration keeps every window's alpha; the Xvfb
// registration is an X server without a compositor, where the transparent
// corners of a translucent window reach the screen black. There the test also
// announces a compositor of its own (the owner of "_NET_WM_CM_S0").

#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoromenu.h"
#include "gui/widgets/windowtranslucency.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace VXS;

namespace {

// Decides which expectations apply: "xcb" is the registration without a compositor, any other
// platform is treated as keeping the alpha channel.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

/** Owns the compositing manager's selection of screen 0 while it lives, as a compositor does. */
class CompositorStandIn
{
public:
    CompositorStandIn()
    {
        // The connection belongs to Qt and is only borrowed, so it is not closed here. The
        // interface exists only on X11, so callers check onX11() first.
        _connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        _window = xcb_generate_id(_connection);
        // A selection needs a window as its owner. This one is input-only, with depth 0 as that
        // class requires, and is never mapped, so nothing appears on the screen.
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
            nullptr);
        const char name[] = "_NET_WM_CM_S0";
        // The size without the terminating zero is 13. The 0 before it makes the server create the
        // atom if it does not exist yet.
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, sizeof(name) - 1, name), nullptr);
        _selection = atom->atom;
        // XCB hands replies over as malloc() memory that the caller frees.
        std::free(atom);
        xcb_set_selection_owner(_connection, _window, _selection, XCB_CURRENT_TIME);
        // XCB queues requests; the flush sends them, so that the server knows the owner before
        // anybody asks for it.
        xcb_flush(_connection);
    }
    ~CompositorStandIn()
    {
        // The X server resets a selection to no owner when the owning window is destroyed, so no
        // separate release is needed.
        xcb_destroy_window(_connection, _window);
        xcb_flush(_connection);
    }

private:
    xcb_connection_t *_connection = nullptr;
    xcb_window_t _window = 0;
    xcb_atom_t _selection = 0;
};

/** What the screen shows at that global point (the window system's picture, not the widget's own). */
QColor screenPixel(const QPoint &global)
{
    // Window id 0 means the whole screen, which makes the result include what lies behind and
    // around the popup. Both callers use it on X11 only.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool isBlack(const QColor &colour)
{
    // Each channel must be below 24: (23, 23, 23) counts as black, while the border colour #CCD4CE
    // and the text colour #2B3035 do not.
    return colour.red() < 24 && colour.green() < 24 && colour.blue() < 24;
}

}

class TestWindowTranslucency : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void availability()
    {
        if (!onX11()) {
            // Offscreen windows keep their alpha: the rounded look stays.
            QVERIFY(WindowTranslucency::isAvailable());
            // With translucency the requested radius is kept and no extra rule is needed. Without
            // it the radius becomes 0 and a rule squares the corners in the style sheet.
            QCOMPARE(WindowTranslucency::cornerRadius(14), 14.0);
            QVERIFY(WindowTranslucency::squareCornersRule(QStringLiteral("QMenu")).isEmpty());
            return;
        }
        // Holds only while no other program owns the compositor selection on this X server.
        QVERIFY(!WindowTranslucency::isAvailable());
        QCOMPARE(WindowTranslucency::cornerRadius(14), 0.0);
        QCOMPARE(WindowTranslucency::squareCornersRule(QStringLiteral("QMenu")), QStringLiteral("QMenu { border-radius: 0px; }"));
        {
            CompositorStandIn compositor;
            QVERIFY(WindowTranslucency::isAvailable());
        }
        // Asked anew each time: the compositor has gone.
        QVERIFY(!WindowTranslucency::isAvailable());
    }

    void menuCornersAreNeverBlack()
    {
        QWidget window;
        // The menu is a child of this window and so inherits the sheet; its 10 px radius is what
        // would leave uncovered corners.
        window.setStyleSheet(QStringLiteral("QMenu { padding: 6px; border: 1px solid #CCD4CE; border-radius: 10px; background: #FFFFFF; color: #2B3035; }"));
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PavoroMenu menu(&window);
        menu.addAction(QStringLiteral("Open"));
        menu.addAction(QStringLiteral("Download"));
        menu.addAction(QStringLiteral("Rename"));
        QCOMPARE(menu.testAttribute(Qt::WA_TranslucentBackground), !onX11());
        menu.popup(window.mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Being exposed does not mean that the painted picture has reached the screen, which is
        // what screenPixel() reads.
        QTest::qWait(200);
        QVERIFY(!Test::saveScreenshot(&menu, QStringLiteral("menu")).isEmpty());
        if (onX11()) {
            const QRect frame = menu.frameGeometry();
            // QRect counts right and bottom inclusively, as left + width - 1, so these four points
            // are pixels of the menu itself and not its neighbours.
            for (const QPoint &corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
                QVERIFY2(!isBlack(screenPixel(corner)), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
            }
        }
        menu.close();
    }

    void comboPopupCornersAreNeverBlack()
    {
        QWidget window;
        auto *combo = new PavoroComboBox(&window);
        combo->setProperty("pavoroCombo", true);
        combo->addItems({QStringLiteral("50 %"), QStringLiteral("100 %"), QStringLiteral("200 %")});
        combo->view()->setStyleSheet(QStringLiteral("QAbstractItemView { border: 1px solid #CCD4CE; border-radius: 9px; background: #FFFFFF; padding: 5px; }"));
        (new QVBoxLayout(&window))->addWidget(combo);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        combo->showPopup();
        // The view sits inside a separate top-level popup; the translucency attribute and the
        // frame to be checked belong to that window, not to the view.
        QWidget *popup = combo->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QTest::qWait(200);
        QCOMPARE(popup->testAttribute(Qt::WA_TranslucentBackground), !onX11());
        QVERIFY(!Test::saveScreenshot(popup, QStringLiteral("combo-popup")).isEmpty());
        if (onX11()) {
            const QRect frame = popup->frameGeometry();
            for (const QPoint &corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
                QVERIFY2(!isBlack(screenPixel(corner)), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
            }
        }
        combo->hidePopup();
    }
};

VX_TEST_MAIN(TestWindowTranslucency)
#include "testwindowtranslucency.moc"
