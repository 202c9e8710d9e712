// The main window's look: the colour sets chosen by theme mode and palette, the
// style sheet reaching every page of the stack, the reactions to palette, theme
// and language changes, the collapsible sidebar and its stored state, and the
// text made safe for rich-text labels; a real window with loopback accounts.

#include "foldermanfixture.h"
#include "mainwindowlook.h"

#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/pavorostylesheet.h"
#include "gui/mainwindow/settingsdialog.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"

#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/signalruns.h"
#include "support/testmain.h"

#include <QtCore/QTranslator>
#include <QtQuick/QQuickItem>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {
// Each test sets the system colour, and where needed the theme mode, stored sidebar state or
// branding, and only then starts a real application. look() sums up the page's style sheet and the
// Quick host's clear colour in one word, and pixels grabbed from widgets and the sidebar show
// whether the colours were really painted. Changes at run time arrive as palette, theme, key and
// language events, so their results are often awaited through the event loop. cleanup() destroys
// the application and drops the stored window settings before the next test.
class OtherBrandingSettingsDialogLook : public Theme
{
public:
    // Only the name differs from the base theme. accountBarLayoutKeepsItsLook() puts this theme in
    // force before the start and then expects a page without any style sheet.
    QString appNameGUI() const override { return QStringLiteral("Other Sync"); }
};

/** Marks every text it is asked for, so that a text shown after a language change tells whether it was read again. */
class MarkingTranslator : public QTranslator
{
public:
    // Context, disambiguation and plural count are ignored and the result is never null, so no
    // lookup falls back to the plain source text.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return QStringLiteral("[t]") + QString::fromUtf8(sourceText);
    }
    // A translator without loaded data counts as empty, and QCoreApplication refuses to install an
    // empty one; no language change would then be sent.
    bool isEmpty() const override { return false; }
};

/** Counts the application's palette changes. */
class PaletteChangeCounter : public QObject
{
public:
    PaletteChangeCounter() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object sees the events of every object in the program, so
        // the receiver is compared too; a change passed on to windows or widgets must not count
        // again.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            ++count;
        }
        // The event goes on to its receiver, so counting does not alter the reaction under test.
        return false;
    }
};

// Grabbing paints the widget even when it is not on screen, which lets pages behind the current
// one be checked. The point is in image pixels, equal to widget coordinates at a device pixel
// ratio of 1.
QColor pixelAt(QWidget *widget, const QPoint &point)
{
    return widget->grab().toImage().pixelColor(point);
}

/** The first line of the text, which the window's first rule is. */
QString firstRule(const QString &styleSheet)
{
    return styleSheet.section(QLatin1Char('\n'), 0, 0);
}

// Compared as a whole string by look(), so even a change of spacing in the window's first rule
// turns the answer into "mixed".
const QString darkPageRule = QStringLiteral("QWidget#page { background: #202020; color: #EDEEF0; }");
// Differs from the page's #202020, so a sidebar that merely showed the host's clear colour would
// not match.
const QColor darkSidebar(0x27, 0x27, 0x27);
const QColor lightSidebar(0xFF, 0xFF, 0xFF);
const QString lightPageRule = QStringLiteral("QWidget#page { background: #F6F7F8; color: #2B3035; }");
}

