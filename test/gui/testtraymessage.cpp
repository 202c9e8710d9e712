// The tray object's optional notices: shown only while the user has optional
// desktop notifications switched on.

#include "gui/application.h"
#include "gui/tessaryngui.h"

#include "libsync/configfile.h"

#include "support/testmain.h"

using namespace VXS;

class TestTrayMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void optionalNoticeFollowsTheSetting()
    {
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = vxApp()->gui();
        QSignalSpy shown(gui, &tessarynGui::showTrayMessageRequested);

        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("a has been added."), QIcon());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Sync Activity"));
        QCOMPARE(shown.at(0).at(1).toString(), QStringLiteral("a has been added."));

        ConfigFile().setOptionalDesktopNotifications(false);
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("b has been added."), QIcon());
        QCOMPARE(shown.count(), 1);

        ConfigFile().setOptionalDesktopNotifications(true);
        gui->slotShowOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("c has been added."), QIcon());
        QCOMPARE(shown.count(), 2);
    }
};

VX_TEST_MAIN(TestTrayMessage)
#include "testtraymessage.moc"
