// The browser's styled menu on the offscreen platform's 800 x 800 screen:
// its flags, icons without shortcut text, and the rule that keeps it (and any
// widget given to keepInsideScreen) inside the visible part of a window.

#include "gui/widgets/pavoromenu.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QScreen>
#include <QtWidgets/QStyleOptionMenuItem>

using namespace VXS;

namespace {

/** Gives the test the style option each entry is drawn with. */
class ProbeMenu : public PavoroMenu
{
public:
    using PavoroMenu::PavoroMenu;
    QStyleOptionMenuItem optionFor(QAction *action) const
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option;
    }
};

struct ShownWindow
{
    explicit ShownWindow(const QRect &geometry)
    {
        window.setGeometry(geometry);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    QWidget window;
    bool exposed = false;
};

void addActions(QMenu *menu, int count)
{
    for (int i = 0; i < count; ++i) {
        menu->addAction(QStringLiteral("Entry %1").arg(i));
    }
}

/** Lets the zero-delay placement after the show event run. */
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestPavoroMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Menus would hide icons by default: the menu must show them anyway.
        QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus, true);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    }

    void construction()
    {
        QWidget parent;
        PavoroMenu *menu = createMenu(&parent);
        QCOMPARE(menu->parent(), &parent);
        QVERIFY(menu->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(menu->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(menu->styleSheet(), QStringLiteral("QMenu { menu-scrollable: 1; }"));
    }

    void iconShownShortcutNeverDrawn()
    {
        QWidget parent;
        ProbeMenu menu(&parent);
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkCyan);
        auto *rename = new QAction(QIcon(pixmap), QStringLiteral("Rename\tF2"), &menu);
        rename->setShortcut(QKeySequence(Qt::Key_F2));
        rename->setShortcutVisibleInContextMenu(true);
        rename->setIconVisibleInMenu(false);
        menu.addAction(rename);
        QVERIFY(rename->isIconVisibleInMenu());
        QVERIFY(!rename->isShortcutVisibleInContextMenu());
        const QStyleOptionMenuItem option = menu.optionFor(rename);
        QCOMPARE(option.text, QStringLiteral("Rename"));
        QCOMPARE(option.reservedShortcutWidth, 0);

        // Changing the action later goes through the same rule.
        rename->setIconVisibleInMenu(false);
        QVERIFY(rename->isIconVisibleInMenu());

        auto *separator = new QAction(&menu);
        separator->setSeparator(true);
        separator->setIconVisibleInMenu(false);
        separator->setShortcutVisibleInContextMenu(true);
        menu.addAction(separator);
        QVERIFY(separator->isSeparator());
        QVERIFY(!separator->isIconVisibleInMenu());
        QVERIFY(separator->isShortcutVisibleInContextMenu());

        menu.popup(QPoint(200, 200));
        settle();
        QVERIFY(!VXS::Test::saveScreenshot(&menu, QStringLiteral("icons")).isEmpty());
        menu.hide();
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("windowGeometry");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QPoint>("popupAt");
        QTest::addColumn<QRect>("area");

        // Wholly on screen: the area is the window 4 px inside its edges.
        QTest::newRow("right edge") << QRect(100, 100, 600, 400) << 3 << QPoint(650, 150) << QRect(104, 104, 592, 392);
        QTest::newRow("bottom edge") << QRect(100, 100, 600, 400) << 3 << QPoint(150, 480) << QRect(104, 104, 592, 392);
        // Only 8 px of the window on screen: the whole window, not clipped, no inset.
        QTest::newRow("8 px on screen") << QRect(792, 100, 600, 400) << 3 << QPoint(700, 150) << QRect(792, 100, 600, 400);
        // Partly off screen by more than that: clipped to the screen, then inset.
        QTest::newRow("clipped") << QRect(500, 100, 600, 400) << 3 << QPoint(780, 150) << QRect(504, 104, 292, 392);
    }

    void placement()
    {
        QFETCH(QRect, windowGeometry);
        QFETCH(int, entries);
        QFETCH(QPoint, popupAt);
        QFETCH(QRect, area);

        ShownWindow shown(windowGeometry);
        QVERIFY(shown.exposed);
        auto *child = new QWidget(&shown.window);
        PavoroMenu *menu = createMenu(child);
        addActions(menu, entries);
        menu->popup(popupAt);
        QTRY_VERIFY(menu->isVisible());
        settle();

        const QRect geometry = menu->geometry();
        QVERIFY2(area.contains(geometry), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height())));
        // Moved only as far as needed: its last column or row lies on the area's edge.
        if (popupAt.x() + geometry.width() - 1 > area.right()) {
            QCOMPARE(geometry.right(), area.right());
        } else {
            QCOMPARE(geometry.x(), std::max(popupAt.x(), area.left()));
        }
        if (popupAt.y() + geometry.height() - 1 > area.bottom()) {
            QCOMPARE(geometry.bottom(), area.bottom());
        }
        menu->hide();
    }

    void tallerThanAreaScrolls()
    {
        ShownWindow shown(QRect(100, 100, 600, 300));
        QVERIFY(shown.exposed);
        PavoroMenu *menu = createMenu(&shown.window);
        addActions(menu, 60);
        menu->popup(QPoint(150, 200));
        QTRY_VERIFY(menu->isVisible());
        settle();
        QCOMPARE(menu->maximumSize(), QSize(592, 292));
        QCOMPARE(menu->height(), 292);
        QCOMPARE(menu->y(), 104);
        // Entries below the visible height: the menu scrolls to reach them.
        QVERIFY(menu->actionGeometry(menu->actions().constLast()).bottom() > menu->height());
        QVERIFY(!VXS::Test::saveScreenshot(menu, QStringLiteral("scrolling")).isEmpty());
        menu->hide();
    }

    void menuLargerThanAreaKeepsLeftAndTop()
    {
        // keepInsideScreen: no visibility needed; a widget bigger than the
        // area is shrunk to it and put at its top-left corner.
        ShownWindow shown(QRect(100, 100, 300, 200));
        QVERIFY(shown.exposed);
        QWidget loose;
        loose.setGeometry(50, 60, 500, 500);
        keepInsideScreen(&loose, &shown.window);
        QCOMPARE(loose.geometry(), QRect(104, 104, 292, 192));

        QWidget small;
        small.setGeometry(380, 280, 40, 30);
        keepInsideScreen(&small, &shown.window);
        QCOMPARE(small.geometry(), QRect(356, 266, 40, 30));
    }
};

VX_TEST_MAIN(TestPavoroMenu)
#include "testpavoromenu.moc"
