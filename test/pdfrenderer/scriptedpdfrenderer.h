#pragma once

#include "pdfrenderer/pdfpagerenderer.h"

#include <QtCore/QList>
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

    int pageCount() const override { return pages; }

    QSizeF pageSize(int) const override { return size; }

    QImage renderPage(int page, const QSize &pixelSize) const override
    {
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
