// The pavoro program itself: its version and help options.

#include "common/version.h"

#include "support/testmain.h"

// Starts the built pavoro binary with one option per test through runPavoro, then judges the run
// by its exit code and, where the text matters, by what it wrote to standard output.
class TestClientProgram : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode;
        QString out;
    };

    static Run runPavoro(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(VX_BIN_DIR "/pavoro"), args);
        // waitForFinished is false after 60 seconds and also when the program could not be
        // started. Both give -1, as a crash does below, so a test that expects 0 or 1 cannot
        // mistake them for a normal exit.
        if (!p.waitForFinished(60000)) {
            p.kill();
            return {-1, {}};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
    }

private Q_SLOTS:
    void versionOption()
    {
        const Run run = runPavoro({QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(VXS::Version::displayString()), qPrintable(run.out));
    }

    void helpOption()
    {
        const Run run = runPavoro({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("Pavoro version 7.1.1")), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("File synchronization desktop utility.")));
        QVERIFY(run.out.contains(QStringLiteral("--version")));
        QVERIFY(run.out.contains(QStringLiteral("--help")));
    }

    void unknownOptionFails()
    {
        QCOMPARE(runPavoro({QStringLiteral("--no-such-option")}).exitCode, 1);
    }
};

VX_TEST_MAIN(TestClientProgram)
#include "testclientprogram.moc"
