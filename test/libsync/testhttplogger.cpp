// The HTTP log: JSON records of real requests and replies, with secrets removed.

#include "libsync/httplogger.h"

#include "support/logcapture.h"
#include "support/networkfixture.h"
#include "support/testmain.h"
#include "server/testserver.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>

using namespace VXS;
using VXS::Test::HttpResponse;

namespace {

// Every secret a test sends or serves contains this, so that one search over
// everything the tests logged shows whether any of them leaked.
const QString secretMark = QStringLiteral("s3cret");

const QString httpRule = QStringLiteral("sync.httplogger=true");

// JSON written with single quotes, which keeps the tables readable.
QString j(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

struct Route
{
    QByteArray method;
    QString path;
    HttpResponse reply;
};
using Routes = QList<Route>;
using Headers = QList<QPair<QByteArray, QByteArray>>;

enum Setup {
    NoSetup = 0,
    Sensitive = 1, // the request carries the sensitive-body attribute
    ManualRedirect = 2,
    FromCache = 4, // a disk cache holds the reply from an earlier request
};

struct Record
{
    QString kind; // "REQUEST", "RESPONSE" or "ERROR"
    QString id;
    QJsonObject json; // the inner "request" / "response" object
    QString text;
};

// Splits "REQUEST <id> <json>" (an empty id leaves two blanks) and checks the
// layout every record shares; QVERIFY needs a void function.
void parseRecord(const QString &message, Record *r)
{
    r->text = message;
    if (message.startsWith(QLatin1String("An error occurred for "))) {
        r->kind = QStringLiteral("ERROR");
        return;
    }
    const int first = message.indexOf(QLatin1Char(' '));
    const int second = message.indexOf(QLatin1Char(' '), first + 1);
    QVERIFY2(first > 0 && second > first, qPrintable(message));
    r->kind = message.left(first);
    r->id = message.mid(first + 1, second - first - 1);
    const QByteArray json = message.mid(second + 1).toUtf8();
    const QJsonObject outer = QJsonDocument::fromJson(json).object();
    QCOMPARE(QJsonDocument(outer).toJson(QJsonDocument::Compact), json);
    const QString name = r->kind == QLatin1String("REQUEST") ? QStringLiteral("request") : QStringLiteral("response");
    QVERIFY2(r->kind == QLatin1String("REQUEST") || r->kind == QLatin1String("RESPONSE"), qPrintable(message));
    QCOMPARE(outer.keys(), QStringList{name});
    r->json = outer.value(name).toObject();
    QCOMPARE(r->json.keys(), (QStringList{QStringLiteral("body"), QStringLiteral("header"), QStringLiteral("info")}));

    const QJsonObject info = r->json.value(QStringLiteral("info")).toObject();
    QStringList infoKeys{QStringLiteral("id"), QStringLiteral("method"), QStringLiteral("url")};
    infoKeys.append(r->kind == QLatin1String("REQUEST") ? QStringLiteral("cached") : QStringLiteral("reply"));
    if (info.contains(QStringLiteral("redirects"))) {
        QVERIFY(!info.value(QStringLiteral("redirects")).toArray().isEmpty());
        infoKeys.append(QStringLiteral("redirects"));
    }
    infoKeys.sort();
    QCOMPARE(info.keys(), infoKeys);
    QCOMPARE(info.value(QStringLiteral("id")).toString(), r->id);

    if (r->kind == QLatin1String("RESPONSE")) {
        const QJsonObject reply = info.value(QStringLiteral("reply")).toObject();
        QStringList replyKeys{QStringLiteral("cached"), QStringLiteral("duration"), QStringLiteral("durationString"), QStringLiteral("status"),
            QStringLiteral("version")};
        if (reply.contains(QStringLiteral("error"))) {
            QVERIFY(reply.value(QStringLiteral("error")).toInt() != 0);
            replyKeys.append(QStringLiteral("error"));
        }
        replyKeys.sort();
        QCOMPARE(reply.keys(), replyKeys);
        const QString durationString = reply.value(QStringLiteral("durationString")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ns$")).match(durationString).hasMatch(), qPrintable(durationString));
        QCOMPARE(reply.value(QStringLiteral("duration")).toInteger(), durationString.chopped(2).toLongLong() / 1000000);
        QCOMPARE(reply.value(QStringLiteral("version")).toString(), QStringLiteral("HTTP 1.1"));
    }

    const QJsonObject header = r->json.value(QStringLiteral("header")).toObject();
    for (auto it = header.begin(); it != header.end(); ++it) {
        QVERIFY(it.value().isString());
    }

    // "data" exactly when there is a body of at least one byte.
    const QJsonObject body = r->json.value(QStringLiteral("body")).toObject();
    const QString length = body.value(QStringLiteral("length")).toString();
    QVERIFY2(length == QLatin1String("null") || QRegularExpression(QStringLiteral("^\\d+$")).match(length).hasMatch(), qPrintable(length));
    const bool hasData = length != QLatin1String("null") && length.toLongLong() > 0;
    QCOMPARE(body.keys(), hasData ? (QStringList{QStringLiteral("data"), QStringLiteral("length")}) : QStringList{QStringLiteral("length")});
}

// True when every member of `expected` is in `actual` with the same value, where
// objects are compared member by member and a null member must be missing.
bool containsSubset(const QJsonObject &actual, const QJsonObject &expected, QString *where)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue value = actual.value(it.key());
        if (it.value().isNull()) {
            if (!value.isUndefined()) {
                *where = it.key() + QStringLiteral(" is present");
                return false;
            }
        } else if (it.value().isObject() && value.isObject()) {
            if (!containsSubset(value.toObject(), it.value().toObject(), where)) {
                where->prepend(it.key() + QLatin1Char('/'));
                return false;
            }
        } else if (value != it.value()) {
            *where = it.key() + QStringLiteral(": ") + QString::fromUtf8(QJsonDocument(QJsonObject{{it.key(), value}}).toJson(QJsonDocument::Compact));
            return false;
        }
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Routes)
Q_DECLARE_METATYPE(Headers)

class TestHttpLogger : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    Test::TestServer &_server = _net.server();
    QNetworkAccessManager &_nam = _net.nam();
    // Everything the tests log, searched for secrets at the end; made once the
    // test library has installed its own message handler.
    std::unique_ptr<Test::LogCapture> _log;

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.port()); }
    QString withHost(QString text) const { return text.replace(QLatin1String("HOST"), host()); }

    void serve(const Routes &routes)
    {
        for (Route route : routes) {
            for (auto &h : route.reply.headers) {
                h.second = withHost(QString::fromUtf8(h.second)).toUtf8();
            }
            _server.setReply(route.method, route.path, route.reply);
        }
    }

    // Sends the request, logging it the way the account's access manager does, and
    // returns the messages of the HTTP log in order.
    QList<Test::LogCapture::Entry> send(const QByteArray &method, QNetworkRequest request, const QByteArray &body)
    {
        const int before = _log->entries().size();
        QBuffer *device = nullptr;
        if (!body.isNull()) {
            device = new QBuffer;
            device->setData(body);
            device->open(QIODevice::ReadOnly);
        }
        QNetworkAccessManager::Operation operation = QNetworkAccessManager::CustomOperation;
        QNetworkReply *reply = nullptr;
        if (method == "GET") {
            operation = QNetworkAccessManager::GetOperation;
            reply = _nam.get(request);
        } else if (method == "POST") {
            operation = QNetworkAccessManager::PostOperation;
            reply = _nam.post(request, device);
        } else if (method == "PUT") {
            operation = QNetworkAccessManager::PutOperation;
            reply = _nam.put(request, device);
        } else {
            reply = _nam.sendCustomRequest(request, method, device);
        }
        HttpLogger::logRequest(reply, operation, device);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) {
            finished.wait(30000);
        }
        delete reply;
        delete device;
        return _log->entries().mid(before);
    }

    QNetworkRequest requestWithId(const QString &path) const
    {
        QNetworkRequest request(_server.url(path));
        request.setRawHeader("X-Request-ID", "req-0");
        return request;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _log = std::make_unique<Test::LogCapture>();
        VX_START_NETWORK(_net);
        QLoggingCategory::setFilterRules(httpRule);
    }

    void init()
    {
        _net.reset();
    }

    void cleanupTestCase()
    {
        const auto entries = _log->entries();
        _log.reset();
        QVERIFY(!entries.isEmpty());
        for (const auto &e : entries) {
            QVERIFY2(!e.message.contains(secretMark, Qt::CaseInsensitive), qPrintable(e.message.left(2000)));
        }
    }

    void records_data()
    {
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url"); // HOST: the server
        QTest::addColumn<QByteArray>("id"); // null: no "X-Request-ID"
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body"); // null: no body device
        QTest::addColumn<int>("setup");
        // One line per record: "ERROR <the whole line>", or "REQUEST"/"RESPONSE"
        // and members the record must have (null: must be missing).
        QTest::addColumn<QStringList>("expected");

        const auto get = [](const QString &path, const HttpResponse &reply) { return Routes{{"GET", path, reply}}; };
        const auto ok = [](const QByteArray &body, const QByteArray &type) { return HttpResponse::make(200, body, type); };
        const QByteArray mib(1048576, 'y');

        QTest::newRow("redacted headers keep their names")
            << get(QStringLiteral("/h"), ok("", "text/plain").addHeader("Set-Cookie", "sid=s3cret-set").addHeader("X-Kept", "visible"))
            << QByteArray("GET") << QStringLiteral("http://HOST/h") << QByteArray("req-1")
            << Headers{{"Authorization", "Bearer s3cret-bearer"}, {"COOKIE", "sid=s3cret-cookie"}, {"Proxy-Authorization", "Basic s3cret-proxy"},
                   {"X-Auth-Token", "s3cret-auth"}, {"x-access-token", "s3cret-access"}, {"Accept", "application/json"}}
            << QByteArray() << int(NoSetup)
            << QStringList{j("REQUEST {'info':{'method':'GET','id':'req-1','url':'http://HOST/h','cached':false,'redirects':null},"
                                          "'header':{'Authorization':'[redacted]','COOKIE':'[redacted]','Proxy-Authorization':'[redacted]',"
                                          "'X-Auth-Token':'[redacted]','x-access-token':'[redacted]','Accept':'application/json'},'body':{'length':'null'}}"),
                   j("RESPONSE {'info':{'method':'GET','id':'req-1','url':'http://HOST/h','redirects':null,"
                                  "'reply':{'status':200,'cached':false,'error':null}},"
                                  "'header':{'Set-Cookie':'[redacted]','X-Kept':'visible','Content-Length':'0'},'body':{'length':'0'}}")};

        QTest::newRow("url without user information, query and fragment")
            << get(QStringLiteral("/p a"), ok("x", "text/plain")) << QByteArray("GET")
            << QStringLiteral("http://user:s3cret-userinfo@HOST/p%20a?access_token=s3cret-query#s3cret-fragment") << QByteArray("req-2") << Headers{}
            << QByteArray() << int(NoSetup)
            << QStringList{j("REQUEST {'info':{'url':'http://HOST/p%20a'}}"),
                   j("RESPONSE {'info':{'url':'http://HOST/p%20a'},'body':{'length':'1','data':'x'}}")};

        QTest::newRow("form body")
            << Routes{{"POST", QStringLiteral("/token"), ok("{}", "application/json")}} << QByteArray("POST") << QStringLiteral("http://HOST/token")
            << QByteArray("req-3") << Headers{{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}}
            << QByteArray("grant_type=refresh_token&refresh_token=s3cret%2Fform&Password=s3cret-pw&note=J%C3%BCrg+a%20b") << int(NoSetup)
            << QStringList{j("REQUEST {'info':{'method':'POST'},'body':{'length':'92',"
                                          "'data':'grant_type=refresh_token&refresh_token=%5Bredacted%5D&Password=%5Bredacted%5D&note=J%C3%BCrg%2Ba%20b'}}"),
                   j("RESPONSE {'body':{'length':'2','data':'{}'}}")};

        QTest::newRow("nested json")
            << Routes{{"POST", QStringLiteral("/json"),
                   ok(j("{'list':[{'Access_Token':'s3cret-a'},{'deep':{'access_token':{'v':'s3cret-b'},'passwords':'kept'}}],'TOKEN':7}").toUtf8(),
                       "application/json")}}
            << QByteArray("POST") << QStringLiteral("http://HOST/json") << QByteArray("req-4") << Headers{{"content-type", "application/json"}}
            << j("[{'client_secret':'s3cret-c','codes':['kept']},{'code':'s3cret-d'}]").toUtf8() << int(NoSetup)
            << QStringList{j("REQUEST {'body':{'data':'[{\\'client_secret\\':\\'[redacted]\\',\\'codes\\':[\\'kept\\']},{\\'code\\':\\'[redacted]\\'}]'}}"),
                   j("RESPONSE {'body':{'data':'{\\'TOKEN\\':\\'[redacted]\\',\\'list\\':[{\\'Access_Token\\':\\'[redacted]\\'},"
                                  "{\\'deep\\':{\\'access_token\\':\\'[redacted]\\',\\'passwords\\':\\'kept\\'}}]}'}}")};

        struct BodyRow
        {
            const char *name;
            QByteArray typeHeader;
            QByteArray type;
            QByteArray body;
            QString data;
        };
        const QList<BodyRow> bodies{
            {"json type, not json", "Content-Type", "application/json", "{oops s3cret", QStringLiteral("[unparseable body omitted]")},
            {"text beginning with a brace", "Content-Type", "text/plain", " \n{\"id_token\":\"s3cret-i\"}",
                j("{'id_token':'[redacted]'}")},
            {"text array", "Content-Type", "text/plain", "[1,{\"secret\":\"s3cret-j\"}]", j("[1,{'secret':'[redacted]'}]")},
            {"problem json", "Content-Type", "application/problem+json; charset=utf-8", "{\"code_verifier\":\"s3cret-v\"}",
                j("{'code_verifier':'[redacted]'}")},
            {"lower-case type header", "content-type", "application/json", "{\"token\":\"s3cret-l\"}", j("{'token':'[redacted]'}")},
            {"type header in capitals", "CONTENT-TYPE", "application/json", "{\"token\":\"s3cret-u\"}", QStringLiteral("20 bytes of  data")},
            {"plain text", "Content-Type", "text/plain; charset=utf-8", "hello", QStringLiteral("hello")},
            {"xml", "Content-Type", "application/xml", "<a/>", QStringLiteral("<a/>")},
            {"binary", "Content-Type", "application/octet-stream", QByteArray(2048, 'x'), QStringLiteral("2048 bytes of application/octet-stream data")},
            {"no content type", {}, {}, QByteArray(2048, 'x'), QStringLiteral("2048 bytes of  data")},
            {"json type in capitals", "Content-Type", "APPLICATION/JSON", "{}", QStringLiteral("2 bytes of APPLICATION/JSON data")},
            {"exactly the limit", "Content-Type", "text/plain", mib, QString::fromLatin1(mib)},
            {"one byte more", "Content-Type", "text/plain", mib + 'y', QStringLiteral("[large body omitted]")},
        };
        for (const auto &row : bodies) {
            HttpResponse reply = HttpResponse::make(200, row.body);
            if (!row.typeHeader.isEmpty()) {
                reply.addHeader(row.typeHeader, row.type);
            }
            const QJsonObject expected{{QStringLiteral("body"),
                QJsonObject{{QStringLiteral("length"), QString::number(row.body.size())}, {QStringLiteral("data"), row.data}}}};
            QTest::newRow(row.name) << get(QStringLiteral("/body"), reply) << QByteArray("GET") << QStringLiteral("http://HOST/body")
                                    << QByteArray("req-5") << Headers{} << QByteArray() << int(NoSetup)
                                    << QStringList{QStringLiteral("REQUEST {}"),
                                           QStringLiteral("RESPONSE ") + QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact))};
        }

        // A public link's URL opens the link: its token goes like a password, in every place the log shows a URL or a body.
        QTest::newRow("public link in a share reply")
            << Routes{{"POST", QStringLiteral("/ocs/v2.php/apps/files_sharing/api/v1/shares"),
                   ok(j("{'ocs':{'data':{'id':'7','token':'s3cretTokA','url':'https://cloud.example/s/s3cretTokA','path':'/s/notes.txt'}}}").toUtf8(),
                       "application/json")}}
            << QByteArray("POST") << QStringLiteral("http://HOST/ocs/v2.php/apps/files_sharing/api/v1/shares") << QByteArray("req-15")
            << Headers{{"Content-Type", "application/x-www-form-urlencoded"}}
            << QByteArray("shareType=3&path=%2Fs%2Fnotes.txt&link=https%3A%2F%2Fcloud.example%2Fs%2Fs3cretTokF") << int(NoSetup)
            << QStringList{j("REQUEST {'body':{'data':'shareType=3&path=%2Fs%2Fnotes.txt&link=https%3A%2F%2Fcloud.example%2Fs%2F[redacted]'}}"),
                   j("RESPONSE {'body':{'data':'{\\'ocs\\':{\\'data\\':{\\'id\\':\\'7\\',\\'path\\':\\'/s/notes.txt\\',"
                     "\\'token\\':\\'[redacted]\\',\\'url\\':\\'https://cloud.example/s/[redacted]\\'}}}'}}")};
        QTest::newRow("public link in the url, the location and a text body")
            << get(QStringLiteral("/s/s3cretTokB"),
                   HttpResponse::make(302, "see https://cloud.example/s/s3cretTokC", "text/plain").setHeader("Location", "http://HOST/public-files/s3cretTokD/a.txt"))
            << QByteArray("GET") << QStringLiteral("http://HOST/s/s3cretTokB") << QByteArray("req-16") << Headers{} << QByteArray() << int(ManualRedirect)
            << QStringList{j("REQUEST {'info':{'url':'http://HOST/s/[redacted]'}}"),
                   j("RESPONSE {'info':{'url':'http://HOST/s/[redacted]'},'header':{'Location':'http://HOST/public-files/[redacted]/a.txt'},"
                     "'body':{'data':'see https://cloud.example/s/[redacted]'}}")};

        QTest::newRow("empty request body")
            << Routes{{"PUT", QStringLiteral("/empty"), HttpResponse::make(204)}} << QByteArray("PUT") << QStringLiteral("http://HOST/empty")
            << QByteArray("req-6") << Headers{{"Content-Type", "text/plain"}} << QByteArray("") << int(NoSetup)
            << QStringList{j("REQUEST {'body':{'length':'0'}}"), j("RESPONSE {'body':{'length':'0'}}")};

        QTest::newRow("sensitive bodies")
            << Routes{{"PUT", QStringLiteral("/admin"), ok("s3cret-reply", "application/octet-stream")}} << QByteArray("PUT")
            << QStringLiteral("http://HOST/admin") << QByteArray("req-7") << Headers{{"Content-Type", "text/plain"}} << QByteArray("s3cret-new-password")
            << int(Sensitive)
            << QStringList{j("REQUEST {'body':{'length':'19','data':'[sensitive body omitted]'}}"),
                   j("RESPONSE {'body':{'length':'12','data':'[sensitive body omitted]'}}")};

        QTest::newRow("sensitive, empty reply")
            << Routes{{"GET", QStringLiteral("/admin"), HttpResponse::make(204)}} << QByteArray("GET") << QStringLiteral("http://HOST/admin")
            << QByteArray("req-8") << Headers{} << QByteArray() << int(Sensitive)
            << QStringList{j("REQUEST {'body':{'length':'null'}}"), j("RESPONSE {'body':{'length':'0'}}")};

        QTest::newRow("location with user information and query")
            << get(QStringLiteral("/moved"), HttpResponse::make(302).setHeader("Location", "http://user:s3cret-pw@HOST/target?token=s3cret-loc#f"))
            << QByteArray("GET") << QStringLiteral("http://HOST/moved") << QByteArray("req-9") << Headers{} << QByteArray() << int(ManualRedirect)
            << QStringList{QStringLiteral("REQUEST {}"),
                   j("RESPONSE {'info':{'reply':{'status':302}},'header':{'Location':'http://HOST/target'}}")};

        QTest::newRow("relative location")
            << get(QStringLiteral("/moved"), HttpResponse::make(301).setHeader("location", "../new%20place?code=s3cret-rel"))
            << QByteArray("GET") << QStringLiteral("http://HOST/moved") << QByteArray("req-10") << Headers{} << QByteArray() << int(ManualRedirect)
            << QStringList{QStringLiteral("REQUEST {}"), j("RESPONSE {'header':{'location':'../new%20place'}}")};

        // On a kept-alive connection the access manager may send the first request
        // once more while it follows the redirect, which is logged as a re-send:
        // closing the connection after the redirect keeps to one record per hop.
        QTest::newRow("followed redirect")
            << Routes{{"GET", QStringLiteral("/moved"),
                          HttpResponse::make(302).setHeader("Location", "http://HOST/target?token=s3cret-redirect").setHeader("Connection", "close")},
                   {"GET", QStringLiteral("/target"), ok("here", "text/plain")}}
            << QByteArray("GET") << QStringLiteral("http://HOST/moved") << QByteArray("req-11") << Headers{} << QByteArray() << int(NoSetup)
            << QStringList{j("REQUEST {'info':{'url':'http://HOST/moved','redirects':null,'cached':false}}"),
                   j("REQUEST {'info':{'url':'http://HOST/moved','redirects':['http://HOST/target'],'cached':false}}"),
                   j("RESPONSE {'info':{'url':'http://HOST/moved','redirects':['http://HOST/target'],'reply':{'status':200}},"
                                  "'body':{'data':'here'}}")};

        QTest::newRow("failure, no request id")
            << Routes{{"PROPFIND", QStringLiteral("/missing"), HttpResponse::make(404, "gone", "text/plain")}} << QByteArray("PROPFIND")
            << QStringLiteral("http://HOST/missing?token=s3cret-q") << QByteArray() << Headers{} << QByteArray() << int(NoSetup)
            << QStringList{j("REQUEST {'info':{'method':'PROPFIND','id':''}}"),
                   QStringLiteral("ERROR An error occurred for http://HOST/missing (QNetworkReply::ContentNotFoundError, 6), request-id: "),
                   j("RESPONSE {'info':{'id':'','reply':{'status':404,'error':203}},'body':{'data':'gone'}}")};

        QTest::newRow("closed abruptly")
            << get(QStringLiteral("/broken"), HttpResponse::withFault(HttpResponse::Fault::Close)) << QByteArray("GET") << QStringLiteral("http://HOST/broken")
            << QByteArray("req-14") << Headers{} << QByteArray() << int(NoSetup)
            << QStringList{j("REQUEST {}"), QStringLiteral("ERROR An error occurred for http://HOST/broken (QNetworkReply::NoError, 2), request-id: req-14"),
                   j("REQUEST {}"),
                   QStringLiteral("ERROR An error occurred for http://HOST/broken (QNetworkReply::RemoteHostClosedError, 2), request-id: req-14"),
                   j("RESPONSE {'info':{'reply':{'status':0,'error':2}},'body':{'length':'0'}}")};

        HttpResponse dropOnce = ok("done", "text/plain");
        dropOnce.fault = HttpResponse::Fault::DropFirstConnection;
        QTest::newRow("sent again after the connection dropped")
            << get(QStringLiteral("/again"), dropOnce) << QByteArray("GET") << QStringLiteral("http://HOST/again") << QByteArray("req-12") << Headers{}
            << QByteArray() << int(NoSetup)
            << QStringList{j("REQUEST {'info':{'redirects':null}}"),
                   QStringLiteral("ERROR An error occurred for http://HOST/again (QNetworkReply::NoError, 2), request-id: req-12"),
                   j("REQUEST {'info':{'redirects':null,'cached':false}}"),
                   j("RESPONSE {'info':{'reply':{'status':200,'error':null}},'body':{'data':'done'}}")};

        QTest::newRow("disk cache hit")
            << get(QStringLiteral("/cached"), ok("cache me", "text/plain").setHeader("Cache-Control", "max-age=3600")) << QByteArray("GET")
            << QStringLiteral("http://HOST/cached") << QByteArray("req-13") << Headers{} << QByteArray() << int(FromCache)
            << QStringList{j("REQUEST {'info':{'cached':true}}"),
                   j("RESPONSE {'info':{'reply':{'status':200,'cached':true}},'body':{'data':'cache me'}}")};
    }

    void records()
    {
        QFETCH(Routes, routes);
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        QFETCH(QByteArray, id);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, setup);
        QFETCH(QStringList, expected);

        serve(routes);
        QNetworkRequest request(QUrl(withHost(url)));
        if (!id.isNull()) {
            request.setRawHeader("X-Request-ID", id);
        }
        for (const auto &h : headers) {
            request.setRawHeader(h.first, h.second);
        }
        request.setAttribute(HttpLogger::SensitiveBodyAttribute, bool(setup & Sensitive));
        if (setup & ManualRedirect) {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        }
        QTemporaryDir cacheDir;
        if (setup & FromCache) {
            auto *cache = new QNetworkDiskCache(&_nam);
            cache->setCacheDirectory(cacheDir.path());
            _nam.setCache(cache);
            send(method, request, body);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
        }
        const auto entries = send(method, request, body);
        _nam.setCache(nullptr);

        QList<Record> records;
        for (const auto &e : entries) {
            QCOMPARE(e.category, QStringLiteral("sync.httplogger"));
            QCOMPARE(e.type, QtInfoMsg);
            records.append(Record());
            parseRecord(e.message, &records.last());
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QStringList kinds;
        for (const auto &r : records) {
            kinds.append(r.kind);
        }
        QStringList expectedKinds;
        for (const auto &e : expected) {
            expectedKinds.append(e.section(QLatin1Char(' '), 0, 0));
        }
        QStringList texts;
        for (const auto &r : records) {
            texts.append(r.text.left(300));
        }
        // What the server saw goes first: the message may be cut short.
        const auto seen = _server.requests();
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            texts.prepend(QStringLiteral("server: %1 %2 on connection %3").arg(QString::fromLatin1(it->method), it->path).arg(it->connection));
        }
        QVERIFY2(kinds == expectedKinds, qPrintable(texts.join(QLatin1Char('\n'))));

        for (int i = 0; i < records.size(); ++i) {
            const QString want = withHost(expected[i].section(QLatin1Char(' '), 1));
            const Record &r = records[i];
            if (r.kind == QLatin1String("ERROR")) {
                QCOMPARE(r.text, want);
                continue;
            }
            QCOMPARE(r.id, QString::fromUtf8(id));
            const QJsonDocument subset = QJsonDocument::fromJson(want.toUtf8());
            QVERIFY2(subset.isObject(), qPrintable(want));
            QString where;
            QVERIFY2(containsSubset(r.json, subset.object(), &where),
                qPrintable(QStringLiteral("record %1: %2\n%3").arg(i).arg(where, r.text.left(2000))));
        }
    }

    void linkTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        const auto row = [](const char *tag, const char *text, const char *logged) {
            QTest::newRow(tag) << QString::fromUtf8(text) << QString::fromUtf8(logged);
        };
        row("link url", "https://cloud.example/s/AbC123xyz", "https://cloud.example/s/[redacted]");
        row("below a sub-path", "https://cloud.example/owncloud/s/AbC123xyz", "https://cloud.example/owncloud/s/[redacted]");
        row("with a path after it", "/s/AbC123xyz/download", "/s/[redacted]/download");
        row("with a query", "/s/AbC123xyz?dl=1", "/s/[redacted]?dl=1");
        row("public WebDAV", "/remote.php/dav/public-files/AbC123xyz/a b.txt", "/remote.php/dav/public-files/[redacted]/a b.txt");
        row("in quotes", "{\"url\":\"https://h/s/Tok-_9\"}", "{\"url\":\"https://h/s/[redacted]\"}");
        row("in xml", "<url>https://h/s/Tok9</url>", "<url>https://h/s/[redacted]</url>");
        row("percent-encoded", "link=https%3A%2F%2Fh%2Fs%2FTok9&x=1", "link=https%3A%2F%2Fh%2Fs%2F[redacted]&x=1");
        row("percent-encoded, lower case", "h%2fs%2fTok9", "h%2fs%2f[redacted]");
        row("two links", "/s/One1 and /s/Two2", "/s/[redacted] and /s/[redacted]");
        row("end of a line", "/s/Tok9\nnext", "/s/[redacted]\nnext");
        row("a file in a folder named s", "/dav/spaces/x/s/notes.txt", "/dav/spaces/x/s/notes.txt");
        row("a folder named s, empty segment", "/s/", "/s/");
        row("a word ending in s", "/docs/AbC123", "/docs/AbC123");
        row("capital S", "/S/AbC123", "/S/AbC123");
        row("no link", "plain text", "plain text");
        row("empty", "", "");
    }

    void linkTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(HttpLogger::redactLinkTokens(text), logged);
    }

    void customVerbs_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("head") << int(QNetworkAccessManager::HeadOperation) << QByteArray("HEAD");
        QTest::newRow("get") << int(QNetworkAccessManager::GetOperation) << QByteArray("GET");
        QTest::newRow("put") << int(QNetworkAccessManager::PutOperation) << QByteArray("PUT");
        QTest::newRow("post") << int(QNetworkAccessManager::PostOperation) << QByteArray("POST");
        QTest::newRow("delete") << int(QNetworkAccessManager::DeleteOperation) << QByteArray("DELETE");
        QTest::newRow("custom") << int(QNetworkAccessManager::CustomOperation) << QByteArray("PROPFIND");
    }

    void customVerbs()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, verb);
        QNetworkRequest request;
        request.setAttribute(QNetworkRequest::CustomVerbAttribute, QByteArrayLiteral("PROPFIND"));
        QCOMPARE(HttpLogger::requestVerb(QNetworkAccessManager::Operation(operation), request), verb);
    }

    void silentWithoutTheRule_data()
    {
        QTest::addColumn<QString>("rulesAtRequest");
        QTest::addColumn<QString>("rulesAfterwards");
        QTest::newRow("no rule") << QString() << QString();
        QTest::newRow("debug rules") << QStringLiteral("sync.*.debug=true") << QStringLiteral("sync.*.debug=true");
        // The rule is asked when the request is made and again at each write.
        QTest::newRow("switched on later") << QString() << httpRule;
        QTest::newRow("switched off under way") << httpRule << QString();
    }

    void silentWithoutTheRule()
    {
        QFETCH(QString, rulesAtRequest);
        QFETCH(QString, rulesAfterwards);
        _server.setReply("GET", QStringLiteral("/quiet"), HttpResponse::make(404, "x", "text/plain"));
        QLoggingCategory::setFilterRules(rulesAtRequest);
        const int before = _log->entries().size();
        std::unique_ptr<QNetworkReply> reply(_nam.get(QNetworkRequest(_server.url(QStringLiteral("/quiet")))));
        HttpLogger::logRequest(reply.get(), QNetworkAccessManager::GetOperation, nullptr);
        QLoggingCategory::setFilterRules(rulesAfterwards);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QLoggingCategory::setFilterRules(httpRule);
        for (const auto &e : _log->entries().mid(before)) {
            QVERIFY2(e.category != QLatin1String("sync.httplogger"), qPrintable(e.message));
        }
        QCOMPARE(_server.requests().size(), 1);
    }

    void destroyedBeforeItFinishes()
    {
        _server.setReply("GET", QStringLiteral("/stalled"), HttpResponse::withFault(HttpResponse::Fault::Stall));
        const int before = _log->entries().size();
        auto *reply = _nam.get(requestWithId(QStringLiteral("/stalled")));
        HttpLogger::logRequest(reply, QNetworkAccessManager::GetOperation, nullptr);
        QSignalSpy sent(reply, &QNetworkReply::requestSent);
        QSignalSpy received(&_server, &Test::TestServer::requestReceived);
        QVERIFY(sent.wait(30000));
        QVERIFY(received.count() > 0 || received.wait(30000));
        delete reply;
        QCoreApplication::processEvents();

        QStringList messages;
        for (const auto &e : _log->entries().mid(before)) {
            messages.append(e.message.section(QLatin1Char(' '), 0, 0));
        }
        QCOMPARE(messages, QStringList{QStringLiteral("REQUEST")});
    }
};

VX_TEST_MAIN(TestHttpLogger)
#include "testhttplogger.moc"
