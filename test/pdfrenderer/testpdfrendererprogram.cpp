// The renderer program over real PDF files written here: arguments, page sizes
// and pixels, document errors, a closed output and non-ASCII paths.

#include "pdfrenderer/pdfreplies.h"
#include "pdfrenderer/testpdffiles.h"
#include "support/testmain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using VXS::Test::PdfReply;
using VXS::Test::pdfWithPages;

namespace {

const QString Renderer = QStringLiteral(VX_BIN_DIR "/pavoro-pdf-renderer");
const QString PageErrorTextPdfRendererProgram = QStringLiteral("This PDF page cannot be rendered.");
const QString UnreadableText = QStringLiteral("This PDF is unreadable or password protected. Download it to open it on your computer.");
const QString TooLargeTextPdfRendererProgram = QStringLiteral("This PDF is too large to preview (maximum 100 MiB). Download it to open it on your computer.");
const QStringList BudgetTexts{QStringLiteral("This PDF page took too long to render."), QStringLiteral("This PDF page needs too much memory to render.")};
const QString LoadTooLongText = QStringLiteral("This PDF took too long to open. Download it to open it on your computer.");
// The viewer gives up a reply this long after it asked for it, and fails the whole preview.
constexpr qint64 ClientWatchdogMs = 5000;

QByteArray requestLinePdfRendererProgram(int page, int zoom = 100, double dpr = 1.0)
{
    return QStringLiteral("{\"dpr\":%1,\"height\":600,\"page\":%2,\"width\":800,\"zoom\":%3}\n").arg(dpr).arg(page).arg(zoom).toUtf8();
}

struct Run
{
    int exitCode = -1;
    QByteArray output;
    QList<PdfReply> replies;
    bool complete = false;
};

Run runRenderer(const QStringList &arguments, const QByteArray &input, QProcess *process = nullptr)
{
    QProcess ownProcess;
    QProcess &renderer = process ? *process : ownProcess;
    renderer.start(Renderer, arguments);
    renderer.waitForStarted();
    renderer.write(input);
    renderer.closeWriteChannel();
    Run run;
    if (!renderer.waitForFinished(60000) || renderer.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    // Nothing of the protocol, nor of the PDF library, reaches standard error.
    if (!renderer.readAllStandardError().isEmpty()) {
        return run;
    }
    run.exitCode = renderer.exitCode();
    run.output = renderer.readAllStandardOutput();
    run.replies = VXS::Test::readPdfReplies(run.output, &run.complete);
    return run;
}

QRgb pixelAt(const PdfReply &reply, int x, int y)
{
    const int width = reply.header.value(QStringLiteral("width")).toInt();
    const auto *rgba = reinterpret_cast<const uchar *>(reply.pixels.constData()) + (qsizetype(y) * width + x) * 4;
    return qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

/**
 * One CPU of this process shared by busy loops, as on a machine with far more
 * work than cores; the loops end with the object.
 */
class StarvedCpu
{
public:
    explicit StarvedCpu(int loops)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    _cpu = cpu;
                }
            }
        }
        for (int n = 0; n < loops; ++n) {
            auto loop = std::make_unique<QProcess>();
            pin(*loop);
            loop->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            _loops.push_back(std::move(loop));
        }
    }

    ~StarvedCpu()
    {
        for (const auto &loop : _loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }

    StarvedCpu(const StarvedCpu &) = delete;
    StarvedCpu &operator=(const StarvedCpu &) = delete;

    bool loopsRun() const
    {
        return std::all_of(_loops.cbegin(), _loops.cend(), [](const auto &loop) { return loop->waitForStarted() && loop->state() == QProcess::Running; });
    }

    /** Runs the process on the shared CPU alone. */
    void pin(QProcess &process) const
    {
        const int cpu = _cpu;
        process.setChildProcessModifier([cpu] {
            cpu_set_t only;
            CPU_ZERO(&only);
            CPU_SET(cpu, &only);
            if (::sched_setaffinity(0, sizeof only, &only) != 0) {
                ::_exit(127);
            }
        });
    }

private:
    int _cpu = 0;
    std::vector<std::unique_ptr<QProcess>> _loops;
};

} // namespace

class TestPdfRendererProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _pdf;

    QString path(const QString &name) const { return _dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _pdf = path(QStringLiteral("pages.pdf"));
        QVERIFY(writeFile(_pdf, pdfWithPages({{600, 450}, {600, 450, 90}, {600, 450}, {600, 450}, {600, 450}})));
    }

    void wrongArgumentCount_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("two") << QStringList{_pdf, _pdf};
    }

    void wrongArgumentCount()
    {
        QFETCH(QStringList, arguments);
        const Run run = runRenderer(arguments, requestLinePdfRendererProgram(1));
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.output, QByteArray());
    }

    void closedInputEndsQuietly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("loaded") << _pdf;
        QTest::newRow("missing") << path(QStringLiteral("missing.pdf"));
    }

    void closedInputEndsQuietly()
    {
        QFETCH(QString, file);
        const Run run = runRenderer({file}, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QByteArray());
    }

    // 600 x 450 points are 800 x 600 device-independent pixels; the rotated page turns.
    void rendersPagesInOrder()
    {
        const Run run = runRenderer({_pdf}, requestLinePdfRendererProgram(1) + requestLinePdfRendererProgram(2, 50) + requestLinePdfRendererProgram(7) + requestLinePdfRendererProgram(1, 100, 0.5) + "{}\n");
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.complete);
        QCOMPARE(run.replies.size(), 4);

        const PdfReply &first = run.replies.at(0);
        QCOMPARE(first.header.value(QStringLiteral("displayWidth")).toInt(), 800);
        QCOMPARE(first.header.value(QStringLiteral("displayHeight")).toInt(), 600);
        QCOMPARE(first.header.value(QStringLiteral("width")).toInt(), 800);
        QCOMPARE(first.header.value(QStringLiteral("height")).toInt(), 600);
        QCOMPARE(first.header.value(QStringLiteral("pages")).toInt(), 5);
        QCOMPARE(first.pixels.size(), 800 * 600 * 4);
        QCOMPARE(pixelAt(first, 10, 300), qRgba(255, 0, 0, 255));
        QCOMPARE(pixelAt(first, 390, 599), qRgba(255, 0, 0, 255));
        QCOMPARE(pixelAt(first, 410, 0), qRgba(255, 255, 255, 255));
        QCOMPARE(pixelAt(first, 799, 599), qRgba(255, 255, 255, 255));

        const PdfReply &rotated = run.replies.at(1);
        QCOMPARE(rotated.header.value(QStringLiteral("displayWidth")).toInt(), 300);
        QCOMPARE(rotated.header.value(QStringLiteral("displayHeight")).toInt(), 400);
        QCOMPARE(rotated.header.value(QStringLiteral("width")).toInt(), 300);
        QCOMPARE(rotated.header.value(QStringLiteral("height")).toInt(), 400);
        // Turned clockwise, the page's red left half is now its top half.
        QCOMPARE(pixelAt(rotated, 150, 10), qRgba(255, 0, 0, 255));
        QCOMPARE(pixelAt(rotated, 150, 390), qRgba(255, 255, 255, 255));

        const QJsonObject beyond = run.replies.at(2).header;
        QCOMPARE(beyond.value(QStringLiteral("error")).toString(), PageErrorTextPdfRendererProgram);
        QCOMPARE(beyond.value(QStringLiteral("pages")).toInt(), 5);
        QCOMPARE(beyond.value(QStringLiteral("documentError")), QJsonValue(false));
        QCOMPARE(beyond.value(QStringLiteral("displayWidth")).toInt(), -1);

        const PdfReply &half = run.replies.at(3);
        QCOMPARE(half.header.value(QStringLiteral("width")).toInt(), 400);
        QCOMPARE(half.header.value(QStringLiteral("height")).toInt(), 300);
        QCOMPARE(pixelAt(half, 5, 5), qRgba(255, 0, 0, 255));
        QCOMPARE(pixelAt(half, 395, 295), qRgba(255, 255, 255, 255));
    }

    // Whatever resolution the library rounds to, the reply has exactly the computed pixel size.
    void deliversExactPixelSize_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QSize>("pixelSize");
        const auto request = [](int zoom, int width, double dpr) {
            return QStringLiteral("{\"dpr\":%1,\"height\":700,\"page\":1,\"width\":%2,\"zoom\":%3}\n").arg(dpr).arg(width).arg(zoom).toUtf8();
        };
        // Fitted to 1000 pixels, the page is 1000 pixels wide, though 816 * (1000 / 816) lands a rounding step above 1000.
        QTest::newRow("fit width") << request(-1, 1000, 1) << QSize(1000, 1295);
        QTest::newRow("fit width, dpr 2") << request(-1, 1000, 2) << QSize(2000, 2589);
        QTest::newRow("zoom 75, dpr 1.25") << request(75, 800, 1.25) << QSize(765, 990);
        QTest::newRow("fit page") << request(-2, 333, 1) << QSize(333, 431);
    }

    void deliversExactPixelSize()
    {
        QFETCH(QByteArray, line);
        QFETCH(QSize, pixelSize);
        const QString letter = path(QStringLiteral("letter.pdf"));
        QVERIFY(writeFile(letter, pdfWithPages({{612, 792}})));
        const Run run = runRenderer({letter}, line);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.complete);
        QCOMPARE(run.replies.size(), 1);
        const PdfReply &reply = run.replies.at(0);
        QCOMPARE(QSize(reply.header.value(QStringLiteral("width")).toInt(), reply.header.value(QStringLiteral("height")).toInt()), pixelSize);
        QCOMPARE(reply.pixels.size(), pixelSize.width() * pixelSize.height() * 4);
        QCOMPARE(pixelAt(reply, 0, 0), qRgba(255, 0, 0, 255));
        QCOMPARE(pixelAt(reply, pixelSize.width() - 1, pixelSize.height() - 1), qRgba(255, 255, 255, 255));
    }

    // The viewer writes its next request only after the whole reply: the program
    // must answer a request without waiting for more input.
    void answersOneRequestAtATime()
    {
        QProcess renderer;
        renderer.start(Renderer, {_pdf});
        QByteArray output;
        for (int page = 1; page <= 3; ++page) {
            renderer.write(requestLinePdfRendererProgram(page, 50));
            const qsizetype expectedSize = output.size() + 400 * 300 * 4;
            while (output.size() < expectedSize || !output.contains('\n')) {
                QVERIFY2(renderer.waitForReadyRead(20000), "no reply to a single request");
                output += renderer.readAllStandardOutput();
            }
        }
        renderer.closeWriteChannel();
        QVERIFY(renderer.waitForFinished(20000));
        QCOMPARE(renderer.exitCode(), 0);
        bool complete = false;
        QCOMPARE(VXS::Test::readPdfReplies(output + renderer.readAllStandardOutput(), &complete).size(), 3);
        QVERIFY(complete);
    }

    void documentErrorRepeated_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QFile missing(path(QStringLiteral("missing.pdf")));
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QTest::newRow("missing file") << missing.fileName() << missing.errorString();

        QFile largest(path(QStringLiteral("largest.pdf")));
        QVERIFY(largest.open(QIODevice::WriteOnly) && largest.resize(104857600));
        QTest::newRow("100 MiB") << largest.fileName() << UnreadableText;
        QFile tooLarge(path(QStringLiteral("toolarge.pdf")));
        QVERIFY(tooLarge.open(QIODevice::WriteOnly) && tooLarge.resize(104857601));
        QTest::newRow("one byte more") << tooLarge.fileName() << TooLargeTextPdfRendererProgram;

        QByteArray noise(4096, Qt::Uninitialized);
        QRandomGenerator(83).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QVERIFY(writeFile(path(QStringLiteral("noise.pdf")), noise));
        QTest::newRow("random bytes") << path(QStringLiteral("noise.pdf")) << UnreadableText;
        QVERIFY(writeFile(path(QStringLiteral("empty.pdf")), QByteArray()));
        QTest::newRow("empty file") << path(QStringLiteral("empty.pdf")) << UnreadableText;
        QVERIFY(writeFile(path(QStringLiteral("locked.pdf")), pdfWithPages({{600, 450}}, true)));
        QTest::newRow("password protected") << path(QStringLiteral("locked.pdf")) << UnreadableText;
        QVERIFY(writeFile(path(QStringLiteral("nopages.pdf")), pdfWithPages({})));
        QTest::newRow("no pages") << path(QStringLiteral("nopages.pdf")) << QStringLiteral("This PDF has no readable pages.");
    }

    void documentErrorRepeated()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        const Run run = runRenderer({file}, requestLinePdfRendererProgram(1) + requestLinePdfRendererProgram(3, -2) + requestLinePdfRendererProgram(1, 400) + requestLinePdfRendererProgram(1));
        // Reading the largest file takes about two seconds on an idle machine; on a
        // busy one its load may spend the first reply's budget, and the program
        // then answers with the load's own document error and ends.
        if (run.exitCode == 3 && QFileInfo(file).size() > 64 * 1024 * 1024) {
            QVERIFY(run.complete);
            QCOMPARE(run.replies.size(), 1);
            QCOMPARE(run.replies.at(0).header.value(QStringLiteral("error")).toString(), LoadTooLongText);
            QCOMPARE(run.replies.at(0).header.value(QStringLiteral("documentError")), QJsonValue(true));
            return;
        }
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.complete);
        QCOMPARE(run.replies.size(), 2);
        for (const PdfReply &reply : run.replies) {
            QCOMPARE(reply.header.value(QStringLiteral("error")).toString(), error);
            QCOMPARE(reply.header.value(QStringLiteral("documentError")), QJsonValue(true));
            QCOMPARE(reply.header.value(QStringLiteral("pages")).toInt(-1), 0);
            QCOMPARE(reply.header.value(QStringLiteral("bytes")).toInteger(-1), 0);
        }
    }

    // A reader that went away makes the program end with its output error, not a signal.
    void closedOutputPipe()
    {
        QProcess renderer;
        renderer.setChildProcessModifier([] {
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
                _exit(127);
            }
            close(ends[0]);
            close(ends[1]);
        });
        renderer.start(Renderer, {_pdf});
        renderer.write(requestLinePdfRendererProgram(1));
        renderer.closeWriteChannel();
        QVERIFY(renderer.waitForFinished(60000));
        QCOMPARE(renderer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(renderer.exitCode(), 2);
    }

    // Pages that would take minutes or gigabytes: the renderer answers them with a
    // page error of its own and ends, within its budget of CPU time and memory.
    void hostilePageEndsWithinTheBudget_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::newRow("nested saves") << VXS::Test::pdfWithNestedSaves();
        QTest::newRow("tiny tiling step") << VXS::Test::pdfWithTinyTiling();
    }

    void hostilePageEndsWithinTheBudget()
    {
        QFETCH(QByteArray, pdf);
        const QString file = path(QStringLiteral("hostile.pdf"));
        QVERIFY(writeFile(file, pdf));
        QProcess renderer;
        const Run run = runRenderer({file}, requestLinePdfRendererProgram(1) + requestLinePdfRendererProgram(2), &renderer);
        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.complete);
        QCOMPARE(run.replies.size(), 1);
        const QJsonObject header = run.replies.at(0).header;
        QVERIFY2(BudgetTexts.contains(header.value(QStringLiteral("error")).toString()), qPrintable(header.value(QStringLiteral("error")).toString()));
        QCOMPARE(header.value(QStringLiteral("pages")).toInt(), 2);
        QCOMPARE(header.value(QStringLiteral("bytes")).toInt(), 0);
        QCOMPARE(header.value(QStringLiteral("documentError")).toBool(), false);
        // No renderer of this test grew beyond the memory limit (1 GiB) and what the program itself maps.
        rusage children{};
        QCOMPARE(::getrusage(RUSAGE_CHILDREN, &children), 0);
        QVERIFY2(children.ru_maxrss < 1200 * 1024, qPrintable(QString::number(children.ru_maxrss)));
    }

    // A page that takes too long is answered as that page before the viewer gives
    // up on the reply: a page tree so deep that finding the page takes minutes,
    // and heavy pages on a CPU shared with busy loops, where CPU time runs slowly
    // against the clock. The first request also pays for the program's start.
    void slowPageAnsweredBeforeTheClientGivesUp_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("busyLoops");
        QTest::addColumn<int>("pages");
        const QByteArray deepTree = VXS::Test::pdfWithDeepPageTree(400000);
        QTest::newRow("deep page tree") << deepTree << 0 << 1;
        QTest::newRow("deep page tree, starved CPU") << deepTree << 3 << 1;
        QTest::newRow("nested saves, starved CPU") << VXS::Test::pdfWithNestedSaves() << 3 << 2;
    }

    void slowPageAnsweredBeforeTheClientGivesUp()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, busyLoops);
        QFETCH(int, pages);
        const QString file = path(QStringLiteral("slow.pdf"));
        QVERIFY(writeFile(file, pdf));
        StarvedCpu cpu(busyLoops);
        QVERIFY(cpu.loopsRun());
        QProcess renderer;
        cpu.pin(renderer);
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        const Run run = runRenderer({file}, requestLinePdfRendererProgram(1) + requestLinePdfRendererProgram(1, 50), &renderer);
        const qint64 elapsed = sinceRequest.elapsed();
        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.complete);
        QCOMPARE(run.replies.size(), 1);
        const QJsonObject header = run.replies.at(0).header;
        const QString error = header.value(QStringLiteral("error")).toString();
        if (error == LoadTooLongText) {
            // On a busy machine the load itself can spend the budget first.
            QCOMPARE(header.value(QStringLiteral("documentError")).toBool(), true);
        } else {
            QVERIFY2(BudgetTexts.contains(error), qPrintable(error));
            QCOMPARE(header.value(QStringLiteral("pages")).toInt(), pages);
            QCOMPARE(header.value(QStringLiteral("documentError")).toBool(), false);
        }
        // The program ends right after its reply; the viewer waits 5 s for it.
        QVERIFY2(elapsed < ClientWatchdogMs, qPrintable(QString::number(elapsed)));
    }

    // A document whose load alone takes far longer than the viewer waits (here
    // about a minute): the load spends the first reply's budget, and the
    // program answers with a document error of its own before the viewer gives up.
    void slowLoadAnsweredBeforeTheClientGivesUp_data()
    {
        QTest::addColumn<int>("busyLoops");
        QTest::newRow("idle CPU") << 0;
        QTest::newRow("starved CPU") << 3;
    }

    void slowLoadAnsweredBeforeTheClientGivesUp()
    {
        QFETCH(int, busyLoops);
        const QString file = path(QStringLiteral("slowload.pdf"));
        QVERIFY(writeFile(file, VXS::Test::pdfWithUnclosedTrailers(8000)));
        StarvedCpu cpu(busyLoops);
        QVERIFY(cpu.loopsRun());
        QProcess renderer;
        cpu.pin(renderer);
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        const Run run = runRenderer({file}, requestLinePdfRendererProgram(1) + requestLinePdfRendererProgram(2), &renderer);
        const qint64 elapsed = sinceRequest.elapsed();
        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.complete);
        QCOMPARE(run.replies.size(), 1);
        const QJsonObject header = run.replies.at(0).header;
        QCOMPARE(header.value(QStringLiteral("error")).toString(), LoadTooLongText);
        QCOMPARE(header.value(QStringLiteral("documentError")).toBool(), true);
        QCOMPARE(header.value(QStringLiteral("pages")).toInt(), 0);
        QCOMPARE(header.value(QStringLiteral("bytes")).toInt(), 0);
        QVERIFY2(elapsed < ClientWatchdogMs, qPrintable(QString::number(elapsed)));
    }

    void nonAsciiPath()
    {
        const QString file = path(QStringLiteral("Übersicht – 文書 ✓.pdf"));
        QVERIFY(QFile::copy(_pdf, file));
        const Run run = runRenderer({file}, requestLinePdfRendererProgram(5, 50));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.replies.size(), 1);
        QCOMPARE(run.replies.at(0).header.value(QStringLiteral("error")).toString(), QString());
        QCOMPARE(run.replies.at(0).header.value(QStringLiteral("width")).toInt(), 400);
    }
};

VX_TEST_MAIN(TestPdfRendererProgram)
#include "testpdfrendererprogram.moc"
