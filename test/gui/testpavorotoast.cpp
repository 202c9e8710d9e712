// Toast notices in their windows (replacement, anchors, timer, placement and
// colours), the combo box that places its own popup, and the visible part of a
// window on its screen; all on the offscreen platform's 800 x 800 screen.

#include "gui/app/application.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavorotoast.h"
#include "gui/widgets/visiblewindowarea.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>

using namespace VXS;

namespace {

// Direct children only, so a notice inside a child dialog is not taken for one of this window. A
// notice that has given up its object name is no longer found, even while the object still exists.
// Gives null when there is none.
QFrame *toastOf(QWidget *window)
{
    return window->findChild<QFrame *>(QStringLiteral("pavoroToast"), Qt::FindDirectChildrenOnly);
}

// Searches by type without a name, so the first QTimer directly under the notice is the one
// tested.
QTimer *timerOf(QFrame *toast)
{
    return toast->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

// A deleteLater() just posts an event, and processEvents() does not deliver it here. Sending the
// posted deletions for all receivers lets a test check straight afterwards that its QPointer
// became null.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/** The colour of the first fully opaque pixel: the glyph's colour. */
QColor glyphColour(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Antialiased edge pixels are partly transparent and would give a mixed colour, so
            // they are skipped.
            if (image.pixelColor(x, y).alpha() == 255) {
                return image.pixelColor(x, y);
            }
        }
    }
    // An invalid colour equals none of the expected ones, so an empty or fully translucent icon
    // fails the comparison.
    return {};
}

/** A shown top-level window of that geometry. */
struct ShownWindow
{
    explicit ShownWindow(const QRect &geometry = QRect(100, 100, 600, 400))
    {
        window.setGeometry(geometry);
        window.show();
        // The result is stored because a QVERIFY here would return from the constructor alone and
        // let the test run on.
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    // Destroyed with the struct at the end of a test, along with its child widgets. Children are
    // therefore made with new, or declared after the struct so that they go first.
    QWidget window;
    bool exposed = false;
};

/** Rows of a fixed height; 0 gives rows without a usable size hint. */
class FixedRowDelegate : public QStyledItemDelegate
{
public:
    FixedRowDelegate(int height, QObject *parent)
        : QStyledItemDelegate(parent)
        , _height(height)
    {
    }
    // Ignores option and index, so the popup height depends on nothing but row count and the given
    // height.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(50, _height); }

private:
    int _height;
};

// Numbered from zero: a count of 3 gives "Item 0", "Item 1" and "Item 2".
QStringList items(int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i) {
        result.append(QStringLiteral("Item %1").arg(i));
    }
    return result;
}

}

