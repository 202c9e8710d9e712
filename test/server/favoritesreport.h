#pragma once

#include "graphdrives.h"
#include "httpresponse.h"
#include "recordedrequest.h"

#include <functional>

namespace VXS::Test {

class DavTree;

/**
 * The favourites of the user across drives: REPORT with a "filter-files" body
 * on the account's WebDAV root ("/remote.php/dav/files/<user>/").
 *
 * The body's "prop" names the properties, its "filter-rules" must hold
 * "favorite" "1". The answer lists the favourite files and folders of every
 * drive that is not disabled, drive by drive, with the properties as PROPFIND
 * gives them plus "spaceid" (the drive's id): the personal drive's under the
 * request's path, the other drives' under their root path ("/dav/spaces/<id>/"
 * for the drives the server made). 400 for a body that asks for anything else.
 */
class FavoritesReport
{
public:
    using TreeLookup = std::function<DavTree *(const QString &urlPath)>;

    static bool handles(const RecordedRequest &request);
    static HttpResponse respond(const RecordedRequest &request, const QList<GraphDrive> &drives, const TreeLookup &treeFor);
};

} // namespace VXS::Test
