// The main window at its smallest: a real window with a loopback account on a
// screen as large as a desktop's, sized down to the minimum the window sets, in
// the dark and the light look. The Shares page's filter row and the settings
// page's appearance cards keep every text whole and inside the page.

#include "foldermanfixture.h"
#include "mainwindowlook.h"

#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/settings/appearancewidget.h"
#include "gui/settings/themecardwidget.h"
#include "gui/settings/themepreviewwidget.h"
#include "libsync/configfile.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStyleOptionComboBox>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {

QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

QString describe(const QWidget *widget)
{
    QString text;
    if (auto *button = qobject_cast<const QPushButton *>(widget)) {
        text = button->text();
    } else if (auto *label = qobject_cast<const QLabel *>(widget)) {
        text = label->text();
    } else if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
        text = combo->currentText();
    }
    return QStringLiteral("%1 \"%2\"").arg(widget->objectName(), text);
}

/** The width the widget's text needs, drawn as the style sheet draws it (a checked chip in weight 600), against the width it has for it. */
std::pair<int, int> textNeedAndRoom(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QFont heavy = button->font();
        heavy.setWeight(QFont::DemiBold);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return {QFontMetrics(heavy).horizontalAdvance(button->text()) + icon,
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width()};
    }
    if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        int needed = 0;
        for (int item = 0; item < combo->count(); ++item) {
            needed = std::max(needed, combo->fontMetrics().horizontalAdvance(combo->itemText(item)));
        }
        return {needed, combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width()};
    }
    if (auto *label = qobject_cast<const QLabel *>(widget); label && !label->text().isEmpty()) {
        const QRect contents = label->contentsRect();
        return {label->fontMetrics().horizontalAdvance(label->text()), contents.width()};
    }
    return {widget->minimumSizeHint().width(), widget->width()};
}

} // namespace

