// The network settings page on the test's own settings file, a real Secret
// Service and real accounts and folders: loading, saving per mode (applied to
// the application and re-checked by every account, through the loopback
// forward proxy), the legacy password's move to the credential store, the host
// and localhost marks, the metered switch, and screenshots.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/app/application.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/settings/networksettings.h"
#include "gui/widgets/pavorotoast.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/pavorotheme.h"

#include "foldermanfixture.h"
#include "server/forwardproxy.h"
#include "server/testserver.h"
#include "support/fakenetworkbackend.h"
#include "support/logcapture.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtNetwork/QNetworkProxyFactory>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper limit in milliseconds for waits on the credential store and on connection checks. The
// waits end as soon as their condition holds, so a passing test does not take this long.
constexpr int waitMs = 30000;
const QString proxiedHost = QStringLiteral("cloud.proxied.test");
// The key in the credential store. It is not the settings key Proxy/pass, where the legacy
// password lies.
const QString passwordKey = QStringLiteral("Proxy/Password");

// Differs from the base theme in its name alone. Under it the page drops the edition's look, which
// the tests compare with the default one.
class OtherBranding : public PavoroTheme
{
public:
    QString appNameGUI() const override { return QStringLiteral("Other Sync"); }
};

// Makes the system proxy compulsory, which locks the page's proxy group.
class SystemProxyBranding : public PavoroTheme
{
public:
    bool forceSystemNetworkProxy() const override { return true; }
};

/** The page inside a shown window, where its toasts appear. */
struct ShownPage
{
    // Waiting for the window runs the event loop, so answers from the credential store may reach
    // the page before the constructor returns. The result is kept in exposed for the tests that
    // depend on a window really on screen.
    ShownPage()
    {
        auto *layout = new QVBoxLayout(&window);
        page = new NetworkSettings(&window);
        layout->addWidget(page);
        window.resize(700, 480);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }

    template <typename T>
    T *child(const char *name) const
    {
        // Null when the page has no child of this type and name, so a renamed widget makes the
        // tests crash on first use instead of passing quietly.
        return page->findChild<T *>(QLatin1String(name));
    }
    QRadioButton *radio(const char *name) const { return child<QRadioButton>(name); }
    QLineEdit *host() const { return child<QLineEdit>("hostLineEdit"); }

    /** The text of the window's toast; empty when none shows. */
    QString toast() const
    {
        // Only direct children are searched: the toast belongs to the window and not to the page.
        auto *toast = window.findChild<QFrame *>(QStringLiteral("pavoroToast"), Qt::FindDirectChildrenOnly);
        if (!toast || !toast->isVisible()) {
            return {};
        }
        const auto labels = toast->findChildren<QLabel *>();
        // The first label with text is taken as the message; labels without text are skipped.
        for (const QLabel *label : labels) {
            if (!label->text().isEmpty()) {
                return label->text();
            }
        }
        return {};
    }
    void dismissToast()
    {
        PavoroToast::dismiss(page);
        // Carries out pending deleteLater calls at once, so that a later toast() does not find a
        // widget that is already on its way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /** Types the text into a line edit and leaves it with Return, as a user would. */
    void type(const char *name, const QString &text)
    {
        // Key clicks go through the widget's event handling, so the field has to be enabled: the
        // tests switch to manual mode first, and turn on authentication before typing a user.
        auto *edit = child<QLineEdit>(name);
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Owns the page as its parent, so the page pointer is good for as long as this struct lives.
    QWidget window;
    NetworkSettings *page = nullptr;
    bool exposed = false;
};

QVariant setting(const QString &key)
{
    // Reads through a settings object of its own, so the tests see what was stored and not what
    // the page shows.
    return ConfigFile::makeQSettings().value(key);
}

void setSetting(const QString &key, const QVariant &value)
{
    ConfigFile::makeQSettings().setValue(key, value);
}

/** The proxy password in the client's scope of the credential store; null when the key is not listed. */
std::optional<QString> storedPassword()
{
    CredentialManager manager;
    CredentialJob *job = manager.get(passwordKey);
    if (!job) {
        return std::nullopt;
    }
    QSignalSpy finished(job, &CredentialJob::finished);
    // Waiting spins the event loop, so pending work of an open page goes on as well. On a timeout
    // a marker text is returned instead of null; a store that does not answer therefore cannot
    // pass for one without the key.
    if (!finished.wait(waitMs)) {
        return QStringLiteral("<no answer>");
    }
    return job->data().toString();
}

/** Stores the password in the credential store and waits until it is written. */
bool storePassword(const QString &password)
{
    CredentialManager manager;
    QKeychain::WritePasswordJob *job = manager.set(passwordKey, password);
    QSignalSpy finished(job, &QKeychain::Job::finished);
    // If the wait times out, the right side is not evaluated, so first() is not called on an empty
    // spy. The job arrives as the signal's argument, and its error tells a refused write from a
    // finished one.
    return finished.wait(waitMs) && finished.first().first().value<QKeychain::Job *>()->error() == QKeychain::NoError;
}

} // namespace

// Each test writes settings first and builds a ShownPage afterwards, because the page loads in its
// constructor. It then works the widgets and compares four places: the settings file, the
// application proxy, the credential store and the toast. Connection checks are observed from
// outside, at the fixture's server and at the forward proxy.
class TestNetworkSettings : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    std::unique_ptr<ForwardProxy> _proxy;
    // One backend serves all tests. It is attached once in initTestCase, and init puts its
    // features back, since meteredSwitch changes them.
    FakeNetworkBackend _network;

