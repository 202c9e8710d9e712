/*
 * Makes a thumbnail of an image file in memory: respond() checks the requested box, decodes the
 * file, scales the image and encodes it again. Nothing is cached, so each request reads the file
 * anew.
 */
#include "previewservice.h"

#include <QtCore/QBuffer>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace VXS::Test {

namespace {

/** A positive edge length, or 0 when the item is missing or no number. */
int edgeOf(const QUrlQuery &query, const QString &name)
{
    bool ok = false;
    const int value = query.queryItemValue(name).toInt(&ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

bool PreviewService::handles(const RecordedRequest &request)
{
    return request.method == "GET" && QUrlQuery(request.query).queryItemValue(QStringLiteral("preview")) == QLatin1String("1");
}

HttpResponse PreviewService::respond(const RecordedRequest &request, const QString &localFile)
{
    const QUrlQuery query(request.query);
    const int width = edgeOf(query, QStringLiteral("x"));
    const int height = edgeOf(query, QStringLiteral("y"));
    if (width == 0 || height == 0) {
        return HttpResponse::make(400);
    }
    QImageReader reader(localFile);
    // The content decides, so an image with a misleading file suffix still decodes.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Asked before read(), while the reader still stands at the start of the data.
    const QByteArray format = reader.format().toLower();
    const QImage image = reader.read();
    if (image.isNull()) {
        return HttpResponse::make(404);
    }
    const bool jpeg = format == "jpeg" || format == "jpg";
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // The box is a limit, not the final size: 400 × 200 pixels asked for as 100 × 100 give 100 ×
    // 50.
    image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, jpeg ? "JPEG" : "PNG");
    return HttpResponse::make(200, out, jpeg ? "image/jpeg" : "image/png");
}

} // namespace VXS::Test
