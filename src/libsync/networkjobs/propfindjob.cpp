/*
 * Asks a server for chosen properties of a path and reports the listing through signals. start()
 * sends an XML body built from the property list. finished() checks status and content type, then
 * lets a local LsColXMLParser read the reply, relaying its signals as they come and collecting
 * sizes in a member.
 */
#include "propfindjob.h"

#include "lscolxmlparser.h"

#include "common/asserts.h"

#include <QtCore/QBuffer>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcPropfind, "sync.networkjob.propfind", QtInfoMsg)

    // A charset written otherwise is refused: the listing is read as exactly this.
    const QLatin1String expectedContentType("application/xml; charset=utf-8");
}

PropfindJob::PropfindJob(Account *account, const QUrl &rootUrl, const QString &path, Depth depth, QObject *parent)
    : AbstractNetworkJob(account, rootUrl, path, parent)
    , _depth(depth)
{
    setPriority(QNetworkRequest::HighPriority);
}

QByteArray PropfindJob::requestBody(const QList<QByteArray> &properties)
{
    QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>");
    for (const QByteArray &property : properties) {
        // The namespace may itself contain colons, so the last one separates: "urn:x:size" gives
        // the element "size" in namespace "urn:x". A name without a colon is taken as a DAV:
        // property.
        const qsizetype colon = property.lastIndexOf(':');
        if (colon < 0) {
            body += "<d:" + property + "/>";
        } else {
            body += '<' + property.mid(colon + 1) + " xmlns=\"" + property.left(colon) + "\"/>";
        }
    }
    return body + "</d:prop></d:propfind>\n";
}

void PropfindJob::start()
{
    QNetworkRequest request;
    request.setRawHeader("Depth", QByteArray::number(static_cast<int>(_depth)));
    request.setRawHeader("Prefer", "return=minimal");
    if (_properties.isEmpty()) {
        qCWarning(lcPropfind) << "Propfind with no properties!";
    }
    // The body is read after this function has returned, so the buffer belongs to the job instead
    // of the stack.
    auto *buffer = new QBuffer(this);
    buffer->setData(requestBody(_properties));
    buffer->open(QIODevice::ReadOnly);
    sendRequest("PROPFIND", request, buffer);
    AbstractNetworkJob::start();
}

void PropfindJob::finished()
{
    qCInfo(lcPropfind) << "LSCOL of" << url() << "FINISHED WITH STATUS" << replyStatusString();

    if (httpStatusCode() != 207) {
        Q_EMIT finishedWithError();
        return;
    }
    const QString contentType = reply()->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!contentType.contains(expectedContentType)) {
        qCWarning(lcPropfind) << "Unexpected ContentTypeHeader:" << contentType;
        Q_EMIT finishedWithError();
        return;
    }

    LsColXMLParser parser;
    connect(&parser, &LsColXMLParser::directoryListingSubfolders, this, &PropfindJob::directoryListingSubfolders);
    const auto forwarding = connect(&parser, &LsColXMLParser::directoryListingIterated, this, &PropfindJob::directoryListingIterated);
    connect(&parser, &LsColXMLParser::finishedWithoutError, this, &PropfindJob::finishedWithoutError);

    int counter = 0;
    if (_depth == Depth::Zero) {
        // Slots run in the order they were connected: the first entry is forwarded before this
        // lambda cuts the forwarding, and later ones are only logged. Capturing the local counter
        // by reference works because the parser, and with it the connection, ends with this
        // function.
        connect(&parser, &LsColXMLParser::directoryListingIterated, this, [&counter, forwarding, this](const QString &name) {
            counter++;
            if (counter == 1) {
                disconnect(forwarding);
                return;
            }
            VX_ENSURE(counter == 1);
            qCCritical(lcPropfind) << "Received superfluous directory listing for depth 0 propfind" << counter << "Path:" << name;
        });
    }

    // Decoded, because the parser compares it with hrefs it has already decoded.
    const QString expectedPath = reply()->request().url().path(QUrl::FullyDecoded);
    // Entries may have been forwarded before the parser fails, so finishedWithError can follow a
    // partial listing.
    if (!parser.parse(reply()->readAll(), &_sizes, expectedPath)) {
        Q_EMIT finishedWithError();
    }
}

} // namespace VXS
