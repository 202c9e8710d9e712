// The general settings page and its appearance section on the test's own
// settings file, XDG folders and real folders: each control's key and toast,
// reloading on show, start at log-in (also machine-wide), the languages of both
// editions, the editor and log windows, and the theme cards with screenshots.
// The program is registered once per system language (LANGUAGE).

#include "gui/app/application.h"
#include "gui/app/logbrowser.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/settings/appearancewidget.h"
#include "gui/settings/generalsettings.h"
#include "gui/settings/ignorelisteditor.h"
#include "gui/settings/themecardwidget.h"
#include "gui/translations.h"
#include "gui/widgets/pavorotoast.h"

#include "common/utility.h"
#include "libsync/configfile.h"
#include "libsync/pavorotheme.h"
#include "libsync/syncengine.h"
#include "resources/resourcesloader.h"

#include "foldermanfixture.h"
#include "support/modalanswer.h"
#include "support/readability.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QStandardPaths>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Overrides the displayed name alone and inherits the rest from PavoroTheme. Installed through
// ScopedTheme, it makes the page build itself as another edition: no appearance section, and
// languages listed from the catalogues.
class OtherBranding : public PavoroTheme
{
public:
    QString appNameGUI() const override { return QStringLiteral("Other Sync"); }
};

/** Counts the toasts that appear in a window, each once however often it is polished. */
class ToastCounter : public QObject
{
public:
    // The filter sits on the window itself, so only toasts that are direct children of the window
    // are seen; a toast parented deeper would not be counted.
    explicit ToastCounter(QWidget *window) { window->installEventFilter(this); }
    int count() const { return int(_toasts.size()); }
    void reset() { _toasts.clear(); }

protected:
    // ChildPolished is sent to the parent once the child is fully constructed, so the cast to
    // PavoroToast can succeed; at ChildAdded the child may still be in its base constructor. The
    // event is passed on in every case, so counting does not change how the window behaves.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (qobject_cast<PavoroToast *>(child) && child->objectName() == QLatin1String("pavoroToast")) {
                // The pointers serve as identities and are never dereferenced, so a toast that has
                // since been deleted still counts until reset(). A second polish of the same toast
                // inserts nothing.
                _toasts.insert(child);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<QObject *> _toasts;
};

/** The page inside a shown, active window, where its toasts appear. */
struct ShownPage
{
    // The toasts member is initialised before this body runs, so toasts raised while the page is
    // being built or first shown are counted too.
    ShownPage()
    {
        auto *layout = new QVBoxLayout(&window);
        page = new GeneralSettings(&window);
        layout->addWidget(page);
        window.resize(900, 900);
        window.show();
        window.activateWindow();
        // The result is kept for the test to check: a QVERIFY here would only leave the
        // constructor, and the test would go on with an inactive window.
        shown = QTest::qWaitForWindowActive(&window);
    }

    // Returns null when the page has no child of that type and name. Check boxes are the default
    // type, so plain child("...") calls mean a QCheckBox.
    template <typename T = QCheckBox>
    T *child(const char *name) const
    {
        return page->findChild<T *>(QLatin1String(name));
    }
    QComboBox *languages() const { return child<QComboBox>("languageDropdown"); }
    // Null in an edition without an appearance section, so card() may be called only with the
    // default theme.
    AppearanceWidget *appearance() const { return child<AppearanceWidget>("appearanceSection"); }
    ThemeCardWidget *card(ConfigFile::ThemeMode mode) const { return appearance()->card(mode); }

    /** Hides and shows the page again, as the main window does when the user comes back to it. */
    void showAgain()
    {
        // Showing the page again is what makes it read the settings back; changing them behind its
        // back does not update the controls by itself.
        page->hide();
        page->show();
    }

    // The window is declared before toasts because the counter's initialiser needs it constructed.
    // On destruction the counter goes first, then the window, which deletes the page as its child.
    QWidget window;
    GeneralSettings *page = nullptr;
    ToastCounter toasts{&window};
    bool shown = false;
};

// A new settings object is opened for each read, so tests see what is stored and not what a
// control shows. A missing key gives an invalid QVariant, which reads as false, 0 or an empty
// string.
QVariant setting(const QString &key)
{
    return ConfigFile::makeQSettings().value(key);
}

// The file is named after appName(), not the displayed appNameGUI(), and lies in the user's own
// configuration folder, apart from a machine-wide entry.
QString userAutostartEntry()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + Theme::instance()->appName() + QStringLiteral(".desktop");
}

