// The README's demo, "scripts/run-client.sh --demo", run headless as a user
// would run it on a machine without a session bus: the script starts the test
// server, its own Secret Service and the client; the demo tree arrives in the
// demo folder, a file dropped there reaches the server, and a second copy's
// "--quit" ends the client and with it the script and the server.

#include "support/programprocess.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

namespace {

constexpr int waitMsClientDemo = 90000;

} // namespace

class TestClientDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void demoTreeArrivesAndDropsReachTheServer()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString run = dir.filePath(QStringLiteral("demo"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VX_DEMO_DIR"), run);
        environment.insert(QStringLiteral("VX_NO_BUILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VX_BUILD_DIR"), QDir(QStringLiteral(VX_BIN_DIR "/..")).canonicalPath());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess demo;
        demo.setProcessEnvironment(environment);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(QStringLiteral("bash"), {QStringLiteral(VX_SOURCE_DIR "/scripts/run-client.sh"), QStringLiteral("--demo")});
        QVERIFY(demo.waitForStarted());
        const auto logs = [&run] { return VXS::Test::readFileIfPresent(run + QStringLiteral("/pavoro.log")).right(6000); };

        const auto demoTreeArrived = [&run] {
            return VXS::Test::readFileIfPresent(run + QStringLiteral("/Demo/Documents/Read me.txt")).startsWith("Files you drop")
                && VXS::Test::readFileIfPresent(run + QStringLiteral("/Demo/Welcome.txt")).startsWith("Welcome to the Pavoro demo.")
                && QFileInfo::exists(run + QStringLiteral("/Demo/Photos/holiday.txt"));
        };
        QVERIFY2(QTest::qWaitFor(demoTreeArrived, waitMsClientDemo), logs().constData());

        {
            QFile dropped(run + QStringLiteral("/Demo/dropped.txt"));
            QVERIFY(dropped.open(QIODevice::WriteOnly));
            dropped.write("dropped into the demo folder");
        }
        QVERIFY2(QTest::qWaitFor([&run] { return VXS::Test::readFileIfPresent(run + QStringLiteral("/server/dropped.txt")) == "dropped into the demo folder"; }, waitMsClientDemo),
            logs().constData());

        // A second copy in the demo's environment ends the client; the script then ends the server.
        QProcessEnvironment demoEnvironment = environment;
        demoEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run + QStringLiteral("/runtime"));
        demoEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), run + QStringLiteral("/data"));
        demoEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), run + QStringLiteral("/config"));
        QProcess quit;
        quit.setProcessEnvironment(demoEnvironment);
        quit.start(QStringLiteral(VX_BIN_DIR "/pavoro"), {QStringLiteral("--quit")});
        QVERIFY(quit.waitForFinished(waitMsClientDemo));
        QCOMPARE(quit.exitCode(), 0);
        QVERIFY(demo.waitForFinished(waitMsClientDemo));
        QVERIFY2(demo.exitCode() == 0, demo.readAll().constData());
        // Nothing of the demo went to this user's own settings.
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessaryn")));
    }
};

VX_TEST_MAIN(TestClientDemo)
#include "testclientdemo.moc"