class TestPavoroToast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every test function and data row, also after a failed check. The
    // theme is reset here so that a test ending in dark mode does not colour the next one.
    void cleanup()
    {
        runDeferredDeletes();
        Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
    }

    void secondNoticeReplacesTheFirst()
    {
        ShownWindow shown;
        QVERIFY(shown.exposed);
        PavoroToast::show(&shown.window, QStringLiteral("First"), PavoroToast::Information);
        // A QPointer turns null when the object is destroyed, which tells a deleted notice from
        // one that is merely hidden.
        QPointer<QFrame> first = toastOf(&shown.window);
        QVERIFY(first);
        QCOMPARE(first->accessibleName(), QStringLiteral("First"));
        QCOMPARE(first->accessibleDescription(), QStringLiteral("Notification"));
        QCOMPARE(first->findChild<QLabel *>(QStringLiteral("pavoroToastMessage"))->text(), QStringLiteral("First"));
        auto *close = first->findChild<QToolButton *>(QStringLiteral("pavoroToastClose"));
        QVERIFY(close);
        QCOMPARE(close->toolTip(), QStringLiteral("Dismiss notification"));
        QCOMPARE(close->accessibleName(), QStringLiteral("Dismiss notification"));

        PavoroToast::show(&shown.window, QStringLiteral("Second"), PavoroToast::Success);
        // Replacement happens in two steps: the old notice is hidden and loses its name at once,
        // then is deleted later. Without the cleared name, a search between the two steps could
        // return the old notice.
        QVERIFY(first->isHidden());
        QVERIFY(first->objectName().isEmpty());
        runDeferredDeletes();
        QVERIFY(!first);
        // Collects all matches, as toastOf() would return one even if two notices were present.
        const auto toasts = shown.window.findChildren<QFrame *>(QStringLiteral("pavoroToast"), Qt::FindDirectChildrenOnly);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->accessibleName(), QStringLiteral("Second"));
        QVERIFY(toasts.first()->isVisible());

        PavoroToast::dismiss(&shown.window);
        runDeferredDeletes();
        QVERIFY(!toastOf(&shown.window));
    }

    void anchorInADialogShowsItThere()
    {
        ShownWindow shown;
        // Declared after the window, so it is destroyed before its parent; in the other order the
        // parent would delete an object on the stack.
        QDialog dialog(&shown.window);
        auto *anchor = new QLabel(QStringLiteral("page"), &dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        PavoroToast::show(anchor, QStringLiteral("In the dialog"), PavoroToast::Information);
        // The dialog has a parent but is a window of its own, so the notice belongs to the window
        // nearest the anchor, not to the outermost one.
        QVERIFY(toastOf(&dialog));
        QVERIFY(!toastOf(&shown.window));
    }

    void noticesThatChangeNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("blank message") << QStringLiteral("blank");
        QTest::newRow("hidden anchor") << QStringLiteral("hidden");
        QTest::newRow("null anchor") << QStringLiteral("null");
        QTest::newRow("dismiss without anchor") << QStringLiteral("dismiss");
    }

    void noticesThatChangeNothing()
    {
        QFETCH(QString, what);
        ShownWindow shown;
        // The hidden label sits in the same window as the kept notice, so a show() that ignored
        // the anchor's visibility would replace that notice and be noticed.
        auto *hidden = new QLabel(&shown.window);
        hidden->hide();
        PavoroToast::show(&shown.window, QStringLiteral("Kept"), PavoroToast::Information);
        QFrame *kept = toastOf(&shown.window);

        if (what == QLatin1String("blank")) {
            PavoroToast::show(&shown.window, QStringLiteral(" \t\n "), PavoroToast::Information);
        } else if (what == QLatin1String("hidden")) {
            PavoroToast::show(hidden, QStringLiteral("Other"), PavoroToast::Information);
        } else if (what == QLatin1String("null")) {
            PavoroToast::show(nullptr, QStringLiteral("Other"), PavoroToast::Information);
        } else {
            PavoroToast::dismiss(nullptr);
        }
        // Deletions are flushed before the check, so a notice that was wrongly scheduled to go is
        // gone by now.
        runDeferredDeletes();
        // Compares the pointer itself: an equal looking replacement would fail. It also comes
        // before kept is dereferenced, since a failed comparison leaves the test.
        QCOMPARE(toastOf(&shown.window), kept);
        QVERIFY(kept->isVisible());
        // Searches all levels, unlike toastOf(), so a second notice placed under some child would
        // count too.
        QCOMPARE(shown.window.findChildren<QFrame *>(QStringLiteral("pavoroToast")).size(), 1);
    }

    void kindsAndTheirTimer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("noticeKind");
        QTest::addColumn<bool>("timed");
        QTest::newRow("information") << 0 << QStringLiteral("information") << true;
        QTest::newRow("success") << 1 << QStringLiteral("success") << true;
        QTest::newRow("error") << 2 << QStringLiteral("error") << false;
        // A number outside the known kinds is handled as information, including its running timer.
        QTest::newRow("unknown") << 7 << QStringLiteral("information") << true;
    }

    void kindsAndTheirTimer()
    {
        QFETCH(int, kind);
        QFETCH(QString, noticeKind);
        QFETCH(bool, timed);
        ShownWindow shown;
        PavoroToast::show(&shown.window, QStringLiteral("Notice"), kind);
        QFrame *toast = toastOf(&shown.window);
        QCOMPARE(toast->property("noticeKind").toString(), noticeKind);
        QTimer *timer = timerOf(toast);
        QVERIFY(timer);
        QCOMPARE(timer->isActive(), timed);
        // The interval is set for errors as well; what differs for them is that the timer is not
        // started.
        QCOMPARE(timer->interval(), 6000);
        QVERIFY(timer->isSingleShot());

        // The mouse passing over an error notice never starts a timer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(toast, &enter);
        QVERIFY(!timer->isActive());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(toast, &leave);
        // After the mouse leaves, a timed notice counts again, while an error stays without a
        // running timer, so the same expected value serves before and after.
        QCOMPARE(timer->isActive(), timed);
    }

    void timeOutAndCloseButtonRemoveIt()
    {
        ShownWindow shown;
        PavoroToast::show(&shown.window, QStringLiteral("Timed"), PavoroToast::Success);
        QPointer<QFrame> timed = toastOf(&shown.window);
        // Triggers the signal by name through the meta-object, which spares a wait of six seconds;
        // timeout is a private signal and cannot be emitted directly from here.
        QVERIFY(QMetaObject::invokeMethod(timerOf(timed), "timeout"));
        QVERIFY(timed->isHidden());
        runDeferredDeletes();
        QVERIFY(!timed);

        // An error has no running timer, so its removal here can come from nothing but the button.
        PavoroToast::show(&shown.window, QStringLiteral("Error"), PavoroToast::Error);
        QPointer<QFrame> error = toastOf(&shown.window);
        error->findChild<QToolButton *>(QStringLiteral("pavoroToastClose"))->click();
        QVERIFY(error->isHidden());
        runDeferredDeletes();
        QVERIFY(!error);
    }

    void focusOnTheCloseButtonHoldsTheTimer()
    {
        ShownWindow shown;
        // A widget gets keyboard focus only in the active window, so hasFocus() below would fail
        // without this.
        shown.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        PavoroToast::show(&shown.window, QStringLiteral("Notice"), PavoroToast::Information);
        QFrame *toast = toastOf(&shown.window);
        QTimer *timer = timerOf(toast);
        auto *close = toast->findChild<QToolButton *>(QStringLiteral("pavoroToastClose"));

        close->setFocus(Qt::TabFocusReason);
        QVERIFY(close->hasFocus());
        QVERIFY(!timer->isActive());
        // Leaving with the mouse does not restart it while the button has focus.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(toast, &leave);
        QVERIFY(!timer->isActive());

        close->clearFocus();
        QVERIFY(timer->isActive());
        // Of 6000 ms more than 5000 must remain, which shows a nearly full new countdown and
        // leaves about a second for a slow machine.
        QVERIFY(timer->remainingTime() > 5000);
    }

    void endsWithItsAnchorOrWindow_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("anchor hidden") << QStringLiteral("hide anchor");
        QTest::newRow("anchor destroyed") << QStringLiteral("destroy anchor");
        QTest::newRow("window hidden") << QStringLiteral("hide window");
    }

    void endsWithItsAnchorOrWindow()
    {
        QFETCH(QString, end);
        ShownWindow shown;
        auto *anchor = new QLabel(QStringLiteral("page"), &shown.window);
        anchor->show();
        // The error kind keeps the timer out of it, so the notice can end just through the anchor
        // or the window.
        PavoroToast::show(anchor, QStringLiteral("Notice"), PavoroToast::Error);
        QPointer<QFrame> toast = toastOf(&shown.window);
        QVERIFY(toast);

        if (end == QLatin1String("hide anchor")) {
            anchor->hide();
        } else if (end == QLatin1String("destroy anchor")) {
            // Deleting a child directly also takes it out of the window's child list, so the
            // window does not delete it again.
            delete anchor;
        } else {
            shown.window.hide();
        }
        // isHidden() does not become true merely because a parent was hidden. In the "hide window"
        // row the notice itself must therefore have been hidden.
        QVERIFY(toast->isHidden());
        runDeferredDeletes();
        QVERIFY(!toast);
    }

    // The width is the window's less 32 pixels, at most 400: 600 gives 568, cut to 400; 300 gives
    // 268; 33 gives 1. The "low" row tests the height instead.
    void keepsTheBottomRightCorner_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << QSize(600, 400) << 400;
        QTest::newRow("narrow") << QSize(300, 400) << 268;
        QTest::newRow("33 wide") << QSize(33, 400) << 1;
        QTest::newRow("low") << QSize(600, 60) << 400;
    }

    void keepsTheBottomRightCorner()
    {
        QFETCH(QSize, windowSize);
        QFETCH(int, width);
        ShownWindow shown(QRect(50, 50, 500, 500));
        PavoroToast::show(&shown.window, QStringLiteral("A notice of a few words"), PavoroToast::Information);
        QFrame *toast = toastOf(&shown.window);
        // The margin is 16 pixels, but QRect's bottom right is the last pixel inside, x + width -
        // 1, hence 17: a 500 pixel window gives 483.
        QCOMPARE(toast->geometry().bottomRight(), QPoint(500 - 17, 500 - 17));

        shown.window.resize(windowSize);
        QTRY_COMPARE(shown.window.size(), windowSize);
        QCOMPARE(toast->width(), width);
        QCOMPARE(toast->geometry().bottomRight(), QPoint(windowSize.width() - 17, windowSize.height() - 17));
        // Same 16 pixel margin at top and bottom. A window 60 high leaves 28, below the minimum of
        // 48, so the notice takes all 28; one 400 high leaves 368, and the text's height counts,
        // with at least 48.
        const int areaHeight = windowSize.height() - 32;
        QCOMPARE(toast->height(), areaHeight < 48 ? areaHeight : qMax(48, toast->layout()->heightForWidth(width)));
    }

    void paletteSwitchRecolours()
    {
        // Set before the window is made, so the first colours do not depend on the system's theme.
        Application::applyApplicationTheme(ConfigFile::ThemeMode::Light);
        ShownWindow shown(QRect(50, 50, 500, 200));
        PavoroToast::show(&shown.window, QStringLiteral("Preference saved."), PavoroToast::Information);
        QFrame *toast = toastOf(&shown.window);
        // Takes the first label in the notice as the icon; a label created ahead of it would
        // change what is measured here.
        auto *icon = toast->findChildren<QLabel *>().value(0);
        QVERIFY(toast->styleSheet().contains(QLatin1String("QFrame#pavoroToast { background: #FFFFFF; border: 1px solid #E5E9EC;")));
        QCOMPARE(glyphColour(icon->pixmap()), QColor(QStringLiteral("#526780")));
        QVERIFY(!Test::saveScreenshot(&shown.window, QStringLiteral("light")).isEmpty());

        Application::applyApplicationTheme(ConfigFile::ThemeMode::Dark);
        // The toolkit posts the palette change to the windows.
        QCoreApplication::processEvents();
        // The notice is the same object as before, so its style sheet and icon must have been
        // updated in place.
        QVERIFY(toast->styleSheet().contains(QLatin1String("QFrame#pavoroToast { background: #303632; border: 1px solid #4B554E;")));
        QVERIFY(toast->styleSheet().contains(QLatin1String("QToolButton#pavoroToastClose:focus { border: 1px solid #B3C1BA; }")));
        QCOMPARE(glyphColour(icon->pixmap()), QColor(QStringLiteral("#B3C1BA")));
        QVERIFY(!Test::saveScreenshot(&shown.window, QStringLiteral("dark")).isEmpty());

        PavoroToast::show(&shown.window, QStringLiteral("Could not save."), PavoroToast::Error);
        // The new notice replaced the old one, so the icon has to be looked up again.
        icon = toastOf(&shown.window)->findChildren<QLabel *>().value(0);
        QCOMPARE(glyphColour(icon->pixmap()), QColor(QStringLiteral("#FF9B93")));
    }

    void comboWithoutThePropertyIsStock()
    {
        ShownWindow shown;
        auto *combo = new PavoroComboBox(&shown.window);
        combo->setGeometry(10, 10, 100, 30);
        combo->addItems(items(3));
        combo->show();
        combo->showPopup();
        QWidget *popup = combo->view()->window();
        QVERIFY(popup->isVisible());
        QVERIFY(!popup->windowFlags().testFlag(Qt::FramelessWindowHint));
        // 236 is the width that the popups with the property get in popupPlacement(); this one has
        // to stay narrower.
        QVERIFY(popup->width() < 236);
        combo->hidePopup();
    }

    void popupPlacement_data()
    {
        QTest::addColumn<int>("comboTop");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("above");
        QTest::newRow("below") << 20 << false << false;
        // The window starts at 100, so the box covers 650 to 680 on the screen. After the 4 pixel
        // gap 116 pixels remain up to 800, and the popup is expected to go above.
        QTest::newRow("near the screen's bottom") << 550 << false << true;
        QTest::newRow("right to left") << 20 << true << false;
    }

    void popupPlacement()
    {
        QFETCH(int, comboTop);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, above);
        ShownWindow shown(QRect(100, 100, 500, 600));
        auto *combo = new PavoroComboBox(&shown.window);
        combo->setProperty("pavoroCombo", true);
        combo->setGeometry(150, comboTop, 120, 30);
        combo->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        combo->addItems(items(3));
        combo->show();

        combo->showPopup();
        QWidget *popup = combo->view()->window();
        QVERIFY(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
        // The popup is a top-level window with screen coordinates, so the box is converted to them
        // before comparing.
        const QRect box(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        const QRect placed = popup->geometry();
        QCOMPARE(placed.width(), 236);
        if (above) {
            // Uses y + height because QRect::bottom() is one pixel less and would distort the 4
            // pixel gap.
            QCOMPARE(placed.y() + placed.height(), box.y() - 4);
        } else {
            QCOMPARE(placed.y(), box.y() + box.height() + 4);
        }
        if (rightToLeft) {
            // Right to left, the right edges line up: the box spans 250 to 370, so the 236 wide
            // popup starts at 134 instead of 250.
            QCOMPARE(placed.x() + placed.width(), box.x() + box.width());
        } else {
            QCOMPARE(placed.x(), box.x());
        }
        // Placed once more after the toolkit's own placement: still there.
        QCoreApplication::processEvents();
        QCOMPARE(popup->geometry(), placed);
        combo->hidePopup();
    }

    void popupHeightFollowsRows()
    {
        // Tall and near the top, so that the six rows of 30 pixels fit below the box and the
        // screen's edge does not limit the height.
        ShownWindow shown(QRect(100, 50, 500, 700));
        auto *combo = new PavoroComboBox(&shown.window);
        combo->setProperty("pavoroCombo", true);
        combo->setGeometry(10, 10, 120, 30);
        combo->show();
        // Each call replaces rows and delegate and closes the popup again, so the next showPopup()
        // measures afresh. The delegates belong to the combo box and stay until it is destroyed.
        const auto popupHeight = [combo](int rows, int rowHeight, int maxVisible) {
            combo->clear();
            combo->setItemDelegate(new FixedRowDelegate(rowHeight, combo));
            combo->addItems(items(rows));
            combo->setMaxVisibleItems(maxVisible);
            combo->showPopup();
            const int height = combo->view()->window()->height();
            combo->hidePopup();
            return height;
        };

        const int fiveRows = popupHeight(5, 30, 10);
        // Comparing with the five row height cancels whatever the popup adds around its rows; one
        // more row must add exactly 30.
        QCOMPARE(popupHeight(6, 30, 10), fiveRows + 30);
        // Thirty rows with a limit of five visible ones must be as high as five rows.
        QCOMPARE(popupHeight(30, 30, 5), fiveRows);
        // Rows without a size hint count as 46 pixels.
        QCOMPARE(popupHeight(3, 0, 10), popupHeight(3, 46, 10));
    }

    void opaquePopupNameComesAndGoes()
    {
        ShownWindow shown;
        auto *combo = new PavoroComboBox(&shown.window);
        combo->setProperty("pavoroCombo", true);
        combo->setProperty("pavoroOpaquePopup", true);
        combo->setGeometry(10, 10, 120, 30);
        combo->addItems(items(3));
        combo->show();
        // Fetched once and used in both rounds: the popup window is reused, so what the first
        // round set on it must be undone in the second.
        QWidget *popup = combo->view()->window();

        combo->showPopup();
        QCOMPARE(popup->objectName(), QStringLiteral("pavoroOpaqueComboPopup"));
        QCOMPARE(popup->styleSheet(),
            QStringLiteral("#pavoroOpaqueComboPopup { background: %1; border: none; }").arg(combo->view()->palette().color(QPalette::Base).name()));
        QVERIFY(!popup->testAttribute(Qt::WA_TranslucentBackground));
        combo->hidePopup();

        // The changed property is checked after the popup is opened again, which must clear name
        // and style sheet and restore translucency.
        combo->setProperty("pavoroOpaquePopup", false);
        combo->showPopup();
        QVERIFY(popup->objectName().isEmpty());
        QVERIFY(popup->styleSheet().isEmpty());
        QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
        combo->hidePopup();
    }

    void visibleWindowAreaOnTheScreen_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("expected");
        // The visible part is shrunk by 4 pixels on each side: 300 x 200 at 100 becomes 292 x 192
        // at 104. In the next row 100 of the 300 pixels are on screen, leaving 92.
        QTest::newRow("inside") << QRect(100, 100, 300, 200) << QRect(104, 104, 292, 192);
        QTest::newRow("partly off to the right") << QRect(700, 100, 300, 200) << QRect(704, 104, 92, 192);
        // With 8 pixels visible the shrinking leaves a width of 0, and with 7 less than nothing;
        // in both cases the whole window rectangle is expected instead.
        QTest::newRow("8 pixels on screen") << QRect(792, 100, 300, 200) << QRect(792, 100, 300, 200);
        QTest::newRow("7 pixels above the bottom") << QRect(100, 793, 300, 200) << QRect(100, 793, 300, 200);
    }

    void visibleWindowAreaOnTheScreen()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, expected);
        // The expected rectangles hold for this screen size alone, so another size fails here with
        // a plain cause.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
        ShownWindow shown(window);
        auto *child = new QLabel(&shown.window);
        child->move(20, 20);
        // The child passed in sits at 20, 20, yet the result describes its window, not the child
        // itself.
        QCOMPARE(visibleWindowArea(child), expected);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc file has to be included after the
// class; otherwise its meta-object, through which the slots are found, would be undefined.
VX_TEST_MAIN(TestPavoroToast)
#include "testpavorotoast.moc"
