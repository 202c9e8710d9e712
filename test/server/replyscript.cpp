/*
 * Fills a test server with canned replies from a JSON file. load() walks the file's array, has
 * replyFromJson() turn each entry into a response, and registers that under the entry's method and
 * path. The first error ends the loading and comes back as text, to which load() adds the file
 * name and the path.
 */
#include "replyscript.h"

#include "testserver.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace VXS::Test {

namespace {
    Optional<HttpResponse::Fault> faultNamed(const QString &name)
    {
        static const QHash<QString, HttpResponse::Fault> faults{{QStringLiteral("stall"), HttpResponse::Fault::Stall},
            {QStringLiteral("close"), HttpResponse::Fault::Close}, {QStringLiteral("drop-first-connection"), HttpResponse::Fault::DropFirstConnection},
            {QStringLiteral("truncate-body"), HttpResponse::Fault::TruncateBody}, {QStringLiteral("stall-in-body"), HttpResponse::Fault::StallInBody}};
        const auto it = faults.find(name);
        // An unknown name gives an empty result, which replyFromJson() reports, so a misspelt
        // fault does not pass as a normal reply.
        if (it == faults.end()) {
            return {};
        }
        return *it;
    }
}

Result<HttpResponse, QString> ReplyScript::replyFromJson(const QJsonObject &object)
{
    HttpResponse reply;
    // One body source is used: "bodyFile" goes before "patternSize", and that before "body". With
    // none of them the body is empty.
    if (object.contains(QStringLiteral("bodyFile"))) {
        const QString file = object.value(QStringLiteral("bodyFile")).toString();
        if (!QFile::exists(file)) {
            return QStringLiteral("no body file %1").arg(file);
        }
        reply = HttpResponse::withFile(200, file);
    } else if (object.contains(QStringLiteral("patternSize"))) {
        reply = HttpResponse::withPattern(200, object.value(QStringLiteral("patternSize")).toInteger());
    } else {
        reply = HttpResponse::make(200, object.value(QStringLiteral("body")).toString().toUtf8());
    }
    // Replaces the 200 that the body was created with, so the status works the same for all three
    // sources.
    reply.status = object.value(QStringLiteral("status")).toInt(200);
    for (const auto &pair : object.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray nameAndValue = pair.toArray();
        // An entry that is no array converts to an empty one and is refused here too, before its
        // elements are accessed.
        if (nameAndValue.size() != 2 || nameAndValue[0].toString().isEmpty()) {
            return QStringLiteral("a header is not a [name, value] pair");
        }
        reply.addHeader(nameAndValue[0].toString().toUtf8(), nameAndValue[1].toString().toUtf8());
    }
    if (object.contains(QStringLiteral("fault"))) {
        const auto fault = faultNamed(object.value(QStringLiteral("fault")).toString());
        if (!fault) {
            return QStringLiteral("unknown fault %1").arg(object.value(QStringLiteral("fault")).toString());
        }
        reply.fault = *fault;
        // The offset is read only along with a fault, and is -1 when the entry names none.
        reply.faultOffset = object.value(QStringLiteral("faultOffset")).toInteger(-1);
    }
    reply.delayMs = object.value(QStringLiteral("delayMs")).toInt(0);
    return reply;
}

Result<void, QString> ReplyScript::load(const QString &fileName, TestServer *server)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Also catches text that failed to parse, since the document is then null.
    if (!document.isArray()) {
        return QStringLiteral("%1 is not a JSON array: %2").arg(fileName, error.errorString());
    }
    for (const auto &entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const QString path = object.value(QStringLiteral("path")).toString();
        // An entry that is no object becomes an empty one, so it has no path and is refused here.
        if (!path.startsWith(QLatin1Char('/'))) {
            return QStringLiteral("a reply in %1 has no path").arg(fileName);
        }
        const auto reply = replyFromJson(object);
        if (!reply) {
            return QStringLiteral("%1, %2: %3").arg(fileName, path, reply.error());
        }
        // Replies are set one by one: if the third entry is bad, the first two stay on the server.
        server->setReply(object.value(QStringLiteral("method")).toString(QStringLiteral("GET")).toUtf8(), path, *reply);
    }
    return {};
}

} // namespace VXS::Test
