#include "tusendpoint.h"

#include "davtree.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryFile>

namespace VXS::Test {

namespace {
    const QByteArray tusVersion = "1.0.0";
    const QByteArray offsetContentType = "application/offset+octet-stream";
    // Locations lie in this folder below the directory that was posted to. The
    // trees refuse every path segment that starts like the hidden upload files,
    // so no file of a tree can ever be reached there.
    const QString locationSegment = QStringLiteral(".vxts-upload-tus");
    // Completed uploads still answer HEAD (a client that timed out on the last
    // PATCH asks); only the latest are kept, so long runs stay small.
    constexpr int keptCompletedUploads = 1024;

    HttpResponse tusStatus(int code)
    {
        HttpResponse response = HttpResponse::make(code);
        response.addHeader("Tus-Resumable", tusVersion);
        return response;
    }

    /** "Upload-Metadata": comma-separated "key base64value" pairs; the value may be absent. */
    Optional<QHash<QByteArray, QByteArray>> parseMetadata(const QByteArray &header)
    {
        QHash<QByteArray, QByteArray> entries;
        for (const QByteArray &pair : header.split(',')) {
            const QByteArray trimmed = pair.trimmed();
            if (trimmed.isEmpty()) {
                continue;
            }
            const qsizetype space = trimmed.indexOf(' ');
            const QByteArray key = space < 0 ? trimmed : trimmed.left(space);
            auto value = QByteArray::fromBase64Encoding(space < 0 ? QByteArray() : trimmed.mid(space + 1).trimmed(),
                QByteArray::AbortOnBase64DecodingErrors);
            if (!value) {
                return {};
            }
            entries.insert(key, *value);
        }
        return entries;
    }

    Optional<qint64> parseCount(const QByteArray &text)
    {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < 0 || text.startsWith('+')) {
            return {};
        }
        return value;
    }

    /** The declared body size, or -1 when the request does not say (chunked). */
    qint64 declaredBodySize(const RecordedRequest &request)
    {
        const auto length = parseCount(request.header("Content-Length"));
        return length ? *length : (request.hasHeader("Transfer-Encoding") ? -1 : 0);
    }

    struct Creation
    {
        int refusal = 0;
        QString target;
        qint64 length = 0;
        Optional<qint64> mtime;
        QByteArray checksumHeader;
    };

    Creation readCreation(const RecordedRequest &request, const DavTree &tree, qint64 bodySize)
    {
        Creation creation;
        const auto refuse = [&creation](int code) {
            creation.refusal = code;
            return creation;
        };
        if (request.header("Tus-Resumable") != tusVersion) {
            return refuse(412);
        }
        const auto length = parseCount(request.header("Upload-Length"));
        const auto metadata = parseMetadata(request.header("Upload-Metadata"));
        if (!length || !metadata || metadata->value("filename").isEmpty()) {
            return refuse(400);
        }
        if (request.hasHeader("Upload-Offset") && request.header("Upload-Offset") != "0") {
            return refuse(409);
        }
        if (bodySize > 0 && request.header("Content-Type") != offsetContentType) {
            return refuse(415);
        }
        if (bodySize > *length) {
            return refuse(413);
        }
        QString directory = request.path;
        if (!directory.endsWith(QLatin1Char('/'))) {
            directory += QLatin1Char('/');
        }
        QString filename = QString::fromUtf8(metadata->value("filename"));
        while (filename.startsWith(QLatin1Char('/'))) {
            filename.remove(0, 1);
        }
        creation.target = directory + filename;
        if (const int refusal = tree.refusalOfUpload(request, creation.target)) {
            return refuse(refusal);
        }
        creation.length = *length;
        if (const auto mtime = parseCount(metadata->value("mtime"))) {
            creation.mtime = *mtime;
        }
        // The client names the algorithm and the sum with a space, the trees keep "TYPE:sum".
        creation.checksumHeader = metadata->value("checksum").replace(' ', ':');
        return creation;
    }
}

bool TusEndpoint::handles(const RecordedRequest &request) const
{
    if (request.method == "POST") {
        return request.hasHeader("Tus-Resumable");
    }
    const QStringList segments = request.path.split(QLatin1Char('/'));
    return (request.method == "PATCH" || request.method == "HEAD") && segments.size() >= 2
        && segments.at(segments.size() - 2) == locationSegment;
}

QByteArray TusEndpoint::idOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1).toUtf8();
}

int TusEndpoint::pendingUploads() const
{
    int pending = 0;
    for (const auto &upload : _uploads) {
        pending += upload.complete ? 0 : 1;
    }
    return pending;
}

std::unique_ptr<QIODevice> TusEndpoint::openChunk(const RecordedRequest &request, DavTree &tree)
{
    const qint64 bodySize = declaredBodySize(request);
    if (request.method == "POST") {
        if (readCreation(request, tree, bodySize).refusal != 0) {
            return nullptr;
        }
        auto file = std::make_unique<QTemporaryFile>(tree.partialUploadTemplate());
        return file->open() ? std::move(file) : nullptr;
    }
    const auto it = _uploads.constFind(idOf(request.path));
    if (request.method != "PATCH" || it == _uploads.constEnd() || it->complete
        || request.header("Upload-Offset") != QByteArray::number(it->offset) || it->offset + bodySize > it->length) {
        return nullptr;
    }
    auto file = std::make_unique<QFile>(it->partial);
    // Bytes of a request that was cut off before its reply do not count.
    if (!file->open(QIODevice::ReadWrite) || !file->resize(it->offset) || !file->seek(it->offset)) {
        return nullptr;
    }
    return file;
}

