// The free-space limits of downloads. Registered once per value of
// TESSARYN_FREE_SPACE_BYTES and TESSARYN_CRITICAL_FREE_SPACE_BYTES, which are
// read once per process.

#include "libsync/tessarynpropagator.h"

#include "support/testmain.h"

using namespace VXS;

class TestFreeSpaceLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limitsFollowTheEnvironment()
    {
        struct Expected
        {
            qint64 freeSpace;
            qint64 critical;
        };
        // Keyed by "<free>|<critical>" as this registration sets them ("-" for unset).
        static const QHash<QByteArray, Expected> expectations = {
            {"-|-", {250000000, 50000000}},
            // The critical limit is never above the free-space limit, nor below 0.
            {"1000|-", {1000, 1000}},
            {"-|-5", {250000000, 0}},
            {"-10|-", {-10, 0}},
            {"400000000|100000000", {400000000, 100000000}},
            // Only decimal numbers count.
            {"lots|0x10", {250000000, 50000000}},
        };
        const auto value = [](const char *name) {
            return qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray("-");
        };
        const QByteArray key = value("TESSARYN_FREE_SPACE_BYTES") + '|' + value("TESSARYN_CRITICAL_FREE_SPACE_BYTES");
        QVERIFY2(expectations.contains(key), key.constData());
        QCOMPARE(freeSpaceLimit(), expectations.value(key).freeSpace);
        QCOMPARE(criticalFreeSpaceLimit(), expectations.value(key).critical);
        // Read once: a later change of the environment is not seen.
        qputenv("TESSARYN_FREE_SPACE_BYTES", "7");
        qputenv("TESSARYN_CRITICAL_FREE_SPACE_BYTES", "7");
        QCOMPARE(freeSpaceLimit(), expectations.value(key).freeSpace);
        QCOMPARE(criticalFreeSpaceLimit(), expectations.value(key).critical);
    }
};

VX_TEST_MAIN(TestFreeSpaceLimits)
#include "testfreespacelimits.moc"
