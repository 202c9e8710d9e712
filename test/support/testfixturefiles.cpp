// Fixture files: written and read back exactly, and every way a write or a read
// can go wrong fails the test that asked for it.

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace VXS::Test;

namespace {
// A test run inside a child process, so that its failure can be looked at.
class FailingFixture : public QObject
{
    Q_OBJECT
public:
    FailingFixture(const QByteArray &kind, const QString &directory)
        : _kind(kind)
        , _directory(directory)
    {
    }

private Q_SLOTS:
    void run()
    {
        if (_kind == "read") {
            const QByteArray bytes = readFile(_directory + QStringLiteral("/missing"));
            printf("read gave %s\n", bytes.isNull() ? "null" : "bytes");
            return;
        }
        if (_kind == "named") {
            QTemporaryDir dir(_directory + QStringLiteral("/named-XXXXXX"));
            QCOMPARE(writeFile(dir, QStringLiteral("file"), "x"), dir.filePath(QStringLiteral("file")));
            const QString path = writeFile(dir, QStringLiteral("file/below"), "y");
            printf("named write gave %s\n", path.isNull() ? "null" : "a path");
            return;
        }
        if (_kind == "short") {
            // The file-size limit cuts the write short instead of killing the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{10, 10};
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
            VX_WRITE_FILE(_directory + QStringLiteral("/big"), QByteArray(100, 'x'));
        } else {
            QVERIFY(writeFile(_directory + QStringLiteral("/file"), "x"));
            VX_WRITE_FILE(_directory + QStringLiteral("/file/below"), "y");
        }
        printf("went on\n");
    }

private:
    QByteArray _kind;
    QString _directory;
};
}

VX_CHILD_SCENARIO(failingFixture)
{
    FailingFixture test(QByteArray(argv[1]), QString::fromLocal8Bit(argv[2]));
    char *testArguments[] = {argv[0]};
    return QTest::qExec(&test, 1, testArguments);
}

class TestFixtureFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesFoldersAndReadsBackExactBytes()
    {
        QTemporaryDir dir;
        const QString nested = dir.filePath(QStringLiteral("a/b c/ü/file.bin"));
        const QByteArray bytes("one\0two\xff", 8);
        VX_WRITE_FILE(nested, bytes);
        QCOMPARE(readFile(nested), bytes);
        // Rewriting replaces the whole content.
        VX_WRITE_FILE(nested, "s");
        QCOMPARE(readFile(nested), QByteArray("s"));
        // An empty file reads as empty, not as the null array of a failure.
        VX_WRITE_FILE(nested, QByteArray());
        QVERIFY(!readFile(nested).isNull());
        QVERIFY(readFile(nested).isEmpty());

        const QByteArray native = QFile::encodeName(dir.path()) + "/raw\xfe/name\xff";
        QVERIFY(writeNativeFile(native, "raw"));
        struct stat st = {};
        QVERIFY(::stat(native.constData(), &st) == 0);
        QCOMPARE(st.st_size, 3);
        // Names that are not UTF-8 are beyond QTemporaryDir's clean-up.
        QVERIFY(::unlink(native.constData()) == 0);
        QVERIFY(::rmdir(QByteArray(QFile::encodeName(dir.path()) + "/raw\xfe").constData()) == 0);

        // By name below a temporary directory: the path it wrote.
        const QString listed = writeFile(dir, QStringLiteral("lists/a.lst"), "*.one\n");
        QCOMPARE(listed, dir.filePath(QStringLiteral("lists/a.lst")));
        QCOMPARE(readFile(listed), QByteArray("*.one\n"));
    }

    void failuresFailTheTestWithTheirReason_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("after"); // what the child printed after the failing call
        QTest::newRow("open error") << QByteArray("open") << QByteArray("/file/below: Not a directory") << QByteArray();
        QTest::newRow("short write") << QByteArray("short") << QByteArray("cannot write all bytes to ") << QByteArray();
        QTest::newRow("missing file") << QByteArray("read") << QByteArray("/missing: No such file") << QByteArray("read gave null");
        QTest::newRow("name below a temporary directory") << QByteArray("named") << QByteArray("/file/below: Not a directory")
                                                          << QByteArray("named write gave null");
    }

    void failuresFailTheTestWithTheirReason()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const auto outcome = ChildProcess::run(QStringLiteral("failingFixture"), {QString::fromLatin1(kind), dir.path()});
        QVERIFY(outcome.started && !outcome.crashed);
        const QByteArray out = outcome.standardOutput;
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(out.contains("FAIL!  : FailingFixture::run() cannot "), out.constData());
        QVERIFY2(out.contains(reason), out.constData());
        // Reported where the test called the helper, not inside it.
        QVERIFY2(out.contains("Loc: [" __FILE__ "("), out.constData());
        // A write failure stops the test function; one failure is reported.
        QVERIFY2(!out.contains("went on"), out.constData());
        QCOMPARE(out.count("FAIL!"), 1);
        QVERIFY2(out.contains(after), out.constData());
    }
};

VX_TEST_MAIN(TestFixtureFiles)
#include "testfixturefiles.moc"
