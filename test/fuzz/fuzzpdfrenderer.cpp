// Arbitrary bytes as the PDF renderer's standard input, served with scripted
// pages: the loop never crashes, ends with 0 or 2, and writes whole replies only.
// The first byte chooses the document: its page size, a failing render, or a
// load error instead of a document.

#include "pdfrenderer/pdfrequestserver.h"

#include "pdfrenderer/pdfreplies.h"
#include "pdfrenderer/scriptedpdfrenderer.h"

#include <QtCore/QBuffer>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Long, thin pages, so that every render stays small however large the zoom,
// and the unusable and extreme ones.
const QSizeF PageSizes[] = {
    {64, 1},
    {1, 64},
    {10000, 1},
    {1, 10'000'000},
    {1000, 0.01},
    {0.005, 4},
    {20000, 1000},
    {std::numeric_limits<double>::quiet_NaN(), 6},
};

QString loadErrorFor(uint8_t choice)
{
    switch (choice % 4) {
    case 0:
        return QStringLiteral("Could not read this PDF.");
    case 1:
        return QString(2000, QLatin1Char('x'));
    case 2:
        return QString(1024, QChar(0x01)); // a header over 4096 bytes
    default:
        return QString(700, QChar(0xD83D)); // lone surrogates
    }
}

bool isWellFormed(const VXS::Test::PdfReply &reply)
{
    const qint64 width = reply.header.value(QStringLiteral("width")).toInteger(-1);
    const qint64 height = reply.header.value(QStringLiteral("height")).toInteger(-1);
    return width >= 0 && width <= VXS::PdfMaxPixelSide && height >= 0 && height <= VXS::PdfMaxPixelSide
        && reply.pixels.size() == width * height * 4;
}

// Each request answered from the document runs inside one bracket, closed before the next opens.
bool bracketsPaired(const QStringList &calls)
{
    bool open = false;
    for (const QString &call : calls) {
        if (call == QLatin1String("begin")) {
            if (open) {
                return false;
            }
            open = true;
        } else if (call.startsWith(QLatin1String("end"))) {
            if (!open) {
                return false;
            }
            open = false;
        } else if (!open) {
            return false;
        }
    }
    return !open;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t scenario = data[0];
    VXS::Test::ScriptedPdfRenderer renderer;
    renderer.pages = 1 + (scenario >> 5);
    renderer.size = PageSizes[scenario % std::size(PageSizes)];
    renderer.renderFails = (scenario & 0x18) == 0x18;
    const bool loaded = (scenario & 0x18) != 0x10;

    QBuffer input;
    input.setData(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    input.open(QIODevice::ReadOnly);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    const int exitCode = VXS::servePdfRequests(input, output, loaded ? &renderer : nullptr, loaded ? QString() : loadErrorFor(scenario >> 5));
    if ((exitCode != 0 && exitCode != 2) || !bracketsPaired(renderer.calls)) {
        std::abort();
    }
    bool complete = false;
    const QList<VXS::Test::PdfReply> replies = VXS::Test::readPdfReplies(output.data(), &complete);
    if (!complete) {
        std::abort();
    }
    for (const VXS::Test::PdfReply &reply : replies) {
        if (!isWellFormed(reply)) {
            std::abort();
        }
    }
    return 0;
}
