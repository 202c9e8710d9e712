// Network jobs against the loopback server: retries, the queue, redirects,
// time-outs, error texts, and that every sent job ends exactly once.

#include "libsync/abstractnetworkjob.h"
#include "libsync/accessmanager.h"
#include "libsync/account.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::RecordedRequest;


namespace VXS::Test {

// What a job showed before it was deleted; owned by the test, so it outlives the job.
struct JobRecord
{
    // Signals and overrides in the order they reached the test. Comparing this list with an
    // expected one checks at once that nothing is missing, out of order or repeated.
    QStringList events;
    // Taken in finished(); -1 means that finished() never ran, as for a job deleted while parked.
    int status = -1;
    QString error;
    QString errorWithBody;
    QString debugForm;
    // These two flags and the retry count are copied at finishedSignal, later than the status and
    // texts, so an abort() made inside finished() is still seen.
    bool aborted = false;
    bool timedOut = false;
    // Starts at -1 because 0 is a real result: a job that was sent once and not repeated.
    int retryCount = -1;
    int transferTimeout = -1;

    // Tests wait for this before leaving their scope. Once the job is destroyed it can no longer
    // write through its record pointer, so a record on the stack may go.
    bool ended() const { return events.contains(QLatin1String("destroyed")); }
};

// Sends one request and records everything it emits, in order.
class TestJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    // The account must be alive here, as its URL is read at once; it may be gone by the time of
    // start(). The record is a plain pointer, so it has to outlive the job.
    TestJob(Account *account, const QString &path, JobRecord *record, const QByteArray &verb = "GET", QIODevice *body = nullptr,
        const QNetworkRequest &request = {})
        : AbstractNetworkJob(account, account->url(), path)
        , _record(record)
        , _verbToSend(verb)
        , _body(body)
        , _requestToSend(request)
    {
        // A null reply gets its own name. That is how the expected lists tell a job that failed
        // with a server reply from one that ended without any.
        connect(this, &AbstractNetworkJob::networkError, this,
            [record](QNetworkReply *reply) { record->events.append(reply ? QStringLiteral("networkError") : QStringLiteral("networkError(null)")); });
        connect(this, &AbstractNetworkJob::aboutToFinishSignal, this, [record] { record->events.append(QStringLiteral("aboutToFinish")); });
        connect(this, &AbstractNetworkJob::finishedSignal, this, [this, record] {
            record->events.append(QStringLiteral("finishedSignal"));
            record->aborted = aborted();
            record->timedOut = timedOut();
            record->retryCount = retryCount();
        });
        // Captures only the record: QObject emits destroyed from its own destructor, when the
        // TestJob part, with its members, no longer exists.
        connect(this, &QObject::destroyed, [record] { record->events.append(QStringLiteral("destroyed")); });
    }

    // Hands the stored verb, request and body to the base class before its own start(). With a
    // blocked queue the job is parked and no reply exists yet after this call.
    void start() override
    {
        sendRequest(_verbToSend, _requestToSend, _body);
        AbstractNetworkJob::start();
    }

    // Called in the order the jobs' requests go out.
    std::function<void(TestJob *)> onNewReply;
    // Set before start(); makes finished() call abort() on its own job, to show that this causes
    // no second end.
    bool abortInFinished = false;

protected:
    // Runs for each reply the job gets, so after retries the recorded time-out is the one of the
    // last attempt. Tests have to set onNewReply before start(), or the first reply passes
    // unnoticed.
    void newReplyHook(QNetworkReply *reply) override
    {
        _record->transferTimeout = reply->request().transferTimeout();
        if (onNewReply) {
            onNewReply(this);
        }
    }

    // The last point at which the test can ask the job itself for its texts, as the job deletes
    // itself after finishing. The values are copied into the record for that reason.
    void finished() override
    {
        _record->events.append(QStringLiteral("finished"));
        _record->status = httpStatusCode();
        _record->error = errorString();
        _record->errorWithBody = errorStringParsingBody();
        // The temporary QDebug writes into the string and is destroyed at the end of this
        // statement, so the next line already sees the complete text.
        QDebug(&_record->debugForm) << this;
        _record->debugForm = _record->debugForm.trimmed(); // QDebug ends with a blank
        if (abortInFinished) {
            abort();
        }
    }

private:
    JobRecord *_record;
    QByteArray _verbToSend;
    QIODevice *_body;
    QNetworkRequest _requestToSend;
};

