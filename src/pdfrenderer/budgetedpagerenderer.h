#pragma once

#include "pdfpagerenderer.h"

namespace VXS {

/**
 * The program's pages: each request, from the page look-up to the rendered
 * image, runs under the renderer's budget of wall time, CPU time and memory, and
 * only while the client that started the program is there. A page over the
 * budget is answered with a page error, and the program ends.
 */
class BudgetedPageRenderer : public PdfPageRenderer
{
public:
    explicit BudgetedPageRenderer(const PdfPageRenderer &pages);

    int pageCount() const override;
    QSizeF pageSize(int page) const override;
    QImage renderPage(int page, const QSize &pixelSize) const override;
    void beginRequest() const override;
    void endRequest() const override;

private:
    const PdfPageRenderer &_pages;
};

} // namespace VXS
