#include "pavoropdfdocument.h"
#include "pdfrequestserver.h"

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <poppler-qt6.h>

namespace VXS {

namespace {

    constexpr qint64 MaxPdfFileSize = 104'857'600;
    // The library measures pages in points; the viewer lays them out in device-independent pixels.
    constexpr double PixelsPerPoint = 96.0 / 72.0;

    void dropLibraryMessage(const QString &, const QVariant &) { }

    QString unreadableText()
    {
        return QObject::tr("This PDF is unreadable or password protected. Download it to open it on your computer.");
    }

    // The whole file in one read, or an error text.
    QByteArray readPdfFile(const QString &path, QString *errorText)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *errorText = file.errorString();
            return {};
        }
        if (file.size() > MaxPdfFileSize) {
            *errorText = QObject::tr("This PDF is too large to preview (maximum 100 MiB). Download it to open it on your computer.");
            return {};
        }
        // One byte more than allowed shows a file that grew after the size test.
        QByteArray bytes = file.read(MaxPdfFileSize + 1);
        if (bytes.size() > MaxPdfFileSize || file.error() != QFileDevice::NoError) {
            *errorText = QObject::tr("Could not read this PDF.");
            return {};
        }
        errorText->clear();
        return bytes;
    }

    // The page's size in points, as the library reports it with the page's rotation applied.
    QSizeF pointSize(const Poppler::Document &document, int page)
    {
        if (page < 1 || page > document.numPages()) {
            return QSizeF(-1, -1);
        }
        const std::unique_ptr<Poppler::Page> pdfPage = document.page(page - 1);
        return pdfPage ? pdfPage->pageSizeF() : QSizeF(-1, -1);
    }

} // namespace

struct PavoroPdfDocument::Private
{
    // The library reads from these bytes for as long as the document lives.
    QByteArray bytes;
    std::unique_ptr<Poppler::Document> document;
};

PavoroPdfDocument::PavoroPdfDocument(std::unique_ptr<Private> d)
    : _d(std::move(d))
{
}

PavoroPdfDocument::~PavoroPdfDocument() = default;

int PavoroPdfDocument::pageCount() const
{
    return pdfPageCount(*this);
}

QSizeF PavoroPdfDocument::pageSize(int page) const
{
    return pdfPageSize(*this, page);
}

QImage PavoroPdfDocument::renderPage(int page, const QSize &pixelSize) const
{
    return renderPdfPage(*this, page, pixelSize);
}

QSharedPointer<PavoroPdfDocument> loadPdfDocument(const QString &path, QString *errorText)
{
    // The library's diagnostics would reach standard error, which carries nothing.
    Poppler::setDebugErrorFunction(dropLibraryMessage, QVariant());
    auto d = std::make_unique<PavoroPdfDocument::Private>();
    d->bytes = readPdfFile(path, errorText);
    if (!errorText->isEmpty()) {
        return {};
    }
    // No password is ever passed: a locked document is as unreadable as a damaged one.
    d->document = Poppler::Document::loadFromData(d->bytes);
    if (!d->document || d->document->isLocked()) {
        *errorText = unreadableText();
        return {};
    }
    if (d->document->numPages() <= 0) {
        *errorText = QObject::tr("This PDF has no readable pages.");
        return {};
    }
    d->document->setRenderHint(Poppler::Document::Antialiasing);
    d->document->setRenderHint(Poppler::Document::TextAntialiasing);
    return QSharedPointer<PavoroPdfDocument>::create(std::move(d));
}

int pdfPageCount(const PavoroPdfDocument &document)
{
    return document.d().document->numPages();
}

QSizeF pdfPageSize(const PavoroPdfDocument &document, int page)
{
    const QSizeF points = pointSize(*document.d().document, page);
    if (points.width() < 0) {
        return QSizeF(-1, -1);
    }
    // The viewer's unit at the library's single precision, as the size test expects it.
    const QSizeF size(static_cast<float>(points.width() * PixelsPerPoint), static_cast<float>(points.height() * PixelsPerPoint));
    return isUsablePdfPageSize(size) ? size : QSizeF(-1, -1);
}

QImage renderPdfPage(const PavoroPdfDocument &document, int page, const QSize &pixelSize)
{
    if (!isUsablePdfPageSize(pdfPageSize(document, page)) || pixelSize.isEmpty() || pixelSize.width() > PdfMaxPixelSide
        || pixelSize.height() > PdfMaxPixelSide) {
        return {};
    }
    const std::unique_ptr<Poppler::Page> pdfPage = document.d().document->page(page - 1);
    if (!pdfPage) {
        return {};
    }
    // The resolution that maps the (rotated) page onto exactly the wanted pixels.
    const QSizeF points = pdfPage->pageSizeF();
    QImage image = pdfPage->renderToImage(72.0 * pixelSize.width() / points.width(), 72.0 * pixelSize.height() / points.height());
    if (image.isNull()) {
        return {};
    }
    if (image.size() != pixelSize) {
        image = image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace VXS