HttpResponse TusEndpoint::respond(const RecordedRequest &request, DavTree &tree, QIODevice *chunk, const QUrl &baseUrl)
{
    if (request.method == "POST") {
        return create(request, tree, chunk, baseUrl);
    }
    if (request.method == "HEAD") {
        return probe(request);
    }
    return append(request, chunk);
}

HttpResponse TusEndpoint::create(const RecordedRequest &request, DavTree &tree, QIODevice *chunk, const QUrl &baseUrl)
{
    const Creation creation = readCreation(request, tree, request.bodySize);
    if (creation.refusal != 0) {
        return tusStatus(creation.refusal);
    }
    auto *file = qobject_cast<QTemporaryFile *>(chunk);
    if (!file) {
        return tusStatus(500);
    }
    Upload upload;
    upload.tree = &tree;
    upload.partial = file->fileName();
    upload.target = creation.target;
    upload.length = creation.length;
    upload.mtime = creation.mtime;
    upload.checksumHeader = creation.checksumHeader;
    HttpResponse response = advance(upload, request, chunk, 201);
    if (response.status != 201) {
        return response;
    }
    // The random part of the hidden file's name.
    const QByteArray id = idOf(upload.partial).right(DavTree::partialUploadRandomLength);
    file->setAutoRemove(false);
    _uploads.insert(id, upload);
    QUrl location = baseUrl;
    QString directory = request.path;
    if (!directory.endsWith(QLatin1Char('/'))) {
        directory += QLatin1Char('/');
    }
    location.setPath(directory + locationSegment + QLatin1Char('/') + QString::fromUtf8(id));
    response.addHeader("Location", location.toEncoded());
    if (upload.complete) {
        forgetOldCompleted(id);
    }
    return response;
}

HttpResponse TusEndpoint::append(const RecordedRequest &request, QIODevice *chunk)
{
    const QByteArray id = idOf(request.path);
    auto it = _uploads.find(id);
    if (it == _uploads.end()) {
        return tusStatus(404);
    }
    if (request.header("Tus-Resumable") != tusVersion) {
        return tusStatus(412);
    }
    if (request.header("Content-Type") != offsetContentType) {
        return tusStatus(415);
    }
    const auto offset = parseCount(request.header("Upload-Offset"));
    if (!offset) {
        return tusStatus(400);
    }
    if (*offset != it->offset || it->complete) {
        return tusStatus(409).setHeader("Upload-Offset", QByteArray::number(it->offset));
    }
    if (it->offset + request.bodySize > it->length) {
        return tusStatus(413);
    }
    HttpResponse response = advance(*it, request, chunk, 204);
    if (it->complete) {
        forgetOldCompleted(id);
    }
    return response;
}

HttpResponse TusEndpoint::probe(const RecordedRequest &request) const
{
    const auto it = _uploads.constFind(idOf(request.path));
    if (it == _uploads.constEnd()) {
        return tusStatus(404);
    }
    HttpResponse response = tusStatus(200);
    response.addHeader("Upload-Offset", QByteArray::number(it->offset));
    response.addHeader("Upload-Length", QByteArray::number(it->length));
    response.addHeader("Cache-Control", "no-store");
    return response;
}

HttpResponse TusEndpoint::advance(Upload &upload, const RecordedRequest &request, QIODevice *chunk, int code)
{
    auto *file = qobject_cast<QFileDevice *>(chunk);
    if (request.bodySize > 0 && (!file || !file->flush() || file->size() != upload.offset + request.bodySize)) {
        return tusStatus(507);
    }
    const qint64 reached = upload.offset + request.bodySize;
    if (reached < upload.length) {
        upload.offset = reached;
        return tusStatus(code).setHeader("Upload-Offset", QByteArray::number(reached));
    }
    const HttpResponse placed = upload.tree->placeUpload(upload.partial, upload.target, upload.mtime, upload.checksumHeader);
    if (placed.status >= 300) {
        return tusStatus(placed.status);
    }
    upload.offset = reached;
    upload.complete = true;
    HttpResponse response = tusStatus(code);
    response.addHeader("Upload-Offset", QByteArray::number(reached));
    if (_sendsEtag) {
        response.addHeader("ETag", placed.header("ETag"));
        response.addHeader("VX-ETag", placed.header("VX-ETag"));
    }
    if (_sendsFileId) {
        response.addHeader("VX-FileID", placed.header("VX-FileId"));
    }
    if (_sendsPermissions) {
        response.addHeader("VX-Perm", placed.header("VX-Perm"));
    }
    return response;
}

void TusEndpoint::forgetOldCompleted(const QByteArray &id)
{
    _completedOrder.append(id);
    while (_completedOrder.size() > keptCompletedUploads) {
        const auto old = _uploads.constFind(_completedOrder.takeFirst());
        if (old != _uploads.constEnd() && old->complete) {
            _uploads.erase(old);
        }
    }
}

} // namespace VXS::Test
