// Scenarios in child processes that the test starts, waits for or kills while
// they run.

#include "support/testmain.h"

#include <QtCore/QThread>

#include <cstdio>

using namespace VXS::Test;

// Prints a line the parent can wait for, then stays alive far longer than the tests allow. Without
// the flush the line could sit in the buffer of a piped stdout for the whole sleep.
VX_CHILD_SCENARIO(announceAndSleep)
{
    std::printf("ready\n");
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

// Echoes its argument and exits with it as a number, so "3" gives the output "3\n" and the exit
// code 3. Without an argument it prints "none" and exits with 1.
VX_CHILD_SCENARIO(exitWithArgument)
{
    std::printf("%s\n", argc > 1 ? argv[1] : "none");
    return argc > 1 ? QByteArray(argv[1]).toInt() : 1;
}

class TestChildProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killEndsARunningChildAtOnce()
    {
        const auto child = ChildProcess::start(QStringLiteral("announceAndSleep"));
        QVERIFY(child);
        // Waiting for the output proves that the scenario is running before the kill.
        QVERIFY(child->waitForReadyRead(30000));
        QCOMPARE(child->readLine(), QByteArray("ready\n"));
        QElapsedTimer timer;
        timer.start();
        const auto outcome = ChildProcess::kill(child.get());
        // The child sleeps 60 s, so ending within 30 s cannot be its own exit.
        QVERIFY(timer.elapsed() < 30000);
        QVERIFY(outcome.started);
        QVERIFY(outcome.crashed);
        QCOMPARE(child->state(), QProcess::NotRunning);
        // Killing an ended child again changes nothing.
        QVERIFY(ChildProcess::kill(child.get()).crashed);
    }

    void waitGivesTheExitAndOutput()
    {
        const auto child = ChildProcess::start(QStringLiteral("exitWithArgument"), {QStringLiteral("3")});
        QVERIFY(child);
        const auto outcome = ChildProcess::wait(child.get());
        QVERIFY(!outcome.crashed);
        QCOMPARE(outcome.exitCode, 3);
        QCOMPARE(outcome.standardOutput, QByteArray("3\n"));
    }

    void waitKillsAChildPastItsTime()
    {
        const auto child = ChildProcess::start(QStringLiteral("announceAndSleep"));
        QVERIFY(child);
        // 200 ms is far below the 60 s sleep, so the wait runs out.
        QVERIFY(ChildProcess::wait(child.get(), 200).crashed);
    }
};

VX_TEST_MAIN(TestChildProcess)
#include "testchildprocess.moc"
