// Instruction sets print by name; item types and status codes keep their numbers.

#include "csync/csync.h"

#include "support/testmain.h"

#include <QtCore/QMetaEnum>

// Checks what other code may rely on in the sync enums: the text that a set of instructions prints
// to QDebug, and the numbers behind the names. The printing test runs over a table of combined
// flags. The number test reads the enums through Qt's meta-object, so it also fails if an enum is
// no longer registered there.
class TestSyncEnums : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void instructionSetsPrintByName_data()
    {
        QTest::addColumn<int>("instructions");
        QTest::addColumn<QString>("expected");
        // The empty set is not the same as CSYNC_INSTRUCTION_NONE, which is a flag with a bit of
        // its own and prints its name.
        QTest::newRow("empty") << 0 << QStringLiteral("SyncInstruction()");
        QTest::newRow("none") << int(CSYNC_INSTRUCTION_NONE) << QStringLiteral("SyncInstruction(CSYNC_INSTRUCTION_NONE)");
        QTest::newRow("bit order, not insertion order")
            << int(CSYNC_INSTRUCTION_SYNC | CSYNC_INSTRUCTION_NEW) << QStringLiteral("SyncInstruction(CSYNC_INSTRUCTION_NEW|CSYNC_INSTRUCTION_SYNC)");
        QTest::newRow("first and last")
            << int(CSYNC_INSTRUCTION_UPDATE_METADATA | CSYNC_INSTRUCTION_NONE)
            << QStringLiteral("SyncInstruction(CSYNC_INSTRUCTION_NONE|CSYNC_INSTRUCTION_UPDATE_METADATA)");
    }
    void instructionSetsPrintByName()
    {
        QFETCH(int, instructions);
        QFETCH(QString, expected);

        // The stream's own spacing and quoting come back afterwards.
        QString out;
        // The temporary QDebug writes into out and is gone by the next line. The added "x" shows
        // that automatic quotes and spaces, absent inside the printed set, work again after it.
        QDebug(&out) << SyncInstructions(instructions) << QStringLiteral("x");
        QCOMPARE(out, expected + QStringLiteral(" \"x\" "));
    }

    void numbersAreStable()
    {
        // Item types are stored in the journal; instructions are flag bits.
        const QMetaObject &mo = CSyncEnums::staticMetaObject;
        QCOMPARE(QByteArray(mo.className()), QByteArray("CSyncEnums"));
        const QMetaEnum itemTypes = mo.enumerator(mo.indexOfEnumerator("ItemType"));
        // Adding or removing an item type fails here, so the stored numbers get a second look.
        QCOMPARE(itemTypes.keyCount(), 7);
        QCOMPARE(itemTypes.keyToValue("ItemTypeSkip"), 3);
        QCOMPARE(itemTypes.keyToValue("ItemTypeVirtualFileDehydration"), 6);

        const QMetaEnum instructions = mo.enumerator(mo.indexOfEnumerator("SyncInstruction"));
        QCOMPARE(instructions.keyCount(), 10);
        for (int i = 0; i < instructions.keyCount(); ++i) {
            // One bit per instruction in declaration order, starting at 2: index 0 gives 2 and
            // index 9 gives 1024. Inserting one in the middle would shift those after it.
            QCOMPARE(instructions.value(i), 2 << i);
        }
        const QMetaEnum instructionSets = mo.enumerator(mo.indexOfEnumerator("SyncInstructions"));
        // Being a flag type is what lets a combined value be split into names joined by "|".
        QVERIFY(instructionSets.isFlag());
        QCOMPARE(instructionSets.valueToKeys(CSYNC_INSTRUCTION_NEW | CSYNC_INSTRUCTION_SYNC), QByteArray("CSYNC_INSTRUCTION_NEW|CSYNC_INSTRUCTION_SYNC"));

        const QMetaEnum codes = mo.enumerator(mo.indexOfEnumerator("csync_status_codes_e"));
        QCOMPARE(codes.keyToValue("CSYNC_STATUS_OK"), 0);
        QCOMPARE(codes.keyToValue("CSYNC_STATUS_ERROR"), 1024);
        QCOMPARE(codes.keyToValue("CSYNC_STATUS_ABORTED"), 1040);
        QCOMPARE(codes.keyToValue("CSYNC_STATUS_INDIVIDUAL_CANNOT_ENCODE"), 1052);
    }
};

VX_TEST_MAIN(TestSyncEnums)
#include "testsyncenums.moc"