class TestSettingsDialogLook : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // Null until startApplication() has run; the accessors below dereference it unchecked.
    std::unique_ptr<Application> _application;

    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }
    QWidget *page() const { return window()->findChild<QWidget *>(QStringLiteral("page")); }
    QStackedWidget *stack() const { return pageStackOf(window()); }
    QQuickWidget *quickHost() const { return quickHostOf(window()); }
    QWidget *brand() const { return window()->findChild<QWidget *>(QStringLiteral("pavoroBrand")); }

    // Called by the tests rather than by init(), because what is read at the start has to be in
    // place first.
    void startApplication() { _application = Application::createInstance(nullptr, QString(), false); }

    /** "dark", "light" or "none" by the page's style sheet, checked against the host's clear colour; "mixed" for anything else. */
    QString look() const
    {
        const QString sheet = page()->styleSheet();
        if (sheet.isEmpty()) {
            return QStringLiteral("none");
        }
        const QColor clear = quickHost()->quickWindow()->color();
        // A percent sign anywhere rules out both looks even if the first rule is right; a place
        // marker such as %1 left unfilled further down would be caught here.
        if (sheet.contains(QLatin1Char('%'))) {
            return QStringLiteral("mixed");
        }
        // Sheet and clear colour must agree: the dark rule over a clear colour of #F6F7F8 ends as
        // "mixed", so a half-finished switch is not taken for a look.
        if (firstRule(sheet) == darkPageRule && clear == QColor(0x20, 0x20, 0x20)) {
            return QStringLiteral("dark");
        }
        if (firstRule(sheet) == lightPageRule && clear == QColor(0xF6, 0xF7, 0xF8)) {
            return QStringLiteral("light");
        }
        return QStringLiteral("mixed");
    }

    /** The sidebar's own background, clear of its buttons. */
    QColor sidebarBackground() const { return quickHost()->grabFramebuffer().pixelColor(28, 600); }

    /** A button without name or property on every page of the stack. */
    QList<QPushButton *> addBareButtons() const
    {
        QList<QPushButton *> buttons;
        for (int i = 0; i < stack()->count(); ++i) {
            // The page owns the button and passes its style sheet down to it. It is never shown,
            // which is enough for pixelAt().
            auto *button = new QPushButton(QStringLiteral("Bare"), stack()->widget(i));
            // No layout sizes these buttons. At 120 by 40 the point (4, 20) lies on the fill, left
            // of the centred text.
            button->resize(120, 40);
            buttons.append(button);
        }
        return buttons;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The system plays dark from the first moment, before any chosen look remembers its palette.
        setSystemWindowColour(QColor(0x30, 0x30, 0x30));
    }
    void init()
    {
        QVERIFY(_fixture.start());
        _fixture.folderMan()->setSyncEnabled(false);
        // Every test starts by following the system's colours; those that need a fixed look choose
        // it before startApplication().
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::System);
    }
    void cleanup()
    {
        // The application goes while the fixture is still running; in the other order it would
        // outlive the folder manager's setup.
        _application.reset();
        _fixture.stop();
        // Removes the whole group, including the sidebar state that toggleSidebar() writes and
        // expects to be absent at its start.
        ConfigFile::makeQSettings().remove(QStringLiteral("Pavoro"));
    }

    void chosenLightOverDarkSystem()
    {
        // The system is dark here, so a light result can only come from the chosen mode.
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Light);
        startApplication();
        QCOMPARE(look(), QStringLiteral("light"));

        // Created after the start, so the palette changes of the start itself are not counted.
        PaletteChangeCounter changes;
        // Emptied so that a later "light" proves the sheet was set again and is not the one from
        // the start.
        page()->setStyleSheet(QString());
        QEvent themeChange(QEvent::ThemeChange);
        QCoreApplication::sendEvent(qApp, &themeChange);
        // The chosen look is laid on the palette at once; the colours follow on the next turn.
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), QColor(Qt::white));
        // sendEvent() returns after delivery without turning the event loop, so the page is still
        // bare here; the next check turns the loop.
        QCOMPARE(look(), QStringLiteral("none"));
        QTRY_COMPARE(look(), QStringLiteral("light"));
        // The installed palette raises one change, which settles without another.
        QCOMPARE(changes.count, 1);
        // With the chosen palette already in place, a second theme change must not raise another
        // palette change, or the reactions could feed each other.
        QCoreApplication::sendEvent(qApp, &themeChange);
        QCoreApplication::processEvents();
        QCOMPARE(changes.count, 1);
        QCOMPARE(look(), QStringLiteral("light"));
    }

    void systemLightness_data()
    {
        QTest::addColumn<int>("lightness");
        QTest::addColumn<QString>("expected");
        // Equal channels make a grey whose lightness is the number itself, so the rows sit on both
        // sides of the limit: 127 is still dark, 128 is the first light value.
        QTest::newRow("127") << 127 << QStringLiteral("dark");
        QTest::newRow("128") << 128 << QStringLiteral("light");
    }
    void systemLightness()
    {
        QFETCH(int, lightness);
        QFETCH(QString, expected);
        setSystemWindowColour(QColor(lightness, lightness, lightness));
        startApplication();
        QCOMPARE(look(), expected);

        // The sidebar's colour is read from the Quick view's rendered frame, so the window is
        // shown first and the colour awaited.
        QVERIFY(showActive(window()));
        QTRY_COMPARE(sidebarBackground(), expected == QLatin1String("dark") ? darkSidebar : lightSidebar);
        window()->setCurrentPage(Page::Activity);
        QVERIFY(!saveScreenshot(window(), QStringLiteral("activity-") + expected).isEmpty());
        window()->setCurrentPage(Page::Settings);
        QVERIFY(!saveScreenshot(window(), QStringLiteral("settings-") + expected).isEmpty());
        // The settings page scrolls down only.
        auto *settingsArea = window()->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        // The bar of a hidden area is not visible either, so without this check the next one could
        // pass for the wrong reason.
        QVERIFY(settingsArea && settingsArea->isVisible());
        QVERIFY(!settingsArea->horizontalScrollBar()->isVisible());
    }

    void paletteSwitchRestylesEveryPage()
    {
        setSystemWindowColour(QColor(0xF0, 0xF0, 0xF0));
        startApplication();
        QCOMPARE(look(), QStringLiteral("light"));
        const auto buttons = addBareButtons();
        QVERIFY(buttons.size() >= 5); // activity, settings, and the account's view, browser and administration
        // Painting the buttons in the light look first means the same, already styled widgets must
        // change after the switch, not fresh ones.
        for (auto *button : buttons) {
            QCOMPARE(pixelAt(button, QPoint(4, 20)), QColor(0xFF, 0xFF, 0xFF));
        }
        setSystemWindowColour(QColor(0x20, 0x20, 0x20));
        // The restyling follows the palette change through the event loop; the buttons are read
        // only once the page itself is dark.
        QTRY_COMPARE(look(), QStringLiteral("dark"));
        for (auto *button : buttons) {
            QCOMPARE(pixelAt(button, QPoint(4, 20)), QColor(0x29, 0x29, 0x29));
        }
    }

    void baseRulesInTheStack()
    {
        // The chosen dark look, under a light system.
        setSystemWindowColour(QColor(0xF0, 0xF0, 0xF0));
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Dark);
        startApplication();
        QCOMPARE(look(), QStringLiteral("dark"));
        // The sidebar too, although its view was made after the look was chosen.
        QVERIFY(showActive(window()));
        QTRY_COMPARE(sidebarBackground(), darkSidebar);
        auto *host = stack()->widget(0);

        auto *bare = new QPushButton(QStringLiteral("Bare"), host);
        bare->resize(120, 40);
        QCOMPARE(pixelAt(bare, QPoint(4, 20)), QColor(0x29, 0x29, 0x29));
        // The middle of the top edge, where the border is drawn; (4, 20) above is the fill.
        QCOMPARE(pixelAt(bare, QPoint(60, 0)), QColor(0x41, 0x41, 0x41));

        auto *primary = new QPushButton(QStringLiteral("Save"), host);
        // Set before the first grab, because a style sheet matches property selectors when the
        // widget is polished; a later change would need a new polish.
        primary->setProperty("pavoroPrimary", true);
        primary->resize(120, 40);
        QCOMPARE(pixelAt(primary, QPoint(4, 20)), QColor(0x40, 0xD9, 0x79));
        primary->setEnabled(false);
        QCOMPARE(pixelAt(primary, QPoint(4, 20)), QColor(0x30, 0x34, 0x31));

        // A menu is a window of its own but takes the style sheet through its parent, so the page
        // has to be that parent.
        QMenu menu(host);
        menu.addAction(QStringLiteral("One"));
        menu.addAction(QStringLiteral("Two"));
        // Polished before sizeHint() is asked, so that the sheet's padding and borders are part of
        // the size.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage shown = menu.grab().toImage();
        // Three pixels up from the bottom is the fill below the last entry; the last row, read
        // next, is the border.
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() - 3), QColor(0x29, 0x29, 0x29));
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() - 1), QColor(0x41, 0x41, 0x41));
    }

    void browserWidgetsTakeTheLook()
    {
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Dark);
        startApplication();
        QCOMPARE(look(), QStringLiteral("dark"));
        QVERIFY(!PavoroStyleSheet::styleSheetTemplate().contains(QLatin1Char('@')));
        // Pins the number of rules, so adding or dropping one in the style sheet has to be matched
        // here.
        QCOMPARE(PavoroStyleSheet::ruleCount(), 227);
        auto *browser = window()->findChild<PavoroFileBrowser *>();
        QVERIFY(browser);

        // Selected by the name the page gives its heading.
        auto *heading = browser->findChild<QLabel *>(BrowserNames::heading);
        QVERIFY(heading);
        // The browser is not shown here, and a sheet's font reaches a widget only when it is
        // polished.
        heading->ensurePolished();
        QCOMPARE(heading->font().pixelSize(), 20);
        QCOMPARE(heading->font().weight(), QFont::Bold);

        // Selected by the property the page puts on its tool row's buttons.
        auto *sort = browser->findChild<QPushButton *>(BrowserNames::sort);
        QVERIFY(sort);
        QVERIFY(sort->property(BrowserNames::toolbarButtonProperty).toBool());
        sort->ensurePolished();
        QCOMPARE(sort->font().pixelSize(), 13);
    }

    void accountBarLayoutKeepsItsLook()
    {
        // Declared before the scope that is given its address, so it is destroyed after it.
        OtherBrandingSettingsDialogLook other;
        ScopedTheme scoped(&other);
        const QColor system(0xC8, 0xC8, 0xC8);
        setSystemWindowColour(system);
        // A mode is chosen on purpose: the missing style sheet below shows that this layout
        // ignores it.
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Dark);
        startApplication();
        QVERIFY(page()->styleSheet().isEmpty());
        // Nobody listens: a theme change leaves the palette and the page alone.
        QEvent themeChange(QEvent::ThemeChange);
        QCoreApplication::sendEvent(qApp, &themeChange);
        QCoreApplication::processEvents();
        // The same event replaces the palette in chosenLightOverDarkSystem(); here the system's
        // grey has to survive it.
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), system);
        QVERIFY(page()->styleSheet().isEmpty());
    }

    void toggleSidebar_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Ctrl+B") << int(Qt::Key_B);
        QTest::newRow("Ctrl+\\") << int(Qt::Key_Backslash);
    }
    void toggleSidebar()
    {
        QFETCH(int, key);
        startApplication();
        // Shortcuts reach only an active window, so the key presses below depend on this.
        QVERIFY(showActive(window()));
        QSignalSpy changed(window(), &SettingsDialog::sidebarVisibilityChanged);
        // Opens the settings anew on each call, so every check sees what is stored at that moment.
        const auto stored = [] { return ConfigFile::makeQSettings().value(QStringLiteral("Pavoro/sidebarVisible")); };

        // On an expanded sidebar expanding writes and says nothing.
        window()->setSidebarVisible(true);
        QVERIFY(!stored().isValid());
        QCOMPARE(changed.count(), 0);

        QTest::keyClick(window(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toBool(), false);
        QCOMPARE(stored(), QVariant(false));
        QVERIFY(!window()->isSidebarVisible());
        // Read straight after the key press without waiting, so the new width must be in force by
        // the time the press returns.
        QCOMPARE(quickHost()->width(), 56);
        QCOMPARE(brand()->width(), 140);

        QTest::keyClick(window(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toBool(), true);
        // Expanding again stores true instead of removing the key, unlike the untouched state at
        // the start, where nothing is stored.
        QCOMPARE(stored(), QVariant(true));
        QCOMPARE(quickHost()->width(), 236);
        QCOMPARE(brand()->width(), 224);
    }

    void storedCollapsedSidebar()
    {
        // Written before the start, since the window takes its first sidebar state from here.
        ConfigFile::makeQSettings().setValue(QStringLiteral("Pavoro/sidebarVisible"), false);
        startApplication();
        QVERIFY(!window()->isSidebarVisible());
        QVERIFY(showActive(window()));
        QCOMPARE(quickHost()->width(), 56);
        QCOMPARE(brand()->width(), 140);
        // Collapsed means narrow, not hidden: the 56 pixel strip stays on screen.
        QVERIFY(quickHost()->isVisible());
    }

    void languageChange()
    {
        startApplication();
        QVERIFY(showActive(window()));
        QStringList signalNames;
        connect(window(), &SettingsDialog::workspaceChanged, this, [&] { signalNames.append(QStringLiteral("workspace")); });
        connect(window(), &SettingsDialog::currentPageChanged, this, [&] { signalNames.append(QStringLiteral("page")); });
        auto *search = window()->findChild<QStackedWidget *>(QStringLiteral("pavoroHeaderSearch"))->widget(0);

        MarkingTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The window hears of the new language through the event loop, so the title is awaited;
        // the texts after it are then read directly.
        QTRY_COMPARE(window()->windowTitle(), QStringLiteral("[t]Pavoro"));
        QVERIFY(qobject_cast<QLineEdit *>(search)->placeholderText().startsWith(QStringLiteral("[t]")));
        // The views' texts were read again from the translator.
        QStringList marked;
        // Walks the item tree level by level. An item without a text property yields an empty
        // string and is passed over.
        QList<QQuickItem *> items{quickHost()->rootObject()};
        while (!items.isEmpty()) {
            auto *item = items.takeFirst();
            items.append(item->childItems());
            const QString text = item->property("text").toString();
            if (text.startsWith(QStringLiteral("[t]"))) {
                marked.append(text);
            }
        }
        QVERIFY2(!marked.isEmpty(), "no text of the sidebar was translated again");
        // The window tells its workspace, then its page; the file browser, which hears of the language
        // after the window, retranslates and announces what may be created once more.
        QCOMPARE(withoutRepeats(signalNames), (QStringList{QStringLiteral("workspace"), QStringLiteral("page"), QStringLiteral("workspace")}));
        QCoreApplication::removeTranslator(&translator);
    }

    void safeDisplayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks and a tab") << QStringLiteral("  anna \t maria  ") << QStringLiteral("anna maria");
        // The override vanishes without a trace, joining "a" and "b", while the tab becomes a
        // blank and the outer blanks are trimmed.
        QTest::newRow("override between letters") << QStringLiteral(" a\u202Eb\tc ") << QStringLiteral("ab c");
        QTest::newRow("embedding and isolates") << QStringLiteral("\u202Ax\u2066y\u2069\u202C") << QStringLiteral("xy");
        // Unlike the tab, these characters leave no blank behind.
        QTest::newRow("control characters") << QStringLiteral("a\u0001b\u007Fc") << QStringLiteral("abc");
        QTest::newRow("64 stay") << QString(64, QLatin1Char('n')) << QString(64, QLatin1Char('n'));
        // The ellipsis counts towards the limit: 63 letters and the ellipsis make 64.
        QTest::newRow("70 are cut") << QString(70, QLatin1Char('n')) << QString(63, QLatin1Char('n')) + QChar(0x2026);
        // The limit applies to the raw text: 63 "<" grow to 252 characters of "&lt;" plus the
        // ellipsis. Cutting after escaping could end in the middle of an entity.
        QTest::newRow("cut before escaping") << QString(70, QLatin1Char('<')) << QString(63, QLatin1Char('<')).toHtmlEscaped() + QChar(0x2026);
        QTest::newRow("markup") << QStringLiteral("<b>&\"</b>") << QStringLiteral("&lt;b&gt;&amp;&quot;&lt;/b&gt;");
        // The text has 62 + 4 + 3 = 69 UTF-16 units. Keeping 63 would take only the first half of
        // the first emoji, so the cut falls back to 62.
        QTest::newRow("no pair split") << QString(62, QLatin1Char('n')) + QStringLiteral("\U0001F600\U0001F600bbb") << QString(62, QLatin1Char('n')) + QChar(0x2026);
        QTest::newRow("empty") << QString() << QString();
    }
    void safeDisplayText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(VXS::safeDisplayText(text, 64), expected);
    }
};

VX_TEST_MAIN(TestSettingsDialogLook)
#include "testsettingsdialoglook.moc"
