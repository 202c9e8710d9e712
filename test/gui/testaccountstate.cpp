// The account state machine against the loopback server, with real connection
// checks: the result-to-state table, when checks run and what they hold back,
// the wait after an outage, the credential flows, signing out and in, the
// network information, and what the user is asked and told, through a
// recording prompt.

#include "gui/accounts/accountstate.h"
#include "gui/accounts/fetchserversettingsjob.h"
#include "gui/accounts/networkinformation.h"
#include "gui/app/application.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/cookiejar.h"
#include "libsync/networkjobs/jsonapijob.h"
#include "libsync/theme.h"

#include "server/testserver.h"
#include "support/fakenetworkbackend.h"
#include "support/logcapture.h"
#include "support/ocsreplies.h"
#include "support/recordingprompt.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

#include <functional>
#include <memory>

using namespace VXS;
using namespace VXS::Test;
using namespace std::chrono_literals;
using Check = ConnectionValidator::Status;
using States = QList<AccountState::State>;

namespace {

// The longest a single wait may take, in milliseconds. The waits return as soon as their signal or
// condition comes, so the full minute is spent only when a test fails.
constexpr int waitMsAccountState = 60000;
const QString userNameAccountState = QStringLiteral("alice");
// The trailing slash matters: requestsTo compares whole paths, and the replies for PROPFIND are
// set on exactly this string, while init serves the directory under the path without the slash.
const QString davPathAccountState = QStringLiteral("/remote.php/webdav/");

/** What a row changes before the check: the server, the network, the settings. */
struct SetupAccountState
{
    // QtTest runs a _data function once, before init has made the server and network for a row.
    // The changes are therefore kept as a function, which resultToState calls when both objects
    // exist.
    std::function<void(TestServer &server, FakeNetworkBackend &network)> apply;
};

HttpResponse statusReply(const QJsonObject &status)
{
    return HttpResponse::make(200, QJsonDocument(status).toJson(QJsonDocument::Compact), jsonContentType);
}

} // namespace

// The macro specialises a template of Qt, so it stands at global scope, outside the unnamed
// namespace, and ahead of the class that uses the type in addColumn and QFETCH.
Q_DECLARE_METATYPE(SetupAccountState)

class TestAccountState : public QObject
{
    Q_OBJECT

    std::unique_ptr<Application> _application;
    std::unique_ptr<TestServer> _server;
    // NetworkInformation is told to follow this object by raw pointer, so cleanup has it follow
    // nullptr before the backend is destroyed.
    std::unique_ptr<FakeNetworkBackend> _network;
    // Must outlive _state, which is built on the raw pointer to it. Wherever both are replaced or
    // released, the state goes first.
    std::unique_ptr<Account> _account;
    // Not deleted by this class. It belongs with the current _account: makeAccount sets both
    // together, and the pointer must not be used once that account is gone.
    TestCredentials *_credentials = nullptr;
    std::unique_ptr<AccountState> _state;
    // Records the announcements of the present _state, in order. It has to be made anew with each
    // new state, see watchState.
    std::unique_ptr<QSignalSpy> _states;
    // One directory for the whole run, although each test gets a server of its own. No test writes
    // into it, so the tests cannot disturb each other through it.
    QTemporaryDir _davRoot;

    /** An account of the user on the server with ready credentials, never fetched yet, as after a start. */
    void makeAccount(const QUrl &url, bool fetchCompletesAtOnce = true)
    {
        _account = std::make_unique<Account>(QUuid::createUuid(), userNameAccountState, url);
        _credentials = new TestCredentials(_account.get());
        _credentials->setBearerToken("token-of-alice");
        // With false the fetch stays open until the test calls completeFetch, which lets it look
        // at the time in between.
        _credentials->setFetchCompletesAtOnce(fetchCompletesAtOnce);
        _account->setCredentials(_credentials);
        // The server's authority is the one approved certificate at the start. Tests rely on that
        // number: a size of 1 later means nothing was approved, more than 1 means the user's
        // answer added something.
        _account->setApprovedCerts({_server->authority()});
    }

    // Starts a fresh record for the present _state. The spy is attached after the state is built,
    // so a change made during construction is not in the record. Code that sets _state without
    // makeState has to call this itself, as signOutAndIn does.
    void watchState()
    {
        _states = std::make_unique<QSignalSpy>(_state.get(), &AccountState::stateChanged);
    }

    /** Such an account and its state. */
    void makeState(const QUrl &url, bool fetchCompletesAtOnce = true)
    {
        makeAccount(url, fetchCompletesAtOnce);
        _state = std::make_unique<AccountState>(_account.get());
        watchState();
    }

    void makeState() { makeState(_server->url(QStringLiteral("/"))); }

