#pragma once

#include "pdfpagerenderer.h"

#include <QtCore/QSharedPointer>
#include <QtCore/QString>

#include <memory>

namespace VXS {

/**
 * One open PDF document, loaded once from the file's bytes by loadPdfDocument
 * and kept for the whole run; never copied, never reloaded.
 */
class PavoroPdfDocument : public PdfPageRenderer
{
public:
    struct Private;

    explicit PavoroPdfDocument(std::unique_ptr<Private> d);
    ~PavoroPdfDocument() override;
    PavoroPdfDocument(const PavoroPdfDocument &) = delete;
    PavoroPdfDocument &operator=(const PavoroPdfDocument &) = delete;

    int pageCount() const override;
    QSizeF pageSize(int page) const override;
    QImage renderPage(int page, const QSize &pixelSize) const override;

    const Private &d() const { return *_d; }

private:
    std::unique_ptr<Private> _d;
};

/**
 * The document at `path`, or an empty pointer with `errorText` set: the file's
 * open error, too large (over 100 MiB), unreadable, no pages, or a document the
 * PDF library refuses (damaged or password protected).
 */
QSharedPointer<PavoroPdfDocument> loadPdfDocument(const QString &path, QString *errorText);

/** 1 to 2,147,483,647 for a loaded document. */
int pdfPageCount(const PavoroPdfDocument &document);

/** The 1-based page's size at 100 % zoom in device-independent pixels, or -1 x -1 when it is unusable. */
QSizeF pdfPageSize(const PavoroPdfDocument &document, int page);

/** The page in non-premultiplied RGBA8888 of exactly `pixelSize` (at most 4096 a side), or a null image. */
QImage renderPdfPage(const PavoroPdfDocument &document, int page, const QSize &pixelSize);

} // namespace VXS
