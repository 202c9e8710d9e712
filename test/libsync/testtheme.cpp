// Branding values: the three layers of the theme, computed values, version
// texts, state and tray icons, and the QML singleton.
// Registered once more with TESSARYN_OVERRIDE_SERVER_URL set (read once per process).

#include "libsync/pavorotheme.h"
#include "libsync/syncresult.h"
#include "libsync/tessaryntheme.h"
#include "libsync/theme.h"

#include "common/registry.h"
#include "common/utility.h"
#include "common/version.h"
#include "common/vfspluginmanager.h"

#include "support/testmain.h"

#include <QtGui/QPalette>
#include <QtNetwork/QSslSocket>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

using namespace VXS;

namespace {
using Getter = std::function<QVariant(const Theme &)>;

// Theme's own defaults: its constructor is for subclasses only.
class BaseTheme : public Theme
{
};

// The tests write the public members, and the getters the theme calls on itself then return them:
// conflictHelpUrl() is driven through _help, gitSHA1() through _copyright, and about() through
// _name. Unset members keep the defaults below, with a null help URL.
class HelpTheme : public PavoroTheme
{
public:
    QString helpUrl() const override { return _help; }
    QString appNameGUI() const override { return _name; }
    bool aboutShowCopyright() const override { return _copyright; }

    QString _help;
    QString _name = QStringLiteral("Pavoro");
    bool _copyright = true;
};

// The stored value means "light", so the flag is inverted: dark writes 0, light writes 1. This
// registry value is the one way trayIcon() tells the theme about the tray, so it has to be written
// before an icon is requested.
void setDarkTray(bool dark)
{
    Registry::setValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QStringLiteral("SystemUsesLightTheme"), dark ? 0 : 1);
}

// Ends in a slash because the tests append the commit hash directly, both as a plain link and
// inside the href of the rich text link.
const QString commitPage = QStringLiteral("https://git.tessaryn.eu/desktop/commit/");

// Runs in a process of its own, started by name from consoleApplicationHasNoPlatformPlugin(). The
// test process already has a GUI application, so the console case can't be set up there.
VX_CHILD_SCENARIO(consoleVersions)
{
    // A core application loads no platform plugin, which is the condition under test. A
    // QGuiApplication here would bring the QPA entry back.
    QCoreApplication app(argc, argv);
    std::printf("%s\n", qPrintable(Theme::instance()->aboutVersions(Theme::OneLiner)));
    return 0;
}
} // namespace

