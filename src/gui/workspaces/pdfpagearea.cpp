#include "pdfpagearea.h"

#include <QtGui/QPainter>

namespace VXS {

PdfPageArea::PdfPageArea(QWidget *parent)
    : QAbstractScrollArea(parent)
{
}

PdfPageArea::~PdfPageArea() = default;

void PdfPageArea::paintEvent(QPaintEvent *)
{
    if (!paintCallback) {
        return;
    }
    QPainter painter(viewport());
    paintCallback(painter);
}

void PdfPageArea::scrollContentsBy(int, int)
{
    // Positions come from the scroll bars at paint time; nothing is moved by pixels.
    viewport()->update();
}

} // namespace VXS
