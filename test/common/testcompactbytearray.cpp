// Bytes kept inside the object when short and on the heap when long read back
// exactly as stored, through copies, moves, assignments and comparisons.

#include "common/compactbytearray.h"

#include "support/testmain.h"

#include <cstring>

using namespace VXS;

// Holds CompactByteArray against QByteArray as the reference: the same bytes go into both, and
// contents, size, terminator and comparisons have to agree. The data rows lie on both sides of the
// inline limit, so one test body passes through the inline and the heap form. roundTrip also
// assigns over objects that were empty, inline or on the heap before, which covers the changes
// from one form to the other.
class TestCompactByteArray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("heldInline");

        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("one byte") << QByteArray("x") << true;
        QTest::newRow("etag") << QByteArray("5f3a1b2c3d4e5") << true;
        QTest::newRow("21 bytes, the inline limit") << QByteArray(21, 'a') << true;
        // One byte more than the row above, and the first length that no longer fits inside the
        // object.
        QTest::newRow("22 bytes") << QByteArray(22, 'b') << false;
        QTest::newRow("md5 etag") << QByteArray("d41d8cd98f00b204e9800998ecf8427e") << false;
        // The length is passed because the constructor would otherwise stop at the first NUL and
        // store just "a".
        QTest::newRow("nul bytes inline") << QByteArray("a\0b\0", 4) << true;
        QTest::newRow("nul bytes on the heap") << QByteArray("a\0b\0cccccccccccccccccccccccc", 28) << false;
        QTest::newRow("long file id") << QByteArray("storage$space!" + QByteArray(100, 'f')) << false;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, heldInline);

        const CompactByteArray compact(bytes);
        QCOMPARE(compact.toByteArray(), bytes);
        QCOMPARE(QByteArray(compact), bytes);
        QCOMPARE(compact.size(), bytes.size());
        QCOMPARE(compact.isEmpty(), bytes.isEmpty());
        QCOMPARE(compact.isInline(), heldInline);
        QCOMPARE(std::memcmp(compact.constData(), bytes.constData(), bytes.size()), 0);
        // The terminator lies just past size(). For the empty row this reads index 0, so
        // constData() must point at a readable NUL even when nothing is stored.
        QCOMPARE(compact.constData()[bytes.size()], '\0');
        QVERIFY(compact == bytes);
        QVERIFY(bytes == compact);

        CompactByteArray copy(compact);
        QCOMPARE(copy.toByteArray(), bytes);
        QVERIFY(copy == compact);
        CompactByteArray moved(std::move(copy));
        QCOMPARE(moved.toByteArray(), bytes);
        // Reads the moved-from object on purpose: a move has to leave its source empty, not merely
        // in some valid state.
        QVERIFY(copy.isEmpty());

        // Assignment over every earlier form gives back the earlier storage and holds the new bytes alone.
        for (const QByteArray &earlier : {QByteArray(), QByteArray("short"), QByteArray(40, 'z')}) {
            CompactByteArray assigned{QByteArrayView(earlier)};
            assigned = bytes;
            QCOMPARE(assigned.toByteArray(), bytes);
            QCOMPARE(assigned.constData()[bytes.size()], '\0');
            CompactByteArray copied{QByteArrayView(earlier)};
            copied = compact;
            QCOMPARE(copied.toByteArray(), bytes);
            CompactByteArray taken{QByteArrayView(earlier)};
            // A fresh copy for each round, since the move empties its source while compact is
            // needed again.
            CompactByteArray source(compact);
            taken = std::move(source);
            QCOMPARE(taken.toByteArray(), bytes);
            CompactByteArray fromText{QByteArrayView(earlier)};
            fromText = bytes.constData();
            // Text assignment stops at the first NUL: the four bytes "a\0b\0" arrive as "a". The
            // expected value is therefore built from the pointer, not taken from bytes.
            QCOMPARE(fromText.toByteArray(), QByteArray(bytes.constData()));
        }

        CompactByteArray cleared(compact);
        cleared.clear();
        QVERIFY(cleared.isEmpty());
        QCOMPARE(cleared.size(), 0);
        QCOMPARE(cleared.constData()[0], '\0');
    }

    void comparesAsTheBytesDo_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");

        QTest::newRow("same inline") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("same on the heap") << QByteArray(30, 'q') << QByteArray(30, 'q');
        QTest::newRow("prefix") << QByteArray("abc") << QByteArray("abcd");
        // 21 and 22 equal letters, so the two sides differ in length and in storage form but in no
        // shared byte.
        QTest::newRow("inline and heap") << QByteArray(21, 'q') << QByteArray(22, 'q');
        QTest::newRow("letter case") << QByteArray("abc") << QByteArray("ABC");
        QTest::newRow("empty and set") << QByteArray() << QByteArray("a");
    }

    void comparesAsTheBytesDo()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);

        const CompactByteArray compactA(a);
        const CompactByteArray compactB(b);
        QCOMPARE(compactA == compactB, a == b);
        QCOMPARE(compactA != compactB, a != b);
        QCOMPARE(compactA == b, a == b);
        QCOMPARE(a == compactB, a == b);
        // The rows hold no NUL, so the plain text pointer stands for the whole array and must
        // compare as the array does.
        QCOMPARE(compactA == b.constData(), a == b);
        QCOMPARE(compactA != b.constData(), a != b);
    }
};

VX_TEST_MAIN(TestCompactByteArray)
#include "testcompactbytearray.moc"
