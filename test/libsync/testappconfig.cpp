// Machine policy and OpenID Connect client settings on real policy files.
// Registered once more with TESSARYN_OVERRIDE_SERVER_URL set (read once per process).

#include "libsync/config/appconfig.h"
#include "libsync/pavorotheme.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

using namespace VXS;

namespace {
// The preset server URL of this registration.
QString environmentUrl()
{
    // The static makes the environment count once: the first call reads the variable and each
    // later call returns that same string, so a different value needs another process. An unset
    // variable gives an empty string, which the expectations below treat as no preset URL.
    static const QString url = qEnvironmentVariable("TESSARYN_OVERRIDE_SERVER_URL");
    return url;
}

// Swaps the process's theme for the length of a test.
class ThemeSwap : public Theme
{
public:
    // Installs the given theme and returns the previous one, so the caller can put it back. Only
    // pointers change hands: whoever installs a theme must keep it alive until the old one is
    // restored.
    static Theme *exchange(Theme *theme) { return std::exchange(_instance, theme); }
};

// Has the same branding as PavoroTheme but refuses system overrides, so any difference in the
// resulting AppConfig comes from that refusal alone.
class LockedTheme : public PavoroTheme
{
public:
    bool allowSystemConfigOverrides() const override { return false; }
};

// The defaults describe an AppConfig without a usable policy, so a data row names only the fields
// its policy changes. Designated initializers must follow the order of declaration here.
struct Expected
{
    QString serverUrl = environmentUrl();
    // A preset URL locks the choice: with the environment variable set this is false, unless the
    // policy has its own AllowServerUrlChange.
    bool allowChange = environmentUrl().isEmpty();
    bool skipUpdateCheck = false;
    // Empty: the branding's client.
    QString clientId;
    QString clientSecret;
    // Compared only when clientId is set, so a row with a client must fill this in, with {0} where
    // its policy gives no usable port.
    QList<quint16> ports;
    QString scopes;
    QString prompt;
};

// These two are markers that writePolicy() compares by value and does not write out: one leaves
// the path absent, the other puts a directory there.
const QByteArray noFile = QByteArrayLiteral("<no file>");
const QByteArray directory = QByteArrayLiteral("<directory>");
} // namespace

// Lets Expected travel through QVariant as test data. The macro has to stand at global scope,
// hence its place after the namespace.
Q_DECLARE_METATYPE(Expected)

class TestAppConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Puts the requested state at one fixed path and returns that path. A second call therefore
    // replaces the file that an earlier AppConfig was read from.
    QString writePolicy(const QByteArray &content)
    {
        const QString path = _dir.filePath(QStringLiteral("Tessaryn.ini"));
        QFile::remove(path);
        // An earlier row may have left a directory here, which QFile::remove() does not delete.
        // When nothing exists at the path, this call does nothing.
        QDir(path).removeRecursively();
        if (content == directory) {
            QDir().mkpath(path);
        } else if (content != noFile) {
            QFile file(path);
            // A short write counts as a failure too, since a truncated policy would test something
            // else. The helper returns a value, so it cannot use QVERIFY and aborts instead.
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
                qFatal("cannot write the policy file");
            }
        }
        return path;
    }

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, also after a failed one, so no
    // override path carries over.
    void cleanup() { AppConfig::setConfigPathOverride({}); }

    // The warning column holds a fragment of the expected log text. When it is empty, the row
    // demands that no warning mentions the system policy.
    void policy_data()
    {
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<QString>("warning");

        const QString url = QStringLiteral("https://files.example.org");
        QTest::newRow("no policy") << noFile << Expected() << QString();
        QTest::newRow("empty policy") << QByteArray() << Expected() << QString();
        // With the environment variable set, the policy's URL still wins, but allowChange stays
        // false because this policy has no key for it.
        QTest::newRow("server url only") << QByteArray("[Setup]\nServerUrl=https://files.example.org\n")
                                         << Expected{.serverUrl = url} << QString();
        // Editors on other systems often start a UTF-8 file with a byte-order mark.
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[Setup]\nServerUrl=https://files.example.org\n")
                                         << Expected{.serverUrl = url} << QString();
        QTest::newRow("url change forbidden, no url")
            << QByteArray("[Setup]\nAllowServerUrlChange=false\n") << Expected{.allowChange = false} << QString();
        // The explicit key lifts the lock of a preset URL: true is expected here even when the
        // environment variable is set.
        QTest::newRow("url change allowed")
            << QByteArray("[Setup]\nServerUrl=https://files.example.org\nAllowServerUrlChange=true\n")
            << Expected{.serverUrl = url, .allowChange = true} << QString();
        QTest::newRow("skip update check") << QByteArray("[Updater]\nSkipUpdateCheck=true\n")
                                           << Expected{.skipUpdateCheck = true} << QString();

        // Shared by the next two rows. Of "8080, 8081,,x,70000" only 8080 and 8081 remain: the
        // empty entry and x are not numbers, and 70000 is above 65535, the largest quint16.
        const Expected fullClient{.clientId = QStringLiteral("admin-client"),
            .clientSecret = QStringLiteral("admin-secret"),
            .ports = {8080, 8081},
            .scopes = QStringLiteral("openid email"),
            .prompt = QStringLiteral("consent")};
        QTest::newRow("client with port list")
            << QByteArray("[OpenIDConnect]\nClientId=admin-client\nClientSecret=admin-secret\n"
                          "Ports=8080, 8081,,x,70000\nScopes=openid email\nPrompt=consent\n")
            << fullClient << QString();
        // The quotes make the value one string instead of a list; both spellings must give the
        // same ports.
        QTest::newRow("client with port string")
            << QByteArray("[OpenIDConnect]\nClientId=admin-client\nClientSecret=admin-secret\n"
                          "Ports=\"8080, 8081,,x,70000\"\nScopes=openid email\nPrompt=consent\n")
            << fullClient << QString();
        // Nothing is kept from the branding's client.
        QTest::newRow("client id only") << QByteArray("[OpenIDConnect]\nClientId=admin-client\n")
                                        << Expected{.clientId = QStringLiteral("admin-client"), .ports = {0}} << QString();
        // The values -1 and 65536 lie just outside the quint16 range. With no entry left the list
        // becomes {0} and not empty, because a client without ports would be invalid.
        QTest::newRow("no usable port") << QByteArray("[OpenIDConnect]\nClientId=admin-client\nPorts=x, -1, 65536\n")
                                        << Expected{.clientId = QStringLiteral("admin-client"), .ports = {0}} << QString();
        // Without ClientId the section is dropped as a whole, so an administrator's secret or
        // scopes never mix with the branding's client id.
        QTest::newRow("client without id") << QByteArray("[OpenIDConnect]\nClientSecret=admin-secret\nScopes=openid\n")
                                           << Expected() << QString();

        const QString malformed = QStringLiteral("is malformed; using the defaults");
        QTest::newRow("unclosed section") << QByteArray("[Setup\nServerUrl=https://files.example.org\n") << Expected()
                                          << malformed;
        // One bad line discards the whole file: the well-formed ServerUrl above it must not be
        // applied either.
        QTest::newRow("line without value")
            << QByteArray("[Setup]\nServerUrl=https://files.example.org\nAllowServerUrlChange\n") << Expected()
            << malformed;
        // The explicit length is needed because the content holds NUL bytes, and the array would
        // otherwise end at the first one. It is 4 bytes, the 7 of [Setup] and a final NUL.
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01[Setup]\x00", 12) << Expected() << malformed;
        // A path that exists but cannot be read as a file gets its own warning, while an absent
        // file, as in the first row, is silent.
        QTest::newRow("not a file") << directory << Expected() << QStringLiteral("cannot be read; using the defaults");
    }

    void policy()
    {
        QFETCH(QByteArray, policy);
        QFETCH(Expected, expected);
        QFETCH(QString, warning);

        AppConfig::setConfigPathOverride(writePolicy(policy));
        // Must exist before the AppConfig, since reading the policy can already log.
        Test::LogCapture log;
        const AppConfig config;

        QCOMPARE(config.serverUrl(), expected.serverUrl);
        QCOMPARE(config.allowServerUrlChange(), expected.allowChange);
        QCOMPARE(config.skipUpdateCheck(), expected.skipUpdateCheck);
        const OpenIdConfig oidc = config.openIdConfig();
        QVERIFY(oidc.isValid());
        if (expected.clientId.isEmpty()) {
            const Theme *theme = Theme::instance();
            QCOMPARE(oidc.clientId(), theme->oauthClientId());
            QCOMPARE(oidc.clientSecret(), theme->oauthClientSecret());
            QCOMPARE(oidc.ports(), QList<quint16>{0});
            QCOMPARE(oidc.scopes(), QStringLiteral("openid offline_access email profile"));
            QCOMPARE(oidc.prompt(), QStringLiteral("select_account consent"));
            // The info message has to match the source of the client: absent for the branding's,
            // present for the policy's.
            QVERIFY(!log.contains(QStringLiteral("Using OpenID config from system config")));
        } else {
            QCOMPARE(oidc.clientId(), expected.clientId);
            QCOMPARE(oidc.clientSecret(), expected.clientSecret);
            QCOMPARE(oidc.ports(), expected.ports);
            QCOMPARE(oidc.scopes(), expected.scopes);
            QCOMPARE(oidc.prompt(), expected.prompt);
            QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Using OpenID config from system config")));
        }
        if (warning.isEmpty()) {
            QVERIFY2(!log.contains(QtWarningMsg, QStringLiteral("system policy")), qPrintable(log.dump()));
        } else {
            QVERIFY2(log.contains(QtWarningMsg, warning), qPrintable(log.dump()));
        }
        // Neither secret ever reaches the log.
        QVERIFY(!log.contains(QStringLiteral("admin-secret")));
        QVERIFY(!log.contains(Theme::instance()->oauthClientSecret()));
    }

    // Both policies go to the same path, so the two objects can differ only through the moment of
    // their construction.
    void policyIsReadWhenConstructed()
    {
        const QString path = writePolicy("[Setup]\nServerUrl=https://first.example.org\n");
        AppConfig::setConfigPathOverride(path);
        const AppConfig first;
        writePolicy("[Setup]\nServerUrl=https://second.example.org\n");
        const AppConfig second;
        // Copied after the file was rewritten: a copy that read the policy again would report the
        // second URL.
        AppConfig copy = first;
        QCOMPARE(first.serverUrl(), QStringLiteral("https://first.example.org"));
        QCOMPARE(copy.serverUrl(), QStringLiteral("https://first.example.org"));
        QCOMPARE(second.serverUrl(), QStringLiteral("https://second.example.org"));
    }

    // The policy sets a value in each section, so a setting taken from it despite the theme would
    // show up below.
    void themeWithoutOverridesIgnoresPolicy()
    {
        AppConfig::setConfigPathOverride(writePolicy("[Setup]\nServerUrl=https://files.example.org\n"
                                                      "AllowServerUrlChange=false\n[Updater]\nSkipUpdateCheck=true\n"
                                                      "[OpenIDConnect]\nClientId=admin-client\n"));
        LockedTheme locked;
        Theme *previous = ThemeSwap::exchange(&locked);
        const AppConfig config;
        // Restored before the first QCOMPARE, because a failing check returns from the function
        // and would leave the global pointer on the destroyed local theme.
        ThemeSwap::exchange(previous);

        QCOMPARE(config.serverUrl(), environmentUrl());
        QCOMPARE(config.allowServerUrlChange(), environmentUrl().isEmpty());
        QVERIFY(!config.skipUpdateCheck());
        QCOMPARE(config.openIdConfig().clientId(), locked.oauthClientId());
    }

    void configPath_data()
    {
        QTest::addColumn<QOperatingSystemVersion::OSType>("os");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows") << QOperatingSystemVersion::Windows
                                 << "HKEY_LOCAL_MACHINE\\Software\\Policies\\Brastow Labs\\Pavoro";
        QTest::newRow("macos") << QOperatingSystemVersion::MacOS << "/Library/Preferences/eu.tessaryn.desktop/Tessaryn.ini";
        QTest::newRow("other") << QOperatingSystemVersion::Unknown << "/etc/Tessaryn/Tessaryn.ini";
        // Holds where Qt reports the type as Unknown, as on Linux, which makes it agree with the
        // row above. Windows and macOS would give their own locations.
        QTest::newRow("this system") << QOperatingSystemVersion::currentType() << "/etc/Tessaryn/Tessaryn.ini";
    }

    void configPath()
    {
        QFETCH(QOperatingSystemVersion::OSType, os);
        QFETCH(QString, expected);
        QCOMPARE(AppConfig::configPath(os, *Theme::instance()), expected);
    }

    // Validity needs both a client id and at least one port. Scopes and prompt are empty in each
    // row, including the valid one, so they do not count.
    void openIdConfigValidity_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QList<quint16>>("ports");
        QTest::addColumn<bool>("valid");
        QTest::newRow("id and port") << "client" << QList<quint16>{0} << true;
        QTest::newRow("no id") << QString() << QList<quint16>{0} << false;
        QTest::newRow("no port") << "client" << QList<quint16>() << false;
    }

    void openIdConfigValidity()
    {
        QFETCH(QString, clientId);
        QFETCH(QList<quint16>, ports);
        QFETCH(bool, valid);
        QCOMPARE(OpenIdConfig(clientId, QStringLiteral("secret"), ports, {}, {}).isValid(), valid);
        QVERIFY(!OpenIdConfig().isValid());
    }
};

VX_TEST_MAIN(TestAppConfig)
#include "testappconfig.moc"
