#pragma once

#include "common/result.h"
#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtCore/QUrl>

#include <memory>

namespace VXS::Test {

class DavTree;

/**
 * TUS 1.0.0 resumable uploads into served trees (creation with upload, PATCH,
 * HEAD). A POST with "Tus-Resumable" to a directory of a tree creates an
 * upload of "Upload-Length" bytes for the file that the "filename" of
 * "Upload-Metadata" names below that directory, and may carry the first
 * bytes; PATCH appends at the offset the upload has reached (409 otherwise);
 * HEAD tells that offset. The bytes wait in a hidden file of the tree until
 * the last one arrives, then the file is moved into place with the metadata's
 * "mtime" and "checksum", and that reply carries the file's identity.
 */
class TusEndpoint
{
public:
    /** Whether the request is TUS's: a creation to a tree's path, or a request to an upload's location. */
    bool handles(const RecordedRequest &request) const;

    std::unique_ptr<QIODevice> openChunk(const RecordedRequest &request, DavTree &tree);
    /** baseUrl: the scheme, host and port the request came to, for the absolute "Location". */
    HttpResponse respond(const RecordedRequest &request, DavTree &tree, QIODevice *chunk, const QUrl &baseUrl);

    /** Which identity headers the reply that completes an upload carries. */
    void setSendsEtag(bool on) { _sendsEtag = on; }
    void setSendsFileId(bool on) { _sendsFileId = on; }
    void setSendsPermissions(bool on) { _sendsPermissions = on; }

    /** Uploads created and not complete yet. */
    int pendingUploads() const;

private:
    struct Upload
    {
        DavTree *tree = nullptr;
        QString partial; // the hidden file that collects the bytes
        QString target; // the URL path of the file
        qint64 length = 0;
        qint64 offset = 0;
        Optional<qint64> mtime;
        QByteArray checksumHeader;
        bool complete = false;
    };

    HttpResponse create(const RecordedRequest &request, DavTree &tree, QIODevice *chunk, const QUrl &baseUrl);
    HttpResponse append(const RecordedRequest &request, QIODevice *chunk);
    HttpResponse probe(const RecordedRequest &request) const;
    /** Takes the bytes of a request into the upload; moves the file into place once all are there. */
    HttpResponse advance(Upload &upload, const RecordedRequest &request, QIODevice *chunk, int status);
    HttpResponse identity(const HttpResponse &placed) const;
    void forgetOldCompleted(const QByteArray &id);
    static QByteArray idOf(const QString &path);

    QHash<QByteArray, Upload> _uploads;
    QList<QByteArray> _completedOrder;
    bool _sendsEtag = true;
    bool _sendsFileId = true;
    bool _sendsPermissions = true;
};

} // namespace VXS::Test
