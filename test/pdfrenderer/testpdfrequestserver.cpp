// The renderer's request loop in-process: request validation, page layout and
// pixel sizes, the reply header and its limits, and failed output.

#include "pdfrenderer/pdfrequestserver.h"

#include "pdfrenderer/pdfreplies.h"
#include "pdfrenderer/scriptedpdfrenderer.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>

#include <limits>

using namespace VXS;
using VXS::Test::PdfReply;
using VXS::Test::ScriptedPdfRenderer;

namespace {

// Expected both when a page size is unusable or the page number is too high and when rendering
// itself fails. In the failed-render case the computed display size is still sent.
const QString PageErrorText = QStringLiteral("This PDF page cannot be rendered.");
// Expected when the zoomed page would pass 32768 display pixels on a side; a page of exactly 32768
// is still rendered.
const QString TooLargeText = QStringLiteral("This page is too large at this zoom. Choose Fit page or a smaller zoom.");

// Builds one request line, ending in the line feed the loop needs. Each arg() call fills the
// lowest-numbered marker left, so the calls must keep the order dpr, height, page, width, zoom. A
// dpr of 1.0 is written as 1, which the text replacements in the invalid-request rows rely on.
QByteArray requestLine(int page, int zoom, int width = 800, int height = 600, double dpr = 1.0)
{
    return QStringLiteral("{\"dpr\":%1,\"height\":%2,\"page\":%3,\"width\":%4,\"zoom\":%5}\n")
        .arg(dpr)
        .arg(height)
        .arg(page)
        .arg(width)
        .arg(zoom)
        .toUtf8();
}

// 55 bytes long including its line feed. The padded rows derive their number of spaces from this
// size, so they keep their exact length if the request changes.
const QByteArray ValidRequest = requestLine(1, 100);

// What one run of the loop left behind: its exit code, the raw bytes and the replies parsed from
// them.
struct Served
{
    int exitCode = -1;
    QByteArray output;
    QList<PdfReply> replies;
    // Set by readPdfReplies. Tests that count replies check it too, so that a broken tail of the
    // output is not missed.
    bool complete = false;
};

// Runs the loop over the whole input in one call, so no event loop or process is needed. A null
// renderer stands for a document that failed to load, with loadError as the text to report. When
// the caller passes its own output device, the local buffer stays empty, and so do output and
// replies in the result; only exitCode is then meaningful.
Served serve(const QByteArray &input, const PdfPageRenderer *renderer, const QString &loadError = QString(), QIODevice *output = nullptr)
{
    QBuffer in;
    // The data has to be set before opening, because QBuffer ignores setData() while it is open.
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QIODevice &out = output ? *output : buffer;
    Served served;
    served.exitCode = servePdfRequests(in, out, renderer, loadError);
    served.output = buffer.data();
    served.replies = VXS::Test::readPdfReplies(served.output, &served.complete);
    return served;
}

// Takes `capacity` bytes, then refuses every write.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 capacity)
        : _capacity(capacity)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Takes only what still fits, so a write can succeed in part. With capacity 200 and a
        // 125-byte header already taken, a larger write gets 75 bytes in.
        const qint64 taken = std::min(size, _capacity - written.size());
        written.append(data, taken);
        // A full device reports an error rather than 0 bytes, so the caller sees a failure and not
        // a write that merely made no progress.
        return taken == 0 ? -1 : taken;
    }

private:
    qint64 _capacity;
};

} // namespace

class TestPdfRequestServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invalidRequestEndsWithoutReply_data()
    {
        QTest::addColumn<QByteArray>("line");
        const QByteArray good = ValidRequest;
        // Edits the text of a good request, for values that requestLine() cannot express because
        // its parameters are typed. The search text must match the request exactly; otherwise the
        // row would silently test a valid line.
        const auto with = [&good](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
        QTest::newRow("zoom 0") << requestLine(1, 0);
        QTest::newRow("zoom 10") << requestLine(1, 10);
        QTest::newRow("zoom 400") << requestLine(1, 400);
        // One above the limit; the valid rows hold the accepted counterpart, 32768. The dpr limit
        // is paired the same way, 16.5 here against 16 there.
        QTest::newRow("width 32769") << requestLine(1, 100, 32769);
        QTest::newRow("height 0") << requestLine(1, 100, 800, 0);
        QTest::newRow("dpr 0") << requestLine(1, 100, 800, 600, 0);
        QTest::newRow("dpr -1") << requestLine(1, 100, 800, 600, -1);
        QTest::newRow("dpr 16.5") << requestLine(1, 100, 800, 600, 16.5);
        QTest::newRow("page 0") << requestLine(0, 100);
        QTest::newRow("page as string") << with("\"page\":1", "\"page\":\"1\"");
        QTest::newRow("page 1.5") << with("\"page\":1", "\"page\":1.5");
        // 4294967297 is 2^32 + 1, which would turn into page 1 if it were cut to 32 bits before
        // the range check.
        QTest::newRow("page beyond 32 bits") << with("\"page\":1", "\"page\":4294967297");
        QTest::newRow("page missing") << with("\"page\":1,", "");
        QTest::newRow("dpr as string") << with("\"dpr\":1", "\"dpr\":\"1\"");
        QTest::newRow("array") << QByteArray("[" + good.chopped(1) + "]\n");
        QTest::newRow("text after the object") << QByteArray(good.chopped(1) + "x\n");
        QTest::newRow("1000-byte line") << QByteArray(good.chopped(1) + QByteArray(1000 - good.size(), ' ') + '\n');
        // The line feed counts: 54 bytes of request, 457 spaces and the line feed make 512, the
        // shortest length refused here. The valid rows accept 511.
        QTest::newRow("512-byte line") << QByteArray(good.chopped(1) + QByteArray(512 - good.size(), ' ') + '\n');
        // Alone, this input ends before its line feed. Placed between two good requests, it joins
        // the following one into a single line with text after the object, which is refused as
        // well.
        QTest::newRow("last line without line feed") << good.chopped(1);
    }

    // Loaded or not, a broken request gets no reply; what came before is answered.
    void invalidRequestEndsWithoutReply()
    {
        QFETCH(QByteArray, line);
        ScriptedPdfRenderer renderer;
        // The null pointer repeats each case for a document that did not load, where a valid
        // request gets an error reply instead of a page. The number of replies is the same in both
        // cases.
        for (const PdfPageRenderer *document : {static_cast<const PdfPageRenderer *>(&renderer), static_cast<const PdfPageRenderer *>(nullptr)}) {
            const Served alone = serve(line, document, QStringLiteral("Could not read this PDF."));
            QCOMPARE(alone.exitCode, 2);
            QCOMPARE(alone.output, QByteArray());
            // The good request after the broken one must stay unanswered: one reply, not two,
            // shows that the loop stops instead of skipping the bad line.
            const Served afterGood = serve(ValidRequest + line + ValidRequest, document, QStringLiteral("Could not read this PDF."));
            QCOMPARE(afterGood.exitCode, 2);
            QVERIFY(afterGood.complete);
            QCOMPARE(afterGood.replies.size(), 1);
        }
    }

    void validRequestIsAnswered_data()
    {
        QTest::addColumn<QByteArray>("line");
        // All limits at once. The 800 x 600 page fitted to 32768 is 32768 x 24576 display pixels,
        // and the cap on the longer side keeps the rendered image at 4096 x 3072 despite dpr 16.
        // Page 1.0 counts as an integer because its value is whole.
        QTest::newRow("width 32768, dpr 16, page 1.0")
            << QByteArray("{\"dpr\":16,\"height\":600,\"page\":1.0,\"width\":32768,\"zoom\":-1}\n");
        // Integers are judged by value, not by spelling: 6e2 is 600.
        QTest::newRow("exponent integers") << QByteArray("{\"dpr\":1e0,\"height\":6e2,\"page\":1e0,\"width\":8e2,\"zoom\":1e2}\n");
        QTest::newRow("keys in any order, others ignored")
            << QByteArray("{\"zoom\":100,\"extra\":[1],\"page\":1,\"width\":800,\"height\":600,\"dpr\":1}\n");
        // The carriage return is JSON whitespace, so it does not count as text after the object.
        QTest::newRow("carriage return before the line feed") << QByteArray(ValidRequest.chopped(1) + "\r\n");
        QTest::newRow("511-byte line") << QByteArray(ValidRequest.chopped(1) + QByteArray(511 - ValidRequest.size(), ' ') + '\n');
    }

    void validRequestIsAnswered()
    {
        QFETCH(QByteArray, line);
        ScriptedPdfRenderer renderer;
        const Served served = serve(line, &renderer);
        QCOMPARE(served.exitCode, 0);
        QVERIFY(served.complete);
        QCOMPARE(served.replies.size(), 1);
        QCOMPARE(served.replies.at(0).header.value(QStringLiteral("error")).toString(), QString());
    }

    void endOfInputEndsQuietly()
    {
        ScriptedPdfRenderer renderer;
        const Served served = serve(QByteArray(), &renderer);
        QCOMPARE(served.exitCode, 0);
        QCOMPARE(served.output, QByteArray());
    }

    // Each row gives a page size and a request, then the expected display size, the expected pixel
    // size and the error. Display size is page size times scale; pixel size also takes in dpr and
    // the cap of 4096 on the longer side. Fractions round up.
    void header_data()
    {
        QTest::addColumn<QSizeF>("pageSize");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QSize>("displaySize");
        QTest::addColumn<QSize>("pixelSize");
        QTest::addColumn<QString>("error");
        const QSizeF letter(612, 792);
        const QSizeF landscape(800, 600);
        // The header reports -1 x -1 as display size when no layout could be made.
        const QSize none(-1, -1);
        QTest::newRow("zoom 150, dpr 2") << landscape << requestLine(1, 150, 800, 600, 2) << QSize(1200, 900) << QSize(2400, 1800)
                                         << QString();
        QTest::newRow("fit width, dpr 1.5") << landscape << requestLine(1, -1, 1000, 600, 1.5) << QSize(1000, 750)
                                            << QSize(1500, 1125) << QString();
        // 800 * (218 / 800) is a rounding step above 218: still 218 pixels, not a page wider than the view.
        QTest::newRow("fit width, product just above the width") << landscape << requestLine(1, -1, 218, 600, 1) << QSize(218, 164)
                                                                << QSize(218, 164) << QString();
        // Fit page takes the smaller scale: 1000 / 800 is 1.25 and 500 / 600 is 0.833, so the
        // width becomes 666.7, rounded up to 667.
        QTest::newRow("fit page") << landscape << requestLine(1, -2, 1000, 500, 1) << QSize(667, 500) << QSize(667, 500) << QString();
        QTest::newRow("fit page, equal scales") << landscape << requestLine(1, -2, 400, 300, 1) << QSize(400, 300) << QSize(400, 300)
                                                << QString();
        // The height is 792 * 1000 / 612 = 1294.1, so 1295. The pixel height comes from the
        // unrounded value, 2588.2 and so 2589; doubling the rounded display height would give
        // 2590.
        QTest::newRow("letter, fit width, dpr 2") << letter << requestLine(1, -1, 1000, 600, 2) << QSize(1000, 1295)
                                                  << QSize(2000, 2589) << QString();
        // At dpr 2 the image would be 30000 x 12000. Scaling the longer side to 4096 leaves 1638.4
        // for the other, rounded up to 1639; the display size is not capped.
        QTest::newRow("longer side capped") << QSizeF(5000, 2000) << requestLine(1, 300, 800, 600, 2) << QSize(15000, 6000)
                                            << QSize(4096, 1639) << QString();
        // The cap shrinks the height to 0.41 pixels, and rounding up keeps it at 1, so the image
        // is never empty.
        QTest::newRow("long thin page") << QSizeF(10000, 1) << requestLine(1, 100) << QSize(10000, 1) << QSize(4096, 1) << QString();
        QTest::newRow("tiny page stays visible") << QSizeF(0.01, 0.01) << requestLine(1, 50) << QSize(1, 1) << QSize(1, 1)
                                                 << QString();
        QTest::newRow("exactly 32768 wide") << QSizeF(16384, 100) << requestLine(1, 200) << QSize(32768, 200) << QSize(4096, 25)
                                            << QString();
        // 20000 * 2 is 40000, above 32768. The page size itself is usable, so the reply advises a
        // smaller zoom.
        QTest::newRow("too large at zoom") << QSizeF(20000, 1000) << requestLine(1, 200) << none << QSize() << TooLargeText;
        QTest::newRow("largest usable size") << QSizeF(1e7, 1e7) << requestLine(1, -1, 1000) << QSize(1000, 1000) << QSize(1000, 1000)
                                             << QString();
        QTest::newRow("below 0.01") << QSizeF(0.0099, 600) << requestLine(1, 100) << none << QSize() << PageErrorText;
        QTest::newRow("above 10^7") << QSizeF(800, 10000001) << requestLine(1, -1) << none << QSize() << PageErrorText;
        // Comparisons with NaN are false, so a check that only asks whether a side is too small or
        // too large would let it through.
        QTest::newRow("NaN") << QSizeF(std::numeric_limits<double>::quiet_NaN(), 600) << requestLine(1, 100) << none << QSize()
                             << PageErrorText;
        QTest::newRow("infinite") << QSizeF(800, std::numeric_limits<double>::infinity()) << requestLine(1, -1) << none << QSize()
                                  << PageErrorText;
        QTest::newRow("beyond the last page") << landscape << requestLine(6, 100) << none << QSize() << PageErrorText;
    }

    void header()
    {
        QFETCH(QSizeF, pageSize);
        QFETCH(QByteArray, line);
        QFETCH(QSize, displaySize);
        QFETCH(QSize, pixelSize);
        QFETCH(QString, error);
        ScriptedPdfRenderer renderer;
        renderer.pages = 5;
        renderer.size = pageSize;
        const Served served = serve(line, &renderer);
        QCOMPARE(served.exitCode, 0);
        QVERIFY(served.complete);
        QCOMPARE(served.replies.size(), 1);
        const QJsonObject header = served.replies.at(0).header;
        QCOMPARE(header.value(QStringLiteral("error")).toString(), error);
        // The fallback 0 differs from every expected value, so a missing key fails. The pixel
        // fields below use -1 instead, since 0 is what they hold on an error.
        QCOMPARE(header.value(QStringLiteral("displayWidth")).toInt(0), displaySize.width());
        QCOMPARE(header.value(QStringLiteral("displayHeight")).toInt(0), displaySize.height());
        const QSize pixels = pixelSize.isValid() ? pixelSize : QSize(0, 0);
        QCOMPARE(header.value(QStringLiteral("width")).toInt(-1), pixels.width());
        QCOMPARE(header.value(QStringLiteral("height")).toInt(-1), pixels.height());
        QCOMPARE(header.value(QStringLiteral("bytes")).toInteger(-1), qint64(pixels.width()) * pixels.height() * 4);
        QCOMPARE(header.value(QStringLiteral("pages")).toInt(-1), 5);
        // Compared as a JSON value, because toBool() would also give false for a missing key.
        QCOMPARE(header.value(QStringLiteral("documentError")), QJsonValue(false));
        // A refused page must never reach the renderer, and a good one is rendered once, at
        // exactly the size the header announces.
        QCOMPARE(renderer.renderedSizes, pixelSize.isValid() ? QList<QSize>{pixelSize} : QList<QSize>());
    }

    // The compact header with its keys in ascending order.
    void headerIsCompactAndSorted()
    {
        ScriptedPdfRenderer renderer;
        const Served served = serve(requestLine(1, 100, 800, 600, 0.5), &renderer);
        // The first line feed ends the header; pixel bytes follow it. Dpr 0.5 halves the image to
        // 400 x 300, hence 400 * 300 * 4 = 480000 bytes, while the display size stays 800 x 600.
        QCOMPARE(served.output.left(served.output.indexOf('\n') + 1),
            QByteArray("{\"bytes\":480000,\"displayHeight\":600,\"displayWidth\":800,\"documentError\":false,\"error\":\"\","
                       "\"height\":300,\"pages\":1,\"width\":400}\n"));
    }

    void failedRenderKeepsDisplaySize()
    {
        ScriptedPdfRenderer renderer;
        renderer.renderFails = true;
        // The second request shows that a failed page does not end the loop: both are answered and
        // the exit code is 0.
        const Served served = serve(requestLine(1, 150, 800, 600, 2) + ValidRequest, &renderer);
        QCOMPARE(served.exitCode, 0);
        QCOMPARE(served.replies.size(), 2);
        const QJsonObject header = served.replies.at(0).header;
        QCOMPARE(header.value(QStringLiteral("error")).toString(), PageErrorText);
        QCOMPARE(header.value(QStringLiteral("displayWidth")).toInt(), 1200);
        QCOMPARE(header.value(QStringLiteral("displayHeight")).toInt(), 900);
        QCOMPARE(header.value(QStringLiteral("bytes")).toInteger(-1), 0);
        QCOMPARE(header.value(QStringLiteral("width")).toInt(-1), 0);
    }

    // Each reply's pixels follow its header directly, and replies come in request order.
    void backToBackRequestsAnsweredInOrder()
    {
        ScriptedPdfRenderer renderer;
        renderer.pages = 3;
        renderer.size = QSizeF(4, 3);
        const Served served = serve(requestLine(2, 100) + requestLine(3, 200), &renderer);
        QCOMPARE(served.exitCode, 0);
        QVERIFY(served.complete);
        QCOMPARE(served.replies.size(), 2);
        // The expected pixels carry the page number in their red byte, so swapped replies would
        // show. Page 2 at zoom 100 has 4 x 3 pixels, page 3 at zoom 200 has 8 x 6.
        QCOMPARE(served.replies.at(0).pixels, QByteArray::fromHex("020000ff").repeated(4 * 3));
        QCOMPARE(served.replies.at(1).pixels, QByteArray::fromHex("030000ff").repeated(8 * 6));
    }

    // The program's budget spans the whole request, page look-up included, and
    // ends before the reply goes out.
    void requestIsBracketed_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("rendered") << ValidRequest << QSizeF(800, 600) << QStringList{"begin", "count", "size", "render", "end"};
        QTest::newRow("beyond the last page") << requestLine(2, 100) << QSizeF(800, 600) << QStringList{"begin", "count", "end"};
        QTest::newRow("too large at the zoom") << requestLine(1, 300) << QSizeF(20000, 100) << QStringList{"begin", "count", "size", "end"};
        // A request that fails validation must not touch the renderer at all, not even to begin.
        QTest::newRow("invalid request") << requestLine(1, 10) << QSizeF(800, 600) << QStringList();
    }

    void requestIsBracketed()
    {
        QFETCH(QByteArray, line);
        QFETCH(QSizeF, size);
        QFETCH(QStringList, calls);
        ScriptedPdfRenderer renderer;
        renderer.size = size;
        QBuffer output;
        output.open(QIODevice::WriteOnly);
        // The renderer gets the same buffer the loop writes to, which lets it see what has been
        // written at the time of its calls.
        renderer.output = &output;
        serve(line, &renderer, QString(), &output);
        QCOMPARE(renderer.calls, calls);
    }

    // A load error answers every valid request; an invalid one still ends the loop.
    void documentErrorRepeated()
    {
        const QString locked = QStringLiteral("This PDF is unreadable or password protected. Download it to open it on your computer.");
        // Page 9 is a valid request although the document reports 0 pages, since the upper bound
        // is not part of request validation. Page 0 is invalid and ends the loop, leaving the last
        // request unanswered: two replies from four lines.
        const Served served = serve(ValidRequest + requestLine(9, -2) + requestLine(0, 100) + ValidRequest, nullptr, locked);
        QCOMPARE(served.exitCode, 2);
        QVERIFY(served.complete);
        QCOMPARE(served.replies.size(), 2);
        for (const PdfReply &reply : served.replies) {
            // Comparing the whole object also rules out additional keys.
            QCOMPARE(reply.header,
                QJsonObject({{QStringLiteral("bytes"), 0}, {QStringLiteral("displayHeight"), -1}, {QStringLiteral("displayWidth"), -1},
                    {QStringLiteral("documentError"), true}, {QStringLiteral("error"), locked}, {QStringLiteral("height"), 0},
                    {QStringLiteral("pages"), 0}, {QStringLiteral("width"), 0}}));
        }
    }

    void errorTextCutTo1024Units()
    {
        // 1025 units in total, so the cut keeps the b and drops only the c.
        const QString longText = QString(1023, QLatin1Char('a')) + QStringLiteral("bc");
        const Served served = serve(ValidRequest, nullptr, longText);
        QCOMPARE(served.replies.size(), 1);
        QCOMPARE(served.replies.at(0).header.value(QStringLiteral("error")).toString(), longText.left(1024));
    }

    // Control characters are escaped six bytes each: the header would pass 4096 bytes.
    void oversizeHeaderIsNotWritten()
    {
        // The text has exactly the 1024 units allowed, so the cut does not shorten it; escaped it
        // takes 6144 bytes. The loop then fails without writing part of a header.
        const Served served = serve(ValidRequest, nullptr, QString(1024, QChar(0x01)));
        QCOMPARE(served.exitCode, 2);
        QCOMPARE(served.output, QByteArray());
    }

    void failedOutputEndsLoop_data()
    {
        QTest::addColumn<qint64>("capacity");
        QTest::newRow("no room at all") << qint64(0);
        QTest::newRow("header cut short") << qint64(20);
        QTest::newRow("pixels cut short") << qint64(200);
    }

    void failedOutputEndsLoop()
    {
        QFETCH(qint64, capacity);
        ScriptedPdfRenderer renderer;
        FullDevice output(capacity);
        const Served served = serve(ValidRequest + ValidRequest, &renderer, QString(), &output);
        QCOMPARE(served.exitCode, 2);
        // The page is rendered before its header is written, so even a device with no room sees
        // one render. The second request must not be started once output has failed.
        QCOMPARE(renderer.renderedSizes.size(), 1);
    }
};

VX_TEST_MAIN(TestPdfRequestServer)
#include "testpdfrequestserver.moc"
