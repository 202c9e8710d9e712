#pragma once

#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtGui/QImage>

namespace VXS {

/**
 * The pages of one loaded PDF document as the request loop sees them. The
 * program's document implements it over the PDF library; tests and the fuzz
 * target script it, so that the loop runs in-process.
 */
class PdfPageRenderer
{
public:
    virtual ~PdfPageRenderer() = default;

    /** 1 or more once a document is loaded. */
    virtual int pageCount() const = 0;

    /**
     * The 1-based page's size at 100 % zoom in device-independent pixels, or the
     * empty size (-1 x -1) for an unusable page.
     */
    virtual QSizeF pageSize(int page) const = 0;

    /**
     * The page rendered to exactly `pixelSize`, in non-premultiplied RGBA8888;
     * a null image on any failure.
     */
    virtual QImage renderPage(int page, const QSize &pixelSize) const = 0;

    /**
     * Bracket the whole work of one valid request, from the page look-up to the
     * rendered image, before its reply is written. A hostile page tree makes the
     * look-up as costly as any drawing, so the program bounds both together.
     */
    virtual void beginRequest() const { }
    virtual void endRequest() const { }
};

} // namespace VXS
