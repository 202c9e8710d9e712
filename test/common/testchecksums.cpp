// Checksum names, headers, computation on the thread pool and validation.

#include "common/checksums.h"

#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QMutex>
#include <QtCore/QThread>

#include <optional>

#include <unistd.h>

using namespace VXS;
using VXS::Test::writeFile;
using Algorithm = CheckSums::Algorithm;

namespace {

// Longer than two reads of the largest buffer any algorithm uses.
QByteArray bigContent()
{
    // The bytes start uninitialized because the loop below writes each one of them before the
    // array is returned.
    QByteArray data(1300000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i) {
        // The period of 251 is a prime, so it does not line up with buffers whose size is a power
        // of two: offset 262144 holds 262144 % 251 = 100, not 0. A block that is dropped, repeated
        // or swapped therefore changes the content, and with it the checksum.
        data[i] = char(i % 251);
    }
    return data;
}

// One emission of done(): its two arguments and the thread the receiving code ran on. AnswerBox
// stores these so that the test thread can compare them later.
struct Answer
{
    Algorithm type;
    QByteArray checksum;
    QThread *thread;
};

// Collects done() from whatever thread emits it.
class AnswerBox
{
public:
    // The direct connection makes the lambda run inside the emission, so currentThread() names the
    // emitting thread; a queued connection would hide it. The calculator as context ends the
    // connection when it dies. The lambda keeps a pointer to this box, so the box has to outlive
    // the last emission.
    void connectTo(ComputeChecksum *calculator)
    {
        QObject::connect(calculator, &ComputeChecksum::done, calculator, [this](Algorithm type, const QByteArray &checksum) {
            const QMutexLocker lock(&_mutex);
            _answers.append({type, checksum, QThread::currentThread()});
        }, Qt::DirectConnection);
    }
    QList<Answer> answers() const
    {
        // A copy is returned under the lock, because the test thread polls the list while a worker
        // thread may be appending to it.
        const QMutexLocker lock(&_mutex);
        return _answers;
    }

private:
    mutable QMutex _mutex;
    QList<Answer> _answers;
};

// A readable stream with the failures real devices have: it hands out its
// content in small pieces, and may fail or run dry (a read that brings nothing
// before the end) at a given offset.
class ScriptedDevice : public QIODevice
{
public:
    // What happens once faultOffset bytes have been handed out: FailsAt makes the next read return
    // -1, RunsDryAt makes it return 0. With NoFault the offset is ignored.
    enum Fault { NoFault, FailsAt, RunsDryAt };

    ScriptedDevice(const QByteArray &content, Fault fault = NoFault, qint64 faultOffset = 0)
        : _content(content)
        , _fault(fault)
        , _faultOffset(faultOffset)
    {
    }

