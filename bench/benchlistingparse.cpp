// Reading one server directory listing: a multistatus of many files written the
// way the test server writes a depth-1 PROPFIND reply to the discovery's
// request, read by the client's listing parser and turned into the entries the
// discovery keeps, beside expat alone over the same bytes with callbacks that do
// nothing (the least any reader built on expat pays).
//   benchlistingparse [entries, default 1000] [only: "listing" or "expat", once each, for callgrind]

#include "libsync/networkjobs/lscolxmlparser.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/remoteinfo.h"

#include "server/multistatuswriter.h"

#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <expat.h>

#include <cstdio>

using namespace VXS;

namespace {

const QString benchDavNamespace = QStringLiteral("DAV:");

// The C locale keeps day and month names English whatever the user's locale, and the time is taken
// in UTC because the text GMT is a fixed literal. 1700000000 gives "Tue, 14 Nov 2023 22:13:20
// GMT".
QString benchHttpDate(qint64 secondsSinceEpoch)
{
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

/** The reply the test server gives the discovery for a folder of `entries` small files. */
QByteArray listingDocument(int entries)
{
    const QString own = QString::fromLatin1(privateNamespace);
    Test::MultistatusWriter writer;
    writer.writeStartDocument();
    writer.writeNamespace(benchDavNamespace, QStringLiteral("d"));
    writer.writeNamespace(own, QStringLiteral("x1"));
    writer.writeStartElement(benchDavNamespace, QStringLiteral("multistatus"));
    // A fixed base time, with all other values derived from the index, keeps the input the same
    // for equal entry counts, so runs can be compared.
    const qint64 time = 1700000000;
    // Index 0 is the folder itself and 1 to entries are its files, so the document holds entries +
    // 1 responses, the count main() checks for.
    for (int i = 0; i <= entries; ++i) {
        const bool folder = i == 0;
        writer.writeStartElement(benchDavNamespace, QStringLiteral("response"));
        writer.writeTextElement(benchDavNamespace, QStringLiteral("href"),
            folder ? QStringLiteral("/remote.php/webdav/big/") : QStringLiteral("/remote.php/webdav/big/file%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        writer.writeStartElement(benchDavNamespace, QStringLiteral("propstat"));
        writer.writeStartElement(benchDavNamespace, QStringLiteral("prop"));
        // Files get this element too, left empty; only the collection child inside it marks the
        // folder.
        writer.writeStartElement(benchDavNamespace, QStringLiteral("resourcetype"));
        if (folder) {
            writer.writeEmptyElement(benchDavNamespace, QStringLiteral("collection"));
        }
        writer.writeEndElement();
        writer.writeTextElement(benchDavNamespace, QStringLiteral("getlastmodified"), benchHttpDate(time + i));
        if (!folder) {
            writer.writeTextElement(benchDavNamespace, QStringLiteral("getcontentlength"), QString::number(13));
        }
        // The unsigned 64-bit sum gives each index its own 16-digit tag: index 1 adds 0x1eef and
        // ends in 8fc4 where the folder's ends in 70d5.
        writer.writeTextElement(benchDavNamespace, QStringLiteral("getetag"), QStringLiteral("\"%1\"").arg(0x594e3360214170d5ULL + i * 7919ULL, 16, 16, QLatin1Char('0')));
        writer.writeTextElement(own, QStringLiteral("id"), QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')));
        writer.writeTextElement(own, QStringLiteral("permissions"), folder ? QStringLiteral("RDNVCK") : QStringLiteral("RDNVW"));
        if (!folder) {
            writer.writeStartElement(own, QStringLiteral("checksums"));
            writer.writeTextElement(own, QStringLiteral("checksum"), QStringLiteral("SHA1:%1").arg(QString::number(i * 2654435761ULL, 16).repeated(3).left(40)));
            writer.writeEndElement();
        }
        writer.writeTextElement(own, QStringLiteral("share-types"), QString());
        writer.writeEndElement(); // prop
        writer.writeTextElement(benchDavNamespace, QStringLiteral("status"), QStringLiteral("HTTP/1.1 200 OK"));
        writer.writeEndElement(); // propstat
        writer.writeEndElement(); // response
    }
    writer.writeEndDocument();
    return writer.data();
}

/** The client's parser with the discovery's conversion of each entry; the number of entries kept. */
qsizetype readListing(const QByteArray &document)
{
    QVector<RemoteInfo> results;
    LsColXMLParser parser;
    // Connected before parse(), since the entries are counted as soon as it returns, with no event
    // loop in between. The lambda fills results by reference, so results is declared first and
    // outlives the parser.
    QObject::connect(&parser, &LsColXMLParser::directoryListingIterated, [&results](const QString &href, const QMap<QString, QString> &properties) {
        RemoteInfo info;
        // Keeps what follows the last slash: "/remote.php/webdav/big/file00007.txt" becomes
        // "file00007.txt".
        info.name = href.mid(href.lastIndexOf(QLatin1Char('/')) + 1);
        propertyMapToRemoteInfo(properties, info);
        results.append(info);
    });
    QHash<QString, qint64> sizes;
    // The path has to stay the same as the folder's href in listingDocument(). A failed parse
    // returns -1, which can't be mistaken for a count.
    if (!parser.parse(document, &sizes, QStringLiteral("/remote.php/webdav/big/"))) {
        return -1;
    }
    return results.size();
}

// These handlers are empty but still registered, so that expat's cost of preparing and making each
// call stays in the measurement.
void XMLCALL ignoreStart(void *, const XML_Char *, const XML_Char **) { }
void XMLCALL ignoreEnd(void *, const XML_Char *) { }
void XMLCALL ignoreText(void *, const XML_Char *, int) { }

/** expat alone, as the parser sets it up, with callbacks that do nothing. */
bool readWithExpatAlone(const QByteArray &document)
{
    // A null encoding leaves expat to take it from the document itself.
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, &ignoreStart, &ignoreEnd);
    XML_SetCharacterDataHandler(parser, &ignoreText);
    // The whole document goes in as one final buffer, so an element left open counts as an error.
    // The length is an int, which limits the document to less than 2 GiB.
    const bool ok = XML_Parse(parser, document.constData(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchlistingparse")) {
        return 1;
    }
    const QStringList arguments = app.arguments();
    // Text that is no number becomes 0 and ends in the usage message below.
    const int entries = arguments.size() > 1 ? arguments.at(1).toInt() : 1000;
    const QString only = arguments.value(2);
    if (entries <= 0) {
        std::fprintf(stderr, "usage: benchlistingparse [entries] [listing|expat]\n");
        return 2;
    }
    const QByteArray document = listingDocument(entries);
    // Both readers must succeed once before anything is timed, because the timed rounds ignore
    // their results.
    if (readListing(document) != entries + 1 || !readWithExpatAlone(document)) {
        std::fprintf(stderr, "benchlistingparse: the listing was not read whole\n");
        return 1;
    }
    std::printf("%d entries, %lld bytes\n", entries, static_cast<long long>(document.size()));
    // A whole-process profile also contains building the document and the check above, which runs
    // both readers. Any other word here falls through to the timed rounds.
    if (only == QLatin1String("listing")) {
        return readListing(document) == entries + 1 ? 0 : 1;
    }
    if (only == QLatin1String("expat")) {
        return readWithExpatAlone(document) ? 0 : 1;
    }

    Bench::Rounds rounds(Bench::roundCount(30));
    // The names are the keys by which the medians and the ratio are fetched below.
    rounds.add("listing", [&document] { readListing(document); });
    rounds.add("expat", [&document] { readWithExpatAlone(document); });
    rounds.run();
    // Seconds times 1000 for milliseconds and times 1000 entries give the 1e6: a median of 0.002 s
    // over 500 entries prints as 4 ms.
    std::printf("listing %.3f ms per 1000 entries, expat alone %.3f ms\n", rounds.seconds("listing").median * 1e6 / entries,
        rounds.seconds("expat").median * 1e6 / entries);
    Bench::Report report;
    report.add("listing-parse", rounds.ratio("listing", "expat"), "expat with empty callbacks");
    report.print();
    return 0;
}
