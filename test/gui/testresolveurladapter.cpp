// The status-address adapter against the loopback server: the address it
// resolves, and the user's decision about an untrusted certificate, asked over
// the adapter's dialog parent (answered by a recording prompt).

#include "gui/networkadapters/resolveurladapter.h"

#include "libsync/accessmanager.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/networkfixture.h"
#include "support/recordingprompt.h"
#include "support/testmain.h"

#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QWidget>

#include <memory>

using namespace VXS;
using VXS::Test::HttpResponse;
using VXS::Test::LogCapture;
using VXS::Test::RecordingPrompt;

namespace {

QUrl withoutPath(QUrl url)
{
    url.setPath(QString());
    return url;
}

QUrl withPath(QUrl url, const QString &path)
{
    url.setPath(path);
    return url;
}

} // namespace

// The slots share one server and one page but not an access manager. Tests read the recorded
// requests as absolute counts, which holds because init() resets the fixture before every test and
// data row.
class TestResolveUrlAdapter : public QObject
{
    Q_OBJECT

    Test::NetworkFixture _net;
    // Made anew in init(), so a certificate accepted in one test cannot answer the question in the
    // next.
    std::unique_ptr<AccessManager> _nam;
    QWidget _page; // the wizard page the dialog belongs to

    Test::TestServer &server() { return _net.server(); }

    // Whether an access manager that trusts the certificates reaches the untrusted listener without an error.
    bool reachesUntrustedServerTrusting(const QSet<QSslCertificate> &certificates)
    {
        // A fresh manager keeps out whatever _nam has accepted, so the outcome depends on the
        // given certificates alone. It is declared before the reply and therefore outlives it.
        AccessManager nam;
        nam.setCustomTrustedCaCertificates(certificates);
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server().untrustedTlsUrl(QStringLiteral("/status.php")))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // The wait gives false after 60 seconds, and the short circuit then skips reading the
        // error of an unfinished reply. A timeout and a failed handshake both count as not
        // reached.
        return finished.wait(60000) && reply->error() == QNetworkReply::NoError;
    }