    // A sequential device offers no size and no seeking, so the code under test has to read until
    // the data ends instead of planning by length.
    bool isSequential() const override { return true; }
    // The count covers the whole content even when a fault will stop the reads earlier. At the
    // fault the device thus still claims unread bytes and is not at its end, which lets a reader
    // tell a truncated stream from a finished one. The base class adds what already sits in
    // QIODevice's own read buffer.
    qint64 bytesAvailable() const override { return _content.size() - _offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // This test comes before any copying, so a fault at offset 0 strikes on the first read,
        // and once reached it is repeated on every later read.
        if (_fault != NoFault && _offset >= _faultOffset) {
            return _fault == FailsAt ? -1 : 0;
        }
        // The end is cut to the fault offset, so a read stops exactly there and the following one
        // reports the fault. With 16384 bytes and the fault at 8192, large enough requests bring
        // 7000 bytes, then 1192, then -1 or 0. The explicit qint64 is needed because size()
        // returns qsizetype, which need not be the same type.
        const qint64 end = _fault == NoFault ? _content.size() : std::min<qint64>(_faultOffset, _content.size());
        const qint64 count = std::min({maxSize, end - _offset, pieceSize});
        memcpy(data, _content.constData() + _offset, size_t(count));
        _offset += count;
        return count;
    }
    // QIODevice declares this pure virtual, so it has to exist; -1 reports a failed write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Smaller than the 16384 byte reads the tests aim at and no divisor of them, so a reader gets
    // short reads that do not fall on its buffer borders.
    static constexpr qint64 pieceSize = 7000;
    QByteArray _content;
    Fault _fault;
    qint64 _faultOffset;
    qint64 _offset = 0;
};

// The sources openDevice() can make. The last two deliver half of the content before their fault.
enum class DeviceKind { File, Buffer, Stream, StreamFailing, StreamRunningDry };

// Lower-case hex, the form in which digests are expected throughout these tests; the comparisons
// with it are exact, so the case matters.
const QByteArray sha1OfAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";

// Started by the unreadable-file test, possibly as an unprivileged user: prints
// what ComputeChecksum reported for the file named by the first argument.
VX_CHILD_SCENARIO(checksumOfPath)
{
    // The application object comes first because the result is delivered through its event loop.
    // exit() has no effect before exec() runs, so the scenario relies on done() being emitted
    // after start() has returned.
    QCoreApplication app(argc, argv);
    ComputeChecksum calculator;
    calculator.setChecksumType(Algorithm::SHA1);
    QObject::connect(&calculator, &ComputeChecksum::done, &app, [](Algorithm type, const QByteArray &checksum) {
        // The parent process reads this line from standard output. A failure prints as "ERROR|"
        // and a line feed, since the name of PARSE_ERROR is "ERROR" and its checksum is empty.
        printf("%s|%s\n", qPrintable(Utility::enumToString(type)), checksum.constData());
        QCoreApplication::exit(0);
    });
    calculator.start(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}

// The process is expected to end inside start(). Reaching the return gives exit code 0 without a
// crash, which startWithoutDeviceEndsTheProcess takes as a failure.
VX_CHILD_SCENARIO(startWithoutDevice)
{
    QCoreApplication app(argc, argv);
    ComputeChecksum calculator;
    calculator.start(std::unique_ptr<QIODevice>());
    return 0;
}

// Returns the device already open for reading and owned by the caller. For the File kind the
// content lies in dir, so the directory has to outlive the device; the other kinds leave dir
// untouched.
std::unique_ptr<QIODevice> openDevice(DeviceKind kind, const QByteArray &content, const QTemporaryDir &dir)
{
    std::unique_ptr<QIODevice> device;
    // Integer division puts the fault at 0 for contents of 0 and 1 bytes, so those streams deliver
    // nothing at all before it.
    const qint64 middle = content.size() / 2;
    switch (kind) {
    case DeviceKind::File:
        device = std::make_unique<QFile>(writeFile(dir, QStringLiteral("content"), content));
        break;
    case DeviceKind::Buffer: {
        // The variable keeps the QBuffer type because setData() does not exist on QIODevice. The
        // data is set before the open() further down, since QBuffer refuses new data while it is
        // open.
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(content);
        device = std::move(buffer);
        break;
    }
    case DeviceKind::Stream:
        device = std::make_unique<ScriptedDevice>(content);
        break;
    case DeviceKind::StreamFailing:
        device = std::make_unique<ScriptedDevice>(content, ScriptedDevice::FailsAt, middle);
        break;
    case DeviceKind::StreamRunningDry:
        device = std::make_unique<ScriptedDevice>(content, ScriptedDevice::RunsDryAt, middle);
        break;
    }
    // QVERIFY would leave the function with a plain return, which a function returning a value
    // cannot do, so a device that does not open stops the whole run.
    if (!device->open(QIODevice::ReadOnly)) {
        qFatal("cannot open the test device");
    }
    return device;
}

} // namespace

// Each slot is one test; where a slot named with _data exists, Qt Test calls it first and then
// runs the test once for every row it added. The order goes from names and headers over direct
// computation to the asynchronous calculator and finally to the validator, so the first failure
// tends to point at the lowest layer that is wrong.
class TestChecksums : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void algorithms_data()
    {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        // The numbers of the four hashes equal those of QCryptographicHash::Algorithm (Md5 1, Sha1
        // 2, Sha256 4, RealSha3_256 12). hashesMatchTheToolkit casts one enum to the other and
        // would use a different hash if they drifted apart.
        QTest::newRow("md5") << Algorithm::MD5 << 1 << "MD5";
        QTest::newRow("sha1") << Algorithm::SHA1 << 2 << "SHA1";
        QTest::newRow("sha256") << Algorithm::SHA256 << 4 << "SHA256";
        QTest::newRow("sha3-256") << Algorithm::SHA3_256 << 12 << "SHA3-256";
        QTest::newRow("adler32") << Algorithm::ADLER32 << 100 << "ADLER32";
        QTest::newRow("dummy") << Algorithm::DUMMY_FOR_TESTS << 101 << "DUMMY_FOR_TESTS";
        QTest::newRow("none") << Algorithm::NONE << 0 << "ERROR";
        QTest::newRow("parse error") << Algorithm::PARSE_ERROR << 102 << "ERROR";
        // 3 is Sha224 in the toolkit's enum, but it has no name here, so it has to come out as
        // "ERROR" like the two values that stand for no algorithm.
        QTest::newRow("unknown number") << Algorithm(3) << 3 << "ERROR";
    }

    void algorithms()
    {
        QFETCH(Algorithm, algorithm);
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(int(algorithm), number);
        QCOMPARE(Utility::enumToString(algorithm), name);
        // "ERROR" is shared by several values and cannot be turned back into one, so those rows
        // skip the way back. The other names must parse in lower case too, for example "sha3-256".
        if (name != QLatin1String("ERROR")) {
            QCOMPARE(CheckSums::fromByteArray(name.toUtf8()), algorithm);
            QCOMPARE(CheckSums::fromByteArray(name.toLower().toUtf8()), algorithm);
        }
    }