class TestMainWindowMinimum : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    std::unique_ptr<Application> _application;

    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }

    /** Starts the client in the look and shows its main window at the window's own minimum size. */
    bool showAtMinimum(bool dark)
    {
        const auto mode = dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light;
        ConfigFile().setThemeMode(mode);
        // As the program does at its start.
        Application::applyApplicationTheme(mode);
        _application = Application::createInstance(nullptr, QString(), false);
        if (!showActive(window())) {
            return false;
        }
        window()->resize(window()->minimumSize());
        QCoreApplication::processEvents();
        return window()->size() == window()->minimumSize();
    }

    static void looks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        _fixture.folderMan()->setSyncEnabled(false);
    }
    void cleanup()
    {
        _application.reset();
        Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
        _fixture.stop();
        ConfigFile::makeQSettings().remove(QStringLiteral("Pavoro"));
    }

    // At the smallest main window the filters, the chips and the search field of the Shares page lie inside the
    // page, each as wide as its text needs (a row too long for the page goes on below).
    void sharesFilterRowIsWhole_data() { looks_data(); }
    void sharesFilterRowIsWhole()
    {
        QFETCH(bool, dark);
        QVERIFY(showAtMinimum(dark));
        QCOMPARE(window()->minimumSize(), QSize(960, 700));
        window()->setCurrentPage(Page::Shares);
        auto *stack = pageStackOf(window());
        auto *browser = window()->findChild<PavoroFileBrowser *>();
        QVERIFY(browser);
        QTRY_VERIFY(stack->currentWidget() == browser && browser->isVisible());
        // The list of shares with the user offers the most filters.
        browser->findChild<QPushButton *>(BrowserNames::sharedWithMeButton)->click();
        auto *controls = browser->findChild<QWidget *>(BrowserNames::sharesControls);
        QTRY_VERIFY(controls->isVisible());
        QTRY_VERIFY(browser->findChild<QPushButton *>(BrowserNames::shareFilterHidden)->isVisible());
        QCoreApplication::processEvents();

        const QRect page = rectIn(stack, window());
        const auto parts = controls->findChildren<QWidget *>();
        int checked = 0;
        for (const QWidget *part : parts) {
            if (!part->isVisible() || part->isWindow()) {
                continue;
            }
            const QRect shown = rectIn(part, window());
            QVERIFY2(page.contains(shown), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the page %6,%7 %8x%9")
                                                            .arg(describe(part))
                                                            .arg(shown.x())
                                                            .arg(shown.y())
                                                            .arg(shown.width())
                                                            .arg(shown.height())
                                                            .arg(page.x())
                                                            .arg(page.y())
                                                            .arg(page.width())
                                                            .arg(page.height())));
            const auto [needed, room] = textNeedAndRoom(part);
            QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1: %2 < %3").arg(describe(part)).arg(room).arg(needed)));
            ++checked;
        }
        // Each tab, chosen and so drawn heavier, is whole as well.
        for (const QString &name : {BrowserNames::sharedWithOthersButton, BrowserNames::sharedViaLinkButton, BrowserNames::sharedWithMeButton}) {
            auto *tab = browser->findChild<QPushButton *>(name);
            tab->click();
            QCoreApplication::processEvents();
            QVERIFY2(page.contains(rectIn(tab, window())), qPrintable(describe(tab)));
            const auto [needed, room] = textNeedAndRoom(tab);
            QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1: %2 < %3").arg(describe(tab)).arg(room).arg(needed)));
        }
        QTRY_VERIFY(controls->isVisible());
        QVERIFY(!saveScreenshot(window(), QStringLiteral("shares-minimum-%1").arg(QLatin1String(dark ? "dark" : "light"))).isEmpty());
        QVERIFY2(checked >= 8, qPrintable(QString::number(checked))); // icon, "Filter:", two chips, two filters, the search label and field
    }

    // At the smallest main window a card's wrapped description takes the lines it needs: the card grows and its
    // title stays below the picture.
    void appearanceCardsAreWhole_data() { looks_data(); }
    void appearanceCardsAreWhole()
    {
        QFETCH(bool, dark);
        QVERIFY(showAtMinimum(dark));
        window()->setCurrentPage(Page::Settings);
        auto *appearance = window()->findChild<AppearanceWidget *>(QStringLiteral("appearanceSection"));
        QVERIFY(appearance);
        QTRY_VERIFY(appearance->isVisible());
        // The chosen look reaches the cards' colours on a later turn.
        QTRY_COMPARE(appearance->card(ConfigFile::ThemeMode::Light)->isDarkScheme(), dark);
        QCoreApplication::processEvents();
        for (const auto mode : {ConfigFile::ThemeMode::Light, ConfigFile::ThemeMode::Dark, ConfigFile::ThemeMode::System}) {
            ThemeCardWidget *card = appearance->card(mode);
            auto *preview = card->findChild<ThemePreviewWidget *>();
            auto *title = card->findChild<QLabel *>(QStringLiteral("themeCardTitle"));
            auto *description = card->findChild<QLabel *>(QStringLiteral("themeCardDescription"));
            QVERIFY(preview && title && description);
            const QString name = title->text();
            QVERIFY2(rectIn(title, card).top() >= rectIn(preview, card).bottom(),
                qPrintable(QStringLiteral("%1: title at %2, picture down to %3").arg(name).arg(rectIn(title, card).top()).arg(rectIn(preview, card).bottom())));
            QVERIFY2(title->height() >= title->sizeHint().height(), qPrintable(name));
            QVERIFY2(rectIn(title, card).bottom() < rectIn(description, card).top(), qPrintable(name));
            const int needed = description->heightForWidth(description->width());
            QVERIFY2(description->height() >= needed, qPrintable(QStringLiteral("%1: description %2 < %3").arg(name).arg(description->height()).arg(needed)));
            QVERIFY2(card->rect().contains(rectIn(description, card)), qPrintable(name));
        }
        QVERIFY(!saveScreenshot(window(), QStringLiteral("settings-minimum-%1").arg(QLatin1String(dark ? "dark" : "light"))).isEmpty());
    }
};

VX_TEST_MAIN(TestMainWindowMinimum)
#include "testmainwindowminimum.moc"
