#include "budgetedpagerenderer.h"

#include "pdfrequestserver.h"
#include "renderlimits.h"

#include <QtCore/QObject>

#include <cstdlib>

namespace VXS {

BudgetedPageRenderer::BudgetedPageRenderer(const PdfPageRenderer &pages)
    : _pages(pages)
{
}

int BudgetedPageRenderer::pageCount() const
{
    return _pages.pageCount();
}

QSizeF BudgetedPageRenderer::pageSize(int page) const
{
    return _pages.pageSize(page);
}

QImage BudgetedPageRenderer::renderPage(int page, const QSize &pixelSize) const
{
    return _pages.renderPage(page, pixelSize);
}

void BudgetedPageRenderer::beginRequest() const
{
    // A client that is gone wants no more pages (its end also closes the input).
    if (!parentIsTheStarter()) {
        std::_Exit(2);
    }
    // The count was read when the document loaded; reading it again walks no page tree.
    const int pages = _pages.pageCount();
    armRequestBudget(pdfPageErrorHeader(QObject::tr("This PDF page took too long to render."), pages),
        pdfPageErrorHeader(QObject::tr("This PDF page needs too much memory to render."), pages));
}

void BudgetedPageRenderer::endRequest() const
{
    disarmRequestBudget();
}

} // namespace VXS
