#pragma once

#include "graphdrives.h"
#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <functional>

namespace VXS::Test {

/**
 * The server's archiver: "GET /archiver?id=<root id>&id=…" answers one ZIP
 * archive (stored entries, UTF-8 names) of the drives whose roots those are,
 * each under a folder of the drive's name, in the order asked for. An unknown
 * id gives 404, no id 400. Announced by the capability "files" → "archivers".
 */
class Archiver
{
public:
    static const QString path;

    /** The served directory of a drive root's URL path; empty when none serves it. */
    using DirectoryOf = std::function<QString(const QString &rootPath)>;

    /** An enabled capability entry of an archiver at that URL (absolute, or relative to the account's URL). */
    static QJsonObject capability(const QString &archiverUrl = path);

    static HttpResponse respond(const RecordedRequest &request, const QList<GraphDrive> &drives, const DirectoryOf &directoryOf);

    /** A ZIP archive of the entries, in order: names ending in "/" are folders, the others files with their bytes. */
    static QByteArray zip(const QList<QPair<QString, QByteArray>> &entries);
};

} // namespace VXS::Test
