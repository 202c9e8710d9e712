// The network time-out that the application object sets: TESSARYN_TIMEOUT, read
// when the library loads, wins over the settings file unless it is the default.
// Registered once per value of the variable.

#include "gui/application.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/configfile.h"
#include "support/testmain.h"

using namespace VXS;

class TestApplicationTimeout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environmentWinsUnlessItIsTheDefault()
    {
        ConfigFile::makeQSettings().setValue(QStringLiteral("timeout"), 120);
        const QByteArray environment = qgetenv("TESSARYN_TIMEOUT");
        QVERIFY2(environment.isEmpty() || environment == "60" || environment == "300", environment.constData());
        // Unset and 300 (the default) leave the settings value in force.
        const std::chrono::seconds expected = environment == "60" ? std::chrono::seconds(60) : std::chrono::seconds(120);

        auto application = Application::createInstance(nullptr, QString(), false);
        QCOMPARE(AbstractNetworkJob::httpTimeout.count(), expected.count());
    }
};

VX_TEST_MAIN(TestApplicationTimeout)
#include "testapplicationtimeout.moc"
