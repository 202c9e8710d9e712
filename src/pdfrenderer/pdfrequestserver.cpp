/*
 * Answers page requests one at a time: a JSON line comes in, and a JSON header line followed by
 * raw pixels goes out. servePdfRequests parses and validates each line, answerRequest lays out and
 * renders the page into a Reply, and writeReply sends it. A page or document that cannot be shown
 * is still a normal reply with an error text, and the loop goes on; a malformed request or a
 * failed write ends it. The two error header functions build the same header format for callers
 * that must have a reply ready before the work starts.
 */
#include "pdfrequestserver.h"

#include <QtCore/QFileDevice>
#include <QtCore/QIODevice>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>

#include <algorithm>
#include <cmath>

namespace VXS {

namespace {

    // One request line, line feed included, is shorter than this.
    constexpr qint64 RequestLineLimit = 512;
    constexpr qsizetype MaxHeaderBytes = 4096;
    // Error texts are cut to this many UTF-16 units because a header over MaxHeaderBytes is not
    // sent and ends the loop.
    constexpr qsizetype MaxErrorUnits = 1024;

    struct RenderRequest
    {
        int page = 0;
        int zoom = 0;
        int width = 0;
        int height = 0;
        double dpr = 0.0;
    };

    struct Reply
    {
        QString error;
        QSize displaySize; // invalid (-1 x -1) unless the page could be laid out
        QImage image;
        int pages = 0;
        bool documentError = false;
    };

    // A missing key, a value of the wrong type or a fraction in an integer field also falls back
    // to zero, so isValidRequest is the one place that turns bad input away.
    RenderRequest parseRequest(const QByteArray &line)
    {
        // A line that is no JSON object reads as all zeros, which no key accepts.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        RenderRequest request;
        request.page = object.value(QStringLiteral("page")).toInt(0);
        request.zoom = object.value(QStringLiteral("zoom")).toInt(0);
        request.width = object.value(QStringLiteral("width")).toInt(0);
        request.height = object.value(QStringLiteral("height")).toInt(0);
        request.dpr = object.value(QStringLiteral("dpr")).toDouble(0.0);
        return request;
    }

    bool isValidZoom(int zoom)
    {
        static constexpr int zooms[] = {-1, -2, 50, 75, 100, 125, 150, 200, 300};
        return std::find(std::begin(zooms), std::end(zooms), zoom) != std::end(zooms);
    }

    // Only the lower bound of the page number is tested here. The upper one needs the page count,
    // so answerRequest tests it, and a page past the end gets an error reply instead of ending the
    // program.
    bool isValidRequest(const RenderRequest &request)
    {
        const auto inViewRange = [](int side) { return side >= 1 && side <= PdfMaxDisplaySide; };
        return request.page >= 1 && inViewRange(request.width) && inViewRange(request.height) && std::isfinite(request.dpr)
            && request.dpr > 0.0 && request.dpr <= 16.0 && isValidZoom(request.zoom);
    }

    // A positive zoom is a percentage, so 150 gives 1.5. Otherwise -1 fits the width and -2 fits
    // the whole page: in an 800 x 600 view, a page of 800 x 1200 gets 1.0 for -1 and 0.5 for -2.
    // The page must have passed isUsablePdfPageSize, as its sides are divisors.
    double scaleFor(const RenderRequest &request, const QSizeF &page)
    {
        if (request.zoom > 0) {
            return request.zoom / 100.0;
        }
        const double widthScale = request.width / page.width();
        if (request.zoom == -1) {
            return widthScale;
        }
        const double heightScale = request.height / page.height();
        return heightScale < widthScale ? heightScale : widthScale;
    }

    /**
     * The whole pixels that hold the extent. A page fitted to 218 pixels is
     * 800 * (218 / 800) wide, which the floating-point product puts a rounding
     * step above 218: an extent that close to a whole number is that number,
     * not one pixel more (which would make the page wider than the view).
     */
    double pixelsHolding(double extent)
    {
        const double nearest = std::round(extent);
        return std::abs(extent - nearest) <= 1e-9 * std::max(1.0, extent) ? nearest : std::ceil(extent);
    }

    // An extent within 1e-9 of zero comes back from pixelsHolding as 0, hence the minimum. The
    // cast stays in range because answerRequest has already refused extents above
    // PdfMaxDisplaySide.
    int ceilingAtLeastOne(double extent)
    {
        return std::max(1, static_cast<int>(pixelsHolding(extent)));
    }

    // Both sides share one scale, capped so that the longer side fits PdfMaxPixelSide and the
    // proportions hold. A page of 800 x 1000 at scale 1.5 and dpr 2 renders at 2400 x 3000. At
    // scale 3 the wanted factor 6 is capped to 4.096, which gives 3277 x 4096.
    QSize renderSizeFor(const QSizeF &page, double scale, double dpr)
    {
        const double renderScale = std::min(PdfMaxPixelSide / std::max(page.width(), page.height()), scale * dpr);
        const auto side = [renderScale](double extent) {
            return std::clamp(static_cast<int>(pixelsHolding(extent * renderScale)), 1, PdfMaxPixelSide);
        };
        return QSize(side(page.width()), side(page.height()));
    }

    QString pageCannotBeRenderedText()
    {
        return QObject::tr("This PDF page cannot be rendered.");
    }

    // Holds a renderer's request bracket open for as long as it lives.
    class RequestBracket
    {
    public:
        explicit RequestBracket(const PdfPageRenderer &renderer)
            : _renderer(renderer)
        {
            _renderer.beginRequest();
        }
        ~RequestBracket() { _renderer.endRequest(); }
        RequestBracket(const RequestBracket &) = delete;
        RequestBracket &operator=(const RequestBracket &) = delete;