    // Takes the state out of each recorded signal, oldest first. Repeats are kept: a check that
    // ends in a new check gives Connecting twice, and the tests compare that list as it is.
    States announcedStates() const
    {
        States states;
        for (const auto &arguments : *_states) {
            states.append(arguments.first().value<AccountState::State>());
        }
        return states;
    }

    // Finds the validator as a child object of the state; null when there is none. A validator
    // that has reported remains a child until its deferred delete has run, so give the event loop
    // a turn before taking a null or non-null result as final.
    ConnectionValidator *runningCheck() const { return _state->findChild<ConnectionValidator *>(); }

    /** Waits for the result of the check that runs now; false when none runs or none reports. */
    bool waitForCheck()
    {
        auto *validator = runningCheck();
        if (!validator) {
            return false;
        }
        // The spy hangs on the validator found above. A check that replaces it meanwhile is not
        // followed; the wait would then run out and the result be false.
        QSignalSpy result(validator, &ConnectionValidator::connectionResult);
        if (!result.wait(waitMsAccountState)) {
            return false;
        }
        // The validator that reported goes by a deferred delete.
        QTest::qWait(0);
        return true;
    }

    /** Waits until the state announces that state. */
    bool waitForState(AccountState::State state)
    {
        // The wait ends at whichever state is announced next, so the loop looks again until the
        // wanted one is reached. The time limit applies to each announcement, not to the whole. If
        // the state is already there, it returns true without waiting.
        while (_state->state() != state) {
            if (!_states->wait(waitMsAccountState)) {
                return false;
            }
        }
        return true;
    }

    /** The first check of a new state, up to its result: the credentials are fetched, then the server checked. */
    void connectFirst()
    {
        _state->checkConnectivity();
        QVERIFY(waitForCheck());
        QCOMPARE(_state->state(), AccountState::Connected);
    }

    // Counts by exact path and regardless of the HTTP method. The count runs from the start of the
    // server, made anew for each test, or from the last clearRequests.
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const auto &request : _server->requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    void setStatusMaintenance(bool maintenance)
    {
        // Changes a copy of the current status and sets it back, so the other fields stay as the
        // server had them and maintenance is the sole difference.
        QJsonObject status = _server->status();
        status.insert(QStringLiteral("maintenance"), maintenance);
        _server->setStatus(status);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _application = Application::createInstance(nullptr, QString(), false);
        QVERIFY(_davRoot.isValid());
    }

    void cleanupTestCase() { _application.reset(); }

