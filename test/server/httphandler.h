#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QIODevice>

#include <memory>

namespace VXS::Test {

class HttpConnection;

/** What a connection of the test server asks about each request it reads. */
class HttpHandler
{
public:
    virtual ~HttpHandler() = default;

    /**
     * Called when the head of a request has been read. The body is written to
     * the device returned as it arrives (besides the record), so that uploads of
     * any size never sit in memory; null: the body is only recorded.
     */
    virtual std::unique_ptr<QIODevice> openBody(const RecordedRequest &request) = 0;

    /** How much of each request body the record keeps. */
    virtual qint64 recordedBodyLimit() const = 0;

    /** Called when the whole body has been read, with the device openBody gave. */
    virtual HttpResponse respond(const RecordedRequest &request, QIODevice *body) = 0;

    /** A delayed answer is now sent, or will never be (its connection closed first). */
    virtual void delayedReplyReleased() { }

};

} // namespace VXS::Test
