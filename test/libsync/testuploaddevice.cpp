// The upload body over a byte range of a local file: the clamp at open, reads,
// seeks, refused writes, and a file shortened while it is sent.

#include "libsync/account.h"
#include "libsync/networkjobs/simplenetworkjob.h"
#include "libsync/uploaddevice.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;

namespace {

// The protected reads and writes, called directly.
class OpenUploadDevice : public UploadDevice
{
public:
    using UploadDevice::UploadDevice;
    using UploadDevice::readData;
    using UploadDevice::writeData;
};

const QByteArray content = HttpResponse::pattern(0, 120);

} // namespace

class TestUploadDevice : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString _path;

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _path = _dir->filePath(QStringLiteral("source.bin"));
        VX_WRITE_FILE(_path, content);
    }

    void ranges_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("whole file") << qint64(0) << qint64(120) << content;
        QTest::newRow("inside") << qint64(10) << qint64(50) << content.mid(10, 50);
        QTest::newRow("clamped to the file") << qint64(100) << qint64(50) << content.mid(100);
        QTest::newRow("start at the end") << qint64(120) << qint64(10) << QByteArray();
        QTest::newRow("start past the end") << qint64(500) << qint64(10) << QByteArray();
        QTest::newRow("empty range") << qint64(10) << qint64(0) << QByteArray();
    }

    void ranges()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, size);
        QFETCH(QByteArray, bytes);
        OpenUploadDevice device(_path, start, size);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(!device.isSequential());
        QCOMPARE(device.size(), bytes.size());
        QCOMPARE(device.bytesAvailable(), bytes.size());

        QCOMPARE(device.readAll(), bytes);
        QVERIFY(device.atEnd());
        char c = 0;
        QCOMPARE(device.readData(&c, 1), qint64(-1));
    }

    void readDataOfNothingLeavesTheFileAlone()
    {
        OpenUploadDevice device(_path, 10, 50);
        QVERIFY(device.open(QIODevice::ReadOnly));
        char buffer[8];
        QCOMPARE(device.readData(buffer, 0), qint64(0));
        QCOMPARE(device.readData(buffer, 8), qint64(8));
        QCOMPARE(QByteArray(buffer, 8), content.mid(10, 8));
    }

    void seeks_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("next"); // what reading on gives

        QTest::newRow("back to 0") << qint64(0) << true << content.mid(100, 20);
        // Inside what an earlier read had taken from the file: nothing is delivered twice.
        QTest::newRow("inside") << qint64(12) << true << content.mid(112, 8);
        QTest::newRow("to the end") << qint64(20) << true << QByteArray();
        QTest::newRow("past the end") << qint64(21) << false << QByteArray();
        QTest::newRow("negative") << qint64(-1) << false << QByteArray();
    }

    void seeks()
    {
        QFETCH(qint64, position);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, next);
        OpenUploadDevice device(_path, 100, 50);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.read(5), content.mid(100, 5));

        if (position < 0) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid pos")));
        }
        QCOMPARE(device.seek(position), accepted);
        if (!accepted) {
            return;
        }
        QCOMPARE(device.atEnd(), next.isEmpty());
        QCOMPARE(device.readAll(), next);
        char c = 0;
        QCOMPARE(device.readData(&c, 1), qint64(-1));
    }

    void refusesToWrite()
    {
        OpenUploadDevice device(_path, 0, 120);
        QVERIFY(!device.open(QIODevice::ReadWrite));
        QVERIFY(!device.open(QIODevice::WriteOnly));
        QVERIFY(!device.isOpen());
        QVERIFY(device.open(QIODevice::ReadOnly));

        VXS::Test::LogCapture log;
        QCOMPARE(device.writeData("x", 1), qint64(0));
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("write to read only device")), qPrintable(log.dump()));
        QCOMPARE(VXS::Test::readFile(_path), content);
    }

    void missingFileDoesNotOpen()
    {
        UploadDevice device(_dir->filePath(QStringLiteral("missing")), 0, 10);
        QVERIFY(!device.open(QIODevice::ReadOnly));
        QVERIFY(!device.errorString().isEmpty());
    }

    void shortenedFileFailsTheRead()
    {
        const QByteArray large = HttpResponse::pattern(0, 100000);
        VX_WRITE_FILE(_path, large);
        OpenUploadDevice device(_path, 1000, 50000);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(QFile::resize(_path, 2000));

        QByteArray buffer(50000, Qt::Uninitialized);
        QCOMPARE(device.readData(buffer.data(), buffer.size()), qint64(1000));
        QCOMPARE(buffer.left(1000), large.mid(1000, 1000));
        QCOMPARE(device.readData(buffer.data(), buffer.size()), qint64(-1));
        QCOMPARE(device.errorString(), QStringLiteral("The file changed while it was being sent: it ended before byte 2000 of 51000"));
    }

    // The file is read ahead in blocks; whatever the size of the reads, the range
    // comes out exactly, and a seek drops what was read ahead.
    void readsAcrossReadAheadBlocks_data()
    {
        constexpr qint64 block = UploadDevice::readAheadSize;
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("readSize");
        QTest::addColumn<qint64>("seekAfter"); // -1: no seek
        QTest::addColumn<qint64>("seekTo");

        QTest::newRow("toolkit pieces") << qint64(1000) << 3 * block + 123 << qint64(16384) << qint64(-1) << qint64(0);
        QTest::newRow("pieces straddling blocks") << qint64(7) << 2 * block << block - 1 << qint64(-1) << qint64(0);
        QTest::newRow("reads of a block") << qint64(0) << 2 * block + 5 << block << qint64(-1) << qint64(0);
        QTest::newRow("reads larger than a block") << qint64(3) << 3 * block << 2 * block + 11 << qint64(-1) << qint64(0);
        QTest::newRow("single bytes at a block's end") << block - 2 << qint64(5) << qint64(1) << qint64(-1) << qint64(0);
        QTest::newRow("seek back into sent bytes") << qint64(1000) << 2 * block << qint64(16384) << block + 100 << qint64(50);
        QTest::newRow("seek ahead past read-ahead") << qint64(5) << 3 * block << qint64(16384) << qint64(16384) << 2 * block + 9;
        QTest::newRow("seek inside read-ahead") << qint64(5) << 2 * block << qint64(16384) << qint64(16384) << qint64(20000);
    }

    void readsAcrossReadAheadBlocks()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, size);
        QFETCH(qint64, readSize);
        QFETCH(qint64, seekAfter);
        QFETCH(qint64, seekTo);
        const QByteArray large = HttpResponse::pattern(0, 4 * UploadDevice::readAheadSize);
        VX_WRITE_FILE(_path, large);
        OpenUploadDevice device(_path, start, size);
        QVERIFY(device.open(QIODevice::ReadOnly));

        QByteArray expected = large.mid(start, size);
        if (seekAfter >= 0) {
            expected = large.mid(start, seekAfter) + large.mid(start + seekTo, size - seekTo);
        }
        QByteArray delivered;
        QByteArray buffer(readSize, Qt::Uninitialized);
        bool seeked = seekAfter < 0;
        while (!device.atEnd()) {
            if (!seeked && delivered.size() == seekAfter) {
                QVERIFY(device.seek(seekTo));
                QCOMPARE(device.pos(), seekTo);
                QCOMPARE(device.bytesAvailable(), size - seekTo);
                seeked = true;
            }
            const qint64 wanted = seeked ? readSize : qMin(readSize, seekAfter - delivered.size());
            const qint64 got = device.read(buffer.data(), wanted);
            QVERIFY2(got > 0, qPrintable(device.errorString()));
            delivered.append(buffer.constData(), got);
        }
        QVERIFY(seeked);
        QCOMPARE(delivered.size(), expected.size());
        QVERIFY(delivered == expected);
        char c = 0;
        QCOMPARE(device.readData(&c, 1), qint64(-1));
    }

    // The bytes already read ahead still go out; the read after them finds the end.
    void fileShortenedBehindTheReadAheadFailsAtItsEnd()
    {
        constexpr qint64 block = UploadDevice::readAheadSize;
        const QByteArray large = HttpResponse::pattern(0, 3 * block);
        VX_WRITE_FILE(_path, large);
        OpenUploadDevice device(_path, 0, 3 * block);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QByteArray buffer(block, Qt::Uninitialized);
        QCOMPARE(device.readData(buffer.data(), 16384), qint64(16384));
        QCOMPARE(buffer.left(16384), large.left(16384));
        QVERIFY(QFile::resize(_path, block + 100));

        QCOMPARE(device.readData(buffer.data(), block), block - 16384);
        QCOMPARE(buffer.left(block - 16384), large.mid(16384, block - 16384));
        QCOMPARE(device.readData(buffer.data(), 16384), qint64(100));
        QCOMPARE(buffer.left(100), large.mid(block, 100));
        QCOMPARE(device.readData(buffer.data(), 16384), qint64(-1));
        QCOMPARE(device.errorString(),
            QStringLiteral("The file changed while it was being sent: it ended before byte %1 of %2").arg(block + 100).arg(3 * block));
        QVERIFY(!device.atEnd());
    }

    // The request's body: a range goes out whole, and a file shortened after open
    // fails the request at once rather than at the transfer time-out.
    void putBody_data()
    {
        QTest::addColumn<bool>("shorten");
        QTest::newRow("range sent") << false;
        QTest::newRow("file shortened after open") << true;
    }

    void putBody()
    {
        QFETCH(bool, shorten);
        VXS::Test::TestServer server;
        QVERIFY(server.start());
        server.setReply("PUT", QStringLiteral("/upload"), HttpResponse::make(201));
        Account account(QUuid::createUuid(), QStringLiteral("alice"), server.url());
        account.setCredentials(new VXS::Test::TestCredentials(&account));

        const QByteArray large = HttpResponse::pattern(0, 1000000);
        VX_WRITE_FILE(_path, large);
        auto *device = new UploadDevice(_path, 1000, 900000);
        QVERIFY(device->open(QIODevice::ReadOnly));
        if (shorten) {
            QVERIFY(QFile::resize(_path, 200000));
        }

        QNetworkRequest request;
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        auto *job = new SimpleNetworkJob(&account, server.url(), QStringLiteral("/upload"), "PUT", device, request);
        job->setTimeout(std::chrono::seconds(300));
        QNetworkReply::NetworkError replyError = QNetworkReply::NoError;
        QString deviceError;
        QObject::connect(job, &AbstractNetworkJob::finishedSignal, job, [&] {
            replyError = job->reply() ? job->reply()->error() : QNetworkReply::UnknownNetworkError;
            deviceError = device->errorString();
        });
        QSignalSpy ended(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        QVERIFY(ended.wait(30000));

        if (!shorten) {
            QCOMPARE(replyError, QNetworkReply::NoError);
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests().first().bodySize, 900000);
            QCOMPARE(server.requests().first().bodySha1, QCryptographicHash::hash(large.mid(1000, 900000), QCryptographicHash::Sha1).toHex());
            return;
        }
        QVERIFY(replyError != QNetworkReply::NoError);
        QVERIFY(replyError != QNetworkReply::OperationCanceledError); // not the time-out
        QVERIFY2(deviceError.startsWith(QLatin1String("The file changed while it was being sent")), qPrintable(deviceError));
    }
};

VX_TEST_MAIN(TestUploadDevice)
#include "testuploaddevice.moc"
