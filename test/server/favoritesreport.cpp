/*
 * Recognises the REPORT for a user's favourites and builds one multistatus answer from several
 * drives. handles checks only method and path; respond then checks the body, starts the XML and
 * lets the tree of each drive in use append its own favourites to the same writer. No state is
 * kept between requests.
 */
#include "favoritesreport.h"

#include "davtree.h"

#include "libsync/networkjobs/privatenamespace.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include "multistatuswriter.h"

namespace VXS::Test {

namespace {
    bool isOwn(const QXmlStreamReader &reader, QLatin1String name)
    {
        return reader.namespaceUri() == QLatin1String(VXS::privateNamespace) && reader.name() == name;
    }

    /** Whether the body is a "filter-files" report whose rules ask for the favourites and nothing else. */
    bool asksForFavorites(const QByteArray &body)
    {
        QXmlStreamReader reader(body);
        if (!reader.readNextStartElement() || !isOwn(reader, QLatin1String("filter-files"))) {
            return false;
        }
        // Stays false for empty or absent rules, which therefore count as no request for
        // favourites.
        bool favorites = false;
        while (reader.readNextStartElement()) {
            if (!isOwn(reader, QLatin1String("filter-rules"))) {
                reader.skipCurrentElement();
                continue;
            }
            while (reader.readNextStartElement()) {
                // readElementText also consumes the end tag, so the loop can go on to the next
                // rule.
                if (!isOwn(reader, QLatin1String("favorite")) || reader.readElementText() != QLatin1String("1")) {
                    return false;
                }
                favorites = true;
            }
        }
        // The loops end on malformed XML just as on a closing tag; only hasError tells the two
        // apart.
        return favorites && !reader.hasError();
    }
}

bool FavoritesReport::handles(const RecordedRequest &request)
{
    // Exactly one segment may follow "files/": "/remote.php/dav/files/alice/" matches,
    // "/remote.php/dav/files/alice/Docs" does not.
    static const QRegularExpression accountRoot(QStringLiteral("^/remote\\.php/dav/files/[^/]+/?$"));
    return request.method == "REPORT" && accountRoot.match(request.path).hasMatch();
}

HttpResponse FavoritesReport::respond(const RecordedRequest &request, const QList<GraphDrive> &drives, const TreeLookup &treeFor)
{
    if (!asksForFavorites(request.body)) {
        return HttpResponse::make(400);
    }
    const QString accountRoot = request.path.endsWith(QLatin1Char('/')) ? request.path : request.path + QLatin1Char('/');
    MultistatusWriter writer;
    DavTree::startMultistatus(writer);
    for (const auto &drive : drives) {
        DavTree *tree = drive.trashed ? nullptr : treeFor(drive.rootPath);
        if (!tree) {
            continue;
        }
        const QString hrefPrefix = drive.driveType == QLatin1String("personal") ? accountRoot : drive.rootPath;
        // A tree that cannot answer turns the whole reply into 400; what earlier drives wrote is
        // dropped with the writer.
        if (!tree->writeFavorites(writer, request, hrefPrefix, {{QStringLiteral("spaceid"), drive.id}})) {
            return HttpResponse::make(400);
        }
    }
    writer.writeEndElement(); // multistatus
    writer.writeEndDocument();
    return HttpResponse::make(207, writer.data(), "application/xml; charset=utf-8");
}

} // namespace VXS::Test
