// Result, Optional and the assertion macros.

#include "common/result.h"

#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testmain.h"

using namespace VXS;

// Exercises the value and error sides of Result, the presence test of Optional, and what the
// assertion macros log and do next. Reading the wrong side and failing an ENSURE or ASSERT let the
// program go on, so those tests run in process and inspect the captured log. A failed ENFORCE ends
// the process, so it sits in a child scenario that the last test starts by name, next to one whose
// condition holds.
VX_CHILD_SCENARIO(enforceFails)
{
    VX_ENFORCE_X(1 + 1 == 3, "arithmetic");
    return 0; // not reached
}

VX_CHILD_SCENARIO(enforceHolds)
{
    VX_ENFORCE(1 + 1 == 2);
    // Code 7 proves that execution passed the macro, which a plain 0 would not show as clearly.
    return 7;
}

namespace {
Result<int, QString> parse(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok) {
        // A QString return becomes the error and an int return the value; the two differing types
        // decide which side is filled.
        return QStringLiteral("not a number: %1").arg(text);
    }
    return v;
}
}

class TestResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resultHoldsValueOrError()
    {
        const auto good = parse(QStringLiteral("42"));
        QVERIFY(good);
        QVERIFY(!good.isError());
        QCOMPARE(*good, 42);

        const auto bad = parse(QStringLiteral("x"));
        QVERIFY(!bad);
        QCOMPARE(bad.error(), QStringLiteral("not a number: x"));
    }

    void readingTheWrongSideLogsAndGoesOn()
    {
        // The capture has to exist before the wrong side is read, as the message is logged during
        // that call.
        Test::LogCapture log;
        const auto bad = parse(QStringLiteral("x"));
        // The value side of a failed result reads as 0 here, so the caller gets a defined number
        // along with the log entry.
        QCOMPARE(bad.get(), 0);
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"!_isError\" in file")), qPrintable(log.dump()));

        // Drops the first message, so the next check sees just what reading error() on a good
        // result logs.
        log.clear();
        const auto good = parse(QStringLiteral("1"));
        QCOMPARE(good.error(), QString());
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"_isError\" in file")), qPrintable(log.dump()));
    }

    void voidResultAndOptional()
    {
        // With no value to carry, a default-constructed void result means success.
        Result<void, QString> ok;
        QVERIFY(ok);
        Result<void, QString> failed(QStringLiteral("disk full"));
        QVERIFY(!failed);
        QCOMPARE(failed.error(), QStringLiteral("disk full"));

        Optional<QString> none;
        QVERIFY(!none);
        Optional<QString> some(QStringLiteral("v"));
        QVERIFY(some);
        QCOMPARE(*some, QStringLiteral("v"));
        QCOMPARE(some->size(), 1);
    }

    void ensureAndAssertLogExactFormAndContinue()
    {
        Test::LogCapture log;
        bool reached = false;
        VX_ENSURE_X(false, "with context");
        VX_ASSERT(2 < 1);
        reached = true;
        QVERIFY(reached);
        const auto entries = log.entries();
        // Exactly two entries: each failing macro logs once.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].type, QtCriticalMsg);
        QVERIFY(entries[0].message.startsWith(QStringLiteral("ENSURE: \"false\" in file ")));
        QVERIFY(entries[0].message.endsWith(QStringLiteral(" with context")));
        // An ASSERT without context still ends in a blank after the line number, hence the space
        // before the closing anchor. The path is left open because it depends on where the source
        // was built.
        QVERIFY(QRegularExpression(QStringLiteral("^ASSERT: \"2 < 1\" in file .*testresult\\.cpp, line \\d+ $"))
                    .match(entries[1].message)
                    .hasMatch());
    }

    void enforceEndsTheProcess()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("enforceFails"));
        QVERIFY(outcome.started);
        // How the end of the process is reported may vary, so a crash or a nonzero code will do.
        // Running on past the macro would return 0 and fail here.
        QVERIFY2(outcome.crashed || outcome.exitCode != 0, outcome.standardError.constData());
        QVERIFY2(outcome.standardError.contains("ENFORCE: \"1 + 1 == 3\" in file"), outcome.standardError.constData());
        QVERIFY(outcome.standardError.contains("arithmetic"));

        const auto holds = Test::ChildProcess::run(QStringLiteral("enforceHolds"));
        QVERIFY(!holds.crashed);
        QCOMPARE(holds.exitCode, 7);
    }
};

VX_TEST_MAIN(TestResult)
#include "testresult.moc"