    void init()
    {
        // Tests and rows write settings such as pauseWhenMetered and remotePollInterval. Without
        // the removal they would carry over into the next row.
        QFile::remove(ConfigFile::configFile());
        _network = std::make_unique<FakeNetworkBackend>();
        // The singleton outlives the tests, so the new backend and the cleared portal flag are put
        // in place before a test builds its state.
        NetworkInformation::instance()->followBackend(_network.get());
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        QVERIFY(_server->listenUntrustedTls());
        // Together with the server's own status reply, the DAV directory, the capabilities and the
        // user are what a check asks for on its way to Connected. Rows that want another result
        // replace one of these replies.
        _server->serveDirectory(QStringLiteral("/remote.php/webdav"), _davRoot.path());
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities()));
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(userNameAccountState));
    }

    void cleanup()
    {
        // The order follows who points to whom: the spy watches the state, and the state uses the
        // account.
        _states.reset();
        _state.reset();
        _account.reset();
        NetworkInformation::instance()->setForcedCaptivePortal(false);
        NetworkInformation::instance()->followBackend(nullptr);
        _network.reset();
        // Gives deferred deletes a turn while the server still exists, so that leftovers of this
        // test do not run into the next one.
        QTest::qWait(0);
        _server.reset();
    }

    void construction()
    {
        makeState();
        QCOMPARE(_state->state(), AccountState::Disconnected);
        QCOMPARE(_state->connectionStatus(), Check::Undefined);
        QVERIFY(!_state->isConnected() && !_state->readyForSync());
        QCOMPARE(_state->account(), _account.get());
        QCOMPARE(_state->property("account").value<Account *>(), _account.get());
        // The delay is not one fixed value: a whole minute from one to four is accepted. Tests
        // that wait for it set a short one with setReconnectDelay.
        QVERIFY(QList<std::chrono::milliseconds>({60s, 120s, 180s, 240s}).contains(_state->reconnectDelay()));
        auto *timer = _state->findChild<QTimer *>();
        QVERIFY(timer && timer->isActive() && !timer->isSingleShot());
        // The periodic check, every 62 s, a little longer than the shortest reconnect delay of 60
        // s. It is not a single shot, so it goes on for as long as the state exists.
        QCOMPARE(timer->interval(), 62000);
        // The constructor checks nothing: the account manager starts the first check.
        QVERIFY(!runningCheck());
        QCOMPARE(_credentials->calls(), QStringList());
        QCOMPARE(requestsTo(QStringLiteral("/status.php")), 0);

        QSignalSpy settingUp(_state.get(), &AccountState::isSettingUpChanged);
        _state->setSettingUp(true);
        // Setting the same value again must stay silent, hence one signal for two calls.
        _state->setSettingUp(true);
        QCOMPARE(settingUp.count(), 1);
        QCOMPARE(settingUp.first().first().toBool(), true);
    }

    void resultToState_data()
    {
        // The column names have to match the variable names in QFETCH, which looks them up as
        // text.
        QTest::addColumn<SetupAccountState>("setup");
        QTest::addColumn<Check>("status");
        QTest::addColumn<States>("states");

        // Captured by value in the rows below, because those functions are called after this one
        // has returned. The setting has to be written at that time too: init removes the
        // configuration file before each row.
        const auto pauseWhenMetered = [](bool pause) { ConfigFile::makeQSettings().setValue(QStringLiteral("pauseWhenMetered"), pause); };
        QTest::newRow("connected") << SetupAccountState{[](TestServer &, FakeNetworkBackend &) { }} << Check::Connected
                                   << States{AccountState::Connecting, AccountState::Connected};
        // The check itself succeeds, so the status is Connected, but the state is held at
        // Connecting and announces nothing further. The next row differs in the setting alone,
        // which shows that metering by itself holds nothing back.
        QTest::newRow("connected, metered, sync pauses on metered")
            << SetupAccountState{[pauseWhenMetered](TestServer &, FakeNetworkBackend &network) {
                   pauseWhenMetered(true);
                   network.metered = true;
               }} << Check::Connected
            << States{AccountState::Connecting};
        QTest::newRow("connected, metered, sync goes on")
            << SetupAccountState{[pauseWhenMetered](TestServer &, FakeNetworkBackend &network) {
                   pauseWhenMetered(false);
                   network.metered = true;
               }} << Check::Connected
            << States{AccountState::Connecting, AccountState::Connected};
        QTest::newRow("connected behind a captive portal")
            << SetupAccountState{[](TestServer &, FakeNetworkBackend &) { NetworkInformation::instance()->setForcedCaptivePortal(true); }} << Check::Connected
            << States{AccountState::Connecting};
        QTest::newRow("maintenance") << SetupAccountState{[this](TestServer &, FakeNetworkBackend &) { setStatusMaintenance(true); }} << Check::MaintenanceMode
                                     << States{AccountState::Connecting, AccountState::MaintenanceMode};
        // The two rows on status.php differ only in the HTTP code: 403 is taken as a refusal of
        // this client and ends in ConfigurationError, 404 as a missing server and ends in
        // NetworkError.
        QTest::newRow("status refused: client unsupported")
            << SetupAccountState{[](TestServer &server, FakeNetworkBackend &) { server.setReply("GET", QStringLiteral("/status.php"), HttpResponse::make(403)); }}
            << Check::ClientUnsupported << States{AccountState::Connecting, AccountState::ConfigurationError};
        QTest::newRow("status not found") << SetupAccountState{[](TestServer &server, FakeNetworkBackend &) {
            server.setReply("GET", QStringLiteral("/status.php"), HttpResponse::make(404));
        }} << Check::StatusNotFound << States{AccountState::Connecting, AccountState::NetworkError};
        // No time has to run out here: the server answers PROPFIND with 200, but with an HTML page
        // instead of DAV, and that is reported as Timeout.
        QTest::newRow("no DAV answer: time-out") << SetupAccountState{[](TestServer &server, FakeNetworkBackend &) {
            server.setReply("PROPFIND", davPathAccountState, HttpResponse::make(200, "<html/>", "text/html"));
        }} << Check::Timeout << States{AccountState::Connecting, AccountState::NetworkError};
        QTest::newRow("server version mismatch") << SetupAccountState{[](TestServer &server, FakeNetworkBackend &) {
            server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities(QString())));
        }} << Check::ServerVersionMismatch << States{AccountState::Connecting, AccountState::ConfigurationError};
        // The HTTP code is 200 and the failure stands only in the body. This is the row whose
        // result leads back to Disconnected.
        QTest::newRow("undefined") << SetupAccountState{[](TestServer &server, FakeNetworkBackend &) {
            server.setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"),
                HttpResponse::make(200, "<?xml version=\"1.0\"?><ocs><meta><status>failure</status><statuscode>997</statuscode></meta></ocs>",
                    "text/xml; charset=UTF-8"));
        }} << Check::Undefined << States{AccountState::Connecting, AccountState::Disconnected};
        // Unavailable: a new check starts at once, and announces Connecting from there.
        QTest::newRow("service unavailable") << SetupAccountState{[](TestServer &server, FakeNetworkBackend &) {
            server.setReply("PROPFIND", davPathAccountState, HttpResponse::make(503));
        }} << Check::ServiceUnavailable << States{AccountState::Connecting, AccountState::Connecting};
        // The setup is the same as in the row with the captive portal above. What differs is the
        // address: resultToState takes the untrusted TLS one when the expected status is
        // CaptivePortal.
        QTest::newRow("untrusted certificate behind a captive portal: no question")
            << SetupAccountState{[](TestServer &, FakeNetworkBackend &) { NetworkInformation::instance()->setForcedCaptivePortal(true); }} << Check::CaptivePortal
            << States{AccountState::Connecting};
    }

    void resultToState()
    {
        QFETCH(SetupAccountState, setup);
        QFETCH(Check, status);
        QFETCH(States, states);
        // Before the state is made, because it takes the network into account from its
        // construction on: behind a portal it blocks the job queue right there.
        setup.apply(*_server, *_network);
        if (status == Check::CaptivePortal) {
            makeState(_server->untrustedTlsUrl(QStringLiteral("/")));
        } else {
            makeState();
        }
        // It is not handed to anyone: it records what the user is asked for as long as it lives,
        // so it has to exist before the check starts.
        RecordingPrompt noQuestion;
        _state->checkConnectivity();
        QVERIFY(waitForCheck());
        QCOMPARE(_state->connectionStatus(), status);
        // The whole list is compared, not only the end. For the metered row it is Connecting
        // alone, so a Connected that was announced and taken back at once would be noticed.
        QCOMPARE(announcedStates(), states);
        QCOMPARE(_state->state(), states.last());
        QVERIFY(noQuestion.asked().isEmpty());
        // The untrusted certificate stays untrusted behind the portal.
        QCOMPARE(_account->approvedCerts().size(), 1);
        // The validator that reported has been deleted in waitForCheck, so the one found here is
        // the new check that followed the 503.
        if (status == Check::ServiceUnavailable) {
            QVERIFY(runningCheck());
        }
    }

    void firstCheckOnlyFetchesCredentials()
    {
        makeState(_server->url(QStringLiteral("/")), false);
        LogCapture log;
        _state->checkConnectivity();
        QCOMPARE(_state->state(), AccountState::Connecting);
        QCOMPARE(_credentials->calls(), QStringList{QStringLiteral("fetchFromKeychain")});
        QVERIFY(!runningCheck());

        // While the credentials are awaited a check does nothing, not even log.
        _state->checkConnectivity(true);
        // Still 1 after two calls: the line comes from the first call, the second returned before
        // it.
        QCOMPARE(log.count(QStringLiteral("checkConnectivity blocking:")), 1);
        QCOMPARE(_credentials->calls(), QStringList{QStringLiteral("fetchFromKeychain")});
        QTest::qWait(50);
        QCOMPARE(requestsTo(QStringLiteral("/status.php")), 0);
        // The ignored call asked for a blocking check. Had it blocked the queue, the account's
        // jobs would be held although no check was running that could release them.
        QVERIFY(!_account->jobQueue()->isBlocked());

        _credentials->completeFetch();
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Fetched credentials for")));
        // The test starts no check after completeFetch. waitForCheck needs a running one, so this
        // also shows that the state went on by itself.
        QVERIFY(waitForCheck());
        QCOMPARE(_state->state(), AccountState::Connected);
        QCOMPARE(_credentials->calls(), QStringList{QStringLiteral("fetchFromKeychain")});
    }

    void checkWhileOneRuns()
    {
        makeState();
        // Keeps the first validator busy long enough for the further calls to meet it while it
        // runs.
        _server->setReplyDelay(300);
        _state->checkConnectivity();
        // The guarded pointer turns null when the validator is deleted, which is how the
        // replacement further down is noticed.
        QPointer<ConnectionValidator> first = runningCheck();
        QVERIFY(first);

        LogCapture log;
        _state->checkConnectivity();
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("ConnectionValidator already running, ignoring")), qPrintable(log.dump()));
        QVERIFY(log.contains(QStringLiteral("Queue is blocked: false")));
        QCOMPARE(runningCheck(), first.data());

        // A blocking check replaces the running one and holds the account's jobs until Connected.
        log.clear();
        _state->checkConnectivity(true);
        QVERIFY(!log.contains(QStringLiteral("already running")));
        QVERIFY(_account->jobQueue()->isBlocked());
        // The replaced validator is deleted later, not on the spot. Without this turn of the event
        // loop it would still be found next to the new one.
        QTest::qWait(0);
        QVERIFY(!first);
        QCOMPARE(_state->findChildren<ConnectionValidator *>().size(), 1);

        int jobStatus = 0;
        auto *job = new JsonApiJob(_account.get(), QStringLiteral("ocs/v2.php/cloud/user"));
        QSignalSpy jobDone(job, &AbstractNetworkJob::finishedSignal);
        // The code is read while the signal is delivered, since the job may be gone by the time
        // the wait below returns.
        QObject::connect(job, &AbstractNetworkJob::finishedSignal, this, [&jobStatus, job] { jobStatus = job->httpStatusCode(); });
        job->start();
        // The job was started but sits in the queue, as the blocking check holds it back.
        QCOMPARE(_account->jobQueue()->size(), 1);

        // A second blocking check while the queue is blocked: the running one stays.
        _state->checkConnectivity(true);
        QVERIFY(log.contains(QStringLiteral("Queue is blocked: true")));

        QVERIFY(waitForState(AccountState::Connected));
        // The announcement of Connected comes before the queue opens. The job can finish only
        // after that, which is why the test waits for the job and then finds the queue open.
        QVERIFY(_account->jobQueue()->isBlocked());
        QVERIFY(jobDone.wait(waitMsAccountState));
        QVERIFY(!_account->jobQueue()->isBlocked());
        QCOMPARE(jobStatus, 200);
    }

    void recentETagSparesNonBlockingChecks()
    {
        // In milliseconds: 30000 is the 30 s in the log line below. An ETag 10 s old is within it
        // and spares the check, one 31 s old is not.
        ConfigFile::makeQSettings().setValue(QStringLiteral("remotePollInterval"), 30000);
        // The message looked for is a debug one, so its category is switched on. The rules hold
        // for the whole process and are set back at the end.
        QLoggingCategory::setFilterRules(QStringLiteral("gui.account.state.debug=true"));
        makeState();
        connectFirst();
        QTest::qWait(0);
        _state->tagLastSuccessfulETagRequest(QDateTime::currentDateTimeUtc().addSecs(-10));

        LogCapture log;
        _state->checkConnectivity();
        QVERIFY(!runningCheck());
        QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("The last ETag check succeeded within the last  30 s ( 10 s). No connection check needed!")),
            qPrintable(log.dump()));

        // The ETag is as recent as before, yet a blocking check runs: the shortcut is for
        // non-blocking ones.
        _state->checkConnectivity(true);
        QVERIFY(runningCheck());
        QVERIFY(_account->jobQueue()->isBlocked());
        QVERIFY(waitForCheck());

        // An ETag older than the poll interval spares nothing.
        QTest::qWait(0);
        _state->tagLastSuccessfulETagRequest(QDateTime::currentDateTimeUtc().addSecs(-31));
        _state->checkConnectivity();
        QVERIFY(runningCheck());
        QLoggingCategory::setFilterRules(QString());
    }

    void outageThenSuccess()
    {
        setStatusMaintenance(true);
        makeState();
        // Replaces the delay of at least a minute given at construction, so that the test can sit
        // through it.
        _state->setReconnectDelay(1500ms);
        _state->checkConnectivity();
        QVERIFY(waitForCheck());
        QCOMPARE(_state->state(), AccountState::MaintenanceMode);

        setStatusMaintenance(false);
        LogCapture log;
        _state->checkConnectivity();
        QVERIFY(waitForCheck());
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("AccountState reconnection: delaying for 1500 ms")), qPrintable(log.dump()));
        // The server is well again, but the first success after an outage only starts the delay.
        // State and status show it: Connecting, with MaintenanceMode still as the last accepted
        // result.
        QCOMPARE(_state->state(), AccountState::Connecting);
        QCOMPARE(_state->connectionStatus(), Check::MaintenanceMode);

        _state->checkConnectivity();
        QVERIFY(waitForCheck());
        // The number of milliseconds passed differs from run to run, so the text is matched in two
        // parts around it.
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("AccountState reconnection: only")), qPrintable(log.dump()));
        QVERIFY(log.contains(QStringLiteral("ms have passed")));
        QCOMPARE(_state->state(), AccountState::Connecting);

        // The held-back check comes 100 ms after the delay, by itself, and is accepted.
        QVERIFY(waitForState(AccountState::Connected));
        QCOMPARE(_state->connectionStatus(), Check::Connected);
        // The second success came within the 1500 ms and did not start the delay again. Otherwise
        // frequent checks could put off the connection over and over.
        QCOMPARE(log.count(QStringLiteral("AccountState reconnection: delaying for")), 1);
    }

    void refusedCredentials_data()
    {
        QTest::addColumn<bool>("refreshPossible");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<AccountState::State>("state");
        QTest::newRow("refresh started") << true
                                         << QStringList{QStringLiteral("fetchFromKeychain"), QStringLiteral("invalidateToken"),
                                                QStringLiteral("refreshAccessToken")}
                                         << AccountState::Connecting;
        // The refresh is tried in both rows. If it cannot start, askFromUser follows as a fourth
        // call, and the state is AskingCredentials instead of Connecting.
        QTest::newRow("no refresh possible: the user is asked")
            << false
            << QStringList{QStringLiteral("fetchFromKeychain"), QStringLiteral("invalidateToken"), QStringLiteral("refreshAccessToken"),
                   QStringLiteral("askFromUser")}
            << AccountState::AskingCredentials;
    }

    void refusedCredentials()
    {
        QFETCH(bool, refreshPossible);
        QFETCH(QStringList, calls);
        QFETCH(AccountState::State, state);
        _server->setReply("PROPFIND", davPathAccountState, HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer"));
        makeState();
        _credentials->setRefreshPossible(refreshPossible);
        _state->checkConnectivity();
        QVERIFY(waitForCheck());
        QCOMPARE(_state->connectionStatus(), Check::CredentialsWrong);
        QCOMPARE(_credentials->calls(), calls);
        QCOMPARE(_state->state(), state);

        // Checks wait for the credentials.
        _state->checkConnectivity();
        QVERIFY(!runningCheck());
        QCOMPARE(_credentials->calls(), calls);

        // This takes away the 401 but also the replies set in init, so capabilities and user are
        // set again. PROPFIND is then answered from the served directory.
        _server->clearReplies();
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities()));
        _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(userNameAccountState));
        // Stands for the end of either way, the refreshed token or the user's answer. The state
        // takes both as credentials that have arrived and starts the check.
        _credentials->completeFetch();
        QVERIFY(waitForCheck());
        QCOMPARE(_state->state(), AccountState::Connected);
    }

    void signOutAndIn()
    {
        makeState();
        // Made before the first check, because the signal may come while that check is still being
        // waited for.
        QSignalSpy refreshed(_state.get(), &AccountState::isConnectedChanged);
        connectFirst();
        // The check fetched the settings itself: Connected may already be announced.
        QVERIFY(!refreshed.isEmpty() || refreshed.wait(waitMsAccountState));
        // A cookie of a session, so that the empty jar after the sign-out proves something.
        _account->accessManager()->cookieJar()->setCookiesFromUrl({QNetworkCookie("session", "1")}, _account->url());
        QSignalSpy saveWanted(_account.get(), &Account::wantsAccountSaved);

        _state->signOutByUi();
        QCOMPARE(_state->state(), AccountState::SignedOut);
        QCOMPARE(_state->connectionStatus(), Check::Undefined);
        QVERIFY(_state->connectionErrors().isEmpty());
        QVERIFY(_credentials->calls().contains(QStringLiteral("forgetSensitiveData")));
        QVERIFY(_account->accessManager()->cookieJar()->cookiesForUrl(_account->url()).isEmpty());
        QCOMPARE(saveWanted.count(), 1);
        QCOMPARE(saveWanted.first().first().value<Account *>(), _account.get());

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("accounts.ini"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("Accounts/0"));
            _state->writeToSettings(settings);
        }
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("Accounts/0/userExplicitlySignedOut")).toBool(), true);

        // After a restart, a state loaded from that group stays signed out and never checks until signIn.
        _states.reset();
        _state.reset();
        makeAccount(_server->url(QStringLiteral("/")));
        // A new spy, as the one above watched the account that has just been replaced.
        QSignalSpy saveWantedAfterRestart(_account.get(), &Account::wantsAccountSaved);
        _server->clearRequests();
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("Accounts/0"));
            // The loaded state comes as a raw pointer and is owned by _state from here on. As
            // makeState is not used, the spy is set up separately.
            _state.reset(AccountState::loadFromSettings(_account.get(), settings));
        }
        watchState();
        QCOMPARE(_state->state(), AccountState::SignedOut);
        _state->checkConnectivity();
        _state->checkConnectivity(true);
        // Fires the periodic timer by hand instead of waiting 62 s. With the two direct calls
        // above and the network going and coming back below, each way to a check used in these
        // tests is tried, and none may start one.
        QVERIFY(QMetaObject::invokeMethod(_state->findChild<QTimer *>(), "timeout", Qt::DirectConnection));
        Q_EMIT _network->reachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        Q_EMIT _network->reachabilityChanged(QNetworkInformation::Reachability::Online);
        QTest::qWait(50);
        QVERIFY(!runningCheck());
        QCOMPARE(requestsTo(QStringLiteral("/status.php")), 0);
        QCOMPARE(_state->state(), AccountState::SignedOut);

        saveWantedAfterRestart.clear();
        _state->signIn();
        QCOMPARE(saveWantedAfterRestart.count(), 1);
        QVERIFY(waitForState(AccountState::Connected));
        // Disconnected starts the check at once: the nested change and the outer one both announce Connecting.
        QCOMPARE(announcedStates().mid(0, 2), (States{AccountState::Connecting, AccountState::Connecting}));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("Accounts/0"));
            _state->writeToSettings(settings);
        }
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("Accounts/0/userExplicitlySignedOut")).toBool(), false);

        // signIn only leaves SignedOut; a log-out the credentials ask for saves nothing.
        saveWantedAfterRestart.clear();
        _state->signIn();
        QCOMPARE(saveWantedAfterRestart.count(), 0);
        Q_EMIT _credentials->requestLogout();
        QCOMPARE(_state->state(), AccountState::SignedOut);
        QCOMPARE(saveWantedAfterRestart.count(), 0);
    }

    void captivePortalGoneDropsQueuedJobs()
    {
        NetworkInformation::instance()->setForcedCaptivePortal(true);
        // The portal is already set when the state is built, so the queue is blocked by the
        // constructor and not by a later change.
        makeState();
        // Behind the portal from the start: the account's jobs wait.
        QVERIFY(_account->jobQueue()->isBlocked());
        bool jobAborted = false;
        auto *job = new JsonApiJob(_account.get(), QStringLiteral("ocs/v2.php/cloud/user"));
        QSignalSpy jobDone(job, &AbstractNetworkJob::finishedSignal);
        QObject::connect(job, &AbstractNetworkJob::finishedSignal, this, [&jobAborted, job] { jobAborted = job->aborted(); });
        job->start();
        QCOMPARE(_account->jobQueue()->size(), 1);

        NetworkInformation::instance()->setForcedCaptivePortal(false);
        // Dropped, never sent: what was queued behind the portal is gone before the queue opens.
        QVERIFY(jobDone.count() == 1 || jobDone.wait(waitMsAccountState));
        QVERIFY(jobAborted);
        QCOMPARE(_account->jobQueue()->size(), 0);
        QVERIFY(!_account->jobQueue()->isBlocked());
        QVERIFY(runningCheck());
        QVERIFY(waitForCheck());
        QCOMPARE(_state->state(), AccountState::Connected);
        // The dropped job asked for this same path. The one request is the check's own; a count of
        // 2 would mean that the job had been sent after all.
        QCOMPARE(requestsTo(QStringLiteral("/ocs/v2.php/cloud/user")), 1);

        // A portal that comes back blocks again and checks.
        NetworkInformation::instance()->setForcedCaptivePortal(true);
        QVERIFY(_account->jobQueue()->isBlocked());
    }

    void readyForSyncWaitsForTheSettingsRefresh()
    {
        makeState();
        QSignalSpy connectedChanged(_state.get(), &AccountState::isConnectedChanged);
        connectFirst();
        QVERIFY(_state->isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(!connectedChanged.isEmpty(), waitMsAccountState);
        connectedChanged.clear();
        // A check that only authenticates: the settings come from the refresh on Connected.
        _state->checkConnectivity(true);
        QVERIFY(waitForCheck());
        // Set after the check has reported, so that it slows the refresh and not the check. In
        // these 300 ms the settings job can be seen, with the state connected but not yet ready
        // for sync.
        _server->setReplyDelay(300);
        QTest::qWait(0);
        QVERIFY(_state->findChild<FetchServerSettingsJob *>());
        QVERIFY(!_state->readyForSync());
        // The connection itself has not changed here. The signal comes again when the refresh is
        // done, and readyForSync turns true with it.
        QVERIFY(connectedChanged.wait(waitMsAccountState));
        QVERIFY(_state->readyForSync());
    }

    void oneRequestPerNeed()
    {
        makeState();
        QSignalSpy connectedChanged(_state.get(), &AccountState::isConnectedChanged);
        const auto settle = [&] {
            // Both conditions are needed: readyForSync may still be true from the round before,
            // whereas the spy is emptied at the end of each round and so shows that this one has
            // finished.
            QTRY_VERIFY_WITH_TIMEOUT(_state->readyForSync() && !connectedChanged.isEmpty(), waitMsAccountState);
            // Room for any request that would follow late.
            QTest::qWait(200);
            connectedChanged.clear();
        };
        // In the order status, authentication, capabilities, user. The requests are not cleared
        // between rounds, so the numbers add up: going from 1 to 2 to 3 means one request of each
        // kind per round.
        const auto counts = [this] {
            return QList<int>{requestsTo(QStringLiteral("/status.php")), requestsTo(davPathAccountState),
                requestsTo(QStringLiteral("/ocs/v2.php/cloud/capabilities")), requestsTo(QStringLiteral("/ocs/v2.php/cloud/user"))};
        };
        // Connecting: status, authentication, capabilities and user, each asked once.
        connectFirst();
        settle();
        QCOMPARE(counts(), (QList<int>{1, 1, 1, 1}));
        // The periodic check fetches the settings itself: the refresh on Connected adds nothing.
        _state->checkConnectivity(false);
        QVERIFY(waitForCheck());
        settle();
        QCOMPARE(counts(), (QList<int>{2, 2, 2, 2}));
        // A check that only authenticates leaves the settings to the refresh.
        _state->checkConnectivity(true);
        QVERIFY(waitForCheck());
        settle();
        QCOMPARE(counts(), (QList<int>{3, 3, 3, 3}));
    }

    void networkInformation()
    {
        ConfigFile::makeQSettings().setValue(QStringLiteral("pauseWhenMetered"), true);
        makeState();
        connectFirst();

        // Local is not Disconnected: the state stays Connected and no check is started.
        Q_EMIT _network->reachabilityChanged(QNetworkInformation::Reachability::Local);
        QCOMPARE(_state->state(), AccountState::Connected);
        QVERIFY(!runningCheck());

        LogCapture log;
        // The state changes within the signal, in both directions, and without a check: back on an
        // unmetered network it is Connected again at once.
        Q_EMIT _network->isMeteredChanged(true);
        QCOMPARE(_state->state(), AccountState::Connecting);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Network switched to a metered connection, setting account state to PausedDueToMetered")));
        Q_EMIT _network->isMeteredChanged(false);
        QCOMPARE(_state->state(), AccountState::Connected);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Network switched to a NON-metered connection, setting account state to Connected")));

        // The setting is changed while the state exists and counts from the next change of the
        // network on, so it is read when the signal comes.
        ConfigFile::makeQSettings().setValue(QStringLiteral("pauseWhenMetered"), false);
        Q_EMIT _network->isMeteredChanged(true);
        QCOMPARE(_state->state(), AccountState::Connected);

        Q_EMIT _network->reachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        QCOMPARE(_state->state(), AccountState::Disconnected);
        // Coming back online starts a check by itself, and Connected is reached only through its
        // result.
        Q_EMIT _network->reachabilityChanged(QNetworkInformation::Reachability::Online);
        QCOMPARE(_state->state(), AccountState::Connecting);
        QVERIFY(waitForCheck());
        QCOMPARE(_state->state(), AccountState::Connected);
    }

    void appProviderErrorIsANotice()
    {
        makeState();
        RecordingPrompt prompt;
        Q_EMIT _account->appProviderErrorOccured(QStringLiteral("Opening the file in the web app failed"));
        // The prompt records a notice as title and text with a bar between them; the title is the
        // application's name. The total of 1 below shows that nothing else was asked or told.
        QCOMPARE(prompt.texts(RecordingPrompt::Kind::Notice),
            QStringList{Theme::instance()->appNameGUI() + QStringLiteral("|Opening the file in the web app failed")});
        QCOMPARE(prompt.asked().size(), 1);
    }

    void untrustedCertificate_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("accepted") << true;
        QTest::newRow("declined") << false;
    }

    void untrustedCertificate()
    {
        QFETCH(bool, trusted);
        makeState(_server->untrustedTlsUrl(QStringLiteral("/")));
        QSignalSpy saveWanted(_account.get(), &Account::wantsAccountSaved);
        RecordingPrompt prompt;
        prompt.answerCertificates(trusted);
        _state->checkConnectivity();
        // Waits for the question instead of the result of the check, because what follows differs
        // with the answer.
        QVERIFY(QTest::qWaitFor([&prompt] { return !prompt.asked().isEmpty(); }, waitMsAccountState));
        const auto asked = prompt.asked(RecordingPrompt::Kind::Certificates);
        QCOMPARE(asked.size(), 1);
        // The question names the host alone, without scheme, port or path.
        QCOMPARE(asked.first().text, QStringLiteral("127.0.0.1"));
        QVERIFY(!asked.first().errors.isEmpty());

        if (trusted) {
            QVERIFY(waitForState(AccountState::Connected));
            QVERIFY(_account->approvedCerts().size() > 1);
            QCOMPARE(saveWanted.count(), 1);
        } else {
            // By the time the question is recorded the check may have reported already.
            // waitForCheck returns false when none runs, so it is called only if there is one.
            if (runningCheck()) {
                QVERIFY(waitForCheck());
            }
            QCOMPARE(_state->connectionStatus(), Check::SslError);
            // Declining ends the check with SslError, but the state stays at Connecting. No
            // certificate is added and the account asks for no save.
            QCOMPARE(_state->state(), AccountState::Connecting);
            QCOMPARE(_account->approvedCerts().size(), 1);
            QCOMPARE(saveWanted.count(), 0);
            // Room for a check that would follow at once, as it does after a 503. Here none may
            // come, or the user would be asked the same question again.
            QTest::qWait(100);
            QVERIFY(!runningCheck());
        }
    }
};

VX_TEST_MAIN(TestAccountState)
#include "testaccountstate.moc"
