// The WebDAV and JSON request jobs against the loopback server: the PROPFIND
// request and its listing parser, the small WebDAV and HTTP jobs, and the JSON
// and OCS jobs.

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/networkjobs/avatarjob.h"
#include "libsync/networkjobs/entityexistsjob.h"
#include "libsync/networkjobs/jsonapijob.h"
#include "libsync/networkjobs/lscolxmlparser.h"
#include "libsync/networkjobs/mkcoljob.h"
#include "libsync/networkjobs/privatelink.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"
#include "libsync/networkjobs/requestetagjob.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QDirIterator>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <sys/resource.h>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::RecordedRequest;

namespace {

// Longest wait for one job, in milliseconds. When it runs out, the waiting helper returns false,
// so a job that hangs fails its own test after 30 seconds instead of stalling the whole run.
constexpr int waitMs = 30000;
// Both the mount point of the temporary directory and the path of its listing. A file written as
// "Docs/a.txt" in the directory is therefore asked for as "dav/Docs/a.txt" below the account URL
// and recorded by the server as "/dav/Docs/a.txt".
const QString davPrefix = QStringLiteral("/dav/");
// The spelling matters: parsesReplies expects the same type with its charset in capitals to be
// refused before any entry is delivered.
const QByteArray xmlType = "application/xml; charset=utf-8";

/** What a listing job showed, in order: "name|key=value,..." per entry, then "subfolders", "ok" or "error". */
struct Listing
{
    // Kept in order of arrival, so comparing the whole list also checks that entries come before
    // the closing "ok" or "error".
    QStringList events;
    QStringList subfolders;
    // Filled only when the job finishes without error; after a failed listing it stays empty.
    QHash<QString, qint64> sizes;
    // Counted rather than flagged, so that a job which finishes twice is noticed as well as one
    // which does not finish.
    int finishedSignals = 0;
    bool aborted = false;
};

// A QMap iterates in key order, so the text does not depend on the order of the properties in the
// reply: size=8 and permissions=RDNVCK give "name|permissions=RDNVCK,size=8". An entry without
// properties gives just "name|".
QString entryText(const QString &name, const QMap<QString, QString> &properties)
{
    QStringList pairs;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    }
    return name + QLatin1Char('|') + pairs.join(QLatin1Char(','));
}

// Connects before the job is started, with the job as context object, so the handlers go away with
// it. The listing is held by plain pointer and has to stay alive for as long as the job can emit.
void record(PropfindJob *job, Listing *listing)
{
    QObject::connect(job, &PropfindJob::directoryListingIterated, job,
        [listing](const QString &name, const QMap<QString, QString> &properties) { listing->events.append(entryText(name, properties)); });
    QObject::connect(job, &PropfindJob::directoryListingSubfolders, job, [listing](const QStringList &items) {
        listing->events.append(QStringLiteral("subfolders"));
        listing->subfolders = items;
    });
    // The sizes are copied here because the job deletes itself after finishing; once runToEnd has
    // returned true there is no job left to ask.
    QObject::connect(job, &PropfindJob::finishedWithoutError, job, [job, listing] {
        listing->events.append(QStringLiteral("ok"));
        listing->sizes = job->sizes();
    });
    QObject::connect(job, &PropfindJob::finishedWithError, job, [listing] { listing->events.append(QStringLiteral("error")); });
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, job, [job, listing] {
        listing->finishedSignals++;
        listing->aborted = job->aborted();
    });
}

/** Starts the job and waits until it has deleted itself. */
bool runToEnd(AbstractNetworkJob *job)
{
    // The pointer turns null when the job object is destroyed, which is the condition waited for.
    // A true result therefore means that the job is gone: callers have to collect what they need
    // in signal handlers and must not touch the job afterwards. False means that it was still
    // alive at the time limit.
    QPointer<AbstractNetworkJob> alive(job);
    job->start();
    return QTest::qWaitFor([&] { return alive.isNull(); }, waitMs);
}

// Binds the two prefixes that the fragments from response() and propstat() rely on: d for DAV: and
// x for the private namespace. A fragment with another prefix must declare it itself.
QByteArray multistatus(const QByteArray &responses)
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:x=\"" + QByteArray(privateNamespace) + "\">" + responses
        + "</d:multistatus>";
}

// The href goes in unescaped, which lets a row place an element or an entity reference inside it.
// Several propstat blocks can be passed by joining them.
QByteArray response(const QByteArray &href, const QByteArray &propstats)
{
    return "<d:response><d:href>" + href + "</d:href>" + propstats + "</d:response>";
}

// The status line is a parameter because the parser decides by it whether the block's properties
// count; see the 404, 425 and HTTP/1.0 rows of parsesReplies_data.
QByteArray propstat(const QByteArray &props, const QByteArray &status = "HTTP/1.1 200 OK")
{
    return "<d:propstat><d:prop>" + props + "</d:prop><d:status>" + status + "</d:status></d:propstat>";
}

/** A body of a few hundred bytes whose entities expand to about 3 GB. */
QByteArray entityExpansionBody()
{
    // The innermost entity holds 17 characters and each further level repeats the one below it ten
    // times: l1 stands for 170 characters, l2 for 1,700, and l9 for 17 followed by nine zeros.
    QByteArray body = "<?xml version=\"1.0\"?><!DOCTYPE d:multistatus [<!ENTITY l0 \"laughing out loud\">";
    for (int i = 1; i <= 9; ++i) {
        body += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            body += "&l" + QByteArray::number(i - 1) + ';';
        }
        body += "\">";
    }
    // The outermost entity is used twice, in the href and in a property value, so that neither
    // place may expand it.
    return body + "]>" + multistatus(response("/dav/&l9;", propstat("<d:getetag>&l9;</d:getetag>")));
}

// Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is freed,
// so the difference of two readings shows only growth beyond the earlier peak, including memory
// already released again.
qint64 peakResidentKiB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A new pixmap has undefined content until it is filled, and the avatar tests compare colours.
QPixmap filledPixmap(int width, int height, const QColor &color)
{
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

// Runs network jobs against a server in the same process and checks both sides: what the server
// recorded and what the job signalled. Each test gets a new server, account and served directory
// from init(), and cleanup() takes them down in a fixed order. A test either puts files into the
// directory or sets a canned reply for a path, runs the job until it has deleted itself, and then
// compares. Since the job is gone by then, results are gathered in handlers connected before the
// start.
class TestDavJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    std::unique_ptr<Account> _account;
    std::unique_ptr<QTemporaryDir> _tree;

    // Replaces the account of the running test, so it has to be called before any job is created
    // on it. The server must exist already; init() starts it first.
    void makeAccount(bool tls) { _account = VXS::Test::makeTestAccount(*_server, tls); }

    /** Runs a PROPFIND of the path below the account URL. */
    Listing listing(const QString &path, PropfindJob::Depth depth, const QList<QByteArray> &properties = {"getetag"})
    {
        // The handlers connected by record() write into this local while runToEnd spins the event
        // loop, and the filled copy is returned afterwards.
        Listing result;
        auto *job = new PropfindJob(_account.get(), _account->url(), path, depth);
        job->setProperties(properties);
        record(job, &result);
        // A timeout becomes an event of its own, so the caller's comparison of the event list
        // fails and shows the reason without a separate check.
        if (!runToEnd(job)) {
            result.events.append(QStringLiteral("still running"));
        }
        return result;
    }

    // Matches the path exactly, query excluded, and returns copies. Callers that need one request
    // take value(0), which yields a default-constructed request when nothing matched, so that a
    // missing request shows up as a failed comparison rather than an out-of-range access.
    QList<RecordedRequest> requestsTo(const QString &path) const
    {
        QList<RecordedRequest> found;
        for (const auto &request : _server->requests()) {
            if (request.path == path) {
                found.append(request);
            }
        }
        return found;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so canned replies,
    // faults and recorded requests do not carry over. The account comes last because it is made
    // from the running server.
    void init()
    {
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        _tree = std::make_unique<QTemporaryDir>();
        QVERIFY(_tree->isValid());
        _server->serveDirectory(davPrefix, _tree->path());
        makeAccount(false);
    }

    // The order matters: the account goes first, while its server still exists, and the served
    // directory goes last, after the server that reads from it.
    void cleanup()
    {
        _account.reset();
        // One turn of the event loop lets deletions and events queued by the account's end be
        // handled before the server disappears.
        QTest::qWait(0);
        _server.reset();
        _tree.reset();
    }

    // Pins the exact bytes and headers of the request, first with properties and then without any.
    void propfindSendsTheGoldenBody()
    {
        VXS::Test::LogCapture log;
        auto *job = new PropfindJob(_account.get(), _account->url(), davPrefix, PropfindJob::Depth::One);
        job->setProperties({"resourcetype", "getetag", privateProperty("id"), "urn:example:tree:ns:size"});
        QVERIFY(runToEnd(job));

        const auto sent = requestsTo(davPrefix);
        // Exactly one request: a repeat or a detour would show here.
        QCOMPARE(sent.size(), 1);
        // The comparison is byte for byte, so whitespace and the final line feed count. A
        // deliberate change to the request body needs the data file changed with it.
        QFile golden(QStringLiteral(VX_TEST_DATA_DIR "/libsync/propfind-body.xml"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(sent.first().body, golden.readAll());
        QCOMPARE(sent.first().method, QByteArray("PROPFIND"));
        QCOMPARE(sent.first().header("Depth"), QByteArray("1"));
        QCOMPARE(sent.first().header("Prefer"), QByteArray("return=minimal"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("text/xml; charset=utf-8"));

        // No properties: a warning, and still a request with an empty prop element.
        auto *empty = new PropfindJob(_account.get(), _account->url(), davPrefix, PropfindJob::Depth::Zero);
        QVERIFY(runToEnd(empty));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Propfind with no properties!")));
        // The server still holds the first job's request for the same path, hence last() and not
        // first().
        QCOMPARE(requestsTo(davPrefix).last().body,
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop></d:prop></d:propfind>\n"));
        QCOMPARE(requestsTo(davPrefix).last().header("Depth"), QByteArray("0"));
    }

    void listsTheServerTree_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    void listsTheServerTree()
    {
        QFETCH(bool, tls);
        // Drops the plain account made by init() and goes on with one for the scheme of this row.
        makeAccount(tls);
        // The file sizes are picked up again below: 5 bytes in the subfolder and 3 beside it make
        // 8 for Docs, since a folder's size covers everything beneath it.
        VX_WRITE_FILE(_tree->filePath(QStringLiteral("Docs/sub dir/x.txt")), "12345");
        VX_WRITE_FILE(_tree->filePath(QStringLiteral("Docs/a.txt")), "abc");

        const Listing l = listing(QStringLiteral("dav/Docs"), PropfindJob::Depth::One,
            {"resourcetype", privateProperty("permissions"), privateProperty("size"), "getcontentlength"});
        // Entry names have no trailing slash, even for folders, while the subfolder list and the
        // keys of the size table keep it. Folders report no getcontentlength, and a file has an
        // empty resourcetype.
        QCOMPARE(l.events,
            (QStringList{QStringLiteral("/dav/Docs|permissions=RDNVCK,resourcetype=<collection></collection>,size=8"),
                QStringLiteral("/dav/Docs/a.txt|getcontentlength=3,permissions=RDNVW,resourcetype=,size=3"),
                QStringLiteral("/dav/Docs/sub dir|permissions=RDNVCK,resourcetype=<collection></collection>,size=5"),
                QStringLiteral("subfolders"), QStringLiteral("ok")}));
        // The listed folder itself is part of the subfolder list, so a caller that descends into
        // it has to leave that one out.
        QCOMPARE(l.subfolders, (QStringList{QStringLiteral("/dav/Docs/"), QStringLiteral("/dav/Docs/sub dir/")}));
        QCOMPARE(l.sizes.value(QStringLiteral("/dav/Docs/sub dir/")), 5);
        QCOMPARE(l.sizes.value(QStringLiteral("/dav/Docs/a.txt")), 3);
        QCOMPARE(l.finishedSignals, 1);
        // Confirms from the server's side that the row really used the intended transport.
        QCOMPARE(requestsTo(QStringLiteral("/dav/Docs")).value(0).tls, tls);
    }

    // Each row is one canned reply and the events it must lead to. An empty "logged" column means
    // that the log is not checked, not that it must be empty.
    void parsesReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("logged");

        const QByteArray etag = propstat("<d:getetag>\"e1\"</d:getetag>");
        const QByteArray plain = multistatus(response("/dav/Docs/", etag));
        // Shared by the rows that write the same document in another way, which makes plain that
        // the spelling must not change the result.
        const QStringList plainOk{QStringLiteral("/dav/Docs|getetag=\"e1\""), QStringLiteral("subfolders"), QStringLiteral("ok")};
        // A lone "error" also states that no entry was delivered before the reply was refused.
        const QStringList refused{QStringLiteral("error")};
        QTest::newRow("207") << 207 << xmlType << plain << plainOk << QString();
        QTest::newRow("200 refused") << 200 << xmlType << plain << refused << QString();
        QTest::newRow("charset in capitals") << 207 << QByteArray("application/xml; charset=UTF-8") << plain << refused
                                             << QStringLiteral("Unexpected ContentTypeHeader:");
        QTest::newRow("text/xml") << 207 << QByteArray("text/xml; charset=utf-8") << plain << refused << QStringLiteral("Unexpected ContentTypeHeader:");
        // Text after the expected charset is tolerated, whereas a different case or main type is
        // not.
        QTest::newRow("further parameters") << 207 << QByteArray("application/xml; charset=utf-8; x=y") << plain << plainOk << QString();
        QTest::newRow("full URL href") << 207 << xmlType << multistatus(response("http://127.0.0.1/dav/Docs/", etag)) << refused
                                       << QStringLiteral("Invalid href");
        // Entries are signalled while the reply is being parsed, so the valid first one has
        // already gone out when the second href ends the job with an error. Receivers have to
        // treat entries as provisional until the job finishes.
        QTest::newRow("foreign href") << 207 << xmlType << multistatus(response("/dav/Docs/", etag) + response("/elsewhere/x", etag))
                                      << QStringList{QStringLiteral("/dav/Docs|getetag=\"e1\""), QStringLiteral("error")}
                                      << QStringLiteral("Invalid href");
        // A sibling whose name merely begins with the listed folder's is outside it.
        QTest::newRow("sibling with the same start") << 207 << xmlType << multistatus(response("/dav/Docs2/", etag)) << refused
                                                     << QStringLiteral("Invalid href");
        // A refused block drops its properties but not the entry: the second resource has nothing
        // else and still appears, as "/dav/Docs/a|" with an empty property map.
        QTest::newRow("404 propstat contributes nothing")
            << 207 << xmlType
            << multistatus(response("/dav/Docs/", etag + propstat("<x:id>7</x:id>", "HTTP/1.1 404 Not Found"))
                   + response("/dav/Docs/a", propstat("<x:id>8</x:id>", "HTTP/1.1 404 Not Found")))
            << QStringList{QStringLiteral("/dav/Docs|getetag=\"e1\""), QStringLiteral("/dav/Docs/a|"), QStringLiteral("subfolders"),
                   QStringLiteral("ok")}
            << QString();
        // The protocol version counts as well as the code: 425 under HTTP/1.1 supplies id=7, while
        // 200 under HTTP/1.0 supplies nothing.
        QTest::newRow("425 accepted, HTTP/1.0 not")
            << 207 << xmlType
            << multistatus(response("/dav/Docs/", propstat("<x:id>7</x:id>", "HTTP/1.1 425 Too Early"))
                   + response("/dav/Docs/a", propstat("<x:id>8</x:id>", "HTTP/1.0 200 OK")))
            << QStringList{QStringLiteral("/dav/Docs|id=7"), QStringLiteral("/dav/Docs/a|"), QStringLiteral("subfolders"), QStringLiteral("ok")}
            << QString();
        // A server may split an entry's properties over several accepted propstats.
        QTest::newRow("two accepted propstats")
            << 207 << xmlType << multistatus(response("/dav/Docs/", etag + propstat("<x:id>7</x:id><x:size>4</x:size>")))
            << QStringList{QStringLiteral("/dav/Docs|getetag=\"e1\",id=7,size=4"), QStringLiteral("subfolders"), QStringLiteral("ok")}
            << QString();
        // Elements inside a property are written back as text without their prefix, and an empty
        // element gets separate start and end tags, so <d:collection/> becomes
        // <collection></collection>.
        QTest::newRow("nested content")
            << 207 << xmlType
            << multistatus(response("/dav/Docs/", propstat("<d:resourcetype><d:collection/></d:resourcetype>"
                                                           "<x:checksums><x:checksum>SHA1:ab</x:checksum></x:checksums>")))
            << QStringList{QStringLiteral("/dav/Docs|checksums=<checksum>SHA1:ab</checksum>,resourcetype=<collection></collection>"),
                   QStringLiteral("subfolders"), QStringLiteral("ok")}
            << QString();
        // Namespaces as a namespace-aware reader resolves them; "d" means DAV: even undeclared.
        const QByteArray etagResponse = "<d:response><d:href>/dav/Docs/</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag></d:prop>"
                                        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        QTest::newRow("default namespace")
            << 207 << xmlType
            << QByteArray("<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\"><response><href>/dav/Docs/</href><propstat><prop>"
                          "<getetag>\"e1\"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>")
            << plainOk << QString();
        QTest::newRow("d undeclared") << 207 << xmlType << QByteArray("<?xml version=\"1.0\"?><d:multistatus>" + etagResponse + "</d:multistatus>")
                                      << plainOk << QString();
        // An explicit binding of d wins over the fallback used when it is undeclared, so the
        // elements are no longer DAV: ones and the reply is not recognised.
        QTest::newRow("d bound elsewhere") << 207 << xmlType
                                           << QByteArray("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"urn:other\">" + etagResponse + "</d:multistatus>")
                                           << refused << QStringLiteral("ERROR no WebDAV response?");
        // The leniency towards an undeclared prefix covers d alone; with y the whole reply fails.
        QTest::newRow("undeclared prefix") << 207 << xmlType << multistatus(response("/dav/Docs/", propstat("<y:getetag>1</y:getetag>"))) << refused
                                           << QStringLiteral("ERROR");
        QTest::newRow("prefix declared on the property")
            << 207 << xmlType << multistatus(response("/dav/Docs/", propstat("<z:getetag xmlns:z=\"DAV:\"><z:a/>\"e1\"</z:getetag>")))
            << QStringList{QStringLiteral("/dav/Docs|getetag=<a></a>\"e1\""), QStringLiteral("subfolders"), QStringLiteral("ok")} << QString();
        // The value is put together from three pieces: the CDATA section gives "e with its opening
        // quote, &#49; is the digit 1 and &quot; the closing quote, which makes the same "e1" as
        // in the plain reply.
        QTest::newRow("CDATA and references") << 207 << xmlType
                                              << multistatus(response("/dav/Docs/", propstat("<d:getetag><![CDATA[\"e]]>&#49;&quot;</d:getetag>")))
                                              << plainOk << QString();
        // The byte E9 is é in ISO-8859-1 but not valid UTF-8 at this place. The HTTP header says
        // utf-8, so the row passes only if the encoding in the XML declaration decides.
        QTest::newRow("declared encoding")
            << 207 << xmlType
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/dav/Docs/</d:href>"
                          "<d:propstat><d:prop><d:displayname>caf\xe9</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                          "</d:response></d:multistatus>")
            << QStringList{QStringLiteral("/dav/Docs|displayname=caf\u00e9"), QStringLiteral("subfolders"), QStringLiteral("ok")} << QString();
        // Line breaks and indentation between the reply's elements belong to no value; inside a property they are its content.
        QTest::newRow("pretty-printed")
            << 207 << xmlType
            << QByteArray("<?xml version=\"1.0\"?>\n<d:multistatus xmlns:d=\"DAV:\" xmlns:x=\"" + QByteArray(privateNamespace)
                   + "\">\n <d:response>\n  <d:href>/dav/Docs/</d:href>\n  <d:propstat>\n   <d:prop>\n    <d:getetag>\"e1\"</d:getetag>\n"
                     "    <x:checksums>\n     <x:checksum>SHA1:ab</x:checksum>\n    </x:checksums>\n   </d:prop>\n"
                     "   <d:status>HTTP/1.1 200 OK</d:status>\n  </d:propstat>\n </d:response>\n</d:multistatus>\n")
            << QStringList{QStringLiteral("/dav/Docs|checksums=\n     <checksum>SHA1:ab</checksum>\n    ,getetag=\"e1\""), QStringLiteral("subfolders"),
                   QStringLiteral("ok")}
            << QString();
        // A path must be plain text; markup inside it makes the reply fail instead of being
        // skipped.
        QTest::newRow("element inside href") << 207 << xmlType << multistatus(response("/dav/<d:b/>Docs/", etag)) << refused << QString();
        QTest::newRow("no multistatus") << 207 << xmlType << QByteArray("<?xml version=\"1.0\"?><d:other xmlns:d=\"DAV:\"/>") << refused
                                        << QStringLiteral("ERROR no WebDAV response?");
        QTest::newRow("empty body") << 207 << xmlType << QByteArray() << refused << QStringLiteral("ERROR");
        // The XML declaration written by multistatus() is 21 characters long. Cutting it off lets
        // the row put its own declaration and the DOCTYPE in front; a change to that declaration's
        // text has to be followed here.
        QTest::newRow("doctype") << 207 << xmlType << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x>" + plain.mid(21)) << refused
                                 << QStringLiteral("ERROR");
    }

    void parsesReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, events);
        QFETCH(QString, logged);
        // The path is the one requested, without a trailing slash, although the hrefs in the
        // bodies have one. Nothing named Docs is in the served directory, so the canned reply is
        // the sole source.
        _server->setReply("PROPFIND", QStringLiteral("/dav/Docs"), HttpResponse::make(status, body, contentType));
        // Created before the job runs, because the warnings are issued while the reply is being
        // handled.
        VXS::Test::LogCapture log;
        const Listing l = listing(QStringLiteral("dav/Docs"), PropfindJob::Depth::One);
        QCOMPARE(l.events, events);
        // Holds for accepted and refused replies alike: one finishing signal per job.
        QCOMPARE(l.finishedSignals, 1);
        if (!logged.isEmpty()) {
            QVERIFY2(log.contains(QtWarningMsg, logged), qPrintable(log.dump()));
        }
    }

    // A size that is no number must not spoil the listing. The entry is merely left out of the
    // size table and the job still ends with "ok".
    void readsSizes()
    {
        const QByteArray body = multistatus(response("/dav/Docs/", propstat("<x:size>12</x:size>")) + response("/dav/Docs/e/", propstat("<x:size></x:size>"))
            + response("/dav/Docs/f", propstat("<size xmlns=\"urn:other\">12a</size>")) + response("/dav/Docs/g", propstat("<size xmlns=\"urn:other\">-3</size>")));
        _server->setReply("PROPFIND", QStringLiteral("/dav/Docs"), HttpResponse::make(207, body, xmlType));
        const Listing l = listing(QStringLiteral("dav/Docs"), PropfindJob::Depth::One);
        QCOMPARE(l.events.last(), QStringLiteral("ok"));
        // Comparing the whole table also proves what is absent: the empty value and "12a" leave no
        // key, while -3 is stored as it is. That last one comes from a foreign namespace, so the
        // property is found by its local name.
        QCOMPARE(l.sizes, (QHash<QString, qint64>{{QStringLiteral("/dav/Docs/"), 12}, {QStringLiteral("/dav/Docs/g"), -3}}));
    }

    void cutInTheSecondResponse()
    {
        const QByteArray first = response("/dav/Docs/", propstat("<d:getetag>\"e1\"</d:getetag>"));
        const QByteArray body = multistatus(first + response("/dav/Docs/a", propstat("<d:getetag>\"e2\"</d:getetag>")));
        _server->setReply("PROPFIND", QStringLiteral("/dav/Docs"), HttpResponse::make(207, body, xmlType));
        // The cut falls 30 bytes into the second response: 12 for <d:response>, 8 for <d:href> and
        // 10 for "/dav/Docs/", just before the final "a". The first response is complete by then.
        _server->addFault("PROPFIND", QStringLiteral("/dav/Docs"), HttpResponse::Fault::TruncateBody, 1, body.indexOf(first) + first.size() + 30);
        VXS::Test::LogCapture log;
        const Listing l = listing(QStringLiteral("dav/Docs"), PropfindJob::Depth::One);
        // The complete entry was delivered before the missing end was noticed. What must not
        // follow is the subfolder list or an "ok".
        QCOMPARE(l.events, (QStringList{QStringLiteral("/dav/Docs|getetag=\"e1\""), QStringLiteral("error")}));
        QCOMPARE(l.finishedSignals, 1);
    }

    void depthZeroDeliversOneEntry()
    {
        const QByteArray etag = propstat("<d:resourcetype><d:collection/></d:resourcetype>");
        // Four responses to a request for one, as from a server that ignores the depth: three
        // folders and a file.
        const QByteArray body = multistatus(response("/dav/Docs/", etag) + response("/dav/Docs/a/", etag) + response("/dav/Docs/b/", etag)
            + response("/dav/Docs/c", propstat("<d:resourcetype/>")));
        _server->setReply("PROPFIND", QStringLiteral("/dav/Docs"), HttpResponse::make(207, body, xmlType));
        VXS::Test::LogCapture log;
        const Listing l = listing(QStringLiteral("dav/Docs"), PropfindJob::Depth::Zero);
        // Only the first response is passed on as an entry; the others are dropped with a warning
        // each.
        QCOMPARE(l.events, (QStringList{QStringLiteral("/dav/Docs|resourcetype=<collection></collection>"), QStringLiteral("subfolders"), QStringLiteral("ok")}));
        // The subfolder list is not cut down to the requested depth: all three folders are in it,
        // and only the file is missing.
        QCOMPARE(l.subfolders, (QStringList{QStringLiteral("/dav/Docs/"), QStringLiteral("/dav/Docs/a/"), QStringLiteral("/dav/Docs/b/")}));
        // Four responses less the one that was asked for make three warnings, each paired with one
        // failed ENSURE.
        QCOMPARE(log.count(QStringLiteral("Received superfluous directory listing for depth 0 propfind")), 3);
        QCOMPARE(log.count(QStringLiteral("ENSURE: \"counter == 1\"")), 3);
    }

    // Drives the parser directly, without job or server, so that the memory measured is not mixed
    // with network buffers.
    void entityExpansionIsRefusedCheaply()
    {
        VXS::Test::LogCapture log;
        LsColXMLParser parser;
        int entries = 0;
        connect(&parser, &LsColXMLParser::directoryListingIterated, this, [&entries] { entries++; });
        // Taken right before parsing. The allowed growth is 32 * 1024 KiB, that is 32 MiB, which
        // leaves room for ordinary parser buffers but not for expanded text.
        const qint64 peakBefore = peakResidentKiB();
        QVERIFY(!parser.parse(entityExpansionBody(), nullptr, QStringLiteral("/dav")));
        // Expanding even one of the entities once would take some hundred MiB.
        QCOMPARE_LT(peakResidentKiB() - peakBefore, 32 * 1024);
        QCOMPARE(entries, 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ERROR")));
    }

    void requestEtagJob_data()
    {
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QString>("expected");
        // Three things are stripped from the tag: the weak marker W/, the quotes and the -gzip
        // ending, leaving abc.
        QTest::newRow("weak gzip") << QByteArray("W/\"abc-gzip\"") << QStringLiteral("abc");
        // An empty tag counts as a failure of the job: the test derives from the empty expectation
        // that the job is aborted and logs a failed ENSURE.
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void requestEtagJob()
    {
        QFETCH(QByteArray, etag);
        QFETCH(QString, expected);
        _server->setReply("PROPFIND", QStringLiteral("/dav/f"),
            HttpResponse::make(207, multistatus(response("/dav/f", propstat("<d:getetag>" + etag + "</d:getetag>"))), xmlType));
        VXS::Test::LogCapture log;
        auto *job = new RequestEtagJob(_account.get(), _account->url(), QStringLiteral("dav/f"));
        // A value that neither row expects, so that a signal which does not arrive is told apart
        // from an empty tag.
        QString seen = QStringLiteral("unset");
        Listing l;
        record(job, &l);
        // Reads the tag inside the signal, while the job still exists.
        connect(job, &AbstractNetworkJob::finishedSignal, this, [job, &seen] { seen = job->etag(); });
        QVERIFY(runToEnd(job));
        QCOMPARE(seen, expected);
        QCOMPARE(l.finishedSignals, 1);
        QCOMPARE(l.aborted, expected.isEmpty());
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("ENSURE: \"!_etag.isEmpty()\"")), expected.isEmpty());
        QCOMPARE(requestsTo(QStringLiteral("/dav/f")).value(0).header("Depth"), QByteArray("0"));
    }

    void formBodies_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("contentType");
        // The encoded form of the argument "a key" = "x&y". The space becomes %20 rather than a
        // plus sign, and the ampersand becomes %26 so that it does not start a second argument.
        const QByteArray form = "a%20key=x%26y";
        // GET and DELETE carry the arguments in the URL, with an empty body and no content type;
        // the verbs in the loop below carry the same text as their body.
        QTest::newRow("GET") << QByteArray("GET") << QByteArray() << QString::fromLatin1(form) << QByteArray();
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray() << QString::fromLatin1(form) << QByteArray();
        for (const char *verb : {"POST", "PUT", "PATCH"}) {
            QTest::newRow(verb) << QByteArray(verb) << form << QString() << QByteArray("application/x-www-form-urlencoded; charset=UTF-8");
        }
    }

    void formBodies()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        QFETCH(QString, query);
        QFETCH(QByteArray, contentType);
        // The star answers each verb of the table with the same empty 200 reply, so the rows
        // differ only in what was sent.
        _server->setReply("*", QStringLiteral("/form"), HttpResponse::make(200));
        QVERIFY(runToEnd(new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("form"), verb,
            SimpleNetworkJob::UrlQuery{{QStringLiteral("a key"), QStringLiteral("x&y")}})));
        // Without arguments nothing is added.
        QVERIFY(runToEnd(new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("form"), verb, SimpleNetworkJob::UrlQuery{})));

        const auto sent = requestsTo(QStringLiteral("/form"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].method, verb);
        QCOMPARE(sent[0].body, body);
        QCOMPARE(sent[0].query, query);
        QCOMPARE(sent[0].header("Content-Type"), contentType);
        // The second request had no arguments. Both body and query must be empty for each verb,
        // and not even a content type may be announced.
        QCOMPARE(sent[1].bodySize, 0);
        QCOMPARE(sent[1].query, QString());
        QVERIFY(!sent[1].hasHeader("Content-Type"));
    }

    void jsonAndDeviceBodies()
    {
        _server->setReply("*", QStringLiteral("/body"), HttpResponse::make(200));
        // QJsonObject keeps its keys sorted, so "n" is written before "name" whatever the order
        // here.
        const QJsonObject object{{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("n"), 2}};
        QVERIFY(runToEnd(new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("body"), "POST", object)));

        // Created without a parent: the job takes over the device, so the test must not delete it.
        // The guarded pointer shows when that has happened.
        auto *device = new QBuffer;
        device->setData("raw");
        device->open(QIODevice::ReadOnly);
        QPointer<QBuffer> watched(device);
        auto *job = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("body"), "PUT", device);
        QVERIFY(runToEnd(job));
        // The device went with the job.
        QVERIFY(watched.isNull());

        const auto sent = requestsTo(QStringLiteral("/body"));
        QCOMPARE(sent.size(), 2);
        // The indented form is part of what is checked; the following line looks for the line
        // break and four spaces that the compact form would lack.
        QCOMPARE(sent[0].body, QJsonDocument(object).toJson(QJsonDocument::Indented));
        QVERIFY(sent[0].body.contains("\n    \"n\": 2"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent[1].body, QByteArray("raw"));
    }

    void jobDeletedBeforeItsRequestStarted_data()
    {
        QTest::addColumn<bool>("abortedFirst");
        QTest::newRow("deleted") << false;
        // As a page does with its listings when it goes: abort, then delete.
        QTest::newRow("aborted, then deleted") << true;
    }
    void jobDeletedBeforeItsRequestStarted()
    {
        QFETCH(bool, abortedFirst);
        // The access manager starts a request from the event loop and reads its body then,
        // even when the reply was aborted before: the body must outlive the job until then.
        auto *device = new QBuffer;
        device->setData("raw");
        device->open(QIODevice::ReadOnly);
        QPointer<QBuffer> watched(device);
        auto *job = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("body"), "PUT", device);
        // No event loop runs between this call and the delete below, so the request has been
        // queued but its body has not been read yet.
        job->start();
        if (abortedFirst) {
            job->abort();
        }
        delete job;
        // The device may not be owned by the job alone: directly after the delete it must still
        // exist for the pending request.
        QVERIFY(!watched.isNull());
        // Now the event loop runs, and the device has to be released once the request no longer
        // needs it; otherwise each job dropped early would leak its body.
        QTRY_VERIFY(watched.isNull());
    }

    void replyHooksRunForEveryRetry()
    {
        // The cast is unchecked and relies on the test account carrying TestCredentials; an
        // account with other credentials must not be used here.
        static_cast<VXS::Test::TestCredentials *>(_account->credentials())->setValidOnAuthenticationError(false);
        // The refusal is permanent, so every attempt ends in 401 and the job runs through all its
        // retries.
        _server->setReply("*", QStringLiteral("/denied"),
            HttpResponse::make(401, "denied").setHeader("WWW-Authenticate", "Bearer realm=\"test\""));
        auto *job = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("denied"), "GET", QByteArray());
        // Spent replies are freed between retries and their addresses come back, so a
        // fresh reply is told apart by a mark the hook leaves on it, not by its pointer.
        int first = 0;
        int reused = 0;
        int second = 0;
        // Counts each call and checks for the mark before setting it. A reply handed to the hook a
        // second time would already be marked and raise the reused counter.
        job->addNewReplyHook([&first, &reused](QNetworkReply *reply) {
            first++;
            if (reply->property("hooked").toBool())
                reused++;
            reply->setProperty("hooked", true);
        });
        job->addNewReplyHook([&second](QNetworkReply *) { second++; });
        QVERIFY(runToEnd(job));
        // Six requests are the first attempt and five retries. Both hooks must have run for each
        // of them, so a second hook does not replace the first.
        QCOMPARE(requestsTo(QStringLiteral("/denied")).size(), 6);
        QCOMPARE(first, 6);
        QCOMPARE(reused, 0);
        QCOMPARE(second, 6);
    }

    void mkcolSendsItsHeadersInOrder()
    {
        // The extra headers are given as B, A and expected on the wire as A, B: they go out sorted
        // by name and not in the order of the caller.
        auto *job = new MkColJob(_account.get(), _account->url(), QStringLiteral("dav/new"), {{"B-Extra", "2"}, {"A-Extra", "1"}});
        int ok = 0;
        connect(job, &MkColJob::finishedWithoutError, this, [&ok] { ok++; });
        QVERIFY(runToEnd(job));
        QCOMPARE(ok, 1);
        // The canned replies play no part here; the server really creates the folder in the served
        // directory, which is also why the second attempt is refused.
        QVERIFY(QFileInfo(_tree->filePath(QStringLiteral("new"))).isDir());

        const RecordedRequest sent = requestsTo(QStringLiteral("/dav/new")).value(0);
        QCOMPARE(sent.method, QByteArray("MKCOL"));
        QStringList names;
        for (const auto &header : sent.headers) {
            // Only the headers set for this job are compared. The rest come from the network
            // library and could differ between its versions.
            if (header.first == "Content-Length" || header.first.endsWith("-Extra")) {
                names.append(QString::fromLatin1(header.first));
            }
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Content-Length"), QStringLiteral("A-Extra"), QStringLiteral("B-Extra")}));
        QCOMPARE(sent.header("Content-Length"), QByteArray("0"));

        // A second MKCOL of the same path fails, with its reply.
        auto *again = new MkColJob(_account.get(), _account->url(), QStringLiteral("dav/new"), {});
        int status = 0;
        connect(again, &MkColJob::finishedWithError, this, [&status](QNetworkReply *reply) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        });
        QVERIFY(runToEnd(again));
        // WebDAV answers MKCOL on an existing path with 405, and the error signal has to hand over
        // the reply from which the caller can read that.
        QCOMPARE(status, 405);
    }

    void entityExistsReportsTheReply()
    {
        VX_WRITE_FILE(_tree->filePath(QStringLiteral("here.txt")), "x");
        QList<int> statuses;
        // Only the first file was written, so the two paths give one hit and one miss.
        for (const QString &path : {QStringLiteral("dav/here.txt"), QStringLiteral("dav/gone.txt")}) {
            auto *job = new EntityExistsJob(_account.get(), _account->url(), path);
            connect(job, &EntityExistsJob::exists, this,
                [&statuses](QNetworkReply *reply) { statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()); });
            QVERIFY(runToEnd(job));
        }
        // The signal named exists is emitted for the missing file too. A receiver has to look at
        // the status of the reply and may not take the signal itself as a yes.
        QCOMPARE(statuses, (QList<int>{200, 404}));
        QCOMPARE(requestsTo(QStringLiteral("/dav/here.txt")).value(0).method, QByteArray("HEAD"));
    }

    void avatars()
    {
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(filledPixmap(8, 8, Qt::red).save(&buffer, "PNG"));
        // The max-age value permits the reply to be stored, which the cache check at the end of
        // the test depends on.
        _server->setReply("GET", QStringLiteral("/remote.php/dav/avatars/u1/128.png"),
            HttpResponse::make(200, png, "image/png").setHeader("Cache-Control", "max-age=3600"));

        QList<QPixmap> received;
        // No reply is set up for u2, so the loop covers a found and a missing picture. The signal
        // comes in both cases, with a null pixmap for the missing one.
        for (const QString &user : {QStringLiteral("u1"), QStringLiteral("u2")}) {
            auto *job = new AvatarJob(_account.get(), user, 128);
            connect(job, &AvatarJob::avatarPixmap, this, [&received](const QPixmap &avatar) { received.append(avatar); });
            QVERIFY(runToEnd(job));
        }
        QCOMPARE(received.size(), 2);
        // The picture arrives in the size the server sent, although 128 was requested; the job
        // does not scale it.
        QCOMPARE(received[0].size(), QSize(8, 8));
        QVERIFY(received[1].isNull()); // the server answered 404
        QCOMPARE(requestsTo(QStringLiteral("/remote.php/dav/avatars/u2/128.png")).size(), 1);

        // The picture was kept in the account's network cache.
        QDirIterator cached(_account->cacheDirectory() + QStringLiteral("/network"), QDir::Files, QDirIterator::Subdirectories);
        // One file anywhere below the directory is enough, so the test does not depend on how the
        // cache arranges its files.
        QVERIFY(cached.hasNext());
    }

    void circularAvatar()
    {
        // The input is deliberately not square. The result is a square with the longer side, 100,
        // as its edge, and the picture sits at its top without being stretched or centred.
        const QImage avatar = AvatarJob::makeCircularAvatar(filledPixmap(100, 60, Qt::red)).toImage();
        QCOMPARE(avatar.size(), QSize(100, 100));
        // The picture covers rows 0 to 59, so each pixel of the remaining 40 rows has to be fully
        // transparent.
        for (int y = 60; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                QCOMPARE(qAlpha(avatar.pixel(x, y)), 0);
            }
        }
        // The circle has its centre at (50, 50) and a radius of 50. This point is 20 away from the
        // centre and lies on the picture, whereas the corner (0, 0) is about 71 away and is cut
        // off.
        QCOMPARE(avatar.pixelColor(50, 30), QColor(Qt::red));
        QCOMPARE(qAlpha(avatar.pixel(0, 0)), 0); // outside the circle
    }

    void privateLink()
    {
        VX_WRITE_FILE(_tree->filePath(QStringLiteral("f.txt")), "x");
        QObject target;
        QList<QUrl> links;
        const auto remember = [&links](const QUrl &url) { links.append(url); };

        // The account has not announced private links yet, so the call must do nothing: no job
        // below the target, no request and no link.
        fetchPrivateLinkUrl(_account.get(), _account->url(), QStringLiteral("dav/f.txt"), &target, remember);
        QVERIFY(!target.findChild<PropfindJob *>());
        // Gives a request that was merely queued time to reach the server before its absence is
        // checked.
        QTest::qWait(50);
        QVERIFY(_server->requests().isEmpty());

        const QVariantMap files{{QStringLiteral("privateLinks"), true}};
        // The account takes only capabilities that announce spaces.
        const QVariantMap spaces{{QStringLiteral("enabled"), true}};
        _account->setCapabilities(Capabilities(_account->url(), {{QStringLiteral("files"), files}, {QStringLiteral("spaces"), spaces}}));
        fetchPrivateLinkUrl(_account.get(), _account->url(), QStringLiteral("dav/f.txt"), &target, remember);
        // The function returns no job, but the job is a child of the target object and can be
        // found there. This works only before the event loop runs and the job finishes.
        auto *job = target.findChild<PropfindJob *>();
        QVERIFY(job);
        QCOMPARE(job->timeoutSec(), std::chrono::seconds(10));
        // The child disappears when the job deletes itself, which serves as the sign that it is
        // done; the callback must have been called exactly once by then.
        QVERIFY(QTest::qWaitFor([&] { return !target.findChild<PropfindJob *>(); }, waitMs));
        QCOMPARE(links.size(), 1);
        // The account URL ends with a slash, so "f/" can be appended directly. The rest of the
        // link is chosen by the server and is left open.
        QVERIFY2(links.first().toString().startsWith(_account->url().toString() + QStringLiteral("f/")), qPrintable(links.first().toString()));
        const RecordedRequest sent = requestsTo(QStringLiteral("/dav/f.txt")).value(0);
        QCOMPARE(sent.header("Depth"), QByteArray("0"));
        QVERIFY(sent.body.contains(QByteArray(QByteArray("<privatelink xmlns=\"") + privateNamespace + "\"/>")));
    }

    void jsonApiQueries()
    {
        _server->setReply("*", QStringLiteral("/ocs/v2.php/cloud/capabilities"), HttpResponse::make(200, "{}", "application/json"));
        // Given as b, a on purpose: the arguments keep the caller's order and are not sorted,
        // unlike the extra headers of MkColJob.
        const SimpleNetworkJob::UrlQuery two{{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1 1")}};
        QVERIFY(runToEnd(new JsonApiJob(_account.get(), QStringLiteral("ocs/v2.php/cloud/capabilities"))));
        QVERIFY(runToEnd(new JsonApiJob(_account.get(), QStringLiteral("ocs/v2.php/cloud/capabilities"), two)));
        QVERIFY(runToEnd(new JsonApiJob(_account.get(), QStringLiteral("ocs/v2.php/cloud/capabilities"), "POST", two)));

        const auto sent = requestsTo(QStringLiteral("/ocs/v2.php/cloud/capabilities"));
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].query, QStringLiteral("format=json"));
        // With GET the arguments come first and format=json is added after them. With POST they
        // move to the body, while format=json stays in the URL.
        QCOMPARE(sent[1].query, QStringLiteral("b=2&a=1%201&format=json"));
        QCOMPARE(sent[2].query, QStringLiteral("format=json"));
        QCOMPARE(sent[2].body, QByteArray("b=2&a=1%201"));
        for (const auto &request : sent) {
            QCOMPARE(request.header("OCS-APIREQUEST"), QByteArray("true"));
        }
    }

    void jsonApiReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("ocsStatus");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("parseError");

        // The explicit return type turns the concatenation into a real QByteArray before the
        // temporaries it is built from are gone, also where string building is deferred by Qt's
        // string builder.
        const auto ocs = [](int code, const QByteArray &message) -> QByteArray {
            return "{\"ocs\":{\"meta\":{\"statuscode\":" + QByteArray::number(code) + ",\"message\":\"" + message + "\"},\"data\":{}}}";
        };
        // The text of a parse error object that reports no error. It is the message expected for
        // valid JSON that carries no OCS part.
        const QString noError = QJsonParseError().errorString();
        QTest::newRow("100") << 200 << ocs(100, "OK") << 100 << true << QStringLiteral("OK") << true << false;
        QTest::newRow("200") << 200 << ocs(200, "OK") << 200 << true << QStringLiteral("OK") << true << false;
        QTest::newRow("meta 404") << 200 << ocs(404, "nope") << 404 << false << QStringLiteral("nope") << true << false;
        // An answer in XML despite format=json: the status is still found, but there is neither
        // data nor a parse error.
        QTest::newRow("xml 997") << 200 << QByteArray("<?xml version=\"1.0\"?><ocs><meta><statuscode>997</statuscode></meta></ocs>") << 997
                                 << false << QString() << false << false;
        // The status element is searched for in the raw text, so one inside a JSON string is found
        // as well and takes precedence over the statuscode 100 of the meta part.
        QTest::newRow("status element in JSON") << 200 << QByteArray("{\"ocs\":{\"meta\":{\"statuscode\":100}},\"t\":\"<statuscode>997</statuscode>\"}")
                                                << 997 << false << QString() << false << false;
        // After an HTTP error the body is not evaluated: its code 100 would mean success, yet the
        // status stays 0.
        QTest::newRow("HTTP 404") << 404 << ocs(100, "OK") << 0 << false << QString() << false << false;
        QTest::newRow("without ocs") << 200 << QByteArray("{\"a\":1}") << 0 << false << noError << true << false;
        QTest::newRow("not JSON") << 200 << QByteArray("{oops") << 0 << false << QString() << false << true;
        // An array is valid JSON, so no parse error is reported, but it is not an object and
        // leaves the data empty.
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << 0 << false << noError << false << false;
    }

    void jsonApiReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, ocsStatus);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(bool, hasData);
        QFETCH(bool, parseError);
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/x"), HttpResponse::make(status, body, "application/json"));
        auto *job = new JsonApiJob(_account.get(), QStringLiteral("ocs/v2.php/x"));
        // The values seen start out different from the expected ones, the flags as their negation,
        // so the comparisons below fail if the finishing signal does not arrive.
        int seenStatus = -1;
        bool seenSuccess = !success;
        QString seenMessage = QStringLiteral("unset");
        bool seenData = !hasData;
        bool seenParseError = !parseError;
        // The job pointer is captured by value and the results by reference. All of them are read
        // now, since the job is deleted before runToEnd returns.
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&, job] {
            seenStatus = job->ocsStatus();
            seenSuccess = job->ocsSuccess();
            seenMessage = job->ocsMessage();
            seenData = !job->data().isEmpty();
            seenParseError = job->parseError().error != QJsonParseError::NoError;
        });
        QVERIFY(runToEnd(job));
        QCOMPARE(seenStatus, ocsStatus);
        QCOMPARE(seenSuccess, success);
        QCOMPARE(seenMessage, message);
        QCOMPARE(seenData, hasData);
        QCOMPARE(seenParseError, parseError);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so its generated
// meta-object code has to be included after it, as the last line does.
VX_TEST_MAIN(TestDavJobs)
#include "testdavjobs.moc"
