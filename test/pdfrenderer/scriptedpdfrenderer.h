#pragma once

#include "pdfrenderer/pdfpagerenderer.h"

#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtGui/QColor>

namespace VXS::Test {

/**
 * Pages of a given size without a PDF behind them: each render is the page's
 * own colour (red = page number) at the size asked for, or fails on demand.
 */
class ScriptedPdfRenderer : public PdfPageRenderer
{
public:
    int pages = 1;
    QSizeF size = QSizeF(800, 600);
    bool renderFails = false;
    mutable QList<QSize> renderedSizes;
    // Every call in order; "end" is "end after output" once `output` holds bytes.
    mutable QStringList calls;
    const QIODevice *output = nullptr;

    int pageCount() const override
    {
        calls.append(QStringLiteral("count"));
        return pages;
    }

    QSizeF pageSize(int) const override
    {
        calls.append(QStringLiteral("size"));
        return size;
    }

    void beginRequest() const override { calls.append(QStringLiteral("begin")); }

    void endRequest() const override { calls.append(output && output->size() > 0 ? QStringLiteral("end after output") : QStringLiteral("end")); }

    QImage renderPage(int page, const QSize &pixelSize) const override
    {
        calls.append(QStringLiteral("render"));
        renderedSizes.append(pixelSize);
        if (renderFails) {
            return {};
        }
        QImage image(pixelSize, QImage::Format_RGBA8888);
        image.fill(QColor(page % 256, 0, 0));
        return image;
    }
};

} // namespace VXS::Test