// A body that cannot be rewound.
class SequentialBuffer : public QBuffer
{
    Q_OBJECT
public:
    using QBuffer::QBuffer;
    // The contents stay an ordinary buffer; only this answer changes. Random access is thereby
    // denied, and a second attempt has no way back to the first byte.
    bool isSequential() const override { return true; }
};

} // namespace VXS::Test

using VXS::Test::JobRecord;
using VXS::Test::SequentialBuffer;
using VXS::Test::TestJob;

namespace {

// The end of a job whose reply was an error. networkError appears once, however many attempts came
// before.
const QStringList failedEnd{QStringLiteral("networkError"), QStringLiteral("aboutToFinish"), QStringLiteral("finished"),
    QStringLiteral("finishedSignal"), QStringLiteral("destroyed")};
// The end of a job without a usable reply: dropped or aborted before its first sending, or left
// behind by its account. The steps are those of failedEnd, only the reply is null.
const QStringList goneEnd{QStringLiteral("networkError(null)"), QStringLiteral("aboutToFinish"), QStringLiteral("finished"),
    QStringLiteral("finishedSignal"), QStringLiteral("destroyed")};
// The end without an error. A 302 that is not acted on also ends this way.
const QStringList cleanEnd{QStringLiteral("aboutToFinish"), QStringLiteral("finished"), QStringLiteral("finishedSignal"), QStringLiteral("destroyed")};

// A denial with a bearer challenge. Both the fixed reply for /denied and the handlers that block
// the queue first use it, so the job sees the same 401 in either case.
HttpResponse unauthorized()
{
    return HttpResponse::make(401, "denied").setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
}

// Narrows the server's list to one path and keeps its order. Needed where the account sends
// requests of its own, which would spoil a plain count.
QList<RecordedRequest> requestsTo(const QList<RecordedRequest> &all, const QString &path)
{
    QList<RecordedRequest> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found), [&](const RecordedRequest &r) { return r.path == path; });
    return found;
}

// Accepts just the 36-character form in lower case without braces. The anchors matter: without
// them an id with extra text around it would pass.
bool isRequestId(const QByteArray &id)
{
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(QString::fromLatin1(id)).hasMatch();
}

} // namespace

class TestNetworkJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<VXS::Test::TestServer> _server;
    // Owned here so that a test can delete the account in the middle of a job by resetting it,
    // which several tests do.
    std::unique_ptr<Account> _account;
    // A weak pointer, so that it turns null instead of dangling if the credentials are deleted
    // along with a replaced account.
    QPointer<VXS::Test::TestCredentials> _credentials;

    // A job of the account, started; it deletes itself when it ends.
    TestJob *startJob(const QString &path, JobRecord *record, const QByteArray &verb = "GET", QIODevice *body = nullptr,
        const QNetworkRequest &request = {})
    {
        // The returned pointer is good only until the job ends. A caller that uses it after the
        // event loop has run must either know the job is still held up, as by a stalled server, or
        // keep it in a QPointer.
        auto *job = new TestJob(_account.get(), path, record, verb, body, request);
        job->start();
        return job;
    }

    // May be called again within a test: it replaces the account made by init(), and the
    // credentials with it. The server has to be running first, because the account takes its URL.
    void makeAccount(bool tls)
    {
        _account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), tls ? _server->tlsUrl() : _server->url());
        _credentials = new VXS::Test::TestCredentials(_account.get());
        _account->setCredentials(_credentials);
        if (tls) {
            // Approves the authority behind the server's certificate so that the TLS handshake
            // succeeds. value(0) gives a null certificate if the file yields none, where an index
            // would be out of range.
            _account->setApprovedCerts({QSslCertificate::fromPath(_server->authorityFile()).value(0)});
        }
    }