    /** How many status requests the loopback account's server has seen. */
    int statusRequests() const
    {
        // The count runs from the server's start and includes the checks made while connecting, so
        // callers compare it with an earlier value.
        const auto requests = _fixture.server()->requests();
        return int(std::count_if(requests.begin(), requests.end(), [](const RecordedRequest &r) { return r.path == QLatin1String("/status.php"); }));
    }

    /** An account of the server under a host that is no loopback address; its checks go through the proxy. */
    AccountState *addProxiedAccount()
    {
        // Only the host is replaced. Scheme and port stay those of the test server, and the port
        // turns up again in the request line expected at the proxy.
        QUrl url = _fixture.server()->url();
        url.setHost(proxiedHost);
        auto account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), url);
        account->setCredentials(new TestCredentials(account.get()));
        // The unique_ptr gives up the account here, so it must not be used through that pointer
        // afterwards.
        return AccountManager::instance()->addAccount(account.release());
    }

    /** Leaves only accounts on these hosts, none of them connected. */
    void replaceAccounts(const QStringList &hosts)
    {
        // The old accounts are shut down and their deferred deletions carried out before new ones
        // are added, so that nothing of the fixture's own account is left to affect the result.
        AccountManager::instance()->shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // An empty list is allowed and leaves the manager without accounts.
        for (const QString &host : hosts) {
            // A port nothing listens on: the checks fail at once, on loopback.
            auto account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), QUrl(QStringLiteral("http://%1:1/").arg(host)));
            account->setCredentials(new TestCredentials(account.get()));
            AccountManager::instance()->addAccount(account.release());
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        NetworkInformation::instance()->followBackend(&_network);
    }

    void init()
    {
        QVERIFY(_fixture.start());
        _proxy = std::make_unique<ForwardProxy>();
        // The proxy has to be listening before its port is read for the application proxy below.
        QVERIFY(_proxy->start());
        // Requests for made-up hosts never leave the machine, whatever a test does first.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), _proxy->port()));
        _network.supportedFeatures = int(QNetworkInformation::Feature::Metered);
    }

    void cleanup()
    {
        // The write error is a static setting that outlives the test. It is cleared here as well
        // because a failed check leaves a test before its own reset.
        CredentialManager::setWriteErrorForTesting(QKeychain::NoError);
        // The fixture stops before the proxy goes away, so its accounts do not lose the proxy
        // while they are still at work.
        _fixture.stop();
        _proxy.reset();
        // The theme mode belongs to the whole application, and the screenshots leave it at light
        // or dark.
        Application::applyApplicationTheme(ConfigFile::ThemeMode::System);
    }

    // The stored type numbers are those of QNetworkProxy::ProxyType: 0 is the default and stands
    // for the system proxy here, 1 is SOCKS5, 2 is no proxy and 3 is HTTP. Without any key the
    // page starts in system mode.
    void load_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<int>("comboData");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("auth");
        // The common base of the next rows. It has no type; each row copies it and adds its own,
        // so the rows differ only in what they are about.
        const QVariantMap manual{{QStringLiteral("Proxy/host"), QStringLiteral("proxy.example.net")}, {QStringLiteral("Proxy/port"), 3128},
            {QStringLiteral("Proxy/needsAuth"), true}, {QStringLiteral("Proxy/user"), QStringLiteral("bob")}};
        QTest::newRow("no proxy keys") << QVariantMap() << "systemProxyRadioButton" << 3 << QString() << 8080 << false;
        QVariantMap none = manual;
        none[QStringLiteral("Proxy/type")] = 2;
        QTest::newRow("type 2 with a host") << none << "noProxyRadioButton" << 3 << "proxy.example.net" << 3128 << true;
        QVariantMap http = manual;
        http[QStringLiteral("Proxy/type")] = 3;
        QTest::newRow("http") << http << "manualProxyRadioButton" << 3 << "proxy.example.net" << 3128 << true;
        QVariantMap socks = manual;
        socks[QStringLiteral("Proxy/type")] = 1;
        // Port 0 is not taken over: the row expects the default 8080 in the field, although the
        // other manual values are kept.
        socks[QStringLiteral("Proxy/port")] = 0;
        QTest::newRow("socks5, port 0") << socks << "manualProxyRadioButton" << 1 << "proxy.example.net" << 8080 << true;
        // A type the page does not know, here 7, ends in "no proxy" and not in the system mode
        // used for a missing key. The combo box falls back to HTTP.
        QTest::newRow("unknown type") << QVariantMap{{QStringLiteral("Proxy/type"), 7}} << "noProxyRadioButton" << 3 << QString() << 8080 << false;
    }
    void load()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, checked);
        QFETCH(int, comboData);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, auth);
        // Written before the page is built, since it reads the settings while being constructed.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            setSetting(it.key(), it.value());
        }
        // Taken after the row's keys are in place. If loading set off a save, keys would be added
        // and the comparison at the end would fail.
        const auto before = ConfigFile::makeQSettings().allKeys();
        ShownPage shown;
        QVERIFY(shown.radio(qPrintable(checked))->isChecked());
        // The fields are filled in every mode but enabled in manual mode alone, so most checks
        // below compare against this flag.
        const bool manual = checked == QLatin1String("manualProxyRadioButton");
        auto *combo = shown.child<QComboBox>("typeComboBox");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("HTTP(S) proxy"));
        QCOMPARE(combo->itemData(0).toInt(), 3);
        QCOMPARE(combo->itemText(1), QStringLiteral("SOCKS5 proxy"));
        QCOMPARE(combo->itemData(1).toInt(), 1);
        // The combo box offers two of the types. For any other stored type it shows HTTP, so type
        // 2 gives "no proxy" with 3 in the box.
        QCOMPARE(combo->currentData().toInt(), comboData);
        QCOMPARE(combo->isEnabled(), manual);
        QCOMPARE(shown.host()->text(), host);
        QCOMPARE(shown.host()->isEnabled(), manual);
        QCOMPARE(shown.child<QSpinBox>("portSpinBox")->value(), port);
        QCOMPARE(shown.child<QCheckBox>("authRequiredcheckBox")->isChecked(), auth);
        // Enabled by the switch itself, whatever the mode does to the fields around it.
        QCOMPARE(!shown.child<QWidget>("authWidgets")->testAttribute(Qt::WA_ForceDisabled), auth);
        // The user field needs both manual mode and authentication. In the row "type 2 with a
        // host" authentication is on but the mode is not manual, so the field has to be disabled.
        QVERIFY(!shown.child<QLineEdit>("userLineEdit")->isEnabled() || (manual && auth));
        QCOMPARE(shown.child<QWidget>("manualSettings")->isVisible(), manual);
        // Loading stores nothing.
        QCOMPARE(ConfigFile::makeQSettings().allKeys(), before);
        QVERIFY(shown.toast().isEmpty());
    }

    void forcedSystemProxyReadsNoPassword()
    {
        setSetting(QStringLiteral("Proxy/type"), 3);
        setSetting(QStringLiteral("Proxy/host"), QStringLiteral("proxy.example.net"));
        // With a password really in the store, the empty field below shows that it was not read,
        // and not that there was none.
        QVERIFY(storePassword(QStringLiteral("secret")));
        SystemProxyBranding branding;
        // The theme has to be in place before the page is built. The branding is declared first so
        // that it outlives the scope that points to it.
        ScopedTheme scoped(&branding);
        LogCapture log;
        ShownPage shown;
        // Something that must not happen has no signal to wait for, so a read gets a fixed time to
        // show itself.
        QTest::qWait(200);
        QVERIFY(shown.radio("systemProxyRadioButton")->isChecked());
        QVERIFY(!shown.child<QGroupBox>("proxyGroupBox")->isEnabled());
        QVERIFY(shown.host()->text().isEmpty());
        QVERIFY(shown.child<QLineEdit>("passwordLineEdit")->text().isEmpty());
        QVERIFY2(!log.contains(passwordKey), qPrintable(log.dump()));
    }

    void storedPasswordReachesFieldAndProxy()
    {
        setSetting(QStringLiteral("Proxy/type"), 1);
        setSetting(QStringLiteral("Proxy/host"), QStringLiteral("socks.example.net"));
        setSetting(QStringLiteral("Proxy/port"), 1080);
        setSetting(QStringLiteral("Proxy/needsAuth"), true);
        setSetting(QStringLiteral("Proxy/user"), QStringLiteral("bob"));
        QVERIFY(storePassword(QStringLiteral("from the store")));
        ShownPage shown;
        // The store answers asynchronously, so the field fills some time after the page is built.
        // The application proxy has to get the password in the same step, and is therefore checked
        // right after without waiting.
        QTRY_COMPARE(shown.child<QLineEdit>("passwordLineEdit")->text(), QStringLiteral("from the store"));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("from the store"));
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("socks.example.net"));

        // The first page still has the type chosen before.
        shown.radio("manualProxyRadioButton")->click();
        QCOMPARE(setting(QStringLiteral("Proxy/type")).toInt(), 1);
    }

    void typedPasswordWinsOverTheLateStoredOne()
    {
        setSetting(QStringLiteral("Proxy/type"), 1);
        setSetting(QStringLiteral("Proxy/host"), QStringLiteral("socks.example.net"));
        setSetting(QStringLiteral("Proxy/port"), 1080);
        setSetting(QStringLiteral("Proxy/needsAuth"), true);
        setSetting(QStringLiteral("Proxy/user"), QStringLiteral("bob"));
        QVERIFY(storePassword(QStringLiteral("from the store")));
        // The user types before the store answers: no event loop runs between the page's read and the typing.
        QWidget window;
        // Built without ShownPage on purpose: waiting for the window would run the event loop and
        // could let the store answer before the typing.
        auto *page = new NetworkSettings(&window);
        auto *password = page->findChild<QLineEdit *>(QStringLiteral("passwordLineEdit"));
        QTest::keyClicks(password, QStringLiteral("typed"));
        // Return saves the typed password. The proxy is checked on the next line without an event
        // loop in between, so it has to be applied directly.
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("typed"));

        // The store answers its requests in order: once the typed one reads back, the page's read has been answered too.
        QTRY_COMPARE_WITH_TIMEOUT(storedPassword(), std::optional<QString>(QStringLiteral("typed")), waitMs);
        // Delivers what may still be queued for the page; a late answer that overwrote the typed
        // text would show in the two checks below.
        QCoreApplication::processEvents();
        QCOMPARE(password->text(), QStringLiteral("typed"));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("typed"));
    }

    void savePerMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("type");
        QTest::newRow("none") << "noProxyRadioButton" << 2;
        QTest::newRow("system") << "systemProxyRadioButton" << 0;
        QTest::newRow("http") << "manualProxyRadioButton" << 3;
        QTest::newRow("socks5") << "manualProxyRadioButton" << 1;
    }
    void savePerMode()
    {
        QFETCH(QString, mode);
        QFETCH(int, type);
        const bool manual = mode == QLatin1String("manualProxyRadioButton");
        // Start from the other side: manual for the plain modes, none for manual ones.
        setSetting(QStringLiteral("Proxy/type"), manual ? 2 : 3);
        // The plain modes start from a manual proxy, which needs a host. The same host is looked
        // for after the click to show that the switch left it in the settings.
        if (!manual) {
            setSetting(QStringLiteral("Proxy/host"), QStringLiteral("127.0.0.1"));
        }
        QVERIFY(_fixture.connectAccount());
        // Added for the HTTP row alone, because the last check looks for a plain HTTP request line
        // at the forward proxy.
        AccountState *proxied = type == 3 ? addProxiedAccount() : nullptr;
        ShownPage shown;
        QVERIFY(shown.exposed);

        if (manual) {
            auto *combo = shown.child<QComboBox>("typeComboBox");
            // The entry is found by its type number and not by position: type 3 sits at index 0
            // and type 1 at index 1.
            combo->setCurrentIndex(combo->findData(type));
            // The page still stands on "no proxy" and its manual fields are disabled, so
            // keystrokes would not reach them. The values are set from code, and the click on the
            // radio button below has to save them all.
            shown.child<QLineEdit>("hostLineEdit")->setText(QStringLiteral("127.0.0.1"));
            shown.child<QSpinBox>("portSpinBox")->setValue(_proxy->port());
            shown.child<QCheckBox>("authRequiredcheckBox")->setChecked(true);
            shown.child<QLineEdit>("userLineEdit")->setText(QStringLiteral("bob"));
            shown.child<QLineEdit>("passwordLineEdit")->setText(QStringLiteral("pw"));
        }
        // Taken right before the click, together with clearing the proxy's record, so that checks
        // from connecting or from building the page do not count as the result of saving.
        const int statusBefore = statusRequests();
        _proxy->clear();
        // Removes an older toast, so the message found after the click comes from that click.
        shown.dismissToast();
        shown.radio(qPrintable(mode))->click();

        QCOMPARE(setting(QStringLiteral("Proxy/type")).toInt(), type);
        QCOMPARE(shown.toast(), QStringLiteral("Preference saved."));
        const QNetworkProxy applied = QNetworkProxy::applicationProxy();
        if (manual) {
            QCOMPARE(setting(QStringLiteral("Proxy/host")).toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(setting(QStringLiteral("Proxy/port")).toInt(), int(_proxy->port()));
            QCOMPARE(setting(QStringLiteral("Proxy/needsAuth")).toBool(), true);
            QCOMPARE(setting(QStringLiteral("Proxy/user")).toString(), QStringLiteral("bob"));
            // The stored number can be compared with the proxy type directly, as both use the same
            // numbering: 3 for HTTP and 1 for SOCKS5.
            QCOMPARE(int(applied.type()), type);
            QCOMPARE(applied.hostName(), QStringLiteral("127.0.0.1"));
            QCOMPARE(applied.port(), _proxy->port());
            QCOMPARE(applied.user(), QStringLiteral("bob"));
            QCOMPARE(applied.password(), QStringLiteral("pw"));
            // The write to the store is asynchronous, unlike the settings and the application
            // proxy, so the value is read again until it matches.
            QTRY_COMPARE_WITH_TIMEOUT(storedPassword(), std::optional<QString>(QStringLiteral("pw")), waitMs);
            // A saved password must not turn up under the legacy key in the settings file.
            QVERIFY(!setting(QStringLiteral("Proxy/pass")).isValid());
        } else {
            // Host, port and user are written for manual proxies only.
            QCOMPARE(setting(QStringLiteral("Proxy/host")).toString(), QStringLiteral("127.0.0.1"));
            // System mode hands the choice to Qt's system configuration, the other plain mode must
            // not.
            QCOMPARE(QNetworkProxyFactory::usesSystemConfiguration(), type == 0);
            // Checked for "no proxy" only: in system mode the proxy comes from the machine's own
            // configuration.
            if (type == 2) {
                QCOMPARE(applied.type(), QNetworkProxy::NoProxy);
            }
            // Null means that the key is not listed at all: outside manual mode no password is
            // written, not even an empty one.
            QCOMPARE(storedPassword(), std::nullopt);
        }
        // Every account checks its connection anew: the loopback one directly...
        QTRY_VERIFY_WITH_TIMEOUT(statusRequests() > statusBefore, waitMs);
        // For plain HTTP a client sends the proxy the whole URL in the request line, so host and
        // port are part of the expected text. Only the beginning is compared; the protocol version
        // that follows does not matter.
        if (proxied) {
            // ...the other one through the proxy.
            const QByteArray expected = "GET http://" + proxiedHost.toLatin1() + ':' + QByteArray::number(_fixture.server()->port()) + "/status.php";
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(_proxy->requestLines().cbegin(), _proxy->requestLines().cend(),
                                         [&expected](const QByteArray &line) { return line.startsWith(expected); }),
                waitMs);
        }
    }

    // Manual mode without a host is a state of the page only: the radio button stays on manual and
    // the hint asks for a host, while the settings and the application get "no proxy". Hiding and
    // showing the page ends that state.
    void manualWithoutHostStoresNoProxyUntilShownAgain()
    {
        setSetting(QStringLiteral("Proxy/type"), 0);
        ShownPage shown;
        QVERIFY(shown.host()->text().isEmpty());
        QVERIFY(!shown.child<QLabel>("proxyHostHint")->isVisible());
        shown.dismissToast();
        shown.radio("manualProxyRadioButton")->click();
        // Type 2 is stored and not 3, so a restart at this point would not come up with a manual
        // proxy that has no host.
        QCOMPARE(setting(QStringLiteral("Proxy/type")).toInt(), 2);
        QVERIFY(!setting(QStringLiteral("Proxy/host")).isValid());
        // No confirmation appears, since the choice the user made was not stored as such.
        QVERIFY(shown.toast().isEmpty());
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
        QVERIFY(shown.child<QLabel>("proxyHostHint")->isVisible());
        QCOMPARE(shown.host()->property("proxyHostMissing"), QVariant(true));
        // The password is still written, though empty: the key is listed with an empty text, which
        // differs from the null result of the plain modes.
        QTRY_COMPARE_WITH_TIMEOUT(storedPassword(), std::optional<QString>(QString()), waitMs);

        // Shown again by the application: the page gives up the manual proxy itself.
        shown.page->hide();
        shown.page->show();
        QVERIFY(shown.radio("noProxyRadioButton")->isChecked());
        QCOMPARE(setting(QStringLiteral("Proxy/type")).toInt(), 2);
        QCOMPARE(shown.toast(), QStringLiteral("Preference saved."));
        QVERIFY(!shown.child<QLabel>("proxyHostHint")->isVisible());
        QCOMPARE(shown.host()->property("proxyHostMissing"), QVariant(false));
    }

    void manualToNoneAndBackKeepsTheFields()
    {
        ShownPage shown;
        // Comes first because it enables the fields. With no host yet this stores type 2; only the
        // host typed further down turns it into the chosen type 1.
        shown.radio("manualProxyRadioButton")->click();
        auto *combo = shown.child<QComboBox>("typeComboBox");
        combo->setCurrentIndex(combo->findData(1));
        shown.type("hostLineEdit", QStringLiteral("socks.example.net"));
        shown.child<QSpinBox>("portSpinBox")->setValue(1081);
        // Setting the value from code is not a finished edit; Return makes it one, as for a user.
        QTest::keyClick(shown.child<QSpinBox>("portSpinBox"), Qt::Key_Return);
        // Has to come before the user name is typed, because that field is disabled without
        // authentication.
        shown.child<QCheckBox>("authRequiredcheckBox")->click();
        shown.type("userLineEdit", QStringLiteral("carol"));
        QCOMPARE(setting(QStringLiteral("Proxy/type")).toInt(), 1);
        QCOMPARE(setting(QStringLiteral("Proxy/needsAuth")).toBool(), true);
        QCOMPARE(setting(QStringLiteral("Proxy/port")).toInt(), 1081);
        QCOMPARE(setting(QStringLiteral("Proxy/user")).toString(), QStringLiteral("carol"));

        shown.radio("noProxyRadioButton")->click();
        QCOMPARE(setting(QStringLiteral("Proxy/type")).toInt(), 2);
        // Leaving manual mode changes the type and keeps the other keys, which the second page
        // below depends on.
        QCOMPARE(setting(QStringLiteral("Proxy/host")).toString(), QStringLiteral("socks.example.net"));
        QCOMPARE(setting(QStringLiteral("Proxy/port")).toInt(), 1081);
        QCOMPARE(setting(QStringLiteral("Proxy/user")).toString(), QStringLiteral("carol"));

        // A page built now shows them in the disabled fields, and offers them again for manual mode.
        ShownPage again;
        QVERIFY(again.radio("noProxyRadioButton")->isChecked());
        QCOMPARE(again.host()->text(), QStringLiteral("socks.example.net"));
        // The click alone has to be enough: the page saves what it loaded into the disabled
        // fields, so the settings and the application proxy get the old values back.
        again.radio("manualProxyRadioButton")->click();
        QCOMPARE(setting(QStringLiteral("Proxy/host")).toString(), QStringLiteral("socks.example.net"));
        QCOMPARE(setting(QStringLiteral("Proxy/port")).toInt(), 1081);
        QCOMPARE(setting(QStringLiteral("Proxy/user")).toString(), QStringLiteral("carol"));
        QCOMPARE(again.child<QSpinBox>("portSpinBox")->value(), 1081);
        QCOMPARE(again.child<QLineEdit>("userLineEdit")->text(), QStringLiteral("carol"));
        QVERIFY(again.child<QCheckBox>("authRequiredcheckBox")->isChecked());
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("socks.example.net"));

        // The first page still has the type chosen before.
        shown.radio("manualProxyRadioButton")->click();
        QCOMPARE(setting(QStringLiteral("Proxy/type")).toInt(), 1);
    }

    void legacyPasswordMovesToTheStore_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("store writes") << false;
        QTest::newRow("store refuses") << true;
    }
    // The legacy password is the UTF-8 text in Base64 under Proxy/pass. The page uses it at once
    // and writes it to the credential store, and the legacy key goes away only after that write
    // has succeeded.
    void legacyPasswordMovesToTheStore()
    {
        QFETCH(bool, storeFails);
        // The umlaut makes the encoding matter: 8 characters become 9 bytes in UTF-8 and 12 in
        // Base64. Decoding them as Latin-1 would give a different password.
        const QString password = QStringLiteral("pässwort");
        const QString legacy = QString::fromLatin1(password.toUtf8().toBase64());
        setSetting(QStringLiteral("Proxy/type"), 3);
        setSetting(QStringLiteral("Proxy/host"), QStringLiteral("proxy.example.net"));
        setSetting(QStringLiteral("Proxy/needsAuth"), true);
        setSetting(QStringLiteral("Proxy/user"), QStringLiteral("bob"));
        setSetting(QStringLiteral("Proxy/pass"), legacy);
        // Old bandwidth keys, put there so that the check for the vanished group further down has
        // something to prove.
        setSetting(QStringLiteral("BWLimit/useUploadLimit"), 1);
        setSetting(QStringLiteral("BWLimit/uploadLimit"), 80);
        if (storeFails) {
            // Set before the page is built, since the move starts while it loads.
            CredentialManager::setWriteErrorForTesting(QKeychain::AccessDenied);
        }
        LogCapture log;
        ShownPage shown;
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Migrating legacy proxy password to keychain")));
        // Field and proxy already have the password here, without waiting for the store, so they
        // are right even when the write fails later.
        QCOMPARE(shown.child<QLineEdit>("passwordLineEdit")->text(), password);
        QCOMPARE(QNetworkProxy::applicationProxy().password(), password);
        // The old group is removed in both rows; this does not depend on the password's move.
        QVERIFY(!ConfigFile::makeQSettings().childGroups().contains(QStringLiteral("BWLimit")));
        if (storeFails) {
            // The log line shows that the refusal has arrived. The events after it are handled
            // too, so a removal of the legacy key that followed the failure would be noticed.
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Failed to set:")), waitMs);
            QCoreApplication::processEvents();
            // The only copy of the password stays where it was.
            QCOMPARE(setting(QStringLiteral("Proxy/pass")).toString(), legacy);
            // Lifted before the second page is built, which then works with a store that accepts
            // writes again.
            CredentialManager::setWriteErrorForTesting(QKeychain::NoError);
            QCOMPARE(storedPassword(), std::nullopt);
        } else {
            // The removal follows the store's answer, so it is waited for. Once the key is gone,
            // the password has to be in the store already, and the next line checks that without
            // retrying.
            QTRY_VERIFY_WITH_TIMEOUT(!setting(QStringLiteral("Proxy/pass")).isValid(), waitMs);
            QCOMPARE(storedPassword(), std::optional<QString>(password));
        }
        // The next page reads the password from wherever it is now.
        ShownPage again;
        QTRY_COMPARE(again.child<QLineEdit>("passwordLineEdit")->text(), password);
    }

    // The two looks differ for a host made of spaces: the edition counts it as missing, the other
    // branding takes it as text. An empty host is missing in both.
    void hostMarking_data()
    {
        QTest::addColumn<bool>("edition");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("missing");
        QTest::newRow("edition, empty") << true << QString() << true;
        QTest::newRow("edition, spaces") << true << QStringLiteral("   ") << true;
        QTest::newRow("edition, host") << true << QStringLiteral("proxy.example.net") << false;
        QTest::newRow("other, empty") << false << QString() << true;
        QTest::newRow("other, spaces") << false << QStringLiteral("   ") << false;
        QTest::newRow("other, host") << false << QStringLiteral("proxy.example.net") << false;
    }
    void hostMarking()
    {
        QFETCH(bool, edition);
        QFETCH(QString, host);
        QFETCH(bool, missing);
        OtherBranding other;
        // Optional, so that the theme is replaced only in the rows for the other branding; the
        // edition rows keep the default. The branding is declared before it and so outlives it.
        std::optional<ScopedTheme> scoped;
        if (!edition) {
            scoped.emplace(&other);
        }
        ShownPage shown;
        auto *hint = shown.child<QLabel>("proxyHostHint");
        shown.radio("manualProxyRadioButton")->click();
        // Changed from code and without Return: the mark has to follow the text itself, not the
        // saving of it.
        shown.host()->setText(host);
        if (edition) {
            // The edition marks the field through a dynamic property and a hint label and leaves
            // its style sheet alone.
            QCOMPARE(shown.host()->property("proxyHostMissing"), QVariant(missing));
            QCOMPARE(hint->isVisible(), missing);
            QVERIFY(shown.host()->styleSheet().isEmpty());
        } else {
            // The other branding draws a red border through a style sheet instead. It does not set
            // the property at all, so reading it gives an invalid value and not false.
            QCOMPARE(shown.host()->styleSheet(), missing ? QStringLiteral("#hostLineEdit { border: 1px solid red }") : QString());
            QVERIFY(!hint->isVisible());
            QVERIFY(!shown.host()->property("proxyHostMissing").isValid());
        }
        // Outside manual mode the field is disabled and never missing.
        shown.radio("noProxyRadioButton")->click();
        QVERIFY(!hint->isVisible());
        QVERIFY(shown.host()->styleSheet().isEmpty());
    }

    void editionLook_data()
    {
        QTest::addColumn<bool>("edition");
        QTest::newRow("edition") << true;
        QTest::newRow("other") << false;
    }
    // One body checks both looks: a dynamic property that was never set reads as false, which is
    // just what the rows for the other branding expect.
    void editionLook()
    {
        QFETCH(bool, edition);
        OtherBranding other;
        std::optional<ScopedTheme> scoped;
        if (!edition) {
            scoped.emplace(&other);
        }
        ShownPage shown;
        NetworkSettings *page = shown.page;
        QCOMPARE(page->objectName(), QStringLiteral("VXS__NetworkSettings"));
        QCOMPARE(page->property("pavoroNetwork").toBool(), edition);
        QCOMPARE(page->focusProxy(), shown.child<QWidget>("pauseSyncWhenMeteredCheckbox"));
        auto *combo = shown.child<QComboBox>("typeComboBox");
        QCOMPARE(combo->property("pavoroCombo").toBool(), edition);
        QCOMPARE(shown.host()->property("proxyInput").toBool(), edition);
        QCOMPARE(shown.child<QLineEdit>("passwordLineEdit")->property("proxyInput").toBool(), edition);
        QCOMPARE(shown.child<QLineEdit>("passwordLineEdit")->echoMode(), QLineEdit::Password);
        QCOMPARE(shown.child<QSpinBox>("portSpinBox")->buttonSymbols(),
            edition ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
        QCOMPARE(shown.host()->placeholderText(), edition ? QStringLiteral("proxy.example.com") : QStringLiteral("Hostname of proxy server"));
        // The accessible name keeps the description in both looks, although the edition shows an
        // example host as the placeholder.
        QCOMPARE(shown.host()->accessibleName(), QStringLiteral("Hostname of proxy server"));
        // The edition's page has no margin of its own; otherwise the style's default margin
        // applies.
        QCOMPARE(page->layout()->contentsMargins().left(), edition ? 0 : page->style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
        // Manual fields show only in manual mode in the edition's look; elsewhere they are only disabled.
        auto *manualSettings = shown.child<QWidget>("manualSettings");
        // Nothing is stored yet, so the page stands on the system proxy. The edition hides the
        // manual fields then, and the other look keeps them visible.
        QCOMPARE(manualSettings->isVisible(), !edition);
        shown.radio("manualProxyRadioButton")->click();
        QVERIFY(manualSettings->isVisible());
        QVERIFY(manualSettings->isEnabled());
        if (edition) {
            auto *view = qobject_cast<QListView *>(combo->view());
            // The cast gives null for any other kind of view, so this has to hold before the view
            // is used.
            QVERIFY(view);
            QCOMPARE(view->frameShape(), QFrame::NoFrame);
            QVERIFY(view->uniformItemSizes());
        }
    }

    void localhostNote_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<bool>("shown");
        QTest::newRow("localhost") << QStringList{proxiedHost, QStringLiteral("localhost")} << true;
        QTest::newRow("127.0.0.2") << QStringList{QStringLiteral("127.0.0.2")} << true;
        QTest::newRow("ipv6 loopback") << QStringList{QStringLiteral("[::1]")} << true;
        QTest::newRow("other host") << QStringList{proxiedHost} << false;
        QTest::newRow("no account") << QStringList() << false;
    }
    void localhostNote()
    {
        QFETCH(QStringList, hosts);
        QFETCH(bool, shown);
        // The accounts have to be in place before the page is built and the mode is clicked.
        replaceAccounts(hosts);
        ShownPage page;
        auto *note = page.child<QLabel>("labelLocalhost");
        // The page opens on the system proxy, where the note stays hidden whatever the accounts
        // are. It belongs to manual mode, and leaving that mode hides it again.
        QVERIFY(!note->isVisible());
        page.radio("manualProxyRadioButton")->click();
        QCOMPARE(note->isVisible(), shown);
        QCOMPARE(note->text(), QStringLiteral("Note: proxy settings have no effects for accounts on localhost"));
        page.radio("systemProxyRadioButton")->click();
        QVERIFY(!note->isVisible());
    }

    void meteredSwitch_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("stored");
        // The preference is stored as on, so the box is hidden because of the missing feature and
        // not because of the setting.
        QTest::newRow("unsupported") << false << true;
        QTest::newRow("supported, off") << true << false;
        QTest::newRow("supported, on") << true << true;
    }
    void meteredSwitch()
    {
        QFETCH(bool, supported);
        QFETCH(bool, stored);
        // Set before the page is built, as the visibility of the box is checked without any
        // further signal from the backend.
        _network.supportedFeatures = supported ? int(QNetworkInformation::Feature::Metered) : 0;
        ConfigFile().setPauseSyncWhenMetered(stored);
        SyncScheduler *scheduler = _fixture.folderMan()->scheduler();
        // The settings and the running scheduler start from the same value, so after the click
        // each of them has to have changed: with stored false both must read true.
        scheduler->setPauseSyncWhenMetered(stored);
        ShownPage shown;
        auto *box = shown.child<QCheckBox>("pauseSyncWhenMeteredCheckbox");
        QCOMPARE(box->text(), QStringLiteral("Pause synchronization when the Internet connection is metered"));
        QCOMPARE(box->isVisible(), supported);
        // The remaining checks click the box, which makes sense only while it is shown.
        if (!supported) {
            return;
        }
        QCOMPARE(box->isChecked(), stored);
        shown.dismissToast();
        box->click();
        QCOMPARE(ConfigFile().pauseSyncWhenMetered(), !stored);
        QCOMPARE(scheduler->pauseSyncWhenMetered(), !stored);
        QCOMPARE(shown.toast(), QStringLiteral("Preference saved."));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ConfigFile::ThemeMode::Light);
        QTest::newRow("dark") << int(ConfigFile::ThemeMode::Dark);
    }
    void screenshots()
    {
        QFETCH(int, mode);
        // Applied before the page is built, so that the whole window is drawn in the row's mode;
        // cleanup returns to the system's.
        Application::applyApplicationTheme(static_cast<ConfigFile::ThemeMode>(mode));
        ShownPage shown;
        QVERIFY(shown.exposed);
        // Manual mode without a host is the state to be pictured: it shows the manual fields
        // together with the hint.
        shown.radio("manualProxyRadioButton")->click();
        shown.child<QCheckBox>("authRequiredcheckBox")->click();
        shown.type("userLineEdit", QStringLiteral("bob"));
        // Typing the user has saved the page, and a toast left over from that would cover part of
        // the picture.
        shown.dismissToast();
        QVERIFY(shown.child<QLabel>("proxyHostHint")->isVisible());
        // The row's name ends the file name, giving manual-missing-host-light and
        // manual-missing-host-dark, so the two pictures do not overwrite each other. An empty
        // result counts as a failure to save.
        QVERIFY(!saveScreenshot(&shown.window, QStringLiteral("manual-missing-host-") + QLatin1String(QTest::currentDataTag())).isEmpty());
    }
};

VX_TEST_MAIN(TestNetworkSettings)
#include "testnetworksettings.moc"
