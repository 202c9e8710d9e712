// A checksum header held in packed form reads back byte for byte as stored,
// whichever form it takes, through copies, moves and comparisons.

#include "common/packedchecksumheader.h"

#include "support/testmain.h"

using namespace VXS;

// Feeds header texts to PackedChecksumHeader and expects the same bytes back. One data table pairs
// a text with whether the digest should be held inside the object itself, and roundTrip takes it
// through construction, copy, move, assignment over older contents and clear. A second table
// supplies pairs of texts, and the comparison operators on the packed forms must agree with plain
// QByteArray comparison of the same pair. The tests share no state, so a new case is just a new
// row in the matching _data method.
class TestPackedChecksumHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("heldInline");

        const QByteArray sha1 = "SHA1:" + QByteArray("0123456789abcdef0123456789abcdef01234567");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("sha1") << sha1 << true;
        // The inline rows have a known uppercase name, one colon and an even number of lowercase
        // hex digits, at most 44 of them.
        QTest::newRow("md5") << QByteArray("MD5:d41d8cd98f00b204e9800998ecf8427e") << true;
        QTest::newRow("adler32 even digits") << QByteArray("ADLER32:0a1b2c3d") << true;
        QTest::newRow("leading zero bytes") << QByteArray("SHA1:0000000000000000000000000000000000000000") << true;
        QTest::newRow("all ff") << QByteArray("MD5:ffffffffffffffffffffffffffffffff") << true;
        // Two digits make one byte, so 44 digits are 22 bytes and the 46 in the next row are 23.
        // Neither is a real MD5 length, so the digest length is not checked against the name.
        QTest::newRow("22 bytes, the inline limit") << QByteArray("MD5:" + QByteArray(44, 'e')) << true;
        QTest::newRow("23 bytes, beyond the inline limit") << QByteArray("MD5:" + QByteArray(46, 'e')) << false;
        QTest::newRow("sha256") << QByteArray("SHA256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") << false;
        QTest::newRow("sha3-256") << QByteArray("SHA3-256:a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a") << false;
        // Texts that would not read back the same from raw bytes stay text.
        QTest::newRow("uppercase hex") << QByteArray("SHA1:0123456789ABCDEF0123456789ABCDEF01234567") << false;
        QTest::newRow("lowercase name") << QByteArray("sha1:0123456789abcdef0123456789abcdef01234567") << false;
        QTest::newRow("odd digit count") << QByteArray("ADLER32:a1b2c3d") << false;
        QTest::newRow("no digest") << QByteArray("SHA1:") << false;
        QTest::newRow("no name") << QByteArray(":0123") << false;
        QTest::newRow("no colon") << QByteArray("0123456789abcdef") << false;
        QTest::newRow("unknown name") << QByteArray("CRC32:0123abcd") << false;
        QTest::newRow("test algorithm") << QByteArray("DUMMY_FOR_TESTS:0x1") << false;
        QTest::newRow("not hex") << QByteArray("SHA1:0123456789abcdefg123456789abcdef01234567") << false;
        QTest::newRow("second colon") << QByteArray("MD5:00:11") << false;
        QTest::newRow("trailing blank") << QByteArray("MD5:d41d8cd98f00b204e9800998ecf8427e ") << false;
        // The explicit size 6 keeps the two NUL bytes after the four characters of "MD5:". Without
        // it the constructor would stop at the first NUL and the row would hold "MD5:" alone.
        QTest::newRow("nul byte") << QByteArray("MD5:\0\0", 6) << false;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, heldInline);

        const PackedChecksumHeader packed(header);
        QCOMPARE(packed.toByteArray(), header);
        QCOMPARE(QByteArray(packed), header);
        QCOMPARE(packed.isEmpty(), header.isEmpty());
        QCOMPARE(packed.isInline(), heldInline);
        // Both operand orders are tried, since a text on the left may resolve to a different
        // operator than one on the right.
        QVERIFY(packed == header);
        QVERIFY(header == packed);

        PackedChecksumHeader copy(packed);
        QCOMPARE(copy.toByteArray(), header);
        QVERIFY(copy == packed);
        PackedChecksumHeader moved(std::move(copy));
        QCOMPARE(moved.toByteArray(), header);
        // Reading the source after the move is deliberate: this type must leave it empty, which is
        // stronger than the usual "valid but unspecified".
        QVERIFY(copy.isEmpty());

        // Assignment over every earlier form gives back the earlier storage and holds the new text alone.
        for (const QByteArray &earlier : {QByteArray(), QByteArray("SHA1:" + QByteArray(40, '1')), QByteArray("SHA256:" + QByteArray(64, '2')),
                 QByteArray("odd text")}) {
            // The earlier values cover an empty header, a 20-byte digest held inline, a 32-byte
            // digest beyond the inline limit, and text that is no checksum at all.
            PackedChecksumHeader assigned(earlier);
            assigned = header;
            QCOMPARE(assigned.toByteArray(), header);
            PackedChecksumHeader copied(earlier);
            copied = packed;
            QCOMPARE(copied.toByteArray(), header);
            PackedChecksumHeader taken(earlier);
            // A separate copy is moved from because packed is const and is needed again in the
            // next pass and after the loop.
            PackedChecksumHeader source(packed);
            taken = std::move(source);
            QCOMPARE(taken.toByteArray(), header);
        }

        PackedChecksumHeader cleared(packed);
        cleared.clear();
        QVERIFY(cleared.isEmpty());
        QCOMPARE(cleared.toByteArray(), QByteArray());
    }

    void comparesAsTheTextDoes_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");

        const QByteArray sha1 = "SHA1:" + QByteArray("0123456789abcdef0123456789abcdef01234567");
        QTest::newRow("same") << sha1 << sha1;
        // The text ends in 7, so replacing its last character with 8 changes just the low half of
        // the last byte.
        QTest::newRow("last digit") << sha1 << QByteArray(sha1.chopped(1) + '8');
        // Both digests are the same 16 bytes of 0xaa, so the comparison has to take the algorithm
        // into account.
        QTest::newRow("same digest, other algorithm") << QByteArray("MD5:" + QByteArray(32, 'a')) << QByteArray("SHA1:" + QByteArray(32, 'a'));
        // 15 bytes against 16 with the same beginning: comparing over the shorter length would
        // wrongly find them equal.
        QTest::newRow("shorter digest") << QByteArray("MD5:" + QByteArray(32, 'a')) << QByteArray("MD5:" + QByteArray(30, 'a'));
        QTest::newRow("letter case") << sha1 << sha1.toUpper();
        QTest::newRow("packed and text") << sha1 << QByteArray("SHA1:0123");
        QTest::newRow("empty and set") << QByteArray() << sha1;
        // Both digests are 32 bytes, so this row compares two headers that are not held inline.
        QTest::newRow("long digests") << QByteArray("SHA256:" + QByteArray(64, 'b')) << QByteArray("SHA256:" + QByteArray(64, 'c'));
    }

    void comparesAsTheTextDoes()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);

        const PackedChecksumHeader packedA(a);
        const PackedChecksumHeader packedB(b);
        // The expected result comes from comparing the plain texts, so rows need no column for it.
        QCOMPARE(packedA == packedB, a == b);
        QCOMPARE(packedA != packedB, a != b);
        QCOMPARE(packedA == b, a == b);
        QCOMPARE(a == packedB, a == b);
        QCOMPARE(packedB == packedA, a == b);
    }
};

VX_TEST_MAIN(TestPackedChecksumHeader)
#include "testpackedchecksumheader.moc"
