// The about dialog: its tabs, the colours it takes from its palette's
// lightness, the "Copied!" feedback of its copy button, and its links, which
// reach the desktop's URL handler.

#include "gui/settings/aboutdialog.h"

#include "libsync/theme.h"

#include "support/readability.h"
#include "support/screenshot.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextBrowser>

using namespace VXS;

namespace {

// Searches the whole widget tree below the dialog and gives null when no push button has that
// object name.
QPushButton *button(const QWidget *dialog, const QString &name)
{
    return dialog->findChild<QPushButton *>(name);
}

// Compares the raw text, so a doubled "&" must be passed doubled. The first match wins, and null
// means there is none.
QPushButton *buttonWithText(const QWidget *dialog, const QString &text)
{
    for (auto *candidate : dialog->findChildren<QPushButton *>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// The pending "Copied!" timers of the copy button.
QList<QTimer *> feedbackTimers(const QPushButton *copy)
{
    QList<QTimer *> timers;
    for (auto *timer : copy->findChildren<QTimer *>()) {
        // Timers that have already fired are left out. The rest keep the order in which they were
        // added to the button, which lets a test pick the first click's timer.
        if (timer->isActive()) {
            timers.append(timer);
        }
    }
    return timers;
}

// Sets the application palette's window colour while it lives.
class ScopedWindowColour
{
public:
    // The old palette is saved before the change. Create this before the dialog whose colours are
    // to be tested, and let it outlive that dialog.
    explicit ScopedWindowColour(const QColor &colour)
        : _previous(QApplication::palette())
    {
        QPalette palette = _previous;
        palette.setColor(QPalette::Window, colour);
        QApplication::setPalette(palette);
    }
    // Restoring in the destructor also covers a QCOMPARE or QVERIFY that leaves the test early, so
    // the next test starts from the former palette.
    ~ScopedWindowColour() { QApplication::setPalette(_previous); }

private:
    QPalette _previous;
};

}

// The slots build their own dialogs, so none depends on tab or button state left by another. Slots
// ending in _data supply the rows for the slot of the same name.
class TestAboutDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabsSwitchStylesAndPages()
    {
        AboutDialog dialog;
        dialog.resize(720, 560);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.objectName(), QStringLiteral("VXS__AboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));

        auto *pages = dialog.findChild<QStackedWidget *>(QStringLiteral("aboutPages"));
        auto *aboutTab = button(&dialog, QStringLiteral("tabBtnAbout"));
        auto *versionsTab = button(&dialog, QStringLiteral("tabBtnDiag"));
        QVERIFY(pages && aboutTab && versionsTab);
        QCOMPARE(pages->currentIndex(), 0);
        // The selected tab is recognised by its bold weight and the other by its transparent
        // background; after the click below the two have to swap.
        QVERIFY(aboutTab->styleSheet().contains(QStringLiteral("font-weight: 600")));
        QVERIFY(versionsTab->styleSheet().contains(QStringLiteral("background: transparent")));
        QVERIFY(!VXS::Test::saveScreenshot(&dialog, QStringLiteral("about")).isEmpty());

        QTest::mouseClick(versionsTab, Qt::LeftButton);
        QCOMPARE(pages->currentIndex(), 1);
        QVERIFY(versionsTab->styleSheet().contains(QStringLiteral("font-weight: 600")));
        QVERIFY(aboutTab->styleSheet().contains(QStringLiteral("background: transparent")));
        auto *versionInfo = dialog.findChild<QTextBrowser *>(QStringLiteral("versionInfo"));
        QVERIFY(versionInfo);
        // With the scroll bar off, the fixed height has to hold the whole text.
        QCOMPARE(versionInfo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(versionInfo->height(), 125);
        QVERIFY(versionInfo->toPlainText().contains(QStringLiteral("Libraries Qt ")));
        QVERIFY(!VXS::Test::saveScreenshot(&dialog, QStringLiteral("versions")).isEmpty());

        QTest::mouseClick(aboutTab, Qt::LeftButton);
        QCOMPARE(pages->currentIndex(), 0);

        // There is no updater in this client: its row never shows.
        QVERIFY(!buttonWithText(&dialog, QStringLiteral("Restart & Update"))->isVisible());
    }

    // The dialog is never shown here, as the labels' texts can be read without it.
    void versionsPageNamesTheSixFacts()
    {
        AboutDialog dialog;
        QStringList facts;
        for (const auto *label : dialog.findChildren<QLabel *>()) {
            // This piece of markup, a bold name followed by a span, picks out the fact rows from
            // the other labels. Converting them to plain text lets the checks below ignore colours
            // and tags.
            if (label->text().contains(QStringLiteral("</b> <span"))) {
                facts.append(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
            }
        }
        for (const auto &name : {"Pavoro Version", "Qt Framework", "SSL Library", "Virtual Files", "Operating System", "Display Platform"}) {
            // Exactly one match is required, so both a missing fact and one listed twice fail,
            // with the fact's name as the message.
            QVERIFY2(facts.filter(QString::fromLatin1(name) + QLatin1Char(':')).size() == 1, name);
        }
        QVERIFY(facts.contains(QStringLiteral("• Qt Framework: %1").arg(QString::fromLatin1(qVersion()))));
        // Holds only when the tests run on Qt's offscreen platform.
        QVERIFY(facts.contains(QStringLiteral("• Display Platform: offscreen")));
        QVERIFY(facts.contains(QStringLiteral("• Virtual Files: off")));
    }

    // The rows sit on both sides of the limit: lightness 127 must still give white text, and 128
    // already the dark one.
    void paletteLightnessChoosesTheColumn_data()
    {
        QTest::addColumn<int>("lightness");
        QTest::addColumn<QString>("primaryText");
        QTest::addColumn<QString>("accent");
        QTest::newRow("127 is dark") << 127 << QStringLiteral("#FFFFFF") << QStringLiteral("#40D979");
        QTest::newRow("128 is light") << 128 << QStringLiteral("#0F172A") << QStringLiteral("#00856B");
    }

    void paletteLightnessChoosesTheColumn()
    {
        QFETCH(int, lightness);
        QFETCH(QString, primaryText);
        QFETCH(QString, accent);
        ScopedWindowColour colour(QColor::fromHsl(0, 0, lightness));
        AboutDialog dialog;
        // Makes sure the dialog really took over the palette; otherwise the colour checks below
        // would test the wrong row. With hue and saturation 0 the colour is a plain grey, so its
        // lightness comes back unchanged.
        QCOMPARE(dialog.palette().color(QPalette::Window).lightness(), lightness);
        auto *appName = dialog.findChild<QLabel *>(QStringLiteral("aboutAppName"));
        QCOMPARE(appName->styleSheet(), QStringLiteral("#aboutAppName { font-size: 26px; font-weight: 700; color: %1; }").arg(primaryText));
        // The bullets take the column's accent, a lighter green on the dark panel.
        auto *aboutText = dialog.findChild<QLabel *>(QStringLiteral("aboutText"));
        // The count covers the three bullets of the text, so a single one left in the other
        // column's accent fails.
        QCOMPARE(aboutText->text().count(QStringLiteral("<span style='color: %1; font-weight: bold;'>•</span>").arg(accent)), 3);
        QVERIFY(aboutText->text().contains(QStringLiteral("<b style='color: %1;'>").arg(primaryText)));
    }

    // Two quick clicks leave two timers pending at once, and the text must go back when the
    // earlier one fires.
    void copiedFeedbackLastsUntilTheFirstTimer()
    {
        AboutDialog dialog;
        dialog.show();
        auto *copy = button(&dialog, QStringLiteral("aboutCopyDiagBtn"));
        QVERIFY(copy);
        // Emptied first, so that the text found afterwards can only come from the click.
        QGuiApplication::clipboard()->clear();

        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(copy->text(), QStringLiteral("Copied!"));
        QCOMPARE(QGuiApplication::clipboard()->text(), Theme::instance()->aboutVersions(Theme::Plain));
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QLatin1Char('<')));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(copy->text(), QStringLiteral("Copied!"));

        const auto timers = feedbackTimers(copy);
        QCOMPARE(timers.size(), 2);
        // The intervals are checked before the restart below, which overwrites the first timer's.
        for (const auto *timer : timers) {
            QVERIFY(timer->isSingleShot());
            QCOMPARE(timer->interval(), 2500);
        }
        // The first click's timer restores the text although the second click came later.
        timers.first()->start(0);
        QTRY_COMPARE(copy->text(), QStringLiteral("Copy System Info"));
    }

    // The timer hangs below the copy button, so deleting the dialog takes it along and it cannot
    // fire on a destroyed button. The dialog is on the heap so that the test can delete it midway,
    // and the QPointer turns null when the timer goes.
    void feedbackTimerDiesWithTheDialog()
    {
        auto *dialog = new AboutDialog;
        auto *copy = button(dialog, QStringLiteral("aboutCopyDiagBtn"));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(feedbackTimers(copy).size(), 1);
        QPointer<QTimer> timer = feedbackTimers(copy).first();
        delete dialog;
        QVERIFY(timer.isNull());
    }

    void linksReachTheUrlHandler()
    {
        // Has to exist before the first click, so that the links opened end up in its list.
        VXS::Test::UrlRecorder recorder({QStringLiteral("https")});
        AboutDialog dialog;
        button(&dialog, QStringLiteral("aboutOnlineBtn"))->click();
        // "&" is doubled so that the button shows it rather than underlining the next letter.
        for (const auto &text : {"Brastow Labs", "Community && Help", "License Terms"}) {
            auto *link = buttonWithText(&dialog, QString::fromLatin1(text));
            QVERIFY2(link, text);
            link->click();
        }
        // One address from the online button and three from the loop.
        QCOMPARE(recorder.urls.size(), 4);
        for (const auto &url : std::as_const(recorder.urls)) {
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QVERIFY(!url.host().isEmpty());
        }
        // Addresses are recorded in click order, so index 3 belongs to "License Terms".
        QCOMPARE(recorder.urls.at(3).host(), QStringLiteral("www.gnu.org"));

        // The revision link of the versions text goes the same way; anything but http(s) is refused.
        auto *versionInfo = dialog.findChild<QTextBrowser *>(QStringLiteral("versionInfo"));
        // Emitting the signal directly spares the test from finding the link's position in the
        // text.
        Q_EMIT versionInfo->anchorClicked(QUrl(QStringLiteral("https://example.invalid/commit/abc123")));
        QCOMPARE(recorder.urls.size(), 5);
        QCOMPARE(recorder.urls.last(), QUrl(QStringLiteral("https://example.invalid/commit/abc123")));
        Q_EMIT versionInfo->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(recorder.urls.size(), 5);
    }

    void tooltipsAreOpaqueAndReadable_data()
    {
        QTest::addColumn<int>("lightness");
        // The two values lie well to either side of the limit between 127 and 128, so both colour
        // columns are covered.
        QTest::newRow("dark") << 32;
        QTest::newRow("light") << 255;
    }

    // No style sheet of the dialog reaches the tooltip windows shown over its widgets, on either tab.
    void tooltipsAreOpaqueAndReadable()
    {
        QFETCH(int, lightness);
        ScopedWindowColour colour(QColor::fromHsl(0, 0, lightness));
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList faults = Test::tooltipFaultsWithin(&dialog);
        // The check runs again after the switch, so that the widgets of the second page are seen
        // while they are showing.
        button(&dialog, QStringLiteral("tabBtnDiag"))->click();
        faults += Test::tooltipFaultsWithin(&dialog);
        // Widgets outside the pages are checked on both tabs and could report the same fault
        // twice.
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

VX_TEST_MAIN(TestAboutDialog)
#include "testaboutdialog.moc"
