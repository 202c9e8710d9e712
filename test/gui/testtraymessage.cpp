// The tray object's notices: shown only while the user has optional desktop
// notifications switched on, the unsupported-server notice always; without an
// icon of their own they show the information icon.

#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "resources/resources.h"

#include "support/testmain.h"

#include <QtWidgets/QSystemTrayIcon>

using namespace VXS;

// Calls the tray slots of the gui directly and reads the outcome from a QSignalSpy on
// showTrayMessageRequested, whose arguments are title, text and icon in that order. Each test
// builds its own Application and spy, and the expected counts are running totals within that test.
// The setting is changed through temporary ConfigFile objects, and a test that switches it off
// switches it on again at its end. Besides the setting, the tests cover the choice of icon and the
// order in which notices follow a warning.
class TestTrayMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void optionalNoticeFollowsTheSetting()
    {
        // Not used by name again, but it has to live as long as the test: vxApp() and the gui
        // depend on it. Being declared first, it is destroyed last, after the spy on the gui.
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = vxApp()->gui();
        QSignalSpy shown(gui, &tessarynGui::showTrayMessageRequested);

        // Nothing has set the option in this test yet, so the count of 1 needs it to be on from
        // the start.
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("a has been added."), QIcon());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Sync Activity"));
        QCOMPARE(shown.at(0).at(1).toString(), QStringLiteral("a has been added."));

        // The gui already exists here, so the slot has to pick up a change made through a separate
        // ConfigFile object.
        ConfigFile().setOptionalDesktopNotifications(false);
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("b has been added."), QIcon());
        QCOMPARE(shown.count(), 1);

        ConfigFile().setOptionalDesktopNotifications(true);
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("c has been added."), QIcon());
        // The two are a and c. A count of 3 would mean that b had been held back and delivered
        // late instead of dropped.
        QCOMPARE(shown.count(), 2);
    }

    void emptyIconBecomesTheInformationIcon()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = vxApp()->gui();
        QSignalSpy shown(gui, &tessarynGui::showTrayMessageRequested);
        // QIcon has no equality operator, so icons are compared by the image they render at 32 by
        // 32.
        const auto picture = [](const QIcon &icon) { return icon.pixmap(QSize(32, 32)).toImage(); };

        gui->slotShowTrayMessage(QStringLiteral("Title"), QStringLiteral("Without an icon"));
        QCOMPARE(shown.count(), 1);
        const auto information = Resources::getCoreIcon(QStringLiteral("states/information"));
        // Two null icons would render to equal empty images, and the comparison below would then
        // pass without proving anything.
        QVERIFY(!information.isNull());
        QCOMPARE(picture(shown.at(0).at(2).value<QIcon>()), picture(information));

        const auto warning = Resources::getCoreIcon(QStringLiteral("states/warning"));
        // An icon handed in has to arrive unchanged. It is read from index 1, the second emission,
        // so the information notice before it does not hold this one back.
        gui->slotShowTrayMessage(QStringLiteral("Title"), QStringLiteral("With an icon"), warning);
        QCOMPARE(picture(shown.at(1).at(2).value<QIcon>()), picture(warning));
    }

    void informationWaitsWhileAWarningIsShown()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = vxApp()->gui();
        // The gui owns the tray icon as a child object. The test needs it to emit messageClicked
        // itself, in place of a user's click.
        auto *tray = gui->findChild<QSystemTrayIcon *>();
        QSignalSpy shown(gui, &tessarynGui::showTrayMessageRequested);
        // Captures the spy by reference, so each call reads the newest emission; the timed wait
        // further down relies on that.
        const auto lastText = [&shown] { return shown.last().at(1).toString(); };
        const QString warning = QStringLiteral("Your sign-in cannot be stored: the system's credential store is not available or is locked.");

        // The warning keeps its place; of the notices that come meanwhile, the last one follows when it is clicked away.
        gui->slotShowOptionalTrayWarning(QStringLiteral("alice@cloud"), warning);
        QCOMPARE(shown.count(), 1);
        const auto picture = [](const QIcon &icon) { return icon.pixmap(QSize(32, 32)).toImage(); };
        QCOMPARE(picture(shown.at(0).at(2).value<QIcon>()), picture(Resources::getCoreIcon(QStringLiteral("states/warning"))));
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("a has been added."));
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("b has been added."));
        // Still only the warning: a and b were both held back.
        QCOMPARE(shown.count(), 1);
        Q_EMIT tray->messageClicked();
        // The warning and b make 2. Had a been queued as well instead of being replaced by b,
        // there would be 3.
        QCOMPARE(shown.count(), 2);
        QCOMPARE(lastText(), QStringLiteral("b has been added."));

        // Unclicked, it stays for its time; a later warning shows at once.
        gui->slotShowOptionalTrayWarning(QStringLiteral("alice@cloud"), warning);
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("c has been added."));
        gui->slotShowOptionalTrayWarning(QStringLiteral("bob@cloud"), warning);
        // The four are the first warning, b, the repeated warning for alice and the one for bob.
        // The notice c is still waiting, since only warnings pass a warning on display.
        QCOMPARE(shown.count(), 4);
        QCOMPARE(shown.last().at(0).toString(), QStringLiteral("bob@cloud"));
        // No click is sent this time, so real time has to pass. The macro evaluates lastText()
        // again and again for up to 15 seconds; c must also have survived the arrival of bob's
        // warning.
        QTRY_COMPARE_WITH_TIMEOUT(lastText(), QStringLiteral("c has been added."), 15000);
        QCOMPARE(shown.count(), 5);
        // Once the warning's time is over, notices show at once again.
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("d has been added."));
        // Checked without any wait, so a hold that outlasted the warning would fail here.
        QCOMPARE(lastText(), QStringLiteral("d has been added."));
    }

    void unsupportedServerNoticeIgnoresTheSetting()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = vxApp()->gui();
        QSignalSpy shown(gui, &tessarynGui::showTrayMessageRequested);
        Account account(QUuid::createUuid(), QStringLiteral("alice"), QUrl(QStringLiteral("https://cloud.example.test")));
        // A precondition of the test: a newly built account does not count as supported, which
        // gives the slot below its reason to speak.
        QVERIFY(account.serverSupportLevel() != Account::ServerSupportLevel::Supported);

        ConfigFile().setOptionalDesktopNotifications(false);
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("d has been added."));
        // Shows that the setting really is off, so the single emission counted next can only be
        // the server notice.
        QCOMPARE(shown.count(), 0);
        gui->slotTrayMessageIfServerUnsupported(&account);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Unsupported Server Version"));
        QVERIFY(shown.at(0).at(1).toString().startsWith(QStringLiteral("The server on account %1 runs an unsupported version").arg(account.displayNameWithHost())));
        QVERIFY(!shown.at(0).at(2).value<QIcon>().isNull());
        // The setting is not tied to this test's application object, so it is put back for
        // whatever runs afterwards.
        ConfigFile().setOptionalDesktopNotifications(true);
    }
};

VX_TEST_MAIN(TestTrayMessage)
#include "testtraymessage.moc"