private Q_SLOTS:
    // Qt Test calls this before each data row, so each row starts with a new server and an empty
    // request list. The exact request counts below depend on that.
    void init()
    {
        // Turns on the debug messages of the categories starting with sync.networkjob, so that log
        // captures can see them too.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.networkjob*.debug=true"));
        _server = std::make_unique<VXS::Test::TestServer>();
        QVERIFY(_server->start());
        _server->setReply("GET", QStringLiteral("/ok"), HttpResponse::make(200, "fine"));
        // Registered for any verb, since tests reach this path with both GET and PUT.
        _server->setReply("*", QStringLiteral("/denied"), unauthorized());
        makeAccount(false);
    }

    void cleanup()
    {
        _account.reset();
        // Let jobs of a deleted account end before the server goes.
        QTest::qWait(0);
        _server.reset();
    }

    void authenticationRequiredIsSentSixTimes_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    // One first sending and five retries make six requests. Each of the six 401 replies reports
    // invalid credentials, yet the job itself ends once, with a single networkError.
    void authenticationRequiredIsSentSixTimes()
    {
        QFETCH(bool, tls);
        // Replaces the plain HTTP account from init(); for the "http" row this just makes an equal
        // one again.
        makeAccount(tls);
        _credentials->setValidOnAuthenticationError(false);
        QSignalSpy invalid(_account.get(), &Account::invalidCredentials);
        VXS::Test::LogCapture log;

        JobRecord record;
        auto *body = new QBuffer;
        // The data has to be set before open(), as QBuffer ignores setData() on an open buffer.
        body->setData("payload");
        body->open(QIODevice::ReadOnly);
        startJob(QStringLiteral("/denied"), &record, "PUT", body);
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);

        QCOMPARE(record.events, failedEnd);
        // Counts repeats, not sendings: 5 here goes with 6 requests at the server.
        QCOMPARE(record.retryCount, 5);
        QCOMPARE(invalid.count(), 6);
        QVERIFY(log.contains(QStringLiteral("Not Retry too many retries")));

        const auto sent = _server->requests();
        QCOMPARE(sent.size(), 6);
        // The id of the first attempt is the fixed point. Later attempts carry it as
        // Original-Request-ID while their own X-Request-ID changes, so a chain of retries can be
        // followed in the server's log.
        const QByteArray firstId = sent.first().header("X-Request-ID");
        QVERIFY2(isRequestId(firstId), firstId.constData());
        QSet<QByteArray> ids;
        for (const auto &request : sent) {
            QCOMPARE(request.tls, tls);
            QCOMPARE(request.method, QByteArray("PUT"));
            QCOMPARE(request.body, QByteArray("payload")); // rewound for every attempt
            QCOMPARE(request.header("Original-Request-ID"), firstId);
            QVERIFY(isRequestId(request.header("X-Request-ID")));
            ids.insert(request.header("X-Request-ID"));
        }
        // A set drops duplicates, so six entries prove that no attempt reused an id.
        QCOMPARE(ids.size(), 6);
    }

    // Authentication jobs pass a blocked queue and are neither retried nor
    // subject to the redirect rule, and never invalidate the credentials.
    void authenticationJobBypassesQueue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("events");
        // Both replies would set off something in an ordinary job: the 401 a retry, the 302 an
        // unknown connection state and another sending. Here each must simply end the job.
        QTest::newRow("401") << QStringLiteral("/denied") << 401 << failedEnd;
        QTest::newRow("302") << QStringLiteral("/moved") << 302 << cleanEnd;
    }

    void authenticationJobBypassesQueue()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QStringList, events);
        _server->setReply("GET", QStringLiteral("/moved"), HttpResponse::make(302).setHeader("Location", "/elsewhere"));
        _credentials->setValidOnAuthenticationError(false);
        QSignalSpy invalid(_account.get(), &Account::invalidCredentials);
        QSignalSpy unknownState(_account.get(), &Account::unknownConnectionState);
        JobQueueGuard guard(_account->jobQueue());
        // Blocked before the job starts; an ordinary job would be parked now and the wait below
        // would run out.
        guard.block();

        JobRecord record;
        auto *job = new TestJob(_account.get(), path, &record);
        // Must come before start(), where it is decided whether the job goes out or into the
        // queue.
        job->setAuthenticationJob(true);
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);

        QCOMPARE(record.events, events);
        QCOMPARE(record.status, status);
        QCOMPARE(record.retryCount, 0);
        QCOMPARE(_server->requests().size(), 1);
        QCOMPARE(invalid.count(), 0);
        QCOMPARE(unknownState.count(), 0);
        // Passing the queue must not open it, or other parked jobs would go out before
        // authentication is done.
        QVERIFY(_account->jobQueue()->isBlocked());
    }

    void redirectRule_data()
    {
        QTest::addColumn<bool>("validator");
        QTest::newRow("plain request") << false;
        QTest::newRow("connection validator") << true;
    }

    // A redirect makes an ordinary job report an unknown connection state and ask the same URL
    // again, which then answers 200. A connection validator has to see the redirect itself, so its
    // job ends with the 302 after one request.
    void redirectRule()
    {
        QFETCH(bool, validator);
        // Counts the calls of the handler: the first gets the redirect, later ones the 200. It is
        // captured by reference, so it has to live as long as requests may arrive.
        int served = 0;
        _server->setHandler("GET", QStringLiteral("/moved"), [&served](const RecordedRequest &) {
            return ++served == 1 ? HttpResponse::make(302).setHeader("Location", "/elsewhere") : HttpResponse::make(200, "arrived");
        });
        QSignalSpy unknownState(_account.get(), &Account::unknownConnectionState);
        QNetworkRequest request;
        if (validator) {
            // This header on the request is what exempts the job; nothing is set on the job
            // itself.
            request.setRawHeader("VX-Connection-Validator", "1");
        }

        JobRecord record;
        startJob(QStringLiteral("/moved"), &record, "GET", nullptr, request);
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);

        // The same URL again, never the redirect target.
        QCOMPARE(requestsTo(_server->requests(), QStringLiteral("/moved")).size(), validator ? 1 : 2);
        // The total equals the count for /moved, so no other path was asked for.
        QCOMPARE(_server->requests().size(), validator ? 1 : 2);
        QCOMPARE(unknownState.count(), validator ? 0 : 1);
        QCOMPARE(record.status, validator ? 302 : 200);
        // The ordinary job shows the same five events as failedEnd although its final status is
        // 200: the error event stays in the list when a later attempt succeeds.
        QCOMPARE(record.events, validator ? cleanEnd : QStringList{QStringLiteral("networkError")} + cleanEnd);
    }

    // Each guard holds at most one block of its own, and the queue opens only when the last holder
    // lets go. block() and unblock() return whether they changed anything for their guard.
    void guardsNestAndReleaseInParkingOrder()
    {
        JobQueue *queue = _account->jobQueue();
        JobQueueGuard first(queue);
        JobQueueGuard second(queue);
        // Nothing to release yet, so false; likewise the second block() of the same guard below is
        // refused and does not add another level.
        QVERIFY(!first.unblock());
        QVERIFY(first.block());
        QVERIFY(!first.block());
        QVERIFY(second.block());

        QStringList sendOrder;
        JobRecord records[3];
        // QPointers, because the jobs delete themselves and one of them is deleted by hand.
        QPointer<TestJob> jobs[3];
        for (int i = 0; i < 3; ++i) {
            jobs[i] = new TestJob(_account.get(), QStringLiteral("/ok"), &records[i]);
            jobs[i]->setObjectName(QString::number(i));
            // Records the job's name as its reply is created, which gives the order of sending,
            // not the order in which the replies finish.
            jobs[i]->onNewReply = [&sendOrder](TestJob *job) { sendOrder.append(job->objectName()); };
            jobs[i]->start();
        }
        QCOMPARE(queue->size(), 3);
        delete jobs[1].data(); // parked, then deleted: skipped on release

        // Succeeds for this guard, but the second one still holds its block, so nothing may leave
        // the queue.
        QVERIFY(first.unblock());
        QVERIFY(queue->isBlocked());
        // Gives the event loop time to send something by mistake; checking at once would prove
        // little.
        QTest::qWait(50);
        QVERIFY(sendOrder.isEmpty());

        QVERIFY(second.unblock());
        QVERIFY(!queue->isBlocked());
        // Checked without running the event loop in between: unblock() itself sends the parked
        // jobs, in the order they were parked.
        QCOMPARE(sendOrder, (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
        QTRY_VERIFY_WITH_TIMEOUT(records[0].ended() && records[2].ended(), 30000);
        for (int i : {0, 2}) {
            QCOMPARE(records[i].events, cleanEnd);
            // Release from the queue counts as a retry, so a job that was parked and then sent
            // once shows 1, not 0.
            QCOMPARE(records[i].retryCount, 1);
            QCOMPARE(records[i].status, 200);
        }
        // Deleting a parked job is not an end: no finish signal comes, only the destruction.
        QCOMPARE(records[1].events, QStringList{QStringLiteral("destroyed")});
        QCOMPARE(_server->requests().size(), 2);
    }

    // Follows the queue through both outcomes of an authentication. A start blocks it; fetched
    // credentials release the waiting jobs, and a failure opens it too but drops them, so that
    // they end as aborted without having been sent.
    void credentialSignalsDriveQueue()
    {
        QSignalSpy fetched(_account.get(), &Account::credentialsFetched);
        Q_EMIT _credentials->authenticationStarted();
        QVERIFY(_account->jobQueue()->isBlocked());
        JobRecord released;
        startJob(QStringLiteral("/ok"), &released);
        QCOMPARE(_account->jobQueue()->size(), 1);
        _credentials->fetchFromKeychain();
        // Already counted when fetchFromKeychain() returns, so the release needs no further
        // waiting.
        QCOMPARE(fetched.count(), 1);
        QVERIFY(_credentials->wasEverFetched());
        QTRY_VERIFY_WITH_TIMEOUT(released.ended(), 30000);
        QCOMPARE(released.events, cleanEnd);

        Q_EMIT _credentials->authenticationStarted();
        JobRecord dropped;
        startJob(QStringLiteral("/ok"), &dropped);
        Q_EMIT _credentials->authenticationFailed();
        // The queue is open again after the failure, so jobs started later are not held; only
        // those parked at that moment are lost.
        QVERIFY(!_account->jobQueue()->isBlocked());
        QCOMPARE(_account->jobQueue()->size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(dropped.ended(), 30000);
        QCOMPARE(dropped.events, goneEnd);
        QVERIFY(dropped.aborted);
        QCOMPARE(dropped.error, QStringLiteral("Operation canceled"));
        // Only the released job reached the server (the fetch also starts the account's spaces refresh).
        QCOMPARE(requestsTo(_server->requests(), QStringLiteral("/ok")).size(), 1);
    }

    // A cleared queue ends each of its jobs once, whether it waited for its first
    // sending or for a retry after an error; a job its owner aborted while parked
    // is not ended again when the queue opens.
    void parkedJobsEndOnce_data()
    {
        QTest::addColumn<bool>("afterError");
        QTest::addColumn<bool>("ownerAborts");
        QTest::addColumn<QStringList>("events");
        // The events depend on whether a reply was received, not on who ended the job. After a 401
        // networkError carries that reply; a job never sent has only null to give.
        QTest::newRow("never sent, cleared") << false << false << goneEnd;
        QTest::newRow("after error, cleared") << true << false << failedEnd;
        QTest::newRow("never sent, aborted, released") << false << true << goneEnd;
        QTest::newRow("after error, aborted, released") << true << true << failedEnd;
    }

    void parkedJobsEndOnce()
    {
        QFETCH(bool, afterError);
        QFETCH(bool, ownerAborts);
        QFETCH(QStringList, events);
        // Declared before the handler that captures it by reference, and used from there while the
        // request is being answered.
        JobQueueGuard guard(_account->jobQueue());
        if (afterError) {
            // Blocked while the first attempt is under way: the 401 parks it for a retry.
            _server->setHandler("GET", QStringLiteral("/denied"), [&guard](const RecordedRequest &) {
                guard.block();
                return unauthorized();
            });
        } else {
            guard.block();
        }

        JobRecord record;
        QPointer<TestJob> job = startJob(QStringLiteral("/denied"), &record);
        // Waits until the job is in the queue. In the rows with an error this happens only after
        // the 401 has come back.
        QTRY_COMPARE_WITH_TIMEOUT(_account->jobQueue()->size(), 1, 30000);
        // Parking is silent: even a job that has received a 401 reports nothing until it is
        // finally ended.
        QVERIFY(record.events.isEmpty());
        if (ownerAborts) {
            job->abort();
            // Opening the queue must pass over the aborted job. If it were sent now, the request
            // count below would be one too high.
            QVERIFY(guard.unblock());
        } else {
            QVERIFY(guard.clear());
        }
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
        // Waits past the end, so that a late second sending would still reach the server's list
        // before it is counted.
        QTest::qWait(50);
        QCOMPARE(record.events, events);
        QVERIFY(record.aborted);
        QCOMPARE(_server->requests().size(), afterError ? 1 : 0);
        QVERIFY(!_account->jobQueue()->isBlocked());
    }

    // A body that cannot be rewound ends the job at its retry, whether the retry
    // is direct or comes from the queue; one that never went out is sent whole.
    void sequentialBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("blockOnRequest");
        QTest::addColumn<bool>("blockFirst");
        QTest::addColumn<QStringList>("events");
        // The first two rows read the body with the first PUT and cannot repeat it. The third is
        // parked before anything is read, so its release is a first sending and succeeds.
        QTest::newRow("direct retry") << QStringLiteral("/denied") << false << false << failedEnd;
        QTest::newRow("retry on release") << QStringLiteral("/denied") << true << false << failedEnd;
        QTest::newRow("never sent, released") << QStringLiteral("/put") << false << true << cleanEnd;
    }

    void sequentialBody()
    {
        QFETCH(QString, path);
        QFETCH(bool, blockOnRequest);
        QFETCH(bool, blockFirst);
        QFETCH(QStringList, events);
        _server->setReply("PUT", QStringLiteral("/put"), HttpResponse::make(201));
        // Stays idle in the "direct retry" row, where the 401 leads straight to the next attempt.
        JobQueueGuard guard(_account->jobQueue());
        if (blockOnRequest) {
            _server->setHandler("PUT", QStringLiteral("/denied"), [&guard](const RecordedRequest &) {
                guard.block();
                return unauthorized();
            });
        }
        if (blockFirst) {
            guard.block();
        }
        VXS::Test::LogCapture log;

        JobRecord record;
        auto *body = new SequentialBuffer;
        body->setData("stream");
        body->open(QIODevice::ReadOnly);
        // Streamed as it is read: a buffer never signals the end that buffering would wait for.
        QNetworkRequest request;
        // Qt needs the length in advance when it sends a sequential device unbuffered, as it
        // cannot find it out by itself. For "stream" that is 6.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        startJob(path, &record, "PUT", body, request);
        // Only a blocked queue ever holds the job; for the direct retry this wait would run out.
        if (blockOnRequest || blockFirst) {
            QTRY_COMPARE_WITH_TIMEOUT(_account->jobQueue()->size(), 1, 30000);
            QVERIFY(guard.unblock());
        }
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
        QTest::qWait(50);

        QCOMPARE(record.events, events);
        // True for the two rows that need a second attempt. The refusal then counts as an abort
        // and leaves a warning in the log.
        const bool refused = path == QLatin1String("/denied");
        QCOMPARE(record.aborted, refused);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("Can't resend request, body not suitable")), refused);
        const auto sent = _server->requests();
        // One request in each of the three rows: the refused retry must not reach the server, not
        // even with an empty or partial body.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, QByteArray("stream"));
    }

    void accountGoneEndsJobs_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("before sending") << QStringLiteral("before");
        QTest::newRow("while parked") << QStringLiteral("parked");
        QTest::newRow("while the reply runs") << QStringLiteral("running");
    }

    // The job must end by itself although the account it belongs to is gone. In all three cases
    // networkError comes with null, even when a reply had been under way.
    void accountGoneEndsJobs()
    {
        QFETCH(QString, when);
        JobRecord record;
        // Created before the account is deleted, since the constructor still reads the account's
        // URL.
        auto *job = new TestJob(_account.get(), QStringLiteral("/gone"), &record);
        if (when == QLatin1String("before")) {
            _account.reset();
            // Started without an account: nothing can be sent, but the job still has to finish and
            // delete itself.
            job->start();
        } else if (when == QLatin1String("parked")) {
            Q_EMIT _credentials->authenticationStarted();
            job->start();
            _account.reset();
            QVERIFY(record.events.isEmpty()); // ended from the event loop, not inside the account's destructor
        } else {
            // Deletes the account once the request has arrived, so the reply is certainly running;
            // the 200 returned here no longer matters to the job.
            _server->setHandler("GET", QStringLiteral("/gone"), [this](const RecordedRequest &) {
                _account.reset();
                return HttpResponse::make(200);
            });
            job->start();
        }
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
        QTest::qWait(50);
        QCOMPARE(record.events, goneEnd);
    }

    void abortEndsOnce_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("running") << QStringLiteral("running") << failedEnd;
        QTest::newRow("inside finished") << QStringLiteral("finished") << cleanEnd;
        // A job that was never started has nothing to finish. abort() then just leads to its
        // deletion, and the flags in the record keep their defaults.
        QTest::newRow("never started") << QStringLiteral("unstarted") << QStringList{QStringLiteral("destroyed")};
    }

    void abortEndsOnce()
    {
        QFETCH(QString, when);
        QFETCH(QStringList, events);
        _server->addFault("GET", QStringLiteral("/stall"), HttpResponse::Fault::Stall);
        _server->setReply("GET", QStringLiteral("/done"), HttpResponse::make(200));
        JobRecord record;
        if (when == QLatin1String("running")) {
            auto *job = startJob(QStringLiteral("/stall"), &record);
            // Waits until the request has arrived, so that abort() meets a running reply and not a
            // job still on its way out.
            QTRY_COMPARE_WITH_TIMEOUT(_server->requests().size(), 1, 30000);
            job->abort();
        } else if (when == QLatin1String("finished")) {
            auto *job = new TestJob(_account.get(), QStringLiteral("/done"), &record);
            job->abortInFinished = true;
            job->start();
        } else {
            (new TestJob(_account.get(), QStringLiteral("/stall"), &record))->abort();
        }
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
        QTest::qWait(50);
        QCOMPARE(record.events, events);
        if (when == QLatin1String("running")) {
            QVERIFY(record.aborted);
            // An abort and a time-out both cut the reply short; the flags have to keep them apart,
            // and neither leads to a retry.
            QVERIFY(!record.timedOut);
            QCOMPARE(record.retryCount, 0);
        }
    }

    void stalledServerTimesOut()
    {
        _server->addFault("GET", QStringLiteral("/stall"), HttpResponse::Fault::Stall, 10);
        JobRecord record;
        auto *job = new TestJob(_account.get(), QStringLiteral("/stall"), &record);
        // Set before start(), because the value goes into the request: one second becomes a
        // transfer time-out of 1000 ms.
        job->setTimeout(std::chrono::seconds(1));
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);

        QCOMPARE(record.transferTimeout, 1000);
        QCOMPARE(record.events, failedEnd);
        QVERIFY(record.timedOut);
        // The opposite of the aborted case: the job gave up by itself, so aborted stays false.
        QVERIFY(!record.aborted);
        QCOMPARE(record.error, QStringLiteral("Connection timed out"));
        QVERIFY2(record.debugForm.endsWith(QLatin1String(", timed out)")), qPrintable(record.debugForm));
        // A time-out is final: the server has seen one request, not a series of retries.
        QCOMPARE(_server->requests().size(), 1);
    }

    void everyJobGetsTheProcessTimeout()
    {
        JobRecord record;
        startJob(QStringLiteral("/ok"), &record);
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
        // No setTimeout() here, so the job falls back to the process-wide value, converted to the
        // whole milliseconds in which QNetworkRequest keeps it.
        QCOMPARE(record.transferTimeout, static_cast<int>(std::chrono::milliseconds(AbstractNetworkJob::httpTimeout).count()));
    }

    void errorTexts_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("errorWithBody");
        // %1: the request URL, which depends on the server's port.
        const QByteArray xml = "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\" xmlns:s=\"http://sabredav.org/ns\">"
                               "<s:exception>Forbidden</s:exception><s:message>Not in this folder</s:message></d:error>";
        // The server's own text wins over the XML body, so both forms are equal and the message in
        // the body is not added. The header bytes are UTF-8: c3 a4 is the letter ä.
        QTest::newRow("server text") << HttpResponse::make(503, xml, "application/xml").setHeader("VX-ErrorString", "Wartung l\xc3\xa4uft")
                                     << QStringLiteral("Wartung läuft") << QStringLiteral("Wartung läuft");
        // Without a server text the error names status and request; the form with body adds the
        // message of the XML in parentheses.
        QTest::newRow("xml body") << HttpResponse::make(403, xml, "application/xml") << QStringLiteral("Server replied \"403 Forbidden\" to \"GET %1\"")
                                  << QStringLiteral("Server replied \"403 Forbidden\" to \"GET %1\" (Not in this folder)");
        QTest::newRow("not found") << HttpResponse::make(404, "nothing", "text/plain") << QStringLiteral("Server replied \"404 Not Found\" to \"GET %1\"")
                                   << QStringLiteral("Server replied \"404 Not Found\" to \"GET %1\"");
        // A server text without words is passed over: an error is never shown without one.
        QTest::newRow("blank server text") << HttpResponse::make(403, xml, "application/xml").setHeader("VX-ErrorString", " ")
                                           << QStringLiteral("Server replied \"403 Forbidden\" to \"GET %1\"")
                                           << QStringLiteral("Server replied \"403 Forbidden\" to \"GET %1\" (Not in this folder)");
    }

    void errorTexts()
    {
        QFETCH(HttpResponse, reply);
        QFETCH(QString, error);
        QFETCH(QString, errorWithBody);
        _server->setReply("GET", QStringLiteral("/fail"), reply);
        JobRecord record;
        startJob(QStringLiteral("/fail"), &record);
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
        const QString url = _server->url(QStringLiteral("/fail")).toDisplayString();
        // Fills in the URL, known only now. The "server text" row has no placeholder, so arg()
        // leaves its text unchanged.
        QCOMPARE(record.error, error.arg(url));
        QCOMPARE(record.errorWithBody, errorWithBody.arg(url));
        QCOMPARE(record.events, failedEnd);
    }

    void extractErrorMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Elements are found by their local names: the prefix s is bound to another namespace here
        // than in the replies above, and the message is found all the same.
        QTest::newRow("message wins") << QByteArray("<d:error xmlns:d=\"DAV:\" xmlns:s=\"x\"><s:exception>X</s:exception><s:message>Y</s:message></d:error>")
                                      << QStringLiteral("Y");
        // An empty message counts as none, and the exception's name takes its place.
        QTest::newRow("empty message") << QByteArray("<error><exception>X</exception><message></message></error>") << QStringLiteral("X");
        QTest::newRow("last exception") << QByteArray("<error><exception>A</exception><exception>B</exception></error>") << QStringLiteral("B");
        // Only a document with the root "error" is searched, so a message inside another kind of
        // XML gives nothing.
        QTest::newRow("other root") << QByteArray("<fault><message>Y</message></fault>") << QString();
        QTest::newRow("json") << QByteArray("{\"message\":\"Y\"}") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void extractErrorMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(VXS::extractErrorMessage(body), message);
        // The text is added in parentheses only if there is one: "Y" gives "Base (Y)", and no
        // message leaves "Base" without empty parentheses.
        QCOMPARE(errorMessage(QStringLiteral("Base"), body), message.isEmpty() ? QStringLiteral("Base") : QStringLiteral("Base (%1)").arg(message));
    }

    void debugForm()
    {
        _server->setReply("GET", QStringLiteral("/fail"), HttpResponse::make(500).setHeader("VX-ErrorString", "Broken"));
        JobRecord record;
        QByteArray originalId;
        QByteArray requestId;
        auto *job = new TestJob(_account.get(), QStringLiteral("/fail"), &record);
        // Connected before start(). The reply is at hand during this signal, so both ids are
        // copied here for the comparison after the job is gone.
        connect(job, &AbstractNetworkJob::networkError, this, [&](QNetworkReply *reply) {
            originalId = reply->request().rawHeader("Original-Request-ID");
            requestId = reply->request().rawHeader("X-Request-ID");
            QCOMPARE(job->requestId(), requestId);
            // The error text is already complete when networkError is emitted, before finished()
            // runs.
            QCOMPARE(job->errorString(), QStringLiteral("Broken"));
        });
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
        QVERIFY(isRequestId(requestId));
        // The form shows two errors: the text for the user, taken from the server's header, and
        // Qt's own description of the failed transfer. The arguments are filled in one pass, so a
        // percent sign in the URL cannot be taken for a placeholder.
        QCOMPARE(record.debugForm,
            QStringLiteral("VXS::Test::TestJob(%1, GET, Original-Request-ID: %2, X-Request-ID: %3, Error:Broken, NetworkError: %4)")
                .arg(_server->url(QStringLiteral("/fail")).toDisplayString(), QString::fromLatin1(originalId), QString::fromLatin1(requestId),
                    QStringLiteral("Error transferring %1 - server replied: Internal Server Error").arg(_server->url(QStringLiteral("/fail")).toDisplayString())));
    }
};

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// after them.
VX_TEST_MAIN(TestNetworkJobs)
#include "testnetworkjobs.moc"