// Lets a Getter travel through a test data column and QFETCH. The macro specialises a Qt template,
// so it has to stand outside the anonymous namespace and before the first addColumn<Getter>().
Q_DECLARE_METATYPE(Getter)

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void instanceIsTheEdition()
    {
        Theme *theme = Theme::instance();
        QCOMPARE(Theme::instance(), theme);
        // A dynamic_cast is needed because the edition has no meta-object of its own: qobject_cast
        // relies on one and could not tell the edition from the family.
        QVERIFY(dynamic_cast<PavoroTheme *>(theme));
        // The edition adds no meta-object: its texts translate as the family's.
        QCOMPARE(theme->metaObject()->className(), "VXS::TessarynTheme");
        QCOMPARE(theme->appName(), QStringLiteral("Tessaryn"));
        // The two names differ on purpose in the edition: appName() gives "Tessaryn", while the
        // name for display stays "Pavoro". A change that merges them fails here.
        QCOMPARE(theme->appNameGUI(), QStringLiteral("Pavoro"));
    }

    // Each row holds one getter and the value expected from each layer, which pins down where an
    // override lives. For appName, base and family both expect "Pavoro" and the edition expects
    // "Tessaryn", so moving that override up into the family fails the family check.
    void getters_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QVariant>("base");
        QTest::addColumn<QVariant>("family");
        QTest::addColumn<QVariant>("edition");

        auto row = [](const char *name, Getter getter, QVariant base, QVariant family, QVariant edition) {
            QTest::newRow(name) << getter << base << family << edition;
        };
        // For values no layer changes: the one expected value fills all three columns. When a
        // layer starts to override such a getter, its line has to become a row() call with three
        // values.
        auto same = [&row](const char *name, Getter getter, QVariant all) { row(name, getter, all, all, all); };
        // Gives a QString variant, the type the text getters return. s("") also matches a getter
        // that returns a null QString, since Qt compares null and empty strings as equal.
        const auto s = [](const char *text) { return QVariant(QString::fromUtf8(text)); };

        same("appNameGUI", [](const Theme &t) { return t.appNameGUI(); }, s("Pavoro"));
        row("appName", [](const Theme &t) { return t.appName(); }, s("Pavoro"), s("Pavoro"), s("Tessaryn"));
        row("orgDomainName", [](const Theme &t) { return t.orgDomainName(); }, s("eu.pavoro.desktop"),
            s("eu.pavoro.desktop"), s("eu.tessaryn.desktop"));
        row("configFileName", [](const Theme &t) { return t.configFileName(); }, s("pavoro.cfg"), s("pavoro.cfg"),
            s("tessaryn.cfg"));
        same("applicationIconName", [](const Theme &t) { return t.applicationIconName(); }, s("pavoro"));
        same("singleSyncFolder", [](const Theme &t) { return t.singleSyncFolder(); }, false);
        same("multiAccount", [](const Theme &t) { return t.multiAccount(); }, true);
        same("helpUrl", [](const Theme &t) { return t.helpUrl(); }, s("https://doc.tessaryn.eu/desktop/"));
        same("conflictHelpUrl", [](const Theme &t) { return t.conflictHelpUrl(); },
            s("https://doc.tessaryn.eu/desktop/conflicts.html"));
        same("overrideServerUrl", [](const Theme &t) { return t.overrideServerUrl(); }, s(""));
        same("overrideServerPath", [](const Theme &t) { return t.overrideServerPath(); }, s(""));
        same("defaultServerFolder", [](const Theme &t) { return t.defaultServerFolder(); }, s("/"));
        // The base takes its title color from the application palette, so the expected value is
        // read from there as well instead of being written down. The two branded layers fix it to
        // white.
        row("wizardHeaderTitleColor", [](const Theme &t) { return t.wizardHeaderTitleColor(); },
            QGuiApplication::palette().color(QPalette::Text), QColor(Qt::white), QColor(Qt::white));
        // An invalid QColor() stands for "no color set" in the base. The family and the edition
        // each bring their own, so this row tells all three layers apart.
        row("wizardHeaderBackgroundColor", [](const Theme &t) { return t.wizardHeaderBackgroundColor(); }, QColor(),
            QColor(4, 30, 66, 255), QColor(0x08, 0x3d, 0x39));
        same("primaryButtonColor valid", [](const Theme &t) { return t.primaryButtonColor().valid(); }, false);
        same("secondaryButtonColor valid", [](const Theme &t) { return t.secondaryButtonColor().valid(); }, false);
        row("avatarColor", [](const Theme &t) { return t.avatarColor(); }, QColor(), QColor(), QColor(0x00, 0x85, 0x6b));
        row("avatarColorChecked", [](const Theme &t) { return t.avatarColorChecked(); }, QColor(), QColor(),
            QColor(0x00, 0x66, 0x53));
        same("aboutShowCopyright", [](const Theme &t) { return t.aboutShowCopyright(); }, true);
        same("wizardSkipAdvancedPage", [](const Theme &t) { return t.wizardSkipAdvancedPage(); }, false);
        same("webDavPath", [](const Theme &t) { return t.webDavPath(); }, s("remote.php/webdav/"));
        same("linkSharing", [](const Theme &t) { return t.linkSharing(); }, true);
        same("userGroupSharing", [](const Theme &t) { return t.userGroupSharing(); }, true);
        same("forceSystemNetworkProxy", [](const Theme &t) { return t.forceSystemNetworkProxy(); }, false);
        // Converted to int on both sides, so the enum needs no meta-type registration to be stored
        // in a QVariant.
        same("userIDType", [](const Theme &t) { return int(t.userIDType()); }, int(Theme::UserIDUserName));
        same("customUserID", [](const Theme &t) { return t.customUserID(); }, s(""));
        same("userIDHint", [](const Theme &t) { return t.userIDHint(); }, s(""));
        same("wizardUrlPostfix", [](const Theme &t) { return t.wizardUrlPostfix(); }, s(""));
        same("wizardUrlPlaceholder", [](const Theme &t) { return t.wizardUrlPlaceholder(); }, s(""));
        same("quotaBaseFolder", [](const Theme &t) { return t.quotaBaseFolder(); }, s("/"));
        same("oauthLocalhost", [](const Theme &t) { return t.oauthLocalhost(); }, s("http://localhost"));
        // QVariant has no constructor for a pair of strings or a list of ports, so both sides of
        // this row and the next are wrapped with fromValue().
        same("oauthOverrideAuthUrl", [](const Theme &t) { return QVariant::fromValue(t.oauthOverrideAuthUrl()); },
            QVariant::fromValue(QPair<QString, QString>()));
        same("oauthPorts", [](const Theme &t) { return QVariant::fromValue(t.oauthPorts()); },
            QVariant::fromValue(QList<quint16>{0}));
        same("openIdConnectScopes", [](const Theme &t) { return t.openIdConnectScopes(); },
            s("openid offline_access email profile"));
        same("openIdConnectPrompt", [](const Theme &t) { return t.openIdConnectPrompt(); }, s("select_account consent"));
        same("oidcEnableDynamicRegistration", [](const Theme &t) { return t.oidcEnableDynamicRegistration(); }, true);
        same("showVirtualFilesOption", [](const Theme &t) { return t.showVirtualFilesOption(); }, true);
        same("forceVirtualFilesOption", [](const Theme &t) { return t.forceVirtualFilesOption(); }, false);
        same("connectionValidatorClearCookies", [](const Theme &t) { return t.connectionValidatorClearCookies(); }, false);
        same("enableSocketApiIconSupport", [](const Theme &t) { return t.enableSocketApiIconSupport(); }, true);
        same("warnOnMultipleDb", [](const Theme &t) { return t.warnOnMultipleDb(); }, false);
        same("allowDuplicatedFolderSyncPair", [](const Theme &t) { return t.allowDuplicatedFolderSyncPair(); }, true);
        same("wizardEnableWebfinger", [](const Theme &t) { return t.wizardEnableWebfinger(); }, false);
        // Compares the count alone; how the entries are converted is checked in urlButtonsForQml()
        // with a theme that has some.
        same("urlButtons", [](const Theme &t) { return int(t.urlButtons().size()); }, 0);
        same("enableMoveToTrash", [](const Theme &t) { return t.enableMoveToTrash(); }, true);
        row("moveToTrashDefaultValue", [](const Theme &t) { return t.moveToTrashDefaultValue(); }, false, true, true);
        row("allowSystemConfigOverrides", [](const Theme &t) { return t.allowSystemConfigOverrides(); }, false, true,
            true);
        same("syncNewlyDiscoveredSpaces", [](const Theme &t) { return t.syncNewlyDiscoveredSpaces(); }, false);
        same("spacesAreCalledFolders", [](const Theme &t) { return t.spacesAreCalledFolders(); }, false);
        same("vendor", [](const Theme &t) { return t.vendor(); }, s("Brastow Labs"));
        same("updateCheckUrl", [](const Theme &t) { return t.updateCheckUrl().toString(); },
            s("https://updates.tessaryn.eu/client/"));
        same("withCrashReporter", [](const Theme &t) { return t.withCrashReporter(); }, false);
        same("enableVornBranding", [](const Theme &t) { return t.enableVornBranding(); }, false);
        // The text depends on the theme and the build, so the getter does the comparison itself
        // and the row expects true. aboutVersions_data() spells out what the Url form looks like.
        same("versionSwitchOutput", [](const Theme &t) { return t.versionSwitchOutput() == t.aboutVersions(Theme::Url); },
            true);
    }

    void getters()
    {
        QFETCH(Getter, getter);
        QFETCH(QVariant, base);
        QFETCH(QVariant, family);
        QFETCH(QVariant, edition);
        // Fresh objects instead of Theme::instance(), because the singleton is the edition and
        // would leave the base and family values unchecked.
        const BaseTheme baseTheme;
        const TessarynTheme familyTheme;
        const PavoroTheme editionTheme;
        QCOMPARE(getter(baseTheme), base);
        QCOMPARE(getter(familyTheme), family);
        QCOMPARE(getter(editionTheme), edition);
    }

    // QIcon has no equality operator, so icons are compared by cacheKey(). Separately built icons
    // get different keys even from the same image, so the checks hold only while the resource
    // loader hands out copies of one shared icon per name.
    void icons_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("edition");
        // Universal image names; empty for an empty icon.
        const auto icon = [](QIcon (Theme::*member)() const) {
            // Calling through the member pointer still dispatches virtually, so &Theme::aboutIcon
            // reaches the override of whichever layer is passed in. Wrapping it as a Getter gives
            // the rows a shorter form than a lambda each.
            return Getter([member](const Theme &t) { return QVariant::fromValue((t.*member)().cacheKey()); });
        };
        QTest::newRow("applicationIcon") << icon(&Theme::applicationIcon) << "pavoro-icon"
                                         << "pavoro-icon"
                                         << "pavoro-icon";
        // The family replaces the base's icon with an about image, and the edition goes back to
        // the application icon. Dropping the edition's override would let the family image show
        // through.
        QTest::newRow("aboutIcon") << icon(&Theme::aboutIcon) << "pavoro-icon"
                                   << "vx-image-about"
                                   << "pavoro-icon";
        QTest::newRow("wizardHeaderLogo") << icon(&Theme::wizardHeaderLogo) << "pavoro-icon"
                                          << "wizard_logo"
                                          << "wizard_logo";
        QTest::newRow("wizardFooterLogo") << icon(&Theme::wizardFooterLogo) << QString() << QString() << QString();
    }

    void icons()
    {
        QFETCH(Getter, getter);
        QFETCH(QString, base);
        QFETCH(QString, family);
        QFETCH(QString, edition);
        const auto expected = [](const QString &name) {
            // An empty name is turned into a null QIcon here instead of being passed to the
            // loader. Null icons have the key 0, so the wizardFooterLogo row passes when the theme
            // returns QIcon().
            return QVariant::fromValue(name.isEmpty() ? QIcon().cacheKey()
                                                      : Resources::themeUniversalIcon(name, Resources::BrandedIcon).cacheKey());
        };
        QCOMPARE(getter(BaseTheme()), expected(base));
        QCOMPARE(getter(TessarynTheme()), expected(family));
        QCOMPARE(getter(PavoroTheme()), expected(edition));
        // Guards the comparisons above: null icons all share one key, so if both the theme and the
        // loader returned null, the keys would still match.
        QVERIFY(!PavoroTheme().applicationIcon().isNull());
    }

    void oauthClientFromBuildSettings()
    {
        const PavoroTheme theme;
        // The values come from the build settings, so only their form is checked: exactly 64 ASCII
        // letters or digits. The anchors matter, as without them a longer string would match too.
        static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{64}$"));
        QVERIFY(form.match(theme.oauthClientId()).hasMatch());
        QVERIFY(form.match(theme.oauthClientSecret()).hasMatch());
        // Both values have the same form, so the patterns above would also accept one setting used
        // for both. This check catches that mix-up.
        QVERIFY(theme.oauthClientId() != theme.oauthClientSecret());
    }

    // The page name is joined with exactly one slash, whether or not the help URL ends in one.
    // Without a help URL the result stays empty and is not a bare "conflicts.html".
    void conflictHelpUrl_data()
    {
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("trailing slash") << "https://help.example.org/" << "https://help.example.org/conflicts.html";
        QTest::newRow("no trailing slash") << "https://help.example.org/docs"
                                           << "https://help.example.org/docs/conflicts.html";
    }

    void conflictHelpUrl()
    {
        QFETCH(QString, help);
        QFETCH(QString, expected);
        HelpTheme theme;
        theme._help = help;
        QCOMPARE(theme.conflictHelpUrl(), expected);
    }

    void gitSHA1_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("copyright");
        QTest::addColumn<QString>("expected");
        const QString sha = Version::gitSha();
        const QString shortSha = sha.left(6);
        QTest::newRow("plain") << int(Theme::Plain) << true << shortSha;
        QTest::newRow("one-liner") << int(Theme::OneLiner) << true << shortSha;
        QTest::newRow("url") << int(Theme::Url) << true << commitPage + sha;
        QTest::newRow("rich text") << int(Theme::RichText) << true
                                   << QStringLiteral("<a href=\"%1%2\">%3</a>").arg(commitPage, sha, shortSha);
        // A number outside the known formats gives an empty string and not the short hash. The
        // column is an int so that such a value can be listed.
        QTest::newRow("unknown format") << 9 << true << QString();
        QTest::newRow("url without copyright") << int(Theme::Url) << false << shortSha;
        QTest::newRow("rich text without copyright") << int(Theme::RichText) << false << shortSha;
    }

    void gitSHA1()
    {
        QFETCH(int, format);
        QFETCH(bool, copyright);
        QFETCH(QString, expected);
        // Makes sure the build has a full hash. With an empty one, the short-hash rows would
        // compare empty with empty and pass without testing anything.
        QCOMPARE(Version::gitSha().size(), 40);
        HelpTheme theme;
        theme._copyright = copyright;
        QCOMPARE(theme.gitSHA1(Theme::VersionFormat(format)), expected);
    }

    void aboutVersions_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");

        // This build runs on the toolkit it was built against: the bare version.
        QCOMPARE(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
        const QString sha = Version::gitSha();
        const QString os = QStringLiteral("OS: %1-%2 (build arch: %3, CPU arch: %4)")
                               .arg(QSysInfo::productType(), QSysInfo::kernelVersion(),
                                   QSysInfo::buildCpuArchitecture(), QSysInfo::currentCpuArchitecture());
        const QString head = QStringLiteral("Pavoro ") + Version::displayString();
        const QString libraries = QStringLiteral("Libraries Qt %1, %2").arg(QStringLiteral(QT_VERSION_STR), QSslSocket::sslLibraryVersionString());
        // Asks the plugin manager instead of naming a mode, as the best available mode can differ
        // between the machines that run this test.
        const QString vfs = QStringLiteral("Using virtual files plugin: ")
            + Utility::enumToString(VfsPluginManager::instance().bestAvailableVfsMode());
        // The test process has to run on Qt's offscreen platform; with another platform plugin
        // every row fails on this entry.
        const QString qpa = QStringLiteral("QPA: offscreen");

        // Here the short hash follows the client version after a space, on the same line, and each
        // further entry gets its own line. The order of the entries is part of the expected text:
        // libraries, virtual files, OS, platform.
        QTest::newRow("plain") << int(Theme::Plain)
                               << QStringList{head + QLatin1Char(' ') + sha.left(6), libraries, vfs, os, qpa}.join(QLatin1Char('\n'));
        // The commit link on a line of its own after the client version.
        QTest::newRow("url") << int(Theme::Url)
                             << QStringList{head, commitPage + sha, libraries, vfs, os, qpa}.join(QLatin1Char('\n'));
        // Same entries and order as the plain form, but the hash becomes a link and the lines are
        // joined with <br> for display as HTML.
        QTest::newRow("rich text")
            << int(Theme::RichText)
            << QStringList{head + QStringLiteral(" <a href=\"%1%2\">%3</a>").arg(commitPage, sha, sha.left(6)), libraries, vfs,
                   os, qpa}
                   .join(QStringLiteral("<br>"));
        // Every separator is a space here, including the one before the short hash, so the text
        // contains no line break and can be printed as one console line.
        QTest::newRow("one-liner") << int(Theme::OneLiner)
                                   << QStringList{head, sha.left(6), libraries, vfs, os, qpa}.join(QLatin1Char(' '));
    }

    void aboutVersions()
    {
        QFETCH(int, format);
        QFETCH(QString, expected);
        QCOMPARE(Theme::instance()->aboutVersions(Theme::VersionFormat(format)), expected);
    }

    void consoleApplicationHasNoPlatformPlugin()
    {
        // The name has to match the VX_CHILD_SCENARIO above. The exit code is checked before the
        // output, so a child that fails is reported as such and not as a wrong text.
        const auto outcome = Test::ChildProcess::run(QStringLiteral("consoleVersions"));
        QCOMPARE(outcome.exitCode, 0);
        // Trimming removes the line end added by printf, which would otherwise defeat the
        // endsWith() check below.
        const QString versions = QString::fromUtf8(outcome.standardOutput).trimmed();
        // The OS entry comes last here because the QPA entry that follows it in a GUI process is
        // left out. Checking the end of the text also shows that nothing else, such as an empty
        // separator, was put in its place.
        QVERIFY2(versions.endsWith(QStringLiteral("CPU arch: %1)").arg(QSysInfo::currentCpuArchitecture())), qPrintable(versions));
        QVERIFY(!versions.contains(QStringLiteral("QPA")));
    }

    void aboutTexts()
    {
        HelpTheme theme;
        // The ampersand shows whether the name is escaped: about() returns HTML, so it has to
        // appear as "A&amp;B".
        theme._name = QStringLiteral("A&B");
        const QString edition = theme.about();
        QVERIFY2(edition.startsWith(QStringLiteral("<p>Version %1. ").arg(Version::displayString())), qPrintable(edition));
        QVERIFY(edition.contains(QStringLiteral("A&amp;B")));
        QVERIFY(edition.contains(QStringLiteral("Brastow Labs")));
        QVERIFY(edition.endsWith(QStringLiteral("<p>%1</p>").arg(theme.aboutVersions(Theme::RichText))));

        // The family has an about text of its own: the version is followed by a link to the
        // website, where the edition is only held to the shared "Version" opening.
        const QString family = TessarynTheme().about();
        QVERIFY2(family.startsWith(QStringLiteral("<p>Version %1. For more information visit <a href=\"https://www.tessaryn.eu\">"
                                                  "https://www.tessaryn.eu</a></p>")
                                       .arg(Version::displayString())),
            qPrintable(family));
        QVERIFY(family.contains(QStringLiteral("Copyright Brastow Labs")));

        // The family text names the product twice, escaped.
        class NamedFamilyTheme : public TessarynTheme
        {
        public:
            QString appNameGUI() const override { return QStringLiteral("A&B"); }
        };
        // Counting the escaped form covers both places at once: if one of them used the raw name,
        // the count would drop to 1.
        QCOMPARE(NamedFamilyTheme().about().count(QStringLiteral("A&amp;B")), 2);
    }

    void overrideServerUrlReadOnce()
    {
        // Taken before the variable is changed below. It is empty in a run without the variable,
        // and the same checks then show that a value set later is not picked up either.
        const QString fromEnvironment = qEnvironmentVariable("TESSARYN_OVERRIDE_SERVER_URL");
        Theme *theme = Theme::instance();
        // Has to come before qputenv(): this call makes sure the theme has read the variable.
        // Otherwise the first read could happen after the change and return the new address.
        QCOMPARE(theme->overrideServerUrlV2(), fromEnvironment);
        qputenv("TESSARYN_OVERRIDE_SERVER_URL", "https://changed.example.org");
        QCOMPARE(theme->overrideServerUrlV2(), fromEnvironment);
        // A newly built theme also returns the old value, so it is kept for the whole process and
        // not per object.
        QCOMPARE(PavoroTheme().overrideServerUrlV2(), fromEnvironment);
    }

    // Old conflicts turn "ok" into "information" for Success and SyncPrepare. A running sync keeps
    // "sync" even with 3 conflicts, so activity wins over the conflict hint.
    void syncStateIconName_data()
    {
        QTest::addColumn<SyncResult::Status>("status");
        QTest::addColumn<int>("oldConflicts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("undefined") << SyncResult::Undefined << 0 << "information";
        QTest::newRow("success") << SyncResult::Success << 0 << "ok";
        QTest::newRow("success with a conflict") << SyncResult::Success << 1 << "information";
        QTest::newRow("not yet started") << SyncResult::NotYetStarted << 0 << "sync";
        QTest::newRow("prepare") << SyncResult::SyncPrepare << 0 << "ok";
        QTest::newRow("prepare with a conflict") << SyncResult::SyncPrepare << 2 << "information";
        QTest::newRow("running") << SyncResult::SyncRunning << 3 << "sync";
        QTest::newRow("abort requested") << SyncResult::SyncAbortRequested << 0 << "pause";
        QTest::newRow("paused") << SyncResult::Paused << 0 << "pause";
        QTest::newRow("offline") << SyncResult::Offline << 0 << "offline";
        QTest::newRow("problem") << SyncResult::Problem << 0 << "information";
        QTest::newRow("error") << SyncResult::Error << 0 << "error";
        QTest::newRow("setup error") << SyncResult::SetupError << 0 << "error";
        QTest::newRow("unavailable") << SyncResult::Unavailable << 0 << "error";
    }

    void syncStateIconName()
    {
        QFETCH(SyncResult::Status, status);
        QFETCH(int, oldConflicts);
        QFETCH(QString, expected);
        SyncResult result(status);
        result.setNumOldConflictItems(oldConflicts);
        QCOMPARE(Theme::instance()->syncStateIconName(result), expected);
    }

    // Two switches choose the flavor. Without mono icons, a light tray gives "colored" and a dark
    // one "dark"; with them, a light tray gives "black" and a dark one "white", so the icon
    // contrasts with the tray. The name is the syncStateIconName() result with "state-" in front:
    // Success gives "ok" and so "state-ok".
    void trayIcon_data()
    {
        QTest::addColumn<SyncResult::Status>("status");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<bool>("darkTray");
        QTest::addColumn<Resources::IconType>("type");
        QTest::addColumn<QString>("flavor");
        QTest::addColumn<QString>("name");
        const auto branded = Resources::BrandedIcon;
        QTest::newRow("light tray") << SyncResult::Success << false << false << branded << "colored" << "state-ok";
        QTest::newRow("dark tray") << SyncResult::SyncRunning << false << true << branded << "dark" << "state-sync";
        QTest::newRow("mono, light tray") << SyncResult::Error << true << false << branded << "black" << "state-error";
        QTest::newRow("mono, dark tray") << SyncResult::Offline << true << true << branded << "white" << "state-offline";
        QTest::newRow("vanilla") << SyncResult::Paused << false << true << Resources::VanillaIcon << "dark"
                                 << "state-pause";
        QTest::newRow("fallback") << SyncResult::Problem << true << false << Resources::BrandedIconWithFallbackToVanillaIcon
                                  << "black" << "state-information";
    }

    void trayIcon()
    {
        QFETCH(SyncResult::Status, status);
        QFETCH(bool, mono);
        QFETCH(bool, darkTray);
        QFETCH(Resources::IconType, type);
        QFETCH(QString, flavor);
        QFETCH(QString, name);
        QVERIFY(Resources::hasDarkTheme());
        setDarkTray(darkTray);
        Theme *theme = Theme::instance();
        theme->setSystrayUseMonoIcons(mono);
        const QIcon expected = Resources::loadIcon(flavor, name, type);
        // Without this check a wrong flavor or name could go unnoticed, as two null icons have
        // equal keys.
        QVERIFY(!expected.isNull());
        // The open tray menu does not change the icon.
        for (const bool menuVisible : {false, true}) {
            QCOMPARE(theme->themeTrayIcon(SyncResult(status), menuVisible, type).cacheKey(), expected.cacheKey());
        }
        // The switch is kept in the shared instance, so it is put back for the tests that follow.
        theme->setSystrayUseMonoIcons(false);
    }

    void monoSwitchSignalsEveryTime()
    {
        Theme *theme = Theme::instance();
        QSignalSpy spy(theme, &Theme::systrayUseMonoIconsChanged);
        theme->setSystrayUseMonoIcons(true);
        theme->setSystrayUseMonoIcons(true);
        theme->setSystrayUseMonoIcons(false);
        // The second call sets true again and changes nothing, yet it still signals: true, true,
        // false gives 3 signals. Adding the usual early return for an unchanged value would break
        // this.
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        QCOMPARE(spy.at(2).at(0).toBool(), false);
        QVERIFY(!theme->systrayUseMonoIcons());
    }

    void themeChangeOfTheSystemIsForwarded()
    {
        Theme *theme = Theme::instance();
        QSignalSpy spy(theme, &Theme::themeChanged);
        QEvent change(QEvent::ThemeChange);
        // sendEvent() delivers before it returns and does not take ownership, so the event can
        // live on the stack and the spy can be checked right away without an event loop.
        QCoreApplication::sendEvent(qApp, &change);
        QCOMPARE(spy.size(), 1);
    }

    void qmlSingleton()
    {
        // Has to run before the component is compiled, since the import of org.Tessaryn.libsync is
        // resolved then.
        registerLibSyncQmlTypes();
        // A QPointer becomes null when its object is destroyed. That makes it possible to see,
        // after the engine is gone, whether the engine deleted the theme.
        QPointer<Theme> theme = Theme::instance();
        {
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData(R"(
                import QtQuick 2.15
                import org.Tessaryn.libsync 1.0
                QtObject {
                    property bool multiAccount: Theme.multiAccount
                    property bool singleSyncFolder: Theme.singleSyncFolder
                    property int urlButtonCount: Theme.urlButtons.length
                    property bool syncNewlyDiscoveredSpaces: Theme.syncNewlyDiscoveredSpaces
                    property color avatarColor: Theme.avatarColor
                    property color avatarColorChecked: Theme.avatarColorChecked
                    property color background: Theme.brandedBackgoundColor
                    property color foreground: Theme.brandedForegroundColor
                    property bool primaryValid: Theme.primaryButtonColor.valid
                    property bool secondaryValid: Theme.secondaryButtonColor.valid
                    property bool spacesAreCalledFolders: Theme.spacesAreCalledFolders
                    property buttonColor typed: Theme.primaryButtonColor
                    property urlbuttondata link
                }
            )",
                QUrl(QStringLiteral("qrc:/themetest.qml")));
            // The caller owns the created object. Declared after the engine and the component, it
            // is destroyed before them at the end of the block. create() returns null on a QML
            // error, and the check below then prints the reason.
            std::unique_ptr<QObject> object(component.create());
            // This also covers the "typed" and "link" properties, which are not read later: they
            // are there so that creation fails if the value types buttonColor or urlbuttondata are
            // not registered.
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("multiAccount").toBool(), true);
            QCOMPARE(object->property("singleSyncFolder").toBool(), false);
            QCOMPARE(object->property("urlButtonCount").toInt(), 0);
            QCOMPARE(object->property("syncNewlyDiscoveredSpaces").toBool(), false);
            QCOMPARE(object->property("avatarColor").value<QColor>(), QColor(QStringLiteral("#00856B")));
            QCOMPARE(object->property("avatarColorChecked").value<QColor>(), QColor(QStringLiteral("#006653")));
            // The same color as the edition's wizardHeaderBackgroundColor in getters_data(): 0x08,
            // 0x3d, 0x39. A rebranding has to change both tests.
            QCOMPARE(object->property("background").value<QColor>(), QColor(QStringLiteral("#083D39")));
            QCOMPARE(object->property("foreground").value<QColor>(), QColor(Qt::white));
            QCOMPARE(object->property("primaryValid").toBool(), false);
            QCOMPARE(object->property("secondaryValid").toBool(), false);
            QCOMPARE(object->property("spacesAreCalledFolders").toBool(), false);
        }
        // The engine does not own the theme.
        QVERIFY(theme);
        // The instance is also still the same object, so it was not deleted and built anew.
        QCOMPARE(Theme::instance(), theme.data());
    }

    void urlButtonsForQml()
    {
        class LinkTheme : public PavoroTheme
        {
        public:
            QList<UrlButton> urlButtons() const override
            {
                return {{QStringLiteral("help"), QStringLiteral("Help"), QUrl(QStringLiteral("https://help.example.org"))},
                    {QStringLiteral("shop"), QStringLiteral("Shop"), QUrl(QStringLiteral("https://shop.example.org"))}};
            }
        };
        // Overriding the virtual urlButtons() is enough to feed the QML property. The class needs
        // no Q_OBJECT, which a local class could not have anyway.
        const LinkTheme theme;
        // Reads the property by name through the inherited meta-object, as QML does. If the
        // property held another list type, value() would return an empty list and the size check
        // would fail.
        const auto buttons = theme.property("urlButtons").value<QList<QmlUrlButton>>();
        QCOMPARE(buttons.size(), 2);
        // The icon name gets the "urlIcons/" folder in front, so "help" becomes "urlIcons/help".
        // Name and URL are passed on unchanged, as the second button shows.
        QCOMPARE(buttons.at(0).icon, QStringLiteral("urlIcons/help"));
        QCOMPARE(buttons.at(1).name, QStringLiteral("Shop"));
        QCOMPARE(buttons.at(1).url, QUrl(QStringLiteral("https://shop.example.org")));
    }
};

VX_TEST_MAIN(TestTheme)
#include "testtheme.moc"
