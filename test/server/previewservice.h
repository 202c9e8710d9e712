#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

namespace VXS::Test {

/**
 * The server's thumbnails: a GET of a file's WebDAV URL with the query
 * "preview=1&x=<width>&y=<height>..." answers the file's image scaled to fit
 * width × height, its aspect kept (small images grow): JPEG for a JPEG file,
 * else PNG. 404 for a file that is no image, 400 for a missing or non-numeric
 * x or y. The other items ("a", "processor", "c") are taken as they come.
 */
class PreviewService
{
public:
    /** Whether the request asks for a preview rather than the file. */
    static bool handles(const RecordedRequest &request);
    static HttpResponse respond(const RecordedRequest &request, const QString &localFile);
};

} // namespace VXS::Test
