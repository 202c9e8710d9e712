#pragma once

#include "common/result.h"
#include "httpresponse.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace VXS::Test {

class TestServer;

/**
 * Scripted replies read from a JSON file, for the server run as a program.
 *
 * The file is a JSON array of objects: "method" ("*": any; GET when missing),
 * "path", "status", "headers" (an array of [name, value] pairs, in order), a
 * body as "body" (text), "bodyFile" (a path) or "patternSize" (generated
 * bytes), and optionally "fault" ("stall", "close", "drop-first-connection",
 * "truncate-body", "stall-in-body") with "faultOffset", and "delayMs" (the
 * answer goes out that many milliseconds after the request).
 */
class ReplyScript
{
public:
    /** Sets every reply of the file on the server; the first bad entry stops it, with a message naming it. */
    static Result<void, QString> load(const QString &fileName, TestServer *server);

    /** One entry's reply, or why it cannot be one. */
    static Result<HttpResponse, QString> replyFromJson(const QJsonObject &object);
};

} // namespace VXS::Test
