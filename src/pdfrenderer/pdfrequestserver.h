#pragma once

#include "pdfpagerenderer.h"

#include <QtCore/QString>

class QIODevice;

namespace VXS {

/** The longer side of a rendered page in pixels. */
constexpr int PdfMaxPixelSide = 4096;
/** The longer side of a page laid out in the viewer, in device-independent pixels. */
constexpr int PdfMaxDisplaySide = 32768;

/**
 * Whether a page size reported by the PDF library can be laid out: finite, no
 * side below 0.01 and none above 10,000,000 (compared at the library's single
 * precision).
 */
bool isUsablePdfPageSize(const QSizeF &size);

/** The header line, newline included, of a page error reply: the page was refused, the document has `pages` pages. */
QByteArray pdfPageErrorHeader(const QString &error, int pages);

/** The header line, newline included, of a document error reply: the document could not be loaded. */
QByteArray pdfDocumentErrorHeader(const QString &error);

/**
 * Answers render requests read line by line from `input` with a header line
 * and the pixels on `output`, until the end of the input (0) or the first
 * protocol or output error (2). `renderer` is null when the document could
 * not be loaded; `loadError` then answers every request.
 */
int servePdfRequests(QIODevice &input, QIODevice &output, const PdfPageRenderer *renderer, const QString &loadError);

} // namespace VXS