private Q_SLOTS:
    void initTestCase()
    {
        VX_START_NETWORK(_net);
        const auto untrusted = server().listenUntrustedTls();
        // The message argument may be evaluated on success too, so error() is read only when
        // listening failed.
        QVERIFY2(untrusted, qPrintable(untrusted ? QString() : untrusted.error()));
    }

    void init()
    {
        _net.reset();
        _nam = std::make_unique<AccessManager>();
        // The fixture's own authority is trusted here, so the ordinary TLS address raises no
        // question, while the untrusted listener still does.
        _nam->setCustomTrustedCaCertificates({server().authority()});
    }

    // Without an access manager the result stays empty: no error text, an invalid address, no
    // certificates, and no request reaching the server.
    void nullAccessManagerGivesTheDefaultResult()
    {
        const auto result = ResolveUrlAdapter(nullptr, withoutPath(_net.tlsUrl()), &_page).getResult();
        QVERIFY(result.error.isEmpty());
        QVERIFY(!result.resolvedUrl.isValid());
        QVERIFY(result.acceptedCertificates.isEmpty());
        QVERIFY(server().requests().isEmpty());
    }

    void resolvesTheStatusAddress_data()
    {
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<int>("status"); // 0: the server's own status document
        QTest::addColumn<QString>("statusPath");
        QTest::addColumn<QString>("resolvedPath"); // empty: not resolved

        QTest::newRow("status") << QString() << 0 << QStringLiteral("/status.php") << QStringLiteral("/");
        // The reply carries a Location to another host, yet the expected address stays on the test
        // server.
        QTest::newRow("redirect not followed") << QString() << 302 << QStringLiteral("/status.php") << QStringLiteral("/");
        // The path given by the user survives: /cloud/sub is asked at /cloud/sub/status.php and
        // resolves to /cloud/sub/, without the file name.
        QTest::newRow("server path kept") << QStringLiteral("/cloud/sub") << 200 << QStringLiteral("/cloud/sub/status.php") << QStringLiteral("/cloud/sub/");
        QTest::newRow("not found") << QString() << 404 << QStringLiteral("/status.php") << QString();
    }

    void resolvesTheStatusAddress()
    {
        QFETCH(QString, serverPath);
        QFETCH(int, status);
        QFETCH(QString, statusPath);
        QFETCH(QString, resolvedPath);
        if (status != 0) {
            // The Location header is set for the 200 and 404 rows as well, where it has no bearing
            // on the expected result.
            server().setReply("GET", statusPath, HttpResponse::make(status, "{}", "application/json").setHeader("Location", "https://elsewhere.example/"));
        }
        const QUrl url = withPath(_net.tlsUrl(), serverPath);

        LogCapture log;
        // The recorder has to exist before getResult() runs, as does the log capture, because
        // getResult() comes back only with the finished result.
        RecordingPrompt prompt;
        const auto result = ResolveUrlAdapter(_nam.get(), url, &_page).getResult();

        QVERIFY(prompt.asked().isEmpty());
        if (resolvedPath.isEmpty()) {
            // The user's message is built with toDisplayString(), whereas the log line below uses
            // toString().
            QCOMPARE(result.error, QStringLiteral("Could not detect compatible server at %1").arg(url.toDisplayString()));
            QVERIFY(!result.resolvedUrl.isValid());
            QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("Network error when resolving Url %1: ").arg(url.toString())), qPrintable(log.dump()));
        } else {
            QCOMPARE(result.error, QString());
            QCOMPARE(result.resolvedUrl, withPath(_net.tlsUrl(), resolvedPath));
        }
        QVERIFY(result.acceptedCertificates.isEmpty());
        // One request at the status path also shows that the 302 row did not go on to the Location
        // address.
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(server().requests().first().path, statusPath);
    }

    void acceptedCertificateComesWithTheResult()
    {
        const QUrl url = withoutPath(server().untrustedTlsUrl());

        RecordingPrompt prompt;
        // The answer is set beforehand because the question comes up inside getResult(), before
        // control returns to the test.
        prompt.answerCertificates(true);
        const auto result = ResolveUrlAdapter(_nam.get(), url, &_page).getResult();

        // The certificate question, whose dialog also brings the main window to the front.
        QCOMPARE(prompt.asked().size(), 1);
        const auto asked = prompt.asked().first();
        QCOMPARE(asked.kind, RecordingPrompt::Kind::Certificates);
        // The page handed to the adapter must come back as the dialog's parent, which ties the
        // question to the wizard.
        QCOMPARE(asked.parent, &_page);
        QCOMPARE(asked.text, QStringLiteral("127.0.0.1"));
        QVERIFY(!asked.errors.isEmpty());
        // A null certificate would leave the user nothing to judge, so every reported error has to
        // carry one.
        QVERIFY(std::none_of(asked.errors.cbegin(), asked.errors.cend(), [](const QSslError &error) { return error.certificate().isNull(); }));
        QCOMPARE(result.error, QString());
        QCOMPARE(result.resolvedUrl, withPath(url, QStringLiteral("/")));
        QCOMPARE(server().requests().size(), 1);
        // What the wizard does with them: an access manager that trusts them asks nobody.
        QVERIFY(!reachesUntrustedServerTrusting({}));
        // The check with an empty set just before proves that the listener is refused by default.
        // Success here is therefore due to the returned certificates and not to a lenient manager.
        QVERIFY(reachesUntrustedServerTrusting(result.acceptedCertificates));
    }

    void rejectedCertificateFails()
    {
        const QUrl url = withoutPath(server().untrustedTlsUrl());

        LogCapture log;
        RecordingPrompt prompt;
        prompt.answerCertificates(false);
        const auto result = ResolveUrlAdapter(_nam.get(), url, &_page).getResult();

        QCOMPARE(prompt.asked(RecordingPrompt::Kind::Certificates).size(), 1);
        // Together with the line above, this rules out a second prompt of another kind.
        QCOMPARE(prompt.asked().size(), 1);
        QCOMPARE(result.error, QStringLiteral("SSL failure when connecting to server at %1").arg(url.toDisplayString()));
        QVERIFY(!result.resolvedUrl.isValid());
        QVERIFY(result.acceptedCertificates.isEmpty());
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("Attempt to resolve Url: %1 failed with SSL errors: User rejected invalid SSL certificate.").arg(url.toString())),
            qPrintable(log.dump()));
        // The refusal ends the connection during the TLS handshake, so no HTTP request is
        // recorded.
        QVERIFY(server().requests().isEmpty());
    }
};

VX_TEST_MAIN(TestResolveUrlAdapter)
#include "testresolveurladapter.moc"