    private:
        const PdfPageRenderer &_renderer;
    };

    Reply answerRequest(const RenderRequest &request, const PdfPageRenderer *renderer, const QString &loadError)
    {
        Reply reply;
        reply.error = loadError;
        if (!renderer) {
            reply.documentError = true;
            return reply;
        }
        // The bracket closes on every return below, before the caller writes the reply. This order
        // matters: a renderer over its budget writes a reply of its own and ends the program,
        // which must not happen once this reply has begun.
        const RequestBracket bracket(*renderer);
        reply.pages = renderer->pageCount();
        // A page past the end is never looked up; it takes the same path as an unusable size.
        const QSizeF page = request.page <= reply.pages ? renderer->pageSize(request.page) : QSizeF(-1, -1);
        if (!isUsablePdfPageSize(page)) {
            reply.error = pageCannotBeRenderedText();
            return reply;
        }
        const double scale = scaleFor(request, page);
        const double displayWidth = page.width() * scale;
        const double displayHeight = page.height() * scale;
        // This must come before the conversion to int and the rendering. A page 12000 high passes
        // at 200 % with 24000 but is refused at 300 % with 36000.
        if (displayWidth > PdfMaxDisplaySide || displayHeight > PdfMaxDisplaySide) {
            reply.error = QObject::tr("This page is too large at this zoom. Choose Fit page or a smaller zoom.");
            return reply;
        }
        // Set before rendering, so that a page that fails to render still reports its layout size
        // along with the error.
        reply.displaySize = QSize(ceilingAtLeastOne(displayWidth), ceilingAtLeastOne(displayHeight));
        reply.image = renderer->renderPage(request.page, renderSizeFor(page, scale, request.dpr));
        if (reply.image.isNull()) {
            reply.error = pageCannotBeRenderedText();
        }
        return reply;
    }

    // The reader learns from "bytes" how much pixel data follows: 1,920,000 for an 800 x 600
    // image, and 0 when there is no image. A page that was not laid out has -1 for both display
    // sides.
    QByteArray headerLine(const Reply &reply)
    {
        // QJsonObject keeps its keys sorted, so the compact form has them in ascending order.
        const QJsonObject header{
            {QStringLiteral("bytes"), static_cast<double>(reply.image.isNull() ? 0 : reply.image.sizeInBytes())},
            {QStringLiteral("displayHeight"), reply.displaySize.height()},
            {QStringLiteral("displayWidth"), reply.displaySize.width()},
            {QStringLiteral("documentError"), reply.documentError},
            {QStringLiteral("error"), reply.error.left(MaxErrorUnits)},
            {QStringLiteral("height"), reply.image.height()},
            {QStringLiteral("pages"), reply.pages},
            {QStringLiteral("width"), reply.image.width()},
        };
        // JSON escapes line feeds inside strings, so this one can only be the end of the header.
        return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
    }

    bool writeAll(QIODevice &output, const char *data, qint64 size)
    {
        return output.write(data, size) == size;
    }

    bool flush(QIODevice &output)
    {
        // Only a file device (the program's standard output) holds bytes back.
        auto *file = qobject_cast<QFileDevice *>(&output);
        return !file || file->flush();
    }

    bool writeReply(QIODevice &output, const Reply &reply)
    {
        const QByteArray header = headerLine(reply);
        // The size is tested before anything is written, so an oversized header leaves no partial
        // reply on the output.
        if (header.size() > MaxHeaderBytes || !writeAll(output, header.constData(), header.size())) {
            return false;
        }
        // RGBA8888 rows are width x 4 bytes with nothing between them: the
        // image's memory is the pixel block as it stands.
        if (!reply.image.isNull()
            && !writeAll(output, reinterpret_cast<const char *>(reply.image.constBits()), reply.image.sizeInBytes())) {
            return false;
        }
        return flush(output);
    }

} // namespace

// The -1 x -1 that stands for an unusable page fails the lower bound. The upper bound is compared
// after rounding to float, so 10,000,000.4 becomes 10,000,000 and passes.
bool isUsablePdfPageSize(const QSizeF &size)
{
    const auto usable = [](double side) {
        return std::isfinite(side) && side >= 0.01 && static_cast<float>(side) <= 10'000'000.0f;
    };
    return usable(size.width()) && usable(size.height());
}

// The reply has no image and no layout size, so its header announces 0 bytes and is complete by
// itself.
QByteArray pdfPageErrorHeader(const QString &error, int pages)
{
    Reply reply;
    reply.error = error;
    reply.pages = pages;
    return headerLine(reply);
}

QByteArray pdfDocumentErrorHeader(const QString &error)
{
    Reply reply;
    reply.error = error;
    reply.documentError = true;
    return headerLine(reply);
}

int servePdfRequests(QIODevice &input, QIODevice &output, const PdfPageRenderer *renderer, const QString &loadError)
{
    for (;;) {
        const QByteArray line = input.readLine(RequestLineLimit);
        // Even a blank line holds its line feed, so an empty result means there is nothing more to
        // read.
        if (line.isEmpty()) {
            return 0;
        }
        // Either the line is longer than the limit and was cut, or the input ended in the middle
        // of it. The next request's start would be unknown, so the loop stops.
        if (!line.endsWith('\n')) {
            return 2;
        }
        const RenderRequest request = parseRequest(line);
        if (!isValidRequest(request)) {
            return 2;
        }
        if (!writeReply(output, answerRequest(request, renderer, loadError))) {
            return 2;
        }
    }
}

} // namespace VXS