// value(0) yields an empty string when the system reports no language, so the caller's check fails
// with a message instead of reading past the list.
QString systemLanguage()
{
    return QLocale::system().uiLanguages().value(0);
}

// Row order is kept, so comparing the result also checks how the list is sorted.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts.append(box->itemText(i));
    }
    return texts;
}

/** How many pixels of the widget's picture are clearly green (the selection colour, also blended). */
int greenPixels(QWidget *widget)
{
    // grab() renders the widget with its children directly, so other windows lying over it do not
    // affect the count.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Green must lead red by more than 40 and blue by more than 20. A pixel of (100, 180,
            // 120) leads by 80 and 60 and counts; white, black and greys have no lead and never
            // do.
            if (pixel.green() - pixel.red() > 40 && pixel.green() - pixel.blue() > 20) {
                ++count;
            }
        }
    }
    return count;
}

/** The combo boxes, spin boxes and sliders a user sees and can change in the window; scroll bars are not among them. */
QList<QWidget *> valueControls(QWidget *window)
{
    QList<QWidget *> controls;
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // QScrollBar is a QAbstractSlider too and has to be excluded by name, or the page's own
        // bar would be tested as a value control.
        const bool valueControl = qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
            || (qobject_cast<QAbstractSlider *>(widget) && !qobject_cast<QScrollBar *>(widget));
        // isVisibleTo() asks about hiding, not about position, so a control scrolled out of view
        // is still included; the caller scrolls to it.
        if (valueControl && widget->isVisibleTo(window) && widget->isEnabled()) {
            controls.append(widget);
        }
    }
    return controls;
}

// Expects a control of one of the kinds valueControls() returns: the last cast is not checked, so
// any other widget would be dereferenced as null.
QString valueOf(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        return combo->currentText();
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        return spin->text();
    }
    return QString::number(qobject_cast<QAbstractSlider *>(control)->value());
}

