// The network time-out that the application object sets: TESSARYN_TIMEOUT, read
// when the library loads, wins over the settings file whenever it holds a
// positive number of seconds, the default 300 included. Registered once per
// value of the variable.

#include "gui/app/application.h"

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
        QVERIFY2(environment.isEmpty() || environment == "60" || environment == "300" || environment == "soon", environment.constData());
        // Only an unset variable, or one that holds no number of seconds, leaves the settings value in force.
        const bool fromEnvironment = environment == "60" || environment == "300";
        const std::chrono::seconds expected = fromEnvironment ? std::chrono::seconds(environment.toInt()) : std::chrono::seconds(120);
        QCOMPARE(AbstractNetworkJob::httpTimeoutFromEnvironment, fromEnvironment);

        auto application = Application::createInstance(nullptr, QString(), false);
        QCOMPARE(AbstractNetworkJob::httpTimeout.count(), expected.count());
    }
};

VX_TEST_MAIN(TestApplicationTimeout)
#include "testapplicationtimeout.moc"