    void unknownNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty") << QByteArray();
        // Neither the enumerators' own spelling nor the text used for errors is accepted as a
        // name, so a header cannot select NONE or PARSE_ERROR by spelling it out.
        QTest::newRow("NONE") << QByteArray("NONE");
        QTest::newRow("ERROR") << QByteArray("ERROR");
        QTest::newRow("PARSE_ERROR") << QByteArray("PARSE_ERROR");
        QTest::newRow("dashed sha256") << QByteArray("SHA-256");
        QTest::newRow("surrounding space") << QByteArray(" SHA1 ");
        // The enumerator is written with an underscore, while the name used in headers is
        // "SHA3-256".
        QTest::newRow("enum spelling of sha3") << QByteArray("SHA3_256");
    }

    void unknownNames()
    {
        QFETCH(QByteArray, name);
        QCOMPARE(CheckSums::fromByteArray(name), Algorithm::PARSE_ERROR);
    }

    void logsShowAlgorithmNames()
    {
        QString text;
        // Log output shows the enumerator, "SHA3_256", unlike Utility::enumToString(), which gives
        // "SHA3-256". The temporary QDebug is gone at the end of the statement, so the text is
        // complete when the next line reads it.
        QDebug(&text) << Algorithm::SHA3_256;
        QVERIFY2(text.contains(QLatin1String("SHA3_256")), qPrintable(text));
    }

    void parseHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<Algorithm>("type");
        QTest::addColumn<QByteArray>("checksum");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        // An empty header is invalid yet carries no error text, and the same goes for a known type
        // with nothing after the colon. Callers therefore have to ask isValid(); an empty error()
        // does not mean that the header can be used.
        QTest::newRow("empty") << QByteArray() << Algorithm::NONE << QByteArray() << false << QString();
        QTest::newRow("case kept") << QByteArray("sha1:ABC") << Algorithm::SHA1 << QByteArray("ABC") << true << QString();
        QTest::newRow("sha3") << QByteArray("SHA3-256:abcd") << Algorithm::SHA3_256 << QByteArray("abcd") << true << QString();
        // The split is at the first colon, so further colons belong to the checksum.
        QTest::newRow("later colons") << QByteArray("SHA1:a:b") << Algorithm::SHA1 << QByteArray("a:b") << true << QString();
        QTest::newRow("no checksum") << QByteArray("MD5:") << Algorithm::MD5 << QByteArray() << false << QString();
        QTest::newRow("no colon") << QByteArray("SHA1") << Algorithm::NONE << QByteArray() << false
                                  << QStringLiteral("The checksum header is malformed: SHA1");
        QTest::newRow("unknown type") << QByteArray("FOO:abc") << Algorithm::PARSE_ERROR << QByteArray("abc") << false
                                      << QStringLiteral("The checksum header contained an unknown checksum type 'FOO'");
        // The literal is split before "f" because a hex escape takes in every hex digit that
        // follows it; written in one piece, the "f" would become part of the escape. The expected
        // message shows that the bytes are decoded as UTF-8.
        QTest::newRow("utf-8 text") << QByteArray("Pr\xc3\xbc" "f:1") << Algorithm::PARSE_ERROR << QByteArray("1") << false
                                    << QStringLiteral("The checksum header contained an unknown checksum type 'Pr\u00fcf'");
    }

    void parseHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(Algorithm, type);
        QFETCH(QByteArray, checksum);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        const auto parsed = ChecksumHeader::parseChecksumHeader(header);
        QCOMPARE(parsed.type(), type);
        QCOMPARE(parsed.checksum(), checksum);
        QCOMPARE(parsed.isValid(), valid);
        QCOMPARE(parsed.error(), error);
        // A valid header survives the way back to text and in again.
        QCOMPARE(parsed.makeChecksumHeader().isEmpty(), !valid);
        // The parsed objects are compared instead of the texts, since the name may change its case
        // on the way: "sha1:ABC" is written back as "SHA1:ABC".
        if (valid) {
            QCOMPARE(ChecksumHeader::parseChecksumHeader(parsed.makeChecksumHeader()), parsed);
        }
    }

    void makeHeader_data()
    {
        QTest::addColumn<Algorithm>("type");
        QTest::addColumn<QByteArray>("checksum");
        QTest::addColumn<QByteArray>("header");
        const QByteArray sha3 = "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532";
        QTest::newRow("sha3 name") << Algorithm::SHA3_256 << sha3 << "SHA3-256:" + sha3;
        QTest::newRow("adler32") << Algorithm::ADLER32 << QByteArray("620062") << QByteArray("ADLER32:620062");
        QTest::newRow("case kept") << Algorithm::MD5 << QByteArray("AbC") << QByteArray("MD5:AbC");
        // The result is empty as soon as either half is unusable: no checksum, or a type that
        // names no algorithm, even when a checksum such as "abc" is present.
        QTest::newRow("no checksum") << Algorithm::SHA1 << QByteArray() << QByteArray();
        QTest::newRow("none") << Algorithm::NONE << QByteArray("abc") << QByteArray();
        QTest::newRow("parse error") << Algorithm::PARSE_ERROR << QByteArray("abc") << QByteArray();
    }

    void makeHeader()
    {
        QFETCH(Algorithm, type);
        QFETCH(QByteArray, checksum);
        QFETCH(QByteArray, header);
        QCOMPARE(ChecksumHeader(type, checksum).makeChecksumHeader(), header);
    }

    void headerEquality()
    {
        // The parse error text takes no part in comparisons.
        const auto parsed = ChecksumHeader::parseChecksumHeader("FOO:abc");
        QVERIFY(!parsed.error().isEmpty());
        QVERIFY(parsed == ChecksumHeader(Algorithm::PARSE_ERROR, "abc"));
        // Checksums are compared with regard to case, so the same digest in upper and in lower
        // case counts as two different headers.
        QVERIFY(ChecksumHeader(Algorithm::SHA1, "abc") != ChecksumHeader(Algorithm::SHA1, "ABC"));
        QVERIFY(ChecksumHeader(Algorithm::SHA1, "abc") != ChecksumHeader(Algorithm::MD5, "abc"));
        QCOMPARE(ChecksumHeader().type(), Algorithm::NONE);
    }

    void findBest_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("best");
        QTest::addColumn<bool>("warns");
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
        QTest::newRow("two entries") << QByteArray("SHA1:aa MD5:bb") << QByteArray("SHA1:aa") << false;
        // The algorithm decides, not the place in the input: MD5 wins over ADLER32 though it comes
        // second. The rows also show SHA1 before MD5, and SHA3-256 before SHA256, SHA1 and MD5.
        QTest::newRow("preference, not position") << QByteArray("ADLER32:1a MD5:bb") << QByteArray("MD5:bb") << false;
        QTest::newRow("markup after") << QByteArray("ADLER32:1a2b</oc:checksum>") << QByteArray("ADLER32:1a2b") << false;
        QTest::newRow("case of the input kept") << QByteArray("md5:ab sha1:cd") << QByteArray("sha1:cd") << false;
        QTest::newRow("strongest of all") << QByteArray("MD5:1 SHA256:2 SHA3-256:3 SHA1:4") << QByteArray("SHA3-256:3") << false;
        // Names are found as plain text, also inside another entry's value.
        QTest::newRow("name inside a value") << QByteArray("ADLER32:xMD5y") << QByteArray("MD5y") << false;
        // Text without any known name gives an empty result and a warning; the empty input above
        // gives the same result silently.
        QTest::newRow("unknown only") << QByteArray("CRC32:xyz") << QByteArray() << true;
        // A property the server pretty-prints: an entry ends at the first blank or "<".
        QTest::newRow("pretty-printed property") << QByteArray("\n      <checksum>ADLER32:cc MD5:bb</checksum>\n    ") << QByteArray("MD5:bb") << false;
        QTest::newRow("markup before the next blank") << QByteArray("<checksum>MD5:bb</checksum> <checksum>ADLER32:cc</checksum>")
                                                      << QByteArray("MD5:bb") << false;
        QTest::newRow("line feed between entries") << QByteArray("MD5:bb\nADLER32:cc") << QByteArray("MD5:bb") << false;
        QTest::newRow("tab and carriage return") << QByteArray("ADLER32:cc\tSHA1:aa\r\n") << QByteArray("SHA1:aa") << false;
    }

    void findBest()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, best);
        QFETCH(bool, warns);
        // The capture has to exist before findBestChecksum() is called, or its warning would be
        // missed.
        Test::LogCapture log;
        QCOMPARE(findBestChecksum(input), best);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("Failed to parse")), warns);
    }

    void knownDigests_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QByteArray>("checksum");
        const QByteArray empty;
        QTest::newRow("md5 empty") << empty << Algorithm::MD5 << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        // Hex digests keep their leading zero, so an MD5 has 32 digits whatever its value. The
        // Adler-32 rows below differ in this.
        QTest::newRow("md5 a, leading zero") << QByteArray("a") << Algorithm::MD5 << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("md5 abc") << QByteArray("abc") << Algorithm::MD5 << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("sha1 empty") << empty << Algorithm::SHA1 << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        QTest::newRow("sha1 abc") << QByteArray("abc") << Algorithm::SHA1 << sha1OfAbc;
        QTest::newRow("sha256 abc") << QByteArray("abc") << Algorithm::SHA256
                                    << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // FIPS 202 SHA3, not the Keccak function (c5d2460186f7...).
        QTest::newRow("sha3-256 empty") << empty << Algorithm::SHA3_256
                                        << QByteArray("a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
        QTest::newRow("sha3-256 abc") << QByteArray("abc") << Algorithm::SHA3_256
                                      << QByteArray("3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
        // No data gives an empty text for Adler-32. The background calculator reports such an
        // empty result as PARSE_ERROR, as the row "adler32 empty" of computeInBackground_data
        // shows.
        QTest::newRow("adler32 empty") << empty << Algorithm::ADLER32 << QByteArray();
        QTest::newRow("adler32 a") << QByteArray("a") << Algorithm::ADLER32 << QByteArray("620062");
        // Adler-32 of "abc": the low sum is 1 + 97 + 98 + 99 = 295 = 0x127, the high sum is 98 +
        // 196 + 295 = 589 = 0x24d. Together they make 0x024d0127, written as a plain hex number
        // without the leading zero. For "a" both sums are 98 = 0x62, hence "620062".
        QTest::newRow("adler32 without leading zero") << QByteArray("abc") << Algorithm::ADLER32 << QByteArray("24d0127");
        QTest::newRow("adler32 Wikipedia") << QByteArray("Wikipedia") << Algorithm::ADLER32 << QByteArray("11e60398");
        QTest::newRow("adler32 over several buffers") << bigContent() << Algorithm::ADLER32 << QByteArray("c6d805fb");
        QTest::newRow("sha1 over several buffers") << bigContent() << Algorithm::SHA1
                                                   << QByteArray("532b57da33a2d72aaf80ffcd2ee4729c71976b61");
        QTest::newRow("dummy empty") << empty << Algorithm::DUMMY_FOR_TESTS << QByteArray("0x1");
        // The content is readable in this row and the next; the empty answer comes from the type
        // alone, which names nothing to compute.
        QTest::newRow("parse error") << QByteArray("abc") << Algorithm::PARSE_ERROR << QByteArray();
        QTest::newRow("none") << QByteArray("abc") << Algorithm::NONE << QByteArray();
    }

    void knownDigests()
    {
        QFETCH(QByteArray, content);
        QFETCH(Algorithm, algorithm);
        QFETCH(QByteArray, checksum);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("file"), content);
        QCOMPARE(ComputeChecksum::computeNowOnFile(path, algorithm), checksum);
    }

    // Every hash answers exactly what the toolkit's own hash answers over the
    // same device: the same digest, and a failure wherever it fails.
    void hashesMatchTheToolkit_data()
    {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<DeviceKind>("kind");
        QTest::addColumn<QByteArray>("content");
        // Adler-32 and the dummy are left out because QCryptographicHash has no counterpart to
        // compare them with.
        const QList<std::pair<const char *, Algorithm>> algorithms{
            {"md5", Algorithm::MD5}, {"sha1", Algorithm::SHA1}, {"sha256", Algorithm::SHA256}, {"sha3-256", Algorithm::SHA3_256}};
        const QList<std::pair<const char *, DeviceKind>> kinds{{"file", DeviceKind::File}, {"buffer", DeviceKind::Buffer},
            {"stream", DeviceKind::Stream}, {"failing stream", DeviceKind::StreamFailing},
            {"stream running dry", DeviceKind::StreamRunningDry}};
        // Empty, one byte, either side of the read and block sizes, and larger than several reads.
        const QList<qsizetype> sizes{0, 1, 63, 64, 65, 16383, 16384, 16385, 262143, 262144, 262145, 1300000};
        const QByteArray big = bigContent();
        // The loops make 4 x 5 x 12 = 240 rows. The row name carries all three values, so a
        // failure tells which combination broke.
        for (const auto &[algorithmName, algorithm] : algorithms) {
            for (const auto &[kindName, kind] : kinds) {
                for (const qsizetype size : sizes) {
                    QTest::addRow("%s, %s, %lld bytes", algorithmName, kindName, static_cast<long long>(size))
                        << algorithm << kind << big.left(size);
                }
            }
        }
    }

    void hashesMatchTheToolkit()
    {
        QFETCH(Algorithm, algorithm);
        QFETCH(DeviceKind, kind);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        // The content is read twice from two devices of the same kind, because a stream cannot be
        // rewound. The reference is closed before the second openDevice() call, which writes the
        // same file name again for the File kind.
        const auto reference = openDevice(kind, content, dir);
        QCryptographicHash hash(static_cast<QCryptographicHash::Algorithm>(algorithm));
        // addData() answers false when the device was not read to its end, and the expected result
        // is then empty, the way computeNow() reports a failure.
        const QByteArray expected = hash.addData(reference.get()) ? hash.result().toHex() : QByteArray();
        reference->close();

        Test::LogCapture log;
        const auto device = openDevice(kind, content, dir);
        QCOMPARE(ComputeChecksum::computeNow(device.get(), algorithm), expected);
        // An empty result has to come with the warning, and a real digest without it.
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("Failed to compoute checksum")), expected.isEmpty());
        const bool faulty = kind == DeviceKind::StreamFailing || kind == DeviceKind::StreamRunningDry;
        // This guards the reference itself, so that two equal failures cannot pass as agreement. A
        // faulty stream of 1 byte delivers nothing but still reports 1 byte available, so reading
        // it fails. With 0 bytes nothing is left to read, the stream is at its end, and the digest
        // of empty data is correct.
        QCOMPARE(expected.isEmpty(), faulty && !content.isEmpty());
    }

    void computeNowLeavesTheDeviceOpen()
    {
        QByteArray data("abc");
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // computeNow() takes a plain pointer and borrows the device: the caller opens it
        // beforehand and still owns it, open, afterwards.
        QCOMPARE(ComputeChecksum::computeNow(&buffer, Algorithm::SHA1), sha1OfAbc);
        QVERIFY(buffer.isOpen());
    }

    void computeNowFailures()
    {
        Test::LogCapture log;
        QBuffer closed;
        // This buffer was not opened, so the reading step fails. The missing file below fails one
        // step earlier, on opening, and is told apart by its own warning; both give the same empty
        // result.
        QCOMPARE(ComputeChecksum::computeNow(&closed, Algorithm::MD5), QByteArray());
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Failed to compoute checksum \"MD5\"")), qPrintable(log.dump()));

        QTemporaryDir dir;
        QCOMPARE(ComputeChecksum::computeNowOnFile(dir.filePath(QStringLiteral("missing")), Algorithm::SHA1), QByteArray());
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("for reading and computing checksum")), qPrintable(log.dump()));
    }

    void computeInBackground_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content"); // none: no such file
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<bool>("requesterIsWorker");
        QTest::addColumn<Algorithm>("type");
        QTest::addColumn<QByteArray>("checksum");
        // The main rows run twice, with the calculator living in the test thread and in a worker
        // thread, because done() has to arrive in whichever thread owns the calculator.
        for (const bool worker : {false, true}) {
            const char *on = worker ? " (worker requester)" : "";
            QTest::addRow("sha1%s", on) << std::optional(QByteArray("abc")) << Algorithm::SHA1 << worker << Algorithm::SHA1 << sha1OfAbc;
            QTest::addRow("adler32 a%s", on) << std::optional(QByteArray("a")) << Algorithm::ADLER32 << worker << Algorithm::ADLER32
                                            << QByteArray("620062");
            // The reported type is PARSE_ERROR, not the requested SHA1, so a receiver can
            // recognise the failure from the type alone.
            QTest::addRow("missing file%s", on) << std::optional<QByteArray>() << Algorithm::SHA1 << worker << Algorithm::PARSE_ERROR
                                               << QByteArray();
        }
        QTest::newRow("adler32 empty") << std::optional(QByteArray()) << Algorithm::ADLER32 << false << Algorithm::PARSE_ERROR << QByteArray();
        QTest::newRow("parse error") << std::optional(QByteArray("abc")) << Algorithm::PARSE_ERROR << false << Algorithm::PARSE_ERROR
                                     << QByteArray();
        QTest::newRow("dummy") << std::optional(QByteArray()) << Algorithm::DUMMY_FOR_TESTS << false << Algorithm::DUMMY_FOR_TESTS
                               << QByteArray("0x1");
    }

    void computeInBackground()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(Algorithm, algorithm);
        QFETCH(bool, requesterIsWorker);
        QFETCH(Algorithm, type);
        QFETCH(QByteArray, checksum);

        QTemporaryDir dir;
        const QString path = content ? writeFile(dir, QStringLiteral("file"), *content) : dir.filePath(QStringLiteral("missing"));
        Test::LogCapture log;

        QThread worker;
        QThread *requester = QThread::currentThread();
        if (requesterIsWorker) {
            worker.start();
            requester = &worker;
        }
        // The calculator is on the heap because it may live in the worker thread and then has to
        // be deleted there. It is set up before moveToThread(); from then on its start() is
        // reached through invokeMethod().
        auto *calculator = new ComputeChecksum;
        calculator->setChecksumType(algorithm);
        calculator->moveToThread(requester);
        AnswerBox box;
        box.connectTo(calculator);
        // In the calculator's own thread this call runs at once; for the worker it is queued and
        // runs in that thread's event loop. The box was connected before it, so even a fast answer
        // is not lost.
        QMetaObject::invokeMethod(calculator, [calculator, path] { calculator->start(path); });

        // The macro keeps processing events while it waits, which the test thread needs when it is
        // the requester itself.
        QTRY_COMPARE(box.answers().size(), 1);
        const Answer answer = box.answers().first();
        // The work is done on the pool, but the connection is direct, so equality here proves that
        // done() is emitted in the requester's thread and not in the pool's.
        QCOMPARE(answer.thread, requester);
        QCOMPARE(answer.type, type);
        QCOMPARE(answer.checksum, checksum);
        if (!content) {
            QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("for reading to compute a checksum")), qPrintable(log.dump()));
        }

        // For the worker, the pending deletion is carried out at the latest when the thread
        // finishes, and wait() ensures that this happens before the QThread object is destroyed.
        // In the test thread no event loop is about to run, so the deletion is sent by hand.
        calculator->deleteLater();
        if (requesterIsWorker) {
            worker.quit();
            QVERIFY(worker.wait());
        } else {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void startOnOwnedDevice()
    {
        // The calculator owns the device and lets it go once the result is in.
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData("abc");
        // The QPointer turns null when the buffer is deleted, which shows the deletion after
        // ownership has been moved away.
        QPointer<QBuffer> watch(buffer.get());
        ComputeChecksum calculator;
        calculator.setChecksumType(Algorithm::SHA1);
        QSignalSpy done(&calculator, &ComputeChecksum::done);
        calculator.start(std::move(buffer));
        // wait() counts emissions that come after it is called, so this also relies on start()
        // returning before done() is emitted.
        QVERIFY(done.wait());
        QCOMPARE(done.first().at(0).value<Algorithm>(), Algorithm::SHA1);
        QCOMPARE(done.first().at(1).toByteArray(), sha1OfAbc);
        QVERIFY(watch.isNull());
    }

    void startOnDeviceWithParentLeavesItToItsOwner()
    {
        QObject owner;
        auto *buffer = new QBuffer(&owner);
        buffer->setData("abc");
        QPointer<QBuffer> watch(buffer);
        Test::LogCapture log;
        ComputeChecksum calculator;
        calculator.setChecksumType(Algorithm::SHA1);
        QSignalSpy done(&calculator, &ComputeChecksum::done);
        // The buffer now has two owners, its parent and the unique_ptr. start() is expected to log
        // the assertion, leave the buffer to the parent and report PARSE_ERROR, so that the caller
        // still gets an answer.
        calculator.start(std::unique_ptr<QIODevice>(buffer));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"!device->parent()\"")));
        QVERIFY(done.wait());
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(0).value<Algorithm>(), Algorithm::PARSE_ERROR);
        QCOMPARE(done.first().at(1).toByteArray(), QByteArray());
        // Once the pool is idle no task can still touch the buffer, so the checks below see its
        // final state: alive, with its parent, and not opened.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!watch.isNull());
        QCOMPARE(buffer->parent(), &owner);
        QVERIFY(!buffer->isOpen());
    }

    void laterStartSupersedesEarlier_data()
    {
        QTest::addColumn<bool>("firstEndsBeforeSecondStarts");
        QTest::newRow("first still running") << false;
        QTest::newRow("first ended, not yet reported") << true;
    }

    void laterStartSupersedesEarlier()
    {
        QFETCH(bool, firstEndsBeforeSecondStarts);
        QTemporaryDir dir;
        const QString big = writeFile(dir, QStringLiteral("big"), bigContent());
        const QString small = writeFile(dir, QStringLiteral("small"), "a");
        ComputeChecksum calculator;
        calculator.setChecksumType(Algorithm::ADLER32);
        QSignalSpy done(&calculator, &ComputeChecksum::done);
        // The big file makes it likely that the first run is still busy at the second start; the
        // small one ends quickly and leaves a result that is waiting to be reported.
        calculator.start(firstEndsBeforeSecondStarts ? small : big);
        if (firstEndsBeforeSecondStarts) {
            // waitForDone() runs no events in this thread, so the first task is over but its
            // notice is still undelivered. The second start has to discard that one too.
            QThreadPool::globalInstance()->waitForDone();
        }
        calculator.start(firstEndsBeforeSecondStarts ? big : small);
        QVERIFY(done.wait());
        // Let every task end and its notices arrive: still one report.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(done.size(), 1);
        // The checksum has to belong to the second file: "c6d805fb" for the big content, "620062"
        // for "a".
        QCOMPARE(done.first().at(1).toByteArray(), firstEndsBeforeSecondStarts ? QByteArray("c6d805fb") : QByteArray("620062"));
    }

    void unreadableFileGivesParseError()
    {
        QTemporaryDir dir;
        // QTemporaryDir gives access to its owner alone. Opening the directory to others lets the
        // unprivileged child reach the path, so that the refusal comes from the file and not from
        // the directory.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString path = writeFile(dir, QStringLiteral("secret"), "abc");

        // An ordinary user is refused by taking the read permission from its own file, so the
        // calculator can run in this process. That has no effect on root, which needs the child
        // process below.
        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            ComputeChecksum calculator;
            calculator.setChecksumType(Algorithm::SHA1);
            QSignalSpy done(&calculator, &ComputeChecksum::done);
            calculator.start(path);
            QVERIFY(done.wait());
            QCOMPARE(done.first().at(0).value<Algorithm>(), Algorithm::PARSE_ERROR);
            QCOMPARE(done.first().at(1).toByteArray(), QByteArray());
            return;
        }

        // Root reads everything: the file is refused to an unprivileged user.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const auto child = Test::ChildProcess::runUnprivileged(QStringLiteral("checksumOfPath"), {path});
        const QByteArray err = child.standardError;
        QVERIFY2(child.started && !child.crashed && child.exitCode == 0, err.constData());
        QCOMPARE(child.standardOutput, QByteArray("ERROR|\n"));
        // A missing file would also print "ERROR|", so the text on standard error has to confirm
        // that the permission was the cause.
        QVERIFY2(err.contains("Permission denied"), err.constData());
    }

    void startWithoutDeviceEndsTheProcess()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("startWithoutDevice"));
        QVERIFY(outcome.started);
        // How the process ends is left open: a crash or an exit code other than 0 both count. The
        // message checked next ties the end to the missing device.
        QVERIFY(outcome.crashed || outcome.exitCode != 0);
        QVERIFY2(outcome.standardError.contains("ENFORCE: \"device\""), outcome.standardError.constData());
    }

    void validate_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Algorithm>("type"); // when ok
        QTest::addColumn<QByteArray>("checksum"); // when ok
        QTest::addColumn<QString>("error"); // when not ok
        // '%1' is the checksum from the header and '%2' the computed one. Both are filled in by
        // one arg() call.
        const QString mismatch = QStringLiteral("The downloaded file does not match the checksum, it will be resumed. '%1' != '%2'");
        // The column atOnce tells whether the header alone settles the outcome. It is false where
        // the content has to be read, and the signal then arrives through the event loop.
        QTest::newRow("match") << QByteArray("abc") << "SHA1:" + sha1OfAbc << false << true << Algorithm::SHA1 << sha1OfAbc << QString();
        QTest::newRow("match, lower-case name") << QByteArray("a") << QByteArray("adler32:620062") << false << true << Algorithm::ADLER32
                                                << QByteArray("620062") << QString();
        // The digest is right except for its case, and it still fails: the validator compares the
        // text exactly.
        QTest::newRow("upper-case digest") << QByteArray("abc") << "SHA1:" + sha1OfAbc.toUpper() << false << false << Algorithm::NONE
                                           << QByteArray() << mismatch.arg(QString::fromLatin1(sha1OfAbc.toUpper()), QString::fromLatin1(sha1OfAbc));
        // Nothing is computed for an empty file with Adler-32, so the message compares '1' with an
        // empty text.
        QTest::newRow("nothing computed") << QByteArray() << QByteArray("ADLER32:1") << false << false << Algorithm::NONE << QByteArray()
                                          << mismatch.arg(QStringLiteral("1"), QString());
        // An empty header means that there is nothing to check, and it succeeds. PARSE_ERROR with
        // an empty checksum tells the receiver that nothing was computed.
        QTest::newRow("empty header") << QByteArray("abc") << QByteArray() << true << true << Algorithm::PARSE_ERROR << QByteArray()
                                      << QString();
        QTest::newRow("no colon") << QByteArray("abc") << QByteArray("SHA1") << true << false << Algorithm::NONE << QByteArray()
                                  << QStringLiteral("The checksum header is malformed: SHA1");
        QTest::newRow("no checksum") << QByteArray("abc") << QByteArray("SHA1:") << true << false << Algorithm::NONE << QByteArray()
                                     << QString();
        QTest::newRow("unknown type") << QByteArray("abc") << QByteArray("CRC32:1") << true << false << Algorithm::NONE << QByteArray()
                                      << QStringLiteral("The checksum header contained an unknown checksum type 'CRC32'");
    }

    void validate()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, header);
        QFETCH(bool, atOnce);
        QFETCH(bool, ok);
        QFETCH(Algorithm, type);
        QFETCH(QByteArray, checksum);
        QFETCH(QString, error);

        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("file"), content);
        // Both overloads of start(), by path and by device, have to give the same outcome. A new
        // validator and new spies in each round keep the counts separate.
        for (const bool onDevice : {false, true}) {
            ValidateChecksumHeader validator;
            QSignalSpy validated(&validator, &ValidateChecksumHeader::validated);
            QSignalSpy failed(&validator, &ValidateChecksumHeader::validationFailed);
            if (onDevice) {
                validator.start(std::make_unique<QFile>(path), header);
            } else {
                validator.start(path, header);
            }
            if (atOnce) {
                // No events have run since start(), so the signal must have been emitted inside
                // the call. The sum of both spies demands exactly one report without saying which;
                // the checks on ok decide that.
                QCOMPARE(validated.size() + failed.size(), 1);
            } else {
                QTRY_COMPARE(validated.size() + failed.size(), 1);
            }
            if (ok) {
                QCOMPARE(validated.size(), 1);
                QCOMPARE(validated.first().at(0).value<Algorithm>(), type);
                QCOMPARE(validated.first().at(1).toByteArray(), checksum);
            } else {
                QCOMPARE(failed.size(), 1);
                QCOMPARE(failed.first().at(0).toString(), error);
            }
            // Events still queued are delivered here, so a second, late report would raise the
            // count.
            QCoreApplication::processEvents();
            QCOMPARE(validated.size() + failed.size(), 1);
        }
    }

    void validateEmptyHeaderReadsNothing()
    {
        QTemporaryDir dir;
        ValidateChecksumHeader validator;
        QSignalSpy validated(&validator, &ValidateChecksumHeader::validated);
        // The file does not exist, so an attempt to open it could not end in success. That
        // validated() comes at once shows that the header is looked at first.
        validator.start(dir.filePath(QStringLiteral("missing")), QByteArray());
        QCOMPARE(validated.size(), 1);
        QCOMPARE(validated.first().at(0).value<Algorithm>(), Algorithm::PARSE_ERROR);
    }

    void validateDiscardsOnlyDevicesItOwns()
    {
        ValidateChecksumHeader validator;
        auto owned = std::make_unique<QBuffer>();
        QPointer<QBuffer> ownedWatch(owned.get());
        // "SHA1" has no colon, so the header is rejected inside start() and the device is not
        // needed. An owned device has to be deleted on this early way out as well.
        validator.start(std::move(owned), "SHA1");
        QVERIFY(ownedWatch.isNull());

        QObject owner;
        auto *child = new QBuffer(&owner);
        QPointer<QBuffer> childWatch(child);
        // The same rejection with a device that has a parent: it must survive and stay with its
        // owner, as in the calculator's own test.
        validator.start(std::unique_ptr<QIODevice>(child), "SHA1");
        QVERIFY(!childWatch.isNull());
        QCOMPARE(child->parent(), &owner);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the generated moc source is included
// below, where the class is complete.
VX_TEST_MAIN(TestChecksums)
#include "testchecksums.moc"