/** One notch of the mouse wheel over the middle of the widget; down for a negative notch. */
void turnWheel(QWidget *widget, int notches)
{
    const QPointF middle = QRectF(widget->rect()).center();
    // Qt reports one wheel step as an angle delta of 120, so -1 gives -120, a turn downwards. The
    // pixel delta stays empty, which leaves the angle as the only distance.
    QWheelEvent wheel(middle, widget->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent synchronously, so the caller can read the values straight afterwards. A wheel event the
    // widget ignores is offered to its parents, which is how it gets to the scroll area.
    QApplication::sendEvent(widget, &wheel);
}

/**
 * Turns the wheel over each value control of the window while it does not have
 * the focus, each brought into the scroll area's view first; what went wrong:
 * controls whose value changed, and turns that did not scroll the page.
 */
QStringList unfocusedWheelFaults(QWidget *window, QScrollArea *area)
{
    QStringList faults;
    QScrollBar *bar = area->verticalScrollBar();
    // With a maximum of 0 no turn could move the page, so this is reported as one fault. It also
    // keeps a page without controls from passing unnoticed.
    if (bar->maximum() == 0) {
        return {QStringLiteral("the page does not scroll")};
    }
    const auto controls = valueControls(window);
    for (QWidget *control : controls) {
        // This can move the scroll bar by itself, so the position is read only after it; otherwise
        // that movement would pass for the wheel's.
        area->ensureWidgetVisible(control);
        control->clearFocus();
        const QString before = valueOf(control);
        const int position = bar->value();
        // Turns towards the side with room left. With a maximum of 400, position 399 turns down,
        // while position 400 turns up, since a further turn down could not move the bar.
        turnWheel(control, position < bar->maximum() ? -1 : 1);
        if (valueOf(control) != before) {
            faults.append(control->objectName() + QStringLiteral(" changed to ") + valueOf(control));
        }
        if (bar->value() == position) {
            faults.append(control->objectName() + QStringLiteral(" did not scroll the page"));
        }
    }
    // Faults are collected instead of stopping at the first one; callers compare with an empty
    // list, so a failure names a control at fault.
    return faults;
}

/** Every stored setting. */
QMap<QString, QVariant> storedSettings()
{
    // Used as a snapshot before and after an action. The map is sorted by key, so two snapshots
    // compare equal whatever order the keys are read in.
    auto settings = ConfigFile::makeQSettings();
    QMap<QString, QVariant> values;
    for (const auto &key : settings.allKeys()) {
        values.insert(key, settings.value(key));
    }
    return values;
}

/** Clicks a check box on its indicator, where a user would. */
void clickBox(QCheckBox *box)
{
    // The default click position is the widget's centre, which can miss the area a check box
    // reacts to when the layout stretches it beyond its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

// Each test runs between init() and cleanup(), with a running folder manager and a new
// Application. Process-wide state such as palette, language and the log-in entry is undone in
// cleanup(), so that tests do not depend on their order.
class TestGeneralSettings : public QObject
{
    Q_OBJECT

    ResourcesLoader _resources;
    // Started before the application and stopped after it; a test that restarts it has to keep the
    // same order.
    FolderManFixture _fixture;
    std::unique_ptr<Application> _application;

private Q_SLOTS:
    void init()
    {
        // A failure here makes QtTest skip the test function, so no test runs on a half-started
        // fixture.
        QVERIFY(_fixture.start());
        _application = Application::createInstance(nullptr, QString(), false);
    }

    void cleanup()
    {
        // The application goes first, while the folder manager still exists.
        _application.reset();
        // Objects released with deleteLater() would otherwise linger into the next test, as no
        // event loop runs in between. They are deleted before the fixture stops.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        _fixture.stop();
        // Palette and translations belong to the process and survive the Application object. Later
        // tests compare English texts and start from the system scheme.
        Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
        Translations::installLanguage(QStringLiteral("en_US"));
        // Clears the user's log-in entry, so that the next test finds the autostart box unchecked.
        Utility::setLaunchOnStartup(Theme::instance()->appName(), QString(), false);
        auto settings = ConfigFile::makeQSettings();
        // The keys are removed, not set to a default, because several tests rely on the page's
        // behaviour with nothing stored.
        for (const char *key : {"optionalDesktopNotifications", "monoIcons", "crashReporter", "moveToTrash", "uiLanguage", "themeMode"}) {
            settings.remove(QLatin1String(key));
        }
    }

    // Each row gives the value expected after one click from the initial state: a box that starts
    // checked stores false, monoIcons starts unchecked and stores true. Checking
    // syncHiddenFilesCheckBox stores false because its key says the opposite.
    void eachControlStoresItsKeyWithOneToast_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("notifications") << "desktopNotificationsCheckBox" << "optionalDesktopNotifications" << QVariant(false);
        QTest::newRow("monochrome icons") << "monoIconsCheckBox" << "monoIcons" << QVariant(true);
        QTest::newRow("crash reporter") << "crashreporterCheckBox" << "crashReporter" << QVariant(false);
        QTest::newRow("move to trash") << "moveToTrashCheckBox" << "moveToTrash" << QVariant(false);
        QTest::newRow("hidden files, inverted") << "syncHiddenFilesCheckBox" << "ignoreHiddenFiles" << QVariant(false);
    }
    void eachControlStoresItsKeyWithOneToast()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        ShownPage shown;
        QVERIFY(shown.shown);
        // Filling in the controls must not look like a change by the user.
        QCOMPARE(shown.toasts.count(), 0);

        // Hidden boxes (no crash reporter in this build) still store when clicked.
        shown.child(box.toLatin1().constData())->click();
        // toBool() on both sides makes the result the same whether the settings file returns a
        // bool or the text "false".
        QCOMPARE(setting(key).toBool(), stored.toBool());
        QCOMPARE(shown.toasts.count(), 1);
        QVERIFY(!shown.child("crashreporterCheckBox")->isVisible());
        QVERIFY(shown.child("moveToTrashCheckBox")->isVisible());
    }

    void showAfterOutsideChangesUpdatesTheBoxesWithoutToast()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        // These starting states are the opposite of those expected after the reload, so each later
        // check proves a real change.
        QVERIFY(!shown.child("syncHiddenFilesCheckBox")->isChecked());
        QVERIFY(shown.child("moveToTrashCheckBox")->isChecked());
        QVERIFY(!shown.child("autostartCheckBox")->isChecked());
        QVERIFY(shown.card(ConfigFile::ThemeMode::System)->isSelected());

        // None of these changes goes through the page: they use the configuration, the folder
        // manager and the log-in entry directly.
        ConfigFile().setMoveToTrash(false);
        ConfigFile().setThemeMode(ConfigFile::ThemeMode::Dark);
        _fixture.folderMan()->setIgnoreHiddenFiles(false);
        Utility::setLaunchOnStartup(Theme::instance()->appName(), Theme::instance()->appNameGUI(), true);
        // Created after the outside changes, so it records only what the page emits while
        // reloading.
        QSignalSpy optionsChanged(shown.page, &GeneralSettings::syncOptionsChanged);
        shown.showAgain();

        QVERIFY(shown.child("syncHiddenFilesCheckBox")->isChecked());
        QVERIFY(!shown.child("moveToTrashCheckBox")->isChecked());
        QVERIFY(shown.child("autostartCheckBox")->isChecked());
        QVERIFY(shown.card(ConfigFile::ThemeMode::Dark)->isSelected());
        QVERIFY(!shown.card(ConfigFile::ThemeMode::System)->isSelected());
        // One signal covers the whole reload, although several controls changed.
        QCOMPARE(optionsChanged.count(), 1);
        QCOMPARE(shown.toasts.count(), 0);
        // Reading back stores nothing new.
        QCOMPARE(setting(QStringLiteral("moveToTrash")).toBool(), false);
        QVERIFY(!_fixture.folderMan()->ignoreHiddenFiles());
    }

    void trashAndHiddenFilesReachTheFolders()
    {
        // init() has already started the fixture and an application. Both are taken down in
        // reverse order and built again around one ready folder.
        _application.reset();
        _fixture.stop();
        Folder *folder = _fixture.startWithOneReadyFolder();
        QVERIFY(folder);
        _application = Application::createInstance(nullptr, QString(), false);
        ShownPage shown;
        QVERIFY(shown.shown);
        // As the main window wires it.
        connect(shown.page, &GeneralSettings::syncOptionsChanged, _fixture.folderMan(), &FolderMan::slotReloadSyncOptions);
        QVERIFY(folder->syncEngine()->syncOptions()._moveFilesToTrash);

        // The click, the signal and the folder manager's slot all run in this call, so the
        // engine's options can be checked at once, without waiting.
        shown.child("moveToTrashCheckBox")->click();
        QVERIFY(!folder->syncEngine()->syncOptions()._moveFilesToTrash);
        shown.child("moveToTrashCheckBox")->click();
        QVERIFY(folder->syncEngine()->syncOptions()._moveFilesToTrash);

        QVERIFY(folder->syncEngine()->ignoreHiddenFiles());
        // One click has to reach the stored key, the folder manager and the running engine; the
        // three checks below follow that path.
        shown.child("syncHiddenFilesCheckBox")->click();
        QCOMPARE(setting(QStringLiteral("ignoreHiddenFiles")).toBool(), false);
        QVERIFY(!_fixture.folderMan()->ignoreHiddenFiles());
        QVERIFY(!folder->syncEngine()->ignoreHiddenFiles());
        QCOMPARE(shown.toasts.count(), 3);
    }

    void autostartWritesAndRemovesTheEntryOnClicks()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        QCheckBox *box = shown.child("autostartCheckBox");
        QVERIFY(box->isEnabled());

        clickBox(box);
        QVERIFY(box->isChecked());
        QFile entry(userAutostartEntry());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The leading line break ties the match to the start of a line, so a key that merely ends
        // in Exec would not match. The path is expected in quotes.
        QVERIFY(entry.readAll().contains(QStringLiteral("\nExec=\"%1\"\n").arg(QCoreApplication::applicationFilePath()).toUtf8()));
        QCOMPARE(shown.toasts.count(), 1);

        clickBox(box);
        QVERIFY(!QFile::exists(userAutostartEntry()));
        QCOMPARE(shown.toasts.count(), 2);
    }

    void machineWideAutostartLocksTheBox()
    {
        QTemporaryDir machine;
        // QFile does not create folders, so the autostart folder must exist before the entry is
        // opened for writing.
        QVERIFY(QDir().mkpath(machine.filePath(QStringLiteral("autostart"))));
        QFile entry(machine.filePath(QStringLiteral("autostart/%1.desktop").arg(Theme::instance()->appName())));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nExec=pavoro\n");
        // Closing flushes the buffered text; before that the page could find an empty file.
        entry.close();
        // Has to be set before the page is built, since the box is checked and locked from the
        // state found then.
        qputenv("XDG_CONFIG_DIRS", machine.path().toLocal8Bit());
        // QVERIFY leaves the function on failure, so the guard clears the variable on that path
        // too; otherwise later tests would look in the deleted folder.
        const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_DIRS"); });

        ShownPage shown;
        QVERIFY(shown.shown);
        QCheckBox *box = shown.child("autostartCheckBox");
        QVERIFY(box->isChecked());
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->toolTip(), QStringLiteral("You cannot disable autostart because system-wide autostart is enabled."));

        // A locked box must ignore the click, and the reload must neither unlock it nor write an
        // entry for the user.
        clickBox(box);
        shown.showAgain();
        QVERIFY(box->isChecked());
        QVERIFY(!QFile::exists(userAutostartEntry()));
        QCOMPARE(shown.toasts.count(), 0);
    }

    void languageWithNothingStoredFollowsTheSystemInTheEdition()
    {
        // The registration sets the system language; make sure it arrived.
        const bool khmer = systemLanguage().startsWith(QLatin1String("km"));
        // German is not offered by this edition, so that run shows the fallback to English, while
        // the Khmer run shows a direct match.
        QVERIFY2(khmer || systemLanguage().startsWith(QLatin1String("de")), qPrintable(systemLanguage()));
        ShownPage shown;
        QVERIFY(shown.shown);
        QCOMPARE(itemTexts(shown.languages()),
            QStringList({QStringLiteral("English"), QStringLiteral("ភាសាខ្មែរ - Khmer"), QStringLiteral("中文 - Chinese")}));
        QCOMPARE(shown.languages()->currentData().toString(), khmer ? QStringLiteral("km") : QStringLiteral("en_US"));
        QCOMPARE(shown.languages()->currentText(), khmer ? QStringLiteral("ភាសាខ្មែរ - Khmer") : QStringLiteral("English"));
        QVERIFY(shown.languages()->property("pavoroCombo").toBool());
        // Preselecting a language is not a choice: nothing may be stored until the user picks one.
        QCOMPARE(setting(QStringLiteral("uiLanguage")).toString(), QString());
    }

    void choosingKhmerAppliesItAtOnceWithOneNotice()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        QComboBox *languages = shown.languages();
        // Starts from English whatever the system language is, so that one Down key lands on row
        // 1, Khmer. In the Khmer run the list would otherwise already stand there.
        languages->setCurrentIndex(0);
        languages->setFocus();
        QTest::keyClick(languages, Qt::Key_Down);

        QCOMPARE(setting(QStringLiteral("uiLanguage")).toString(), QStringLiteral("km"));
        QCOMPARE(_application->displayLanguage(), QStringLiteral("km"));
        QCOMPARE(QLocale().language(), QLocale::Khmer);
        QCOMPARE(shown.toasts.count(), 1);
        const auto notices = shown.page->findChildren<QDialog *>(QStringLiteral("languageRestartNotice"));
        QCOMPARE(notices.size(), 1);
        QDialog *notice = notices.first();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->windowModality(), Qt::WindowModal);
        QCOMPARE(notice->windowTitle(), QStringLiteral("Language saved"));
        QCOMPARE(notice->findChild<QLabel *>(QStringLiteral("languageRestartMessage"))->text(), QStringLiteral("Restart Pavoro to apply your new language."));
        QVERIFY(notice->styleSheet().startsWith(QStringLiteral("QDialog#languageRestartNotice { background: #FFFFFF; }")));

        // The page follows the new language: the list still selects Khmer.
        QCoreApplication::processEvents();
        QCOMPARE(languages->currentData().toString(), QStringLiteral("km"));

        // A second request raises the open notice instead of opening another.
        notice->lower();
        // Emitted by hand because the request must be for the row already selected; another Down
        // key would move on to Chinese.
        Q_EMIT languages->activated(languages->currentIndex());
        QCOMPARE(shown.page->findChildren<QDialog *>(QStringLiteral("languageRestartNotice")).size(), 1);
        // The window system activates windows asynchronously, so this is polled.
        QTRY_COMPARE(QApplication::activeWindow(), notice);

        notice->findChild<QPushButton *>(QStringLiteral("languageRestartOkay"))->click();
        // The closed notice is deleted later; until that event is delivered, findChildren() would
        // still return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown.page->findChildren<QDialog *>(QStringLiteral("languageRestartNotice")).isEmpty());
    }

    void otherEditionsListTheCataloguesWithTheDefault()
    {
        // Declared before the scope that installs it, so it is destroyed after the former theme is
        // back. The page comes later still and is gone before either.
        OtherBranding branding;
        ScopedTheme scoped(&branding);
        // A code without a catalogue. It must get a row of its own, so that the stored choice is
        // shown and not silently replaced.
        ConfigFile().setUiLanguage(QStringLiteral("xx"));
        ShownPage shown;
        QVERIFY(shown.shown);
        QVERIFY(!shown.appearance());
        // After the default row the codes run alphabetically: en_US, km, xx, zh_CN. The unknown
        // code therefore stands between Khmer and Chinese.
        QCOMPARE(itemTexts(shown.languages()),
            QStringList({QStringLiteral("(use default)"), QStringLiteral("American English (en_US)"), QStringLiteral("ខ្មែរ (km)"),
                QStringLiteral("unknown (xx) (xx)"), QStringLiteral("简体中文 (zh_CN)")}));
        QCOMPARE(shown.languages()->currentText(), QStringLiteral("unknown (xx) (xx)"));

        // Prepared before the signal is emitted, because the modal warning holds up the code that
        // opens it until it is answered.
        ModalAnswer answer(ModalAnswer::clickButton(QDialogButtonBox::Ok));
        shown.languages()->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for choices by the
        // user, so the test emits it.
        Q_EMIT shown.languages()->activated(0);
        QVERIFY(answer.wait());
        QCOMPARE(answer.windowTitle(), QStringLiteral("Warning"));
        // Checked apart from the text: a missing key would read as an empty string as well, but
        // here the default must really have been stored.
        QVERIFY(setting(QStringLiteral("uiLanguage")).isValid());
        QCOMPARE(setting(QStringLiteral("uiLanguage")).toString(), QString());
        QCOMPARE(shown.toasts.count(), 1);
    }

    void buttonsOpenOneEditorALogWindowAndAskForAbout()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        // The editor and the log window are children of the main window, not of the page, so they
        // are searched for there.
        SettingsDialog *mainWindow = _application->gui()->settingsDialog();
        auto *ignored = shown.child<QPushButton>("ignoredFilesButton");
        QTest::mouseClick(ignored, Qt::LeftButton);
        // The second click comes while the editor is open and must not create another.
        QTest::mouseClick(ignored, Qt::LeftButton);
        const auto editors = mainWindow->findChildren<IgnoreListEditor *>();
        QCOMPARE(editors.size(), 1);
        QVERIFY(editors.first()->isVisible());
        QCOMPARE(editors.first()->windowModality(), Qt::WindowModal);
        editors.first()->close();
        // Without this the closed editor could still be found, and the count after the next click
        // would not prove that a new one was opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(ignored, Qt::LeftButton);
        QCOMPARE(mainWindow->findChildren<IgnoreListEditor *>().size(), 1);
        mainWindow->findChild<IgnoreListEditor *>()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QTest::mouseClick(shown.child<QPushButton>("logSettingsButton"), Qt::LeftButton);
        const auto logWindows = mainWindow->findChildren<LogBrowser *>();
        QCOMPARE(logWindows.size(), 1);
        QVERIFY(logWindows.first()->isVisible());
        logWindows.first()->close();

        // For the about button the page only emits a signal; showing something is left to whoever
        // is connected.
        QSignalSpy about(shown.page, &GeneralSettings::showAbout);
        auto *aboutButton = shown.child<QPushButton>("about_pushButton");
        QCOMPARE(aboutButton->text(), QStringLiteral("About Pavoro"));
        QTest::mouseClick(aboutButton, Qt::LeftButton);
        QCOMPARE(about.count(), 1);
        QCOMPARE(shown.toasts.count(), 0);
    }

    void wheelOverAControlWithoutFocusScrollsThePage()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        // The manual proxy shows its type and port.
        shown.child<QRadioButton>("manualProxyRadioButton")->click();
        // A low window forces the page to scroll, which unfocusedWheelFaults() requires. The
        // events are processed so that layout and scroll range are up to date.
        shown.window.resize(700, 300);
        QCoreApplication::processEvents();
        // Makes sure the wheel check has controls to work on; an empty list would report no
        // control faults.
        QVERIFY(valueControls(shown.page).size() >= 3);
        SettingsDialog *mainWindow = _application->gui()->settingsDialog();
        QTest::mouseClick(shown.child<QPushButton>("logSettingsButton"), Qt::LeftButton);
        auto *logWindow = mainWindow->findChild<LogBrowser *>();
        QVERIFY(logWindow);
        logWindow->resize(logWindow->minimumSizeHint().width(), 200);
        QCoreApplication::processEvents();
        QCOMPARE(valueControls(logWindow).size(), 1);
        // Taken after the proxy choice and the opening of the log window, so that their own
        // changes are not blamed on the wheel. The toasts are reset for the same reason.
        const auto stored = storedSettings();
        shown.toasts.reset();

        QCOMPARE(unfocusedWheelFaults(shown.page, shown.page->findChild<QScrollArea *>(QStringLiteral("scrollArea"))), QStringList());
        QCOMPARE(unfocusedWheelFaults(logWindow, logWindow->findChild<QScrollArea *>(QStringLiteral("contentScroll"))), QStringList());
        QCOMPARE(storedSettings(), stored);
        QCOMPARE(shown.toasts.count(), 0);

        // Once the user chose the control, the wheel is its own again.
        auto *kept = logWindow->findChild<QSpinBox *>(QStringLiteral("spinBox_numberOflogsToKeep"));
        // StrongFocus accepts Tab and clicks but not the wheel. With WheelFocus, rolling over the
        // box would focus it and then change its value.
        QCOMPARE(kept->focusPolicy(), Qt::StrongFocus);
        // A widget has the keyboard focus only inside the active window, so hasFocus() would fail
        // without this.
        logWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(logWindow));
        kept->setFocus(Qt::MouseFocusReason);
        QVERIFY(kept->hasFocus());
        const int before = kept->value();
        turnWheel(kept, 1);
        QCOMPARE(kept->value(), before + 1);
        // Puts back the number of logs and, below, the proxy choice, so that later tests find them
        // as before.
        kept->setValue(before);
        logWindow->close();
        shown.child<QRadioButton>("noProxyRadioButton")->click();
    }

    void storedUnknownModeSelectsSystem()
    {
        // A value outside the known modes. The temporary settings object is destroyed at the end
        // of the statement, which writes the value out before the page reads it.
        ConfigFile::makeQSettings().setValue(QStringLiteral("themeMode"), 5);
        ShownPage shown;
        QVERIFY(shown.shown);
        QVERIFY(shown.card(ConfigFile::ThemeMode::System)->isSelected());
        QVERIFY(!shown.card(ConfigFile::ThemeMode::Light)->isSelected());
        QVERIFY(!shown.card(ConfigFile::ThemeMode::Dark)->isSelected());
    }

    void clickingACardStoresAndAppliesItEveryTime()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        QSignalSpy changed(shown.appearance(), &AppearanceWidget::themeChanged);
        ThemeCardWidget *dark = shown.card(ConfigFile::ThemeMode::Dark);
        QTest::mouseClick(dark, Qt::LeftButton);
        QCOMPARE(setting(QStringLiteral("themeMode")).toInt(), 2);
        QVERIFY(Utility::hasDarkApplicationPalette());
        QVERIFY(dark->hasFocus());
        // The selected card once more: stored, applied and confirmed again.
        ConfigFile::makeQSettings().remove(QStringLiteral("themeMode"));
        QTest::mouseClick(dark, Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        // The second emission's first argument: the signal carries the mode even when the
        // selection did not change.
        QCOMPARE(changed.at(1).at(0).value<ConfigFile::ThemeMode>(), ConfigFile::ThemeMode::Dark);
        QCOMPARE(setting(QStringLiteral("themeMode")).toInt(), 2);
        QCOMPARE(shown.toasts.count(), 2);

        QTest::mouseClick(shown.card(ConfigFile::ThemeMode::Light), Qt::LeftButton);
        QVERIFY(!Utility::hasDarkApplicationPalette());
        QVERIFY(!dark->isSelected());
        QCOMPARE(shown.toasts.count(), 3);
    }

    void keysSelectAndTabMovesWithAFocusRing()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        QSignalSpy changed(shown.appearance(), &AppearanceWidget::themeChanged);
        ThemeCardWidget *light = shown.card(ConfigFile::ThemeMode::Light);
        ThemeCardWidget *dark = shown.card(ConfigFile::ThemeMode::Dark);
        // Measured first because a card may contain green of its own; only the increase is
        // attributed to the ring. Dark is not the selected card at this point.
        const int unfocusedGreen = greenPixels(dark);
        // Focus starts on the light card with the keyboard as its reason, so that one Tab must
        // lead to the dark card, as for a keyboard user.
        light->setFocus(Qt::TabFocusReason);
        QTest::keyClick(light, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dark);
        const int focusedGreen = greenPixels(dark);
        // The margin keeps small drawing differences from passing as a ring: from 50 green pixels,
        // 250 is not enough and 251 is.
        QVERIFY2(focusedGreen > unfocusedGreen + 200, qPrintable(QStringLiteral("%1 -> %2").arg(unfocusedGreen).arg(focusedGreen)));
        QVERIFY(!saveScreenshot(shown.appearance(), QStringLiteral("focus-ring")).isEmpty());

        const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
        for (const Qt::Key key : keys) {
            // The first key selects the card, the other two press it while selected, and each must
            // still emit the signal.
            QTest::keyClick(dark, key);
        }
        QCOMPARE(changed.count(), 3);
        QVERIFY(dark->isSelected());
        QCOMPARE(setting(QStringLiteral("themeMode")).toInt(), 2);
        // Other keys do not choose.
        QTest::keyClick(light, Qt::Key_A);
        QCOMPARE(changed.count(), 3);
    }

    void systemTitleNamesTheCurrentScheme()
    {
        ShownPage shown;
        QVERIFY(shown.shown);
        ThemeCardWidget *system = shown.card(ConfigFile::ThemeMode::System);
        // Reads the label anew on each call, which QTRY_COMPARE needs because it repeats the
        // expression until the text matches.
        const auto title = [system] { return system->findChildren<QLabel *>().first()->text(); };
        // Applied without clicking a card, so the system card must learn of the scheme from the
        // palette alone.
        Application::applyApplicationTheme(ConfigFile::ThemeMode::Dark);
        // The toolkit posts the palette change to the windows.
        QTRY_COMPARE(title(), QStringLiteral("System <span style='font-size:11px; font-weight:normal; color:#9BA3AF;'>(Dark)</span>"));
        // isDarkScheme() tells the scheme the card is drawn in, not the mode it stands for, so
        // even the light card reports dark here.
        QVERIFY(shown.card(ConfigFile::ThemeMode::Light)->isDarkScheme());
        QVERIFY(!saveScreenshot(&shown.window, QStringLiteral("page-dark")).isEmpty());
        // The recoloured labels' style sheets stay on the labels: a tooltip over any widget of the page draws itself.
        const QStringList faults = tooltipFaultsWithin(&shown.window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        Application::applyApplicationTheme(ConfigFile::ThemeMode::Light);
        QTRY_COMPARE(title(), QStringLiteral("System <span style='font-size:11px; font-weight:normal; color:#5D6B62;'>(Light)</span>"));
        // Only the system card adds the current scheme to its title; the dark card keeps its plain
        // name.
        QCOMPARE(shown.card(ConfigFile::ThemeMode::Dark)->findChildren<QLabel *>().first()->text(), QStringLiteral("Dark"));
        QVERIFY(!saveScreenshot(&shown.window, QStringLiteral("page-light")).isEmpty());
    }

    void cardWidthsStayWithinTheirBounds_data()
    {
        QTest::addColumn<int>("windowWidth");
        // The widths press on both limits: three cards of 248 px take 744 px, far less than 1600,
        // while three of 180 px need 540 px, more than 400.
        QTest::newRow("wide") << 1600;
        QTest::newRow("narrow") << 400;
    }
    void cardWidthsStayWithinTheirBounds()
    {
        QFETCH(int, windowWidth);
        ShownPage shown;
        QVERIFY(shown.shown);
        shown.window.resize(windowWidth, 900);
        // A card's height depends on its width through the wrapped text, so the layout must have
        // settled before sizes are read.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        // 204 px high where the descriptions fit; narrow cards grow with their wrapped descriptions, all alike.
        const int height = shown.card(ConfigFile::ThemeMode::Light)->height();
        for (const auto mode : {ConfigFile::ThemeMode::Light, ConfigFile::ThemeMode::Dark, ConfigFile::ThemeMode::System}) {
            const QSize size = shown.card(mode)->size();
            QVERIFY2(size.width() >= 180 && size.width() <= 248, qPrintable(QString::number(size.width())));
            QCOMPARE(size.height(), height);
        }
        // The limit merely separates the two data rows: 1600 must give exactly 204, and 400 may
        // give more but not less.
        if (windowWidth > 1000) {
            QCOMPARE(height, 204);
        } else {
            QVERIFY2(height >= 204, qPrintable(QString::number(height)));
        }
    }
};

VX_TEST_MAIN(TestGeneralSettings)
#include "testgeneralsettings.moc"
