// The HTTP log: JSON records of real requests and replies, with secrets removed.

#include "httplogger.h"

#include "logcapture.h"
#include "testmain.h"
#include "testserver.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>

using namespace VXS;
using VXS::Test::HttpResponse;

namespace {

struct Record
{
    QString kind; // "REQUEST", "RESPONSE" or "ERROR"
    QString id;
    QJsonObject json; // the inner "request" / "response" object
    QString text;
};

// Splits "REQUEST <id> <json>" (the id may be empty: two blanks).
Record parseRecord(const QString &message)
{
    Record r;
    r.text = message;
    if (message.startsWith(QLatin1String("An error occurred for "))) {
        r.kind = QStringLiteral("ERROR");
        return r;
    }
    const int first = message.indexOf(QLatin1Char(' '));
    const int second = message.indexOf(QLatin1Char(' '), first + 1);
    r.kind = message.left(first);
    r.id = message.mid(first + 1, second - first - 1);
    const QJsonObject outer = QJsonDocument::fromJson(message.mid(second + 1).toUtf8()).object();
    r.json = outer.value(r.kind == QLatin1String("REQUEST") ? QStringLiteral("request") : QStringLiteral("response")).toObject();
    return r;
}

} // namespace

class TestHttpLogger : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    QNetworkAccessManager _nam;

    // Sends the request, logging it the way the account's access manager does,
    // and returns the records of the HTTP log in order.
    QList<Record> send(QNetworkRequest request, QNetworkAccessManager::Operation op, const QByteArray &body = {}, bool withBody = false,
        const QByteArray &verb = {})
    {
        Test::LogCapture log;
        QBuffer *device = nullptr;
        if (withBody) {
            device = new QBuffer;
            device->setData(body);
            device->open(QIODevice::ReadOnly);
        }
        QNetworkReply *reply = nullptr;
        switch (op) {
        case QNetworkAccessManager::GetOperation:
            reply = _nam.get(request);
            break;
        case QNetworkAccessManager::PostOperation:
            reply = _nam.post(request, device);
            break;
        case QNetworkAccessManager::PutOperation:
            reply = _nam.put(request, device);
            break;
        default:
            reply = _nam.sendCustomRequest(request, verb, device);
            break;
        }
        HttpLogger::logRequest(reply, op, device);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) {
            finished.wait(30000);
        }
        delete reply;
        delete device;

        QList<Record> records;
        for (const auto &e : log.entries()) {
            if (e.category == QLatin1String("sync.httplogger")) {
                records.append(parseRecord(e.message));
            }
        }
        return records;
    }

    QNetworkRequest requestTo(const QString &path, const QByteArray &id = "req-1")
    {
        QNetworkRequest request(_server.url(path));
        if (!id.isNull()) {
            request.setRawHeader("X-Request-ID", id);
        }
        return request;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_server.start());
        QLoggingCategory::setFilterRules(QStringLiteral("sync.httplogger=true"));
    }

    void init()
    {
        _server.clearReplies();
        _server.clearRequests();
        _nam.clearConnectionCache();
    }

    void requestAndReplyRecords()
    {
        _server.setReply("GET", QStringLiteral("/data"),
            HttpResponse::make(200, R"({"list":[{"Access_Token":"a"},{"deep":{"access_token":"b","passwords":"kept"}}]})", "application/json")
                .addHeader("Set-Cookie", "sid=secret"));
        QNetworkRequest request = requestTo(QStringLiteral("/data"));
        request.setRawHeader("Authorization", "Bearer xyz");
        request.setRawHeader("Cookie", "sid=1");
        request.setRawHeader("Accept", "*/*");

        const auto records = send(request, QNetworkAccessManager::GetOperation);
        QCOMPARE(records.size(), 2);
        const Record &req = records[0];
        QCOMPARE(req.kind, QStringLiteral("REQUEST"));
        QCOMPARE(req.id, QStringLiteral("req-1"));
        const QJsonObject info = req.json.value(QStringLiteral("info")).toObject();
        QCOMPARE(info.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(info.value(QStringLiteral("url")).toString(), _server.url(QStringLiteral("/data")).toString());
        QCOMPARE(info.value(QStringLiteral("cached")).toBool(), false);
        QVERIFY(!info.contains(QStringLiteral("redirects")));
        const QJsonObject header = req.json.value(QStringLiteral("header")).toObject();
        QCOMPARE(header.value(QStringLiteral("Authorization")).toString(), QStringLiteral("[redacted]"));
        QCOMPARE(header.value(QStringLiteral("Cookie")).toString(), QStringLiteral("[redacted]"));
        QCOMPARE(header.value(QStringLiteral("Accept")).toString(), QStringLiteral("*/*"));
        QCOMPARE(req.json.value(QStringLiteral("body")).toObject(), QJsonObject({{QStringLiteral("length"), QStringLiteral("null")}}));
        QVERIFY(!req.text.contains(QLatin1String("xyz")));

        const Record &rep = records[1];
        QCOMPARE(rep.kind, QStringLiteral("RESPONSE"));
        const QJsonObject replyInfo = rep.json.value(QStringLiteral("info")).toObject().value(QStringLiteral("reply")).toObject();
        QCOMPARE(replyInfo.value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(replyInfo.value(QStringLiteral("version")).toString(), QStringLiteral("HTTP 1.1"));
        QVERIFY(!replyInfo.contains(QStringLiteral("error")));
        QVERIFY(replyInfo.value(QStringLiteral("durationString")).toString().endsWith(QLatin1String("ns")));
        const qint64 ns = replyInfo.value(QStringLiteral("durationString")).toString().chopped(2).toLongLong();
        QCOMPARE(replyInfo.value(QStringLiteral("duration")).toInteger(), ns / 1000000);
        QCOMPARE(rep.json.value(QStringLiteral("header")).toObject().value(QStringLiteral("Set-Cookie")).toString(), QStringLiteral("[redacted]"));
        const QJsonObject body = rep.json.value(QStringLiteral("body")).toObject();
        const QJsonObject data = QJsonDocument::fromJson(body.value(QStringLiteral("data")).toString().toUtf8()).object();
        const QJsonArray list = data.value(QStringLiteral("list")).toArray();
        QCOMPARE(list[0].toObject().value(QStringLiteral("Access_Token")).toString(), QStringLiteral("[redacted]"));
        const QJsonObject deep = list[1].toObject().value(QStringLiteral("deep")).toObject();
        QCOMPARE(deep.value(QStringLiteral("access_token")).toString(), QStringLiteral("[redacted]"));
        QCOMPARE(deep.value(QStringLiteral("passwords")).toString(), QStringLiteral("kept"));
    }

    void formBodyIsRedacted()
    {
        _server.setReply("POST", QStringLiteral("/token"), HttpResponse::make(200, "{}", "application/json"));
        QNetworkRequest request = requestTo(QStringLiteral("/token"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const auto records = send(request, QNetworkAccessManager::PostOperation, "grant_type=refresh_token&refresh_token=s3cr%2Ft", true);
        QCOMPARE(records.first().kind, QStringLiteral("REQUEST"));
        QCOMPARE(records.first().json.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString(),
            QStringLiteral("grant_type=refresh_token&refresh_token=%5Bredacted%5D"));
        QVERIFY(!records.first().text.contains(QLatin1String("s3cr")));
    }

    void replyBodies_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        QTest::newRow("json content type, not json") << QByteArray("application/json") << QByteArray("{oops") << QStringLiteral("[unparseable body omitted]");
        QTest::newRow("text beginning with a brace") << QByteArray("text/plain") << QByteArray(R"({"token":"t"})") << QStringLiteral(R"({"token":"[redacted]"})");
        QTest::newRow("plain text") << QByteArray("text/plain; charset=utf-8") << QByteArray("hello") << QStringLiteral("hello");
        QTest::newRow("xml") << QByteArray("application/xml") << QByteArray("<a/>") << QStringLiteral("<a/>");
        QTest::newRow("binary") << QByteArray("application/octet-stream") << QByteArray(2048, 'x') << QStringLiteral("2048 bytes of application/octet-stream data");
        QTest::newRow("no content type") << QByteArray() << QByteArray(2048, 'x') << QStringLiteral("2048 bytes of  data");
        QTest::newRow("json in capitals") << QByteArray("APPLICATION/JSON") << QByteArray("{}") << QStringLiteral("2 bytes of APPLICATION/JSON data");
        QTest::newRow("exactly the limit") << QByteArray("text/plain") << QByteArray(1048576, 'y') << QString(1048576, QLatin1Char('y'));
        QTest::newRow("one byte more") << QByteArray("text/plain") << QByteArray(1048577, 'y') << QStringLiteral("[large body omitted]");
    }

    void replyBodies()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        HttpResponse reply = HttpResponse::make(200, body);
        if (!contentType.isEmpty()) {
            reply.setHeader("Content-Type", contentType);
        }
        _server.setReply("GET", QStringLiteral("/body"), reply);
        // Collect the reply record before the body is read by anyone.
        QNetworkRequest request = requestTo(QStringLiteral("/body"));
        request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, false);
        const auto records = send(request, QNetworkAccessManager::GetOperation);
        QCOMPARE(records.size(), 2);
        const QJsonObject replyBody = records[1].json.value(QStringLiteral("body")).toObject();
        QCOMPARE(replyBody.value(QStringLiteral("length")).toString(), QString::number(body.size()));
        QCOMPARE(replyBody.value(QStringLiteral("data")).toString(), expected);
    }

    void emptyReplyBodyHasNoData()
    {
        _server.setReply("GET", QStringLiteral("/empty"), HttpResponse::make(204));
        const auto records = send(requestTo(QStringLiteral("/empty")), QNetworkAccessManager::GetOperation);
        QCOMPARE(records[1].json.value(QStringLiteral("body")).toObject(), QJsonObject({{QStringLiteral("length"), QStringLiteral("0")}}));
    }

    void sensitiveBodiesAreOmitted()
    {
        _server.setReply("PUT", QStringLiteral("/admin"), HttpResponse::make(200, "plain reply", "text/plain"));
        QNetworkRequest request = requestTo(QStringLiteral("/admin"));
        request.setAttribute(HttpLogger::SensitiveBodyAttribute, true);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        const auto records = send(request, QNetworkAccessManager::PutOperation, "new password", true);
        QCOMPARE(records.size(), 2);
        for (const auto &r : records) {
            QCOMPARE(r.json.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString(), QStringLiteral("[sensitive body omitted]"));
        }
    }

    void locationIsReducedAndRedirectsListed()
    {
        const QUrl target = _server.url(QStringLiteral("/target"));
        QUrl withSecrets = target;
        withSecrets.setUserInfo(QStringLiteral("user:pw"));
        withSecrets.setQuery(QStringLiteral("token=abc"));
        _server.setReply("GET", QStringLiteral("/moved"), HttpResponse::make(302).setHeader("Location", withSecrets.toEncoded()));
        _server.setReply("GET", QStringLiteral("/target"), HttpResponse::make(200, "ok", "text/plain"));

        QNetworkRequest manual = requestTo(QStringLiteral("/moved"));
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        auto records = send(manual, QNetworkAccessManager::GetOperation);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1].json.value(QStringLiteral("header")).toObject().value(QStringLiteral("Location")).toString(), target.toString());

        // Followed: the second request record lists the new URL, "url" stays the first one.
        _server.setReply("GET", QStringLiteral("/moved"), HttpResponse::make(302).setHeader("Location", target.toEncoded()));
        records = send(requestTo(QStringLiteral("/moved")), QNetworkAccessManager::GetOperation);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].kind, QStringLiteral("REQUEST"));
        QCOMPARE(records[1].kind, QStringLiteral("REQUEST"));
        const QJsonObject info = records[1].json.value(QStringLiteral("info")).toObject();
        QCOMPARE(info.value(QStringLiteral("url")).toString(), _server.url(QStringLiteral("/moved")).toString());
        QCOMPARE(info.value(QStringLiteral("redirects")).toArray(), QJsonArray({target.toString()}));
        QCOMPARE(records[2].kind, QStringLiteral("RESPONSE"));
    }

    void failureLogsErrorLineBeforeReply()
    {
        _server.setReply("GET", QStringLiteral("/broken"), HttpResponse::withFault(HttpResponse::Fault::Close));
        const auto records = send(requestTo(QStringLiteral("/broken"), QByteArray()), QNetworkAccessManager::GetOperation);
        QVERIFY(records.size() >= 3);
        const int errorAt = [&] {
            for (int i = 0; i < records.size(); ++i) {
                if (records[i].kind == QLatin1String("ERROR")) {
                    return i;
                }
            }
            return -1;
        }();
        QVERIFY(errorAt > 0);
        QCOMPARE(records.last().kind, QStringLiteral("RESPONSE"));
        QVERIFY(errorAt < records.size() - 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^An error occurred for http://127\\.0\\.0\\.1:\\d+/broken \\(QNetworkReply::\\w+Error, 2\\), request-id: $"))
                     .match(records[errorAt].text)
                     .hasMatch(),
            qPrintable(records[errorAt].text));
        // No request id: the word and the JSON are two blanks apart.
        QCOMPARE(records[0].id, QString());
        QVERIFY(records.last().json.value(QStringLiteral("info")).toObject().value(QStringLiteral("reply")).toObject().contains(QStringLiteral("error")));
    }

    void resentAfterDroppedConnectionLogsErrorBetweenRequests()
    {
        // A kept-alive connection that the server drops makes the access manager
        // send the same request again.
        _server.setReply("GET", QStringLiteral("/warm"), HttpResponse::make(200, "warm", "text/plain"));
        send(requestTo(QStringLiteral("/warm")), QNetworkAccessManager::GetOperation);
        HttpResponse dropOnce = HttpResponse::make(200, "done", "text/plain");
        dropOnce.fault = HttpResponse::Fault::DropFirstConnection;
        _server.setReply("GET", QStringLiteral("/again"), dropOnce);
        const auto records = send(requestTo(QStringLiteral("/again")), QNetworkAccessManager::GetOperation);
        QStringList kinds;
        for (const auto &r : records) {
            kinds.append(r.kind);
        }
        QCOMPARE(kinds, (QStringList{QStringLiteral("REQUEST"), QStringLiteral("ERROR"), QStringLiteral("REQUEST"), QStringLiteral("RESPONSE")}));
        QVERIFY(!records[2].json.value(QStringLiteral("info")).toObject().contains(QStringLiteral("redirects")));
        QCOMPARE(records[3].json.value(QStringLiteral("info")).toObject().value(QStringLiteral("reply")).toObject().value(QStringLiteral("status")).toInt(), 200);
    }

    void diskCacheHitIsLoggedAsCached()
    {
        QTemporaryDir cacheDir;
        auto *cache = new QNetworkDiskCache(&_nam);
        cache->setCacheDirectory(cacheDir.path());
        _nam.setCache(cache);
        _server.setReply("GET", QStringLiteral("/cached"), HttpResponse::make(200, "cache me", "text/plain").setHeader("Cache-Control", "max-age=3600"));
        send(requestTo(QStringLiteral("/cached")), QNetworkAccessManager::GetOperation);

        QNetworkRequest request = requestTo(QStringLiteral("/cached"));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
        const auto records = send(request, QNetworkAccessManager::GetOperation);
        _nam.setCache(nullptr);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].kind, QStringLiteral("REQUEST"));
        QCOMPARE(records[0].json.value(QStringLiteral("info")).toObject().value(QStringLiteral("cached")).toBool(), true);
        QCOMPARE(records[1].kind, QStringLiteral("RESPONSE"));
        QCOMPARE(records[1].json.value(QStringLiteral("info")).toObject().value(QStringLiteral("reply")).toObject().value(QStringLiteral("cached")).toBool(), true);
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

    void silentWhileSwitchedOff()
    {
        QLoggingCategory::setFilterRules(QString());
        _server.setReply("GET", QStringLiteral("/quiet"), HttpResponse::make(200, "x", "text/plain"));
        const auto records = send(requestTo(QStringLiteral("/quiet")), QNetworkAccessManager::GetOperation);
        QLoggingCategory::setFilterRules(QStringLiteral("sync.httplogger=true"));
        QVERIFY(records.isEmpty());
    }
};

VX_TEST_MAIN(TestHttpLogger)
#include "testhttplogger.moc"
